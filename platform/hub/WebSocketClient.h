#pragma once
// A WebSocket client (RFC 6455) over one TCP or TLS connection, for the hub
// connection. It is ours because a close must be a handshake the server
// sees through: Qt's client ends TCP as soon as its own close frame is out,
// so it can never wait for the server's answer.
//
// Rules:
// - open(): ws:// or wss://, TLS with the system's certificate checks. The
//   server's answer must be 101, upgrade to websocket and accept our key,
//   within kMaxAnswerBytes; it may not impose an extension or subprotocol.
// - disconnected(reason) comes exactly once when the socket ends by itself
//   (the server's close, a lost or refused connection, a broken stream),
//   and nothing comes after it. Calls of the owner (close, abort) never
//   emit it from inside themselves.
// - close(): anything sent before goes out first, then our close frame;
//   then the socket waits for the server's close frame and the server's end
//   of TCP, at most kCloseWait in all, before it ends TCP itself. A close
//   frame from the server is answered with its code, and the same wait
//   follows. Messages that arrive after either close frame are dropped.
// - Pings are answered with pongs. A stream the frame reader refuses fails
//   the connection: a close frame with the refusal's code, then TCP ends.
// - closeAndDelete() lets the socket finish its close on its own, owned by
//   the application meanwhile, so that it outlives the object that used it.
// - Logged addresses lose their query (it carries the connection token).

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/hub/WebSocketFrames.h"

class QTcpSocket;

namespace sx::hub {

class WebSocketClient final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kCloseWait{2000};
    static constexpr qsizetype kMaxAnswerBytes = 16 * 1024;

    explicit WebSocketClient(size_t maxMessageBytes, QObject* parent = nullptr);
    ~WebSocketClient() override;

    // Once per socket.
    void open(const QUrl& url);
    // The upgrade is done and no close frame has gone either way.
    bool isOpen() const { return state_ == State::Open; }
    // Bytes of utf8 handed to TCP, or -1 when the socket is not open.
    qint64 sendText(QByteArrayView utf8);
    // Starts our closing handshake; a socket that has not opened yet is
    // dropped at once.
    void close(uint16_t code = kCloseNormal);
    // Ends TCP at once, without a close frame.
    void abort();
    // close(), then deletes itself once the socket has ended.
    void closeAndDelete();

signals:
    void connected();
    void textMessageReceived(const QByteArray& utf8);
    void binaryMessageReceived(const QByteArray& data);
    void disconnected(const QString& reason);

private:
    enum class State { Idle, Connecting, Upgrading, Open, Closing, Ended };

    void sendUpgrade();
    void readable();
    bool readAnswer();
    bool acceptAnswer(const QByteArray& head, QString* why) const;
    void deliver();
    void closeFrameArrived(const WebSocketEvent& event);
    void writeFrame(WebSocketOpcode opcode, QByteArrayView payload);
    void failConnection(uint16_t code, const QString& reason);
    void tcpError();
    void tcpGone();
    void closeWaitOver();
    void finish(const QString& reason, bool tell);
    QString loggable() const;

    State state_ = State::Idle;
    QUrl url_;
    QTcpSocket* tcp_ = nullptr;  // child; a QSslSocket for wss
    QByteArray key_;
    QByteArray answer_;
    WebSocketFrameReader reader_;
    bool closeSent_ = false;
    bool closeReceived_ = false;
    std::optional<uint16_t> peerCode_;
    QByteArray peerReason_;
    bool deleteWhenEnded_ = false;
    QTimer closeTimer_;
};

}  // namespace sx::hub
