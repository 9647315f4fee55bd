#pragma once
// The program's delegate: what runs around the toolbar's own start-up, the
// status item and its menu, display changes, the user's manual and privacy
// policy, joining a room from a scribbix link, and the updater's road.
//
// Order of start-up (main):
// 1. applicationWillFinishLaunching: display changes reach the toolbar.
// 2. The toolbar window is made and shown.
// 3. applicationDidFinishLaunching: the status item (only where the desktop
//    has a tray; the program works without one), and, on a later turn, what
//    can wait for the toolbar: the updater when automatic update is on, the
//    working folder and the launch's analytics feature.
//
// Updates: a verified package is offered in the update window; choosing to
// update runs the program's own quit steps first (a running recording is
// kept, a board with objects becomes a note), and only then hands the
// package to the system's installer. The updater's check runs on a thread of
// its own; everything else is on the main thread.
//
// Addresses opened in the browser are fixed here and https; nothing read
// from settings or links names a page.

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/foundation/VXSystemInfoController/VXSystemInfoController.h"
#include "app/shell/AppDelegate/CloudBoardRoomOpener.h"
#include "platform/NotificationCenter.h"
#include "platform/updater/VXUpdateProcDelegate.h"

class QMenu;
class QSystemTrayIcon;

namespace sx {

class VXUpdateProc;

// What the delegate asks of the toolbar window.
class AppToolbarWindow {
public:
    virtual ~AppToolbarWindow() = default;
    virtual void terminateProgram() = 0;
    // The quit steps, then install, then the program ends.
    virtual void terminateProgramThenInstall(std::function<void()> install) = 0;
    virtual void handleResolutionChanged() = 0;
    virtual void miniaturizeCurrentWindow() = 0;
    virtual void exitPostItNoteMode() = 0;
    // Front and key.
    virtual void bringToFront() = 0;
};

inline constexpr const char* kChangeAutoUpdateNotification = "SX_NotificationKey_ChangeAutoUpdate";

class AppDelegate : public QObject, public VXUpdateProcDelegate, public CloudBoardRoomOpener {
    Q_OBJECT
public:
    // The product the updater checks for, and where its downloads go under
    // the user's documents folder.
    static constexpr const char* kUpdateProductID = "SXOMAC";
    static constexpr const char* kUpdateFolder = "/Vantorix/AutoUpdate";

    // The toolbar is not owned and outlives the delegate.
    explicit AppDelegate(AppToolbarWindow& toolbar);
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    void applicationWillTerminate();

    // ---- Updater ----------------------------------------------------------------
    // Starts the check when automatic update is on and none was started;
    // releases the updater when it is off.
    void checkCanAutoUdpate();
    bool isUpdating() const { return updateProc_ != nullptr; }
    // 1.2.3 gives "123"; an empty text for a version without digits.
    static std::string versionDigits(const std::string& version);
    static std::string updateFolder();
    void UpdateFileReady(const std::string& packagePath) override;
    void windowClosedUpdateAction() override;
    void windowClosedCancelAction() override;

    // ---- Manual and privacy policy ---------------------------------------------
    // The pages for a region, language and writing-board flag.
    static std::string manualAddress(VXSystemRegion region, VXSystemLanguage language,
                                     int64_t q9Flag);
    static std::string privacyPolicyAddress(VXSystemRegion region, VXSystemLanguage language);
    void openManual();
    void openPrivacyPolicy();
    void onClickMenuExit();

    // ---- Display and rooms ------------------------------------------------------
    void detectResolutionEvent();
    // A room the user agreed to join from a link: the cloud board's gate,
    // then the room's flow (after the user's own room is prepared when the
    // program holds no owner token yet).
    void requestOpenCloudBoardFlowWithRoomID(const std::string& roomId) override;
    // The room's flow itself: leaves note writing and the cloud-board
    // windows, then opens the room's entry window.
    void openCloudBoardFlowWithRoomID(const std::string& roomId);

    QSystemTrayIcon* statusItem() const { return statusItem_.get(); }
    QMenu* statusItemMenu() const { return statusItemMenu_.get(); }

private:
    void makeStatusItem();
    void setUpdateFlow();
    void releaseUpdater();

    AppToolbarWindow& toolbar_;
    std::shared_ptr<VXUpdateProc> updateProc_;
    std::thread updateThread_;
    std::unique_ptr<QMenu> statusItemMenu_;
    std::unique_ptr<QSystemTrayIcon> statusItem_;
    ObserverToken autoUpdateObserver_;
    QMetaObject::Connection screensConnection_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace sx
