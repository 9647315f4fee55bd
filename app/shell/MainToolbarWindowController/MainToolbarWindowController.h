#pragma once
// The floating toolbar's window and the hub of the shell. It owns the bar's
// window and content, the four permanent boards, and the screenshot overlay
// it opened; it answers the bar's requests, the boards' reports and the
// overlay's callbacks, forwarding board requests to the board in use
// (nowUseBoardType through curScreenWindowController).
//
// Start-up: the constructor makes the window, the bar and the boards (hidden)
// and starts observing; windowDidLoad places and shows the window and queues
// canShowGuide to a later turn of the main loop. Nothing that reads devices
// or notes runs before the bar shows: the writing-board test and the notes
// live in that deferred step.
//
// The window: frameless, above normal windows, without taking the keyboard
// from the boards; its background is transparent around the bar's rounded
// ends (a window shape does it when no compositing manager runs). Pressing
// on the bar's background and dragging moves it; the release snaps it to the
// deepest screen's edges and brings a bar let go beyond a side back on the
// screen. Every move records the bar's default origin for its type.
//
// Ownership: the controller owns its window, the bar's view controller, the
// boards and the kept overlay; the temporary whiteboard is the process-wide
// shared board, only delegated to. The coordinator knows the controller as a
// plain pointer; the destructor takes it back from the coordinator.
//
// Rules:
// - Main thread only. Completions of cloud-board uploads may arrive on any
//   thread; everything they change is handed to the main thread.
// - With no board in use (nowUseBoardType 0 or 5) board requests reach no
//   board: they do nothing and questions answer no.
// - Nothing is dropped silently: a request whose window is not in this build
//   (notes' windows) says so in the log.

#include <QImage>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/canvas/ScreenWindowController/ScreenWindowController.h"
#include "app/canvas/ScreenWindowController/ScreenWindowControllerKinds.h"
#include "app/capture/SXVideoRecordPlayWindowController/SXVideoRecordPlayWindowCoordinator.h"
#include "app/capture/SXVideoRecordSettingsWindowController/SXVideoRecordSettingsWindowCoordinator.h"
#include "app/shell/AppDelegate/AppDelegate.h"
#include "app/shell/MainToolbarViewController/MainToolbarViewController.h"
#include "app/shell/MainToolbarViewController/MainToolbarViewControllerDelegate.h"
#include "app/shell/MainToolbarWindowController/MainToolbarWindowViewModel.h"
#include "app/shell/MainToolbarWindowController/QuitSequence.h"
#include "app/shell/MainWindowCoordinator/CoordinatorToolbarWindow.h"
#include "app/shell/MainWindowCoordinator/CoordinatorWindowFactories.h"
#include "app/shell/Neighbours/CaptureServices.h"
#include "platform/Geometry.h"
#include "platform/NotificationCenter.h"
#include "platform/ProgramLauncher.h"

class QWidget;

namespace sx {

class Q9HardwareService;

class MagnifierWindowController;
class MainToolbarWindow;

// The magnifier's window, as the toolbar uses it.
class MagnifierWindow {
public:
    virtual ~MagnifierWindow() = default;
    virtual void makeKeyAndOrderFront() = 0;
    virtual void close() = 0;
    virtual void setIgnoresMouseEvents(bool ignores) = 0;
};

class MainToolbarWindowController : public QObject,
                                    public MainToolbarViewControllerDelegate,
                                    public ScreenWindowControllerDelegate,
                                    public CoordinatorToolbarWindow,
                                    public SnapshotWindowDelegate,
                                    public SXVideoRecordSettingsWindowControllerDelegate,
                                    public SXVideoRecordPlayWindowControllerDelegate,
                                    public AppToolbarWindow {
    Q_OBJECT
public:
    // The bar's window title, by which outside tools find it.
    static constexpr const char* kWindowTitle = "Scribbix";
    // The writing board's USB identity.
    static constexpr uint16_t kQ9VendorID = 0x256C;
    static constexpr uint16_t kQ9ProductID = 0x5101;
    // The longer side of a picture sent to a room, at most.
    static constexpr double kCloudPictureMaxLength = 5000;

    MainToolbarWindowController();
    ~MainToolbarWindowController() override;
    MainToolbarWindowController(const MainToolbarWindowController&) = delete;
    MainToolbarWindowController& operator=(const MainToolbarWindowController&) = delete;

    // ---- Start-up -------------------------------------------------------------

    // Places the window (setDefaultPoistion), shows it and queues canShowGuide.
    void windowDidLoad();
    // The window against the deepest screen's right edge, centred; 642 high
    // while the writing board was never seen.
    void setDefaultPoistion();
    // The deferred start-up: writing-board test, placement again, the guide,
    // the notes, the bar to the front as the main bar.
    void canShowGuide();
    // The writing-board test; the completion runs with true in every case.
    void checkHandwareConnectWithCompletion(std::function<void(bool)> completion);
    // The post-it guide when its preference is on, through the coordinator;
    // when it ends, the guide button's article, then the completion.
    void checkShowPostItNodeQuideWithCompletion(std::function<void()> completion);
    void registerNotification();
    void receiveSetMagnifierCursorNotification();
    // Made with the bar and closed at once; it lives as long as the bar.
    MagnifierWindowController* magnifierWindowController() const;

    // ---- The window ------------------------------------------------------------

    QWidget* window() const;
    MainToolbarViewController* toolBarViewController() const { return toolBar_.get(); }
    MainToolbarWindowViewModel& viewModel() { return viewModel_; }
    uint64_t curToolbarType() const;
    // Records the default origin for the bar's type, and tells the notes.
    void windowDidMove();
    // A press on the bar's background, the pointer moving with it held, and
    // its release (the end of a move); points in screen space.
    void mouseDown(Point screenPoint);
    void mouseDragged(Point screenPoint);
    void mouseUp(Point screenPoint);
    void miniaturizeCurrentWindow() override;
    // Shown again, in front of the other windows.
    void bringToFront() override;
    // Raises the bar above the board windows after one was shown.
    void keepAboveBoards();

    // ---- Boards -----------------------------------------------------------------

    // The board of nowUseBoardType: 1 to 4 the permanent boards, 6 the
    // temporary whiteboard, none otherwise.
    ScreenWindowController* curScreenWindowController() const;
    ScreenWindowController* rootScreenWindowController() const { return basis_.get(); }
    ScreenWindowController* basisScreenWindowController() const { return basis_.get(); }
    ScreenWindowController* whiteboardScreenWindowController() const { return whiteboard_.get(); }
    ScreenWindowController* blackboardScreenWindowController() const { return blackboard_.get(); }
    ScreenWindowController* discussionBoardWindowController() const { return discussion_.get(); }
    // resetAllData on the board of kind 1 to 4 in use; nothing otherwise.
    void clearScreenWindowData();
    void closeScreenMapView();
    void showScreenMapView();
    // Presses the minimise button (the board becomes a note).
    void miniaturizeCurrentBoard();
    void clickUnDisplayNoteButton();
    void toolbarstateToCursor();
    void restoreBoardTypeToNormal();
    void hideToolBarView();
    void showToolBarView();
    void requestShowMessageInPostItNote(const std::string& text);

    // ---- Screenshots, notes, recording ------------------------------------------

    // Where a picture sits centred on the deepest screen's visible frame,
    // at most 80 % of it, the visible frame's origin not added.
    Rect centerOfScreenRectForImage(const QImage& image) const;
    // The picture as a note of type 3 holding one board picture.
    void sendImageToBuffer(const QImage& image, bool displayingMsg,
                           std::function<void()> completion);
    void sendImageToPasteboard(const QImage& image);
    // Upload to a room; the completion runs once in every case, on any thread.
    void sendImageToCloudBoard(const QImage& image, const std::string& roomID,
                               std::function<void(bool success, std::string error)> completion);
    void leaveSnapshot();
    CoordinatedWindow* snapshotWindowController() const { return snapshot_.get(); }
    void openScreenPlayWindow();
    // What the record bar reports to.
    VideoRecordWindowDelegate* recordBarDelegate();
    void requestVideoRecordFlow();
    void exitPostItNoteMode() override;

    // ---- Note writing ------------------------------------------------------------
    //
    // Two ways of writing a note: in the background (notes hidden, tool state
    // 9, the post-it mini bar; the writing board's strokes are collected and
    // sent as a note of kind 0) and in the foreground (an empty video note,
    // opened in the ink editor once it is stored). The wizard chooses; its
    // results are acted on a turn later, after the page's modal run ended.

    // What one wizard step hands the next: the query-check value (0 box
    // hidden, 1 shown, 2 ticked), where the page opens (an origin of 0 or
    // less centres it) and the mode to preselect (1 foreground, 0 background).
    struct ImageInkWizardParams {
        int64_t queryCheck = 0;
        Point windowOrigin;
        uint64_t selection = 1;
    };
    // The collected strokes as a note of kind 0: a PNG of the ink at half the
    // annotation board's size with the strokes' JSON as its description,
    // the strokes in board units. Then the collector is reset, a message that
    // is not empty shown, the board's screen cleared and the completion run.
    // A note that cannot be made or added is logged and the strokes stay
    // collected (the completion does not run).
    void sendQ9PointsToBufferWithDisplayedMsg(const std::string& message,
                                              std::function<void()> completion);
    void openImageInkSelectWindowWithParams(const ImageInkWizardParams& params);
    void openImageInkSettingsWindowWithParams(const ImageInkWizardParams& params);
    void toggleToBgWritingMode();
    void toggleToForeWritingMode();
    // The help centre's post-it note article for an interface language.
    static std::string postItNotesGuideURL(int language);
    // Tests see the addresses the guide button would open; null opens them.
    using UrlOpener = std::function<void(const std::string& url)>;
    void setUrlOpenerForTesting(UrlOpener opener) { urlOpener_ = std::move(opener); }
    // Opens the guide button's article in the user's browser; not owned.
    // Without one, or when no browser takes the page, the user is told.
    void setProgramLauncher(ProgramLauncher* launcher) { programLauncher_ = launcher; }

    // ---- Display change and quitting ----------------------------------------------

    void handleResolutionChanged() override;
    Rect preferScreenFrame() const { return preferScreenFrame_; }
    void terminateProgram() override;
    void terminateProgramThenInstall(std::function<void()> install) override;
    // A termination signal ended the main loop: the board in use is kept as
    // a note and the notes' saves end, within `seconds` (QuitSequence).
    void keepWorkAfterTermination(double seconds);
    // Tests end the quit sequence here instead of the process; null restores.
    void setQuitApplicationForTesting(QuitApplication* application) {
        quitApplicationForTesting_ = application;
    }
    void setQuitTimingsForTesting(QuitTimings timings) { quitTimings_ = timings; }
    // Tests answer the USB question; null asks the system.
    using UsbProbe = std::function<bool(uint16_t vendor, uint16_t product)>;
    void setUsbProbeForTesting(UsbProbe probe) { usbProbe_ = std::move(probe); }
    // Tests hand in the writing board's service; null uses the shared one.
    void setQ9ServiceForTesting(Q9HardwareService* service) { q9Service_ = service; }

    // ---- MainToolbarViewControllerDelegate ------------------------------------------

    bool mainToolbarViewControllerCanUndo(MainToolbarViewController*) override;
    bool mainToolbarViewControllerAskObjectInBoard(MainToolbarViewController*) override;
    bool mainToolbarViewControllerAskSnapWindowIsVisible(MainToolbarViewController*) override;
    void mainToolbarViewControllerDidUndo(MainToolbarViewController*) override;
    void mainToolbarViewControllerDidClearScreen(MainToolbarViewController*) override;
    void mainToolbarViewControllerDidClearBoardData(MainToolbarViewController*) override;
    void mainToolbarViewControllerDidClearAllBoardData(MainToolbarViewController*) override;
    void mainToolbarViewControllerDidDeleteSelectedObject(MainToolbarViewController*) override;
    void mainToolbarViewControllerDidInsertGraph(MainToolbarViewController*) override;
    void mainToolbarViewControllerDidChangeBoardWithDrawingModels(
        MainToolbarViewController*,
        const std::vector<std::shared_ptr<ScreenWindowDrawingModel>>& models) override;
    void mainToolbarViewControllerDidCloseBoard(MainToolbarViewController*) override;
    void mainToolbarViewControllerDidMinimizeBoard(MainToolbarViewController*) override;
    void mainToolbarViewControllerDidBackToCloudBoard(MainToolbarViewController*) override;
    void mainToolbarViewControllerDidClickDisplayNote(MainToolbarViewController*) override;
    void mainToolbarViewControllerDidClickUnDisplayNote(MainToolbarViewController*) override;
    void mainToolbarViewControllerDidClickMagnifier(MainToolbarViewController*) override;
    void mainToolbarViewControllerDidScreenshot(MainToolbarViewController*) override;
    void mainToolbarViewControllerDidVideoRecord(MainToolbarViewController*) override;
    void mainToolbarViewControllerDidStartOrStopVideoRecord(MainToolbarViewController*) override;
    void mainToolbarViewControllerDidPauseOrContinueVideoRecord(
        MainToolbarViewController*) override;
    void mainToolbarViewControllerExitSnapwindowByESC(MainToolbarViewController*) override;
    void mainToolbarViewControllerDidMouseExit(MainToolbarViewController*) override {}
    void mainToolbarViewControllerDidTerminate(MainToolbarViewController*) override;
    void mainToolbarViewControllerDidEnterPostItNotesWithWizardChoice(MainToolbarViewController*,
                                                                      int64_t choice) override;
    void mainToolbarViewControllerDidExitPostItNotesWithMsg(MainToolbarViewController*,
                                                            const std::string& message) override;
    void mainToolbarViewControllerDidSendPostItNotesWithCompletion(
        MainToolbarViewController*, std::function<void()> completion,
        const std::string& displayedMsg) override;
    void mainToolbarViewControllerDidAddVideoPostItNotes(MainToolbarViewController*) override;
    void mainToolbarViewControllerDidShowPostItNotesGuide(MainToolbarViewController*) override;

    // ---- ScreenWindowControllerDelegate ---------------------------------------------

    void screenWindowControllerDidEndInsertObject(ScreenWindowController&) override;
    void screenWindowControllerDidChooseMenuCommand(ScreenWindowController&,
                                                    const BoardMenuChoice& choice) override;
    void screenWindowControllerDidBecomeKeyWindow(ScreenWindowController&) override;
    void screenWindowControllerReceivePostItNote(ScreenWindowController&) override;

    // ---- SnapshotWindowDelegate -----------------------------------------------------

    void snapshotWindowControllerTakeShotImage(CoordinatedWindow& window,
                                               const QImage& image) override;
    void snapshotWindowControllerTakeScreenLocation(CoordinatedWindow& window, Point location,
                                                    const QImage& fullScreenImage) override;
    void snapshotWindowControllerCancel(CoordinatedWindow& window) override;
    void snapshotWindowControllerDidClickRightButton(CoordinatedWindow& window,
                                                     Point point) override;

    // ---- SXVideoRecordSettingsWindowControllerDelegate --------------------------------

    void videoRecordSettingWindowControllerDidVideoRecord() override;
    void videoRecordSettingWindowControllerDidCloseWindow() override;

    // ---- The record bar's delegate --------------------------------------------------

    void videoRecordPlayWindowControllerFinishVideoRecord() override;

    // ---- CoordinatorToolbarWindow ---------------------------------------------------

    Rect windowFrame() const override;
    void setWindowFrameOrigin(Point origin) override;
    void setMainToolbarHidden(bool hidden) override;
    void showToolbarButtons() override;
    void sendPostItNoteWithCompletion(std::function<void()> completion) override;
    void requestOnlyScreenshot() override;
    void requestDefaultBar() override;

private:
    class QuitBoardOfToolbar;

    void pressTag(uint64_t tag);
    void followUndoOf(ScreenWindowController* board);
    // Opens the screenshot overlay with the hint, replacing a kept one.
    void openSnapshotWindow(const std::string& alertMessage);
    // Closes every board window; the contents stay.
    void closeBoard();
    void uploadShotToRoom(const QImage& image);
    // Shows the centre message once the next note added reports itself on
    // disk; nothing when its save fails (the note says so itself).
    void showMessageOnceNextNoteIsSaved(const std::string& message);
    // Logged once per run: the magnifier is not in this build.
    void noMagnifier(const char* request);
    void runQuit(bool install, std::function<void()> installer);
    // A quit sequence with the program's own collaborators.
    std::unique_ptr<QuitSequence> makeQuitSequence();
    Q9HardwareService& q9Service() const;
    // Whether a screenshot selection is being made in the overlay.
    bool snapshotSelectionInProgress() const;

    MainToolbarWindowViewModel viewModel_;
    std::unique_ptr<MainToolbarWindow> window_;
    std::unique_ptr<MainToolbarViewController> toolBar_;
    std::unique_ptr<SXGeneralScreenWindowController> basis_;
    std::unique_ptr<WhiteboardScreenWindowController> whiteboard_;
    std::unique_ptr<BlackboardScreenWindowController> blackboard_;
    std::unique_ptr<DiscussionBoardWindowController> discussion_;
    std::unique_ptr<MagnifierWindow> magnifier_;
    std::unique_ptr<CoordinatedWindow> snapshot_;
    Rect preferScreenFrame_;
    bool magnifierLogged_ = false;
    bool moving_ = false;
    Point pressPoint_;
    Point pressOrigin_;
    std::vector<ObserverToken> observers_;
    std::optional<ObserverToken> magnifierCursorObserver_;
    std::unique_ptr<QuitBoardOfToolbar> quitBoard_;
    std::unique_ptr<QuitSequence> quit_;
    QuitApplication* quitApplicationForTesting_ = nullptr;  // not owned
    QuitTimings quitTimings_;
    UsbProbe usbProbe_;
    UrlOpener urlOpener_;
    ProgramLauncher* programLauncher_ = nullptr;  // not owned
    Q9HardwareService* q9Service_ = nullptr;      // not owned; null: the shared service
    // Queued calls check it, since the controller may go before they run.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace sx
