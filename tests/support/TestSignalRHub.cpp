/*
 * Runs a small HTTP and WebSocket server on one listening port. accept() hands new TCP sockets to
 * readRequest(), which either answers through reply(), ending the connection, or passes the socket
 * on to openWebSocket(). A client has to negotiate first, since an upgrade is accepted only with a
 * token found in idForToken_. From then on text() takes what the client sends, and sendRaw() and
 * the methods built on it reach that client only once its handshake has succeeded. Counters, logs
 * and issued tokens outlive stop(), so a test can read them afterwards and come back with
 * start(port()).
 */
#include "tests/support/TestSignalRHub.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QUuid>

namespace sx::test {
namespace {

// Caps what readRequest() peeks at: when 65536 bytes hold no blank line that ends the header, the
// request gets a 400.
constexpr qsizetype kMaxRequestBytes = 64 * 1024;

QString freshId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QByteArray reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        // setNegotiateStatus() takes any number, so a status not listed here, such as 503, goes
        // out as "503 Error".
        default:
            return "Error";
    }
}

}  // namespace

TestSignalRHub::TestSignalRHub(QObject* parent) : QObject(parent), tcp_(new QTcpServer(this)) {
    connect(tcp_, &QTcpServer::newConnection, this, &TestSignalRHub::accept);
    connect(&keepAlive_, &QTimer::timeout, this, &TestSignalRHub::pingAll);
}

TestSignalRHub::~TestSignalRHub() {
    stop();
}

bool TestSignalRHub::start(quint16 port) {
    // A hub that already listens keeps its port, even when a different one is asked for.
    if (tcp_->isListening()) return true;
    if (!tcp_->listen(QHostAddress::LocalHost, port)) return false;
    // Port 0 lets the system choose, so the real number is read back. stop() leaves port_ alone,
    // which lets a test restart on the same port.
    port_ = tcp_->serverPort();
    return true;
}

void TestSignalRHub::stop() {
    tcp_->close();
    for (auto& [socket, client] : clients_) {
        if (client.socket) {
            // Cut the signals before abort(): the handler for ended erases from clients_, which
            // would invalidate the iterator of this loop.
            disconnect(client.socket, nullptr, this, nullptr);
            client.socket->abort();
            client.socket->deleteLater();
        }
    }
    clients_.clear();
    for (const auto& socket : httpSockets_) {
        // The sockets delete themselves once disconnected, which leaves null pointers in this
        // list.
        if (!socket) continue;
        disconnect(socket, nullptr, this, nullptr);
        socket->abort();
        socket->deleteLater();
    }
    httpSockets_.clear();
    pending_.clear();
}

bool TestSignalRHub::isListening() const {
    return tcp_->isListening();
}

QUrl TestSignalRHub::baseUrl() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_));
}

QUrl TestSignalRHub::hubUrl() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/chathub").arg(port_));
}

void TestSignalRHub::setKeepAliveInterval(std::chrono::milliseconds interval) {
    // Zero or less stops the pings. The timer may run with no clients, as sendRaw() then has
    // nobody to send to.
    if (interval.count() <= 0) {
        keepAlive_.stop();
        return;
    }
    keepAlive_.start(interval);
}

int TestSignalRHub::openConnections() const {
    int open = 0;
    for (const auto& [socket, client] : clients_)
        open += client.handshaken && client.socket && client.socket->isOpen();
    return open;
}

void TestSignalRHub::accept() {
    // One newConnection signal can stand for several waiting sockets, so take them until none is
    // left.
    while (QTcpSocket* socket = tcp_->nextPendingConnection()) {
        httpSockets_.emplace_back(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        // The receiver is the socket itself, not the hub, so this connection survives the
        // disconnect() calls that drop only the hub's own slots.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes that came in before readyRead was connected might bring no further signal, so they
        // are read here.
        if (socket->bytesAvailable() > 0) readRequest(socket);
    }
}

void TestSignalRHub::readRequest(QTcpSocket* socket) {
    // The WebSocket server must read the upgrade request itself, so the
    // header is only peeked at until we know where the request goes.
    const QByteArray head = socket->peek(kMaxRequestBytes);
    const qsizetype headerEnd = head.indexOf("\r\n\r\n");
    // Nothing has been consumed yet, so the next readyRead peeks at the same bytes again, plus the
    // new ones.
    if (headerEnd < 0) {
        if (head.size() >= kMaxRequestBytes) reply(socket, 400, "text/plain", "too long");
        return;
    }
    // Splitting at '\n' leaves a '\r' on the lines, which trimmed() removes. "GET /chathub?id=a
    // HTTP/1.1" then splits into the three parts required below.
    const QList<QByteArray> lines = head.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3) {
        reply(socket, 400, "text/plain", "bad request line");
        return;
    }
    const QByteArray method = requestLine[0];
    const QUrl url(QString::fromLatin1(requestLine[1]));
    qsizetype contentLength = 0;
    bool upgrade = false;
    QByteArray key;
    QByteArray version;
    for (const QByteArray& raw : lines.mid(1)) {
        const QByteArray line = raw.trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") contentLength = value.toLongLong();
        if (name == "upgrade" && value.toLower() == "websocket") upgrade = true;
        if (name == "sec-websocket-key") key = value;
        if (name == "sec-websocket-version") version = value;
    }
    if (upgrade) {
        // Recorded before the checks, so refused upgrades show up in requests() too.
        // openWebSocket() relies on this being the last entry when it reads the token back.
        requests_.push_back(url.toString());
        const QString token = QUrlQuery(url).queryItemValue(QStringLiteral("id"));
        // Tokens are never taken out of idForToken_, so one can open several sockets and stays
        // valid across stop() and start().
        if (url.path() != QStringLiteral("/chathub") || !idForToken_.count(token)) {
            ++refusedSockets_;
            reply(socket, 404, "text/plain", "No Connection with that ID");
            return;
        }
        if (method != "GET" || key.isEmpty() || version != "13") {
            ++refusedSockets_;
            reply(socket, 400, "text/plain", "not a WebSocket upgrade of version 13");
            return;
        }
        openWebSocket(socket, headerEnd + 4, key);
        return;
    }
    // The 4 is the length of "\r\n\r\n". With headerEnd at 100 and a Content-Length of 20, it
    // waits until 124 bytes are there, and only then consumes them.
    if (head.size() < headerEnd + 4 + contentLength) return;  // body still coming
    socket->read(headerEnd + 4 + contentLength);
    requests_.push_back(url.toString());
    if (url.path() == QStringLiteral("/chathub/negotiate")) {
        if (method != "POST") {
            reply(socket, 405, "text/plain", "negotiate takes POST");
            return;
        }
        negotiate(socket, url);
        return;
    }
    const auto page = pages_.find(url.path());
    if (method == "GET" && page != pages_.end()) {
        reply(socket, 200, "text/html; charset=utf-8", page->second);
        return;
    }
    reply(socket, 404, "text/plain", "not here");
}

void TestSignalRHub::reply(QTcpSocket* socket, int status, const QByteArray& type,
                           const QByteArray& body) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
                     "\r\nContent-Type: " + type +
                     "\r\nContent-Length: " + QByteArray::number(body.size()) +
                     "\r\nConnection: close\r\n\r\n" + body;
    // disconnectFromHost() sends what is still waiting to be written before it closes, so the
    // reply goes out whole. Each connection carries one reply, as its Connection header says.
    socket->write(out);
    socket->disconnectFromHost();
}

void TestSignalRHub::negotiate(QTcpSocket* socket, const QUrl& url) {
    // Counted and timed before the status check, so that refused attempts count and retry delays
    // can be measured.
    ++negotiateCount_;
    negotiateTimes_.push_back(std::chrono::steady_clock::now());
    if (negotiateStatus_ != 200) {
        reply(socket, negotiateStatus_, "text/plain", "negotiate refused");
        return;
    }
    // A missing or unreadable negotiateVersion gives 0, and anything above 1 is answered as 1.
    const int version = QUrlQuery(url).queryItemValue(QStringLiteral("negotiateVersion")).toInt();
    const QString id = freshId();
    QJsonObject body{
        {QStringLiteral("connectionId"), id},
        {QStringLiteral("negotiateVersion"), version >= 1 ? 1 : 0},
        {QStringLiteral("availableTransports"),
         QJsonArray{QJsonObject{{QStringLiteral("transport"), QStringLiteral("WebSockets")},
                                {QStringLiteral("transferFormats"),
                                 QJsonArray{QStringLiteral("Text"), QStringLiteral("Binary")}}}}}};
    // From version 1 on the socket is opened with a token kept apart from
    // the id that the server shares with other clients.
    QString token = id;
    if (version >= 1) {
        // Two UUIDs of 36 characters make a token of 72. In version 0 the token is simply the id,
        // so the lookup in idForToken_ works for both.
        token = freshId() + freshId();
        body.insert(QStringLiteral("connectionToken"), token);
    }
    ids_.push_back(id);
    tokens_.push_back(token);
    idForToken_[token] = id;
    reply(socket, 200, "application/json", QJsonDocument(body).toJson(QJsonDocument::Compact));
}

void TestSignalRHub::openWebSocket(QTcpSocket* socket, qsizetype headerBytes,
                                   const QByteArray& key) {
    // From here on the bytes are WebSocket frames, so readRequest() must not see them. Leaving
    // httpSockets_ as well means stop() reaches this connection only through clients_.
    disconnect(socket, nullptr, this, nullptr);
    std::erase_if(httpSockets_, [socket](const auto& s) { return s == socket; });
    // Drops exactly the request header, leaving frames that came right behind it for
    // TestHubSocket.
    socket->read(headerBytes);
    const QString token = QUrlQuery(QUrl(requests_.back())).queryItemValue(QStringLiteral("id"));
    auto* webSocket = new TestHubSocket(socket, key, webSocketsOpened_++, wire_, this);
    webSocket->setCloseReply(closeReply_);
    Client client;
    client.socket = webSocket;
    client.connectionId = idForToken_[token];
    // Registered before the signals are connected, because text() ignores sockets it can't find in
    // clients_.
    clients_[webSocket] = std::move(client);
    connect(webSocket, &TestHubSocket::textReceived, this,
            [this, webSocket](const QByteArray& message) { text(webSocket, message); });
    connect(webSocket, &TestHubSocket::ended, this, [this, webSocket] {
        clients_.erase(webSocket);
        // The socket is still emitting ended at this point, so its deletion has to wait for the
        // event loop.
        webSocket->deleteLater();
    });
}

void TestSignalRHub::setCloseReply(std::optional<std::chrono::milliseconds> delay) {
    // Kept for sockets opened later; the loop covers those open now.
    closeReply_ = delay;
    for (auto& [socket, client] : clients_)
        if (client.socket) client.socket->setCloseReply(delay);
}

void TestSignalRHub::text(TestHubSocket* socket, const QByteArray& message) {
    const auto found = clients_.find(socket);
    if (found == clients_.end()) return;
    Client& client = found->second;
    // 1009 is the WebSocket close code for a message that is too big.
    if (!client.reader.feed(message)) {
        socket->close(1009);
        return;
    }
    // One message can hold several records. If the first is the handshake, those after it are
    // handled as hub messages in the same pass.
    for (const QByteArray& record : client.reader.takeRecords()) {
        if (!client.handshaken) {
            const QJsonObject request = QJsonDocument::fromJson(record).object();
            const bool json =
                request.value(QStringLiteral("protocol")).toString() == QStringLiteral("json") &&
                request.value(QStringLiteral("version")).toInt() == 1;
            // handshaken stays false, so the next message is again taken as a handshake request,
            // and is answered if answers have been switched on by then.
            if (!answersHandshake_) return;
            // An error set by the test wins even over a valid request. Without one, only protocol
            // "json" with version 1 gets through.
            if (handshakeError_ || !json) {
                const QString error =
                    handshakeError_.value_or(QStringLiteral("The protocol is not supported."));
                socket->sendText(QJsonDocument(QJsonObject{{QStringLiteral("error"), error}})
                                     .toJson(QJsonDocument::Compact) +
                                 hub::kRecordSeparator);
                socket->close(1000);
                return;
            }
            // Set before the signal, so that a slot of connectionOpened can already send to this
            // client, and its message follows the "{}" answer.
            client.handshaken = true;
            socket->sendText(QByteArray("{}") + hub::kRecordSeparator);
            emit connectionOpened(client.connectionId);
            continue;
        }
        const QJsonObject object = QJsonDocument::fromJson(record).object();
        // A record that isn't a JSON object is kept as an empty object, so the list still shows
        // that something came.
        received_.push_back(object);
        // Type 6 is a ping in the SignalR protocol.
        if (object.value(QStringLiteral("type")).toInt() == 6) ++pingsReceived_;
    }
}

// Sends text as it is: the caller adds the record separator, or leaves it out to test broken
// input.
void TestSignalRHub::sendRaw(const QByteArray& text) {
    for (auto& [socket, client] : clients_)
        if (client.handshaken && client.socket) client.socket->sendText(text);
}

void TestSignalRHub::sendInvocation(const QString& target, const QJsonArray& arguments) {
    // Type 1 is an invocation. It has no invocationId, so the client owes no completion message.
    QJsonObject object{{QStringLiteral("type"), 1},
                       {QStringLiteral("target"), target},
                       {QStringLiteral("arguments"), arguments}};
    sendRaw(QJsonDocument(object).toJson(QJsonDocument::Compact) + hub::kRecordSeparator);
}

void TestSignalRHub::closeAll(std::optional<QString> error, bool allowReconnect) {
    std::optional<std::string> text;
    if (error) text = error->toStdString();
    // Goes out before the WebSocket close frame, and only to handshaken clients, while
    // closeWebSockets() also closes those still waiting for their handshake.
    sendRaw(hub::encodeClose(text, allowReconnect));
    closeWebSockets(1000);
}

void TestSignalRHub::closeWebSockets(uint16_t code) {
    // Works on a copy, since a socket that ends during close() would be erased from clients_ in
    // mid loop. The QPointer turns null if a socket is deleted meanwhile.
    std::vector<QPointer<TestHubSocket>> sockets;
    for (auto& [socket, client] : clients_) sockets.push_back(client.socket);
    for (const auto& socket : sockets)
        if (socket) socket->close(code);
}

void TestSignalRHub::pingAll() {
    sendRaw(hub::encodePing());
}

}  // namespace sx::test
