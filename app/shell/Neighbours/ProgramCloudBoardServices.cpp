/*
 * Joins the shell and the cloud board in both directions. Shell calls made through
 * cloudBoardServices() go to the SXCloudBoardService, its request client or the coordinator; what
 * the cloud board asks back through its shell delegate goes to the coordinator, the toolbar, the
 * capture and note services or the camera class. installProgramCloudBoardServices() makes both
 * connections. The toolbar may be null, and the requests that need it are then logged and dropped.
 */
#include "app/shell/Neighbours/ProgramCloudBoardServices.h"

#include <QUrl>
#include <QtGlobal>

#include "app/capture/VXCameraView/VXCameraView.h"
#include "app/cloudboard/SXCloudBoardAccountWindowController/SXCloudBoardAccountWindowController.h"
#include "app/cloudboard/SXCloudBoardEntryWindowController/SXCloudBoardEntryWindowController.h"
#include "app/cloudboard/SXCloudBoardService/SXCloudBoardService.h"
#include "app/shell/MainToolbarViewModel/UrlOpener.h"
#include "app/shell/MainToolbarWindowController/MainToolbarWindowController.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"
#include "app/shell/Neighbours/CaptureServices.h"
#include "app/shell/Neighbours/NoteServices.h"
#include "platform/MainLoop.h"

namespace sx {

ProgramCloudBoardServices::ProgramCloudBoardServices(SXCloudBoardService& service,
                                                     MainWindowCoordinator& coordinator)
    : service_(service), coordinator_(coordinator) {}

ProgramCloudBoardServices::~ProgramCloudBoardServices() {
    *alive_ = false;
}

// ---- CloudBoardServices ---------------------------------------------------------

bool ProgramCloudBoardServices::prepareToOpenCloudBoard() {
    return service_.prepareToOpenCloudBoard();
}

void ProgramCloudBoardServices::requestOpenCloudEntryWindowWithRoomID(const std::string& roomID) {
    service_.requestOpenCloudEntryWindowWithRoomID(roomID);
}

bool ProgramCloudBoardServices::hasOwnerToken() const {
    return service_.requests()->hasOwnerToken();
}

bool ProgramCloudBoardServices::isRoomOpen() const {
    // Judged by the working window being visible, not by a token or a room identifier.
    return coordinator_.cloudBoardWorkingWindowIsVisible();
}

void ProgramCloudBoardServices::requestPrepareRoom(
    std::function<void(bool success, const std::string& errorMessage)> completion) {
    // The handler keeps its own reference to the client, because it calls errorMessage() on it,
    // perhaps after this method has returned and the service has been given another client.
    std::shared_ptr<CloudBoardRequests> requests = service_.requests();
    SXCloudBoardEntryWindowController::requestPrepareRoomWithCompleteHandler(
        requests,
        [requests, completion = std::move(completion)](bool success, std::optional<Error> error) {
            // Empty on success, but also when a failure brings no error, so the receiver must
            // judge by the flag and not by the text.
            const std::string message =
                success || !error ? std::string() : requests->errorMessage(*error);
            // The interface promises the answer on the main thread, whichever thread the handler
            // runs on; flag and text are copied so that they outlast the handler.
            runOnMain([completion, success, message] {
                if (completion) completion(success, message);
            });
        });
}

void ProgramCloudBoardServices::insertPhoto(
    const std::string& accountID, const std::string& roomID, const std::string& imageBase64,
    std::function<void(bool success, std::string errorMessage)> completion) {
    std::shared_ptr<CloudBoardRequests> requests = service_.requests();
    // There is no hop to the main thread here: the completion runs wherever the client answers, so
    // it must not touch widgets directly.
    requests->insertPhoto(accountID, roomID, imageBase64,
                          [requests, completion = std::move(completion)](CloudBoardResult<bool> r) {
                              // A missing value counts as not sent. No error with the value false
                              // gives false and the general failure text below; no error with true
                              // gives true and an empty message.
                              const bool sent = !r.error && r.value.value_or(false);
                              std::string message;
                              if (r.error) {
                                  message = requests->errorMessage(*r.error);
                              } else if (!sent) {
                                  message = requests->errorMessage(
                                      operationFailedError("ProgramCloudBoardServices", __LINE__));
                              }
                              if (completion) completion(sent, message);
                          });
}

// ---- SXCloudBoardShellDelegate ----------------------------------------------------

bool ProgramCloudBoardServices::isRecording() const {
    // The recording state is read from the capture services, while starting and stopping goes
    // through the coordinator.
    return captureServices().isRecording();
}

bool ProgramCloudBoardServices::isPauseRecording() const {
    return captureServices().isPauseRecording();
}

bool ProgramCloudBoardServices::videoRecordSettingsWindowIsOpen() const {
    return coordinator_.videoRecordSettingWindowIsOpen();
}

bool ProgramCloudBoardServices::cameraWindowIsRunning() const {
    return coordinator_.cameraIsRunning();
}

void ProgramCloudBoardServices::startOrStopVideoRecording() {
    coordinator_.startOrStopVideoRecording();
}

void ProgramCloudBoardServices::closeVideoRecordRelatedWindow() {
    coordinator_.closeVideoRecordRelatedWindow();
}

void ProgramCloudBoardServices::closeCameraWindow() {
    coordinator_.closeCameraWindow();
}

void ProgramCloudBoardServices::restoreBoardTypeToNormal() {
    if (!toolbar_) {
        qWarning("cloud board: no toolbar window; the board in use is not put back");
        return;
    }
    toolbar_->restoreBoardTypeToNormal();
}

void ProgramCloudBoardServices::toolbarstateToCursor() {
    if (!toolbar_) {
        qWarning("cloud board: no toolbar window; the cursor tool is not selected");
        return;
    }
    toolbar_->toolbarstateToCursor();
}

void ProgramCloudBoardServices::checkCameraPermission(
    std::function<void(bool granted)> completion) {
    // No camera counts as granted, so a machine without one is not kept out of the room, and no
    // alert is shown. The answer comes on a later turn, so the completion does not run inside this
    // call.
    if (VXCameraView::numberOfCameras() == 0) {
        qInfo("cloud board: this machine has no camera; the room opens without one");
        runLater([completion = std::move(completion)] {
            if (completion) completion(true);
        });
        return;
    }
    VXCameraView::checkCameraPermissionWithShowAuthorizationAlert(true, std::move(completion));
}

void ProgramCloudBoardServices::checkMicrophonePermission(
    std::function<void(bool granted)> completion) {
    VXCameraView::checkMicrophonePermissionWithShowAuthorizationAlert(true, std::move(completion));
}

void ProgramCloudBoardServices::setMainToolbarHidden(bool hidden) {
    coordinator_.setMainToolbarHidden(hidden);
}

void ProgramCloudBoardServices::hideNoteWindows() {
    noteServices().hideWindows();
}

void ProgramCloudBoardServices::showNoteWindowsButVideo() {
    // Hide mode is cleared before the show, since notes are meant to stay hidden while it is set.
    noteServices().setEnterHideMemoMode(false);
    noteServices().showAllWindowsButVideo();
}

void ProgramCloudBoardServices::openCloudEntryBoardWindowWithAssignRoomID(
    const std::string& roomID) {
    coordinator_.openCloudEntryBoardWindowWithAssignRoomID(roomID);
}

void ProgramCloudBoardServices::openCloudBoardEnterWindow() {
    coordinator_.openCloudBoardEnterWindow();
}

void ProgramCloudBoardServices::openEnterExistedCloudBoardWindowForDefaultRoomID(
    const std::string& roomID) {
    coordinator_.openEnterExistedCloudBoardWindowForDefaultRoomID(roomID);
}

void ProgramCloudBoardServices::openCloudBoardPasswordWindowWithDelegate(
    CloudBoardPasswordWindowDelegate* delegate) {
    coordinator_.openCloudBoardPasswordWindowWithDelegate(delegate);
}

void ProgramCloudBoardServices::openCloudBoardInvitedWindowWithNotChangePassword(
    bool notChangePassword) {
    coordinator_.openCloudBoardInvitedWindowWithNotChangePassword(notChangePassword);
}

bool ProgramCloudBoardServices::canOpenNextWindowAfterOpenCloudBoardInvitedMsgWindow() {
    return coordinator_.canOpenNextWindowAfterOpenCloudBoardInvitedMsgWindow();
}

void ProgramCloudBoardServices::openCloudBoardWorkingWindowWithURL(const std::string& url) {
    coordinator_.openCloudBoardWorkingWindowWithURL(url);
}

void ProgramCloudBoardServices::openCloudBoardAccountWindowWithCompletion(
    std::function<void()> completion) {
    SXCloudBoardAccountWindowController::openWindowCompletion(std::move(completion));
}

// The result of openSecureUrl() is dropped, so the caller gets no word when the address does not
// open.
void ProgramCloudBoardServices::openDownloadPage(const std::string& address) {
    (void)openSecureUrl(QUrl(QString::fromStdString(address)));
}

std::shared_ptr<ProgramCloudBoardServices> installProgramCloudBoardServices(
    MainWindowCoordinator& coordinator, std::shared_ptr<CloudBoardRequests> requests) {
    SXCloudBoardService& service = SXCloudBoardService::shareService();
    // The client is set before the delegate and the services are, so the first call through either
    // finds it in place.
    service.setRequests(std::move(requests));
    auto services = std::make_shared<ProgramCloudBoardServices>(service, coordinator);
    // The delegate is passed as a bare pointer, which owns nothing. The slot filled next and the
    // returned pointer keep the object alive, and one of them must last as long as the cloud board
    // may call back.
    service.setShellDelegate(services.get());
    setCloudBoardServices(services);
    return services;
}

}  // namespace sx
