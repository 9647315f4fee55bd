/*
 * Answers HTTP requests from a table of paths, so that a test decides what a client receives. A
 * connection's bytes are gathered until its header is complete; then the path is logged, looked up
 * and answered once, after which the connection closes. The log has a lock of its own, while the
 * table is used without one and so belongs to the main thread.
 */
#include "tests/platform/updater/LoopbackHttpServer.h"

#include <QTcpSocket>

#include <algorithm>

namespace sx::test {

LoopbackHttpServer::LoopbackHttpServer() {
    // Port 0 lets the system choose a free port, so url() must be asked for the address.
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            socket->setParent(&server_);
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [this, socket] { answer(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

std::string LoopbackHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port()) + path;
}

// Serving a path again replaces its earlier answer.
void LoopbackHttpServer::serve(const std::string& path, Answer answer) {
    answers_[path] = std::move(answer);
}

std::vector<std::string> LoopbackHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

size_t LoopbackHttpServer::count(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return size_t(std::count(requests_.begin(), requests_.end(), path));
}

void LoopbackHttpServer::answer(QTcpSocket* socket) {
    // The request is whole once its header has ended; GET has no body.
    const QByteArray request = socket->property("sxRequest").toByteArray() + socket->readAll();
    // A header may arrive in pieces, so the bytes so far are kept on the socket itself, and the
    // second property stops later bytes from being answered again.
    socket->setProperty("sxRequest", request);
    if (!request.contains("\r\n\r\n") || socket->property("sxAnswered").toBool()) return;
    socket->setProperty("sxAnswered", true);

    // "GET /feed.json HTTP/1.1" splits into three words, the second being the path.
    const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
    const std::string path = words.size() >= 2 ? words[1].toStdString() : std::string();
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(path);
    }
    const auto found = answers_.find(path);
    const Answer answer = found != answers_.end() ? found->second : Answer{404, "not here\n"};
    // The request is already logged here, so a test can wait for a stalled request to arrive.
    if (answer.stall) return;
    const std::string head = "HTTP/1.1 " + std::to_string(answer.status) +
                             " X\r\nContent-Length: " + std::to_string(answer.body.size()) +
                             "\r\nConnection: close\r\n\r\n";
    socket->write(head.data(), qint64(head.size()));
    socket->write(answer.body.data(), qint64(answer.body.size()));
    // Qt closes the connection only after the pending bytes have been written.
    socket->disconnectFromHost();
}

}  // namespace sx::test
