/*
 * Builds the concrete windows behind the coordinator's abstract window types and hands each over
 * with the services it needs. Kinds that are not handled here go on to the
 * CoordinatorWindowFactories base. The sound devices, video inputs and screen grabber are shared
 * between the windows made here; the inputs and the grabber are created on first need. Where a
 * window needs a main window coordinator, coordinator_ is used if set, else the shared one. Some
 * windows are returned to the caller to own, while the hot key editor, the notes guide and the
 * video wizard are opened by their own classes and only a bool comes back.
 */
#include "app/shell/ProgramWindowFactories/ProgramWindowFactories.h"

#include <QtGlobal>

#include <algorithm>

#include "app/capture/SXCameraWindowController/SXCameraWindowController.h"
#include "app/capture/SXCountDownWindowController/SXCountDownWindowController.h"
#include "app/capture/SXRectangleWindowController/SXRectangleWindowController.h"
#include "app/capture/SXScreenRecordController/SXScreenRecordController.h"
#include "app/capture/SXSelectWindowController/SXSelectWindowController.h"
#include "app/capture/SXVideoRecordPlayWindowController/SXVideoRecordPlayWindowController.h"
#include "app/capture/SXVideoRecordSettingsWindowController/SXVideoRecordSettingsWindowController.h"
#include "app/capture/VXCameraView/VXCameraView.h"
#include "app/capture/VXSnapshotWindowController/SXSnapshotWindowController.h"
#include "app/cloudboard/SXCloudBoardDialogWindowController/SXCloudBoardDialogWindowController.h"
#include "app/cloudboard/SXCloudBoardEnterWindowController/SXCloudBoardEnterWindowController.h"
#include "app/cloudboard/SXCloudBoardEntryWindowController/SXCloudBoardEntryWindowController.h"
#include "app/cloudboard/SXCloudBoardInvitedWindowController/SXCloudBoardInvitedWindowController.h"
#include "app/cloudboard/SXCloudBoardPasswordWindowController/SXCloudBoardPasswordWindowController.h"
#include "app/cloudboard/SXCloudBoardService/SXCloudBoardService.h"
#include "app/cloudboard/SXCloudBoardWorkingWindowController/SXCloudBoardWorkingWindowController.h"
#include "app/cloudboard/SXEnterExistedCloudBoardWindowController/SXEnterExistedCloudBoardWindowController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/notes/SXImageInkEditWindowController/NoteInkEditWindow.h"
#include "app/notes/SXImageInkVideoWizard/SXImageInkVideoSelectWindowController.h"
#include "app/notes/SXImageInkVideoWizard/SXImageInkVideoSettingsWindowController.h"
#include "app/notes/SXPostItNotesGuideWindowController/SXPostItNotesGuideWindowController.h"
#include "app/shell/HotKeys/HotkeySettingWindowController.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"
#include "app/shell/Neighbours/NoteServices.h"
#include "app/shell/ProgramWindowFactories/ProgramVideoRecordPlayCoordinator.h"
#include "app/shell/ProgramWindowFactories/ProgramVideoRecordSettingsCoordinator.h"
#include "app/shell/SXAudioSettingWindowController/SXAudioSettingWindowController.h"
#include "app/shell/SettingsWindowController/SettingsWindowController.h"
#include "app/shell/WebcamSettingsWindowController/WebcamSettingsWindowController.h"

namespace sx {

// The devices are kept as a plain pointer and not owned, so they must outlive this object and the
// record bars it makes. Null is allowed: the audio settings then do not open, and the record bar
// opens without sound.
ProgramWindowFactories::ProgramWindowFactories(AudioDevices* audioDevices)
    : audioDevices_(audioDevices) {}

ProgramWindowFactories::~ProgramWindowFactories() = default;

// Takes ownership and replaces earlier inputs. makeWebcamSettingsWindow passes on the object held
// here, so set the inputs before that window opens. After a null, the next opening creates the
// system's own.
void ProgramWindowFactories::setVideoInputs(std::unique_ptr<VideoInputs> videoInputs) {
    videoInputs_ = std::move(videoInputs);
}

std::unique_ptr<CoordinatedWindow> ProgramWindowFactories::makeWindow(CoordinatedWindowKind kind) {
    switch (kind) {
        case CoordinatedWindowKind::Settings:
            return makeSettingsWindow();
        case CoordinatedWindowKind::AudioSettings:
            // makeAudioSettingWindow takes the devices by dereferencing the pointer, so the null
            // case has to leave here, with no window.
            if (!audioDevices_) {
                qWarning(
                    "The audio settings need the system's sound devices, and none were "
                    "handed in");
                return nullptr;
            }
            return makeAudioSettingWindow(*audioDevices_);
        default:
            return CoordinatorWindowFactories::makeWindow(kind);
    }
}

std::unique_ptr<CoordinatedWindow> ProgramWindowFactories::makeWebcamSettingsWindow(
    WebcamSettingsWindowDelegate* delegate) {
    // Created at the first opening and kept, so later openings use the same inputs unless
    // setVideoInputs replaces them.
    if (!videoInputs_) videoInputs_ = makeSystemVideoInputs();
    // A room keeps a quality of its own while its window is up.
    WebcamSettingsWindowController::QualityStore quality{
        [] { return SXToolController::movieQuality(); },
        [](uint64_t value) { return SXToolController::setMovieQuality(value); }};
    // The window reads and writes the quality through the two functions of the store, so a change
    // reaches SXToolController and not a copy held here.
    return sx::makeWebcamSettingsWindow(*videoInputs_, std::move(quality), delegate);
}

std::unique_ptr<CameraWindow> ProgramWindowFactories::makeCameraWindow() {
    return sx::makeCameraWindow();
}

void ProgramWindowFactories::checkCameraPermission(bool showAuthorizationAlert,
                                                   std::function<void(bool granted)> completion) {
    VXCameraView::checkCameraPermissionWithShowAuthorizationAlert(showAuthorizationAlert,
                                                                  std::move(completion));
}

std::unique_ptr<CoordinatedWindow> ProgramWindowFactories::makeVideoRecordSettingsWindow(
    VideoRecordWindowDelegate* delegate) {
    // The bar needs a richer delegate interface than the factory's parameter promises. A delegate
    // that lacks it turns into null and the bar is still made, only without anyone to tell; a null
    // delegate from the start is accepted without a warning.
    auto* barDelegate = dynamic_cast<SXVideoRecordSettingsWindowControllerDelegate*>(delegate);
    if (delegate && !barDelegate) {
        qWarning("The recording settings bar's delegate cannot hear its Start or its closing");
    }
    MainWindowCoordinator& coordinator =
        coordinator_ ? *coordinator_ : MainWindowCoordinator::shareCoordinator();
    // The window shares ownership of its coordinator object, which in turn only refers to the main
    // window coordinator; that one must outlive the window.
    return std::make_unique<SXVideoRecordSettingsWindowController>(
        std::make_shared<ProgramVideoRecordSettingsCoordinator>(coordinator), barDelegate);
}

std::unique_ptr<VideoRecordPlayWindow> ProgramWindowFactories::makeVideoRecordPlayWindow(
    VideoRecordWindowDelegate* delegate) {
    // The same cast as for the settings bar: a delegate without the record bar's interface is
    // logged and dropped, and the bar opens all the same.
    auto* barDelegate = dynamic_cast<SXVideoRecordPlayWindowControllerDelegate*>(delegate);
    if (delegate && !barDelegate) {
        qWarning("The record bar's delegate cannot hear that a recording finished");
    }
    MainWindowCoordinator& coordinator =
        coordinator_ ? *coordinator_ : MainWindowCoordinator::shareCoordinator();
    if (!audioDevices_) qWarning("The record bar has no sound devices: it records no sound");
    // Copied to a local so that the lambda holds the devices' pointer and not this object. A
    // recorder made later then does not depend on the factories still being there.
    AudioDevices* audio = audioDevices_;
    // The window gets a function instead of a recorder, and each call of it makes a fresh
    // SXScreenRecordController with the same devices.
    return std::make_unique<SXVideoRecordPlayWindowController>(
        std::make_shared<ProgramVideoRecordPlayCoordinator>(coordinator), barDelegate,
        [audio] { return std::make_unique<SXScreenRecordController>(audio); });
}

std::unique_ptr<CountDownWindow> ProgramWindowFactories::makeCountDownWindow() {
    return std::make_unique<SXCountDownWindowController>();
}

namespace {

// An overlay that owns a share of the grabber it takes pictures through.
template <class Controller>
class GrabbingOverlay final : public Controller {
public:
    // The base is built before the member, so Controller gets its reference from the parameter
    // while that still holds the grabber; only afterwards is the parameter moved into grabber_.
    // The remaining arguments go to Controller unchanged.
    template <class... Args>
    explicit GrabbingOverlay(std::shared_ptr<ScreenGrabber> grabber, Args&&... args)
        : Controller(*grabber, std::forward<Args>(args)...), grabber_(std::move(grabber)) {}

private:
    // Controller is given only a reference, so this share keeps the grabber alive for the overlay
    // even if the factories let go of theirs.
    std::shared_ptr<ScreenGrabber> grabber_;
};

// The set-up that snapshot and crop overlays have in common: delegate, smallest selection,
// snapshot type and frame. It runs after construction and before the overlay is handed to the
// caller.
template <class Controller>
void setUpOverlay(Controller& overlay, PickerWindowDelegate* delegate,
                  const PickerWindowOptions& options) {
    overlay.setDelegate(dynamic_cast<SnapshotWindowDelegate*>(delegate));
    // Asks the overlay for its delegate after the cast: null there although one was passed in
    // means that it does not implement SnapshotWindowDelegate. The overlay is still set up.
    if (delegate && !overlay.delegate())
        qWarning("The overlay's delegate takes no pictures: its shots go nowhere");
    overlay.minSnapshotSize = options.minimumSelection;
    // Raised to 0 before the cast, since a negative type would wrap: -1 gives 0 here instead of
    // the largest 64-bit number.
    overlay.snapshotType = static_cast<uint64_t>(std::max<int64_t>(options.snapshotType, 0));
    overlay.setFrame(options.frame);
}

}  // namespace

std::unique_ptr<RectangleWindow> ProgramWindowFactories::makeRectangleWindow() {
    return sx::makeRectangleWindow();
}

// The caller owns the overlay. Snapshot and crop take their pictures through one shared grabber,
// whereas the select window is made from the delegate and the options alone.
std::unique_ptr<CoordinatedWindow> ProgramWindowFactories::makePickerWindow(
    CoordinatedWindowKind kind, PickerWindowDelegate* delegate,
    const PickerWindowOptions& options) {
    switch (kind) {
        case CoordinatedWindowKind::Snapshot: {
            // Whichever of snapshot and crop opens first creates the grabber; later overlays of
            // both kinds share it.
            if (!screenGrabber_) screenGrabber_ = std::make_shared<X11ScreenGrabber>();
            auto overlay = std::make_unique<GrabbingOverlay<SXSnapshotWindowController>>(
                screenGrabber_, options.alertMessage, QColor(Qt::white));
            // Set only for snapshots; the crop overlay below does not take this option.
            overlay->canPasteToBoard = options.canPasteToBoard;
            setUpOverlay(*overlay, delegate, options);
            return overlay;
        }
        case CoordinatedWindowKind::Crop: {
            if (!screenGrabber_) screenGrabber_ = std::make_shared<X11ScreenGrabber>();
            // The colour comes as text. Qt gives an invalid QColor for a name it cannot parse, and
            // that is passed on as it is.
            const QColor line(QString::fromStdString(options.lineColor));
            auto overlay =
                std::make_unique<GrabbingOverlay<SXCropWindowController>>(screenGrabber_, line);
            setUpOverlay(*overlay, delegate, options);
            return overlay;
        }
        case CoordinatedWindowKind::Select:
            return makeSelectWindow(delegate, options);
        default:
            return CoordinatorWindowFactories::makePickerWindow(kind, delegate, options);
    }
}

// False means that no editor was opened and the completion will not run. A define must be above 0:
// 0 and -1 are turned away, 1 is opened.
bool ProgramWindowFactories::openHotKeyEditWindow(int64_t hotkeyDefine,
                                                  std::function<void()> completion) {
    if (hotkeyDefine <= 0) return false;
    HotkeySettingWindowController::openWindowForHotkeyDefine(
        static_cast<uint64_t>(hotkeyDefine), [completion = std::move(completion)](bool saved) {
            // Leaving the editor without saving does not reach the caller, so the completion can
            // count on a stored hot key.
            if (saved && completion) completion();
        });
    return true;
}

// The guide takes over the pictures and the completion. There is no refusal here, so the answer is
// true on every return.
bool ProgramWindowFactories::openPostItNotesGuide(std::vector<QImage> images, int64_t board,
                                                  std::function<void()> completion) {
    SXPostItNotesGuideWindowController::openWindowWithImages(std::move(images), board,
                                                             std::move(completion));
    return true;
}

namespace {
// Handed to both wizard windows as a function, so the note services are asked when the wizard
// calls it and not when the window opens.
bool canAddVideoNote() {
    return noteServices().canAddPostItNoteForType(kPostItNoteVideo);
}
}  // namespace

bool ProgramWindowFactories::imageInkVideoSelectWindowIsVisible() const {
    return SXImageInkVideoSelectWindowController::windowIsVisible();
}

bool ProgramWindowFactories::imageInkVideoSettingsWindowIsVisible() const {
    return SXImageInkVideoSettingsWindowController::windowIsVisible();
}

// One select window at a time: while one is open this returns false, and the new completion is
// dropped without being run. The open window keeps the completion it was given.
bool ProgramWindowFactories::openImageInkVideoSelectWindow(ImageInkSelectCompletion completion,
                                                           int64_t queryCheck, uint64_t selection,
                                                           Point windowOrigin) {
    if (SXImageInkVideoSelectWindowController::openController()) return false;
    SXImageInkVideoSelectWindowController::openWindowWithCompletion(
        std::move(completion), queryCheck, selection, windowOrigin, canAddVideoNote);
    return true;
}

// The same rule as for the select window, checked against the settings window's own controller, so
// an open select window does not block this one.
bool ProgramWindowFactories::openImageInkVideoSettingsWindow(ImageInkSettingsCompletion completion,
                                                             int64_t queryCheck,
                                                             Point windowOrigin) {
    if (SXImageInkVideoSettingsWindowController::openController()) return false;
    SXImageInkVideoSettingsWindowController::openWindowWithCompletion(
        std::move(completion), queryCheck, windowOrigin, canAddVideoNote);
    return true;
}

// The editor reaches the recording region and the countdown through functions that hold the
// coordinator as a plain pointer, so the coordinator must outlive the window. This keeps the
// editor's class free of the coordinator itself.
std::unique_ptr<ImageInkEditWindow> ProgramWindowFactories::makeImageInkEditWindow(
    std::shared_ptr<NoteDragPayload> payload, const std::string& windowTitle,
    ImageInkEditCompletion completion) {
    MainWindowCoordinator* coordinator =
        coordinator_ ? coordinator_ : &MainWindowCoordinator::shareCoordinator();
    SXImageInkEditWindowController::Services services;
    // May be null, since the factories can be made without sound devices.
    services.audioDevices = audioDevices_;
    services.openRecordRegion = [coordinator](const Rect& frame) {
        coordinator->openVideoRecordRectangleWindowWithFrame(frame);
        // Comes after the opening because it applies to the region window just opened: the region
        // shows the frame the editor chose and cannot be changed by hand.
        coordinator->videoRecordRectangleWindowForbidEdit();
    };
    services.closeRecordRegion = [coordinator] {
        coordinator->closeVideoRecordRangeRectangleWindow();
    };
    // The editor's callback is moved on to the coordinator, which opens the countdown window and
    // is given it as the completion.
    services.countDown = [coordinator](std::function<void()> done) {
        coordinator->openCountDownWindowWithCompletion(std::move(done));
    };
    return std::make_unique<NoteInkEditWindow>(std::move(payload), windowTitle,
                                               std::move(completion), std::move(services),
                                               ModalRunner::shared());
}

std::unique_ptr<CloudBoardEntryWindow> ProgramWindowFactories::makeCloudBoardEntryWindow() {
    return std::make_unique<SXCloudBoardEntryWindowController>(SXCloudBoardService::shareService());
}

std::unique_ptr<CloudBoardWorkingWindow> ProgramWindowFactories::makeCloudBoardWorkingWindow() {
    SXCloudBoardWorkingWindowController::Services services;
    // The room window gets the shell held by these factories; the other services keep their
    // default values.
    services.shell = roomShell_;
    return std::make_unique<SXCloudBoardWorkingWindowController>(std::move(services));
}

// The enter, existing-room and invited windows work on the shared cloud-board service, while the
// password and dialog windows are built without it. Any other kind is logged and gives null, so
// the caller has to check the result.
std::unique_ptr<CloudBoardDialogWindow> ProgramWindowFactories::makeCloudBoardDialogWindow(
    CoordinatedWindowKind kind) {
    SXCloudBoardService& service = SXCloudBoardService::shareService();
    switch (kind) {
        case CoordinatedWindowKind::CloudBoardEnter:
            return std::make_unique<SXCloudBoardEnterWindowController>(service);
        case CoordinatedWindowKind::EnterExistedCloudBoard:
            return std::make_unique<SXEnterExistedCloudBoardWindowController>(service);
        case CoordinatedWindowKind::CloudBoardPassword:
            return std::make_unique<SXCloudBoardPasswordWindowController>();
        case CoordinatedWindowKind::CloudBoardInvited:
            return std::make_unique<SXCloudBoardInvitedWindowController>(service);
        case CoordinatedWindowKind::CloudBoardDialog:
            return std::make_unique<SXCloudBoardDialogWindowController>();
        default:
            break;
    }
    qWarning("There is no cloud-board window of the kind %s", coordinatedWindowKindName(kind));
    return nullptr;
}

}  // namespace sx
