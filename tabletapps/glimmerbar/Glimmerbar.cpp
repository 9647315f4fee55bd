/*
 * Keeps a connection to the tablet service and turns what it reports into a tray state and an
 * indicator. A connection attempt ends either registered or with the reconnect timer set, and a
 * lost channel leads back to that timer. Change notifications start a refresh, which queries the
 * service and hands the result to UpdateStatus; text notifications go there directly. Calls to the
 * service can let other events run while they wait, so refreshes are guarded against nesting and
 * alive_ tells whether the object still exists afterwards.
 */
#include "tabletapps/glimmerbar/Glimmerbar.h"

#include <QCoreApplication>

#include <QElapsedTimer>
#include <QIcon>
#include <QSystemTrayIcon>
#include <QtGlobal>

#include <chrono>

#include "platform/MainLoop.h"
#include "platform/ProgramLauncher.h"
#include "platform/SystemPaths.h"
#include "tabletapps/glimmerbar/GlimmerbarPictures.h"
#include "tabletservice/service/ServiceClient.h"

namespace sx {
namespace {

// A steady clock is not moved by changes to the system time, so the difference between two
// attempts is their true spacing.
int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QIcon iconFor(Glimmerbar::TrayState state) {
    const char* name = state == Glimmerbar::TrayState::Eraser    ? "Eraser24"
                       : state == Glimmerbar::TrayState::Unknown ? "Unknown24"
                                                                 : "Tablet24";
    QIcon icon;
    // The picture is drawn anew at each size, so a tray can pick a near match instead of scaling
    // one pixmap.
    for (int size : {16, 22, 24, 32, 48}) icon.addPixmap(glimmerbarPicture(name, size));
    return icon;
}

}  // namespace

Glimmerbar::Glimmerbar(GlimmerbarOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)), indicator_(std::make_unique<GLBWindow>()) {
    // planReconnect reads an entry even at step 0, so an empty list would be indexed out of range.
    // One step of a second stands in for it.
    if (options_.backoffMs.empty()) options_.backoffMs = {1000};
    reconnect_.setSingleShot(true);
    connect(&reconnect_, &QTimer::timeout, this, [this] { ConnectToService(); });
}

Glimmerbar::~Glimmerbar() {
    *alive_ = false;
}

bool Glimmerbar::isConnected() const {
    return client_ && client_->isConnected();
}

bool Glimmerbar::ConnectToService() {
    if (isConnected()) return true;
    attempts_.push_back(steadyMs());
    client_.reset();
    // The result starts as Failed, so an empty service path, which skips connect(), is logged as
    // well. Only NoListener, the plain absence of a service, stays quiet.
    LocalMessageResult result = LocalMessageResult::Failed;
    auto client = options_.servicePath.empty()
                      ? nullptr
                      : ServiceClient::connect(options_.servicePath, &result);
    if (!client) {
        if (result != LocalMessageResult::NoListener)
            qWarning("Glimmerbar: could not reach the tablet service");
        // Without a service nobody can say what the tablet does.
        setTray(TrayState::Unknown);
        planReconnect();
        return false;
    }
    client_ = std::move(client);
    client_->setNotificationHandler(
        [this](int32_t id, const std::optional<Bytes>& payload) { OnServiceMessage(id, payload); });
    client_->setDisconnectedHandler([this](const std::string& why) {
        // Not from inside the client's own handler: it is destroyed here.
        runLater([this, alive = std::weak_ptr<bool>(alive_), why] {
            // The queued call may run after this object's destruction. Then the lock fails, or the
            // flag reads false if someone else still holds it, and the object is not touched.
            if (auto a = alive.lock(); a && *a) serviceLost(why);
        });
    });
    const std::string name =
        "Glimmerbar." + QString::number(QCoreApplication::applicationPid(), 16).toStdString();
    // This copy keeps the flag readable if the object is destroyed during registerClient(). In
    // that case the function must return without touching any member.
    const auto alive = alive_;
    if (!client_->registerClient(name, options_.requestTimeoutSeconds)) {
        if (!*alive) return false;
        qWarning("Glimmerbar: the tablet service did not take the registration");
        client_.reset();
        setTray(TrayState::Unknown);
        planReconnect();
        return false;
    }
    // The back-off restarts only once registration succeeds. A service that accepts the connection
    // but not the registration is therefore still retried at growing intervals.
    backoffStep_ = 0;
    return true;
}

void Glimmerbar::serviceLost(const std::string& why) {
    qWarning("Glimmerbar: lost the tablet service (%s); trying again", why.c_str());
    client_.reset();
    setTray(TrayState::Unknown);
    planReconnect();
}

// Uses the current step, then moves on, stopping at the last. With the default list the waits are
// 250, 500, 1000 and so on up to 30000 ms, which then repeats because the index stays at 7. The
// timer is single-shot, so each failure has to plan the next attempt.
void Glimmerbar::planReconnect() {
    const size_t step = std::min(backoffStep_, options_.backoffMs.size() - 1);
    reconnect_.start(options_.backoffMs[step]);
    if (backoffStep_ + 1 < options_.backoffMs.size()) ++backoffStep_;
}

std::optional<int32_t> Glimmerbar::QueryDeviceCount() {
    if (!isConnected()) return std::nullopt;
    const auto answer =
        client_->request(kMsgGetDeviceCount, std::nullopt, options_.requestTimeoutSeconds);
    if (!answer.ok()) return std::nullopt;
    return decodeInt32(answer.data);
}

std::optional<int32_t> Glimmerbar::QueryEraserMode() {
    if (!isConnected()) return std::nullopt;
    const auto answer =
        client_->request(kMsgGetEraserMode, std::nullopt, options_.requestTimeoutSeconds);
    if (!answer.ok()) return std::nullopt;
    return decodeInt32(answer.data);
}

void Glimmerbar::OnServiceMessage(int32_t id, const std::optional<Bytes>& payload) {
    switch (id) {
        case kNotifyDevicesChanged:
        case kNotifyEraserModeChanged:
            // The payload is not read for these two: both the count and the mode are queried
            // again, so the tray shows current values.
            refresh();
            return;
        case kNotifyShowText: {
            if (!payload) return;
            const auto text = decodeUtf16String(*payload);
            if (!text) {
                qWarning("Glimmerbar: ignored a text notification that is not UTF-16 text");
                return;
            }
            // A text is shown without asking for the device count; passing true treats the tablet
            // as connected.
            UpdateStatus(true, IndicatorMode::Text, QString::fromStdString(*text));
            return;
        }
        default:
            return;
    }
}

void Glimmerbar::refresh() {
    // A notification during a running refresh only leaves a mark, and the loop below goes round
    // again. Three arriving in one pass cost a single extra pass, since they set the same flag.
    if (refreshing_) {
        refreshAgain_ = true;
        return;
    }
    refreshing_ = true;
    const auto alive = alive_;
    do {
        refreshAgain_ = false;
        const auto count = QueryDeviceCount();
        if (!*alive) return;
        std::optional<int32_t> eraser;
        // With a count of zero the mode is not asked for: UpdateStatus removes the tray item
        // before it looks at the mode.
        if (count && *count != 0) {
            eraser = QueryEraserMode();
            if (!*alive) return;
        }
        std::optional<bool> enabled;
        // An unanswered count leaves this empty rather than false, which keeps "unknown" apart
        // from "no tablet".
        if (count) enabled = *count != 0;
        std::optional<IndicatorMode> mode;
        if (eraser) mode = *eraser != 0 ? IndicatorMode::Eraser : IndicatorMode::Pen;
        UpdateStatus(enabled, mode, std::nullopt);
    } while (refreshAgain_);
    refreshing_ = false;
}

void Glimmerbar::setTray(TrayState state) {
    if (state == TrayState::Absent) {
        // Destroying the item also drops its click connection, so the branch below connects anew
        // whenever it creates one.
        if (tray_) tray_->hide();
        tray_.reset();
    } else {
        if (!tray_) {
            tray_ = std::make_unique<QSystemTrayIcon>();
            connect(tray_.get(), &QSystemTrayIcon::activated, this,
                    [this](QSystemTrayIcon::ActivationReason) { action(); });
        }
        // The icon is redrawn only for a new state or a freshly made item, whose icon is still
        // null; repeated notifications skip the five drawings.
        if (state != trayState_ || tray_->icon().isNull()) tray_->setIcon(iconFor(state));
        tray_->setToolTip(state == TrayState::Unknown  ? "Tablet state unknown"
                          : state == TrayState::Eraser ? "Tablet: eraser"
                                                       : "Tablet: pen");
        tray_->show();
    }
    trayState_ = state;
    emit statusChanged();
}

void Glimmerbar::UpdateStatus(std::optional<bool> enabled, std::optional<IndicatorMode> mode,
                              const std::optional<QString>& text) {
    // Each early return sets the tray but skips the indicator. For example, a count of 1 with no
    // answer on the eraser mode arrives as true and none, and ends as Unknown with nothing on
    // screen.
    if (!enabled) {
        setTray(TrayState::Unknown);
        return;
    }
    if (!*enabled) {
        setTray(TrayState::Absent);
        return;
    }
    if (!mode) {
        setTray(TrayState::Unknown);
        return;
    }
    switch (*mode) {
        case IndicatorMode::Pen:
            setTray(TrayState::Pen);
            break;
        case IndicatorMode::Eraser:
            setTray(TrayState::Eraser);
            break;
        case IndicatorMode::Text:
            // A text leaves the picture; a new item starts with the pen.
            setTray(trayState_ == TrayState::Absent ? TrayState::Pen : trayState_);
            break;
    }
    indicator_->showScreenIndicator(text, *mode);
}

void Glimmerbar::action() {
    const auto program =
        SystemPaths::tabletInstallPath("/Applications/StylorantSetting/StylorantSetting.app/");
    auto tell = [this](const QString& message) {
        if (options_.tellUser) options_.tellUser(message);
    };
    // A non-empty answer is the reason the program cannot be started. Checking first lets the user
    // be told "not installed" apart from "did not start".
    if (const std::string why = programRefusal(program.string()); !why.empty()) {
        qWarning("Glimmerbar: the tablet settings \"%s\" are not installed: %s", program.c_str(),
                 why.c_str());
        tell(
            QStringLiteral("The tablet settings cannot be opened: the tablet settings program "
                           "is not installed."));
        return;
    }
    // An unset startProgram is handled as a failed start, so the click still gets an answer.
    if (!options_.startProgram || !options_.startProgram(program)) {
        qWarning("Glimmerbar: could not open the tablet settings \"%s\"", program.c_str());
        tell(
            QStringLiteral("The tablet settings cannot be opened: the tablet settings program "
                           "did not start."));
    }
}

}  // namespace sx
