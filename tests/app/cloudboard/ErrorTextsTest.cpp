// The user's text for a failed call, from the server's status through the
// request controller's wrapping, as the windows show it.

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "app/cloudboard/SXRestClient/Error+CloudBoard.h"
#include "app/cloudboard/SXRestClientController/SXRestClientController.h"
#include "app/foundation/Extension/Error+Scribbix.h"
#include "app/foundation/Extension/String+Additions.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

using testing::LocalHttpServer;
namespace p = cloudboard_paths;

// Follows a failure from its source to the sentence a user reads, with real client controllers
// talking to servers on this machine. Tables pair a provoked failure with the expected text: first
// replies that carry a status in JSON, then transfers that break before any reply. In between come
// errors that have no server status. The last table covers the negative API codes derived from the
// failed address, which reappear as numbers in the general texts of the first one.
std::string fill(const char* key, const std::string& value) {
    return stringWithArguments(localized(key), {value});
}

TEST(CloudBoardErrorTexts, ServerStatusesBecomeTheirTexts) {
    LocalHttpServer server;
    SXRestClientController controller(server.baseURL());
    struct Case {
        const char* name;
        const char* path;
        LocalHttpServer::Reply reply;
        // Brings client methods with different return types down to one bool, true for success, so
        // a single loop can run them all.
        std::function<bool(SXRestClientController&, Error*)> call;
        std::string text;
    };
    auto join = [](SXRestClientController& c, Error* e) {
        SXJoinRoomVo vo;
        vo.roomID = "G";
        return c.joinRoomInfoWithRoomVo(vo, e) != nullptr;
    };
    auto login = [](SXRestClientController& c, Error* e) {
        SXGetLoginTokenVo vo;
        vo.roomID = "R";
        return c.loginTokenWithGetLoginTokenVo(vo, e) != nullptr;
    };
    auto verify = [](SXRestClientController& c, Error* e) {
        return c.verifyRoomWithRoomID("R", e) != nullptr;
    };
    auto photo = [](SXRestClientController& c, Error* e) {
        return c.insertPhotoWithInsertPhoto(SXInsertPhotoVo(), e);
    };
    auto version = [](SXRestClientController& c, Error* e) {
        return c.versionWithError(e).has_value();
    };
    // The HTTP status and the one in the body agree: json(403) replies 403 with
    // {"ErrorStatus":403}.
    auto json = [](int status) {
        return LocalHttpServer::Reply{status, "application/json",
                                      R"({"ErrorStatus":)" + std::to_string(status) + "}"};
    };
    // The text depends on both call and status. Join has its own sentences for 403 and 401, but
    // 500 falls through to the general one, filled with join's API code -9 and followed by
    // "(500)". The picture upload puts the HTTP status 413 into its sentence instead of an API
    // code.
    const Case cases[] = {
        {"join full", p::kJoin, json(403), join, localized("MLS_FullMeeting")},
        {"join password", p::kJoin, json(401), join,
         localized("MLS_PasswordNotCorrectAndPlzEnterAgain")},
        {"join other", p::kJoin, json(500), join,
         fill("MLS_UnknowErrorPlzContactClientService", "-9") + "(500)"},
        {"login unknown room", p::kGetLoginToken, json(404), login,
         localized("MLS_CloudBoardIDIsntExistPlzCheckYourInput")},
        {"verify unknown room", p::kVertify, json(404), verify,
         localized("MLS_CloudBoardIDIsntExistPlzCheckYourInput")},
        {"verify full", p::kVertify, json(403), verify, localized("MLS_FullMeeting")},
        {"picture", p::kInsertPhoto, json(413), photo,
         fill("MLS_ImageFailtoUploadPlzCheckNetwork", "413")},
        {"version", p::kGetVersion, json(502), version,
         fill("MLS_UnknowErrorPlzContactClientService", "-1") + "(502)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setReply(c.path, c.reply);
        // A new Error for each case, so a text left by the one before can't satisfy the checks.
        Error error;
        ASSERT_FALSE(c.call(controller, &error));
        EXPECT_EQ(errorMessage(error), c.text);
        EXPECT_EQ(statusCode(error), c.reply.status);
    }
}

TEST(CloudBoardErrorTexts, FailuresWithoutAServerStatusShowTheAlertText) {
    LocalHttpServer server;
    SXRestClientController controller(server.baseURL());
    // The reply has HTTP status 500 but no JSON body, and the error then counts as having no
    // server status at all.
    server.setReply(p::kGetVersion, {500, "text/html", "<h1>down</h1>"});
    Error error;
    ASSERT_FALSE(controller.versionWithError(&error).has_value());
    EXPECT_EQ(statusCode(error), VXRestClient::kNoStatus);
    EXPECT_EQ(errorMessage(error), alertMessage(error));
    // The outer error's domain holds the user text of the error nested in it, so the wrapping must
    // keep that inner error.
    EXPECT_EQ(error.domain, alertMessage(*nestedError(error))) << "not JSON: the user text";

    Error refused;
    ASSERT_FALSE(controller.verifyRoomWithRoomID("", &refused));
    EXPECT_EQ(refused.code, 2);
    EXPECT_EQ(errorMessage(refused), "Parameter Invalidity");

    // An error that never passed through the client shows its reason, not its domain or code.
    EXPECT_EQ(errorMessage(Error("Plain", 4, "a reason")), "a reason");
}

// The process's transport with every time-out cut to `seconds`, so that a
// server that never answers is given up on within a test's patience.
class ShortTimeoutTransport : public HttpTransport {
public:
    explicit ShortTimeoutTransport(double seconds) : seconds_(seconds) {}
    HttpResponse perform(const HttpRequest& request, const std::atomic<bool>& cancel) override {
        // The request is const, so a copy takes the new limit. Everything else, the cancel flag
        // included, goes to the process's transport unchanged.
        HttpRequest shorter = request;
        shorter.timeoutSeconds = seconds_;
        return httpTransport()->perform(shorter, cancel);
    }

private:
    double seconds_;
};

// An address of this machine where nothing listens.
std::string closedPortAddress() {
    QTcpServer probe;
    // No port is given, so the system picks a free one; an empty result tells the caller that
    // listening failed.
    if (!probe.listen(QHostAddress::LocalHost)) return {};
    // Read before close(), because a server that isn't listening reports port 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return "http://127.0.0.1:" + std::to_string(port);
}

TEST(CloudBoardErrorTexts, FailuresOnTheWayToTheServerAreSaidInTheProgramsWords) {
    QTemporaryDir folder;
    std::string certificate, key;
    if (!testing::makeSelfSignedCertificate(folder.path().toStdString(), &certificate, &key))
        GTEST_SKIP() << "needs openssl to make a test certificate";
    LocalHttpServer silent;
    // The last value makes the server hold its reply back, so the request runs into its time
    // limit; releaseHeld() below lets it go.
    silent.setReply(p::kGetVersion, {200, "text/plain", "2.0.0", true});
    LocalHttpServer selfSigned(certificate, key);
    // This server would answer normally, so the failure has to come from its certificate.
    selfSigned.setReply(p::kGetVersion, {200, "text/plain", "2.0.0"});
    const std::string closed = closedPortAddress();
    ASSERT_FALSE(closed.empty());

    struct Case {
        const char* name;
        std::string address;
        const char* sentence;
        // What the transfer library said, which belongs in the log only.
        const char* detail;
        // The transfer's time limit: short only where the server keeps
        // silent, so that a slow handshake on a busy machine is no time-out.
        double timeoutSeconds = 30;
    };
    // The .invalid domain is reserved and never resolves, so the first case needs no network. Each
    // detail is a fragment of the transfer library's own message and has to match its wording.
    const Case cases[] = {
        {"unknown host", "https://nohost.invalid", "MLS_CloudBoardServerNotFound", "resolve host"},
        {"no answer", silent.baseURL(), "MLS_CloudBoardServerNoAnswer", "timed out", 2},
        {"refused", closed, "MLS_CloudBoardServerRefused", "Failed to connect"},
        {"self-signed certificate", selfSigned.baseURL(), "MLS_CloudBoardServerNotTrusted",
         "SSL certificate problem"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case and before the call, so a detail logged by an earlier case can't
        // count for this one.
        test::WarningCapture log;
        SXRestClientController controller(
            c.address, std::make_shared<ShortTimeoutTransport>(c.timeoutSeconds));
        Error error;
        ASSERT_FALSE(controller.versionWithError(&error).has_value());
        const std::string shown = errorMessage(error);
        EXPECT_EQ(shown, localized(c.sentence));
        // Checked in both directions: the detail must be missing from the shown text and present
        // in the log, so dropping it altogether would fail too.
        EXPECT_EQ(shown.find(c.detail), std::string::npos)
            << "the library's words reached the user";
        EXPECT_TRUE(log.contains(c.detail)) << "the library's detail is not in the log";
    }
    silent.releaseHeld();
}

TEST(CloudBoardErrorTexts, ApiCodesComeFromTheFailedAddress) {
    struct Case {
        std::string url;
        bool inviter;
        int64_t code;
    };
    const std::string base = "https://cloud.example.com";
    // The inviter flag matters for leaving, which gives -10 without it and -11 with it. It doesn't
    // create a code by itself: clearing gives 0 even when it is set, as does the room info
    // address, which has no code.
    const Case cases[] = {
        {base + p::kGetVersion, false, -1},
        {base + p::kCreate, false, -3},
        {base + p::kGetLoginToken, false, -4},
        {base + p::kGetPassword, false, -5},
        {base + p::kSetPassword, false, -6},
        {base + p::kEnter, false, -7},
        {base + p::kVertify, false, -8},
        {base + p::kJoin, false, -9},
        {base + p::kLeave, false, -10},
        {base + p::kLeave, true, -11},
        {base + p::kInsertPhoto, false, -12},
        {base + p::kUpdateConnectID, false, -13},
        {base + p::kGetRoominfo, false, 0},
        {base + p::kClear, true, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(errorCodeForURLString(c.url, c.inviter), c.code) << c.url;
}

}  // namespace
}  // namespace sx
