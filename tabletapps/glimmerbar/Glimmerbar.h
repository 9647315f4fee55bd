#pragma once
// Glimmerbar's link to the tablet service and what it shows of it: the
// tray item (pen, eraser, or unknown) while a tablet is connected, and the
// on-screen indicator (GLBWindow) on every change.
//
// Rules:
//  - A query that gets no answer (no service, a time-out, the channel gone)
//    is unknown, never zero: the tray item then shows the unknown picture
//    and no indicator is shown, instead of claiming that no tablet is
//    there or that the pen is in pen mode.
//  - A known count of zero removes the tray item, without an indicator.
//  - The service may come and go: when it is absent at start or its channel
//    closes, Glimmerbar tries again after each step of the back-off
//    (options.backoffMs; the last step repeats) and registers anew, which
//    brings a fresh devices-changed notification and thus a fresh state.
//  - A notification that arrives while a query waits (the service sends one
//    to every newly registered client) is handled after the running refresh,
//    not inside it, so refreshes never nest.
//
// Threads: main thread only.

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/PropertyValue.h"
#include "tabletapps/glimmerbar/GLBWindow.h"

class QSystemTrayIcon;

namespace sx {

class ServiceClient;

struct GlimmerbarOptions {
    // Where the service listens; servicePortPath() in the program.
    std::filesystem::path servicePath;
    double requestTimeoutSeconds = 10.0;
    std::vector<int> backoffMs = {250, 500, 1000, 2000, 4000, 8000, 16000, 30000};
    // Opens the settings application (the tray item's action).
    std::function<bool(const std::filesystem::path& program)> startProgram;
    // Tells the user, in a message that stays until read, why the tray
    // item's click opened nothing. Without it the reason is only logged.
    std::function<void(const QString& message)> tellUser;
};

class Glimmerbar : public QObject {
    Q_OBJECT
public:
    enum class TrayState { Absent, Pen, Eraser, Unknown };

    explicit Glimmerbar(GlimmerbarOptions options, QObject* parent = nullptr);
    ~Glimmerbar() override;

    // Connects and registers; on failure the next back-off step is planned.
    bool ConnectToService();
    bool isConnected() const;

    // None when the service did not answer.
    std::optional<int32_t> QueryDeviceCount();
    std::optional<int32_t> QueryEraserMode();

    void OnServiceMessage(int32_t id, const std::optional<Bytes>& payload);

    // enabled: none is unknown; mode: none is unknown (Pen or Eraser
    // otherwise, Text with a text).
    void UpdateStatus(std::optional<bool> enabled, std::optional<IndicatorMode> mode,
                      const std::optional<QString>& text);

    // The tray item's action: opens the settings application; when it is
    // not installed or does not start, the user is told.
    void action();

    TrayState trayState() const { return trayState_; }
    QSystemTrayIcon* trayIcon() const { return tray_.get(); }
    GLBWindow& indicator() { return *indicator_; }
    // When each connection attempt was made (ms of a steady clock).
    const std::vector<int64_t>& connectAttempts() const { return attempts_; }

signals:
    void statusChanged();

private:
    void refresh();
    void serviceLost(const std::string& why);
    void planReconnect();
    void setTray(TrayState state);

    GlimmerbarOptions options_;
    std::unique_ptr<ServiceClient> client_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<GLBWindow> indicator_;
    TrayState trayState_ = TrayState::Absent;
    QTimer reconnect_;
    size_t backoffStep_ = 0;
    std::vector<int64_t> attempts_;
    bool refreshing_ = false;
    bool refreshAgain_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace sx
