/*
 * Drives one socket from TCP connect through the HTTP upgrade and the exchange of frames to the
 * closing handshake. The socket's signals move state_ forward: sendUpgrade writes the request,
 * readable collects the answer and then feeds reader_, and deliver turns the decoded events into
 * signals, pongs or the answer to a close. Every way to the Ended state leads through finish,
 * which cuts the socket's signals off and tells the owner at most once. Handlers may close or
 * delete the object while a signal is emitted, so code that goes on after an emit checks a
 * QPointer and state_ again.
 */
#include "platform/hub/WebSocketClient.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QThread>
#include <QtDebug>

namespace sx::hub {
namespace {

// Bounds how much is decoded before its messages are delivered, so a handler that aborts stops the
// reading within one chunk.
constexpr qint64 kReadChunk = 64 * 1024;

// The proof that the server understood the upgrade. The hash runs over the base64 text of the key
// as it was sent, not over the 16 random bytes behind it.
QByteArray acceptFor(const QByteArray& key) {
    return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                    QCryptographicHash::Sha1)
        .toBase64();
}

// Expects the token in lower case. A header value such as "keep-alive, Upgrade" contains the token
// "upgrade", which a comparison of the whole value would miss.
bool hasToken(const QByteArray& list, const QByteArray& token) {
    for (const QByteArray& item : list.split(','))
        if (item.trimmed().toLower() == token) return true;
    return false;
}

}  // namespace

WebSocketClient::WebSocketClient(size_t maxMessageBytes, QObject* parent)
    : QObject(parent), reader_(maxMessageBytes) {
    closeTimer_.setSingleShot(true);
    // A coarse timer may end the wait up to 5 % early.
    closeTimer_.setTimerType(Qt::PreciseTimer);
    connect(&closeTimer_, &QTimer::timeout, this, &WebSocketClient::closeWaitOver);
}

WebSocketClient::~WebSocketClient() {
    if (tcp_) {
        // Without this, abort would emit disconnected and run tcpGone on an object that is being
        // destroyed. The socket itself is a child and is deleted with it.
        disconnect(tcp_, nullptr, this, nullptr);
        tcp_->abort();
    }
}

void WebSocketClient::open(const QUrl& url) {
    if (state_ != State::Idle) return;
    url_ = url;
    state_ = State::Connecting;
    const QString scheme = url.scheme().toLower();
    // TLS is loaded only for an address that asks for it.
    QSslSocket* tls = scheme == QStringLiteral("wss") ? new QSslSocket(this) : nullptr;
    tcp_ = tls ? tls : new QTcpSocket(this);
    connect(tcp_, &QTcpSocket::readyRead, this, &WebSocketClient::readable);
    connect(tcp_, &QTcpSocket::disconnected, this, &WebSocketClient::tcpGone);
    connect(tcp_, &QTcpSocket::errorOccurred, this, &WebSocketClient::tcpError);
    if (tls) {
        // Waits for encrypted rather than connected, so that the request, with whatever its query
        // carries, is written only after the TLS handshake.
        connect(tls, &QSslSocket::encrypted, this, &WebSocketClient::sendUpgrade);
        tls->connectToHostEncrypted(url.host(), quint16(url.port(443)));
    } else if (scheme == QStringLiteral("ws")) {
        connect(tcp_, &QTcpSocket::connected, this, &WebSocketClient::sendUpgrade);
        tcp_->connectToHost(url.host(), quint16(url.port(80)));
    } else {
        // Told on a later turn, as every other failure to open is.
        QMetaObject::invokeMethod(
            this, [this] { finish(QStringLiteral("not a WebSocket address"), true); },
            Qt::QueuedConnection);
    }
}

// Builds the request from url_ and keeps the key in key_, because acceptAnswer needs it to check
// the server's proof.
void WebSocketClient::sendUpgrade() {
    if (state_ != State::Connecting) return;
    state_ = State::Upgrading;
    QByteArray nonce(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(nonce.begin(), nonce.end());
    key_ = nonce.toBase64();
    QByteArray target = url_.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) target = "/";
    if (url_.hasQuery()) target += '?' + url_.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = url_.host(QUrl::FullyEncoded).toLatin1();
    // An IPv6 address needs its brackets back to set it apart from the port: ::1 with port 5000
    // becomes [::1]:5000. The port is named only when the address gives one.
    if (host.contains(':')) host = '[' + host + ']';
    if (url_.port() != -1) host += ':' + QByteArray::number(url_.port());
    tcp_->write("GET " + target + " HTTP/1.1\r\nHost: " + host +
                "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key_ +
                "\r\nSec-WebSocket-Version: 13\r\n\r\n");
}

// The result counts the payload without the frame header, so an empty text gives 0 and stays
// distinct from the -1 of a closed socket.
qint64 WebSocketClient::sendText(QByteArrayView utf8) {
    if (state_ != State::Open) return -1;
    writeFrame(WebSocketOpcode::Text, utf8);
    return utf8.size();
}

void WebSocketClient::close(uint16_t code) {
    if (state_ == State::Closing || state_ == State::Ended) return;
    // No WebSocket exists yet, so there is no one to send a close frame to. This also ends a
    // socket that was never opened, and a later open() then does nothing.
    if (state_ != State::Open) {
        finish(QString(), false);
        return;
    }
    writeFrame(WebSocketOpcode::Close, encodeClosePayload(code));
    // Out now rather than on a later turn: the program may be quitting.
    tcp_->flush();
    closeSent_ = true;
    state_ = State::Closing;
    closeTimer_.start(kCloseWait);
}

void WebSocketClient::abort() {
    finish(QString(), false);
}

void WebSocketClient::closeAndDelete() {
    // Set before close(), which may run finish at once for a socket that has not opened; finish
    // reads the flag to decide on the deletion.
    deleteWhenEnded_ = true;
    // The application keeps the socket while it closes, so that it is
    // neither lost with its old owner nor leaked when the program ends.
    QCoreApplication* app = QCoreApplication::instance();
    // A QObject can only have a parent in its own thread. Without an application there the socket
    // has no parent and relies on deleteLater alone.
    setParent(app && app->thread() == thread() ? app : nullptr);
    // finish has already run and will not act a second time, so the deletion has to be asked for
    // here.
    if (state_ == State::Ended) {
        deleteLater();
        return;
    }
    close();
}

// Reads in a loop because one readyRead may stand for the upgrade answer and many frames. The
// conditions are tested again each turn, as deliver can end or delete the socket.
void WebSocketClient::readable() {
    QPointer<WebSocketClient> self(this);
    while (self && tcp_ && state_ != State::Ended && tcp_->bytesAvailable() > 0) {
        if (state_ == State::Upgrading) {
            if (!readAnswer()) return;
            continue;
        }
        if (state_ != State::Open && state_ != State::Closing) return;
        const QByteArray bytes = tcp_->read(kReadChunk);
        // After the server's close frame nothing it sends counts.
        if (closeReceived_) continue;
        reader_.feed(bytes);
        deliver();
    }
}

bool WebSocketClient::readAnswer() {
    // The 4 extra bytes leave room for the blank line after a head of exactly 16384 bytes, so at
    // most 16388 are held. An unfinished answer that gets past the check below has at most 16384,
    // so the next read can always take at least 4 more.
    answer_ += tcp_->read(kMaxAnswerBytes + 4 - answer_.size());
    const qsizetype end = answer_.indexOf("\r\n\r\n");
    if (end < 0) {
        if (answer_.size() > kMaxAnswerBytes)
            failConnection(0,
                           QStringLiteral("the hub's answer to the WebSocket upgrade is too long"));
        return false;
    }
    QString why;
    if (!acceptAnswer(answer_.left(end), &why)) {
        failConnection(0, why);
        return false;
    }
    // The server may send frames right behind its answer, and they can arrive in the same read.
    // They are kept apart here and fed to the reader after connected() has gone out.
    const QByteArray rest = answer_.mid(end + 4);
    answer_.clear();
    // Set before the signal, so that a handler of connected() can already call sendText.
    state_ = State::Open;
    QPointer<WebSocketClient> self(this);
    emit connected();
    if (!self || state_ == State::Ended) return false;
    if (!rest.isEmpty() && !closeReceived_) {
        reader_.feed(rest);
        deliver();
    }
    return self && state_ != State::Ended;
}

// Lines are split at the line feed alone; the carriage return left at each end goes with
// trimmed(). "HTTP/1.1 101 Switching Protocols" splits into parts of which the second, 101, is the
// status.
bool WebSocketClient::acceptAnswer(const QByteArray& head, QString* why) const {
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
    if (status.size() < 2 || !status[0].startsWith("HTTP/1.1")) {
        *why = QStringLiteral("the hub's answer to the WebSocket upgrade is not HTTP/1.1");
        return false;
    }
    if (status[1] != "101") {
        *why = QStringLiteral("the hub answered the WebSocket upgrade with HTTP %1")
                   .arg(QString::fromLatin1(status[1].left(3)));
        return false;
    }
    bool upgrade = false;
    bool connection = false;
    bool accepted = false;
    bool imposed = false;
    for (const QByteArray& raw : lines.mid(1)) {
        const qsizetype colon = raw.indexOf(':');
        if (colon < 0) continue;
        const QByteArray name = raw.left(colon).trimmed().toLower();
        const QByteArray value = raw.mid(colon + 1).trimmed();
        if (name == "upgrade") upgrade = value.toLower() == "websocket";
        if (name == "connection") connection = hasToken(value, "upgrade");
        if (name == "sec-websocket-accept") accepted = value == acceptFor(key_);
        // The request offered neither an extension nor a subprotocol, so a header that names one
        // refuses the answer whatever its value is.
        if (name == "sec-websocket-extensions" || name == "sec-websocket-protocol") imposed = true;
    }
    if (!upgrade || !connection || !accepted || imposed) {
        *why = QStringLiteral("the hub's answer does not accept the WebSocket upgrade");
        return false;
    }
    return true;
}

// Hands out events in the order they came. The reader's refusal is looked at only after the loop,
// so messages that were complete before the broken frame still reach the owner.
void WebSocketClient::deliver() {
    QPointer<WebSocketClient> self(this);
    for (const WebSocketEvent& event : reader_.takeEvents()) {
        if (!self || state_ == State::Ended || closeReceived_) return;
        switch (event.kind) {
            case WebSocketEvent::Kind::Text:
                if (state_ == State::Open) emit textMessageReceived(event.payload);
                break;
            case WebSocketEvent::Kind::Binary:
                if (state_ == State::Open) emit binaryMessageReceived(event.payload);
                break;
            case WebSocketEvent::Kind::Ping:
                // A close frame has to be the last frame we send, so pings that arrive after it go
                // unanswered.
                if (!closeSent_) writeFrame(WebSocketOpcode::Pong, event.payload);
                break;
            case WebSocketEvent::Kind::Pong:
                break;
            case WebSocketEvent::Kind::Close:
                closeFrameArrived(event);
                break;
        }
    }
    if (self && state_ != State::Ended && reader_.refused())
        failConnection(reader_.refusalCode(),
                       QStringLiteral("the hub broke the WebSocket framing: %1")
                           .arg(QString::fromStdString(reader_.refusal())));
}

void WebSocketClient::closeFrameArrived(const WebSocketEvent& event) {
    closeReceived_ = true;
    // Kept until TCP ends, when tcpGone builds the reason for disconnected() from them.
    peerCode_ = event.closeCode;
    peerReason_ = event.payload;
    if (!closeSent_) {
        // The answer carries the server's code; a close without one gets
        // an answer without one.
        writeFrame(WebSocketOpcode::Close,
                   event.closeCode ? encodeClosePayload(*event.closeCode) : QByteArray());
        closeSent_ = true;
    }
    state_ = State::Closing;
    // The server ends TCP first; the same bound keeps us from waiting for
    // ever on one that does not.
    if (!closeTimer_.isActive()) closeTimer_.start(kCloseWait);
}

// Callers make sure that tcp_ exists and the upgrade is done. Each frame gets a new random number,
// since a client has to mask every frame with a fresh key.
void WebSocketClient::writeFrame(WebSocketOpcode opcode, QByteArrayView payload) {
    tcp_->write(encodeClientFrame(opcode, payload, QRandomGenerator::global()->generate()));
}

// A code of 0 stands for a failure during the upgrade, when no close frame can be sent yet.
void WebSocketClient::failConnection(uint16_t code, const QString& reason) {
    qWarning("hub: the WebSocket to %s failed: %s", qPrintable(loggable()), qPrintable(reason));
    if (code != 0 && !closeSent_ && (state_ == State::Open || state_ == State::Closing)) {
        writeFrame(WebSocketOpcode::Close, encodeClosePayload(code));
        closeSent_ = true;
        // finish aborts TCP, which drops whatever is still buffered, so the close frame has to be
        // pushed out first.
        tcp_->flush();
    }
    finish(reason, true);
}

void WebSocketClient::tcpError() {
    // A server that ends TCP is told by tcpGone, which follows.
    if (!tcp_ || tcp_->error() == QAbstractSocket::RemoteHostClosedError) return;
    // The server's close has already settled why the socket ends; tcpGone or the timer finishes it
    // with that outcome instead of this error.
    if (state_ == State::Closing && closeReceived_) return;
    finish(tcp_->errorString(), true);
}

void WebSocketClient::tcpGone() {
    if (state_ == State::Ended) return;
    // The last messages or the server's close frame may still sit in the buffer when TCP ends.
    // They are read first, since a close frame among them changes the reason below.
    if (tcp_ && tcp_->bytesAvailable() > 0) {
        QPointer<WebSocketClient> self(this);
        readable();
        if (!self || state_ == State::Ended) return;
    }
    QString reason;
    if (closeReceived_) {
        reason = QStringLiteral("the hub closed the WebSocket");
        // The server's own text wins over its code. Code 1001 without a text gives "the hub closed
        // the WebSocket (1001)".
        if (!peerReason_.isEmpty())
            reason += QStringLiteral(": ") + QString::fromUtf8(peerReason_);
        else if (peerCode_)
            reason += QStringLiteral(" (%1)").arg(*peerCode_);
    } else if (state_ == State::Connecting || state_ == State::Upgrading) {
        reason = QStringLiteral("the hub ended the connection before the WebSocket opened");
    } else {
        reason = QStringLiteral("the connection to the hub was lost");
    }
    finish(reason, true);
}

void WebSocketClient::closeWaitOver() {
    if (state_ != State::Closing) return;
    if (!closeReceived_) {
        qWarning("hub: %s did not answer our close within %lld ms; the connection was dropped",
                 qPrintable(loggable()), static_cast<long long>(kCloseWait.count()));
        finish(QStringLiteral("the hub did not answer the close"), true);
        return;
    }
    // Both close frames went; a server that keeps TCP open past the bound
    // gets our end of it instead of its own.
    tcp_->disconnectFromHost();
    finish(QString(), true);
}

void WebSocketClient::finish(const QString& reason, bool tell) {
    if (state_ == State::Ended) return;
    // Set before anything else, so that a call to close() or abort() from a handler of
    // disconnected() finds the socket ended and returns.
    state_ = State::Ended;
    closeTimer_.stop();
    if (tcp_) {
        // Cut off before the abort, whose signals would otherwise come back through tcpError and
        // tcpGone.
        disconnect(tcp_, nullptr, this, nullptr);
        // A socket in ClosingState is spared: after disconnectFromHost in closeWaitOver it may
        // still be writing its buffer, and an abort would discard that.
        if (tcp_->state() != QAbstractSocket::UnconnectedState &&
            tcp_->state() != QAbstractSocket::ClosingState)
            tcp_->abort();
    }
    QPointer<WebSocketClient> self(this);
    if (tell) emit disconnected(reason);
    // A handler may have deleted the object during the signal. deleteLater rather than delete,
    // because callers further up the stack still use it.
    if (self && deleteWhenEnded_) deleteLater();
}

QString WebSocketClient::loggable() const {
    return url_.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString();
}

}  // namespace sx::hub
