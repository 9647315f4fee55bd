/*
 * Carries a room's hub events to the server and to the window's delegate. Starting the hub leads
 * to a connection id, which goes out through the request queue under the stored account ID; the
 * delegate hears of that report when it fails. Open and close failures and message texts pass
 * straight on. Queue results move to a later turn of the main loop, and a failed report checks
 * self_ there before it touches the model.
 */
#include "app/cloudboard/SXCloudBoardWorkingWindowController/SXCloudBoardWorkingWindowViewModel.h"

#include <QtDebug>

#include "app/foundation/PreferenceController.h"
#include "platform/MainLoop.h"

namespace sx {

SXCloudBoardWorkingWindowViewModel::SXCloudBoardWorkingWindowViewModel(
    std::shared_ptr<SXCloudBoardRoomRequests> requests, std::unique_ptr<SignalRWrapper> signalR)
    : requests_(std::move(requests)),
      signalR_(signalR ? std::move(signalR) : std::make_unique<SignalRWrapper>()),
      self_(std::make_shared<SXCloudBoardWorkingWindowViewModel*>(this)) {
    signalR_->setDelegate(this);
}

SXCloudBoardWorkingWindowViewModel::~SXCloudBoardWorkingWindowViewModel() {
    // The token goes first, so a queued report failure finds nothing to lock. The delegate is
    // cleared before stop, so that closing the hub cannot call back into a half-destroyed model.
    self_.reset();
    signalR_->setDelegate(nullptr);
    signalR_->stop();
}

void SXCloudBoardWorkingWindowViewModel::requestHubConnection() {
    signalR_->start();
}

void SXCloudBoardWorkingWindowViewModel::requestHubDisconnection() {
    signalR_->stop();
}

void SXCloudBoardWorkingWindowViewModel::leaveRoomWithID(
    const std::string& roomID,
    std::function<void(bool success, std::optional<Error> error)> completion) {
    const std::string accountID = PreferenceController::cloudBoardAccountID().value_or("");
    if (!requests_) {
        Error error("SXCloudBoardWorkingWindowViewModel", 8, "no request controller");
        runLater([completion, error] { completion(false, error); });
        return;
    }
    requests_->leaveRoomWithID(roomID, accountID, [completion](bool success, const Error* error) {
        // The error is copied because the pointer may not outlive this callback, while the
        // completion runs on a later turn. self_ is not consulted: the completion runs even after
        // the model has gone, so the caller must guard whatever it captured.
        std::optional<Error> copy;
        if (error) copy = *error;
        runLater([completion, success, copy] { completion(success, copy); });
    });
}

void SXCloudBoardWorkingWindowViewModel::signalRWrapperPassWithConnectionID(
    const std::string& connectionID) {
    const std::string accountID = PreferenceController::cloudBoardAccountID().value_or("");
    if (!requests_) {
        qWarning("cloud board: the hub connection id cannot be reported: no request controller");
        return;
    }
    const std::weak_ptr<SXCloudBoardWorkingWindowViewModel*> weak = self_;
    requests_->updateSignalRWithAccountID(
        accountID, connectionID, [weak](bool success, const Error* error) {
            if (success) return;
            // A refusal without an error object still has to give the delegate a reason: it
            // becomes code 1, "Operation Failed".
            Error failure =
                error ? *error : Error("SXCloudBoardWorkingWindowViewModel", 1, "Operation Failed");
            qWarning("cloud board: the server did not take the hub connection id: %s",
                     failure.failureReason().c_str());
            runLater([weak, failure] {
                const auto alive = weak.lock();
                if (!alive || !(*alive)->delegate_) return;
                (*alive)
                    ->delegate_->cloudBoardWorkingWindowViewModelUpdateSignalRConnectionIDWithError(
                        failure);
            });
        });
}

void SXCloudBoardWorkingWindowViewModel::signalRWrapperReceiveWithMessage(
    const std::string& message, const std::string&) {
    if (delegate_) delegate_->cloudBoardWorkingWindowViewModelDidReceiveMsg(message);
}

void SXCloudBoardWorkingWindowViewModel::signalRWrapperFailToOpenWithError(const Error& error) {
    if (delegate_) delegate_->cloudBoardWorkingWindowViewModelFailToConnectWithError(error);
}

void SXCloudBoardWorkingWindowViewModel::signalRWrapperDidCloseWithError(const Error& error) {
    if (delegate_) delegate_->cloudBoardWorkingWindowViewModelDidCloseConnectionWithError(error);
}

}  // namespace sx
