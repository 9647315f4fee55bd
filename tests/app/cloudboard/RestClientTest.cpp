// The cloud-board API over real HTTP to a local server: what each endpoint
// sends, the checks that refuse a call before anything is sent, the status
// and content-type rules, cancelling, and the address rules.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <thread>

#include "app/cloudboard/SXRestClient/SXRestClient.h"
#include "app/foundation/Extension/Error+Scribbix.h"
#include "platform/MainLoop.h"
#include "tests/app/cloudboard/CloudBoardTestSupport.h"
#include "tests/support/LocalHttpServer.h"

namespace sx {
namespace {

using testing::Handoff;
using testing::jsonOf;
using testing::LocalHttpServer;
namespace p = cloudboard_paths;

// One result shape for the three kinds of success block, so a table of cases can treat the
// endpoints alike. A default Outcome counts as a failure because ok starts false, and text stays
// empty for the blocks that carry no reply.
struct Outcome {
    bool ok = false;
    Error error;
    std::string text;
};

// Adapters from each endpoint's success to one outcome.
using Start = std::function<VXRestOperationPtr(SXRestClient&, Handoff<Outcome>&)>;

// The block keeps a reference to the handoff, not a copy, so the handoff has to outlive the
// request. The same holds for the three adapters below.
RestErrorBlock failTo(Handoff<Outcome>& h) {
    return [&h](const Error& e) { h.set({false, e, {}}); };
}
RestDoneSuccess doneTo(Handoff<Outcome>& h) {
    return [&h] { h.set({true, {}, {}}); };
}
RestTextSuccess textTo(Handoff<Outcome>& h) {
    return [&h](const std::string& t) { h.set({true, {}, t}); };
}
// T appears only in the return type and cannot be deduced from the handoff, so callers name it, as
// in objectTo<SXLoginToken>(h). A null reply is a success without a mapped object; it becomes
// "(none)" so that a test can tell it from an object with empty fields.
template <class T>
RestSuccess<T> objectTo(Handoff<Outcome>& h) {
    return [&h](std::unique_ptr<T> reply) {
        h.set({true, {}, reply ? reply->jsonString() : std::string("(none)")});
    };
}

// GoogleTest builds a new fixture for each test, so request counts start at zero and a reply
// replaced in one test does not reach the next.
class RestClient : public ::testing::Test {
protected:
    // Gives each endpoint a reply it accepts, so a test sets only the one it is about. Endpoints
    // that map an object need a JSON type here, since a reply of another type is refused even with
    // status 200.
    void SetUp() override {
        server.setReply(p::kGetVersion, {200, "text/plain", "2.0.0"});
        server.setReply(p::kCreate, {200, "application/json", R"({"roomID":"R","shareURL":"s"})"});
        server.setReply(p::kGetLoginToken,
                        {200, "application/json", R"({"accountID":"A","token":"T"})"});
        server.setReply(p::kVertify,
                        {200, "application/json; charset=utf-8", R"({"isNeedPW":true})"});
        server.setReply(p::kSetPassword, {200, "text/plain", ""});
        server.setReply(p::kGetPassword, {200, "text/plain", "pw"});
        server.setReply(p::kSetRoominfo, {200, "application/json", "{}"});
        server.setReply(p::kGetRoominfo, {200, "application/json", "{}"});
        server.setReply(p::kEnter, {200, "application/json", R"({"roomID":"R","roomURL":"u"})"});
        server.setReply(p::kJoin, {200, "application/json", R"({"roomID":"R","token":"G"})"});
        server.setReply(p::kLeave, {200, "text/plain", ""});
        server.setReply(p::kClear, {200, "application/json", "{}"});
        server.setReply(p::kInsertPhoto, {200, "application/json", ""});
        server.setReply(p::kUpdateConnectID, {200, "application/json", ""});
        client = SXRestClient::make(server.baseURL());
        // An address the client refuses gives null. A fatal failure in SetUp keeps the test body
        // from running, so the tests can use client without checking it again.
        ASSERT_NE(client, nullptr);
    }

    // Runs one request to its end. The handoff lives on this stack frame and the blocks refer to
    // it, so the wait has to come before the return. If no block runs, the caller gets a failed
    // default Outcome and its own checks fail as well, instead of an empty optional being read.
    Outcome call(const Start& start) {
        Handoff<Outcome> h;
        start(*client, h);
        auto outcome = h.wait();
        EXPECT_TRUE(outcome.has_value()) << "no block ran";
        return outcome.value_or(Outcome{});
    }

    // Members are destroyed in reverse order, so the client goes first and the server it talks to
    // is still there while it shuts down.
    LocalHttpServer server;
    std::unique_ptr<SXRestClient> client;
};

TEST_F(RestClient, EachEndpointSendsItsMethodTargetHeadersAndBody) {
    SXCreateRoomVo create;
    create.hardWareID = "H";  // code absent: stripped from the body
    SXGetLoginTokenVo login;
    login.hardWareID = "H";
    login.roomID = "R 1";
    SXSetPasswordVo noPassword;
    noPassword.roomID = "R";
    noPassword.isNeedPW = true;  // not read: the flag follows the password
    // The two objects form a crossed pair: an empty password with the flag true must send false,
    // and "pw" with the flag false must send true. Passing the flag through unchanged would fail
    // both cases.
    SXSetPasswordVo withPassword = noPassword;
    withPassword.password = "pw";
    withPassword.isNeedPW = false;
    // Left as constructed on purpose: this endpoint accepts an object with nothing set and sends
    // "{}", while enter and insert photo send their unset texts as "".
    SXSetRoomInfoVo roomInfo;
    SXEnterRoomVo enter;
    enter.roomID = "R";
    enter.isAudioOn = true;
    SXJoinRoomVo join;
    join.roomID = "R";
    join.accountName = "N";
    join.isVideoOn = true;
    join.hasHardware = true;
    SXLeaveRoomVo leave;
    leave.roomID = "R";
    leave.accountID = "A";
    SXInsertPhotoVo photo;
    photo.roomID = "R";
    photo.accountID = "A";

    // What one call should put on the wire. The lambdas refer to the objects above, which live
    // until the test ends, so the cases must be run inside this function.
    struct Case {
        const char* name;
        Start start;
        const char* method;
        std::string target;
        std::string body;  // JSON, or empty for none
        const char* accept;
        const char* token;  // nullptr: no "Auth-Token"
    };
    const std::string json = "application/json";
    const Case cases[] = {
        {"version", [](auto& c, auto& h) { return c.versionWithSuccess(textTo(h), failTo(h)); },
         "GET", p::kGetVersion, "", "application/json", nullptr},
        {"create",
         [&](auto& c, auto& h) {
             return c.createRoomWithVo(&create, objectTo<SXCreateRoomInfo>(h), failTo(h));
         },
         "POST", p::kCreate, R"({"hardWareID":"H"})", "application/json", nullptr},
        {"login token",
         [&](auto& c, auto& h) {
             // The room goes in a JSON body here, so its space stays a space. The verify case
             // sends a similar room in the query, where the space has to become %20.
             return c.loginTokenWithGetLoginTokenVo(&login, objectTo<SXLoginToken>(h), failTo(h));
         },
         "POST", p::kGetLoginToken, R"({"hardWareID":"H","roomID":"R 1"})", "application/json",
         nullptr},
        {"verify: token not sent, room encoded",
         [](auto& c, auto& h) {
             // An unencoded & would end the room value and start another parameter, so "R 1&x" has
             // to arrive as R%201%26x. The token is a required-looking argument that must leave no
             // Auth-Token header behind.
             return c.verifyRoomWithAccessToken("T", "R 1&x", objectTo<SXVerifyRoomInfo>(h),
                                                failTo(h));
         },
         "GET", std::string(p::kVertify) + "?roomID=R%201%26x", "", "application/json", nullptr},
        {"set password without one",
         [&](auto& c, auto& h) {
             return c.setPasswordWithAccessToken("T", &noPassword, doneTo(h), failTo(h));
         },
         "POST", p::kSetPassword, R"({"roomID":"R","password":"","isNeedPW":false})", "*/*", "T"},
        {"set password with one",
         [&](auto& c, auto& h) {
             return c.setPasswordWithAccessToken("T", &withPassword, doneTo(h), failTo(h));
         },
         "POST", p::kSetPassword, R"({"roomID":"R","password":"pw","isNeedPW":true})", "*/*", "T"},
        {"get password",
         [](auto& c, auto& h) {
             return c.passwordWithAccessToken("T", "R/1", textTo(h), failTo(h));
         },
         "GET", std::string(p::kGetPassword) + "?roomID=R%2F1", "", "text/plain", "T"},
        {"set room info",
         [&](auto& c, auto& h) {
             return c.setRoomInfoWithAccessToken("T", &roomInfo, objectTo<VXRestObject>(h),
                                                 failTo(h));
         },
         "POST", p::kSetRoominfo, "{}", "application/json", "T"},
        {"room info",
         [](auto& c, auto& h) {
             return c.roomInfoWithAccessToken("T", "R", objectTo<SXRoomInfo>(h), failTo(h));
         },
         "GET", std::string(p::kGetRoominfo) + "?roomID=R", "", "application/json", "T"},
        {"enter: empty texts sent empty",
         [&](auto& c, auto& h) {
             return c.enterRoomWithRoomVo(&enter, objectTo<SXEnterRoomInfo>(h), failTo(h));
         },
         "POST", p::kEnter,
         R"({"roomID":"R","accountName":"","accountID":"","isVideoOn":false,"isAudioOn":true,"isNeedPW":false})",
         "application/json", nullptr},
        {"join",
         [&](auto& c, auto& h) {
             return c.joinRoomWithRoomVo(&join, objectTo<SXJoinRoomInfo>(h), failTo(h));
         },
         "POST", p::kJoin,
         R"({"roomID":"R","accountName":"N","password":"","isVideoOn":true,"isAudioOn":false,"hasHardware":true})",
         "application/json", nullptr},
        {"leave",
         [&](auto& c, auto& h) {
             return c.leaveRoomWithAccessToken("T", &leave, doneTo(h), failTo(h));
         },
         "POST", p::kLeave, R"({"roomID":"R","accountID":"A"})", "text/plain", "T"},
        {"clear",
         [](auto& c, auto& h) {
             return c.clearRoomWithAccessToken("T", "R", doneTo(h), failTo(h));
         },
         "POST", p::kClear, R"({"roomID":"R"})", "application/json", "T"},
        {"insert photo: empty texts sent empty",
         [&](auto& c, auto& h) {
             return c.insertPhotoWithAccessToken("T", &photo, doneTo(h), failTo(h));
         },
         "POST", p::kInsertPhoto, R"({"roomID":"R","accountID":"A","imageBase64":""})",
         "application/json", "T"},
        {"connection report",
         [](auto& c, auto& h) {
             // A POST whose values travel in the query. It has no body, so the loop below also
             // expects no Content-Type on it.
             return c.updateSignalRWithAccessToken("T", "A1", "c-2", doneTo(h), failTo(h));
         },
         "POST", std::string(p::kUpdateConnectID) + "?AccountID=A1&connectID=c-2", "",
         "application/json", "T"},
        {"connection report: values encoded",
         [](auto& c, auto& h) {
             // Each character here would change the query if sent raw: & and = split parameters, +
             // can be read as a space, and # starts a fragment that is not sent to the server. So
             // "a&b=c" becomes a%26b%3Dc and "x y+z/#" becomes x%20y%2Bz%2F%23.
             return c.updateSignalRWithAccessToken("T", "a&b=c", "x y+z/#", doneTo(h), failTo(h));
         },
         "POST",
         std::string(p::kUpdateConnectID) + "?AccountID=a%26b%3Dc&connectID=x%20y%2Bz%2F%23", "",
         "application/json", "T"},
    };
    // Index of the request that belongs to the current case. It works because the calls run one at
    // a time and each sends exactly one request; a second request from one case would shift the
    // later comparisons and make them fail.
    size_t seen = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = call(c.start);
        EXPECT_TRUE(outcome.ok) << alertMessage(outcome.error);
        // Fatal, because at() below would throw if the request had not been recorded.
        ASSERT_TRUE(server.waitForRequests(seen + 1, 10));
        const auto request = server.requests().at(seen++);
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.target, c.target);
        // The comparison is between the jsonOf forms of both bodies, so the raw body is printed to
        // show what was really sent.
        EXPECT_EQ(jsonOf(request.body), jsonOf(c.body)) << request.body;
        EXPECT_EQ(request.header("Accept"), c.accept);
        EXPECT_EQ(request.hasHeader("Auth-Token"), c.token != nullptr);
        // A null token means the header must be absent, which the line above has checked. The
        // guard is needed because a string cannot be compared with a null char pointer.
        if (c.token) {
            EXPECT_EQ(request.header("Auth-Token"), c.token);
        }
        if (!c.body.empty()) {
            EXPECT_EQ(request.header("Content-Type"), "application/json; charset=utf-8");
        } else {
            EXPECT_FALSE(request.hasHeader("Content-Type"));
        }
    }
    EXPECT_TRUE(client->lastOperationDate().has_value());
}

// Covers the other half of the contract: a refused call returns no operation, and its failure
// block runs before the call returns. Each case leaves out what its name says and supplies the
// rest, so the refusal can be put down to that one argument.
TEST_F(RestClient, MissingArgumentsFailAtOnceOnTheCallingThreadAndSendNothing) {
    SXSetPasswordVo noRoom;
    // Nothing is set here, but the room is what gets the call refused: the test above sends an
    // enter with empty account name and account ID and succeeds.
    SXEnterRoomVo enterNoRoom;
    SXJoinRoomVo joinNoRoom;
    SXLeaveRoomVo leaveNoAccount;
    leaveNoAccount.roomID = "R";
    struct Case {
        const char* name;
        Start start;
    };
    const Case cases[] = {
        {"create without object",
         [](auto& c, auto& h) {
             return c.createRoomWithVo(nullptr, objectTo<SXCreateRoomInfo>(h), failTo(h));
         }},
        {"login without object",
         [](auto& c, auto& h) {
             return c.loginTokenWithGetLoginTokenVo(nullptr, objectTo<SXLoginToken>(h), failTo(h));
         }},
        {"verify without room",
         [](auto& c, auto& h) {
             return c.verifyRoomWithAccessToken("T", "", objectTo<SXVerifyRoomInfo>(h), failTo(h));
         }},
        {"set password without token",
         [&](auto& c, auto& h) {
             // A local object is enough because the call is refused before it returns. The empty
             // password is not the reason, since a room with an empty password is accepted when a
             // token is given.
             SXSetPasswordVo vo;
             vo.roomID = "R";
             return c.setPasswordWithAccessToken("", &vo, doneTo(h), failTo(h));
         }},
        {"set password without room",
         [&](auto& c, auto& h) {
             return c.setPasswordWithAccessToken("T", &noRoom, doneTo(h), failTo(h));
         }},
        {"get password without token",
         [](auto& c, auto& h) { return c.passwordWithAccessToken("", "R", textTo(h), failTo(h)); }},
        {"get password without room",
         [](auto& c, auto& h) { return c.passwordWithAccessToken("T", "", textTo(h), failTo(h)); }},
        {"room info without token",
         [](auto& c, auto& h) {
             return c.roomInfoWithAccessToken("", "R", objectTo<SXRoomInfo>(h), failTo(h));
         }},
        {"enter without room",
         [&](auto& c, auto& h) {
             return c.enterRoomWithRoomVo(&enterNoRoom, objectTo<SXEnterRoomInfo>(h), failTo(h));
         }},
        {"join without room",
         [&](auto& c, auto& h) {
             return c.joinRoomWithRoomVo(&joinNoRoom, objectTo<SXJoinRoomInfo>(h), failTo(h));
         }},
        {"leave without account",
         [&](auto& c, auto& h) {
             return c.leaveRoomWithAccessToken("T", &leaveNoAccount, doneTo(h), failTo(h));
         }},
        {"clear without room",
         [](auto& c, auto& h) {
             return c.clearRoomWithAccessToken("T", "", doneTo(h), failTo(h));
         }},
        {"photo without object",
         [](auto& c, auto& h) {
             return c.insertPhotoWithAccessToken("T", nullptr, doneTo(h), failTo(h));
         }},
        {"connection report without token",
         [](auto& c, auto& h) {
             return c.updateSignalRWithAccessToken("", "A", "C", doneTo(h), failTo(h));
         }},
        {"connection report without connection",
         [](auto& c, auto& h) {
             return c.updateSignalRWithAccessToken("T", "A", "", doneTo(h), failTo(h));
         }},
        {"connection report without account",
         [](auto& c, auto& h) {
             return c.updateSignalRWithAccessToken("T", "", "C", doneTo(h), failTo(h));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new handoff for each case, so an outcome left by an earlier case cannot satisfy this
        // one.
        Handoff<Outcome> h;
        EXPECT_EQ(c.start(*client, h), nullptr);
        auto outcome = h.wait(0);  // already there: it ran before the call returned
        ASSERT_TRUE(outcome.has_value());
        EXPECT_FALSE(outcome->ok);
        EXPECT_EQ(outcome->error.domain, "SXRestClient");
        EXPECT_EQ(outcome->error.code, kRestErrorParameterInvalidity);
        EXPECT_EQ(outcome->error.failureReason(), "Parameter Invalidity");
    }
    // Nothing was sent: the next request is the server's first.
    EXPECT_TRUE(
        call([](auto& c, auto& h) { return c.versionWithSuccess(textTo(h), failTo(h)); }).ok);
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(RestClient, ObjectRepliesNeedASuccessStatusAndAJsonOrFormType) {
    SXCreateRoomVo vo;
    vo.hardWareID = "H";
    const Start create = [&](auto& c, auto& h) {
        return c.createRoomWithVo(&vo, objectTo<SXCreateRoomInfo>(h), failTo(h));
    };
    struct Case {
        const char* name;
        LocalHttpServer::Reply reply;
        bool ok;
        // Expected jsonString of the mapped object. A key the reply lacks appears as null, so
        // {"roomID":"R"} gives {"roomID":"R","shareURL":null}. If no key maps, as with
        // {"other":1}, or the body is empty, the block gets a null object and objectTo reports
        // "(none)".
        std::string mapped;  // what the success block got
    };
    // The type is matched without regard to case or parameters, and 201 is as good as 200. A wrong
    // or absent type fails even when the body is valid JSON, and a valid type does not save a body
    // that cannot be parsed.
    const Case cases[] = {
        {"json",
         {200, "application/json", R"({"roomID":"R"})"},
         true,
         R"({"roomID":"R","shareURL":null})"},
        {"json with charset",
         {201, "Application/JSON; charset=utf-8", R"({"roomID":"R"})"},
         true,
         R"({"roomID":"R","shareURL":null})"},
        {"no mapped key", {200, "application/json", R"({"other":1})"}, true, "(none)"},
        {"empty body", {200, "application/json", ""}, true, "(none)"},
        {"html", {200, "text/html", R"({"roomID":"R"})"}, false, ""},
        {"no type", {200, "", R"({"roomID":"R"})"}, false, ""},
        {"server error", {500, "application/json", R"({"ErrorStatus":500})"}, false, ""},
        {"redirect not followed", {302, "application/json", "{}"}, false, ""},
        {"not json", {200, "application/json", "<html>"}, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the fixture's reply for the same path, so the request is identical in each
        // round and only the reply decides the result.
        server.setReply(p::kCreate, c.reply);
        const Outcome outcome = call(create);
        EXPECT_EQ(outcome.ok, c.ok) << alertMessage(outcome.error);
        if (c.ok) {
            EXPECT_EQ(outcome.text, c.mapped);
        }
    }
    // A refused status must still leave the caller something to work with: the error carries the
    // server's body as the recovery suggestion and the full address that failed.
    server.setReply(p::kCreate, {404, "application/json", R"({"ErrorStatus":404})"});
    const Outcome failed = call(create);
    EXPECT_EQ(failed.error.code, VXRestClient::kBadServerResponse);
    EXPECT_EQ(failed.error.stringValue(VXRestClient::kRecoverySuggestionKey),
              R"({"ErrorStatus":404})");
    EXPECT_EQ(failed.error.stringValue(VXRestClient::kFailingURLKey),
              server.baseURL() + p::kCreate);
}

// The text/html type that fails an object request is accepted here, because the body is handed
// over as text and not parsed. The status still counts: the 404 below fails, with its body kept in
// the error.
TEST_F(RestClient, RawRepliesTakeAnySuccessStatusAndType) {
    server.setReply(p::kGetVersion, {200, "text/html", "2.1.0"});
    Outcome outcome =
        call([](auto& c, auto& h) { return c.versionWithSuccess(textTo(h), failTo(h)); });
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.text, "2.1.0");
    server.setReply(p::kGetVersion, {404, "text/plain", "gone"});
    outcome = call([](auto& c, auto& h) { return c.versionWithSuccess(textTo(h), failTo(h)); });
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error.stringValue(VXRestClient::kRecoverySuggestionKey), "gone");
}

TEST_F(RestClient, ATransportFailureIsANetworkError) {
    // The address is loopback, so it passes the address rules and the client is made. The failure
    // then comes from the connection itself and not from a refusal.
    auto closed = SXRestClient::make("http://127.0.0.1:9");  // discard port: nobody listens
    Handoff<Outcome> h;
    closed->versionWithSuccess(textTo(h), failTo(h));
    auto outcome = h.wait();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->ok);
    EXPECT_NE(findNetworkError(outcome->error), nullptr) << alertMessage(outcome->error);
}

// A client may end with its last request: the one holding it lets go in the
// request's own block, which runs on the request's thread.
TEST_F(RestClient, AClientLetGoInItsLastRequestsBlockEndsCleanly) {
    // The client is held by a shared pointer so that a weak one can watch it and show when it is
    // really gone.
    std::shared_ptr<SXRestClient> owned = SXRestClient::make(server.baseURL());
    ASSERT_NE(owned, nullptr);
    std::weak_ptr<SXRestClient> watch = owned;
    Handoff<Outcome> h;
    // Taken before the move below: owned is empty once the block has captured it, so the call has
    // to go through this reference.
    SXRestClient& raw = *owned;
    raw.versionWithSuccess(
        [&h, keep = std::move(owned)](const std::string& t) {
            h.set({true, {}, t});
        },
        failTo(h));
    ASSERT_TRUE(h.wait().has_value());
    // The outcome is set inside the block, while the block still holds the client. The client is
    // freed only when the block itself is destroyed, which may be after wait() returns, so the
    // test polls for it.
    EXPECT_TRUE(waitUntil([&] { return watch.expired(); }, 5)) << "the client was never freed";
}

TEST_F(RestClient, CancellingStopsObjectRequestsButNotLeavesOrPictures) {
    // The last field holds the reply back until releaseHeld(), so both requests are still open
    // when the cancel comes.
    server.setReply(p::kCreate, {200, "application/json", R"({"roomID":"R"})", true});
    server.setReply(p::kLeave, {200, "text/plain", "", true});
    SXCreateRoomVo create;
    create.hardWareID = "H";
    SXLeaveRoomVo leave;
    leave.roomID = "R";
    leave.accountID = "A";
    Handoff<Outcome> created, left;
    ASSERT_NE(
        client->createRoomWithVo(&create, objectTo<SXCreateRoomInfo>(created), failTo(created)),
        nullptr);
    ASSERT_NE(client->leaveRoomWithAccessToken("T", &leave, doneTo(left), failTo(left)), nullptr);
    // Both requests must have reached the server before the cancel. Otherwise the test could
    // cancel a request that was not yet sent and prove nothing about a leave already on its way.
    ASSERT_TRUE(server.waitForRequests(2, 10));

    client->cancellAllRestOperation();
    // Returns while the leave is still held by the server, so this wait does not cover leaves; if
    // it did, it would block here, because the release comes later.
    client->waitAllRestOperaitonAreFinished();
    // A wait of zero shows that the cancelled request's failure block had already run when the
    // call above returned.
    auto cancelled = created.wait(0);
    ASSERT_TRUE(cancelled.has_value()) << "waited for the cancelled request";
    EXPECT_FALSE(cancelled->ok);
    EXPECT_EQ(cancelled->error.code, kURLErrorCancelled);

    // Must come after the cancel: released earlier, the create could finish normally and there
    // would be nothing left to cancel.
    server.releaseHeld();
    auto leaving = left.wait();
    ASSERT_TRUE(leaving.has_value());
    EXPECT_TRUE(leaving->ok) << "a leave on its way still completes";
}

TEST_F(RestClient, PathsReplaceTheBaseAddressPath) {
    // The endpoint paths are absolute, so "/service/v2/" is dropped and the server sees the
    // version path alone. A base address therefore contributes its scheme, host and port, not a
    // path prefix.
    auto nested = SXRestClient::make(server.baseURL() + "/service/v2/");
    ASSERT_NE(nested, nullptr);
    Handoff<Outcome> h;
    nested->versionWithSuccess(textTo(h), failTo(h));
    ASSERT_TRUE(h.wait().has_value());
    ASSERT_TRUE(server.waitForRequests(1, 10));
    EXPECT_EQ(server.requests().back().target, p::kGetVersion);
}

TEST(RestAddress, OnlyHttpsOrLoopbackHttpIsReached) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://cloud.example.com", true},
        {"HTTPS://cloud.example.com/base", true},
        {"http://cloud.example.com", false},
        {"http://10.0.0.2:8080", false},
        {"http://127.0.0.1:8080", true},
        {"http://127.9.9.9", true},
        {"http://[::1]:8080", true},
        {"http://LocalHost:8080", true},
        {"http://localhost.example.com", false},
        {"ftp://cloud.example.com", false},
        {"https://", false},
        {"https://user:pw@cloud.example.com", false},
        {"cloud.example.com", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(isAllowedHttpAddress(c.url), c.allowed);
        // The client has to agree with the rule in each case, by returning null for an address
        // that is not allowed.
        EXPECT_EQ(SXRestClient::make(c.url) != nullptr, c.allowed);
    }
    // The query and the fragment are both cut off, since the query can carry account and
    // connection IDs, as in the connection report.
    EXPECT_EQ(redactedURL("https://h.example/api/x?AccountID=a&connectID=secret#f"),
              "https://h.example/api/x");
}

// Calls the transport directly, without a client, to show that it applies the address rule itself
// and does not depend on the check made when a client is created.
TEST(RestAddress, TheTransportRefusesPlainHttpToAnotherHost) {
    std::atomic<bool> cancel{false};
    HttpRequest request;
    request.url = "http://192.0.2.1/api/System/getVersion";
    request.timeoutSeconds = 5;
    const HttpResponse response = httpTransport()->perform(request, cancel);
    EXPECT_FALSE(response.ok);
    // The code matters as well as ok: a timeout would also give a failed response, and only this
    // code shows that the address was refused.
    EXPECT_EQ(response.transportCode, HttpTransport::kRefusedAddress);
}

TEST(RestAddress, HttpsChecksTheServerCertificate) {
    QTemporaryDir dir;
    std::string certificate, key;
    // Without a certificate there is nothing to test, so the test is skipped and not failed.
    if (!testing::makeSelfSignedCertificate(dir.path().toStdString(), &certificate, &key))
        GTEST_SKIP() << "needs openssl to make a test certificate";
    LocalHttpServer server(certificate, key);
    server.setReply(p::kGetVersion, {200, "text/plain", "2.0.0"});
    auto client = SXRestClient::make(server.baseURL());
    // Making the client succeeds because the address rules look at the address alone. The
    // certificate comes into play only when a connection is opened.
    ASSERT_NE(client, nullptr);
    Handoff<Outcome> h;
    client->versionWithSuccess(textTo(h), failTo(h));
    auto outcome = h.wait();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->ok) << "a certificate nobody vouches for was accepted";
    const Error* network = findNetworkError(outcome->error);
    ASSERT_NE(network, nullptr) << alertMessage(outcome->error);
    EXPECT_EQ(network->code, kURLErrorServerCertificateUntrusted);
    // The connection has to fail during the TLS handshake, before any HTTP is written. A count of
    // one would mean that the request had gone out before the certificate was judged.
    EXPECT_EQ(server.requestCount(), 0u) << "nothing was sent over the untrusted connection";
}

}  // namespace
}  // namespace sx
