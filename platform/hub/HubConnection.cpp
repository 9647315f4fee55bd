/*
 * Drives one hub connection as a state machine on Qt's event loop. An attempt runs from
 * beginAttempt through the negotiate reply and the WebSocket opening to the handshake; from then
 * on socketText splits frames into records and handleRecord passes invocations to their handlers.
 * Failures go to attemptFailed before the handshake and to connectionLost after it, and both drop
 * the transport before they schedule a retry or report an end. The attempt number, with reply_ and
 * socket_ being null, tells late callbacks that their attempt is over. Delegate and handler calls
 * may stop or destroy the object, so code that runs after them checks first.
 */
#include "platform/hub/HubConnection.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <QtDebug>

namespace sx::hub {
namespace {

// A frame may carry several records; each record keeps its own bound.
constexpr size_t kMaxMessageBytes = 4 * kMaxRecordBytes;

bool isLoopbackHost(const QString& host) {
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Trailing slashes go first so the tail joins with exactly one: "/hub/" and "/hub" both become
// "/hub/negotiate". The query stays on the URL.
QUrl withPath(QUrl url, const QString& tail) {
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    url.setPath(path + tail);
    return url;
}

}  // namespace

HubConnection::HubConnection(QUrl hubUrl, HubConnectionOptions options, QObject* parent)
    : QObject(parent),
      hubUrl_(std::move(hubUrl)),
      options_(std::move(options)),
      network_(new QNetworkAccessManager(this)) {
    pingTimer_.setInterval(options_.keepAliveInterval);
    // sendRecord restarts this timer, so a ping goes out after a full interval without sending
    // rather than at fixed times. With 15 s, a completion sent at 10 s moves the next ping to 25
    // s.
    connect(&pingTimer_, &QTimer::timeout, this, [this] { sendRecord(encodePing()); });
    serverTimer_.setSingleShot(true);
    connect(&serverTimer_, &QTimer::timeout, this, [this] {
        connectionLost(HubErrorCode::ServerTimeout,
                       "Server timeout elapsed without receiving a message from the server.");
    });
    stepTimer_.setSingleShot(true);
    // Covers the WebSocket opening and then the handshake; negotiate has its own transfer time-out
    // on the request. Since socket_ is already set during the opening, a WebSocket that does not
    // open in time is reported as HandshakeFailed too.
    connect(&stepTimer_, &QTimer::timeout, this, [this] {
        attemptFailed(
            handshaken_ ? HubErrorCode::TransportFailed
                        : (socket_ ? HubErrorCode::HandshakeFailed : HubErrorCode::NegotiateFailed),
            "no answer from the hub in time");
    });
    reconnectTimer_.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; a retry must wait at least
    // the delay it was given.
    reconnectTimer_.setTimerType(Qt::PreciseTimer);
    connect(&reconnectTimer_, &QTimer::timeout, this, [this] { beginAttempt(); });
}

// Teardown has to run here, while the child objects still exist: it detaches the socket and lets
// it finish its close, where ~QObject would simply delete it as a child. Unlike stop(), no hub
// close message is sent.
HubConnection::~HubConnection() {
    delegate_ = nullptr;
    teardown();
}

QString HubConnection::loggableUrl(const QUrl& url) {
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

// Writes to why on refusal only, and why may be null. beginAttempt asks this before each attempt,
// so a refused address causes no network traffic.
bool HubConnection::isAcceptableAddress(const QUrl& url, std::string* why) {
    auto refuse = [why](const char* text) {
        if (why) *why = text;
        return false;
    };
    if (!url.isValid() || url.host().isEmpty()) return refuse("the hub address is not a URL");
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("https")) return true;
    if (scheme == QStringLiteral("http"))
        return isLoopbackHost(url.host()) ? true
                                          : refuse("plain http is allowed to loopback hosts only");
    return refuse("the hub address is neither http nor https");
}

// A second registration of the same target replaces the first. Routes belong to the object, not to
// an attempt, so they survive reconnects and stop().
void HubConnection::on(const std::string& target, size_t argumentCount, Handler handler) {
    routes_[target] = Route{argumentCount, std::move(handler)};
}

// A refused address is reported before this returns: beginAttempt calls attemptFailed directly,
// and the delegate hears of the failure inside start().
void HubConnection::start() {
    if (state_ != HubConnectionState::Disconnected) return;
    state_ = HubConnectionState::Connecting;
    beginAttempt();
}

void HubConnection::stop() {
    // The close message must go out before teardown, which lets go of the socket; sendRecord would
    // then do nothing.
    if (state_ == HubConnectionState::Connected) sendRecord(encodeClose(std::nullopt, false));
    teardown();
    reconnectTimer_.stop();
    state_ = HubConnectionState::Disconnected;
}

// Serves both the first opening and each retry. It leaves state_ alone, because Connecting or
// Reconnecting decides later how success and failure are reported.
void HubConnection::beginAttempt() {
    teardown();
    ++attempt_;
    std::string why;
    if (!isAcceptableAddress(hubUrl_, &why)) {
        attemptFailed(HubErrorCode::AddressRefused, why);
        return;
    }
    QUrl url = withPath(hubUrl_, QStringLiteral("/negotiate"));
    QUrlQuery query(url);
    // Removed before it is added, so a hub address that already carries a negotiateVersion does
    // not send two.
    query.removeAllQueryItems(QStringLiteral("negotiateVersion"));
    query.addQueryItem(QStringLiteral("negotiateVersion"), QStringLiteral("1"));
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("text/plain;charset=UTF-8"));
    // A redirect is not followed, so the request stays at the address that was checked. A 302
    // arrives in negotiated as a status other than 200 and fails the attempt.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(int(options_.stepTimeout.count()));
    reply_ = network_->post(request, QByteArray());
    const uint64_t attempt = attempt_;
    QNetworkReply* reply = reply_;
    connect(reply, &QNetworkReply::finished, this,
            [this, attempt, reply] { negotiated(attempt, reply); });
}

void HubConnection::negotiated(uint64_t attempt, QNetworkReply* reply) {
    // Comes before the staleness check so that a reply nobody wants any more is released too.
    reply->deleteLater();
    if (attempt != attempt_ || reply != reply_) return;
    reply_ = nullptr;
    // Without an HTTP answer the attribute is unset and reads as 0, which picks the network error
    // text below.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        // Qt's text for an HTTP failure quotes the whole address; the status
        // says enough without it.
        attemptFailed(HubErrorCode::NegotiateFailed,
                      status != 0 ? "negotiate answered HTTP " + std::to_string(status)
                                  : "negotiate failed: " + reply->errorString().toStdString());
        return;
    }
    // Bounds what is taken from the body. The one extra byte keeps a body over the limit
    // distinguishable from one of exactly the limit.
    const QByteArray body = reply->read(qint64(kMaxRecordBytes) + 1);
    std::string why;
    const auto negotiate = parseNegotiateReply(body, &why);
    if (!negotiate) {
        attemptFailed(HubErrorCode::NegotiateFailed, "negotiate refused: " + why);
        return;
    }
    connectionId_ = negotiate->connectionId;
    connectionToken_ = negotiate->connectionToken;

    // Starts again from the hub address, so the path has no "/negotiate". The scheme here can only
    // be https or http, as isAcceptableAddress let nothing else through.
    QUrl url = hubUrl_;
    url.setScheme(hubUrl_.scheme().toLower() == QStringLiteral("https") ? QStringLiteral("wss")
                                                                        : QStringLiteral("ws"));
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("id"));
    query.addQueryItem(QStringLiteral("id"), QString::fromStdString(connectionToken_));
    url.setQuery(query);

    // Parented to the connection until it is let go of, and then left to
    // finish its close by itself (see teardown).
    auto* socket = new WebSocketClient(kMaxMessageBytes, this);
    socket_ = socket;
    // A new reader, so that nothing buffered from an earlier socket is joined to the first record
    // of this one.
    reader_ = HubRecordReader();
    handshaken_ = false;
    connect(socket, &WebSocketClient::connected, this,
            [this, attempt] { socketConnected(attempt); });
    connect(socket, &WebSocketClient::textMessageReceived, this,
            [this, attempt](const QByteArray& text) { socketText(attempt, text); });
    connect(socket, &WebSocketClient::binaryMessageReceived, this,
            [this, attempt](const QByteArray&) {
                if (attempt != attempt_) return;
                qWarning("hub: a binary frame from %s was dropped; the JSON protocol sends text",
                         qPrintable(loggableUrl(hubUrl_)));
            });
    connect(socket, &WebSocketClient::disconnected, this,
            [this, attempt, socket](const QString& reason) {
                if (socket == socket_) socketGone(attempt, reason);
            });
    stepTimer_.start(options_.stepTimeout);
    socket->open(url);
}

void HubConnection::socketConnected(uint64_t attempt) {
    if (attempt != attempt_ || !socket_) return;
    // Restarts the step timer: the handshake gets a full stepTimeout of its own instead of what
    // the opening left over.
    stepTimer_.start(options_.stepTimeout);
    sendRecord(encodeHandshakeRequest());
}

void HubConnection::socketText(uint64_t attempt, const QByteArray& text) {
    if (attempt != attempt_ || !socket_) return;
    // Before the handshake the step timer is in charge and the server timer must stay off, since
    // its expiry would report a lost connection that was never open.
    if (handshaken_) serverTimer_.start(options_.serverTimeout);
    if (!reader_.feed(text)) {
        const std::string reason =
            "a record from the hub grew past " + std::to_string(kMaxRecordBytes) + " bytes";
        if (handshaken_)
            connectionLost(HubErrorCode::StreamRefused, reason);
        else
            attemptFailed(HubErrorCode::HandshakeFailed, reason);
        return;
    }
    // self is tested first in the loop because a handler or delegate may have deleted this object,
    // and reading attempt_ would then touch freed memory.
    QPointer<HubConnection> self(this);
    for (const QByteArray& record : reader_.takeRecords()) {
        // A record may end this attempt (a close, a refused handshake) or
        // the delegate may stop us; the rest of the frame belongs to nobody.
        if (!self || attempt != attempt_ || !socket_) return;
        handleRecord(record);
    }
}

// The first record of a socket is taken as the handshake response. Records that follow it in the
// same frame are already treated as messages, because handshakeDone has set handshaken_ by then.
void HubConnection::handleRecord(const QByteArray& record) {
    if (!handshaken_) {
        std::string error;
        if (!parseHandshakeResponse(record, &error)) {
            attemptFailed(HubErrorCode::HandshakeFailed, "handshake refused: " + error);
            return;
        }
        handshakeDone();
        return;
    }
    std::string why;
    const auto message = parseHubMessage(record, &why);
    // An unreadable record costs only itself; the connection stays up.
    if (!message) {
        qWarning("hub: a record from %s was dropped: %s", qPrintable(loggableUrl(hubUrl_)),
                 why.c_str());
        return;
    }
    switch (message->type) {
        case HubMessageType::Invocation:
            invoke(*message);
            return;
        case HubMessageType::Close: {
            const std::string reason = message->error.value_or("");
            if (message->allowReconnect) {
                connectionLost(HubErrorCode::ServerClosed,
                               reason.empty() ? "the server closed the connection" : reason);
                return;
            }
            // Leaves socket_ null, which ends the record loop in socketText although attempt_ has
            // not changed.
            teardown();
            if (message->error) {
                const Error error = makeError(HubErrorCode::ServerClosed, *message->error);
                finish(&error);
            } else {
                finish(nullptr);
            }
            return;
        }
        default:
            // Pings only keep the time-out from running out, which receiving did.
            return;
    }
}

void HubConnection::invoke(const HubMessage& message) {
    const auto route = routes_.find(message.target);
    if (route == routes_.end()) {
        qWarning("hub: no handler for the hub method \"%s\"; the invocation was dropped",
                 message.target.c_str());
        complete(message, "the client has no method \"" + message.target + "\"");
        return;
    }
    // Stops at the first argument that is not a string, so the sizes differ below. For a route of
    // one text, the arguments "a", 5 yield one text, which matches the route but not the two
    // arguments, and the call is refused.
    std::vector<std::string> texts;
    for (const auto& argument : message.arguments) {
        if (!argument.isString) break;
        texts.push_back(argument.text);
    }
    const size_t expected = route->second.argumentCount;
    if (texts.size() != message.arguments.size() || texts.size() != expected) {
        qWarning("hub: \"%s\" came with %zu arguments where %zu texts were expected; dropped",
                 message.target.c_str(), message.arguments.size(), expected);
        complete(message, "the client's method \"" + message.target + "\" takes " +
                              std::to_string(expected) + " texts");
        return;
    }
    // The handler may remove the route or the connection; it runs on a copy.
    const Handler handler = route->second.handler;
    // Remembered so that a handler which stops and restarts the connection does not get its
    // completion sent on another attempt's socket.
    const uint64_t attempt = attempt_;
    QPointer<HubConnection> self(this);
    if (handler) handler(texts);
    // A handler that stopped the connection leaves nobody to answer to.
    if (self && attempt == attempt_ && socket_) complete(message, std::nullopt);
}

void HubConnection::complete(const HubMessage& message, const std::optional<std::string>& error) {
    if (message.invocationId) sendRecord(encodeCompletion(*message.invocationId, error));
}

// The state before the change decides between "reconnected" and "opened", so it is read before
// state_ becomes Connected. The delegate call comes last, as it may destroy this object.
void HubConnection::handshakeDone() {
    handshaken_ = true;
    stepTimer_.stop();
    // The next loss starts again from the first delay, and an error of an earlier loss is not
    // carried into a later give-up.
    nextDelay_ = 0;
    lastError_.reset();
    pingTimer_.start(options_.keepAliveInterval);
    serverTimer_.start(options_.serverTimeout);
    const bool reconnected = state_ == HubConnectionState::Reconnecting;
    state_ = HubConnectionState::Connected;
    if (reconnected) {
        qInfo("connectionDidReconnect");
        if (delegate_) delegate_->hubConnectionDidReconnect(*this, connectionId_);
    } else if (delegate_) {
        delegate_->hubConnectionDidOpen(*this, connectionId_);
    }
}

void HubConnection::socketGone(uint64_t attempt, const QString& reason) {
    if (attempt != attempt_ || !socket_) return;
    const std::string text = reason.isEmpty() ? "the WebSocket closed" : reason.toStdString();
    if (handshaken_)
        connectionLost(HubErrorCode::TransportFailed, text);
    else
        attemptFailed(HubErrorCode::TransportFailed, text);
}

// While reconnecting, a failed attempt is not told to the delegate; it is kept in lastError_ and
// uses up the next delay. Otherwise the opening has failed and the state returns to Disconnected.
void HubConnection::attemptFailed(HubErrorCode code, const std::string& reason) {
    teardown();
    // Makes callbacks that still hold the old number stale at once, without waiting for the next
    // beginAttempt.
    ++attempt_;
    const Error error = makeError(code, reason);
    qWarning("hub: connecting to %s failed: %s", qPrintable(loggableUrl(hubUrl_)),
             error.failureReason().c_str());
    if (state_ == HubConnectionState::Reconnecting) {
        lastError_ = error;
        scheduleReconnect();
        return;
    }
    state_ = HubConnectionState::Disconnected;
    if (delegate_) delegate_->hubConnectionDidFailToOpen(*this, error);
}

void HubConnection::connectionLost(HubErrorCode code, const std::string& reason) {
    teardown();
    ++attempt_;
    const Error error = makeError(code, reason);
    if (options_.reconnectDelays.empty()) {
        finish(&error);
        return;
    }
    state_ = HubConnectionState::Reconnecting;
    nextDelay_ = 0;
    lastError_ = error;
    qInfo("connectionWillReconnect: %s", error.failureReason().c_str());
    QPointer<HubConnection> self(this);
    if (delegate_) delegate_->hubConnectionWillReconnect(*this, error);
    // The delegate may have destroyed the connection, or called stop(), in which case no retry may
    // be scheduled.
    if (!self || state_ != HubConnectionState::Reconnecting) return;
    scheduleReconnect();
}

// nextDelay_ counts the delays used since the loss. With the default 0, 2, 10 and 30 s, the
// failure of the fourth attempt finds it at 4 and gives up, with the last attempt's error attached
// as the underlying one.
void HubConnection::scheduleReconnect() {
    if (nextDelay_ >= options_.reconnectDelays.size()) {
        Error error = makeError(HubErrorCode::ReconnectGaveUp,
                                "reconnecting gave up after " +
                                    std::to_string(options_.reconnectDelays.size()) + " attempts");
        if (lastError_)
            error.userInfo[Error::kUnderlyingErrorKey] = std::make_shared<Error>(*lastError_);
        finish(&error);
        return;
    }
    reconnectTimer_.start(options_.reconnectDelays[nextDelay_++]);
}

// Safe to reach after a teardown, since a second one finds nothing left to release. The delegate
// call must stay the last statement because it may delete this object.
void HubConnection::finish(const Error* error) {
    teardown();
    reconnectTimer_.stop();
    state_ = HubConnectionState::Disconnected;
    if (error) qInfo("connectionDidClose: %s", error->failureReason().c_str());
    if (delegate_) delegate_->hubConnectionDidClose(*this, error);
}

// Drops the transport but leaves state_, attempt_, the reconnect timer and connectionToken_ to the
// callers. The token has to survive, as attemptFailed and connectionLost build their masked error
// text after this call.
void HubConnection::teardown() {
    stepTimer_.stop();
    pingTimer_.stop();
    serverTimer_.stop();
    if (reply_) {
        QNetworkReply* reply = reply_;
        reply_ = nullptr;
        // Disconnected before abort(), which emits finished at once and would otherwise call back
        // into negotiated.
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
    if (socket_) {
        // The socket closes as a handshake, in its own time; nothing of it
        // reaches this connection any more.
        WebSocketClient* socket = socket_;
        socket_ = nullptr;
        disconnect(socket, nullptr, this, nullptr);
        socket->closeAndDelete();
    }
    handshaken_ = false;
    connectionId_.clear();
}

void HubConnection::sendRecord(const QByteArray& record) {
    if (!socket_) return;
    const qint64 sent = socket_->sendText(record);
    if (sent != record.size())
        qWarning("hub: a record to %s was not sent in full (%lld of %lld bytes)",
                 qPrintable(loggableUrl(hubUrl_)), static_cast<long long>(sent),
                 static_cast<long long>(record.size()));
    // The handshake request is sent while handshaken_ is false and so does not start the pings.
    if (handshaken_) pingTimer_.start(options_.keepAliveInterval);
}

Error HubConnection::makeError(HubErrorCode code, const std::string& reason) const {
    const std::string text = masked(reason);
    Error error(kHubErrorDomain, int64_t(code), text);
    error.userInfo[Error::kLocalizedDescriptionKey] = text;
    return error;
}

std::string HubConnection::masked(std::string text) const {
    if (connectionToken_.empty()) return text;
    // The search resumes after the three asterisks just written, so replacement text is not
    // searched again. With token "abc", "id=abc&x=abc" is changed at 3, searched on from 6 and
    // changed at 9, giving "id=***&x=***". An empty token returns early because it would match at
    // each position.
    for (size_t at = text.find(connectionToken_); at != std::string::npos;
         at = text.find(connectionToken_, at + 3))
        text.replace(at, connectionToken_.size(), "***");
    return text;
}

}  // namespace sx::hub
