#pragma once
// A client of the Matomo HTTP tracking interface. Each tracking request is a
// GET of "<server>/piwik.php?idsite=..&rec=..&apiv=..&uid=..&res=..&lang=..&url=.."
// sent once, on the controller's worker thread, and never retried; the answer
// and any failure are ignored.
//
// The server is the analytics server setting (a build default otherwise),
// or the test server when one is set. Because the request carries the
// machine's identifier it goes over HTTPS with certificate checks; plain
// HTTP is used only when the address says so and names this machine
// (loopback). Neither the identifier nor the request's query is logged.

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "platform/SerialQueue.h"

namespace sx {

class VXMatomoController {
public:
    static constexpr long kDefaultSiteID = 12;

    struct Request {
        std::string address;    // the full URL, query included
        std::string userAgent;  // the User-Agent header's value
    };

    // The shared instance, owner of the worker queue.
    static VXMatomoController& sharedController();

    // A test server ("http://127.0.0.1:8080/", or a bare "host[:port]",
    // taken as https) and site number; an empty address clears the server,
    // site 0 leaves requests at their own site.
    static void setTestServerWithAddress(std::string_view address, long idSite);

    // Builds and queues one tracking request. The screen size is truncated
    // toward zero.
    static void sendMatomoRequestWithIDSite(long idSite, long record, long apiVersion,
                                            std::string_view uid, double screenWidth,
                                            double screenHeight, std::string_view language,
                                            std::string_view url);

    // Sends `url` with site 12, record 1, API version 1, this machine's
    // identifier, the deepest screen's size in points and the first of the
    // user's preferred languages. Returns at once; safe from any thread.
    static void sendMatomoRequestWithUrl(std::string_view url);

    static std::optional<std::string> systemUUID();
    static std::string deviceModel();

    // The worker the requests run on.
    SerialQueue& taskQueue() { return queue_; }

    // --- The pieces of a request ---------------------------------------------

    // Percent-encodes everything but the characters allowed in a URL's user
    // part: letters, digits and - . _ ~ ! $ & ' ( ) * + , ; =
    static std::string percentEncodeUserAllowed(std::string_view text);

    // "idsite=%ld&rec=%ld&apiv=%ld&uid=%@&res=%@&lang=%@&url=%@", the texts
    // percent-encoded; res is "<width>x<height>".
    static std::string queryString(long idSite, long record, long apiVersion, std::string_view uid,
                                   double screenWidth, double screenHeight,
                                   std::string_view language, std::string_view url);

    // "Mozilla/5.0 (X11; Linux <major.minor.patch>)".
    static std::string userAgent();

    // The server's base address ending in "/": the test server, else the
    // setting, else the build default. None when it is not an https address
    // or an http address of this machine.
    static std::optional<std::string> serverBaseAddress();

    // The whole request; none without a usable server. The test site number
    // replaces `idSite` when it is not 0.
    static std::optional<Request> trackingRequest(long idSite, long record, long apiVersion,
                                                  std::string_view uid, double screenWidth,
                                                  double screenHeight, std::string_view language,
                                                  std::string_view url);

protected:
    VXMatomoController();
    ~VXMatomoController();
    VXMatomoController(const VXMatomoController&) = delete;
    VXMatomoController& operator=(const VXMatomoController&) = delete;

private:
    void send(Request request);
    void perform(const Request& request);

    std::atomic<bool> stopping_{false};
    SerialQueue queue_;  // last: its worker may use the members above
};

}  // namespace sx
