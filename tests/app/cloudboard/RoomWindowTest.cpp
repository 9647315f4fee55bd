// The room window offscreen: the page address, the navigation rules, the
// connection-id reports, the page's script messages, failures while the
// window is away, leaving (also when the server refuses it) and the notes
// button.

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QIcon>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWebEngineLoadingInfo>
#include <QWebEngineView>

#include <cstdlib>
#include <functional>

#include "app/cloudboard/SXCloudBoardWorkingWindowController/RoomWebPage.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/shell/BusyWindowController/View+Busy.h"
#include "app/shell/Buttons/SXBadgeButton.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "tests/app/cloudboard/RoomFixture.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

using test::RoomFixture;
using test::scriptMessage;

// Numbers outside the table's own languages, such as 32 and -1, fall back to "en", so a stray
// stored setting still gives a usable page.
TEST(RoomPageAddress, LanguageCodeAndShapeParameter) {
    const std::pair<int, const char*> languages[] = {
        {0, "en"}, {1, "zh_tw"}, {2, "en"}, {3, "ja"},  {4, "es"},  {5, "de"},  {6, "en"},
        {7, "it"}, {8, "zh_cn"}, {9, "en"}, {10, "fr"}, {11, "en"}, {32, "en"}, {-1, "en"}};
    for (const auto& [language, code] : languages)
        EXPECT_EQ(SXCloudBoardWorkingWindowController::apiLanguage(language), code) << language;

    // The address already carries a shape parameter, so the flag adds no second one and only lang
    // is appended.
    EXPECT_EQ(
        SXCloudBoardWorkingWindowController::roomPageAddress(
            "https://cb.example.com/room/R1?token=t&disableContinuousShapeDrawing=false", 3, false),
        "https://cb.example.com/room/R1?token=t&disableContinuousShapeDrawing=false&lang=ja")
        << "the entry flow's shape parameter stays as it was";
    // The flag is the reverse of the parameter: true here is written as
    // disableContinuousShapeDrawing=false.
    EXPECT_EQ(
        SXCloudBoardWorkingWindowController::roomPageAddress(
            "https://cb.example.com/room/R1?token=t", 8, true),
        "https://cb.example.com/room/R1?token=t&disableContinuousShapeDrawing=false&lang=zh_cn");
    // Without a query the first addition has to start with a question mark and the next one with
    // an ampersand.
    EXPECT_EQ(SXCloudBoardWorkingWindowController::roomPageAddress("https://cb.example.com/room/R1",
                                                                   0, false),
              "https://cb.example.com/room/R1?disableContinuousShapeDrawing=true&lang=en");
}

TEST(RoomNavigation, OnlyTheServersHostLoads) {
    struct Case {
        const char* url;
        const char* host;
        bool mainFrame;
        RoomNavigation expected;
    } cases[] = {
        {"https://cb.example.com/room/1?x=1", "cb.example.com", true, RoomNavigation::Load},
        {"https://CB.example.com/other", "cb.example.com", false, RoomNavigation::Load},
        {"http://127.0.0.1:9/room", "127.0.0.1", true, RoomNavigation::Load},
        {"http://cb.example.com/room", "cb.example.com", true, RoomNavigation::OpenInBrowser},
        {"https://elsewhere.example/help", "cb.example.com", true, RoomNavigation::OpenInBrowser},
        {"https://cb.example.com.evil.example/", "cb.example.com", true,
         RoomNavigation::OpenInBrowser},
        {"https://elsewhere.example/frame", "cb.example.com", false, RoomNavigation::Refuse},
        {"file:///etc/passwd", "cb.example.com", true, RoomNavigation::Refuse},
        {"data:text/html,hi", "cb.example.com", true, RoomNavigation::Refuse},
        {"javascript:alert(1)", "cb.example.com", true, RoomNavigation::Refuse},
        {"https://cb.example.com/room", "", true, RoomNavigation::OpenInBrowser},
    };
    for (const auto& c : cases)
        EXPECT_EQ(roomNavigationFor(QUrl(QString::fromUtf8(c.url)), QString::fromUtf8(c.host),
                                    c.mainFrame),
                  c.expected)
            << c.url << " from " << c.host;
}

// The fixture is a base class, so each test gets a hub, recorders and settings of its own, ready
// before SetUp runs.
class RoomWindowTest : public ::testing::Test, public RoomFixture {
protected:
    void SetUp() override { ASSERT_TRUE(hubStarted); }

    // Returns once the first connection id has been sent to the server, which means that the hub
    // has connected and issued one. A refused report counts as well, so this also works for tests
    // where the server says no. The check is not fatal because a function returning a reference
    // cannot use a fatal one.
    SXCloudBoardWorkingWindowController& openRoom(const std::string& roomID = "R-joined") {
        auto& room = make(roomID);
        room.showWindow();
        EXPECT_TRUE(waitUntil([&] { return requests->count("UpdateConnectID") >= 1; }, 10));
        return room;
    }
    // The count must be exactly one, so tests that open a second room clear the recorded calls
    // first.
    bool waitClosed() {
        return waitUntil([&] { return shell.count("didClose") == 1; }, 10);
    }
};

TEST_F(RoomWindowTest, ReportsEveryConnectionIdWithTheStoredAccount) {
    openRoom();
    // The hub ends the connection itself; the client then reconnects with the fixture's short
    // delays and is given a second id.
    hub.closeAll(QStringLiteral("restarting"), true);
    ASSERT_TRUE(waitUntil([&] { return requests->count("UpdateConnectID") == 2; }, 10));
    // This has to be fatal, as the two ids are read by index below.
    ASSERT_EQ(hub.issuedConnectionIds().size(), 2u);
    const auto calls = requests->calls();
    EXPECT_EQ(requests->reportedConnectionIDs(),
              (std::vector<std::string>{hub.issuedConnectionIds()[0].toStdString(),
                                        hub.issuedConnectionIds()[1].toStdString()}))
        << "the id after a reconnect is reported as the first one was";
    for (const auto& call : calls) EXPECT_EQ(call.accountID, kAccountID);
    EXPECT_TRUE(controller->isVisible()) << "a reconnect is no failure";
    EXPECT_TRUE(presenter->shown().empty());
}

TEST_F(RoomWindowTest, ARefusedConnectionIdEndsTheRoomWithItsText) {
    // Scripted before the room opens, because the first report goes out as soon as the hub has
    // issued an id.
    requests->failUpdates(Error("SXRestDataController", -4, "This account is not in the room."));
    openRoom();
    ASSERT_TRUE(waitClosed());
    EXPECT_EQ(presenter->shownMessages(),
              (std::vector<std::string>{"This account is not in the room."}));
    // The room is left on the server too, although the server had just refused the account's
    // connection id.
    EXPECT_EQ(requests->count("Leave"), 1u);
}

TEST(RoomPageLoadFailure, EachCauseIsSaidInItsOwnWords) {
    using Info = QWebEngineLoadingInfo;
    // Domain and code are given together, and different pairs may share a sentence: the first two
    // rows both say that the server was not found. For an HTTP status the number itself goes into
    // the text, so 503 must appear in it.
    const struct {
        Info::ErrorDomain domain;
        int code;
        std::string text;
    } cases[] = {
        {Info::ConnectionErrorDomain, -105, localized("MLS_CloudBoardServerNotFound")},
        {Info::DnsErrorDomain, -802, localized("MLS_CloudBoardServerNotFound")},
        {Info::ConnectionErrorDomain, -118, localized("MLS_CloudBoardServerNoAnswer")},
        {Info::InternalErrorDomain, -7, localized("MLS_CloudBoardServerNoAnswer")},
        {Info::ConnectionErrorDomain, -102, localized("MLS_CloudBoardServerRefused")},
        {Info::CertificateErrorDomain, -202, localized("MLS_CloudBoardServerNotTrusted")},
        {Info::ConnectionErrorDomain, -106, localized("MLS_FailedToConnectInternet")},
        {Info::ConnectionErrorDomain, -101, localized("MLS_CloudBoardServerConnectionLost")},
        {Info::HttpStatusCodeDomain, 503,
         stringWithArguments(localized("MLS_CloudBoardPageNotLoaded"), {"503"})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SXCloudBoardWorkingWindowController::roomPageLoadFailureMessage(c.domain, c.code),
                  c.text)
            << c.domain << " " << c.code;
}

// An address of this machine where nothing listens.
std::string closedPort() {
    QTcpServer probe;
    // No port is named, so the system picks a free one; an empty text tells that not even that
    // worked.
    if (!probe.listen(QHostAddress::LocalHost)) return {};
    // Read before closing, since a server that no longer listens reports port 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return std::to_string(port);
}

TEST_F(RoomWindowTest, ARoomPageThatDoesNotLoadSaysWhy) {
    QTemporaryDir folder;
    std::string certificate, key;
    // Without a certificate the second case cannot be built, so the test is skipped and not
    // failed.
    if (!testing::makeSelfSignedCertificate(folder.path().toStdString(), &certificate, &key))
        GTEST_SKIP() << "needs openssl to make a test certificate";
    testing::LocalHttpServer selfSigned(certificate, key);
    // The page itself is in order, so only the certificate can be the reason for the alert.
    selfSigned.setReply("/room/R1", {200, "text/html", "<html><body>room</body></html>"});
    const struct {
        const char* name;
        std::string address;
        const char* sentence;
    } cases[] = {
        {"refused", "http://127.0.0.1:" + closedPort() + "/room/R1", "MLS_CloudBoardServerRefused"},
        {"self-signed", selfSigned.baseURL() + "/room/R1", "MLS_CloudBoardServerNotTrusted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The presenter keeps its alerts across both rounds, so each round waits for one more than
        // there were before.
        const size_t before = presenter->shown().size();
        auto& room = make("R1", c.address);
        room.showWindow();
        ASSERT_TRUE(waitUntil([&] { return presenter->shown().size() > before; }, 60))
            << "a page that did not load said nothing";
        EXPECT_EQ(presenter->shown().back().messageText, localized(c.sentence));
        // The cover must come off on failure too, or the page would stay blocked behind the alert.
        EXPECT_FALSE(isBusy(room.webView())) << "the page's busy cover stays";
        // The web view of one case is gone before the next one starts.
        controller.reset();
    }
}

// One script message and its outcome. A row has a screenshot, an alert or neither; the alert is
// also the text the room must end with.
struct ScriptCase {
    const char* name;
    std::string body;
    bool screenshot;
    const char* alert;  // null: the room stays
};

class RoomScriptMessages : public RoomWindowTest,
                           public ::testing::WithParamInterface<ScriptCase> {};

// The test takes one of two roads. A body with an alert ends the room, so it is sent once through
// a single handler. The others leave the room open and are sent through all three handlers in
// turn.
TEST_P(RoomScriptMessages, ActsOnTheTableAndIgnoresTheRest) {
    const ScriptCase& c = GetParam();
    auto& room = openRoom();
    if (c.alert) {
        room.userContentControllerDidReceiveScriptMessage("InvalidWhiteboardSize", c.body);
        ASSERT_TRUE(waitClosed());
        EXPECT_EQ(presenter->shownMessages(), (std::vector<std::string>{c.alert}));
        // Fatal, because the last call is read next and an empty list has none.
        ASSERT_EQ(requests->count("Leave"), 1u);
        EXPECT_EQ(requests->calls().back().value, "R-joined");
        EXPECT_EQ(requests->calls().back().accountID, kAccountID);
        return;
    }
    for (const char* handler : {"Mobile", "Disconnected", "InvalidWhiteboardSize"})
        room.userContentControllerDidReceiveScriptMessage(handler, c.body);
    // Gives queued work a chance to run, so that the checks for things that did not happen mean
    // something.
    waitKeepingLoop(0.05);
    // Three handlers with the same body give three screenshot calls; a body that is not understood
    // gives none.
    EXPECT_EQ(shell.count("screenshot"), c.screenshot ? 3u : 0u)
        << "the three handlers are handled alike";
    EXPECT_TRUE(presenter->shown().empty());
    EXPECT_EQ(requests->count("Leave"), 0u);
    EXPECT_TRUE(room.isVisible());
}

// The rows that change nothing cover an unknown action, text that is not JSON, JSON that is not an
// object and an empty body. A roomClosed with an empty message is also ignored, since there would
// be nothing to show. The names become part of the test names and so hold only letters.
INSTANTIATE_TEST_SUITE_P(
    Bodies, RoomScriptMessages,
    ::testing::Values(
        ScriptCase{"screenshot", scriptMessage("screenshot", ""), true, nullptr},
        ScriptCase{"roomClosed", scriptMessage("roomClosed", "The room was closed."), false,
                   "The room was closed."},
        ScriptCase{"error", scriptMessage("error", "Bad board"), false, "Bad board"},
        ScriptCase{"removeFromRoom", scriptMessage("removeFromRoom", "Removed"), false, "Removed"},
        ScriptCase{"roomClosedEmpty", scriptMessage("roomClosed", ""), false, nullptr},
        ScriptCase{"unknownAction", scriptMessage("dance", "x"), false, nullptr},
        ScriptCase{"notJson", "roomClosed", false, nullptr},
        ScriptCase{"jsonArray", R"(["roomClosed","x"])", false, nullptr},
        ScriptCase{"emptyBody", "", false, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Plays a failure during the screenshot trip: the room asks for a screenshot, its window goes
// away, two errors arrive, and only its return deals with them.
TEST_F(RoomWindowTest, FailuresWhileAwayWaitAndOnlyTheLastIsShown) {
    auto& room = openRoom();
    room.userContentControllerDidReceiveScriptMessage("Mobile", scriptMessage("screenshot", ""));
    ASSERT_EQ(shell.count("screenshot"), 1u);
    // While the trip lasts, the room's id and the tool state are in the preferences, set by the
    // screenshot request and not by this test.
    EXPECT_EQ(PreferenceController::curCloudBoardRoomID().value_or(""), "R-joined");
    EXPECT_EQ(PreferenceController::toolState(), 8u);
    room.orderOut();  // the screenshot road takes the window away
    // Runs the callback the shell recorder kept, standing for the moment the shell is ready to
    // take the picture.
    shell.screenshotReady();
    EXPECT_EQ(shell.count("hideNotes"), 1u);
    EXPECT_EQ(room.showHidePostItNoteButton()->text().toStdString(),
              localized("MLS_HidePostItNote"));

    // With the window hidden both texts are collected in order; no alert appears and the server is
    // not yet told.
    room.requestShowMessageAndFinish("first failure");
    room.requestShowMessageAndFinish("second failure");
    EXPECT_EQ(room.lastErrorMessages(),
              (std::vector<std::string>{"first failure", "second failure"}));
    EXPECT_TRUE(presenter->shown().empty());
    EXPECT_EQ(requests->count("Leave"), 0u);

    room.showWindow();
    room.enablePostItNoteButton();
    // The collected errors are settled here: the last one is shown, the first is passed over, and
    // the room is left once and not once per error.
    room.checkErrorDisplayAndLeave();
    ASSERT_TRUE(waitClosed());
    EXPECT_EQ(presenter->shownMessages(), (std::vector<std::string>{"second failure"}));
    EXPECT_EQ(requests->count("Leave"), 1u);
}

// One way of leaving: what the server answers, what was going on at the time, and the shell calls
// that must follow.
struct LeaveCase {
    const char* name;
    bool serverRefuses;
    bool recording;
    bool settingsOpen;
    bool askLogin;
    std::vector<std::string> shellCalls;  // in order, up to and with didClose
};

class RoomLeaving : public RoomWindowTest, public ::testing::WithParamInterface<LeaveCase> {};

// Whatever the server answers, the window closes and the shell hears of it last. A refusal is
// reported as a centre message and a logged warning, not as a second alert.
TEST_P(RoomLeaving, AlwaysClosesAndSaysWhenTheServerDidNotConfirm) {
    const LeaveCase& c = GetParam();
    // The refusal is set up before the room opens, so it is in place when the leave request goes
    // out.
    if (c.serverRefuses) requests->failLeave(Error("SXRestDataController", 9, "offline"));
    shell.recording = c.recording;
    shell.settingsOpen = c.settingsOpen;
    ASSERT_TRUE(PreferenceController::setQueryAuthencationAccountLogin(c.askLogin));
    auto& room = openRoom();
    // Opening the room marks the board as in use with 5, and leaving must put the value back to 0,
    // as checked below.
    EXPECT_EQ(PreferenceController::nowUseBoardType(), 5u);
    // Calls made while opening are dropped, so the whole list can be compared with the expected
    // one.
    shell.calls.clear();

    test::WarningCapture warnings;
    // The answer is queued before the click, because the click is what raises the question.
    presenter->scriptResponse(kAlertFirstButtonReturn);  // Done
    room.onClickEndMeetingButton();
    // Checked before waiting for the close: the button is disabled at once, so a second click
    // cannot start another leave, and the page is already out of sight.
    EXPECT_FALSE(room.endMeetingButton()->isEnabled());
    EXPECT_TRUE(room.webView()->isHidden());
    ASSERT_TRUE(waitClosed());

    // Just one alert, the question itself; fatal because it is read by index on the next line.
    ASSERT_EQ(presenter->shown().size(), 1u);
    EXPECT_EQ(presenter->shown()[0].messageText, localized("MLS_DoULeaveCloudBoard"));
    EXPECT_EQ(requests->count("Leave"), 1u);
    EXPECT_EQ(shell.calls, c.shellCalls);
    EXPECT_FALSE(room.isVisible());
    EXPECT_EQ(PreferenceController::nowUseBoardType(), 0u);
    if (c.serverRefuses) {
        EXPECT_EQ(centreMessages,
                  (std::vector<std::string>{localized("MLS_FailedToLeaveCloudBoard")}));
        EXPECT_TRUE(warnings.contains("leaving room failed"));
    } else {
        EXPECT_TRUE(centreMessages.empty());
    }
    // The hub went with the room, and the server was told so.
    EXPECT_TRUE(waitUntil([&] { return hub.openConnections() == 0; }, 5));
    // Looked at only after the connection count reached zero, and in the refused cases as well: a
    // server that did not confirm the leave still gets a proper end of the connection.
    EXPECT_TRUE(hubSaidGoodbye());
}

// Recording is stopped before its windows close. Open record settings alone close the windows
// without a stop, and that row also has the server refuse, so both conditions are met together.
// The account login is opened before didClose is reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoomLeaving,
    ::testing::Values(
        LeaveCase{"confirmed", false, false, false, false, {"didClose"}},
        LeaveCase{"refusedByServer", true, false, false, false, {"didClose"}},
        LeaveCase{"whileRecording",
                  false,
                  true,
                  false,
                  false,
                  {"stopRecording", "closeRecordWindows", "didClose"}},
        LeaveCase{
            "withRecordSettingsOpen", true, false, true, false, {"closeRecordWindows", "didClose"}},
        LeaveCase{"askingForAnAccount", false, false, false, true, {"accountLogin", "didClose"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The second button means staying: no request is sent, and the button stays usable so that the
// question can be asked again.
TEST_F(RoomWindowTest, CancellingTheQuestionKeepsTheRoom) {
    auto& room = openRoom();
    presenter->scriptResponse(kAlertSecondButtonReturn);
    room.onClickEndMeetingButton();
    // A leave sent late would still be caught by the checks after this short wait.
    waitKeepingLoop(0.05);
    EXPECT_EQ(requests->count("Leave"), 0u);
    EXPECT_TRUE(room.isVisible());
    EXPECT_TRUE(room.endMeetingButton()->isEnabled());
}

TEST_F(RoomWindowTest, OwnRoomShowsInviteAndEndsWithLeave) {
    // A room counts as the user's own when its id equals the stored one, so the id has to be
    // stored before the room opens.
    ASSERT_TRUE(PreferenceController::setCloudBoardRoomID(std::string("R-own")));
    auto& own = openRoom("R-own");
    EXPECT_FALSE(own.invitedButton()->isHidden());
    EXPECT_EQ(own.endMeetingButton()->text().toStdString(), localized("MLS_EndMeeting"));
    EXPECT_EQ(own.window()->windowTitle().toStdString(),
              localized("MLS_CloudBoard") + "| ID:R-own");
    own.invitedButton()->click();
    // The recorder's entry shows that the invitation was opened with the notChange argument set.
    EXPECT_EQ(shell.count("invite(notChange)"), 1u);

    presenter->scriptResponse(kAlertFirstButtonReturn);
    own.onClickEndMeetingButton();
    ASSERT_TRUE(waitClosed());
    // The question differs from the one for a joined room, but the request sent to the server is
    // the same Leave.
    EXPECT_EQ(presenter->shown()[0].messageText, localized("MLS_DoUEndMeeting"));
    ASSERT_EQ(requests->count("Leave"), 1u);
    EXPECT_EQ(requests->calls().back().value, "R-own");
    EXPECT_EQ(requests->calls().back().accountID, kAccountID);

    // The first room is destroyed and its calls are cleared before a second one opens. The stored
    // id is still R-own, so R-other is treated as someone else's room: no invite button, and the
    // words for leaving.
    controller.reset();
    shell.calls.clear();
    auto& joined = openRoom("R-other");
    EXPECT_TRUE(joined.invitedButton()->isHidden());
    EXPECT_EQ(joined.endMeetingButton()->text().toStdString(), localized("MLS_LeaveMeeting"));
}

TEST_F(RoomWindowTest, NotesButtonFollowsClicksAndNoteCounts) {
    auto& room = openRoom();
    SXBadgeButton* notes = room.showHidePostItNoteButton();
    // The recorder returns this number whenever the button asks for it; the clicks themselves do
    // not change it.
    shell.visibleNotes = 3;
    notes->click();
    // The text names what the next click will do, while the picture shows the present state: with
    // notes shown it offers hiding and carries the show-memo image.
    EXPECT_EQ(notes->text().toStdString(), localized("MLS_HidePostItNote"));
    EXPECT_EQ(notes->count(), 3u);
    EXPECT_EQ(notes->property("imageName").toString(), QStringLiteral("ic_show-memo-Normal"));
    notes->click();
    EXPECT_EQ(notes->text().toStdString(), localized("MLS_DisplayPostItNote"));
    // The badge is cleared when the notes are put away, although the shell still reports three of
    // them.
    EXPECT_EQ(notes->count(), 0u);
    EXPECT_EQ(shell.calls.back(), "hideNotes");

    // Starts from notes put away. The count message alone, without a click, brings the badge to 4
    // and turns the button back to offering to hide them.
    shell.notesHidden = true;
    shell.visibleNotes = 4;
    NotificationCenter::defaultCenter().post("SX_NotificationKey_ChangedMemoCount");
    EXPECT_EQ(notes->count(), 4u);
    EXPECT_EQ(notes->text().toStdString(), localized("MLS_HidePostItNote"));

    // The message carries no state of its own, so the tool state is stored first and the button
    // follows what it finds there: 9 disables it and 0 enables it again.
    ASSERT_TRUE(PreferenceController::setToolState(9));
    NotificationCenter::defaultCenter().post("SX_NotificationKey_TogglePostItNoteMode");
    EXPECT_FALSE(notes->isEnabled()) << "note writing greys the button";
    ASSERT_TRUE(PreferenceController::setToolState(0));
    NotificationCenter::defaultCenter().post("SX_NotificationKey_TogglePostItNoteMode");
    EXPECT_TRUE(notes->isEnabled());

    // Recording hides the notes.
    NotificationCenter::defaultCenter().post("SX_NotificationKey_PlayVideoRecord");
    EXPECT_EQ(notes->text().toStdString(), localized("MLS_DisplayPostItNote"));
}

// Whether the picture has a pixel of about the colour.
bool hasInk(const QImage& picture, const QColor& ink) {
    // One matching pixel is enough, so the search stops at the first.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            // Faint pixels are left out, since the blended edges of a drawing say little about its
            // tint. Each channel may be off by up to 23: for a red of 60 that means 37 to 83.
            if (c.alpha() > 200 && std::abs(c.red() - ink.red()) < 24 &&
                std::abs(c.green() - ink.green()) < 24 && std::abs(c.blue() - ink.blue()) < 24)
                return true;
        }
    return false;
}

TEST_F(RoomWindowTest, TheNotesButtonShowsItsPictureInEveryState) {
    auto& room = openRoom();
    SXBadgeButton* notes = room.showHidePostItNoteButton();
    // The steps run in order on one room and build on each other: the notes shown in the second
    // step are put away by the third, and the last step ends where the first began.
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* image;
        QColor ink;
    };
    const Step steps[] = {
        {"opened, notes put away", [] {}, "ic_hide-memo-Normal", QColor("#3C675D")},
        {"notes shown", [&] { notes->click(); }, "ic_show-memo-Normal", QColor("#3C675D")},
        {"notes being written",
         [] {
             // A failed assertion leaves only this lambda, not the test; the checks after the step
             // would then fail for the picture.
             ASSERT_TRUE(PreferenceController::setToolState(9));
             NotificationCenter::defaultCenter().post("SX_NotificationKey_TogglePostItNoteMode");
         },
         "ic_hide-memo-Disabled", QColor("#AFAFAF")},
        {"writing ended",
         [] {
             ASSERT_TRUE(PreferenceController::setToolState(0));
             NotificationCenter::defaultCenter().post("SX_NotificationKey_TogglePostItNoteMode");
         },
         "ic_hide-memo-Normal", QColor("#3C675D")},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(notes->property("imageName").toString().toStdString(), step.image) << step.what;
        // An icon can hold separate pictures for its normal and disabled modes, so the mode asked
        // for has to follow the button's state.
        const QIcon::Mode mode = notes->isEnabled() ? QIcon::Normal : QIcon::Disabled;
        const QImage shown = notes->icon().pixmap(QSize(24, 24), mode).toImage();
        ASSERT_FALSE(shown.isNull()) << step.what << ": the button has no picture";
        EXPECT_TRUE(hasInk(shown, step.ink)) << step.what << ": the picture is not in its tint";
        // Also looks at the button as it is painted, since an icon with the right colours could
        // still be missing from the drawn widget.
        EXPECT_TRUE(hasInk(notes->grab().toImage(), step.ink)) << step.what;
    }
}

TEST_F(RoomWindowTest, AServerAddressThatIsNoHubStillOpensTheRoom) {
    // Replaces the hub address that the fixture stored.
    ASSERT_TRUE(PreferenceController::setConnectURLLink(std::string("http://cb.example.com")));
    // The services are filled in by hand because make() would supply a factory for the test hub,
    // and the stored address would then play no part.
    SXCloudBoardWorkingWindowController::Services services;
    services.requests = requests;
    services.shell = &shell;
    controller = std::make_unique<SXCloudBoardWorkingWindowController>(std::move(services));
    controller->setCurRoomID("R1");
    controller->showWindow();
    waitKeepingLoop(0.1);
    // Without a connection there is no id to report, and that is not treated as a failure: the
    // room stays open and no alert appears.
    EXPECT_FALSE(controller->viewModel().signalR().hasConnection());
    EXPECT_EQ(requests->count("UpdateConnectID"), 0u);
    EXPECT_TRUE(controller->isVisible());
    EXPECT_TRUE(presenter->shown().empty());
}

}  // namespace
}  // namespace sx

namespace sx {
namespace {

// With no requests handed in the room talks to the cloud board's request
// queue; one that cannot reach a server still lets the room go.
TEST_F(RoomWindowTest, OverTheRequestQueueAnUnconfirmedLeaveStillCloses) {
    // Neither requests nor a connection factory is set, so the room falls back to its own. The
    // shell and the centre message are still recorded.
    SXCloudBoardWorkingWindowController::Services services;
    services.shell = &shell;
    services.showCenterMessage = [this](const std::string& text) {
        centreMessages.push_back(text);
    };
    controller = std::make_unique<SXCloudBoardWorkingWindowController>(std::move(services));
    controller->setCurRoomID("R-queue");
    controller->showWindow();
    test::WarningCapture warnings;
    // Goes straight to leaving without the question. The completion writes into the shell's list,
    // so its single run can be counted like any other call.
    controller->requestDisconnectAndCloseWindowWithCompletion(
        [this] { shell.calls.push_back("done"); });
    // The wait is longer than elsewhere because the queue has to give up on its request before the
    // room may close.
    ASSERT_TRUE(waitUntil([&] { return shell.count("done") == 1; }, 30));
    EXPECT_FALSE(controller->isVisible());
    // The user reads the same text as when the request fake refuses a leave, so the way the leave
    // failed makes no difference here.
    EXPECT_EQ(centreMessages, (std::vector<std::string>{localized("MLS_FailedToLeaveCloudBoard")}));
    EXPECT_TRUE(warnings.contains("leaving room failed"));
}

}  // namespace
}  // namespace sx
