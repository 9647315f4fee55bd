// The windows of the room entry flow offscreen: their fields and reminders,
// which buttons are enabled, the requests their buttons send (fake requests
// answering from a worker thread) and the windows they ask the shell for,
// the invitation's texts and the password change. With SX_SCREENSHOT_DIR
// set, each window is drawn there.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include "app/cloudboard/SXCloudBoardAccountWindowController/SXCloudBoardAccountWindowController.h"
#include "app/cloudboard/SXCloudBoardDialogWindowController/SXCloudBoardDialogWindowController.h"
#include "app/cloudboard/SXCloudBoardEnterWindowController/SXCloudBoardEnterWindowController.h"
#include "app/cloudboard/SXCloudBoardEntryWindowController/SXCloudBoardEntryWindowController.h"
#include "app/cloudboard/SXCloudBoardEntryWindowController/SXCloudBoardEntryWindowViewModel.h"
#include "app/cloudboard/SXCloudBoardInvitedWindowController/SXCloudBoardInvitedWindowController.h"
#include "app/cloudboard/SXCloudBoardPasswordWindowController/SXCloudBoardPasswordWindowController.h"
#include "app/cloudboard/SXEnterExistedCloudBoardWindowController/SXEnterExistedCloudBoardWindowController.h"
#include "app/cloudboard/SXEnterExistedCloudBoardWindowController/SXEnterExistedCloudBoardWindowViewModel.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/shell/BusyWindowController/View+Busy.h"
#include "app/shell/Buttons/SXButton1.h"
#include "app/shell/Buttons/SwitchButton.h"
#include "platform/MainLoop.h"
#include "tests/app/cloudboard/CloudBoardFixture.h"

namespace sx::test {
namespace {

// Reads the palette's WindowText role, which a QLabel uses for its plain text, so the red of a
// reminder can be checked without rendering the window.
QColor textColor(const QLabel* label) {
    return label->palette().color(QPalette::WindowText);
}

QString clipboardText() {
    return QGuiApplication::clipboard()->text();
}

// Adds to the shared fixture what these tests need. A click may start a chain of requests whose
// answers come later, so a test waits for the shell's recorded action or the presenter's alert
// before it looks at the outcome.
class EntryWindows : public CloudBoardFixture {
protected:
    void SetUp() override {
        CloudBoardFixture::SetUp();
        // With answers coming from another thread, the result of a request is not there yet when
        // click() returns; checks made without a wait cover only what the window does by itself.
        requests->answerOnWorker = true;
    }
    // Does nothing when the variable is unset or empty, so the tests give the same verdict with or
    // without pictures.
    void screenshot(QWidget* window, const std::string& name) {
        const char* dir = std::getenv("SX_SCREENSHOT_DIR");
        if (!dir || !*dir) return;
        QDir().mkpath(dir);
        // The image below takes its size from the window, so the layout has to settle first.
        window->adjustSize();
        QImage shot(window->size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels; the fill gives defined ones wherever the window
        // paints nothing or is translucent.
        shot.fill(QColor("#E8E8E8"));
        QPainter painter(&shot);
        window->render(&painter, QPoint(), QRegion(),
                       QWidget::DrawWindowBackground | QWidget::DrawChildren);
        // The painter has to let go of the image before it is saved.
        painter.end();
        EXPECT_TRUE(
            shot.save(QString::fromLocal8Bit(dir) + "/" + QString::fromStdString(name) + ".png"));
    }
    // A false return means the action did not turn up within the time limit, so callers whose
    // later checks depend on it wrap this in ASSERT_TRUE.
    bool waitFor(const std::string& action) {
        return waitUntil([&] { return shell.did(action); }, 5);
    }
    size_t sent(const std::string& name) {
        size_t n = 0;
        // The comparison yields 0 or 1, so a repeated request is counted as often as it was sent.
        for (const auto& call : requests->names()) n += call == name;
        return n;
    }
    // Stores a room as the user's own; std::nullopt stands for a room without a password. Call it
    // before building a window, since the tests expect the stored values in the fields right after
    // construction. It must keep returning void, because gtest's ASSERT macros need that.
    void ownRoom(const std::optional<std::string>& password) {
        ASSERT_TRUE(PreferenceController::setCloudBoardRoomID("room-1"));
        ASSERT_TRUE(PreferenceController::setShareCloudBoardURL("https://cb.test/room-1"));
        ASSERT_TRUE(PreferenceController::setCloudBoardAccountID("account-1"));
        ASSERT_TRUE(PreferenceController::setCloudBoardPassword(password));
    }
};

// ---- The start window -------------------------------------------------------

// The account window runs modally until it goes, however its run ends, and
// then completes exactly once.
TEST_F(EntryWindows, AccountWindowCompletesOnceWhenClosedOrWhenItsRunIsEnded) {
    for (const bool closedByUser : {true, false}) {
        SCOPED_TRACE(closedByUser);
        ModalRunner runner;
        int completions = 0;
        bool wasShown = false;
        // Queued before the window opens, because openWindowCompletion returns only when the modal
        // run is over; the lambda therefore runs inside that run and is the one thing that ends
        // it.
        runLater([&] {
            auto* running =
                dynamic_cast<const SXCloudBoardAccountWindowController*>(runner.runningWindow());
            wasShown = running && running->isVisible();
            if (running && closedByUser) screenshot(running->window(), "cloudboard-account");
            // If no account window is found, the run is stopped as well, so the test fails on
            // wasShown below instead of waiting forever. The const_cast is needed because the cast
            // above yields a const pointer and close() changes the window.
            if (closedByUser && running)
                const_cast<SXCloudBoardAccountWindowController*>(running)->close();
            else
                runner.stopAll();
        });
        SXCloudBoardAccountWindowController::openWindowCompletion([&] { ++completions; }, runner);
        EXPECT_TRUE(wasShown);
        EXPECT_EQ(completions, 1);
    }
}

TEST_F(EntryWindows, StartWindowButtonsRunTheOwnerChainAndOpenTheirWindows) {
    SXCloudBoardEntryWindowController entry(service);
    EXPECT_EQ(entry.window()->windowTitle(), cloudBoardText("MLS_CloudBoard"));
    EXPECT_EQ(entry.openBoardButton()->toolTip(), cloudBoardText("MLS_OpenBoardImmediately"));
    screenshot(entry.window(), "cloudboard-start");

    entry.openBoardButton()->click();
    ASSERT_TRUE(waitFor("enter"));
    // No room is stored at this point, so the chain has to begin with Create. The order matters:
    // the later requests concern the room that the first one made.
    EXPECT_EQ(requests->names(),
              (std::vector<std::string>{"Create", "GetLoginToken", "GetPassword"}));

    // The notice keeps the invitation back: nothing is sent.
    ASSERT_TRUE(PreferenceController::setDisplayCloudBoardInvitedMsg(true));
    shell.noticeLetsInvitationFollow = false;
    entry.inviteButton()->click();
    EXPECT_TRUE(shell.did("notice"));
    // The one GetLoginToken counted here is left from the click on the open button above; a second
    // would mean the invitation had gone ahead despite the notice.
    EXPECT_EQ(sent("GetLoginToken"), 1u);
    shell.noticeLetsInvitationFollow = true;
    entry.inviteButton()->click();
    ASSERT_TRUE(waitFor("invited:changeable"));

    ASSERT_TRUE(PreferenceController::setInviterCloudBoardRoomID("last-room"));
    entry.enterExistedButton()->click();
    // Checked without a wait, since this button asks the shell for its window during the click and
    // sends nothing first. The part after the colon is the room ID that was remembered from the
    // last visit.
    EXPECT_TRUE(shell.did("enterExisted:last-room"));
}

TEST_F(EntryWindows, StartWindowShowsAFailedChainAsAnAlert) {
    // The queued reply is used up by the first Create request, so the chain breaks at its first
    // step and the owner's window is not asked for.
    requests->createReplies.push_back(CloudBoardResult<CloudBoardCreatedRoom>::failure(
        FakeCloudBoardRequests::serverError(500, "The server is down")));
    SXCloudBoardEntryWindowController entry(service);
    entry.openBoardButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !presenter->shown().empty(); }, 5));
    EXPECT_EQ(presenter->shownMessages(), std::vector<std::string>{"The server is down"});
    EXPECT_FALSE(shell.did("enter"));
}

TEST_F(EntryWindows, RoomLinkOpensTheOwnersWindowForTheOwnRoomElseEnterExisting) {
    ASSERT_TRUE(PreferenceController::setCloudBoardRoomID("room-1"));
    // With room-1 stored as the own room, the link to room-1 leads to the owner's window, while
    // other-9 is handed on to the enter-existing window as its room ID.
    const std::pair<const char*, const char*> cases[] = {{"room-1", "enter"},
                                                         {"other-9", "enterExisted:other-9"}};
    for (const auto& [room, expected] : cases) {
        // The shell keeps its record between rounds, so without this the first round's action
        // could satisfy the second.
        shell.actions.clear();
        SXCloudBoardEntryWindowController entry(service);
        entry.setAssignRoomID(room);
        entry.showWindow();
        // Holds even after showWindow() has returned: the room's window is asked for later, from
        // the event loop, which the wait below lets run.
        EXPECT_TRUE(shell.actions.empty()) << "opened before the start window showed";
        EXPECT_TRUE(waitFor(expected)) << room;
        entry.orderOut();
    }
}

TEST_F(EntryWindows, ClosingTheStartWindowBringsTheToolbarBackOnlyWhenAllowed) {
    for (bool allowed : {true, false}) {
        // Without this the actions recorded in the allowed round would still be there when the
        // other round expects none.
        shell.actions.clear();
        SXCloudBoardEntryWindowController entry(service);
        entry.setCanOpenToolBar(allowed);
        entry.showWindow();
        entry.close();
        EXPECT_EQ(shell.did("showToolbar"), allowed);
        EXPECT_EQ(shell.did("showNotes"), allowed);
    }
}

// ---- The owner's start window ---------------------------------------------------

TEST_F(EntryWindows, OwnersWindowShowsTheRoomAndEntersWithTheNameAndSwitches) {
    // Preferences come first, because the window fills its fields and sets its switches from them
    // when it is built.
    ownRoom("pw12");
    ASSERT_TRUE(PreferenceController::setCloudBoardAccountName("Ada"));
    ASSERT_TRUE(PreferenceController::setCloudBoardCameraEnable(false));
    ASSERT_TRUE(PreferenceController::setCloudBoardMicrophoneEnable(true));
    SXCloudBoardEnterWindowController enter(service);
    EXPECT_EQ(enter.nameField()->text(), "Ada");
    EXPECT_EQ(enter.roomIDValue()->text(), "room-1");
    EXPECT_EQ(enter.passwordValue()->text(), "pw12");
    EXPECT_EQ(enter.linkValue()->text(), "https://cb.test/room-1");
    // The window is not shown here, so the test asks for the label's own hidden flag; isVisible()
    // would be false whatever the reminder's state.
    EXPECT_TRUE(enter.nameReminder()->isHidden());
    EXPECT_EQ(textColor(enter.nameReminder()), QColor("#FF5454"));
    screenshot(enter.window(), "cloudboard-owner");

    // The camera was stored as off, so one click turns it on. The choice is stored at once, before
    // the start button is pressed, and comes back as isVideoOn 1 in the request.
    enter.videoSwitch()->click();
    EXPECT_TRUE(PreferenceController::cloudBoardCameraEnable());
    enter.startButton()->click();
    // The recorded action is the room page with the drawing flag added to it. The flag is the
    // opposite of the stored polygon setting: false here, and true in the password test, which
    // stores false for that setting.
    ASSERT_TRUE(
        waitFor("room:https://cb.test/page?room=room-1&disableContinuousShapeDrawing=false"));
    const auto call = requests->calls().back();
    EXPECT_EQ(call.name, "Enter");
    EXPECT_EQ(call.fields.at("accountID"), "account-1");
    EXPECT_EQ(call.fields.at("accountName"), "Ada");
    // The request says 1 because ownRoom stored a password; a room without one gives 0, as the
    // closing test of the invitation shows for its own request.
    EXPECT_EQ(call.fields.at("isNeedPW"), "1");
    EXPECT_EQ(call.fields.at("isVideoOn"), "1");
    EXPECT_EQ(call.fields.at("isAudioOn"), "1");
}

// Nothing is stored in this test, so the window has to cope with missing room, password and link
// and show empty text for them.
TEST_F(EntryWindows, OwnersWindowWithoutShareLinkShowsEmptyValues) {
    SXCloudBoardEnterWindowController enter(service);
    EXPECT_EQ(enter.roomIDValue()->text(), "");
    EXPECT_EQ(enter.passwordValue()->text(), "");
    EXPECT_EQ(enter.linkValue()->text(), "");
}

TEST_F(EntryWindows, EmptyNameShowsTheReminderAndSendsNothing) {
    ownRoom(std::nullopt);
    SXCloudBoardEnterWindowController enter(service);
    // Cleared explicitly, so the test does not depend on what name the window offers by default.
    enter.nameField()->clear();
    enter.startButton()->click();
    // isVisibleTo asks whether the label would be visible if the window were, which works although
    // the window is never shown.
    EXPECT_TRUE(enter.nameReminder()->isVisibleTo(enter.window()));
    EXPECT_TRUE(requests->calls().empty());
    // A single typed character is enough to take the reminder away; the start button need not be
    // pressed again.
    enter.nameField()->setText("B");
    EXPECT_TRUE(enter.nameReminder()->isHidden());
}

TEST_F(EntryWindows, NamesAreCutAtFiftyCharactersNeverInsideOne) {
    // The bytes are three emoji of 2 units each, held together by two joiners of 1 unit each: 3 *
    // 2 + 2 = 8.
    const std::string family =
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F"
        "\x91\xA7";                          // one emoji sequence, 8 UTF-16 units
    // Two code points that are drawn as one character, so the limit has to count them as 1.
    const std::string eAcute = "e\xCC\x81";  // e and a combining accent
    struct Case {
        const char* name;
        std::string typed;
        std::string kept;
    };
    // The limit counts characters as a reader sees them. In EmojiAtTheCut 49 letters and the
    // family make 50 characters, though 57 UTF-16 units, so the family stays whole and only the d
    // goes. In CombiningMarks 51 accented letters become 50, which is 100 code points; a limit on
    // units would keep just 25.
    const Case cases[] = {
        {"Ascii", std::string(51, 'a'), std::string(50, 'a')},
        {"Exactly50", std::string(50, 'b'), std::string(50, 'b')},
        {"EmojiAtTheCut", std::string(49, 'c') + family + "d", std::string(49, 'c') + family},
        {"CombiningMarks",
         [&] {
             std::string s;
             for (int i = 0; i < 51; ++i) s += eAcute;
             return s;
         }(),
         [&] {
             std::string s;
             for (int i = 0; i < 50; ++i) s += eAcute;
             return s;
         }()},
    };
    ownRoom(std::nullopt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SXCloudBoardEnterWindowController enter(service);
        enter.nameField()->setText(QString::fromStdString(c.typed));
        EXPECT_EQ(enter.nameField()->text().toStdString(), c.kept);
        enter.startButton()->click();
        // The name is stored during the click, already cut, so this needs no wait.
        EXPECT_EQ(PreferenceController::cloudBoardAccountName(), c.kept);
        // Lets the request started by the click finish before this round's window is destroyed and
        // the next one begins. The result is not checked, since the round is about the name alone.
        waitUntil([&] { return shell.actions.size() > 0; }, 5);
        shell.actions.clear();
    }
}

TEST_F(EntryWindows, EnterWithoutARoomPageIsShownAsOperationFailed) {
    ownRoom(std::nullopt);
    // The request succeeds but carries an empty page address. That has to end as a failure shown
    // to the user, not as a room window with nothing to load.
    requests->enterReplies.push_back(CloudBoardResult<CloudBoardRoomPage>::success({""}));
    SXCloudBoardEnterWindowController enter(service);
    enter.nameField()->setText("Ada");
    enter.startButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !presenter->shown().empty(); }, 5));
    EXPECT_EQ(presenter->shownMessages(), std::vector<std::string>{"Operation Failed"});
    EXPECT_FALSE(shell.did("room:"));
}

// ---- The enter-existing window ------------------------------------------------------

TEST_F(EntryWindows, EnterExistingNeedsBothFieldsAndShowsBothReminders) {
    SXEnterExistedCloudBoardWindowController existed(service);
    existed.nameField()->clear();
    // The room field is empty because no room was remembered and none was set. Both fields are
    // checked in one press, so a missing name does not hide the missing room.
    existed.startButton()->click();
    EXPECT_FALSE(existed.nameReminder()->isHidden());
    EXPECT_FALSE(existed.roomIDReminder()->isHidden());
    EXPECT_EQ(textColor(existed.roomIDReminder()), QColor("#FF5454"));
    EXPECT_TRUE(requests->calls().empty());
    screenshot(existed.window(), "cloudboard-enter-existing-reminders");
    // Filling in the room from code removes its reminder, just as typing does for the name in the
    // owner's window.
    existed.setDefaultRoomID("r-2");
    EXPECT_TRUE(existed.roomIDReminder()->isHidden());
}

TEST_F(EntryWindows, AnotherRoomWithoutPasswordIsJoinedAndRemembered) {
    SXEnterExistedCloudBoardWindowController existed(service);
    existed.setDefaultRoomID("guest-room");
    existed.nameField()->setText("Bob");
    existed.startButton()->click();
    ASSERT_TRUE(
        waitFor("room:https://cb.test/page?room=guest-room&disableContinuousShapeDrawing=false"));
    // A room that is not the user's own is first checked for a password and then joined; the
    // fake's default answer to the first request is that none is needed, so no prompt comes
    // between.
    EXPECT_EQ(requests->names(), (std::vector<std::string>{"Vertify", "Join"}));
    const auto join = requests->calls().back();
    EXPECT_EQ(join.fields.at("password"), "<none>");
    EXPECT_EQ(join.fields.at("hasHardware"), "1");
    EXPECT_EQ(join.fields.at("accountName"), "Bob");
    // Remembered after joining, so the start window can offer this room again the next time.
    EXPECT_EQ(PreferenceController::inviterCloudBoardRoomID(), "guest-room");
    EXPECT_EQ(PreferenceController::cloudBoardAccountName(), "Bob");
}

TEST_F(EntryWindows, OwnRoomTypedInEntersAsOwnerWithoutStoringTheName) {
    ownRoom(std::nullopt);
    ASSERT_TRUE(PreferenceController::setCloudBoardAccountName("Stored"));
    SXEnterExistedCloudBoardWindowController existed(service);
    existed.setDefaultRoomID("room-1");
    existed.nameField()->setText("Typed");
    existed.startButton()->click();
    ASSERT_TRUE(
        waitFor("room:https://cb.test/page?room=room-1&disableContinuousShapeDrawing=false"));
    // The typed ID equals the stored own room, so the owner's chain runs instead of Vertify and
    // Join. Create is left out because the room already exists.
    EXPECT_EQ(requests->names(),
              (std::vector<std::string>{"GetLoginToken", "GetPassword", "Enter"}));
    // The typed name goes into this request only; the stored one stays as it was, unlike after
    // joining another room.
    EXPECT_EQ(requests->calls().back().fields.at("accountName"), "Typed");
    EXPECT_EQ(PreferenceController::cloudBoardAccountName(), "Stored");
}

TEST_F(EntryWindows, PasswordRoomGoesThroughThePromptWhichHidesWhatIsTyped) {
    ASSERT_TRUE(PreferenceController::setContinueInsertingPolygon(false));
    // A true answer means the room needs a password, so the window asks the shell for the prompt
    // and sends no Join yet.
    requests->verifyReplies.push_back(CloudBoardResult<CloudBoardVerifiedRoom>::success({true}));
    // Replies are used in the order they were queued. The first Join fails, the second succeeds
    // without a page, and the third finds the queue empty and gets the fake's default page.
    requests->joinReplies.push_back(CloudBoardResult<CloudBoardRoomPage>::failure(
        FakeCloudBoardRequests::serverError(-7, "Wrong password")));
    requests->joinReplies.push_back(CloudBoardResult<CloudBoardRoomPage>::success({""}));
    SXEnterExistedCloudBoardWindowController existed(service);
    existed.setDefaultRoomID("locked");
    existed.nameField()->setText("Cy");
    existed.startButton()->click();
    ASSERT_TRUE(waitFor("password"));
    // The enter-existing window itself does the joining for the prompt. It is declared before the
    // prompt, so it is also destroyed after it and the delegate stays valid throughout.
    ASSERT_EQ(shell.passwordDelegate, static_cast<CloudBoardPasswordWindowDelegate*>(&existed));

    SXCloudBoardPasswordWindowController prompt;
    prompt.setDelegate(shell.passwordDelegate);
    EXPECT_EQ(prompt.passwordField()->echoMode(), QLineEdit::Password);
    prompt.showWindow();
    prompt.enterButton()->click();
    // An empty password is caught in the prompt, during the click, and sends nothing to the
    // server.
    EXPECT_EQ(prompt.reminder()->text(), cloudBoardText("MLS_PlzEnterPassword"));
    EXPECT_EQ(sent("Join"), 0u);
    prompt.passwordField()->setText("guess1");
    screenshot(prompt.window(), "cloudboard-password");

    // A wrong password: the server's text in red, the prompt stays.
    prompt.enterButton()->click();
    ASSERT_TRUE(waitUntil([&] { return prompt.reminder()->text() == "Wrong password"; }, 5));
    EXPECT_TRUE(prompt.isVisible());
    // A reply without a room page: an answer all the same.
    prompt.enterButton()->click();
    ASSERT_TRUE(waitUntil([&] { return prompt.reminder()->text() == "Operation Failed"; }, 5));
    EXPECT_TRUE(prompt.isVisible());
    // The right one: the prompt goes and the room opens.
    prompt.enterButton()->click();
    ASSERT_TRUE(
        waitFor("room:https://cb.test/page?room=locked&disableContinuousShapeDrawing=true"));
    // The room action may be recorded before the prompt has gone, so its disappearance gets a wait
    // of its own.
    EXPECT_TRUE(waitUntil([&] { return !prompt.isVisible(); }, 5));
    // The field was filled once and pressed three times, so this also shows that failed attempts
    // do not clear what was typed.
    EXPECT_EQ(requests->calls().back().fields.at("password"), "guess1");
}

TEST_F(EntryWindows, PromptWithoutAJoiningDelegateAnswersOperationFailed) {
    SXCloudBoardPasswordWindowController prompt;
    prompt.passwordField()->setText("abcd");
    prompt.enterButton()->click();
    // With nobody to do the joining, the prompt answers in its reminder right away, so there is no
    // wait here.
    EXPECT_EQ(prompt.reminder()->text(), "Operation Failed");
    EXPECT_FALSE(prompt.reminder()->isHidden());
}

TEST_F(EntryWindows, EmptyRoomIDsFailAtOnceInsteadOfHanging) {
    std::atomic<int> answered{0};
    std::optional<Error> error;
    // Called directly on the view model, without a window, because the rule under test is that the
    // completion always runs, even when no request can be sent.
    SXEnterExistedCloudBoardWindowViewModel::joimRoomWithID(
        *requests, "", std::nullopt, "n", false, false,
        [&](CloudBoardResult<CloudBoardRoomPage> result) {
            error = result.error;
            ++answered;
        });
    SXCloudBoardEntryWindowViewModel::passwordWithRoomID(
        *requests, "", [&](CloudBoardResult<std::string> result) {
            EXPECT_EQ(result.error->code, kCloudBoardOperationFailed);
            ++answered;
        });
    // There is no wait before this check: both completions have to be called before their
    // functions return.
    EXPECT_EQ(answered, 2);
    EXPECT_EQ(error->failureReason(), "Operation Failed");
    EXPECT_TRUE(requests->calls().empty());
}

// ---- The invitation ----------------------------------------------------------------

TEST(InvitationText, LinkIdAndPasswordInOrderAndNoPasswordLineWithoutOne) {
    const std::string full = localized("MLS_InviteYouToCloudBoardMeeting");
    // The password line is cut off at the last line break. Without a break, rfind would give npos,
    // substr would return the whole text and the comparison below would prove nothing.
    ASSERT_NE(full.rfind('\n'), std::string::npos);
    const std::string with = SXCloudBoardInvitedWindowController::invitationText("L", "I", "P");
    EXPECT_EQ(with, stringWithArguments(full, {"L", "I", "P"}));
    const std::string without = SXCloudBoardInvitedWindowController::invitationText("L", "I", "");
    EXPECT_EQ(without, with.substr(0, with.rfind('\n')));
    // P stands in for the password, so the part of the localized text that is left must not
    // contain a capital P of its own.
    EXPECT_EQ(without.find("P"), std::string::npos);
}

TEST(PasswordRule, FourToTwelveLettersOrDigits) {
    const std::string tooShortOrLong = localized("MLS_PasswordNeed4to12Digit");
    const std::string notAlnum = localized("MLS_PasswordNeedAlphabetOrNumber");
    // An empty reason marks a legal password. The lengths 3 and 13 lie just outside the range, 4
    // and 12 just inside. The accented case has 4 characters in 6 bytes, and "ab cd" has a
    // permitted length, so it is the space that gets it refused.
    const std::pair<std::string, std::string> cases[] = {
        {"abc", tooShortOrLong},
        {"abcdefghijklm", tooShortOrLong},
        {"1234", ""},
        {"abcdefghijkl", ""},
        {"a1b2", ""},
        {"\xC3\xA9t\xC3\xA9"
         "1",
         ""},  // letters beyond ASCII
        {"ab cd", notAlnum},
        {"abcd!", notAlnum},
        {"", tooShortOrLong},
    };
    for (const auto& [password, reason] : cases) {
        Error error;
        const bool legal = SXCloudBoardInvitedWindowController::legalPassord(password, &error);
        EXPECT_EQ(legal, reason.empty()) << password;
        // The error is looked at only for refused passwords, since a legal one has no reason to
        // report.
        if (!reason.empty()) {
            EXPECT_EQ(error.failureReason(), reason) << password;
        }
    }
}

TEST_F(EntryWindows, InvitationWindowShowsTheRoomAndCopiesTheInvitation) {
    ownRoom("pw12");
    SXCloudBoardInvitedWindowController invited(service);
    EXPECT_EQ(invited.roomIDValue()->text(), "room-1");
    EXPECT_EQ(invited.passwordValue()->text(), "pw12");
    EXPECT_EQ(invited.passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(invited.noPasswordCheckBox()->isChecked());
    EXPECT_TRUE(invited.changePasswordButton()->isEnabled());
    screenshot(invited.window(), "cloudboard-invitation");

    // Copies the whole invitation, built from the stored room, link and password; the expected
    // text comes from the same function that the text test above checks by itself.
    invited.copyInformationButton()->click();
    EXPECT_EQ(clipboardText().toStdString(), SXCloudBoardInvitedWindowController::invitationText(
                                                 "https://cb.test/room-1", "room-1", "pw12"));
    // Ticked: no password line even though one is stored.
    invited.noPasswordCheckBox()->click();
    EXPECT_FALSE(invited.changePasswordButton()->isEnabled());
    invited.copyInformationButton()->click();
    EXPECT_EQ(clipboardText().toStdString(), SXCloudBoardInvitedWindowController::invitationText(
                                                 "https://cb.test/room-1", "room-1", ""));
    // This button copies the bare link, and the ticked box makes no difference to it.
    invited.linkCopyButton()->click();
    EXPECT_EQ(clipboardText(), "https://cb.test/room-1");
}

TEST_F(EntryWindows, ChangingThePasswordChecksTheRuleThenAsksTheServer) {
    ownRoom("pw12");
    SXCloudBoardInvitedWindowController invited(service);
    invited.showWindow();
    // The first press only switches to editing. Copying and the no-password box are locked
    // meanwhile, so no invitation can go out with a password that is about to change; the next
    // press submits.
    invited.changePasswordButton()->click();
    EXPECT_TRUE(invited.isEditingPassword());
    EXPECT_FALSE(invited.copyInformationButton()->isEnabled());
    EXPECT_FALSE(invited.noPasswordCheckBox()->isEnabled());
    EXPECT_EQ(invited.changePasswordButton()->text(), cloudBoardText("MLS_UpdatePassword"));
    screenshot(invited.window(), "cloudboard-invitation-editing");

    // Against the rule: an alert, no request.
    invited.passwordField()->setText("no!");
    invited.changePasswordButton()->click();
    // "no!" breaks both rules, with 3 characters and a sign that is neither letter nor digit. The
    // length is checked first, so its text is the one shown.
    EXPECT_EQ(shownAfterQueue(), std::vector<std::string>{localized("MLS_PasswordNeed4to12Digit")});
    EXPECT_TRUE(requests->calls().empty());

    // Refused by the server: an alert, still editing, the text kept.
    requests->setPasswordReplies.push_back(
        CloudBoardResult<bool>::failure(FakeCloudBoardRequests::serverError(9, "No internet")));
    invited.passwordField()->setText("newpw9");
    invited.changePasswordButton()->click();
    // The presenter still holds the alert about the rule, so the server's refusal is the second
    // one.
    ASSERT_TRUE(waitUntil([&] { return presenter->shown().size() == 2; }, 5));
    EXPECT_EQ(presenter->shownMessages().back(), "No internet");
    EXPECT_TRUE(invited.isEditingPassword());
    EXPECT_EQ(invited.passwordField()->text(), "newpw9");
    // The stored password changes only after the server has agreed; until then the invitation must
    // keep naming the one that still opens the room.
    EXPECT_EQ(PreferenceController::cloudBoardPassword(), "pw12");
    // The busy state has to end after a failure too, or the user could not try again.
    EXPECT_FALSE(isBusy(invited.window()));

    // No reply is queued any more, so the same text is sent again and the fake's default answer
    // accepts it.
    invited.changePasswordButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !invited.isEditingPassword(); }, 5));
    const auto call = requests->calls().back();
    EXPECT_EQ(call.fields.at("roomID"), "room-1");
    EXPECT_EQ(call.fields.at("password"), "newpw9");
    EXPECT_EQ(call.fields.at("isNeedPW"), "1");
    EXPECT_EQ(PreferenceController::cloudBoardPassword(), "newpw9");
    // The password is read back from the secret store itself, to show where the preference keeps
    // it.
    EXPECT_EQ(secrets->read("SX_SettingKey_CloudBoardPassword"), "newpw9");
    EXPECT_EQ(invited.passwordValue()->text(), "newpw9");
    EXPECT_TRUE(invited.copyInformationButton()->isEnabled());
}

TEST_F(EntryWindows, ClosingWithoutPasswordRemovesItOnTheServerFirst) {
    ownRoom(std::nullopt);
    SXCloudBoardInvitedWindowController invited(service);
    // Without a stored password the box starts out ticked, and there is nothing to change until it
    // is unticked.
    EXPECT_TRUE(invited.noPasswordCheckBox()->isChecked());
    EXPECT_FALSE(invited.changePasswordButton()->isEnabled());
    invited.showWindow();

    requests->setPasswordReplies.push_back(
        CloudBoardResult<bool>::failure(FakeCloudBoardRequests::serverError(500, "Server error")));
    // Closing first sends the removal of the password. If the server refuses, the window stays
    // open, so the user does not leave believing that the room is open to all.
    invited.closeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !presenter->shown().empty(); }, 5));
    EXPECT_TRUE(invited.isVisible());

    invited.closeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !invited.isVisible(); }, 5));
    const auto call = requests->calls().back();
    EXPECT_EQ(call.fields.at("password"), "<none>");
    EXPECT_EQ(call.fields.at("isNeedPW"), "0");
}

TEST_F(EntryWindows, FromTheRoomWindowThePasswordCannotChange) {
    for (bool stored : {true, false}) {
        // The optional is spelled out because a string literal and std::nullopt have no common
        // type for the conditional operator.
        ownRoom(stored ? std::optional<std::string>("pw12") : std::nullopt);
        SXCloudBoardInvitedWindowController invited(service);
        invited.setNotChangePassword(true);
        EXPECT_TRUE(invited.changePasswordButton()->isHidden());
        EXPECT_TRUE(invited.noPasswordCheckBox()->isHidden());
        // The caption depends on the stored password: it shows for pw12 and is hidden when there
        // is none, so no label stands beside an empty value.
        EXPECT_EQ(invited.passwordCaption()->isHidden(), !stored);
    }
}

TEST_F(EntryWindows, NoticeStoresTheOppositeOfItsBoxOnlyThroughItsButton) {
    for (bool ticked : {true, false}) {
        // Starts both rounds from the same value, since the ticked round leaves false behind.
        ASSERT_TRUE(PreferenceController::setDisplayCloudBoardInvitedMsg(true));
        SXCloudBoardDialogWindowController notice;
        if (ticked) screenshot(notice.window(), "cloudboard-notice");
        notice.showWindow();
        notice.checkBox()->setChecked(ticked);
        notice.knowButton()->click();
        EXPECT_FALSE(notice.isVisible());
        // A ticked box means the notice is not to be shown again, so ticked stores false and
        // unticked stores true.
        EXPECT_EQ(PreferenceController::displayCloudBoardInvitedMsg(), !ticked);
    }
    ASSERT_TRUE(PreferenceController::setDisplayCloudBoardInvitedMsg(true));
    SXCloudBoardDialogWindowController notice;
    notice.showWindow();
    notice.checkBox()->setChecked(true);
    // Closing the window by any way other than its button drops the choice: the box is ticked, yet
    // the stored value stays true.
    notice.close();
    EXPECT_TRUE(PreferenceController::displayCloudBoardInvitedMsg());
}

}  // namespace
}  // namespace sx::test
