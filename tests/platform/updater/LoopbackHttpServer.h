#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for the updater's tests, run by the
// main loop: each path answers with a fixed status and body, or never
// answers at all. It counts the requests each path received, in order.
//
// Main thread only; the client side may be any thread.

#include <QTcpServer>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace sx::test {

class LoopbackHttpServer {
public:
    struct Answer {
        int status = 200;
        std::string body;
        bool stall = false;  // reads the request and never answers
    };

    LoopbackHttpServer();
    uint16_t port() const { return server_.serverPort(); }
    std::string url(const std::string& path) const;

    void serve(const std::string& path, Answer answer);
    // The paths requested so far, in order.
    std::vector<std::string> requests() const;
    size_t count(const std::string& path) const;

private:
    void answer(QTcpSocket* socket);

    QTcpServer server_;
    std::map<std::string, Answer> answers_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};

}  // namespace sx::test
