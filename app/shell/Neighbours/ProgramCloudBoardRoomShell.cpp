/*
 * Passes the room window's requests on to the coordinator, the toolbar and the current note
 * services, and keeps no state but its links to the first two. A plain start or stop of a
 * recording goes to the coordinator, the full recording flow to the toolbar, which must have been
 * set by then. When the room closes, the toolbar, the board mode and the notes are all put back in
 * one go.
 */
#include "app/shell/Neighbours/ProgramCloudBoardRoomShell.h"

#include <QtGlobal>

#include "app/capture/VXCameraView/VXCameraView.h"
#include "app/cloudboard/SXCloudBoardAccountWindowController/SXCloudBoardAccountWindowController.h"
#include "app/shell/MainToolbarWindowController/MainToolbarWindowController.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"
#include "app/shell/Neighbours/NoteServices.h"

namespace sx {

ProgramCloudBoardRoomShell::ProgramCloudBoardRoomShell(MainWindowCoordinator& coordinator)
    : coordinator_(coordinator) {}

void ProgramCloudBoardRoomShell::requestScreenshotFromCloudBoard(std::function<void()> ready) {
    coordinator_.requestScreenshotFlowFromCloudBoardWithCompletion(std::move(ready));
}

bool ProgramCloudBoardRoomShell::isRecordingOrPaused() const {
    // True for a paused recording as well, so a caller cannot tell the two apart from this answer.
    return coordinator_.isVideoRecording() || coordinator_.isPauseVideoRecording();
}

bool ProgramCloudBoardRoomShell::isRecordSettingsOpen() const {
    return coordinator_.videoRecordSettingWindowIsOpen();
}

void ProgramCloudBoardRoomShell::startOrStopVideoRecording() {
    coordinator_.startOrStopVideoRecording();
}

void ProgramCloudBoardRoomShell::closeVideoRecordRelatedWindow() {
    coordinator_.closeVideoRecordRelatedWindow();
}

bool ProgramCloudBoardRoomShell::checkRecordingPermissions() {
    // The check answers at once, having shown its alerts; an answer that
    // has not come back by then counts as no.
    bool granted = false;
    VXCameraView::checkScreenVideoRecordFullPermissionWithShowAuthorizationAlert(
        true, [&granted](bool answer) { granted = answer; });
    return granted;
}

void ProgramCloudBoardRoomShell::requestVideoRecordFlow() {
    // The toolbar is set after construction, so a request may come before it; it is then logged
    // and dropped, not kept for later.
    if (!toolbar_) {
        qWarning("cloud board: no toolbar to record from; the recording does not open");
        return;
    }
    toolbar_->requestVideoRecordFlow();
}

void ProgramCloudBoardRoomShell::openCloudBoardInvitedWindowWithNotChangePassword(bool notChange) {
    coordinator_.openCloudBoardInvitedWindowWithNotChangePassword(notChange);
}

void ProgramCloudBoardRoomShell::runAccountLoginWindow() {
    SXCloudBoardAccountWindowController::openWindowCompletion({});
}

void ProgramCloudBoardRoomShell::cloudBoardWorkingWindowDidClose() {
    if (toolbar_) toolbar_->exitPostItNoteMode();
    coordinator_.setMainToolbarHidden(false);
    coordinator_.setEnterCloudWorkingBoard(false);
    NoteServices& notes = noteServices();
    // Hide mode is cleared first, because while it is set the notes are meant to stay hidden.
    notes.setEnterHideMemoMode(false);
    notes.layoutAllWindow();
    notes.showAllWindowsButVideo();
}

uint64_t ProgramCloudBoardRoomShell::postItNoteWindowVisibleCount() const {
    const int64_t count = noteServices().postItNoteWindowVisibleCount();
    // The service counts in signed numbers; a negative count becomes 0 here, where a bare cast of
    // -1 would give the largest uint64_t.
    return count > 0 ? static_cast<uint64_t>(count) : 0;
}

bool ProgramCloudBoardRoomShell::isHideWindows() const {
    return noteServices().isHideWindows();
}

void ProgramCloudBoardRoomShell::setHideMemoMode(bool hide) {
    noteServices().setEnterHideMemoMode(hide);
}

// Hide mode is left as it is, unlike on closing the room; a caller that set it clears it through
// setHideMemoMode().
void ProgramCloudBoardRoomShell::showNotesExceptVideo() {
    NoteServices& notes = noteServices();
    notes.showAllWindowsButVideo();
    notes.layoutAllWindow();
}

void ProgramCloudBoardRoomShell::hideNoteWindows() {
    noteServices().hideWindows();
}

}  // namespace sx
