/*
 * Speaks the server side of one WebSocket connection over a QTcpSocket and logs the frames of both
 * directions to a shared wire log. The constructor finishes the HTTP upgrade; after that, incoming
 * bytes collect in buffer_, takeFrame cuts whole frames from them, and frameArrived joins text
 * fragments, answers pings and follows the close handshake. The flags closeSent_, closeReceived_,
 * hubEnded_ and gone_ record how far the ending has come, and keep a close frame or an end from
 * being sent or logged twice. Two timers cover the delayed answer to a client's close and the wait
 * for a client that does not answer the hub's.
 */
#include "tests/support/TestHubSocket.h"

#include <QCryptographicHash>
#include <QTcpSocket>
#include <QtEndian>

#include <utility>

namespace sx::test {
namespace {

// Opcodes as RFC 6455 numbers them; those from 8 up are control frames.
constexpr int kOpContinuation = 0x0;
constexpr int kOpText = 0x1;
constexpr int kOpBinary = 0x2;
constexpr int kOpClose = 0x8;
constexpr int kOpPing = 0x9;
constexpr int kOpPong = 0xA;
// Nothing the hub client sends comes near it; a larger length is a broken frame.
constexpr quint64 kMaxFrameBytes = 4 * 1024 * 1024;

WireEvent::Kind kindOf(int opcode) {
    switch (opcode) {
        case kOpContinuation:
            return WireEvent::Kind::Continuation;
        case kOpText:
            return WireEvent::Kind::Text;
        case kOpBinary:
            return WireEvent::Kind::Binary;
        case kOpClose:
            return WireEvent::Kind::Close;
        case kOpPing:
            return WireEvent::Kind::Ping;
        case kOpPong:
            return WireEvent::Kind::Pong;
        default:
            // An unknown opcode is logged as a bad frame, but the connection stays up.
            return WireEvent::Kind::BadFrame;
    }
}

}  // namespace

QString WireEvent::describe() const {
    switch (kind) {
        case Kind::ClientEnded:
            return QStringLiteral("client ended");
        case Kind::HubEnded:
            return QStringLiteral("hub ended");
        default:
            break;
    }
    // Indexed by the kind's number, so the order must follow the enum's. The two ended kinds have
    // no entry here and have returned above.
    static const char* const names[] = {"text", "binary", "continuation", "close",
                                        "ping", "pong",   "bad frame"};
    QString text =
        QString::fromLatin1(fromClient ? "in " : "out ") + QString::fromLatin1(names[int(kind)]);
    if (kind == Kind::Close)
        return text + QLatin1Char(' ') +
               (closeCode < 0 ? QStringLiteral("without code") : QString::number(closeCode));
    if (kind == Kind::Text || kind == Kind::Continuation) {
        QByteArray shown = payload;
        // Drops the record separator byte, which would not print.
        shown.replace('\x1e', "");
        text += QLatin1Char(' ') + QString::fromUtf8(shown);
    }
    return text;
}

// Takes over a socket whose upgrade request has already been read; key is the client's
// Sec-WebSocket-Key. The reply proves the key was seen: the SHA-1 of the key followed by the
// protocol's fixed GUID, in Base64.
TestHubSocket::TestHubSocket(QTcpSocket* socket, const QByteArray& key, int connection,
                             std::shared_ptr<WireLog> wire, QObject* parent)
    : QObject(parent), socket_(socket), connection_(connection), wire_(std::move(wire)) {
    socket->setParent(this);
    replyTimer_.setSingleShot(true);
    connect(&replyTimer_, &QTimer::timeout, this, [this] {
        sendClose(replyCode_);
        endTcp();
    });
    giveUpTimer_.setSingleShot(true);
    connect(&giveUpTimer_, &QTimer::timeout, this, &TestHubSocket::endTcp);
    connect(socket, &QTcpSocket::readyRead, this, &TestHubSocket::readable);
    connect(socket, &QTcpSocket::disconnected, this, &TestHubSocket::tcpGone);

    const QByteArray accept = QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                                       QCryptographicHash::Sha1)
                                  .toBase64();
    socket->write(
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Accept: " +
        accept + "\r\n\r\n");
    // Frames may have arrived together with the request, before readyRead was connected, and no
    // new signal would announce them.
    if (socket->bytesAvailable() > 0) readable();
}

TestHubSocket::~TestHubSocket() {
    // The log may be read after the hub is gone, but nothing is added now.
    if (socket_) {
        // Disconnected first, because abort() can emit disconnected at once, which would run
        // tcpGone, log an event and emit ended from a half-destroyed object.
        disconnect(socket_, nullptr, this, nullptr);
        socket_->abort();
    }
}

bool TestHubSocket::isOpen() const {
    return socket_ && !gone_ && !closeSent_ && !closeReceived_;
}

void TestHubSocket::sendText(const QByteArray& utf8) {
    // Text after the hub's close frame is dropped silently, as the protocol allows no data after
    // it.
    if (!socket_ || gone_ || closeSent_) return;
    sendFrame(kOpText, utf8);
}

// If the client's close is already in, this one completes the handshake and TCP ends. Otherwise
// the client gets closeWait to answer before giveUpTimer_ ends the connection.
void TestHubSocket::close(uint16_t code) {
    if (!socket_ || gone_ || closeSent_) return;
    sendClose(code);
    if (closeReceived_)
        endTcp();
    else
        giveUpTimer_.start(closeWait);
}

void TestHubSocket::abort() {
    if (!socket_ || gone_) return;
    // Set before the socket goes down, so that tcpGone does not log the end as the client's.
    hubEnded_ = true;
    log(WireEvent::Kind::HubEnded, false);
    socket_->abort();
}

void TestHubSocket::readable() {
    if (!socket_) return;
    buffer_ += socket_->readAll();
    // A receiver of textReceived may delete this object, so the loop checks that it still exists
    // before touching a member. One read can hold several frames; an incomplete one stays in
    // buffer_ for the next.
    QPointer<TestHubSocket> self(this);
    while (self && !gone_ && takeFrame()) {
    }
}

// Takes one frame off the front of buffer_. False means either that more bytes are needed, with
// the buffer left as it was, or that the frame was broken and the connection has been aborted.
bool TestHubSocket::takeFrame() {
    if (buffer_.size() < 2) return false;
    const auto b0 = uchar(buffer_[0]);
    const auto b1 = uchar(buffer_[1]);
    qsizetype header = 2;
    // Up to 125 this is the length itself; 126 and 127 announce a big-endian length in the next 2
    // or 8 bytes.
    quint64 length = b1 & 0x7f;
    if (length == 126) {
        if (buffer_.size() < 4) return false;
        length = qFromBigEndian<quint16>(buffer_.constData() + 2);
        header = 4;
    } else if (length == 127) {
        if (buffer_.size() < 10) return false;
        length = qFromBigEndian<quint64>(buffer_.constData() + 2);
        header = 10;
    }
    const bool masked = b1 & 0x80;
    // Checked before waiting for the payload, so an oversized length is refused at once and not
    // buffered for.
    if (!masked || (b0 & 0x70) || length > kMaxFrameBytes) {
        // A client must mask every frame and uses no extension.
        log(WireEvent::Kind::BadFrame, true, buffer_.left(16));
        buffer_.clear();
        sendClose(1002);
        abort();
        return false;
    }
    // The 4 are the mask bytes: a 2-byte text needs 2 + 4 + 2 = 8 bytes in all.
    if (quint64(buffer_.size()) < quint64(header) + 4 + length) return false;
    const QByteArray mask = buffer_.mid(header, 4);
    QByteArray payload = buffer_.mid(header + 4, qsizetype(length));
    for (qsizetype i = 0; i < payload.size(); ++i) payload[i] = char(payload[i] ^ mask[i % 4]);
    // Removed before the frame is handled, since handling it can run receivers' code. No member is
    // touched afterwards.
    buffer_.remove(0, header + 4 + qsizetype(length));
    frameArrived(b0 & 0x0f, b0 & 0x80, std::move(payload));
    return true;
}

void TestHubSocket::frameArrived(int opcode, bool final, QByteArray payload) {
    if (opcode == kOpClose) {
        // A close frame may be empty; -1 marks one without a code, which is answered with 1000.
        // Otherwise the client's own code is sent back.
        const int code = payload.size() >= 2 ? qFromBigEndian<quint16>(payload.constData()) : -1;
        log(WireEvent::Kind::Close, true, payload.mid(2), code);
        closeReceived_ = true;
        // The hub closed first and this is the client's answer, so the handshake is complete.
        if (closeSent_) {
            endTcp();
            return;
        }
        replyCode_ = code >= 0 ? uint16_t(code) : 1000;
        // Without closeReply_ the client's close stays unanswered, which lets a test see how the
        // client copes.
        if (closeReply_) replyTimer_.start(*closeReply_);
        return;
    }
    log(kindOf(opcode), true, payload);
    switch (opcode) {
        case kOpText:
            message_ = payload;
            // The message is emptied before the signal, so nothing needs this object afterwards. A
            // first frame "Hel" and a final continuation "lo" come out as one "Hello"; a ping
            // between them leaves message_ alone.
            if (final) emit textReceived(std::exchange(message_, {}));
            return;
        case kOpContinuation:
            message_ += payload;
            if (final) emit textReceived(std::exchange(message_, {}));
            return;
        case kOpPing:
            if (!closeSent_) sendFrame(kOpPong, payload);
            return;
        default:
            return;
    }
}

// Writes a single unfragmented, unmasked frame, as a server must. A 300-byte payload gets the
// length bytes 126, 0x01, 0x2C. Callers check socket_ first.
void TestHubSocket::sendFrame(int opcode, const QByteArray& payload) {
    QByteArray frame;
    frame.append(char(0x80 | opcode));
    if (payload.size() < 126) {
        frame.append(char(payload.size()));
    } else if (payload.size() <= 0xffff) {
        frame.append(char(126));
        char length[2];
        qToBigEndian<quint16>(quint16(payload.size()), length);
        frame.append(length, 2);
    } else {
        frame.append(char(127));
        char length[8];
        qToBigEndian<quint64>(quint64(payload.size()), length);
        frame.append(length, 8);
    }
    frame.append(payload);
    if (opcode == kOpClose)
        log(WireEvent::Kind::Close, false, payload.mid(2),
            payload.size() >= 2 ? qFromBigEndian<quint16>(payload.constData()) : -1);
    else
        log(kindOf(opcode), false, payload);
    socket_->write(frame);
}

void TestHubSocket::sendClose(uint16_t code) {
    // Lets a reply timer that fires after close() do no harm: the hub's close frame goes out once.
    if (closeSent_ || !socket_) return;
    char payload[2];
    qToBigEndian<quint16>(code, payload);
    sendFrame(kOpClose, QByteArray(payload, 2));
    closeSent_ = true;
}

void TestHubSocket::endTcp() {
    if (!socket_ || gone_ || hubEnded_) return;
    hubEnded_ = true;
    log(WireEvent::Kind::HubEnded, false);
    // Unlike abort(), this lets bytes already written go out first, so a close frame queued just
    // before still reaches the client.
    socket_->disconnectFromHost();
}

void TestHubSocket::tcpGone() {
    if (gone_) return;
    // Frames still unread are handled before gone_ is set, because the loop in readable stops at
    // gone_. They therefore stand in the log ahead of the end.
    if (socket_ && socket_->bytesAvailable() > 0) readable();
    gone_ = true;
    replyTimer_.stop();
    giveUpTimer_.stop();
    if (!hubEnded_) log(WireEvent::Kind::ClientEnded, true);
    emit ended();
}

void TestHubSocket::log(WireEvent::Kind kind, bool fromClient, QByteArray payload, int closeCode) {
    // Connections can share one log; the connection number tells their events apart, and the order
    // of appending is the order of events.
    wire_->push_back(WireEvent{connection_, fromClient, kind, std::move(payload), closeCode,
                               std::chrono::steady_clock::now()});
}

}  // namespace sx::test
