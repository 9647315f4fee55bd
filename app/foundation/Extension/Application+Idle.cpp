/*
 * Takes and releases a screen saver inhibitor through blocking calls on the session bus. The
 * caller must keep the cookie returned on taking and hand it back to release, since nothing is
 * remembered here. Without a bus, or on an error reply, a timeout or a reply of the wrong type,
 * taking yields 0, which the release side ignores.
 */
#include "app/foundation/Extension/Application+Idle.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QString>

namespace sx {
namespace {

// Limits how long either call can block the calling thread.
constexpr int kCallTimeoutMs = 2000;

QDBusMessage screenSaverCall(const char* method) {
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                          QStringLiteral("/org/freedesktop/ScreenSaver"),
                                          QStringLiteral("org.freedesktop.ScreenSaver"),
                                          QString::fromLatin1(method));
}

}  // namespace

uint32_t pauseIdleMechanismWithReason(std::string_view reason) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return 0;
    QDBusMessage call = screenSaverCall("Inhibit");
    call << QStringLiteral("Scribbix")
         << QString::fromUtf8(reason.data(), qsizetype(reason.size()));
    const QDBusReply<uint> reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    return reply.isValid() ? uint32_t(reply.value()) : 0;
}

void resumeIdleMechanismWithID(uint32_t id) {
    if (id == 0) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = screenSaverCall("UnInhibit");
    call << uint(id);
    bus.call(call, QDBus::Block, kCallTimeoutMs);
}

}  // namespace sx
