// The cloud board's door offscreen: the server-version table, the gate's
// questions and what each answer does through a recording shell, the
// opening of the start window, and the owner chain against fake requests
// answering from a worker thread as the request queue does.

#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <optional>

#include "app/cloudboard/SXCloudBoardEntryWindowController/SXCloudBoardEntryWindowController.h"
#include "app/foundation/Extension/Error+Scribbix.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/foundation/VXSupportController/VXSupportController.h"
#include "tests/app/cloudboard/CloudBoardFixture.h"
#include "tests/support/WarningCapture.h"

namespace sx::test {
namespace {

// ---- Versions ---------------------------------------------------------------

struct VersionCase {
    // The version the server reports; the program's side of the comparison is fixed at "2.0.0" in
    // the test.
    const char* server;
    bool accepted;
};

class ServerVersion : public ::testing::TestWithParam<VersionCase> {};

// A server is accepted when its leading number is not above 2, so the older "1.9" passes and "3.0"
// does not. A leading zero or a "v" in front does not matter, and a number too long for any
// integer type must count as newer instead of wrapping round to a small one.
TEST_P(ServerVersion, MajorNumbersCompareAsNumbers) {
    EXPECT_EQ(SXCloudBoardService::canOpenCloudBoardWithVersion(GetParam().server, "2.0.0"),
              GetParam().accepted)
        << GetParam().server;
}

INSTANTIATE_TEST_SUITE_P(AgainstTwo, ServerVersion,
                         ::testing::Values(VersionCase{"2.0.0", true}, VersionCase{"2.1.3", true},
                                           VersionCase{"1.9", true}, VersionCase{"02.0", true},
                                           VersionCase{"v2.0", true}, VersionCase{"3.0", false},
                                           // Numbers, not text: 10 is newer than 2.
                                           VersionCase{"10.0.0", false},
                                           VersionCase{"99999999999999999999999.0", false},
                                           // No leading number: nothing says the server is ours.
                                           VersionCase{"", false}, VersionCase{"abc", false},
                                           VersionCase{".5", false}));

TEST(CompareVersion, ComponentByComponentWithMissingAsZero) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {{"2.0", "2.0.0", 0},   {"2.0.1", "2.0", 1}, {"10.0", "9.9", 1},
                          {"1.2.3", "1.10", -1}, {"007", "7", 0},     {"", "0.0", 0},
                          {"2", "2.0.0.1", -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(SXCloudBoardService::compareVersion(c.a, c.b), c.expected)
            << c.a << " vs " << c.b;
    }
}

// ---- The gate -----------------------------------------------------------------

using Gate = CloudBoardFixture;

TEST_F(Gate, NewerServerAsksToUpdateAndOffersTheDownload) {
    requests->answerOnWorker = true;
    requests->versionReplies.push_back(CloudBoardResult<std::string>::success("10.0.0"));
    // The response has to be scripted before the call, because the question is put and answered
    // inside prepareToOpenCloudBoard.
    presenter->scriptResponse(kAlertSecondButtonReturn);  // "MLS_Download"

    EXPECT_FALSE(service.prepareToOpenCloudBoard());

    ASSERT_EQ(presenter->shownMessages(),
              std::vector<std::string>{localized("MLS_PlzUpdateScribbixSoftware")});
    EXPECT_TRUE(shell.did(std::string("download:") + SXCloudBoardService::kDownloadAddress));
    EXPECT_FALSE(shell.did("entry:"));
}

// Escape presses "MLS_Download" here, so a question the program's end cut
// short must not count as it.
TEST_F(Gate, AnUpdateQuestionNobodyAnsweredOpensNoDownloadPage) {
    requests->answerOnWorker = true;
    requests->versionReplies.push_back(CloudBoardResult<std::string>::success("10.0.0"));
    presenter->scriptResponse(kAlertUnanswered);

    EXPECT_FALSE(service.prepareToOpenCloudBoard());

    // Proves that the question was really put; without it, the empty action list would also pass
    // if the gate had stopped earlier.
    EXPECT_EQ(presenter->shown().size(), 1u);
    EXPECT_TRUE(shell.actions.empty()) << "the shell was asked to act";
}

// The stored minimum is 5.0.0 and the server reports 6.1, yet the message must end in "(2.0.0)":
// the text comes from the fixed supported version, not from the preference.
TEST_F(Gate, RefusalNamesTheSupportedLiteralWhateverThePreferenceHolds) {
    ASSERT_TRUE(PreferenceController::setCloudBoardMinimumAPIVersion("5.0.0"));
    requests->versionReplies.push_back(CloudBoardResult<std::string>::success("6.1"));
    Error error;
    EXPECT_FALSE(service.supportOpenCloudBoardVersionWithError(&error));
    EXPECT_EQ(error.code, kCloudBoardVersionNotSupported);
    EXPECT_EQ(error.domain, "SXCloudBoardService");
    EXPECT_TRUE(error.failureReason().ends_with("(2.0.0)")) << error.failureReason();
}

TEST_F(Gate, OtherVersionFailuresArePlainAlerts) {
    requests->versionReplies.push_back(CloudBoardResult<std::string>::failure(
        FakeCloudBoardRequests::serverError(9, "offline text")));
    EXPECT_FALSE(service.prepareToOpenCloudBoard());
    // This alert is queued rather than answered within the call, so the messages are read only
    // after the queue has emptied. The server's own text is the whole message.
    EXPECT_EQ(shownAfterQueue(), std::vector<std::string>{"offline text"});
}

TEST_F(Gate, ServerThatNeverAnswersEndsInOperationFailed) {
    requests->holdVersion = true;
    WarningCapture warnings;
    Error error;
    // The reply is held back, so only the time limit of 0.3 passed here can end the call. It must
    // then fail with an error of its own and leave a warning in the log.
    EXPECT_FALSE(service.supportOpenCloudBoardVersionWithError(&error, 0.3));
    EXPECT_EQ(error.code, kCloudBoardOperationFailed);
    EXPECT_EQ(error.failureReason(), "Operation Failed");
    EXPECT_TRUE(warnings.contains("did not tell its API version"));
}

// What stands in the room's way, the answer (none: the question ended
// without the user's choice), and what must follow.
struct ConflictCase {
    // Names the case in the test's output; the generator at the end of the table uses it, so it
    // must be unique and made of letters, digits or underscores.
    const char* name;
    bool recording, paused, settingsOpen, cameraRunning;
    uint64_t board, tool;
    // True stands for the first button, which clears the way, false for the second, which cancels,
    // and no value for a question that ended unanswered.
    std::optional<bool> done;
    std::vector<std::string> actions;
    // The board preference after the call, which can change even when the shell is asked for
    // nothing.
    uint64_t boardAfter;
};

class GateConflicts : public CloudBoardFixture,
                      public ::testing::WithParamInterface<ConflictCase> {};

TEST_P(GateConflicts, QuestionAndItsEffects) {
    const ConflictCase& c = GetParam();
    shell.recording = c.recording;
    shell.paused = c.paused;
    shell.settingsOpen = c.settingsOpen;
    shell.cameraRunning = c.cameraRunning;
    ASSERT_TRUE(PreferenceController::setNowUseBoardType(c.board));
    ASSERT_TRUE(PreferenceController::setToolState(c.tool));
    // The three states of the answer are turned into the presenter's responses; no value must be
    // tested first, since reading an empty optional is undefined.
    presenter->scriptResponse(!c.done   ? kAlertUnanswered
                              : *c.done ? kAlertFirstButtonReturn
                                        : kAlertSecondButtonReturn);

    // An unanswered question must refuse the opening just as a cancel does; the two differ only in
    // what happens to the board preference.
    EXPECT_EQ(service.prepareToOpenCloudBoard(), c.done.value_or(false));

    ASSERT_EQ(presenter->shownMessages(),
              std::vector<std::string>{
                  localized("MLS_StopCurrentControlAndThenOpenEnterExistCloudBoard")});
    // The whole list is compared, so an extra action or a different order fails as well as a
    // missing one.
    EXPECT_EQ(shell.actions, c.actions);
    EXPECT_EQ(PreferenceController::nowUseBoardType(), c.boardAfter);
}

// Accepting stops only what is in use: a paused recording is stopped like a running one, and the
// camera is closed after the recording windows. In "BoardAndPen" the preference stays 1, because
// the recording shell only notes "restoreBoard" and writes nothing. Cancelling from board 1 asks
// nothing of the shell, yet the service itself sets the preference to 0. Unanswered, board 2 stays
// 2.
INSTANTIATE_TEST_SUITE_P(
    Table, GateConflicts,
    ::testing::Values(
        ConflictCase{"Recording",
                     true,
                     false,
                     false,
                     false,
                     0,
                     2,
                     true,
                     {"stopRecording", "closeRecordWindows"},
                     0},
        ConflictCase{"PausedWithCamera",
                     false,
                     true,
                     false,
                     true,
                     0,
                     2,
                     true,
                     {"stopRecording", "closeRecordWindows", "closeCamera"},
                     0},
        ConflictCase{
            "SettingsOnly", false, false, true, false, 0, 2, true, {"closeRecordWindows"}, 0},
        ConflictCase{
            "BoardAndPen", false, false, false, false, 1, 3, true, {"restoreBoard", "cursor"}, 1},
        ConflictCase{"PenOnly", false, false, false, false, 0, 3, true, {"cursor"}, 0},
        ConflictCase{"CancelKeepsBoardButResetsIt", false, false, false, false, 1, 2, false, {}, 0},
        ConflictCase{"CancelStopsNothing", true, false, false, true, 0, 3, false, {}, 0},
        // The program's end keeps the board in use: it becomes a note.
        ConflictCase{
            "UnansweredChangesNothing", true, false, false, true, 2, 3, std::nullopt, {}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Gate, NothingInTheWayAsksNothing) {
    // The toolbar marks the cloud board as the board in use before asking.
    for (uint64_t board : {0, 5}) {
        // Neither 0 nor 5 counts as a board to be cleared away, so both must pass without a
        // question.
        ASSERT_TRUE(PreferenceController::setNowUseBoardType(board));
        EXPECT_TRUE(service.prepareToOpenCloudBoard()) << board;
        EXPECT_TRUE(presenter->shown().empty()) << board;
        EXPECT_TRUE(shell.actions.empty()) << board;
    }
    // Two rounds give two requests: the server's version is asked for on each attempt, not
    // remembered from the first.
    EXPECT_EQ(requests->names(), (std::vector<std::string>{"getVersion", "getVersion"}));
}

// ---- Opening the start window -------------------------------------------------

using OpenEntry = CloudBoardFixture;

TEST_F(OpenEntry, PermissionsThenToolbarAndNotesHiddenThenTheStartWindow) {
    // With a token stored the login question is not put, which leaves the plain order of steps to
    // be compared.
    ASSERT_TRUE(PreferenceController::setAuthenticationAccountToken("TOKN"));
    service.requestOpenCloudEntryWindowWithRoomID("room-7");
    ASSERT_TRUE(waitUntil([&] { return shell.did("entry:room-7"); }, 5));
    EXPECT_EQ(shell.actions,
              (std::vector<std::string>{"cameraPermission", "microphonePermission", "hideToolbar",
                                        "hideNotes", "entry:room-7"}));
}

TEST_F(OpenEntry, RefusedPermissionOpensNothing) {
    // Round 0 refuses the camera and grants the microphone; round 1 does the reverse. Either
    // refusal alone must be enough to stop the opening.
    for (int refused = 0; refused < 2; ++refused) {
        shell.actions.clear();
        shell.cameraPermission = refused != 0;
        shell.microphonePermission = refused == 0;
        service.requestOpenCloudEntryWindowWithRoomID("");
        // Nothing is expected to happen, so there is no condition to wait for; the short pause
        // gives a wrongly continued opening time to show itself.
        waitKeepingLoop(0.05);
        EXPECT_FALSE(shell.did("hideToolbar")) << refused;
        // The room ID passed above is empty, so an opened start window would be recorded as
        // exactly "entry:", the word looked for here.
        EXPECT_FALSE(shell.did("entry:")) << refused;
    }
}

// With the question switched off the user is not asked even though the token is missing, but the
// preference is turned on again, so the question can be put on a later opening.
TEST_F(OpenEntry, EmptyTokenWithTheQuestionOffSwitchesItOnAndOpens) {
    ASSERT_TRUE(PreferenceController::setAuthenticationAccountToken(std::nullopt));
    ASSERT_TRUE(PreferenceController::setQueryAuthencationAccountLogin(false));
    service.requestOpenCloudEntryWindowWithRoomID("");
    ASSERT_TRUE(waitUntil([&] { return shell.did("entry:"); }, 5));
    EXPECT_TRUE(PreferenceController::queryAuthencationAccountLogin());
    EXPECT_TRUE(presenter->shown().empty());
}

// Without an account token the user is asked to log in first: "MLS_Done"
// runs the account window, then the start window of the same room; cancel
// opens the start window at once; a question the program's end cut short
// opens nothing and gives the toolbar and the notes back. Whatever the
// answer the question stays on.
TEST_F(OpenEntry, TheLoginQuestionLeadsThroughTheAccountWindowOrStraightOn) {
    struct Case {
        std::optional<bool> login;       // none: nobody answered
        std::vector<std::string> after;  // what follows the notes being hidden
    } cases[] = {
        {true, {"account", "entry:room-9"}},
        {false, {"entry:room-9"}},
        {std::nullopt, {"showToolbar", "showNotes"}},
    };
    // The cases share one fixture, so each round clears the actions and sets the token and the
    // question preference anew; otherwise it would start from what the round before left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.login ? (*c.login ? "login" : "cancel") : "unanswered");
        shell.actions.clear();
        ASSERT_TRUE(PreferenceController::setAuthenticationAccountToken(std::nullopt));
        ASSERT_TRUE(PreferenceController::setQueryAuthencationAccountLogin(true));
        presenter->scriptResponse(!c.login   ? kAlertUnanswered
                                  : *c.login ? kAlertFirstButtonReturn
                                             : kAlertSecondButtonReturn);
        service.requestOpenCloudEntryWindowWithRoomID("room-9");
        // The last expected action is the one to wait for: once it is there, the earlier ones must
        // be in the list too.
        ASSERT_TRUE(waitUntil([&] { return shell.did(c.after.back()); }, 5));
        const auto hidden = std::find(shell.actions.begin(), shell.actions.end(), "hideNotes");
        // This must hold before the next line, which steps one past the found position and would
        // be out of range if nothing had been found.
        ASSERT_NE(hidden, shell.actions.end());
        // Only what follows "hideNotes" is compared. The notes and the toolbar are already hidden
        // when the question is put, which is why an unanswered one has to show them again.
        EXPECT_EQ(std::vector<std::string>(hidden + 1, shell.actions.end()), c.after);
        EXPECT_TRUE(PreferenceController::queryAuthencationAccountLogin());
    }
}

// ---- The owner chain ---------------------------------------------------------

class OwnerChain : public CloudBoardFixture {
protected:
    struct Outcome {
        // Written by the worker thread and read by the test's thread. It is raised after the plain
        // fields are filled, so a reader that sees it above zero also sees the finished success
        // and error values.
        std::atomic<int> calls{0};
        bool success = false;
        std::optional<Error> error;
    };
    std::shared_ptr<Outcome> run() {
        auto outcome = std::make_shared<Outcome>();
        // The handler holds its own share of the outcome, so a report that comes after run() has
        // returned still writes into a live object. Requests are passed directly to the chain; the
        // service takes no part.
        SXCloudBoardEntryWindowController::requestPrepareRoomWithCompleteHandler(
            requests, [outcome](bool success, std::optional<Error> error) {
                outcome->success = success;
                outcome->error = std::move(error);
                ++outcome->calls;
            });
        // An EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns one. After a time-out the callers find the call count at 0.
        EXPECT_TRUE(waitUntil([&] { return outcome->calls > 0; }, 5));
        // A second report would come from the same worker soon after.
        waitKeepingLoop(0.05);
        return outcome;
    }
    void SetUp() override {
        // The base must come first: it creates the requests object whose field is set on the next
        // line.
        CloudBoardFixture::SetUp();
        requests->answerOnWorker = true;
    }
};

// The fresh domain holds no room ID, so the chain has to begin with Create. The room ID it gets
// back is then used for the token and the password requests, and the results end up in the
// preferences.
TEST_F(OwnerChain, FirstUseCreatesThenTokenThenPasswordAndKeepsThem) {
    const auto outcome = run();
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_TRUE(outcome->success);
    EXPECT_EQ(requests->names(),
              (std::vector<std::string>{"Create", "GetLoginToken", "GetPassword"}));
    const auto calls = requests->calls();
    // A machine may give no identifier; the request must then carry an empty text, and the test
    // holds on such a machine too.
    EXPECT_EQ(calls[0].fields.at("hardWareID"), VXSupportController::systemUUID().value_or(""));
    EXPECT_EQ(calls[1].fields.at("roomID"), "room-1");
    EXPECT_EQ(calls[2].fields.at("roomID"), "room-1");
    EXPECT_EQ(PreferenceController::cloudBoardRoomID(), "room-1");
    EXPECT_EQ(PreferenceController::shareCloudBoardURL(), "https://cb.test/room-1");
    EXPECT_EQ(PreferenceController::cloudBoardAccountID(), "account-1");
    EXPECT_EQ(PreferenceController::cloudBoardPassword(), "abcd1234");
}

TEST_F(OwnerChain, PasswordLivesInTheKeyringOnlyAndTheDeviceCodeIsNoSecret) {
    (void)run();
    // The password is looked up in the secret store and then ruled out in the domain. The loop
    // after that catches it being kept under a different name: of the keys containing "Password",
    // only the on-off setting is allowed.
    EXPECT_EQ(secrets->read("SX_SettingKey_CloudBoardPassword"), "abcd1234");
    EXPECT_FALSE(domain->contains("SX_SettingKey_CloudBoardPassword"));
    for (const auto& [key, value] : domain->persistentValues()) {
        EXPECT_EQ(key.find("Password") == std::string::npos ||
                      key == "SX_SettingKey_CloudBoardPasswordEnable",
                  true)
            << key;
    }
    // The device code only names the machine: it is sent as it is, and kept
    // nowhere as if it guarded anything.
    const std::string code = requests->calls()[0].fields.at("code");
    EXPECT_EQ(code, SXToolController::scribbixHardwareIDCode().value_or(""));
    // Without a hardware code there is no name to look up, so the check of the store is left out.
    if (!code.empty()) {
        EXPECT_FALSE(secrets->read(code).has_value());
    }
}

TEST_F(OwnerChain, KeyringRefusingThePasswordIsLogged) {
    // A refused write does not fail the chain, since the room itself is ready; the warning is the
    // only sign of it. The capture must exist before run() so as to see it.
    secrets->setFailWrites(true);
    WarningCapture warnings;
    const auto outcome = run();
    EXPECT_TRUE(outcome->success);
    EXPECT_TRUE(warnings.contains("keyring did not take the room password"));
}

// A stored room skips Create and goes straight to the token request. Its 404 leads to a new room
// and a second token request, which finds no scripted failure left and succeeds, so the chain goes
// on to the password and the new ID replaces "old-room".
TEST_F(OwnerChain, ForgottenRoomIsReplacedOnceAndReportsOnce) {
    ASSERT_TRUE(PreferenceController::setCloudBoardRoomID("old-room"));
    requests->loginReplies.push_back(CloudBoardResult<CloudBoardLoginToken>::failure(
        FakeCloudBoardRequests::serverError(404, "no such room")));
    requests->createReplies.push_back(
        CloudBoardResult<CloudBoardCreatedRoom>::success({"new-room", "https://cb.test/new-room"}));
    const auto outcome = run();
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_TRUE(outcome->success);
    EXPECT_EQ(requests->names(), (std::vector<std::string>{"GetLoginToken", "Create",
                                                           "GetLoginToken", "GetPassword"}));
    EXPECT_EQ(PreferenceController::cloudBoardRoomID(), "new-room");
    EXPECT_EQ(PreferenceController::shareCloudBoardURL(), "https://cb.test/new-room");
}

TEST_F(OwnerChain, FailuresEndTheChainOnceWithTheirError) {
    struct Case {
        const char* name;
        // With no value the chain starts at Create; with one it starts at GetLoginToken.
        std::optional<std::string> storedRoom;
        std::function<void(FakeCloudBoardRequests&)> script;
        std::vector<std::string> sent;
        int64_t code;
    };
    const Case cases[] = {
        {"NotFoundTwiceDoesNotLoop",
         "old-room",
         [](FakeCloudBoardRequests& r) {
             // The first 404 causes the stored room to be replaced, and the second meets the
             // replacement. The chain must give up there instead of creating another room, so
             // Create is sent once.
             for (int i = 0; i < 2; ++i)
                 r.loginReplies.push_back(CloudBoardResult<CloudBoardLoginToken>::failure(
                     FakeCloudBoardRequests::serverError(404, "gone")));
         },
         {"GetLoginToken", "Create", "GetLoginToken"},
         404},
        {"OtherTokenFailure",
         "old-room",
         [](FakeCloudBoardRequests& r) {
             // Only a 404 means that the room is gone; an error such as 500 ends the chain without
             // a Create.
             r.loginReplies.push_back(CloudBoardResult<CloudBoardLoginToken>::failure(
                 FakeCloudBoardRequests::serverError(500, "broken")));
         },
         {"GetLoginToken"},
         500},
        {"CreateFails",
         std::nullopt,
         [](FakeCloudBoardRequests& r) {
             r.createReplies.push_back(CloudBoardResult<CloudBoardCreatedRoom>::failure(
                 FakeCloudBoardRequests::serverError(2, "bad")));
         },
         {"Create"},
         2},
        // A room without an ID cannot be asked for its password: the chain
        // ends with "Operation Failed" instead of hanging.
        {"CreatedRoomWithoutID",
         std::nullopt,
         [](FakeCloudBoardRequests& r) {
             // Create succeeds but its ID is empty. The token request is still sent, and the chain
             // fails before GetPassword, as the list of sent requests shows.
             r.createReplies.push_back(CloudBoardResult<CloudBoardCreatedRoom>::success({"", ""}));
         },
         {"Create", "GetLoginToken"},
         kCloudBoardOperationFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case drops unused replies and earlier calls, so names() lists this
        // run alone. run() passes the field itself, so the chain uses the new object.
        requests = std::make_shared<FakeCloudBoardRequests>();
        requests->answerOnWorker = true;
        c.script(*requests);
        ASSERT_TRUE(PreferenceController::setCloudBoardRoomID(c.storedRoom));
        const auto outcome = run();
        EXPECT_EQ(outcome->calls, 1);
        EXPECT_FALSE(outcome->success);
        // Checked before the code is read, because a failure reported without an error would leave
        // nothing to look into.
        ASSERT_TRUE(outcome->error.has_value());
        EXPECT_EQ(outcome->error->code, c.code);
        EXPECT_EQ(requests->names(), c.sent);
    }
}

}  // namespace
}  // namespace sx::test
