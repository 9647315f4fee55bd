// A Secret Service that takes every call and never answers: what the
// program meets when the keyring daemon hangs or waits behind a prompt
// nobody answers. It prints "ready" once it owns the service's name, then the
// member name of every call it takes, one per line, so that a test knows
// when the program has started talking to it.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <cstdio>

namespace {

class SilentService final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        std::printf("%s\n", qPrintable(message.member()));
        std::fflush(stdout);
        return true;  // taken, and no reply ever goes out
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "stalled secret service: no session bus\n");
        return 1;
    }
    SilentService service;
    if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/secrets"), &service,
                                   QDBusConnection::SubPath) ||
        !bus.registerService(QStringLiteral("org.freedesktop.secrets"))) {
        std::fprintf(stderr, "stalled secret service: cannot take the service's name: %s\n",
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
