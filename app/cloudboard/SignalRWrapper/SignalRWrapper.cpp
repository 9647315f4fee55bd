/*
 * Wraps one hub connection and passes its messages and events on to a single delegate. The
 * constructor checks the address first; a refused one leaves connection_ null, which start and
 * stop test for. Messages come in through the handler registered there, the other events through
 * the private overrides. self_ is the sign of life shared by the handler and the reconnect path:
 * once it is reset, a late call finds nothing to act on.
 */
#include "app/cloudboard/SignalRWrapper/SignalRWrapper.h"

#include <QtDebug>

#include "app/foundation/PreferenceController.h"

namespace sx {

SignalRWrapper::SignalRWrapper() : SignalRWrapper(hubAddress()) {}

SignalRWrapper::SignalRWrapper(const std::string& address, hub::HubConnectionOptions options)
    : self_(std::make_shared<SignalRWrapper*>(this)) {
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    std::string why;
    if (!hub::HubConnection::isAcceptableAddress(url, &why)) {
        qWarning("cloud board: no hub connection for %s: %s",
                 qPrintable(hub::HubConnection::loggableUrl(url)), why.c_str());
        return;
    }
    connection_ = std::make_unique<hub::HubConnection>(url, std::move(options));
    connection_->setDelegate(this);
    // The handler keeps a weak pointer, not `this`, because the connection may still call it while
    // the wrapper is going away.
    const std::weak_ptr<SignalRWrapper*> weak = self_;
    connection_->on("ReceiveMessage", 2, [weak](const std::vector<std::string>& arguments) {
        const auto alive = weak.lock();
        if (!alive) return;
        SignalRWrapper* wrapper = *alive;
        if (wrapper->delegate_)
            wrapper->delegate_->signalRWrapperReceiveWithMessage(arguments[0], arguments[1]);
    });
}

SignalRWrapper::~SignalRWrapper() {
    // The delegate and self_ go before stop(), so whatever stopping sets off cannot reach a
    // half-destroyed wrapper or its delegate.
    delegate_ = nullptr;
    self_.reset();
    if (connection_) {
        connection_->setDelegate(nullptr);
        connection_->stop();
    }
}

std::string SignalRWrapper::hubAddress() {
    const auto base = PreferenceController::connectURLLink();
    if (!base || base->empty()) return {};
    std::string address = *base;
    while (!address.empty() && address.back() == '/') address.pop_back();
    return address + "/chathub";
}

void SignalRWrapper::start() {
    if (connection_) connection_->start();
}

void SignalRWrapper::stop() {
    if (connection_) connection_->stop();
}

void SignalRWrapper::hubConnectionDidOpen(hub::HubConnection&, const std::string& connectionId) {
    if (delegate_) delegate_->signalRWrapperPassWithConnectionID(connectionId);
}

void SignalRWrapper::hubConnectionDidFailToOpen(hub::HubConnection&, const Error& error) {
    if (delegate_) delegate_->signalRWrapperFailToOpenWithError(error);
}

void SignalRWrapper::hubConnectionDidClose(hub::HubConnection&, const Error* error) {
    // The connection has logged the close; one without an error is the
    // room's own stop or the server's orderly goodbye.
    if (!error) return;
    if (delegate_) delegate_->signalRWrapperDidCloseWithError(*error);
}

void SignalRWrapper::hubConnectionWillReconnect(hub::HubConnection&, const Error& error) {
    if (delegate_) delegate_->signalRWrapperWillReconnectWithError(error);
}

void SignalRWrapper::hubConnectionDidReconnect(hub::HubConnection&,
                                               const std::string& connectionId) {
    if (!delegate_) return;
    // The delegate may destroy the wrapper or unset itself while it handles the id. The local weak
    // pointer is tested before delegate_, since reading the member of a destroyed wrapper would be
    // undefined.
    const std::weak_ptr<SignalRWrapper*> weak = self_;
    delegate_->signalRWrapperPassWithConnectionID(connectionId);
    if (weak.expired() || !delegate_) return;
    delegate_->signalRWrapperDidReconnect();
}

}  // namespace sx
