/*
 * Opens, tracks and closes the program's secondary windows, and answers questions about them from
 * the boards, the toolbar and the quit steps. A factory makes a window, the coordinator registers
 * it in a field, and later questions and commands go through that field, giving "no", a zero
 * rectangle or nothing when it is empty. Two kinds of ownership sit side by side: windows that
 * stay open are held by the coordinator, while most modal ones belong to the method that runs them
 * and are only borrowed by a raw pointer until the run ends. Cloud-board dialogs form a chain in
 * which a new dialog ends its opener's modal loop before starting its own. The recording region
 * and the board in use are also written to the preferences here.
 */
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"

#include <QtGlobal>

#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSystemInfoController/VXSystemInfoController.h"
#include "app/notes/SXPostItNotesGuideWindowController/SXPostItNotesGuidePictures.h"
#include "app/shell/BusyWindowController/BusyWindowController.h"
#include "app/shell/WindowController+Additions.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"

namespace sx {

namespace {

// Saved as the board in use when a room is opened from its address; closeCloudBoardRelatedWindow
// writes 0 in its place on the way out.
constexpr uint64_t kCloudBoardType = 5;

// The room identifier of a room address: its last path component, up to the
// first "?". The query and fragment go first, so that a "/" inside them
// cannot pass for a path separator; an address without a path has none.
std::string roomIDFromURL(const std::string& url) {
    std::string text = url.substr(0, url.find_first_of("?#"));
    if (const auto scheme = text.find("://"); scheme != std::string::npos) {
        const auto path = text.find('/', scheme + 3);
        text = path == std::string::npos ? std::string() : text.substr(path);
    }
    while (!text.empty() && text.back() == '/') text.pop_back();
    // Text without a slash is returned whole: a bare "42" gives "42", and text emptied above stays
    // empty.
    const auto slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

// Takes a window off the screen and closes it, but does not release it: the caller resets its own
// pointer afterwards. Null is accepted, so callers can pass a field that was never filled.
void closeKept(CoordinatedWindow* window) {
    if (!window) return;
    window->orderOut();
    window->close();
}

}  // namespace

// The boards ask the program whether a video recording runs or is paused and
// whether its settings window is open.
class MainWindowCoordinator::CanvasAnswers : public CanvasShellDelegate {
public:
    // Keeps a reference, not a copy, so the coordinator must outlive this object. The coordinator
    // owns it and takes it down as the boards' delegate in its destructor.
    explicit CanvasAnswers(const MainWindowCoordinator& coordinator) : coordinator_(coordinator) {}
    // Asked anew at each call, with nothing cached, so the boards see the state of the recording
    // bar at that moment.
    bool isVideoRecording() const override { return coordinator_.isVideoRecording(); }
    bool isPauseVideoRecording() const override { return coordinator_.isPauseVideoRecording(); }
    bool videoRecordSettingWindowIsOpen() const override {
        return coordinator_.videoRecordSettingWindowIsOpen();
    }

private:
    const MainWindowCoordinator& coordinator_;
};

MainWindowCoordinator::MainWindowCoordinator(std::shared_ptr<CoordinatorWindowFactories> factories,
                                             ModalRunner& runner)
    : runner_(runner) {
    // Going through the setter turns a null argument into the do-nothing factories. The methods
    // below use factories_ without a check and depend on that.
    setWindowFactories(std::move(factories));
}

MainWindowCoordinator::~MainWindowCoordinator() {
    // The boards must not ask a coordinator that is gone.
    if (canvasAnswers_ && &canvasShellDelegate() == canvasAnswers_.get()) {
        // Done only while the installed delegate is this coordinator's own. If another one has
        // been installed since, clearing it would cut the boards off from a delegate that is still
        // alive.
        setCanvasShellDelegate(nullptr);
    }
}

MainWindowCoordinator& MainWindowCoordinator::shareCoordinator() {
    // Made once, never released: windows may ask it while the process ends.
    // Released neither at exit: its windows must not outlive the application
    // object by being destroyed after it.
    static MainWindowCoordinator* const shared =
        std::make_unique<MainWindowCoordinator>().release();
    return *shared;
}

// Null brings back the default factories, whose windows are all null. A change applies to windows
// made from now on; those already registered stay in their fields.
void MainWindowCoordinator::setWindowFactories(
    std::shared_ptr<CoordinatorWindowFactories> factories) {
    factories_ = factories ? std::move(factories) : std::make_shared<CoordinatorWindowFactories>();
}

void MainWindowCoordinator::installCanvasShellDelegate() {
    // The answers object is made once and reused, so calling this again simply installs the same
    // pointer.
    if (!canvasAnswers_) canvasAnswers_ = std::make_unique<CanvasAnswers>(*this);
    setCanvasShellDelegate(canvasAnswers_.get());
}

// Logs and does nothing else, leaving fields and modal loops alone. It returns void so that void
// methods can end with "return refused(kind)".
void MainWindowCoordinator::refused(CoordinatedWindowKind kind) const {
    qWarning("MainWindowCoordinator: no %s window can be made in this build; it stays closed",
             coordinatedWindowKindName(kind));
}

// Runs a window modally for as long as this frame owns it. The field gets a borrowed pointer,
// which lets the visibility questions and registeredWindow find the window during the run. The
// window is destroyed when the method returns, so the field must not keep its address past that
// point.
void MainWindowCoordinator::runRegistered(CoordinatedWindowKind kind,
                                          std::unique_ptr<CoordinatedWindow> window,
                                          CoordinatedWindow*& field) {
    if (!window) return refused(kind);
    window->center();
    // Set before the run because runModal returns only when the window's loop has ended; code
    // called from inside that loop must already find the window.
    field = window.get();
    runner_.runModal(*window);
    // A later run of the same kind may have taken the field meanwhile.
    if (field == window.get()) field = nullptr;
}

// ---- Settings and dialog windows --------------------------------------------

void MainWindowCoordinator::openSettingWindow() {
    // A second request while the window is up is dropped. The test is on visibility, not on
    // registration, so a registered but hidden window does not block a new one.
    if (settingWindowIsVisible()) return;
    runRegistered(CoordinatedWindowKind::Settings,
                  factories_->makeWindow(CoordinatedWindowKind::Settings),
                  settingsWindowController_);
}

bool MainWindowCoordinator::settingWindowIsVisible() const {
    return settingsWindowController_ && settingsWindowController_->isVisible();
}

void MainWindowCoordinator::openWebcamSettingWindowWithDelegate(
    WebcamSettingsWindowDelegate* delegate) {
    if (webcamSettingWindowIsVisible()) return;
    runRegistered(CoordinatedWindowKind::WebcamSettings,
                  factories_->makeWebcamSettingsWindow(delegate), webcamSettingsWindowController_);
}

bool MainWindowCoordinator::webcamSettingWindowIsVisible() const {
    return webcamSettingsWindowController_ && webcamSettingsWindowController_->isVisible();
}

void MainWindowCoordinator::openAudioSettingWindow() {
    // This window gets no field: registeredWindow answers null for its kind, and the local pointer
    // destroys it after the run.
    auto window = factories_->makeWindow(CoordinatedWindowKind::AudioSettings);
    if (!window) return refused(CoordinatedWindowKind::AudioSettings);
    window->center();
    runner_.runModal(*window);
}

void MainWindowCoordinator::openHotKeyEditWindowForHotkeyDefine(int64_t hotkeyDefine,
                                                                std::function<void()> completion) {
    // The completion is moved into the factory call. When the call answers false nothing is left
    // here to run, so the warning is the only sign of the failure.
    if (!factories_->openHotKeyEditWindow(hotkeyDefine, std::move(completion))) {
        qWarning("MainWindowCoordinator: the hot-key editor for hot key %lld could not open",
                 static_cast<long long>(hotkeyDefine));
    }
}

void MainWindowCoordinator::openSystemPermissionWindow() {
    if (!factories_->openSystemPermissionWindow()) {
        qWarning("MainWindowCoordinator: there are no system privacy settings to open");
    }
}

bool MainWindowCoordinator::openPostItNotesWithBoard(int64_t board,
                                                     std::function<void()> completion) {
    std::vector<QImage> images;
    for (const std::string& name :
         postItGuideImageNames(board, VXSystemInfoController::language())) {
        // A picture that cannot be loaded is still added as a null image, so the list keeps one
        // entry per name and later pictures do not move up a place.
        images.push_back(imageWithName(name));
        if (images.back().isNull()) qWarning("MainWindowCoordinator: no picture %s", name.c_str());
    }
    // Uses the shared coordinator's factories, so factories set on another coordinator have no
    // effect on the guide. By the factory's contract, false means that the completion was not run,
    // and a caller waiting for it has to look at the result.
    if (!shareCoordinator().factories_->openPostItNotesGuide(std::move(images), board,
                                                             std::move(completion))) {
        qWarning("MainWindowCoordinator: the post-it guide could not open");
        return false;
    }
    return true;
}

// Must be matched by hideBusyWindow on each way out of the work it covers, as openCameraWindow
// does inside its permission completion.
void MainWindowCoordinator::showBusyWindow() {
    BusyWindowController::startBusy();
}

void MainWindowCoordinator::hideBusyWindow() {
    BusyWindowController::endBusy();
}

void MainWindowCoordinator::setMainToolbarHidden(bool hidden) {
    if (toolbar_) toolbar_->setMainToolbarHidden(hidden);
}

// ---- Camera and recording windows -------------------------------------------

void MainWindowCoordinator::openCameraWindow() {
    // Goes up before the question, since the answer may arrive on a later turn of the main loop.
    // The completion takes it down again whether the camera was denied, no window could be made or
    // the camera opened.
    showBusyWindow();
    factories_->checkCameraPermission(true, [this](bool granted) {
        if (granted) {
            // The new window is made before the old one is touched, so a refusal leaves an open
            // camera as it was.
            auto window = factories_->makeCameraWindow();
            if (window) {
                // The new camera replaces one that is open.
                if (cameraWindowController_) closeCameraWindow();
                cameraWindowController_ = std::move(window);
                cameraWindowController_->showWindow();
                cameraWindowController_->makeKeyAndOrderFront();
                // Started last, once the window is registered and on screen; closeCameraWindow
                // undoes the steps the other way round.
                cameraWindowController_->startCameraView();
            } else {
                refused(CoordinatedWindowKind::Camera);
            }
        }
        hideBusyWindow();
    });
}

// Judged by visibility: a registered camera window that has been hidden counts as not running, and
// openImageInkEditWindowWithCustomDragModel then leaves it alone.
bool MainWindowCoordinator::cameraIsRunning() const {
    return cameraWindowController_ && cameraWindowController_->isVisible();
}

void MainWindowCoordinator::closeCameraWindow() {
    if (!cameraWindowController_) return;
    // The view is stopped while its window still exists. After the reset below nothing would be
    // left to send the stop to.
    cameraWindowController_->stopCameraView();
    closeKept(cameraWindowController_.get());
    cameraWindowController_.reset();
}

void MainWindowCoordinator::openVideoRecordSettingWindowWithDelegate(
    VideoRecordWindowDelegate* delegate) {
    auto window = factories_->makeVideoRecordSettingsWindow(delegate);
    if (!window) return refused(CoordinatedWindowKind::VideoRecordSettings);
    window->center();
    // Kept in the field because the bar is not modal: this method returns while it is still on
    // screen. It stays registered until clearVideoRecordSettingWindow or one of the closing
    // methods releases it, or another one takes its place.
    videoRecordSettingsWindowController_ = std::move(window);
    videoRecordSettingsWindowController_->showWindow();
}

bool MainWindowCoordinator::videoRecordSettingWindowIsOpen() const {
    return videoRecordSettingsWindowController_ &&
           videoRecordSettingsWindowController_->isVisible();
}

Rect MainWindowCoordinator::videoRecordSettingWindowFrame() const {
    return videoRecordSettingsWindowController_ ? videoRecordSettingsWindowController_->frame()
                                                : Rect{};
}

void MainWindowCoordinator::clearVideoRecordSettingWindow() {
    // The bar closes its own window; forgetting it must not close it. The
    // controller is released, so a window it owns goes with it.
    videoRecordSettingsWindowController_.reset();
}

void MainWindowCoordinator::closeVideoRecordSettingsWindow() {
    // Unlike clearVideoRecordSettingWindow, this takes the window off the screen itself before
    // letting go of it.
    closeKept(videoRecordSettingsWindowController_.get());
    videoRecordSettingsWindowController_.reset();
}

void MainWindowCoordinator::openVideoRecordPlayWindowWithDelegate(
    VideoRecordWindowDelegate* delegate) {
    auto window = factories_->makeVideoRecordPlayWindow(delegate);
    if (!window) return refused(CoordinatedWindowKind::VideoRecordPlay);
    videoRecordPlayWindowController_ = std::move(window);
    videoRecordPlayWindowController_->showWindow();
    videoRecordPlayWindowController_->makeKeyAndOrderFront();
}

bool MainWindowCoordinator::isVideoRecording() const {
    // Without a recording bar the answer is no, both before one has been opened and after
    // closeVideoRecordRelatedWindow has released it.
    return videoRecordPlayWindowController_ && videoRecordPlayWindowController_->isRecording();
}

bool MainWindowCoordinator::isPauseVideoRecording() const {
    return videoRecordPlayWindowController_ && videoRecordPlayWindowController_->isPauseRecording();
}

void MainWindowCoordinator::startOrStopVideoRecording() {
    // The command reaches a bar that is on screen; a hidden one ignores it. The pause command
    // follows the same rule, while stopping without a note and deleting need the bar to exist but
    // not to be visible.
    if (videoRecordPlayWindowController_ && videoRecordPlayWindowController_->isVisible()) {
        videoRecordPlayWindowController_->startOrStopRecording();
    }
}

void MainWindowCoordinator::pauseOrContinueVideoRecording() {
    if (videoRecordPlayWindowController_ && videoRecordPlayWindowController_->isVisible()) {
        videoRecordPlayWindowController_->continueOrPauseRecording();
    }
}

void MainWindowCoordinator::stopVideoRecordingWithoutNote() {
    // When the user leaves a recording, this comes before deleteCurVideoRecordingFileFolder, so
    // that the folder is not removed under a running recording.
    if (videoRecordPlayWindowController_)
        videoRecordPlayWindowController_->stopRecordingWithoutNote();
}

void MainWindowCoordinator::deleteCurVideoRecordingFile() {
    if (videoRecordPlayWindowController_) {
        videoRecordPlayWindowController_->deleteVideoRecordingFile();
    }
}

void MainWindowCoordinator::deleteCurVideoRecordingFileFolder() {
    // The deletion goes through the recording bar, so it has to happen before
    // closeVideoRecordRelatedWindow. Once the bar is released this does nothing and logs nothing.
    if (videoRecordPlayWindowController_) {
        videoRecordPlayWindowController_->deleteVideoRecordingFolder();
    }
}

void MainWindowCoordinator::openCountDownWindowWithCompletion(std::function<void()> completion) {
    // With the count-down switched off the completion runs inside this call. With a count-down
    // window it runs when the count reaches zero, so a caller must be ready for both.
    if (!PreferenceController::prepareCountdownInVideo()) {
        if (completion) completion();
        return;
    }
    auto window = factories_->makeCountDownWindow();
    if (!window) {
        // The recording must not wait on a count-down that cannot show.
        refused(CoordinatedWindowKind::CountDown);
        if (completion) completion();
        return;
    }
    // Nothing here removes the window when the count ends; it stays registered until
    // closeVideoRecordRelatedWindow or the next count-down.
    countDownWindowController_ = std::move(window);
    countDownWindowController_->showWindow();
    countDownWindowController_->startCountDownWithCompletion(std::move(completion));
}

void MainWindowCoordinator::openVideoRecordRectangleWindowWithFrame(const Rect& frame) {
    // The old region is closed directly, not through closeVideoRecordRangeRectangleWindow, which
    // would also save it as the recording frame. It goes before the new window is made, so a
    // refusal below leaves no region window.
    if (rectangleWindowController_) {
        closeKept(rectangleWindowController_.get());
        rectangleWindowController_.reset();
    }
    auto window = factories_->makeRectangleWindow();
    if (!window) return refused(CoordinatedWindowKind::Rectangle);
    rectangleWindowController_ = std::move(window);
    rectangleWindowController_->showWindow();
    rectangleWindowController_->makeKeyAndOrderFront();
    // The wished frame first passes through the window, which answers with one it can take; by
    // default that is the same rectangle. The frame used may therefore differ from the argument,
    // and callers should ask for it afterwards.
    rectangleWindowController_->updateWindowFrame(
        rectangleWindowController_->appropriateRectFromRect(frame));
}

Rect MainWindowCoordinator::videoRecordRectangleValidFrame() const {
    // The region chosen in the window, as opposed to videoRecordRectangleWindowFrame, which gives
    // the frame of the window itself. This is the value saved when the region window closes.
    return rectangleWindowController_ ? rectangleWindowController_->assignFrame() : Rect{};
}

Rect MainWindowCoordinator::videoRecordRectangleWindowFrame() const {
    return rectangleWindowController_ ? rectangleWindowController_->frame() : Rect{};
}

void MainWindowCoordinator::videoRecordRectangleWindowForbidEdit() {
    if (rectangleWindowController_) rectangleWindowController_->setForbidEdit(true);
}

void MainWindowCoordinator::closeVideoRecordRangeRectangleWindow() {
    // The region is the recording frame of the next recording. Without a
    // region window there is no region: the stored one stays, since closing
    // the recording windows must not wipe the user's last choice.
    if (rectangleWindowController_ &&
        !PreferenceController::setVideoRecordFrame(videoRecordRectangleValidFrame())) {
        qWarning("MainWindowCoordinator: the recording frame was not saved");
    }
    // Comes after the save: once the window is released, videoRecordRectangleValidFrame can only
    // answer the zero rectangle and the region would be lost.
    closeKept(rectangleWindowController_.get());
    rectangleWindowController_.reset();
}

// Clears away whatever a recording had open. Each step accepts a missing window, so this can be
// called at any stage, and twice in a row. The camera and the region go through their own methods
// because they have more to do than close: one stops its view, the other saves the region.
void MainWindowCoordinator::closeVideoRecordRelatedWindow() {
    closeKept(videoRecordPlayWindowController_.get());
    videoRecordPlayWindowController_.reset();
    closeKept(videoRecordSettingsWindowController_.get());
    videoRecordSettingsWindowController_.reset();
    closeKept(countDownWindowController_.get());
    countDownWindowController_.reset();
    closeCameraWindow();
    closeVideoRecordRangeRectangleWindow();
}

std::unique_ptr<CoordinatedWindow> MainWindowCoordinator::openPicker(CoordinatedWindowKind kind,
                                                                     PickerWindowDelegate* delegate,
                                                                     PickerWindowOptions options) {
    // The options arrive by value, so filling in the frame here does not change the caller's copy.
    // A frame set by the caller is overwritten.
    options.frame = Screens::shared().deepestScreen().frame;
    auto window = factories_->makePickerWindow(kind, delegate, options);
    if (!window) {
        refused(kind);
        return nullptr;
    }
    // The picker is shown without a modal run and is not registered. The caller becomes its owner,
    // and dropping the returned pointer destroys the picker.
    window->showWindow();
    return window;
}

std::unique_ptr<CoordinatedWindow> MainWindowCoordinator::openCropWindowWithDelegate(
    PickerWindowDelegate* delegate) {
    PickerWindowOptions options;
    options.lineColor = "#FF7B7B";
    options.minimumSelection = Size{100, 100};
    return openPicker(CoordinatedWindowKind::Crop, delegate, options);
}

std::unique_ptr<CoordinatedWindow> MainWindowCoordinator::openSelectWindowWithDelegate(
    PickerWindowDelegate* delegate) {
    // Only the frame gets filled in, by openPicker; the minimum selection and the texts keep their
    // defaults.
    return openPicker(CoordinatedWindowKind::Select, delegate, {});
}

std::unique_ptr<CoordinatedWindow> MainWindowCoordinator::openSnapshotWindowWithDelegate(
    PickerWindowDelegate* delegate, bool canPasteToBoard, const std::string& alertMessage) {
    PickerWindowOptions options;
    // A smaller minimum than the crop picker's 100 by 100: a piece of 50 by 50 reaches this one
    // but not that one.
    options.minimumSelection = Size{30, 30};
    options.canPasteToBoard = canPasteToBoard;
    options.alertMessage = alertMessage;
    return openPicker(CoordinatedWindowKind::Snapshot, delegate, options);
}

// ---- Cloud-board windows ----------------------------------------------------

void MainWindowCoordinator::openCloudEntryBoardWindowWithAssignRoomID(const std::string& roomID) {
    // Made before the registered start window is stopped, so a refusal leaves that window in
    // place.
    auto window = factories_->makeCloudBoardEntryWindow();
    if (!window) return refused(CoordinatedWindowKind::CloudBoardEntry);
    // The new start window replaces the old one, which may still be running
    // (its run then ends first and its frame lets go of it).
    if (cloudBoardEntryWindowController_) {
        runner_.stopModal(*cloudBoardEntryWindowController_);
        closeKept(cloudBoardEntryWindowController_.get());
    }
    auto previous = std::move(cloudBoardEntryWindowController_);
    cloudBoardEntryWindowController_ = std::move(window);
    CloudBoardEntryWindow& entry = *cloudBoardEntryWindowController_;
    entry.setAssignRoomID(roomID);
    // Set again for each new start window. openCloudBoardWorkingWindowWithURL turns it off when a
    // room takes over, so that closing the start window does not bring the toolbar back.
    entry.setCanOpenToolBar(true);
    entry.center();
    // A start window replaced during this run is released only when its own
    // run has unwound; the current one stays registered after the run.
    runner_.runModal(entry);
    previous.reset();
}

// Returns a reference to the field itself, so runChained can both register and clear a window
// through it. A kind outside the chain stops at the assertion in debug builds; where assertions
// are off it would land in the dialog's field.
CloudBoardDialogWindow*& MainWindowCoordinator::chainField(CoordinatedWindowKind kind) {
    switch (kind) {
        case CoordinatedWindowKind::CloudBoardEnter:
            return cloudBoardEnterWindowController_;
        case CoordinatedWindowKind::EnterExistedCloudBoard:
            return enterExistedCloudBoardWindowController_;
        case CoordinatedWindowKind::CloudBoardPassword:
            return cloudBoardPasswordWindowController_;
        case CoordinatedWindowKind::CloudBoardInvited:
            return cloudBoardInvitedWindowController_;
        default:
            break;
    }
    Q_ASSERT(kind == CoordinatedWindowKind::CloudBoardDialog);
    return cloudBoardDialogWindowController_;
}

// Runs one dialog of the cloud-board chain while this frame owns it, with a borrowed pointer in
// the field for its kind. True tells that the dialog was shown and has ended, not how the user
// answered. On a refusal the opener's loop is left running, because nothing has been stopped yet.
bool MainWindowCoordinator::runChained(CoordinatedWindowKind kind,
                                       const std::function<void(CloudBoardDialogWindow&)>& setUp) {
    std::unique_ptr<CloudBoardDialogWindow> window = factories_->makeCloudBoardDialogWindow(kind);
    if (!window) {
        refused(kind);
        return false;
    }
    CloudBoardDialogWindow*& field = chainField(kind);
    field = window.get();
    // The set-up comes before centring and before the run, so the dialog has its values when it
    // appears. A null function skips it.
    if (setUp) setUp(*window);
    window->center();
    // The dialog that opened this one ends its loop first, so only one
    // loop runs.
    runner_.stopModal();
    runner_.runModal(*window);
    // A run of the same kind started meanwhile may have registered its own window, which must
    // stay. The old window is still alive here, so no newer one can have its address and the
    // comparison is reliable.
    if (field == window.get()) field = nullptr;
    return true;
}

void MainWindowCoordinator::openCloudBoardEnterWindow() {
    (void)runChained(CoordinatedWindowKind::CloudBoardEnter, nullptr);
}

void MainWindowCoordinator::openEnterExistedCloudBoardWindowForDefaultRoomID(
    const std::string& roomID) {
    (void)runChained(CoordinatedWindowKind::EnterExistedCloudBoard,
                     [&](CloudBoardDialogWindow& window) { window.setDefaultRoomID(roomID); });
}

void MainWindowCoordinator::openCloudBoardPasswordWindowWithDelegate(
    CloudBoardPasswordWindowDelegate* delegate) {
    // The delegate comes after centring: a window that places itself on
    // centring must not report to it yet.
    std::unique_ptr<CloudBoardDialogWindow> window =
        factories_->makeCloudBoardDialogWindow(CoordinatedWindowKind::CloudBoardPassword);
    if (!window) return refused(CoordinatedWindowKind::CloudBoardPassword);
    // From here on the steps are those of runChained, written out because its set-up function
    // would run before centring.
    cloudBoardPasswordWindowController_ = window.get();
    window->center();
    window->setDelegate(delegate);
    runner_.stopModal();
    runner_.runModal(*window);
    // Clears the field only if it still points to this window, as runChained does for the same
    // reason.
    if (cloudBoardPasswordWindowController_ == window.get()) {
        cloudBoardPasswordWindowController_ = nullptr;
    }
}

void MainWindowCoordinator::openCloudBoardInvitedWindowWithNotChangePassword(
    bool notChangePassword) {
    (void)runChained(CoordinatedWindowKind::CloudBoardInvited, [&](CloudBoardDialogWindow& window) {
        window.setNotChangePassword(notChangePassword);
    });
}

bool MainWindowCoordinator::canOpenNextWindowAfterOpenCloudBoardInvitedMsgWindow() {
    // Set before the run because closeCloudBoardRelatedWindow may clear it from inside the
    // dialog's loop. The value read after the run therefore tells whether the cloud board was
    // closed while the notice was up.
    canOpenInviteInformationWindow_ = true;
    if (!runChained(CoordinatedWindowKind::CloudBoardDialog, nullptr)) {
        // Without the notice the next window must not open as if the user
        // had seen it.
        canOpenInviteInformationWindow_ = false;
    }
    return canOpenInviteInformationWindow_;
}

void MainWindowCoordinator::openCloudBoardWorkingWindowWithURL(const std::string& url) {
    if (toolbar_) {
        const Rect toolbar = toolbar_->windowFrame();
        const Rect screen = Screens::shared().deepestScreen().frame;
        // Moves the toolbar to the right edge and keeps its height: on a screen from 0 to 1920, a
        // toolbar 300 wide gets x = 1620.
        toolbar_->setWindowFrameOrigin(Point{screen.maxX() - toolbar.size.width, toolbar.origin.y});
    }
    const std::string roomID = roomIDFromURL(url);
    if (cloudBoardEntryWindowController_)
        cloudBoardEntryWindowController_->setCanOpenToolBar(false);
    // At most one of the two dialogs is ended: the owner's start when it is visible, else the
    // enter-existing one when registered. They are stopped and closed but not released, since both
    // fields are borrowed and the frames running the dialogs still own them.
    if (cloudBoardEnterWindowController_ && cloudBoardEnterWindowController_->isVisible()) {
        runner_.stopModal(*cloudBoardEnterWindowController_);
        cloudBoardEnterWindowController_->close();
    } else if (enterExistedCloudBoardWindowController_) {
        runner_.stopModal(*enterExistedCloudBoardWindowController_);
        enterExistedCloudBoardWindowController_->close();
    }
    // The caller's modal loop ends first; the start window and the room
    // window follow on the next turn.
    runLater([this] {
        // Checked when the turn comes, not when the work is queued, as the field may have changed
        // in between. The window is closed but stays registered, and closeCloudBoardRelatedWindow
        // later relies on that to write the board in use back.
        if (!cloudBoardEntryWindowController_) return;
        runner_.stopModal(*cloudBoardEntryWindowController_);
        cloudBoardEntryWindowController_->close();
    });
    // The address and the room identifier are captured by value: the caller's string may be gone
    // by the time this runs. It is queued after the closing of the start window so that the room
    // appears second.
    runLater([this, url, roomID] { openCloudBoardWorkingWindowWithParams(url, roomID); });
    enterCloudWorkingBoard_ = true;
    // Saved now, ahead of the room window itself. A failed save is logged and does not keep the
    // room from opening.
    if (!PreferenceController::setNowUseBoardType(kCloudBoardType)) {
        qWarning("MainWindowCoordinator: the cloud board was not saved as the board in use");
    }
}

void MainWindowCoordinator::openCloudBoardWorkingWindowWithParams(const std::string& url,
                                                                  const std::string& roomID) {
    // On a refusal the method returns before the assignment below, so an earlier room window stays
    // registered.
    auto window = factories_->makeCloudBoardWorkingWindow();
    if (!window) return refused(CoordinatedWindowKind::CloudBoardWorking);
    // The previous room window is released, not closed: it has left its
    // room by then.
    cloudBoardWorkingWindowController_ = std::move(window);
    CloudBoardWorkingWindow& room = *cloudBoardWorkingWindowController_;
    // The address and the room identifier go in before the window is shown, so it does not appear
    // without knowing its room.
    room.setCloudBoardURL(url);
    room.setCurRoomID(roomID);
    room.center();
    room.showWindow();
    room.makeKeyAndOrderFront();
}

bool MainWindowCoordinator::cloudBoardWorkingWindowIsVisible() const {
    return cloudBoardWorkingWindowController_ && cloudBoardWorkingWindowController_->isVisible();
}

Rect MainWindowCoordinator::cloudBoardWorkingWindowFrame() const {
    return cloudBoardWorkingWindowController_ ? cloudBoardWorkingWindowController_->frame()
                                              : Rect{};
}

void MainWindowCoordinator::cloudBoardWorkingWindowShowPostItNote() {
    if (cloudBoardWorkingWindowController_) {
        cloudBoardWorkingWindowController_->requestShowPostItNote();
    }
}

void MainWindowCoordinator::closeBoardWorkingWindowWithCompletion(
    std::function<void()> completion) {
    // With no room window registered the completion is not run. Otherwise the window takes it over
    // and runs it after leaving the room. The field is not cleared here, so the room window stays
    // registered.
    if (!cloudBoardWorkingWindowController_) return;
    cloudBoardWorkingWindowController_->requestDisconnectAndCloseWindowWithCompletion(
        std::move(completion));
}

void MainWindowCoordinator::closeCloudBoardRelatedWindow() {
    // While the invitation notice is open, canOpenNextWindowAfterOpenCloudBoardInvitedMsgWindow is
    // waiting in its modal run. This makes it answer false, so the next window does not open after
    // the cloud board was closed.
    if (cloudBoardDialogWindowController_) canOpenInviteInformationWindow_ = false;
    // The pointers are copied before anything is stopped, with the dialogs ahead of the start
    // window they lead back to. The room window is not in the list; it is left through
    // closeBoardWorkingWindowWithCompletion.
    CoordinatedWindow* const windows[] = {
        cloudBoardDialogWindowController_,  cloudBoardPasswordWindowController_,
        cloudBoardInvitedWindowController_, enterExistedCloudBoardWindowController_,
        cloudBoardEnterWindowController_,   cloudBoardEntryWindowController_.get(),
    };
    for (CoordinatedWindow* window : windows) {
        if (!window) continue;
        // Stopping lets the window's modal run end, and the frame that owns a dialog then clears
        // its field and destroys it. This loop must therefore not delete anything.
        runner_.stopModal(*window);
        window->close();
    }
    // The test is on registration: the start window stays in its field after it has closed, so the
    // 0 is also written when leaving from a room that was entered through it.
    if (cloudBoardEntryWindowController_ && !PreferenceController::setNowUseBoardType(0)) {
        qWarning(
            "MainWindowCoordinator: leaving the cloud board was not saved as the board in use");
    }
}

bool MainWindowCoordinator::canEnterPostItNote() const {
    const CoordinatedWindow* const windows[] = {
        cloudBoardEntryWindowController_.get(),  cloudBoardEnterWindowController_,
        enterExistedCloudBoardWindowController_, cloudBoardPasswordWindowController_,
        cloudBoardDialogWindowController_,       cloudBoardInvitedWindowController_,
    };
    // Visibility is tested besides registration because the start window remains registered after
    // its run. Testing the pointer alone would block note writing from the first cloud-board visit
    // on.
    for (const CoordinatedWindow* window : windows) {
        if (window && window->isVisible()) return false;
    }
    return true;
}

void MainWindowCoordinator::requestScreenshotFlowFromCloudBoardWithCompletion(
    std::function<void()> completion) {
    // The room is hidden, not disconnected, so finishScreenshotFlowFromCloudBoard can bring the
    // same window back.
    if (cloudBoardWorkingWindowController_) cloudBoardWorkingWindowController_->orderOut();
    dialogBubble_.reset();
    // May run after this method has returned, when the toolbar has finished the note, so the
    // completion is moved into the closure instead of being captured by reference.
    auto afterNote = [this, completion = std::move(completion)] {
        factories_->showPostItNotesExceptVideo();
        if (toolbar_) {
            toolbar_->requestOnlyScreenshot();
            toolbar_->showToolbarButtons();
        }
        // Comes after the switch to the screenshot bar, since the bubble takes its place from the
        // toolbar's frame at that moment.
        if (PreferenceController::displayScreenshotGuideFromCloudBoard()) {
            dialogBubble_ = openDialogBubbleWindow();
        }
        if (completion) completion();
    };
    // The strokes on the writing board become a note before the rest goes on. Without a toolbar
    // there is nothing to wait for, and the rest runs inside this call.
    if (toolbar_) {
        toolbar_->sendPostItNoteWithCompletion(std::move(afterNote));
    } else {
        afterNote();
    }
}

void MainWindowCoordinator::finishScreenshotFlowFromCloudBoard() {
    // The bar is put back to its default before it is hidden, so it does not return as the
    // screenshot bar the next time it is shown.
    if (toolbar_) toolbar_->requestDefaultBar();
    setMainToolbarHidden(true);
    if (cloudBoardWorkingWindowController_) {
        CloudBoardWorkingWindow& room = *cloudBoardWorkingWindowController_;
        room.makeKeyAndOrderFront();
        room.enablePostItNoteButton();
        // Comes after the room is back in front, so that an error kept while it was hidden can be
        // seen. It may leave the room, so it is the last thing asked of the window.
        room.checkErrorDisplayAndLeave();
    }
    closeDialogBubbleWindow();
    dialogBubble_.reset();
}

std::unique_ptr<SXDialogBubbleWindowController> MainWindowCoordinator::openDialogBubbleWindow() {
    auto bubble =
        std::make_unique<SXDialogBubbleWindowController>(localized("MLS_ScreenshotExplanation1"));
    bubble->setSelection(kDialogBubbleScreenshotFlow);
    QWidget* window = bubble->window();
    bubble->showWindow();
    window->raise();
    window->activateWindow();
    // Beside the toolbar: its right edge 20 points into the toolbar, 10
    // points below the toolbar's bottom.
    const Rect toolbar = toolbar_ ? toolbar_->windowFrame() : Rect{};
    // Read after showing, so the width used below is that of the window as it stands on screen.
    const Rect frame = screenFrameOfWindow(window);
    // With the toolbar's origin at (1000, 500) and a bubble 240 wide, the origin becomes (780,
    // 490). The bubble then ends at x = 1020, 20 points inside the toolbar.
    setScreenOriginOfWindow(window,
                            Point{toolbar.origin.x - frame.size.width + 20, toolbar.origin.y - 10});
    return bubble;
}

bool MainWindowCoordinator::dialogBubbleWindowIsVisible() const {
    return dialogBubble_ && dialogBubble_->window()->isVisible();
}

void MainWindowCoordinator::closeDialogBubbleWindow() {
    // Closes the window but keeps its controller: dialogBubbleWindowIsVisible can still ask it,
    // and the object goes when the field is reset or replaced.
    if (dialogBubble_) dialogBubble_->close();
}

void MainWindowCoordinator::setDialogBubbleWindowController(
    std::unique_ptr<SXDialogBubbleWindowController> bubble) {
    // Takes ownership and destroys the bubble held before. Null simply forgets the current one.
    dialogBubble_ = std::move(bubble);
}

// ---- Note ink editor and wizard ---------------------------------------------

bool MainWindowCoordinator::openImageInkVideoSelectWindowVisible() const {
    return factories_->imageInkVideoSelectWindowIsVisible();
}

bool MainWindowCoordinator::openImageInkVideoSettingsWindowVisible() const {
    return factories_->imageInkVideoSettingsWindowIsVisible();
}

void MainWindowCoordinator::openImageInkVideoSelectWindowWithCompletion(
    CoordinatorWindowFactories::ImageInkSelectCompletion completion, uint64_t selection,
    int64_t queryCheck, Point windowOrigin) {
    // The factory takes the query-check value before the selection, the reverse of this method's
    // own parameters. Both are integers, so swapped arguments would still compile; keep the order
    // in mind when changing either signature.
    if (!factories_->openImageInkVideoSelectWindow(std::move(completion), queryCheck, selection,
                                                   windowOrigin)) {
        qWarning("MainWindowCoordinator: the note video choice window could not open");
    }
}

void MainWindowCoordinator::openImageInkVideoSettingsWindowWithCompletion(
    CoordinatorWindowFactories::ImageInkSettingsCompletion completion, int64_t queryCheck,
    Point windowOrigin) {
    if (!factories_->openImageInkVideoSettingsWindow(std::move(completion), queryCheck,
                                                     windowOrigin)) {
        qWarning("MainWindowCoordinator: the note video settings window could not open");
    }
}

// Runs the note ink editor modally and turns immediate recording off for its duration unless the
// note is a video note. The setting is stored in the preferences, so the value found at the start
// has to be written back after the run.
void MainWindowCoordinator::openImageInkEditWindowWithCustomDragModel(
    std::shared_ptr<NoteDragPayload> payload, const std::string& windowTitle,
    ImageInkEditCompletion completion) {
    // The camera is closed before the editor is made, so it stays closed even when no editor can
    // be opened.
    if (cameraIsRunning()) closeCameraWindow();
    // Read before the payload is moved into the factory call; afterwards the pointer here is empty
    // and a video note would pass for an ordinary one. A missing payload counts as no video note.
    const bool videoNote = payload && payload->isVideoNote();
    auto editor =
        factories_->makeImageInkEditWindow(std::move(payload), windowTitle, std::move(completion));
    if (!editor) return refused(CoordinatedWindowKind::ImageInkEdit);

    // Remembered for the restore after the run. The refusal above returns before the setting is
    // touched, so that path has nothing to put back.
    const bool immediateRecord = PreferenceController::immediateRecordInImageInk();
    // Only a video note records as soon as the editor opens.
    if (!videoNote && !PreferenceController::setImmediateRecordInImageInk(false)) {
        qWarning(
            "MainWindowCoordinator: immediate recording could not be turned off for the "
            "note ink editor");
    }
    // Borrowed for the length of the run: the save, pen and clear requests and the pen frame find
    // the editor through this pointer, and find nothing once it is cleared.
    imageInkEditWindowController_ = editor.get();
    runner_.runModal(*editor);
    if (imageInkEditWindowController_ == editor.get()) imageInkEditWindowController_ = nullptr;
    if (!videoNote && !PreferenceController::setImmediateRecordInImageInk(immediateRecord)) {
        qWarning(
            "MainWindowCoordinator: immediate recording in the note ink editor was not "
            "restored");
    }
}

bool MainWindowCoordinator::imageInkEditWindowIsVisible() const {
    return imageInkEditWindowController_ && imageInkEditWindowController_->isVisible();
}

void MainWindowCoordinator::imageInkEditWindowControllerRequestSave() {
    if (imageInkEditWindowController_) imageInkEditWindowController_->requestSave();
}

void MainWindowCoordinator::imageInkEditWindowControllerRequestSwitchPenOrEraser() {
    if (imageInkEditWindowController_) imageInkEditWindowController_->requestToggle();
}

void MainWindowCoordinator::imageInkEditWindowRequestClear() {
    if (imageInkEditWindowController_) imageInkEditWindowController_->requestClear();
}

Rect MainWindowCoordinator::imageInkEditWindowMouseFrameInScreen() const {
    // The zero rectangle stands for "no editor open"; callers should treat it as no place to
    // write.
    return imageInkEditWindowController_ ? imageInkEditWindowController_->mouseMountFrameInScreen()
                                         : Rect{};
}

// ---- The registry -----------------------------------------------------------

CoordinatedWindow* MainWindowCoordinator::registeredWindow(CoordinatedWindowKind kind) const {
    // Some fields own their window and keep it until it is closed or replaced, others borrow one
    // during its modal run. A caller must therefore neither delete the result nor hold on to it. A
    // window returned here need not be visible: the cloud-board start window stays registered
    // after its run.
    switch (kind) {
        case CoordinatedWindowKind::Camera:
            return cameraWindowController_.get();
        case CoordinatedWindowKind::VideoRecordSettings:
            return videoRecordSettingsWindowController_.get();
        case CoordinatedWindowKind::VideoRecordPlay:
            return videoRecordPlayWindowController_.get();
        case CoordinatedWindowKind::CountDown:
            return countDownWindowController_.get();
        case CoordinatedWindowKind::Rectangle:
            return rectangleWindowController_.get();
        case CoordinatedWindowKind::Settings:
            return settingsWindowController_;
        case CoordinatedWindowKind::WebcamSettings:
            return webcamSettingsWindowController_;
        case CoordinatedWindowKind::CloudBoardEntry:
            return cloudBoardEntryWindowController_.get();
        case CoordinatedWindowKind::CloudBoardEnter:
            return cloudBoardEnterWindowController_;
        case CoordinatedWindowKind::EnterExistedCloudBoard:
            return enterExistedCloudBoardWindowController_;
        case CoordinatedWindowKind::CloudBoardPassword:
            return cloudBoardPasswordWindowController_;
        case CoordinatedWindowKind::CloudBoardInvited:
            return cloudBoardInvitedWindowController_;
        case CoordinatedWindowKind::CloudBoardDialog:
            return cloudBoardDialogWindowController_;
        case CoordinatedWindowKind::CloudBoardWorking:
            return cloudBoardWorkingWindowController_.get();
        case CoordinatedWindowKind::ImageInkEdit:
            return imageInkEditWindowController_;
        // Never kept.
        case CoordinatedWindowKind::Crop:
        case CoordinatedWindowKind::Select:
        case CoordinatedWindowKind::Snapshot:
        case CoordinatedWindowKind::AudioSettings:
            return nullptr;
    }
    // Reached by a value outside the enumeration. The switch has no default, so compilers that
    // check this can point out a kind added without a case here.
    return nullptr;
}

}  // namespace sx
