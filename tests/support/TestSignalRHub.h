#pragma once
// A hub server on the loopback interface that speaks the JSON hub protocol as
// an ASP.NET Core SignalR server does, for the hub client's tests: POST
// /chathub/negotiate (versions 0 and 1, a new connection id and token on every
// call), the WebSocket transport at /chathub?id=<token> (unknown tokens get
// 404), the handshake answer "{}" or an error, keep-alive pings, invocations,
// close messages, and going away and coming back on the same port. It also
// serves fixed pages for GET, so a window's web page can come from it.
//
// Its WebSocket end is its own (TestHubSocket), so that tests can read the
// client's frames off the wire and choose how the hub answers a close.
//
// Everything runs on the thread that made it; tests wait with sx::waitUntil
// so that both ends keep turning.

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/hub/HubProtocol.h"
#include "tests/support/TestHubSocket.h"

class QTcpServer;
class QTcpSocket;

namespace sx::test {

class TestSignalRHub : public QObject {
    Q_OBJECT
public:
    explicit TestSignalRHub(QObject* parent = nullptr);
    ~TestSignalRHub() override;

    // Listens on 127.0.0.1 at port (0: any free one). False when it cannot.
    bool start(quint16 port = 0);
    // Goes away: stops listening and drops every connection at once, without
    // a close message.
    void stop();
    bool isListening() const;
    quint16 port() const { return port_; }
    QUrl baseUrl() const;  // http://127.0.0.1:<port>
    QUrl hubUrl() const;   // baseUrl()/chathub

    // Behaviour.
    void setHandshakeError(std::optional<QString> error) { handshakeError_ = std::move(error); }
    // When false, handshake requests get no answer at all.
    void setAnswersHandshake(bool answers) { answersHandshake_ = answers; }
    // How a close frame from a client is answered, for sockets open now and
    // later: after delay, or never (nullopt).
    void setCloseReply(std::optional<std::chrono::milliseconds> delay);
    void setNegotiateStatus(int status) { negotiateStatus_ = status; }
    // Pings to every open connection at this interval; zero sends none.
    void setKeepAliveInterval(std::chrono::milliseconds interval);
    void setPage(const QString& path, QByteArray html) { pages_[path] = std::move(html); }

    // Actions on every open (handshaken) connection.
    void sendInvocation(const QString& target, const QJsonArray& arguments);
    void sendRaw(const QByteArray& text);
    // Sends a close message, then closes the WebSocket.
    void closeAll(std::optional<QString> error, bool allowReconnect);
    // Closes every WebSocket with a close frame of code and no close message.
    void closeWebSockets(uint16_t code);

    // What happened.
    int negotiateCount() const { return negotiateCount_; }
    // When each negotiate arrived, refused ones included.
    const std::vector<std::chrono::steady_clock::time_point>& negotiateTimes() const {
        return negotiateTimes_;
    }
    const std::vector<QString>& issuedConnectionIds() const { return ids_; }
    const std::vector<QString>& issuedTokens() const { return tokens_; }
    int openConnections() const;
    int pingsReceived() const { return pingsReceived_; }
    int refusedSockets() const { return refusedSockets_; }
    // Every HTTP request target, query included, in order.
    const std::vector<QString>& requests() const { return requests_; }
    // Every WebSocket frame either way and every end of TCP, in order.
    const WireLog& wire() const { return *wire_; }
    // The hub messages clients sent after their handshake, in order.
    const std::vector<QJsonObject>& receivedMessages() const { return received_; }

signals:
    void connectionOpened(const QString& connectionId);

private:
    struct Client {
        QPointer<TestHubSocket> socket;
        QString connectionId;
        bool handshaken = false;
        hub::HubRecordReader reader;
    };

    void accept();
    void readRequest(QTcpSocket* socket);
    void reply(QTcpSocket* socket, int status, const QByteArray& type, const QByteArray& body);
    void negotiate(QTcpSocket* socket, const QUrl& url);
    void openWebSocket(QTcpSocket* socket, qsizetype headerBytes, const QByteArray& key);
    void text(TestHubSocket* socket, const QByteArray& text);
    void pingAll();

    QTcpServer* tcp_ = nullptr;  // child
    quint16 port_ = 0;
    std::optional<QString> handshakeError_;
    bool answersHandshake_ = true;
    std::optional<std::chrono::milliseconds> closeReply_{std::chrono::milliseconds(0)};
    int negotiateStatus_ = 200;
    std::map<QString, QByteArray> pages_;
    QTimer keepAlive_;
    QHash<QTcpSocket*, QByteArray> pending_;
    std::vector<QPointer<QTcpSocket>> httpSockets_;
    std::map<TestHubSocket*, Client> clients_;
    std::shared_ptr<WireLog> wire_ = std::make_shared<WireLog>();
    std::vector<QJsonObject> received_;
    int webSocketsOpened_ = 0;
    std::map<QString, QString> idForToken_;
    std::vector<QString> ids_;
    std::vector<QString> tokens_;
    std::vector<QString> requests_;
    int negotiateCount_ = 0;
    std::vector<std::chrono::steady_clock::time_point> negotiateTimes_;
    int pingsReceived_ = 0;
    int refusedSockets_ = 0;
};

}  // namespace sx::test
