#pragma once
// Our client of a SignalR hub over the JSON hub protocol: negotiate (version
// 1) by HTTP POST, then the WebSocket transport with the connection token,
// the handshake, keep-alive pings both ways and automatic reconnection.
//
// Rules:
// - The connection lives on the thread that made it (the main thread in the
//   program) and tells its delegate there, one event at a time. The delegate
//   may stop or destroy the connection from inside any event.
// - Addresses: http(s) only; plain http only to a loopback host, since every
//   other peer is reached over HTTPS with certificate checks on. A refused
//   address makes start() fail to open with a reason.
// - Opening: a failure before the first handshake completes is "failed to
//   open"; nothing is retried.
// - Once open, a lost transport, a server silent for longer than
//   serverTimeout, a refused stream or a close message that allows
//   reconnection start the reconnection: "will reconnect", then one attempt
//   after each of reconnectDelays in turn, each with a NEW negotiate (so a new
//   connection id), until one completes its handshake ("reconnected" with the
//   new id) or the list runs out ("closed" with the error). An empty list
//   means "closed" at once.
// - A close message that does not allow reconnection ends the connection:
//   "closed", with the server's error or without one.
// - stop() ends the connection at once for its owner and tells the delegate
//   nothing. On the wire it is a goodbye: an open connection sends the
//   close message, then the WebSocket's close frame, and the socket waits
//   for the server's close frame (at most WebSocketClient::kCloseWait) on
//   its own before TCP ends, so the connection may be destroyed right
//   after. Every other end of a socket (the server's close, a handshake
//   that timed out, a reconnect) closes it the same way.
// - An invocation that carries an invocation id is answered with a
//   completion once its handler has run, or with a completion holding an
//   error when no handler takes it; one without an id gets no answer.
// - The connection token and any query of the hub address never reach a log
//   or an error text: logged addresses lose their query, and server texts
//   that echo the token have it masked.
// - Pings go out every keepAliveInterval while open; any record from the
//   server restarts the server time-out.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/hub/HubProtocol.h"
#include "platform/hub/WebSocketClient.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace sx::hub {

inline constexpr const char* kHubErrorDomain = "HubConnection";
enum class HubErrorCode : int64_t {
    AddressRefused = 1,
    NegotiateFailed = 2,
    TransportFailed = 3,
    HandshakeFailed = 4,
    ServerTimeout = 5,
    ServerClosed = 6,
    StreamRefused = 7,
    ReconnectGaveUp = 8,
};

struct HubConnectionOptions {
    std::vector<std::chrono::milliseconds> reconnectDelays{
        std::chrono::milliseconds(0), std::chrono::seconds(2), std::chrono::seconds(10),
        std::chrono::seconds(30)};
    std::chrono::milliseconds keepAliveInterval{std::chrono::seconds(15)};
    std::chrono::milliseconds serverTimeout{std::chrono::seconds(30)};
    // Each of negotiate, WebSocket opening and handshake must finish within it.
    std::chrono::milliseconds stepTimeout{std::chrono::seconds(15)};
};

enum class HubConnectionState { Disconnected, Connecting, Connected, Reconnecting };

class HubConnection;

class HubConnectionDelegate {
public:
    virtual ~HubConnectionDelegate() = default;
    virtual void hubConnectionDidOpen(HubConnection& connection, const std::string& connectionId) {
        (void)connection, (void)connectionId;
    }
    virtual void hubConnectionDidFailToOpen(HubConnection& connection, const Error& error) {
        (void)connection, (void)error;
    }
    // error is null for a close without one.
    virtual void hubConnectionDidClose(HubConnection& connection, const Error* error) {
        (void)connection, (void)error;
    }
    virtual void hubConnectionWillReconnect(HubConnection& connection, const Error& error) {
        (void)connection, (void)error;
    }
    virtual void hubConnectionDidReconnect(HubConnection& connection,
                                           const std::string& connectionId) {
        (void)connection, (void)connectionId;
    }
};

class HubConnection final : public QObject {
    Q_OBJECT
public:
    // Called with the texts of an invocation of the target.
    using Handler = std::function<void(const std::vector<std::string>& arguments)>;

    explicit HubConnection(QUrl hubUrl, HubConnectionOptions options = {},
                           QObject* parent = nullptr);
    ~HubConnection() override;

    // Not owned; null silences the events.
    void setDelegate(HubConnectionDelegate* delegate) { delegate_ = delegate; }
    HubConnectionDelegate* delegate() const { return delegate_; }

    // Invocations of target must carry exactly argumentCount texts; others are
    // dropped with a warning, as are invocations of targets nobody handles.
    void on(const std::string& target, size_t argumentCount, Handler handler);

    // Does nothing unless disconnected.
    void start();
    void stop();

    HubConnectionState state() const { return state_; }
    // The id of the open connection as the server issued it; empty otherwise.
    const std::string& connectionId() const { return connectionId_; }
    const QUrl& hubUrl() const { return hubUrl_; }

    // An address for a log line: without query, fragment or user info.
    static QString loggableUrl(const QUrl& url);
    // Whether the client may connect to the address (see the rules above).
    static bool isAcceptableAddress(const QUrl& url, std::string* why = nullptr);

private:
    struct Route {
        size_t argumentCount = 0;
        Handler handler;
    };

    void beginAttempt();
    void negotiated(uint64_t attempt, QNetworkReply* reply);
    void socketConnected(uint64_t attempt);
    void socketText(uint64_t attempt, const QByteArray& text);
    void socketGone(uint64_t attempt, const QString& reason);
    void handleRecord(const QByteArray& record);
    void invoke(const HubMessage& message);
    void complete(const HubMessage& message, const std::optional<std::string>& error);
    void handshakeDone();
    void attemptFailed(HubErrorCode code, const std::string& reason);
    void connectionLost(HubErrorCode code, const std::string& reason);
    void scheduleReconnect();
    void finish(const Error* error);
    void teardown();
    void sendRecord(const QByteArray& record);
    Error makeError(HubErrorCode code, const std::string& reason) const;
    std::string masked(std::string text) const;

    QUrl hubUrl_;
    HubConnectionOptions options_;
    HubConnectionDelegate* delegate_ = nullptr;  // not owned
    std::map<std::string, Route> routes_;
    HubConnectionState state_ = HubConnectionState::Disconnected;
    std::string connectionId_;
    std::string connectionToken_;
    // Every attempt has a number; callbacks of an older one are ignored.
    uint64_t attempt_ = 0;
    bool handshaken_ = false;
    size_t nextDelay_ = 0;
    std::optional<Error> lastError_;
    HubRecordReader reader_;
    QNetworkAccessManager* network_ = nullptr;  // child
    QPointer<QNetworkReply> reply_;
    QPointer<WebSocketClient> socket_;
    QTimer pingTimer_;
    QTimer serverTimer_;
    QTimer stepTimer_;
    QTimer reconnectTimer_;
};

}  // namespace sx::hub
