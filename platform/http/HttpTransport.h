#pragma once
// One blocking HTTP exchange at a time per call: the facility the cloud
// board's REST client stands on. The real transport is libcurl; tests hand in
// their own.
//
// Rules:
// - perform() blocks its caller until the reply is in, the time-out has
//   passed or `cancel` became true (checked about every 100 ms). Call it on a
//   worker thread, never on the main thread.
// - Only what the request lists is sent: no cookies, no default "Accept",
//   no "Expect: 100-continue"; redirects are not followed.
// - Addresses: https anywhere, http only to a loopback host (127.0.0.0/8,
//   ::1, "localhost"). Anything else is refused before a byte leaves, with a
//   result whose transportCode is kRefusedAddress. https always checks the
//   peer's certificate and that it names the host.
// - A reply of any status is a reply (ok); the caller judges the status.
//   A transport failure (no connection, time-out, TLS) leaves ok false and
//   says why in transportError, with the curl code in transportCode.
// - Nothing here logs a header, a body or a query: redactedURL() is the only
//   form of an address that may reach a log line.
// - Thread-safe: one transport serves any number of threads at once.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sx {

struct HttpRequest {
    std::string method = "GET";  // GET, POST, PUT, DELETE, PATCH
    std::string url;             // absolute, query included, already percent-encoded
    // Sent exactly as given, in order; a name given twice is sent twice.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // sent when not empty, or always for POST/PUT/PATCH
    double timeoutSeconds = 60;
    // A longer reply stops the transfer and fails it.
    size_t maxReplyBytes = 16u << 20;
};

struct HttpResponse {
    bool ok = false;  // a reply arrived (whatever its status)
    long status = 0;
    std::string contentType;  // the "Content-Type" value, as sent
    std::string body;
    int transportCode = 0;  // curl's code when !ok; kRefusedAddress or kCancelled otherwise
    std::string transportError;

    // The header value by name, case-insensitive; empty when absent.
    std::string header(const std::string& name) const;
    std::vector<std::pair<std::string, std::string>> headers;
};

class HttpTransport {
public:
    // transportCode values of failures made before curl runs.
    static constexpr int kRefusedAddress = -2;
    static constexpr int kCancelled = 42;  // CURLE_ABORTED_BY_CALLBACK

    virtual ~HttpTransport() = default;
    virtual HttpResponse perform(const HttpRequest& request, const std::atomic<bool>& cancel) = 0;
};

// The process's transport (libcurl), or the one a test put in its place.
std::shared_ptr<HttpTransport> httpTransport();
// nullptr restores libcurl.
void setHttpTransportForTesting(std::shared_ptr<HttpTransport> transport);

// https with a host, or http to a loopback host. Case-insensitive scheme.
bool isAllowedHttpAddress(const std::string& url);
// True for 127.0.0.0/8, ::1 and "localhost" (any case).
bool isLoopbackHost(const std::string& host);
// The address without its query, fragment and user info: what logs may show.
std::string redactedURL(const std::string& url);

// This machine's interface addresses as text (IPv4 and IPv6), for log lines.
std::vector<std::string> interfaceAddressTexts();

}  // namespace sx
