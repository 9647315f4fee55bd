#pragma once
// The desktop's tray as desktops that speak the status-notifier protocol
// offer it over D-Bus, on this test's session bus: a program started after it
// docks its status item here, and the test clicks the item, or the items of
// that item's menu by their labels, as a person does in the desktop's tray. The menu's
// clicks reach the program as D-Bus calls, whatever window of it is up.
//
// It answers only what a program needs to dock (the watcher's host flag
// and its registration call) and has no items of other programs. Main thread
// only; the session bus must turn through the main loop (sx::waitUntil) while
// a program docks.

#include <QObject>
#include <QString>

#include <optional>
#include <string>

namespace sx::test {

class StatusNotifierHost : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    StatusNotifierHost();
    ~StatusNotifierHost() override;

    // False when the session bus is missing or another watcher holds the
    // name; error() says which.
    bool isOpen() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    bool isStatusNotifierHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

    // The bus name of the item docked last, once one has docked; none when
    // none docks within the time.
    std::optional<QString> waitForItem(double timeoutSeconds);
    // Clicks the entry labelled `label` in the menu of the item at `service`;
    // false, with why, when the menu has no such entry or does not answer.
    bool clickMenuEntry(const QString& service, const QString& label, std::string* why);
    // Clicks the item at `service` itself, as a person clicks its picture in
    // the tray; false, with why, when the click cannot be sent.
    bool activateItem(const QString& service, std::string* why);

public slots:
    // What a docking item calls.
    void RegisterStatusNotifierItem(const QString& service);
    void RegisterStatusNotifierHost(const QString& service);

private:
    std::string error_;
    bool registered_ = false;
    std::optional<QString> item_;
};

}  // namespace sx::test
