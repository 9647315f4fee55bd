// The request controller and its queue over a local server: one request at a
// time, which requests a new one supersedes, the internet gate, replies the
// caller cannot go on with, whose token goes where, the server address
// switch, and what failures leave in the logs.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "app/cloudboard/SXRestClient/Error+CloudBoard.h"
#include "app/cloudboard/SXRestDataController/SXRestDataController.h"
#include "app/foundation/Extension/Error+Scribbix.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/PreferenceKeys.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "platform/MainLoop.h"
#include "platform/SettingsDomain.h"
#include "tests/app/cloudboard/CloudBoardTestSupport.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/MemorySecretStore.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

using testing::Handoff;
using testing::LocalHttpServer;
namespace p = cloudboard_paths;

// How one request ended. The error is copied out of the pointer the completion receives, so a test
// can examine it after the callback has returned.
struct Ended {
    bool ok = false;
    std::optional<Error> error;
};

// Runs the queue and its client against a server in this process, with settings and secrets held
// in objects the test owns. Completions write into order and outcomes, which the tests compare
// once the queue is idle.
class RequestQueue : public ::testing::Test {
protected:
    void SetUp() override {
        // Both stores are replaced before the defaults are set and the controllers are built, so
        // that state from one test does not carry over into the next.
        domain = std::make_shared<SettingsDomain>();
        VXSettingsController::setSharedDomainForTesting(domain);
        secrets = std::make_shared<MemorySecretStore>();
        PreferenceController::setSecretStoreForTesting(secrets);
        PreferenceController::setDefaultPreference();
        // These replies let the ordinary requests succeed; a test overrides just the path it is
        // about. The owner and the guest get different accounts and tokens, which lets a test tell
        // whose was used.
        server.setReply(p::kGetVersion, {200, "text/plain", "2.0.0"});
        server.setReply(p::kCreate, {200, "application/json", R"({"roomID":"R","shareURL":"s"})"});
        server.setReply(p::kGetLoginToken, {200, "application/json",
                                            R"({"accountID":"owner-acc","token":"owner-tok"})"});
        server.setReply(p::kVertify, {200, "application/json", R"({"isNeedPW":false})"});
        server.setReply(
            p::kJoin,
            {200, "application/json",
             R"({"roomID":"G","accountID":"guest-acc","token":"guest-tok","roomURL":"https://g"})"});
        server.setReply(p::kEnter,
                        {200, "application/json", R"({"roomID":"R","roomURL":"https://r"})"});
        for (const char* path : {p::kSetPassword, p::kLeave, p::kInsertPhoto, p::kUpdateConnectID})
            server.setReply(path, {200, "text/plain", ""});
        server.setReply(p::kGetPassword, {200, "text/plain", "pw"});
        controller = std::make_unique<SXRestClientController>(server.baseURL());
        // The queue keeps working with this controller and asks the lambda whether the internet is
        // reachable, so a test goes offline by changing one flag.
        queue =
            std::make_unique<SXRestDataController>(*controller, [this] { return online.load(); });
    }
    void TearDown() override {
        // The queue goes first because it was built on the controller. The shared stores are taken
        // away last, when neither object is left to use them.
        queue.reset();
        controller.reset();
        PreferenceController::setSecretStoreForTesting(nullptr);
        VXSettingsController::setSharedDomainForTesting(nullptr);
    }

    // Records the order in which completions ran, with their outcome.
    RestBoolCompletion record(const std::string& label) {
        // The label is captured by value because the completion runs long after this call has
        // returned. The fixture is captured by pointer, so requests must have ended before the
        // test object goes.
        return [this, label](bool ok, const Error* error) { note(label, ok, error); };
    }
    template <class T>
    RestReplyCompletion<T> recordReply(const std::string& label) {
        // Only the presence of a reply is noted; the reply itself is destroyed when the callback
        // returns.
        return [this, label](std::unique_ptr<T> reply, const Error* error) {
            note(label, reply != nullptr, error);
        };
    }
    // Completions may arrive on another thread than the test's, hence the lock. A label used twice
    // would appear twice in order but keep just its last outcome, so labels within a test should
    // differ.
    void note(const std::string& label, bool ok, const Error* error) {
        std::lock_guard lock(mutex);
        order.push_back(label);
        outcomes[label] = {ok, error ? std::optional<Error>(*error) : std::nullopt};
    }
    // Blocks until the queue has nothing left. The tests read order and outcomes after this
    // without taking the mutex, so a test that looks at them earlier has to lock it.
    bool drain() {
        queue->waitUntilAllOperationsAreFinished();
        return true;
    }

    LocalHttpServer server;
    std::shared_ptr<SettingsDomain> domain;
    std::shared_ptr<MemorySecretStore> secrets;
    // Atomic because the test thread writes it while the queue may read it from its own.
    std::atomic<bool> online{true};
    std::unique_ptr<SXRestClientController> controller;
    std::unique_ptr<SXRestDataController> queue;
    std::mutex mutex;
    std::vector<std::string> order;
    std::map<std::string, Ended> outcomes;
};

SXLeaveRoomVo leaveVo(const std::string& room, const std::string& account) {
    SXLeaveRoomVo vo;
    vo.roomID = room;
    vo.accountID = account;
    return vo;
}

// One held creation keeps the queue busy while seven more requests pile up behind it. Verify 2
// supersedes verify 1 and is itself superseded by verify 3. The two reports and the leave stay,
// and create 2 does not touch the first creation, which is already running.
TEST_F(RequestQueue, RequestsRunOneAtATimeAndSupersedeOnlyWaitingOnesOfTheirKind) {
    // The last field makes the server hold its reply until releaseHeld is called, which fixes the
    // moment at which the queue can move on.
    server.setReply(p::kCreate, {200, "application/json", R"({"roomID":"R"})", true});
    SXCreateRoomVo create;
    create.hardWareID = "H";
    queue->createRoomWithVo(create, recordReply<SXCreateRoomInfo>("create"));
    // The creation must have reached the server before anything else is added. While still
    // waiting, it could be superseded by create 2 and the test would no longer show what happens
    // to a running request.
    ASSERT_TRUE(server.waitForRequests(1, 10));

    // Added while the creation runs.
    queue->verifyRoomWithRoomID("V", recordReply<SXVerifyRoomInfo>("verify 1"));
    queue->updateSignalRWithAccountID("A", "c1", record("report 1"));
    queue->leaveRoomInfoWithRoomVo(leaveVo("R", "A"), record("leave"));
    queue->verifyRoomWithRoomID("V", recordReply<SXVerifyRoomInfo>("verify 2"));
    queue->updateSignalRWithAccountID("A", "c2", record("report 2"));
    queue->createRoomWithVo(create, recordReply<SXCreateRoomInfo>("create 2"));
    queue->verifyRoomWithRoomID("V", recordReply<SXVerifyRoomInfo>("verify 3"));
    // Passes when the wait for a second request times out after 0.3 seconds.
    EXPECT_FALSE(server.waitForRequests(2, 0.3)) << "a second request ran beside the first";

    // The reply is replaced before the held one is released. Otherwise create 2 would meet a held
    // reply as well, and draining the queue would not come to an end.
    server.setReply(p::kCreate, {200, "application/json", R"({"roomID":"R"})"});
    server.releaseHeld();
    ASSERT_TRUE(drain());

    // A superseded request keeps its place: verify 1 reports its cancellation after create and
    // before report 1, not at the moment verify 2 was added.
    const std::vector<std::string> expected = {"create",   "verify 1", "report 1", "leave",
                                               "verify 2", "report 2", "create 2", "verify 3"};
    EXPECT_EQ(order, expected) << "completions in the order added";
    EXPECT_TRUE(outcomes["create"].ok) << "the running request finishes normally";
    for (const char* superseded : {"verify 1", "verify 2"}) {
        SCOPED_TRACE(superseded);
        ASSERT_TRUE(outcomes[superseded].error.has_value());
        // Code 0 marks a request the queue dropped. Other codes seen in these tests are 1 for an
        // unusable reply and 9 for no internet.
        EXPECT_EQ(outcomes[superseded].error->code, 0);
        EXPECT_EQ(outcomes[superseded].error->domain, "SXRestDataController");
        EXPECT_EQ(outcomes[superseded].error->failureReason(), "Operation Cancel");
    }
    // Looks for either a success or an error, since a default outcome with neither would mean that
    // the completion did not run.
    for (const char* ran : {"report 1", "leave", "report 2", "create 2", "verify 3"})
        EXPECT_TRUE(outcomes[ran].error.has_value() || outcomes[ran].ok) << ran;
    // The token-less reports fail with 2 on the client, but they were not
    // superseded: neither ends with code 0.
    EXPECT_NE(outcomes["report 1"].error->code, 0);
    EXPECT_NE(outcomes["report 2"].error->code, 0);
    // A leave that succeeded has no error, so the stand-by value with code 5 is compared instead
    // and passes.
    EXPECT_NE(outcomes["leave"].error.value_or(Error("x", 5)).code, 0);

    std::vector<std::string> paths;
    for (const auto& r : server.requests()) paths.push_back(r.path);
    // Of eight requests four are sent. The reports are absent because they fail on the client for
    // want of a token, and verify 1 and verify 2 because they were superseded.
    const std::vector<std::string> sent = {p::kCreate, p::kLeave, p::kCreate, p::kVertify};
    EXPECT_EQ(paths, sent) << "superseded requests never reach the server";
}

// Pairs of the same kind are queued on purpose: two pictures and two leaves would reveal
// superseding within a kind, and cancelAllOperations then shows that a general cancel spares them
// too.
TEST_F(RequestQueue, LeavesAndPicturesAreNeverSuperseded) {
    server.setReply(p::kGetVersion, {200, "text/plain", "2.0.0", true});
    queue->versionWithCompleteHandler(
        [this](const auto& text, const Error* e) { note("version", text.has_value(), e); });
    // With the version check held at the server, the five requests that follow are certain to be
    // waiting when the cancel comes.
    ASSERT_TRUE(server.waitForRequests(1, 10));
    SXInsertPhotoVo photo;
    photo.roomID = "R";
    photo.accountID = "A";
    queue->insertPhotoWithInsertPhotoVo(photo, record("photo 1"));
    queue->insertPhotoWithInsertPhotoVo(photo, record("photo 2"));
    queue->leaveRoomInfoWithRoomVo(leaveVo("R", "A"), record("leave 1"));
    queue->leaveRoomInfoWithRoomVo(leaveVo("R", "A"), record("leave 2"));
    queue->verifyRoomWithRoomID("V", recordReply<SXVerifyRoomInfo>("verify"));
    queue->cancelAllOperations();
    server.releaseHeld();
    ASSERT_TRUE(drain());
    for (const char* label : {"photo 1", "photo 2", "leave 1", "leave 2"})
        EXPECT_TRUE(outcomes[label].ok) << label;
    ASSERT_TRUE(outcomes["verify"].error.has_value());
    EXPECT_EQ(outcomes["verify"].error->code, 0) << "other kinds are still cancelled";
    // The version check, two pictures and two leaves make five; the cancelled verification was not
    // sent.
    EXPECT_EQ(server.requestCount(), 5u);
}

// Unlike cancelAllOperations, stopRequests also ends the request that is on its way, and it does
// so without waiting for the server. Waiting requests end with the same stopped error, except for
// a leave, which still goes out.
TEST_F(RequestQueue, TheUsersCancelStopsTheRunningAndTheWaitingRequestsAtOnce) {
    // The version check is a raw request, which the client's own cancel
    // leaves alone: the user's Cancel must stop it all the same.
    server.setReply(p::kGetVersion, {200, "text/plain", "2.0.0", true});
    queue->versionWithCompleteHandler(
        [this](const auto& text, const Error* e) { note("version", text.has_value(), e); });
    ASSERT_TRUE(server.waitForRequests(1, 10));
    queue->createRoomWithVo(SXCreateRoomVo(), recordReply<SXCreateRoomInfo>("create"));
    queue->leaveRoomInfoWithRoomVo(leaveVo("R", "A"), record("leave"));

    const auto pressed = std::chrono::steady_clock::now();
    queue->stopRequests();
    // The leave was added last, so once its outcome is there the earlier completions have run as
    // well. The lock is needed because the queue may still be delivering while this polls.
    ASSERT_TRUE(waitUntil(
        [&] {
            std::lock_guard lock(mutex);
            return outcomes.count("leave") > 0;
        },
        5))
        << "the stopped requests still hold the queue";
    // The version reply is still held at this point, so a queue that waited for the server could
    // not have got as far as the leave.
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(2));
    for (const char* label : {"version", "create"}) {
        SCOPED_TRACE(label);
        ASSERT_TRUE(outcomes[label].error.has_value());
        EXPECT_TRUE(SXRestClientController::isStoppedError(*outcomes[label].error))
            << alertMessage(*outcomes[label].error);
    }
    EXPECT_TRUE(outcomes["leave"].ok) << "a room's leaving is never stopped";
    const std::vector<std::string> expected = {"version", "create", "leave"};
    EXPECT_EQ(order, expected);
    // The version check and the leave are the two; the creation ended in the queue.
    EXPECT_EQ(server.requestCount(), 2u) << "a stopped request that was waiting went out";
    // Released only now, because an earlier release would let the version check end normally and
    // prove nothing about the stop.
    server.releaseHeld();
}

// The gate applies to every kind tried here, pictures included, although those are exempt from
// superseding and cancelling. Each completion still runs, with an error from the queue's own
// domain.
TEST_F(RequestQueue, OfflineRequestsEndWithCodeNineUnsent) {
    online = false;
    SXEnterRoomVo enter;
    enter.roomID = "R";
    queue->enterRoomInfoWithRoomVo(enter, recordReply<SXEnterRoomInfo>("enter"));
    queue->insertPhotoWithInsertPhotoVo(SXInsertPhotoVo(), record("photo"));
    queue->versionWithCompleteHandler(
        [this](const auto& text, const Error* e) { note("version", text.has_value(), e); });
    ASSERT_TRUE(drain());
    // Checked before the loop, which would pass without testing anything if no outcome had been
    // recorded.
    ASSERT_EQ(order.size(), 3u) << "every completion ran";
    for (const auto& [label, ended] : outcomes) {
        SCOPED_TRACE(label);
        ASSERT_TRUE(ended.error.has_value());
        EXPECT_EQ(ended.error->code, 9);
        EXPECT_EQ(ended.error->domain, "SXRestDataController");
        EXPECT_EQ(ended.error->failureReason(), localized("MLS_FailedToConnectInternet"));
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

// The server answers 200 in each case, but the body lacks something the next step needs, such as
// the room's id or the page's URL. The queue turns these into its own error with code 1 and hands
// over no reply.
TEST_F(RequestQueue, RepliesTheCallerCannotGoOnWithEndWithOperationFailed) {
    struct Case {
        const char* name;
        const char* path;
        const char* body;
        std::function<void(SXRestDataController&, RestBoolCompletion)> start;
    };
    // Brings completions with different reply types down to one bool signature, so that a single
    // table can hold them all. The inner completion is copied because the request outlives the
    // call that starts it.
    auto asBool = [](auto completion) {
        return [completion](auto reply, const Error* e) { completion(reply != nullptr, e); };
    };
    const Case cases[] = {
        {"room without id", p::kCreate, R"({"shareURL":"s"})",
         [&](auto& q, auto done) { q.createRoomWithVo(SXCreateRoomVo(), asBool(done)); }},
        {"entry without page", p::kEnter, R"({"roomID":"R"})",
         [&](auto& q, auto done) {
             SXEnterRoomVo vo;
             vo.roomID = "R";
             q.enterRoomInfoWithRoomVo(vo, asBool(done));
         }},
        {"join without page", p::kJoin, R"({"roomID":"G","token":"t"})",
         [&](auto& q, auto done) {
             SXJoinRoomVo vo;
             vo.roomID = "G";
             q.joinRoomInfoWithRoomVo(vo, asBool(done));
         }},
        {"login without token", p::kGetLoginToken, R"({"accountID":"a"})",
         [&](auto& q, auto done) {
             q.loginTokenWithGetLoginTokenVo(SXGetLoginTokenVo(), asBool(done));
         }},
        {"empty mapping", p::kVertify, "{}",
         [&](auto& q, auto done) { q.verifyRoomWithRoomID("V", asBool(done)); }},
        {"no body", p::kVertify, "",
         [&](auto& q, auto done) { q.verifyRoomWithRoomID("V", asBool(done)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both verification cases use the same path, so the reply has to be set anew right before
        // its request starts.
        server.setReply(c.path, {200, "application/json", c.body});
        Handoff<Ended> h;
        c.start(*queue, [&h](bool ok, const Error* e) {
            h.set({ok, e ? std::optional<Error>(*e) : std::nullopt});
        });
        // The callback refers to h, which exists for one pass of the loop, so the result is
        // awaited here before the next case begins.
        auto ended = h.wait();
        ASSERT_TRUE(ended.has_value()) << "the completion never ran";
        EXPECT_FALSE(ended->ok);
        ASSERT_TRUE(ended->error.has_value());
        EXPECT_EQ(ended->error->code, 1);
        EXPECT_EQ(ended->error->failureReason(), "Operation Failed");
    }
    // The join without a page did carry the token "t". A reply that is refused must not leave its
    // token behind, neither as the owner's nor as the guest's.
    EXPECT_FALSE(controller->hasToken());
    EXPECT_TRUE(controller->guestAccessToken().empty());
}

// Follows the Auth-Token header of every request. The guest joins first and the owner logs in
// later, so each token can be seen to appear at its own time and to go with its own requests.
TEST_F(RequestQueue, OwnerAndGuestTokensAreKeptApartAndSentForTheirOwnRooms) {
    EXPECT_FALSE(queue->hasOwnerToken());
    SXJoinRoomVo join;
    join.roomID = "G";
    Handoff<bool> joined;
    queue->joinRoomInfoWithRoomVo(join,
                                  [&](auto reply, const Error*) { joined.set(reply != nullptr); });
    // The join must be finished here, since the checks below read the state it leaves: a stored
    // guest account, but no owner token.
    ASSERT_EQ(joined.wait(), true);
    EXPECT_FALSE(queue->hasOwnerToken()) << "a guest's token is not the owner's";
    EXPECT_EQ(PreferenceController::cloudBoardAccountID(), "guest-acc");

    SXInsertPhotoVo guestPhoto;
    guestPhoto.roomID = "G";
    guestPhoto.accountID = "guest-acc";
    queue->insertPhotoWithInsertPhotoVo(guestPhoto, record("guest photo"));
    // A picture for a room the guest did not join. It is queued before the owner's login, when the
    // guest's is the only token there is, so sending that one by mistake would show up as
    // "guest-tok" where "-" is expected.
    SXInsertPhotoVo otherPhoto;
    otherPhoto.roomID = "Other";
    otherPhoto.accountID = "someone";
    queue->insertPhotoWithInsertPhotoVo(otherPhoto, record("other photo"));

    SXGetLoginTokenVo login;
    login.roomID = "R";
    login.hardWareID = "H";
    queue->loginTokenWithGetLoginTokenVo(login, recordReply<SXLoginToken>("login"));
    SXSetPasswordVo password;
    password.roomID = "R";
    password.password = "pw";
    queue->setPasswordWithPasswordVo(password, record("password"));
    // The two reports differ only in their account, so the account alone decides the token:
    // owner-acc goes with owner-tok and guest-acc with guest-tok.
    queue->updateSignalRWithAccountID("owner-acc", "conn", record("owner report"));
    queue->updateSignalRWithAccountID("guest-acc", "conn", record("guest report"));
    ASSERT_TRUE(drain());
    EXPECT_TRUE(queue->hasOwnerToken());

    std::map<std::string, std::vector<std::string>> tokens;  // path → tokens sent
    // Tokens are gathered per path in the order the requests arrived, with "-" for a request that
    // had no such header. The order matters below, where one path received two requests.
    for (const auto& r : server.requests())
        tokens[r.path].push_back(r.hasHeader("Auth-Token") ? r.header("Auth-Token") : "-");
    EXPECT_EQ(tokens[p::kJoin], std::vector<std::string>{"-"});
    EXPECT_EQ(tokens[p::kGetLoginToken], std::vector<std::string>{"-"});
    EXPECT_EQ(tokens[p::kInsertPhoto], (std::vector<std::string>{"guest-tok", "-"}));
    EXPECT_EQ(tokens[p::kSetPassword], std::vector<std::string>{"owner-tok"});
    EXPECT_EQ(tokens[p::kUpdateConnectID], (std::vector<std::string>{"owner-tok", "guest-tok"}));
}

// The account is set beforehand because a successful join overwrites it; the value "before" must
// survive the refused one.
TEST_F(RequestQueue, AFailedJoinLeavesTheStoredAccountAlone) {
    ASSERT_TRUE(PreferenceController::setCloudBoardAccountID(std::string("before")));
    server.setReply(p::kJoin, {401, "application/json", R"({"ErrorStatus":401})"});
    SXJoinRoomVo join;
    join.roomID = "G";
    Handoff<Ended> h;
    queue->joinRoomInfoWithRoomVo(join, [&](auto reply, const Error* e) {
        h.set({reply != nullptr, e ? std::optional<Error>(*e) : std::nullopt});
    });
    auto ended = h.wait();
    ASSERT_TRUE(ended && ended->error);
    EXPECT_EQ(ended->error->domain, R"({"ErrorStatus":401})") << "the server's text is the domain";
    EXPECT_EQ(ended->error->code, VXRestClient::kBadServerResponse) << "the code is kept";
    // The user sees a localized sentence about the password, although the error itself carries the
    // server's raw text as its domain and the client's general code instead of 401.
    EXPECT_EQ(errorMessage(*ended->error), localized("MLS_PasswordNotCorrectAndPlzEnterAgain"));
    EXPECT_EQ(PreferenceController::cloudBoardAccountID(), "before");
}

// Calls the client directly, without the queue, so each result is there when the call returns.
TEST_F(RequestQueue, SwitchingTheAddress) {
    // The login gives the client a token to lose. Without it, the checks on hasToken below could
    // not tell a refused switch from a completed one.
    ASSERT_TRUE(controller->loginTokenWithGetLoginTokenVo(
        [] {
            SXGetLoginTokenVo vo;
            vo.roomID = "R";
            return vo;
        }(),
        nullptr));
    ASSERT_TRUE(controller->hasToken());
    const std::string base = server.baseURL();

    struct Case {
        const char* name;
        std::string address;
        bool accepted;
        bool changes;
        std::string after;
    };
    std::string upper = base;
    // toupper is undefined for negative values, so the character goes through unsigned char first.
    for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const Case cases[] = {
        {"empty", "", false, false, base},
        {"same in capitals", upper, true, false, base},
        {"plain http elsewhere", "http://cloud.example.com", false, false, base},
        {"not an address", "https://", false, false, base},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new error for each case keeps the code of one refusal from being mistaken for that of
        // the next.
        Error error;
        EXPECT_EQ(controller->changeURLAddress(c.address, &error), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(error.code, 8);
            EXPECT_EQ(error.domain, "SXRestClientController");
        }
        EXPECT_EQ(controller->baseURL(), c.after);
        EXPECT_TRUE(controller->hasToken()) << "nothing changed";
    }
    Error empty;
    EXPECT_FALSE(controller->changeURLAddress("", &empty));
    EXPECT_EQ(empty.failureReason(), "urlAddress 為空");

    // A real change normalizes the host to cloud.example.com but leaves the path /Base as written,
    // since paths may be case-sensitive. Passing null for the error is allowed.
    ASSERT_TRUE(controller->changeURLAddress("https://Cloud.EXAMPLE.com/Base", nullptr));
    EXPECT_EQ(controller->baseURL(), "https://cloud.example.com/Base") << "host lower-cased only";
    EXPECT_FALSE(controller->hasToken()) << "a token belongs to the server that issued it";
}

// The first server holds its reply and is never told to release it, so the creation can end in no
// other way than by the switch cancelling it.
TEST_F(RequestQueue, SwitchingTheAddressCancelsAndWaitsForTheRunningRequest) {
    server.setReply(p::kCreate, {200, "application/json", R"({"roomID":"R"})", true});
    Handoff<Ended> h;
    queue->createRoomWithVo(SXCreateRoomVo(), [&](auto reply, const Error* e) {
        h.set({reply != nullptr, e ? std::optional<Error>(*e) : std::nullopt});
    });
    ASSERT_TRUE(server.waitForRequests(1, 10));
    LocalHttpServer next;
    const std::string nextAddress = "http://localhost:" + std::to_string(next.port());
    ASSERT_TRUE(controller->changeURLAddress(nextAddress, nullptr));
    auto ended = h.wait();
    ASSERT_TRUE(ended.has_value());
    ASSERT_TRUE(ended->error.has_value());
    EXPECT_EQ(ended->error->code, kURLErrorCancelled);

    // The version text differs from the 2.0.0 of the first server, so the answer itself shows
    // which server was asked; the request count confirms it.
    next.setReply(p::kGetVersion, {200, "text/plain", "3.0.0"});
    Error error;
    EXPECT_EQ(controller->versionWithError(&error), "3.0.0");
    EXPECT_EQ(next.requestCount(), 1u);
}

// Token, password and connection id all contain the word "secret", so one search finds any of them
// in a line, whichever request leaked it.
TEST_F(RequestQueue, FailuresAreLoggedWithoutSecretsOrQueries) {
    for (const char* path : {p::kSetPassword, p::kUpdateConnectID, p::kJoin})
        server.setReply(path, {500, "application/json", R"({"ErrorStatus":500})"});
    std::vector<std::string> lines;
    std::mutex linesMutex;
    // The logger collects under its own mutex, because it may be called from a thread other than
    // the test's.
    controller->setLogger([&](uint32_t mask, const std::string& line) {
        std::lock_guard lock(linesMutex);
        EXPECT_EQ(mask, 1u);
        lines.push_back(line);
    });
    // Without a token the report would fail on the client and not reach the server, and its failed
    // reply would leave nothing to inspect.
    controller->setAccessToken("tok-secret");
    test::WarningCapture warnings;
    Error error;
    SXSetPasswordVo password;
    password.roomID = "R";
    password.password = "pw-secret";
    EXPECT_FALSE(controller->setPasswordWithPasswordVo(password, &error));
    EXPECT_FALSE(controller->updateSignalRWithAccountID("acc", "conn-secret", &error));
    SXJoinRoomVo join;
    join.roomID = "G";
    join.password = "pw-secret";
    EXPECT_FALSE(controller->joinRoomInfoWithRoomVo(join, &error));

    std::lock_guard lock(linesMutex);
    // Three failed requests with two lines each make six.
    EXPECT_EQ(lines.size(), 6u) << "two lines per failure";
    auto all = lines;
    // Warnings are a second way out for the same details, so they go through the same search as
    // the logger's lines.
    for (const auto& w : warnings.lines()) all.push_back(w);
    EXPECT_GE(warnings.count("Cloud board:"), 3u);
    for (const auto& line : all) {
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
        // The parameter's name would appear if the URL were logged with its query, even if the
        // value had been masked.
        EXPECT_EQ(line.find("connectID="), std::string::npos) << line;
    }
}

TEST_F(RequestQueue, ALoginExpiresADayAfterTheLastSuccess) {
    double now = 1'000'000;
    // The clock reads now by reference, so the assignments below move time forward without
    // waiting.
    controller->setClock([&now] { return now; });
    EXPECT_TRUE(controller->loginExpired()) << "nothing succeeded yet";
    Error error;
    ASSERT_TRUE(controller->versionWithError(&error).has_value());
    // The success is measured against real time, not the injected clock: stamped with 1,000,000 it
    // would already count as expired at the first check below. Hence the limit is worked out from
    // the system clock.
    const double wall =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // A day is 86,400 seconds. The minute on either side absorbs the time that passes between the
    // request and the reading of the clock above.
    now = wall + 86'400 - 60;
    EXPECT_FALSE(controller->loginExpired());
    now = wall + 86'400 + 60;
    EXPECT_TRUE(controller->loginExpired());
}

// Installs its own pair of stores, since it needs neither a server nor a queue, and looks into
// both: the password must be found in the secret store and its key must be missing from the
// settings.
TEST(CloudBoardPassword, LivesInTheKeyringOnly) {
    auto domain = std::make_shared<SettingsDomain>();
    VXSettingsController::setSharedDomainForTesting(domain);
    auto secrets = std::make_shared<MemorySecretStore>();
    PreferenceController::setSecretStoreForTesting(secrets);
    ASSERT_TRUE(PreferenceController::setCloudBoardPassword(std::string("room-pw")));
    EXPECT_EQ(secrets->read("SX_SettingKey_CloudBoardPassword"), "room-pw");
    EXPECT_FALSE(domain->contains("SX_SettingKey_CloudBoardPassword"));
    EXPECT_EQ(PreferenceController::cloudBoardPassword(), "room-pw");
    // The shared stores are global, so they are cleared here for the tests that run afterwards.
    PreferenceController::setSecretStoreForTesting(nullptr);
    VXSettingsController::setSharedDomainForTesting(nullptr);
}

}  // namespace
}  // namespace sx
