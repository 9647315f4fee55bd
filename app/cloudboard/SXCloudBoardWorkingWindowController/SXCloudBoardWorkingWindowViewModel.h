#pragma once
// The room window's model: it owns the room's hub connection, reports every
// connection id the hub hands out to the server, and relays the hub's
// failures to the window.
//
// Rules:
// - Main thread only; the delegate hears everything on the main thread, on
//   a later turn for results that come back from the request queue.
// - Every connection id is reported with UpdateConnectID and the stored
//   account ID: after the first open and after every reconnect alike. A
//   report that fails (any error: superseded, offline, refused) reaches the
//   delegate, which ends the room.
// - A message from the hub reaches the delegate with its text only; a close
//   reaches it only when it carries an error.
// - The model stops its hub when it goes, and a result that arrives after it
//   went is dropped.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/cloudboard/SXCloudBoardWorkingWindowController/SXCloudBoardRoomRequests.h"
#include "app/cloudboard/SignalRWrapper/SignalRWrapper.h"
#include "platform/Error.h"

namespace sx {

class SXCloudBoardWorkingWindowViewModelDelegate {
public:
    virtual ~SXCloudBoardWorkingWindowViewModelDelegate() = default;
    virtual void cloudBoardWorkingWindowViewModelDidReceiveMsg(const std::string& message) {
        (void)message;
    }
    virtual void cloudBoardWorkingWindowViewModelUpdateSignalRConnectionIDWithError(
        const Error& error) {
        (void)error;
    }
    virtual void cloudBoardWorkingWindowViewModelFailToConnectWithError(const Error& error) {
        (void)error;
    }
    virtual void cloudBoardWorkingWindowViewModelDidCloseConnectionWithError(const Error& error) {
        (void)error;
    }
};

class SXCloudBoardWorkingWindowViewModel final : private SignalRWrapperDelegate {
public:
    // signalR null: the hub of the stored server address.
    explicit SXCloudBoardWorkingWindowViewModel(std::shared_ptr<SXCloudBoardRoomRequests> requests,
                                                std::unique_ptr<SignalRWrapper> signalR = nullptr);
    ~SXCloudBoardWorkingWindowViewModel() override;
    SXCloudBoardWorkingWindowViewModel(const SXCloudBoardWorkingWindowViewModel&) = delete;
    SXCloudBoardWorkingWindowViewModel& operator=(const SXCloudBoardWorkingWindowViewModel&) =
        delete;

    SXCloudBoardWorkingWindowViewModelDelegate* delegate() const { return delegate_; }
    // Not owned.
    void setDelegate(SXCloudBoardWorkingWindowViewModelDelegate* delegate) { delegate_ = delegate; }

    SignalRWrapper& signalR() { return *signalR_; }

    void requestHubConnection();
    void requestHubDisconnection();

    // Leave with the room ID and the stored account ID; the completion runs
    // on the main thread, on a later turn, whatever the outcome.
    void leaveRoomWithID(const std::string& roomID,
                         std::function<void(bool success, std::optional<Error> error)> completion);

private:
    void signalRWrapperPassWithConnectionID(const std::string& connectionID) override;
    void signalRWrapperReceiveWithMessage(const std::string& message,
                                          const std::string& user) override;
    void signalRWrapperFailToOpenWithError(const Error& error) override;
    void signalRWrapperDidCloseWithError(const Error& error) override;

    SXCloudBoardWorkingWindowViewModelDelegate* delegate_ = nullptr;  // not owned
    std::shared_ptr<SXCloudBoardRoomRequests> requests_;
    std::unique_ptr<SignalRWrapper> signalR_;
    // Results from the request queue look here to see whether we still live.
    std::shared_ptr<SXCloudBoardWorkingWindowViewModel*> self_;
};

}  // namespace sx
