/*
 * Runs dbus-daemon as a child process and reads from its standard output the address it listens
 * on, which environment() then passes to the programs that are to meet this bus. Until start() has
 * succeeded there is no address to pass.
 */
#include "tests/support/PrivateSessionBus.h"

namespace sx::test {

PrivateSessionBus::~PrivateSessionBus() {
    if (daemon_.state() == QProcess::NotRunning) return;
    daemon_.terminate();
    if (!daemon_.waitForFinished(5000)) {
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
}

bool PrivateSessionBus::start() {
    // With --nofork the daemon stays this object's direct child, so terminate() and kill() in the
    // destructor reach it.
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted(10000)) {
        failure_ = "dbus-daemon did not start: " + daemon_.errorString().toStdString();
        return false;
    }
    if (!daemon_.waitForReadyRead(10000)) {
        failure_ = "dbus-daemon printed no address";
        return false;
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    if (address_.isEmpty()) failure_ = "dbus-daemon printed an empty address";
    return !address_.isEmpty();
}

QProcessEnvironment PrivateSessionBus::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    return env;
}

}  // namespace sx::test
