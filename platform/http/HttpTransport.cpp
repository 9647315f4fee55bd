/*
 * Carries out HTTP requests with libcurl, each blocking its calling thread until the reply is
 * complete, has failed or is cancelled. perform() checks the address, sets up a curl handle of its
 * own and lets curl call onHeader, onBody and onProgress, which share one Transfer on perform()'s
 * stack. The outcome comes back in the HttpResponse, where ok means that the transfer worked,
 * whatever the HTTP status. One transport is shared through httpTransport(), made on first use
 * under a mutex. The address helpers decide what may be contacted and shorten addresses for
 * messages.
 */
#include "platform/http/HttpTransport.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <QHostAddress>
#include <QUrl>
#include <QtGlobal>

#include <cmath>
#include <mutex>

namespace sx {

namespace {

// What the callbacks need for one transfer. The pointers are borrowed from perform(), which
// outlasts the transfer.
struct Transfer {
    HttpResponse* response = nullptr;
    size_t maxBytes = 0;
    // Tells a reply that onBody() cut off from other failures, so that perform() can name the
    // limit in its message.
    bool tooLong = false;
    const std::atomic<bool>* cancel = nullptr;
};

// curl hands the body over in pieces, and any return value other than the piece's size aborts the
// transfer. With maxBytes 1000 and 900 bytes held, a piece of 100 is taken and one of 101 refused.
size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (t->response->body.size() + bytes > t->maxBytes) {
        t->tooLong = true;
        return 0;
    }
    t->response->body.append(data, bytes);
    return bytes;
}

// Called once per header line, line ending included. Lines it has no use for still return their
// full size, since anything else would abort the transfer.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    std::string line(data, bytes);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    // A new status line starts a new header block (after a 100 Continue).
    if (line.rfind("HTTP/", 0) == 0) {
        t->response->headers.clear();
        return bytes;
    }
    const auto colon = line.find(':');
    // The blank line that ends a header block comes through here as well.
    if (colon == std::string::npos) return bytes;
    std::string value = line.substr(colon + 1);
    const auto first = value.find_first_not_of(" \t");
    value = first == std::string::npos ? std::string() : value.substr(first);
    // Repeated headers are all kept in order of arrival; HttpResponse::header() finds the first.
    t->response->headers.emplace_back(line.substr(0, colon), value);
    return bytes;
}

// curl calls this again and again during a transfer, also while no data arrives, and a nonzero
// result aborts it. That is how a cancel from another thread reaches a blocked perform().
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->cancel->load() ? 1 : 0;
}

struct EasyFree {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

class CurlHttpTransport : public HttpTransport {
public:
    HttpResponse perform(const HttpRequest& request, const std::atomic<bool>& cancel) override {
        static std::once_flag globalInit;
        // Has to come before any other use of curl. call_once lets threads that arrive together
        // wait until it is done.
        std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

        HttpResponse response;
        if (!isAllowedHttpAddress(request.url)) {
            response.transportCode = kRefusedAddress;
            response.transportError = "refused to contact " + redactedURL(request.url) +
                                      ": only https, or http to this machine";
            return response;
        }
        if (cancel.load()) {
            response.transportCode = kCancelled;
            response.transportError = "cancelled";
            return response;
        }
        const std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
        if (!easy) {
            response.transportCode = CURLE_FAILED_INIT;
            response.transportError = "cannot start an HTTP transfer";
            return response;
        }
        Transfer transfer{&response, request.maxReplyBytes, false, &cancel};
        // curl writes its message here during the transfer. An empty text afterwards means it left
        // none, and the general text for the code is used.
        char errorText[CURL_ERROR_SIZE] = {};

        // Exactly the caller's headers: curl's own "Accept", "Expect" and
        // form "Content-Type" go unless the caller gives them.
        auto given = [&request](const char* name) {
            for (const auto& header : request.headers)
                if (QString::fromStdString(header.first)
                        .compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                    return true;
            return false;
        };
        // For curl, a name with a colon and nothing after it, such as "Expect:", removes the
        // header it would add by itself.
        curl_slist* raw = nullptr;
        for (const char* name : {"Accept", "Expect", "Content-Type"})
            if (!given(name)) raw = curl_slist_append(raw, (std::string(name) + ":").c_str());
        for (const auto& [name, value] : request.headers)
            raw = curl_slist_append(raw, (name + ": " + value).c_str());
        // curl keeps a pointer to the list and does not copy it, so the list has to live until the
        // transfer is over.
        const std::unique_ptr<curl_slist, ListFree> headers(raw);

        CURL* e = easy.get();
        // At least 1 ms, because curl takes a timeout of 0 as no limit: 2.5 seconds give 2500,
        // zero or less gives 1.
        const long timeoutMs = std::lround(std::max(0.001, request.timeoutSeconds) * 1000);
        curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        // A redirect comes back to the caller as an ordinary reply. Following it here would lead
        // to an address that isAllowedHttpAddress() has not seen.
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        // Keeps curl from using signals for its timeouts, which do not go together with transfers
        // on several threads.
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeoutMs);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
        // Changes only the method's name in the request line; whether a body is sent depends on
        // the options below.
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        const bool sendsBody = !request.body.empty() || request.method == "POST" ||
                               request.method == "PUT" || request.method == "PATCH";
        if (request.method == "GET" && request.body.empty()) {
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, nullptr);
        } else if (sendsBody) {
            // curl does not copy the body, so request has to stay unchanged during the transfer.
            // The explicit size lets zero bytes through and makes a POST without a body send a
            // length of 0.
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.data());
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.body.size()));
        }
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &onHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
        // The progress function is called only with this switched off, and cancelling depends on
        // it.
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &onProgress);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText);

        const CURLcode code = curl_easy_perform(e);
        // Read after a failure too, since the status may have arrived before the transfer broke
        // off; without one it is 0.
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &response.status);
        response.contentType = response.header("Content-Type");
        if (code == CURLE_OK) {
            response.ok = true;
        } else {
            response.transportCode = code;
            if (transfer.tooLong)
                response.transportError =
                    "the reply is longer than " + std::to_string(request.maxReplyBytes) + " bytes";
            else
                response.transportError = errorText[0] ? errorText : curl_easy_strerror(code);
            // A failed transfer keeps its status and headers, but a partial body is not passed on
            // as if it were the reply.
            response.body.clear();
        }
        return response;
    }
};

std::mutex transportMutex;
// Callers hold transportMutex while they use the reference.
std::shared_ptr<HttpTransport>& installedTransport() {
    static std::shared_ptr<HttpTransport> transport;
    return transport;
}

}  // namespace

// Ignores case and returns the first match. A missing header and an empty one both give an empty
// string.
std::string HttpResponse::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (QString::fromStdString(key).compare(QString::fromStdString(name),
                                                Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// The caller gets a share of its own, so a transfer under way keeps its transport alive even when
// another is installed.
std::shared_ptr<HttpTransport> httpTransport() {
    std::lock_guard lock(transportMutex);
    auto& transport = installedTransport();
    if (!transport) transport = std::make_shared<CurlHttpTransport>();
    return transport;
}

// A null pointer makes the next httpTransport() create the curl transport again.
void setHttpTransportForTesting(std::shared_ptr<HttpTransport> transport) {
    std::lock_guard lock(transportMutex);
    installedTransport() = std::move(transport);
}

// Judges the text alone, without a name lookup: "localhost" in any case or a literal loopback
// address. Another name that would resolve to this machine gives false. Brackets around an IPv6
// address are taken off, as QHostAddress does not read them.
bool isLoopbackHost(const std::string& host) {
    const QString h = QString::fromStdString(host);
    if (h.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    QString bare = h;
    if (bare.startsWith('[') && bare.endsWith(']')) bare = bare.mid(1, bare.size() - 2);
    QHostAddress address;
    return address.setAddress(bare) && address.isLoopback();
}

// An address with a user name or password in it is refused under either scheme, as is one without
// a host. Plain http passes only for a loopback host.
bool isAllowedHttpAddress(const std::string& url) {
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty() || !parsed.userInfo().isEmpty()) return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    return scheme == QLatin1String("http") && isLoopbackHost(parsed.host().toStdString());
}

// Scheme, host, port and path remain; the query, fragment and user info, where keys and passwords
// tend to be, go. An address that does not parse is not repeated at all, since those parts cannot
// be told apart in it.
std::string redactedURL(const std::string& url) {
    QUrl parsed(QString::fromStdString(url));
    if (!parsed.isValid()) return "(an address that cannot be read)";
    return parsed.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString()
        .toStdString();
}

std::vector<std::string> interfaceAddressTexts() {
    std::vector<std::string> texts;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        qWarning("Cannot list the network interfaces' addresses");
        return texts;
    }
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface without an address has a null pointer here.
        if (!entry->ifa_addr) continue;
        char text[INET6_ADDRSTRLEN] = {};
        const int family = entry->ifa_addr->sa_family;
        // inet_ntop wants the bare address inside the socket address, and where that lies depends
        // on the family. Entries of other families are passed over.
        const void* raw = nullptr;
        if (family == AF_INET)
            raw = &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        else if (family == AF_INET6)
            raw = &reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr;
        else
            continue;
        if (!inet_ntop(family, raw, text, sizeof text)) {
            qWarning("%s: inet_ntop failed for %s!", entry->ifa_name,
                     family == AF_INET ? "v4" : "v6");
            continue;
        }
        texts.emplace_back(text);
    }
    // The whole list is freed at once, after the texts have been copied out of it.
    freeifaddrs(list);
    return texts;
}

}  // namespace sx
