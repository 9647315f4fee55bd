#pragma once
// The room's hub connection as the room window's view model sees it: the
// hub at the server address plus "/chathub", the "ReceiveMessage" method
// with its two texts, and the connection's events relayed to one delegate.
//
// Rules:
// - Main thread only; the delegate hears everything on the main thread.
// - A hub address that does not form an acceptable URL (see HubConnection:
//   https, or http to a loopback host) leaves the wrapper without a
//   connection: start and stop do nothing and no event ever comes. The
//   refusal is logged once, when the wrapper is made.
// - Every connection id the hub hands out reaches the delegate through
//   signalRWrapperPassWithConnectionID: the first open and every reconnect
//   alike, since the server must learn the new id each time or stop
//   routing the room to us. signalRWrapperDidReconnect follows the id.
// - A close without an error and "will reconnect" are not failures; the
//   delegate hears of "will reconnect" only so it may show it.
// - The "ReceiveMessage" handler reaches the wrapper only while it lives.

#include <QPointer>

#include <memory>
#include <string>

#include "platform/Error.h"
#include "platform/hub/HubConnection.h"

namespace sx {

class SignalRWrapperDelegate {
public:
    virtual ~SignalRWrapperDelegate() = default;
    virtual void signalRWrapperPassWithConnectionID(const std::string& connectionID) {
        (void)connectionID;
    }
    virtual void signalRWrapperReceiveWithMessage(const std::string& message,
                                                  const std::string& user) {
        (void)message, (void)user;
    }
    virtual void signalRWrapperFailToOpenWithError(const Error& error) { (void)error; }
    virtual void signalRWrapperDidCloseWithError(const Error& error) { (void)error; }
    virtual void signalRWrapperWillReconnectWithError(const Error& error) { (void)error; }
    virtual void signalRWrapperDidReconnect() {}
};

class SignalRWrapper final : private hub::HubConnectionDelegate {
public:
    // The hub of the stored server address (PreferenceController::connectURLLink).
    SignalRWrapper();
    // The hub at hubAddress, with the client's timing (tests scale it down).
    explicit SignalRWrapper(const std::string& hubAddress, hub::HubConnectionOptions options = {});
    ~SignalRWrapper() override;
    SignalRWrapper(const SignalRWrapper&) = delete;
    SignalRWrapper& operator=(const SignalRWrapper&) = delete;

    // The stored server address plus "/chathub"; empty without an address.
    static std::string hubAddress();

    void start();
    void stop();

    SignalRWrapperDelegate* delegate() const { return delegate_; }
    // Not owned; null silences the events.
    void setDelegate(SignalRWrapperDelegate* delegate) { delegate_ = delegate; }

    bool hasConnection() const { return connection_ != nullptr; }
    hub::HubConnection* connection() const { return connection_.get(); }

private:
    void hubConnectionDidOpen(hub::HubConnection& connection,
                              const std::string& connectionId) override;
    void hubConnectionDidFailToOpen(hub::HubConnection& connection, const Error& error) override;
    void hubConnectionDidClose(hub::HubConnection& connection, const Error* error) override;
    void hubConnectionWillReconnect(hub::HubConnection& connection, const Error& error) override;
    void hubConnectionDidReconnect(hub::HubConnection& connection,
                                   const std::string& connectionId) override;

    SignalRWrapperDelegate* delegate_ = nullptr;  // not owned
    std::unique_ptr<hub::HubConnection> connection_;
    // Lets the method handler find out whether the wrapper still lives.
    std::shared_ptr<SignalRWrapper*> self_;
};

}  // namespace sx
