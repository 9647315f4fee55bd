#pragma once
// The server end of one WebSocket of the test hub, written from RFC 6455
// without Qt's WebSocket classes, so that the hub sees the client's frames
// as they are on the wire. Every frame either way and the end of TCP go
// into one shared log in order, with the time each happened; a client
// frame that breaks the framing rules (unmasked, reserved bits) is logged
// as bad and fails the connection.
//
// Closing as a strict server does it: a close frame from the client is
// answered with the same code (at once, after a chosen delay, or never),
// and then the hub ends TCP itself; a close the hub starts waits for the
// client's close frame, at most closeWait, before the hub ends TCP.
//
// Everything runs on the thread that made it.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QTcpSocket;

namespace sx::test {

struct WireEvent {
    enum class Kind {
        Text,
        Binary,
        Continuation,
        Close,
        Ping,
        Pong,
        BadFrame,
        ClientEnded,
        HubEnded
    };
    int connection = 0;       // the hub's sockets in the order they opened, from 0
    bool fromClient = false;  // frames: which way it went
    Kind kind = Kind::Text;
    QByteArray payload;  // unmasked; a close frame's reason
    int closeCode = -1;  // close frames: the code, -1 without one
    std::chrono::steady_clock::time_point at;

    // "in text {...}", "out close 1000", "client ended", "hub ended", ...
    QString describe() const;
};

using WireLog = std::vector<WireEvent>;

class TestHubSocket : public QObject {
    Q_OBJECT
public:
    // Takes over socket, whose upgrade request has been read, and answers
    // it with 101 for the client's key.
    TestHubSocket(QTcpSocket* socket, const QByteArray& key, int connection,
                  std::shared_ptr<WireLog> wire, QObject* parent);
    ~TestHubSocket() override;

    // No close frame either way yet and TCP still there.
    bool isOpen() const;
    void sendText(const QByteArray& utf8);
    // Starts the closing handshake from the hub's side.
    void close(uint16_t code);
    // Ends TCP at once, without a close frame.
    void abort();
    // How a close frame the client starts with is answered: after delay, or
    // never (nullopt), in which case the hub waits for the client to end TCP.
    void setCloseReply(std::optional<std::chrono::milliseconds> delay) { closeReply_ = delay; }

    static constexpr std::chrono::milliseconds closeWait{2000};

signals:
    void textReceived(const QByteArray& utf8);
    // TCP is gone, whoever ended it.
    void ended();

private:
    void readable();
    bool takeFrame();
    void frameArrived(int opcode, bool final, QByteArray payload);
    void sendFrame(int opcode, const QByteArray& payload);
    void sendClose(uint16_t code);
    void endTcp();
    void tcpGone();
    void log(WireEvent::Kind kind, bool fromClient, QByteArray payload = {}, int closeCode = -1);

    QPointer<QTcpSocket> socket_;
    int connection_ = 0;
    std::shared_ptr<WireLog> wire_;
    QByteArray buffer_;
    QByteArray message_;
    bool closeSent_ = false;
    bool closeReceived_ = false;
    bool hubEnded_ = false;
    bool gone_ = false;
    std::optional<std::chrono::milliseconds> closeReply_{std::chrono::milliseconds(0)};
    QTimer replyTimer_;
    QTimer giveUpTimer_;
    uint16_t replyCode_ = 1000;
};

}  // namespace sx::test
