#pragma once
// A D-Bus session bus of the test's own (dbus-daemon --session), for what
// must meet a bus without the desktop's services: a missing or hung keyring.
// Stopped with the object.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace sx::test {

class PrivateSessionBus {
public:
    PrivateSessionBus() = default;
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Starts the daemon and waits (10 s at most) for its address.
    bool start();
    // Why start() failed.
    const std::string& failure() const { return failure_; }
    // The address clients connect to.
    const QString& address() const { return address_; }
    // This process's environment with the bus in place of the session's.
    QProcessEnvironment environment() const;

private:
    QProcess daemon_;
    QString address_;
    std::string failure_;
};

}  // namespace sx::test
