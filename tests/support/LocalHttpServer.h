#pragma once
// A local HTTP/1.1 server for tests: it listens on 127.0.0.1 in a thread of
// its own, answers each path with the reply a test scripted (404 for the
// rest), and records every request with its method, target, headers and
// body. One request per connection; replies close the connection.
//
// A reply may be held: the request is recorded at once but answered only
// when the test calls releaseHeld(), so tests can keep a request running.
// Destroying the server answers nothing more and stops its thread.
//
// makeSelfSignedCertificate() writes a certificate for "localhost" and
// 127.0.0.1 and its key into a folder (openssl), for the https form.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class QThread;

namespace sx::testing {

class LocalHttpServer {
public:
    struct Reply {
        int status = 200;
        std::string contentType = "application/json";
        std::string body = "{}";
        bool hold = false;
    };
    struct Request {
        std::string method;
        std::string target;  // path and query as sent
        std::string path;    // without the query
        std::string query;   // without the "?"
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        std::chrono::steady_clock::time_point firstByte;
        // The header's value by name, any letter case; empty when absent.
        std::string header(const std::string& name) const;
        bool hasHeader(const std::string& name) const;
    };

    LocalHttpServer();
    // Speaks https with the certificate and key (PEM files) instead.
    LocalHttpServer(const std::string& certificatePem, const std::string& keyPem);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    // "http://127.0.0.1:<port>" ("https://..." with a certificate)
    std::string baseURL() const;
    uint16_t port() const { return port_; }

    void setReply(const std::string& path, Reply reply);
    std::vector<Request> requests() const;
    size_t requestCount() const;
    // Waits until at least `count` requests have arrived.
    bool waitForRequests(size_t count, double timeoutSeconds) const;
    // Answers every held request with its scripted reply.
    void releaseHeld();

    // Internal: the server thread's side.
    struct State;

private:
    std::shared_ptr<State> state_;
    std::unique_ptr<QThread> thread_;
    uint16_t port_ = 0;
    bool tls_ = false;
};

// False when openssl is missing or fails.
bool makeSelfSignedCertificate(const std::string& folder, std::string* certificatePem,
                               std::string* keyPem);

}  // namespace sx::testing
