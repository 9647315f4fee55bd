#pragma once
// What the coordinator needs of each window it registers, and the one place
// that makes them. The windows belong to the capture, note, cloud-board,
// settings and hot-key subsystems; until a subsystem hands in its real
// windows, the default factory makes nothing: every window stays closed,
// every question answers "no" (no recording runs, no room is open, note
// writing may start) and every refused opening is logged by the coordinator.
//
// Rules:
// - Main thread only.
// - A factory that cannot make a window returns null; the coordinator then
//   reports it and registers nothing.
// - The coordinator owns what a factory returns, unless the operation hands
//   the window back to its caller.
// - Every method of the window interfaces has a do-nothing default, so a
//   window implements only what it has.

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/MainWindowCoordinator/ModalRunner.h"
#include "platform/Geometry.h"

namespace sx {

// The delegates the subsystems' windows report to. The coordinator only
// passes them through, so it knows them by these opaque bases.
class VideoRecordWindowDelegate {
public:
    virtual ~VideoRecordWindowDelegate() = default;
};
class PickerWindowDelegate {
public:
    virtual ~PickerWindowDelegate() = default;
};
class CloudBoardPasswordWindowDelegate {
public:
    virtual ~CloudBoardPasswordWindowDelegate() = default;
};
class WebcamSettingsWindowDelegate {
public:
    virtual ~WebcamSettingsWindowDelegate() = default;
    // Done in the webcam settings: the camera may open with the new settings.
    virtual void webcamSettingsWindowControllerDidOpenCamera() {}
};
// A post-it note dragged onto the ink editor.
class NoteDragPayload {
public:
    virtual ~NoteDragPayload() = default;
    // The note is a video note, by its kind.
    virtual bool isVideoNote() const { return false; }
};
// How the ink editor ends: the edited payload (null when the save found no
// ink, or nothing was saved) and whether the user saved.
using ImageInkEditCompletion =
    std::function<void(std::shared_ptr<NoteDragPayload> edited, bool saved)>;

// Every registered window. Modal runs show it with showModalWindow and order
// it out with endModalWindow.
class CoordinatedWindow : public ModalWindow {
public:
    virtual void showWindow() {}
    virtual void makeKeyAndOrderFront() {}
    virtual void center() {}
    virtual void orderOut() {}
    virtual void close() {}
    virtual bool isVisible() const { return false; }
    // Screen space, y up; the zero rectangle for a window not on screen.
    virtual Rect frame() const { return {}; }
    virtual void setFrameOrigin(Point origin) { (void)origin; }

    void showModalWindow() override { showWindow(); }
    void endModalWindow() override { orderOut(); }
};

class CameraWindow : public CoordinatedWindow {
public:
    virtual void startCameraView() {}
    virtual void stopCameraView() {}
};

// The recording bar.
class VideoRecordPlayWindow : public CoordinatedWindow {
public:
    virtual bool isRecording() const { return false; }
    virtual bool isPauseRecording() const { return false; }
    virtual void startOrStopRecording() {}
    virtual void continueOrPauseRecording() {}
    // Ends a running or paused recording that the user does not keep: no
    // note is made and its file is not copied.
    virtual void stopRecordingWithoutNote() {}
    virtual void deleteVideoRecordingFile() {}
    virtual void deleteVideoRecordingFolder() {}
};

class CountDownWindow : public CoordinatedWindow {
public:
    // Calls the completion when the count reaches zero.
    virtual void startCountDownWithCompletion(std::function<void()> completion) {
        (void)completion;
    }
};

// The recording region.
class RectangleWindow : public CoordinatedWindow {
public:
    // The region the window can take for a wished one.
    virtual Rect appropriateRectFromRect(const Rect& rect) const { return rect; }
    virtual void updateWindowFrame(const Rect& frame) { (void)frame; }
    // The region chosen so far; the zero rectangle when none is.
    virtual Rect assignFrame() const { return {}; }
    virtual void setForbidEdit(bool forbid) { (void)forbid; }
};

// The screenshot overlay and what it reports. The overlay is handed back by
// openSnapshotWindowWithDelegate as a CoordinatedWindow; a receiver that
// needs the overlay's own questions downcasts it, and an overlay of another
// kind gets only what every window gets.
class SnapshotWindow : public CoordinatedWindow {
public:
    // The user ended the shot with the copy button: the receiver puts the
    // picture on the clipboard itself.
    virtual bool writeToPasteBoard() const { return false; }
    // Ends the shot without a picture: the overlay goes and its delegate
    // hears snapshotWindowControllerCancel.
    virtual void cancelAndCloseSnapshot() {}
    // The selected rectangle in the overlay's content (y up); the zero
    // rectangle when nothing is selected.
    virtual Rect getSnapshotRect() const { return {}; }
};

class SnapshotWindowDelegate : public PickerWindowDelegate {
public:
    virtual void snapshotWindowControllerTakeShotImage(CoordinatedWindow& window,
                                                       const QImage& image) {
        (void)window, (void)image;
    }
    // A point of the screen picked, with the whole screen's picture.
    virtual void snapshotWindowControllerTakeScreenLocation(CoordinatedWindow& window,
                                                            Point location,
                                                            const QImage& fullScreenImage) {
        (void)window, (void)location, (void)fullScreenImage;
    }
    virtual void snapshotWindowControllerCancel(CoordinatedWindow& window) { (void)window; }
    // A right click at a point of the overlay's content (y up).
    virtual void snapshotWindowControllerDidClickRightButton(CoordinatedWindow& window,
                                                             Point point) {
        (void)window, (void)point;
    }
};

// The crop, window and screenshot pickers over the deepest screen.
struct PickerWindowOptions {
    std::string lineColor;  // crop only
    Size minimumSelection;
    int64_t snapshotType = 0;
    Rect frame;
    bool canPasteToBoard = false;  // screenshot only
    std::string alertMessage;      // screenshot only
};

// The start window of the cloud board.
class CloudBoardEntryWindow : public CoordinatedWindow {
public:
    virtual void setAssignRoomID(const std::string& roomID) { (void)roomID; }
    // Whether closing the window brings the toolbar back.
    virtual void setCanOpenToolBar(bool can) { (void)can; }
};

// The windows of the cloud board's modal chain.
class CloudBoardDialogWindow : public CoordinatedWindow {
public:
    virtual void setDefaultRoomID(const std::string& roomID) { (void)roomID; }
    virtual void setNotChangePassword(bool notChange) { (void)notChange; }
    virtual void setDelegate(CloudBoardPasswordWindowDelegate* delegate) { (void)delegate; }
};

// The room window.
class CloudBoardWorkingWindow : public CoordinatedWindow {
public:
    virtual void setCloudBoardURL(const std::string& url) { (void)url; }
    virtual void setCurRoomID(const std::string& roomID) { (void)roomID; }
    virtual void requestShowPostItNote() {}
    // Leaves the room and closes the window, then calls the completion.
    virtual void requestDisconnectAndCloseWindowWithCompletion(std::function<void()> completion) {
        if (completion) completion();
    }
    virtual void enablePostItNoteButton() {}
    // Shows an error kept while the window was hidden and leaves the room
    // when there is one.
    virtual void checkErrorDisplayAndLeave() {}
};

// The note ink editor.
class ImageInkEditWindow : public CoordinatedWindow {
public:
    virtual void requestSave() {}
    virtual void requestToggle() {}
    virtual void requestClear() {}
    // Where the writing board's pen lands, in screen space.
    virtual Rect mouseMountFrameInScreen() const { return {}; }
};

// The kinds the registry keeps apart, named for warnings and tests.
enum class CoordinatedWindowKind {
    Camera,
    VideoRecordSettings,
    VideoRecordPlay,
    CountDown,
    Rectangle,
    Crop,
    Select,
    Snapshot,
    Settings,
    WebcamSettings,
    AudioSettings,
    CloudBoardEntry,
    CloudBoardEnter,
    EnterExistedCloudBoard,
    CloudBoardPassword,
    CloudBoardInvited,
    CloudBoardDialog,
    CloudBoardWorking,
    ImageInkEdit,
};
const char* coordinatedWindowKindName(CoordinatedWindowKind kind);

class CoordinatorWindowFactories {
public:
    virtual ~CoordinatorWindowFactories() = default;

    // Plain windows of a kind: settings, audio, webcam settings, the
    // pre-recording bar and the cloud-board chain. The delegates apply to
    // the kinds that take one and are null otherwise.
    virtual std::unique_ptr<CoordinatedWindow> makeWindow(CoordinatedWindowKind kind) {
        (void)kind;
        return nullptr;
    }
    virtual std::unique_ptr<CameraWindow> makeCameraWindow() { return nullptr; }
    virtual std::unique_ptr<CoordinatedWindow> makeVideoRecordSettingsWindow(
        VideoRecordWindowDelegate* delegate) {
        (void)delegate;
        return nullptr;
    }
    virtual std::unique_ptr<VideoRecordPlayWindow> makeVideoRecordPlayWindow(
        VideoRecordWindowDelegate* delegate) {
        (void)delegate;
        return nullptr;
    }
    virtual std::unique_ptr<CountDownWindow> makeCountDownWindow() { return nullptr; }
    virtual std::unique_ptr<RectangleWindow> makeRectangleWindow() { return nullptr; }
    // Crop, Select or Snapshot.
    virtual std::unique_ptr<CoordinatedWindow> makePickerWindow(
        CoordinatedWindowKind kind, PickerWindowDelegate* delegate,
        const PickerWindowOptions& options) {
        (void)kind, (void)delegate, (void)options;
        return nullptr;
    }
    virtual std::unique_ptr<CoordinatedWindow> makeWebcamSettingsWindow(
        WebcamSettingsWindowDelegate* delegate) {
        (void)delegate;
        return nullptr;
    }
    virtual std::unique_ptr<CloudBoardEntryWindow> makeCloudBoardEntryWindow() { return nullptr; }
    // CloudBoardEnter, EnterExistedCloudBoard, CloudBoardPassword,
    // CloudBoardInvited or CloudBoardDialog.
    virtual std::unique_ptr<CloudBoardDialogWindow> makeCloudBoardDialogWindow(
        CoordinatedWindowKind kind) {
        (void)kind;
        return nullptr;
    }
    virtual std::unique_ptr<CloudBoardWorkingWindow> makeCloudBoardWorkingWindow() {
        return nullptr;
    }
    virtual std::unique_ptr<ImageInkEditWindow> makeImageInkEditWindow(
        std::shared_ptr<NoteDragPayload> payload, const std::string& windowTitle,
        ImageInkEditCompletion completion) {
        (void)payload, (void)windowTitle, (void)completion;
        return nullptr;
    }

    // Operations the windows' own subsystems run whole.

    // Answers on the main loop whether the camera may be used, showing the
    // system's alert when asked to. The default answers no and logs that
    // there is no camera.
    virtual void checkCameraPermission(bool showAuthorizationAlert,
                                       std::function<void(bool granted)> completion);
    // The hot-key editor for one hot key; the completion hears the edit.
    // False when no editor could open.
    virtual bool openHotKeyEditWindow(int64_t hotkeyDefine, std::function<void()> completion) {
        (void)hotkeyDefine, (void)completion;
        return false;
    }
    // The two wizard pages that choose how a note is written, each run
    // modally (the call returns when the page has closed). The query-check
    // value: 0 the do-not-ask-again box hidden, 1 shown unticked, 2 ticked.
    // An origin with both coordinates 0 or less centres the page on its
    // screen. Page 1 reports the chosen selection (1 the video note written
    // in the foreground, 0 the note written on the board in the background),
    // its query-check value and its frame; page 2 whether it ended with
    // done (else previous), its query-check value, the selection 1 and its
    // frame. The completions run after the page's window closed.
    using ImageInkSelectCompletion =
        std::function<void(uint64_t selection, int64_t queryCheck, Rect windowFrame)>;
    using ImageInkSettingsCompletion =
        std::function<void(bool done, int64_t queryCheck, uint64_t selection, Rect windowFrame)>;
    virtual bool imageInkVideoSelectWindowIsVisible() const { return false; }
    virtual bool imageInkVideoSettingsWindowIsVisible() const { return false; }
    virtual bool openImageInkVideoSelectWindow(ImageInkSelectCompletion completion,
                                               int64_t queryCheck, uint64_t selection,
                                               Point windowOrigin) {
        (void)completion, (void)queryCheck, (void)selection, (void)windowOrigin;
        return false;
    }
    virtual bool openImageInkVideoSettingsWindow(ImageInkSettingsCompletion completion,
                                                 int64_t queryCheck, Point windowOrigin) {
        (void)completion, (void)queryCheck, (void)windowOrigin;
        return false;
    }
    // The post-it guide over its five pictures, run modally: returns when it
    // has ended, after its completion. False when there is no guide to open
    // (the completion is then not run).
    virtual bool openPostItNotesGuide(std::vector<QImage> images, int64_t board,
                                      std::function<void()> completion) {
        (void)images, (void)board, (void)completion;
        return false;
    }
    // The system's privacy settings; false when there are none to open.
    virtual bool openSystemPermissionWindow() { return false; }
    // Shows the saved notes, leaving out the video notes.
    virtual void showPostItNotesExceptVideo() {}
};

}  // namespace sx
