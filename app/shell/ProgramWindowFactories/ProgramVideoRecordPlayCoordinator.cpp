/*
 * Answers the record bar's questions and carries out its requests by passing them to the window
 * registry, the note services, the tool controller and the analytics. Most of it forwards at once;
 * addVideoNote is the exception, since its centre message waits for the note's save, which reports
 * after the call has returned. The object keeps no state besides the reference to its coordinator.
 */
#include "app/shell/ProgramWindowFactories/ProgramVideoRecordPlayCoordinator.h"

#include <QtGlobal>

#include "app/foundation/Extension/FileManager+Additions.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/SXMatomoController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/shell/MainToolbarViewModel/HotkeyDisplayText.h"
#include "app/shell/MainToolbarWindowController/MainToolbarWindowController.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"
#include "app/shell/Neighbours/CaptureServices.h"
#include "app/shell/Neighbours/NoteServices.h"
#include "app/shell/SXAlertMsgWindowController/SXAlertMsgWindowController.h"
#include "platform/NotificationCenter.h"

namespace sx {

bool ProgramVideoRecordPlayCoordinator::hasEnoughDiskSpaceForRecording() const {
    const std::string folder = SXToolController::workingFolder();
    // Without a working folder the overload that takes no folder is used, so an empty path is
    // never measured.
    if (folder.empty()) return hasEnoughDiskSpaceWithSize(kRecordingFreeBytes);
    return hasEnoughDiskSpaceWithSize(kRecordingFreeBytes, folder);
}

Rect ProgramVideoRecordPlayCoordinator::videoRecordRectangleWindowFrame() const {
    return coordinator_.videoRecordRectangleWindowFrame();
}

uint64_t ProgramVideoRecordPlayCoordinator::videoRecordSize() const {
    return SXToolController::videoRecordSize();
}

// The result tells whether the note was added, not whether it was stored. The report has to be set
// before addNote, because the note services take it up while adding.
bool ProgramVideoRecordPlayCoordinator::addVideoNote(const std::filesystem::path& movPath,
                                                     const CenterMessage& saved) {
    NewPostItNote note;
    note.windowTitle = localized("MLS_MultipleVideo");
    note.postItNoteType = kPostItNoteVideo;
    // The note takes the MPEG-4 copy only once the copy has been checked.
    note.moveMovieFilePath = movPath.string();
    // Nothing is announced before it is on disk.
    noteServices().reportNextNoteSave([saved](bool stored) {
        if (!stored) return;
        SXAlertMsgWindowController::sharedWindowController().showCenterMsg(
            saved.text, saved.backgroundAlpha, saved.seconds, nullptr);
    });
    const bool added = noteServices().addNote(note);
    if (!added) {
        qWarning("record bar: the note service did not add the video note");
        noteServices().reportNextNoteSave(nullptr);  // no later note takes its message
    }
    return added;
}

void ProgramVideoRecordPlayCoordinator::hideNoteWindows() {
    noteServices().hideWindows();
}

void ProgramVideoRecordPlayCoordinator::hideBusyForAllWindows() {
    noteServices().hideBusyForAllWindows();
}

bool ProgramVideoRecordPlayCoordinator::enterCloudWorkingBoard() const {
    return coordinator_.enterCloudWorkingBoard();
}

uint64_t ProgramVideoRecordPlayCoordinator::currentToolbarType() const {
    auto* toolbar =
        dynamic_cast<MainToolbarWindowController*>(coordinator_.mainToolbarWindowController());
    // Gives 0 when the coordinator has no toolbar window, or one of another class, because the
    // cast is then null.
    return toolbar ? toolbar->curToolbarType() : 0;
}

void ProgramVideoRecordPlayCoordinator::finishScreenshotFlowFromCloudBoard() {
    coordinator_.finishScreenshotFlowFromCloudBoard();
}

void ProgramVideoRecordPlayCoordinator::postPlayVideoRecordNotification() {
    NotificationCenter::defaultCenter().post(kPlayVideoRecordNotification);
}

std::string ProgramVideoRecordPlayCoordinator::valueStringForHotkeyDefine(
    uint64_t hotkeyDefine) const {
    // The sx:: is needed: inside the class the plain name finds this method first, which would
    // call itself without end.
    return sx::valueStringForHotkeyDefine(hotkeyDefine);
}

void ProgramVideoRecordPlayCoordinator::sendFeatureAnalytics(int64_t feature) {
    // A negative number sends nothing. Cast to unsigned, -1 would otherwise go out as 4294967295.
    if (feature < 0) return;
    SXMatomoController::sendLogWithFeature(static_cast<unsigned>(feature));
}

}  // namespace sx
