/*
 * Builds a tracking URL from site, machine, screen and language values and sends it as a single
 * GET whose outcome is discarded. sendMatomoRequestWithUrl gathers the values on the main thread,
 * trackingRequest assembles the address, send queues it and perform runs libcurl on the worker.
 * Building a request is static and needs no instance; the shared controller holds just the queue
 * and the stopping flag. The test server override is process-wide state behind its own mutex, read
 * anew for each request.
 */
#include "app/foundation/VXMatomoController/VXMatomoController.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QUrl>

#include <curl/curl.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>

#include "app/foundation/BuildSettings.h"
#include "app/foundation/Extension/UserDefaults+PreferredLanguages.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSupportController/VXSupportController.h"
#include "platform/MainLoop.h"
#include "platform/NetworkState.h"
#include "platform/Screens.h"

namespace sx {
namespace {

constexpr long kConnectTimeoutSeconds = 10;
// Covers the whole transfer, connecting included, so a silent server holds up the requests queued
// behind it for about this long at most.
constexpr long kTransferTimeoutSeconds = 30;

// The two overrides are independent: an empty address means no test server, and site 0 means no
// test site.
struct TestServer {
    std::mutex mutex;
    std::string address;
    long site = 0;
};

TestServer& testServer() {
    static TestServer server;
    return server;
}

bool isLoopbackHost(const QString& host) {
    // The name is compared as text because it is not a numeric address; any other host has to
    // parse as a loopback address to pass.
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const auto address = IpAddress::parse(host.toStdString());
    return address && address->isLoopback();
}

// The base address ending in "/", when it may carry the identifier.
std::optional<std::string> acceptedBase(const std::string& text) {
    QString candidate = QString::fromStdString(text).trimmed();
    // Without a scheme, "host:8080" could be read as a scheme named "host", so the prefix has to
    // be added before parsing.
    if (!candidate.contains(QLatin1String("://"))) candidate.prepend(QLatin1String("https://"));
    QUrl url(candidate, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http")) {
        if (!isLoopbackHost(url.host())) return std::nullopt;
    } else if (scheme != QLatin1String("https")) {
        return std::nullopt;
    }
    // The endpoint and its own query are appended to the base as text, so a query or fragment left
    // here would swallow them.
    url = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    std::string base = url.toString(QUrl::FullyEncoded).toStdString();
    // Keeps a path as a folder: a base ending in "/stats" gives "/stats/piwik.php" rather than
    // "/statspiwik.php".
    if (base.empty() || base.back() != '/') base += '/';
    return base;
}

std::string firstPreferredLanguage() {
    const auto languages = systemPreferredLanguages();
    return languages.empty() ? std::string() : languages.front();
}

// The deepest screen's frame in points; 0 x 0 without screens.
Size deepestScreenSize() {
    // A program running without a GUI application object has no screens to ask; the request then
    // carries "res=0x0".
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
    return Screens::shared().deepestScreen().frame.size;
}

size_t discardBody(char*, size_t size, size_t count, void*) {
    // libcurl takes any count other than the full one as a write error and fails the transfer.
    // Without a callback it would print the body to standard output.
    return size * count;
}

int abortWhenStopping(void* stopping, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A non-zero result makes libcurl abort the transfer. The pointer must be the one perform
    // registers as the progress data.
    return static_cast<std::atomic<bool>*>(stopping)->load() ? 1 : 0;
}

void initialiseCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

VXMatomoController::VXMatomoController() : queue_("com.vantorix.Scribbix.analytics") {
    // Here rather than at the first transfer: the TLS library's exit handler
    // must be registered before this controller's destructor, so that it
    // runs after the worker thread (and its per-thread state) is gone.
    initialiseCurl();
}

VXMatomoController::~VXMatomoController() {
    // A transfer still running gives up at its next progress call.
    stopping_ = true;
    // `stopping_` is set first, so a job that starts despite the cancel returns at once in
    // perform.
    queue_.cancelAll();
}

VXMatomoController& VXMatomoController::sharedController() {
    static VXMatomoController controller;
    return controller;
}

void VXMatomoController::setTestServerWithAddress(std::string_view address, long idSite) {
    TestServer& server = testServer();
    std::lock_guard lock(server.mutex);
    server.site = idSite;
    server.address = address;
}

std::optional<std::string> VXMatomoController::systemUUID() {
    return VXSupportController::systemUUID();
}

std::string VXMatomoController::deviceModel() {
    return VXSupportController::deviceModel();
}

// Works byte by byte, so each byte of a multi-byte UTF-8 character gets its own escape: "é" (C3
// A9) becomes "%C3%A9".
std::string VXMatomoController::percentEncodeUserAllowed(std::string_view text) {
    static const std::string_view allowed =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~!$&'()*+,;=";
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (allowed.find(c) != std::string_view::npos) {
            out += c;
        } else {
            // Plain char may be signed, and a negative value would index before the digit table.
            // For C3 the high half is 12, giving 'C', and the low half is 3.
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 15];
        }
    }
    return out;
}

std::string VXMatomoController::queryString(long idSite, long record, long apiVersion,
                                            std::string_view uid, double screenWidth,
                                            double screenHeight, std::string_view language,
                                            std::string_view url) {
    // Converting a NaN, an infinity or a value beyond long's range is undefined, so these become
    // 0; 1919.8 becomes 1919. The bound also limits each number to 15 digits and a sign, which
    // fits the buffer below.
    auto truncated = [](double v) {
        return std::isfinite(v) && std::fabs(v) < 1e15 ? long(std::trunc(v)) : 0L;
    };
    char res[64];
    std::snprintf(res, sizeof res, "%ldx%ld", truncated(screenWidth), truncated(screenHeight));
    return "idsite=" + std::to_string(idSite) + "&rec=" + std::to_string(record) +
           "&apiv=" + std::to_string(apiVersion) + "&uid=" + percentEncodeUserAllowed(uid) +
           "&res=" + percentEncodeUserAllowed(res) + "&lang=" + percentEncodeUserAllowed(language) +
           "&url=" + percentEncodeUserAllowed(url);
}

std::string VXMatomoController::userAgent() {
    return "Mozilla/5.0 (X11; Linux " + VXSupportController::systemVersion() + ")";
}

std::optional<std::string> VXMatomoController::serverBaseAddress() {
    {
        TestServer& server = testServer();
        std::lock_guard lock(server.mutex);
        // A test address that is refused gives no server at all; it does not fall back to the
        // setting. Likewise the build default replaces a missing or empty setting, not a refused
        // one.
        if (!server.address.empty()) return acceptedBase(server.address);
    }
    const auto setting = PreferenceController::analyticsServerURL();
    return acceptedBase(setting && !setting->empty() ? *setting : std::string(kAnalyticsServerURL));
}

std::optional<VXMatomoController::Request> VXMatomoController::trackingRequest(
    long idSite, long record, long apiVersion, std::string_view uid, double screenWidth,
    double screenHeight, std::string_view language, std::string_view url) {
    long site = idSite;
    {
        // This lock must be released before serverBaseAddress is called, because that takes the
        // same non-recursive mutex and would deadlock.
        TestServer& server = testServer();
        std::lock_guard lock(server.mutex);
        if (server.site != 0) site = server.site;
    }
    auto base = serverBaseAddress();
    if (!base) return std::nullopt;
    return Request{
        *base + "piwik.php?" +
            queryString(site, record, apiVersion, uid, screenWidth, screenHeight, language, url),
        userAgent()};
}

void VXMatomoController::sendMatomoRequestWithIDSite(long idSite, long record, long apiVersion,
                                                     std::string_view uid, double screenWidth,
                                                     double screenHeight, std::string_view language,
                                                     std::string_view url) {
    // The address is settled here on the calling thread, so a later change of test server does not
    // affect a request already queued.
    auto request =
        trackingRequest(idSite, record, apiVersion, uid, screenWidth, screenHeight, language, url);
    if (!request) {
        qWarning("analytics: no usable server address; the event is dropped");
        return;
    }
    sharedController().send(std::move(*request));
}

void VXMatomoController::sendMatomoRequestWithUrl(std::string_view url) {
    // The screens are the main thread's to read.
    runOnMain([url = std::string(url)] {
        const Size screen = deepestScreenSize();
        sendMatomoRequestWithIDSite(kDefaultSiteID, 1, 1, systemUUID().value_or(std::string()),
                                    screen.width, screen.height, firstPreferredLanguage(), url);
    });
}

void VXMatomoController::send(Request request) {
    if (stopping_) return;
    queue_.async([this, request = std::move(request)] { perform(request); });
}

void VXMatomoController::perform(const Request& request) {
    // Checked again because shutdown may have begun while the request waited in the queue.
    if (stopping_) return;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return;
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, request.address.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, request.userAgent.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are not followed, so the identifier goes only to the server that acceptedBase let
    // through.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 requires the certificate to name the host, on top of the chain check above.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps libcurl from using signals for timeouts, which is unsuitable in a program with several
    // threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, kTransferTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, discardBody);
    // The progress callback runs only while this is 0; without it a running transfer could not be
    // aborted at shutdown.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, abortWhenStopping);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &stopping_);
    // Fire and forget: the answer and any failure are of no interest.
    curl_easy_perform(handle);
}

}  // namespace sx
