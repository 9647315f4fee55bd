/*
 * Answers scripted HTTP requests on a Qt thread that owns the listening server and its sockets.
 * The constructor starts the thread and waits for the port through a promise. For each request the
 * thread looks up the reply by path, records the request under the mutex, then answers or sets the
 * socket aside. Test threads share the State with it: they set replies and read requests under the
 * mutex, and reach held sockets only by queuing a call to the context object.
 */
#include "tests/support/LocalHttpServer.h"

#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <future>

namespace sx::testing {

namespace {

// HTTP header names do not depend on letter case, so "content-length" matches "Content-Length".
bool sameName(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

const char* reasonText(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 413:
            return "Payload Too Large";
        case 500:
            return "Internal Server Error";
        default:
            // An unlisted status, such as 204, still needs some words in the status line.
            return "Status";
    }
}

}  // namespace

struct LocalHttpServer::State {
    mutable std::mutex mutex;
    mutable std::condition_variable arrived;
    std::map<std::string, Reply> replies;
    std::vector<Request> requests;
    // Sockets waiting for releaseHeld, with their reply; touched on the
    // server thread only.
    std::vector<std::pair<QPointer<QTcpSocket>, Reply>> held;
    // Lives on the server thread while it runs: calls queued to it run there.
    std::atomic<QObject*> context{nullptr};
};

std::string LocalHttpServer::Request::header(const std::string& name) const {
    // The first of several equal names wins. An absent header and an empty one both give an empty
    // string; hasHeader tells them apart.
    for (const auto& [key, value] : headers)
        if (sameName(key, name)) return value;
    return {};
}

bool LocalHttpServer::Request::hasHeader(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (sameName(key, name)) return true;
    return false;
}

namespace {

void sendReply(QTcpSocket* socket, const LocalHttpServer::Reply& reply) {
    // A held socket's QPointer turns null once the client has gone and the socket is deleted; its
    // reply is then dropped.
    if (!socket) return;
    std::string head =
        "HTTP/1.1 " + std::to_string(reply.status) + " " + reasonText(reply.status) + "\r\n";
    if (!reply.contentType.empty()) head += "Content-Type: " + reply.contentType + "\r\n";
    head +=
        "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
    socket->write(head.data(), static_cast<qint64>(head.size()));
    socket->write(reply.body.data(), static_cast<qint64>(reply.body.size()));
    // Qt sends what is still waiting to be written before it closes, so the body is not cut short.
    socket->disconnectFromHost();
}

// Reads one request from the socket's buffer; false while incomplete.
bool parseRequest(const QByteArray& data, LocalHttpServer::Request& request) {
    // The blank line ends the headers. Until it has come the caller keeps its buffer and tries
    // again with more data.
    const int end = data.indexOf("\r\n\r\n");
    if (end < 0) return false;
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() takes off.
    const QList<QByteArray> lines = data.left(end).split('\n');
    const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    request.method = start.value(0).toStdString();
    request.target = start.value(1).toStdString();
    const auto q = request.target.find('?');
    // "/a?b=1" gives the path "/a" and the query "b=1". Without a "?" q is npos, and substr takes
    // the whole target as the path.
    request.path = request.target.substr(0, q);
    request.query = q == std::string::npos ? std::string() : request.target.substr(q + 1);
    // Stays 0 without a Content-Length header, so such a request is complete at the blank line.
    qsizetype length = 0;
    request.headers.clear();
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const int colon = line.indexOf(':');
        if (colon < 0) continue;
        const std::string name = line.left(colon).trimmed().toStdString();
        const std::string value = line.mid(colon + 1).trimmed().toStdString();
        request.headers.emplace_back(name, value);
        if (sameName(name, "Content-Length")) length = std::stoll(value);
    }
    // The 4 is the blank line's own bytes: with end at 60 and a Content-Length of 10, the request
    // is complete at 74 bytes.
    if (data.size() < end + 4 + length) return false;
    request.body = data.mid(end + 4, length).toStdString();
    return true;
}

// Creates the server inside run() and not in the constructor, because a QObject belongs to the
// thread that makes it and its sockets must be served by this thread's event loop.
class ServerThread : public QThread {
public:
    ServerThread(std::shared_ptr<LocalHttpServer::State> state, std::promise<uint16_t> port,
                 std::string certificatePem, std::string keyPem)
        : state_(std::move(state)),
          port_(std::move(port)),
          certificatePem_(std::move(certificatePem)),
          keyPem_(std::move(keyPem)) {}

protected:
    void run() override {
        std::unique_ptr<QTcpServer> owned;
        if (certificatePem_.empty()) {
            owned = std::make_unique<QTcpServer>();
        } else {
            auto tls = std::make_unique<QSslServer>();
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setLocalCertificate(
                QSslCertificate(QByteArray::fromStdString(certificatePem_)));
            // The key is read as RSA, the kind makeSelfSignedCertificate asks openssl for.
            configuration.setPrivateKey(QSslKey(QByteArray::fromStdString(keyPem_), QSsl::Rsa));
            tls->setSslConfiguration(configuration);
            owned = std::move(tls);
        }
        QTcpServer& server = *owned;
        // Port 0 lets the system choose a free port, so servers running side by side do not
        // collide.
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            port_.set_value(0);
            return;
        }
        // One signal may stand for several connections, so all that are pending are taken. Both
        // signals below lead here; a call that finds none pending does nothing.
        auto drain = [this, &server] {
            while (QTcpSocket* socket = server.nextPendingConnection()) accept(socket);
        };
        QObject::connect(&server, &QTcpServer::newConnection, drain);
        QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, drain);
        QObject context;
        // Set before the port is handed over, so that releaseHeld has a context to call as soon as
        // the constructor has its port.
        state_->context.store(&context);
        port_.set_value(server.serverPort());
        exec();
        state_->context.store(nullptr);
        // Requests still held get no answer; their connections are cut.
        for (auto& [socket, reply] : state_->held)
            if (socket) socket->abort();
        state_->held.clear();
    }

private:
    void accept(QTcpSocket* socket) {
        // The buffer and the time are shared between calls of the readyRead handler, so a request
        // that comes in pieces is put together over several calls.
        auto buffer = std::make_shared<QByteArray>();
        auto first = std::make_shared<std::chrono::steady_clock::time_point>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, first] {
            // An empty buffer means a request begins here; later pieces leave the time alone.
            if (buffer->isEmpty()) *first = std::chrono::steady_clock::now();
            buffer->append(socket->readAll());
            LocalHttpServer::Request request;
            if (!parseRequest(*buffer, request)) return;
            // Emptied so that further bytes on this connection do not complete the same request
            // again and record it twice.
            buffer->clear();
            request.firstByte = *first;
            LocalHttpServer::Reply reply{404, "text/plain", "no such path", false};
            {
                // The reply is copied out under the lock and sent after it. The request is
                // recorded first, so a client that has its answer will find its request in
                // requests().
                std::lock_guard lock(state_->mutex);
                if (auto it = state_->replies.find(request.path); it != state_->replies.end())
                    reply = it->second;
                state_->requests.push_back(std::move(request));
                state_->arrived.notify_all();
            }
            if (reply.hold)
                state_->held.emplace_back(socket, reply);
            else
                sendReply(socket, reply);
        });
    }

    std::shared_ptr<LocalHttpServer::State> state_;
    std::promise<uint16_t> port_;
    std::string certificatePem_;
    std::string keyPem_;
};

}  // namespace

LocalHttpServer::LocalHttpServer() : LocalHttpServer(std::string(), std::string()) {}

LocalHttpServer::LocalHttpServer(const std::string& certificatePem, const std::string& keyPem)
    : state_(std::make_shared<State>()), tls_(!certificatePem.empty()) {
    std::promise<uint16_t> promise;
    auto port = promise.get_future();
    thread_ = std::make_unique<ServerThread>(state_, std::move(promise), certificatePem, keyPem);
    thread_->start();
    // port_ stays 0 when the thread could not listen or gave no port within ten seconds.
    if (port.wait_for(std::chrono::seconds(10)) == std::future_status::ready) port_ = port.get();
}

LocalHttpServer::~LocalHttpServer() {
    // Ends exec(), after which run() cuts the held connections; the wait is for that, since a
    // QThread must not be destroyed while it runs.
    thread_->quit();
    thread_->wait(10000);
}

std::string LocalHttpServer::baseURL() const {
    return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_);
}

// The path is matched without its query. A later reply for the same path replaces the earlier one,
// but a request already held keeps the reply it was given.
void LocalHttpServer::setReply(const std::string& path, Reply reply) {
    std::lock_guard lock(state_->mutex);
    state_->replies[path] = std::move(reply);
}

std::vector<LocalHttpServer::Request> LocalHttpServer::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

size_t LocalHttpServer::requestCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests.size();
}

// Counts from the server's start, not from this call, so it returns at once when enough requests
// are already recorded.
bool LocalHttpServer::waitForRequests(size_t count, double timeoutSeconds) const {
    std::unique_lock lock(state_->mutex);
    return state_->arrived.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                                    [&] { return state_->requests.size() >= count; });
}

void LocalHttpServer::releaseHeld() {
    auto state = state_;
    QObject* context = state->context.load();
    if (!context) return;
    // Sockets may be used only on their own thread, so the sending is queued there and this call
    // returns without waiting for it. The lambda's copy of the pointer keeps the State alive until
    // it has run.
    QMetaObject::invokeMethod(
        context,
        [state] {
            for (auto& [socket, reply] : state->held) sendReply(socket, reply);
            state->held.clear();
        },
        Qt::QueuedConnection);
}

bool makeSelfSignedCertificate(const std::string& folder, std::string* certificatePem,
                               std::string* keyPem) {
    const QString cert = QString::fromStdString(folder) + "/cert.pem";
    const QString key = QString::fromStdString(folder) + "/key.pem";
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                              "-out", cert, "-days", "1", "-subj", "/CN=localhost", "-addext",
                              "subjectAltName=DNS:localhost,IP:127.0.0.1"});
    // The wait also fails when openssl could not be started.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) return false;
    QFile c(cert), k(key);
    if (!c.open(QIODevice::ReadOnly) || !k.open(QIODevice::ReadOnly)) return false;
    *certificatePem = c.readAll().toStdString();
    *keyPem = k.readAll().toStdString();
    return !certificatePem->empty() && !keyPem->empty();
}

}  // namespace sx::testing
