/*
 * Checks how alerts are queued, which buttons and keys they offer, what they answer, and which
 * text an error shows. The first half runs against a scripted presenter, which records each
 * alert's description and answers it from a list filled beforehand, so no window is needed. The
 * second half uses the real dialogs, whose modal loop blocks the caller, so the key press, click
 * or close has to be scheduled before the alert is run. The same small functions that ask one
 * question each serve both halves: once to check the pressed answers, once to check what comes
 * back when nobody answers.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "app/foundation/Extension/Error+Scribbix.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/WindowController+Additions.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "tests/support/ScriptedAlertPresenter.h"

namespace sx {
namespace {

using Strings = std::vector<std::string>;

// Gives each test a new scripted presenter, kept here as well so that the test can script answers
// and read what was shown.
class AlertControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        presenter = std::make_shared<ScriptedAlertPresenter>();
        AlertController::setPresenterForTesting(presenter);
    }
    void TearDown() override {
        // Alerts still queued are shown by later turns of the main loop. They are drained while
        // the scripted presenter is in place, since without it they would open real dialogs that
        // nobody closes.
        waitUntil([] { return AlertController::sharedController().alerts().empty(); }, 2);
        AlertController::setPresenterForTesting(nullptr);
    }
    // Lets the queued successors run.
    void drainQueue() {
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(
            waitUntil([] { return AlertController::sharedController().alerts().empty(); }, 2));
    }
    std::shared_ptr<ScriptedAlertPresenter> presenter;
};

// --- The plain-alert queue ------------------------------------------------------

struct QueueCase {
    // Becomes part of the test's name, so it must be unique in its suite and made of letters,
    // digits and underscores. The same holds for the other case tables.
    const char* name;
    // during[0][0] is called first and shows at once; the rest of during[0]
    // is called while it is up; during[i] is called while the i-th alert
    // shown (from 0) is up.
    std::vector<Strings> during;
    // Called once the queue is empty again.
    Strings after;
    Strings shown;
};

class AlertQueueTest : public AlertControllerTest,
                       public ::testing::WithParamInterface<QueueCase> {};

// Scripts one answer per expected alert; the i-th one makes the calls of during[i] while its alert
// is up. The messages recorded by the presenter then show which calls were queued and which were
// dropped.
TEST_P(AlertQueueTest, ShowsQueuedMessagesInOrderDroppingTheLastQueuedText) {
    const QueueCase& c = GetParam();
    // Two answers more than expected alerts, so that an alert too many also finds one and shows up
    // in the comparison of messages below.
    size_t answers = c.shown.size() + 2;
    for (size_t i = 0; i < answers; ++i) {
        ScriptedAlertPresenter::Answer answer;
        if (i < c.during.size()) {
            // The first text of during[0] is left out here because the test body itself calls it
            // to start the sequence. For {"A", "B", "C", "B"}, A comes from the body and B, C, B
            // from A's answer. during[0] must therefore not be empty.
            const Strings calls(c.during[i].begin() + (i == 0 ? 1 : 0), c.during[i].end());
            // The texts are captured by value: the answer runs long after this turn of the loop
            // has ended.
            answer.whileShown = [calls](const AlertDescription&) {
                for (const std::string& text : calls) {
                    // A call made while another alert is up does not wait for its own alert; it
                    // returns false at once.
                    EXPECT_FALSE(AlertController::showAlertWithMessage(text));
                }
            };
        }
        presenter->script(std::move(answer));
    }

    EXPECT_FALSE(AlertController::showAlertWithMessage(c.during[0][0]));
    // The next alert waits for a later turn of the main loop.
    EXPECT_EQ(presenter->shown().size(), 1u);
    drainQueue();
    for (const std::string& text : c.after) AlertController::showAlertWithMessage(text);
    drainQueue();

    EXPECT_EQ(presenter->shownMessages(), c.shown);
    // A queued alert must wait until the one before it has closed, not open on top of it.
    EXPECT_EQ(presenter->maxOpenAtOnce(), 1);
    for (const AlertDescription& alert : presenter->shown()) {
        ASSERT_EQ(alert.buttons.size(), 1u);
        EXPECT_EQ(alert.buttons[0].key, AlertKey::Return);
        EXPECT_TRUE(alert.informativeText.empty());
    }
}

// A text is dropped only if it equals the last one waiting or, with none waiting, the one on
// screen. In {"A", "B"}, {"B", "C"}, A shows and B is queued; while B is up the second B is
// dropped and C is queued, giving A, B, C. In "A", "B", "A" the last A is compared with B and so
// is kept.
INSTANTIATE_TEST_SUITE_P(
    Sequences, AlertQueueTest,
    ::testing::Values(
        QueueCase{"SameTextInARowDropped", {{"A", "A", "B"}}, {}, {"A", "B"}},
        QueueCase{"TextOfAnEarlierNotLastAlertQueuedAgain", {{"A", "B", "A"}}, {}, {"A", "B", "A"}},
        QueueCase{"EqualToTheOneOnScreen", {{"A", "A"}}, {}, {"A"}},
        QueueCase{"EqualToTheLastWaiting", {{"A", "B", "B"}}, {}, {"A", "B"}},
        QueueCase{"FourWithARepeatInBetween", {{"A", "B", "C", "B"}}, {}, {"A", "B", "C", "B"}},
        QueueCase{"QueuedWhileASuccessorIsUp", {{"A", "B"}, {"B", "C"}}, {}, {"A", "B", "C"}},
        QueueCase{"DismissedTextQueuedWhileAnotherIsUp", {{"A", "B"}, {"A"}}, {}, {"A", "B", "A"}},
        QueueCase{"DismissedTextShowsAgain", {{"A"}}, {"A"}, {"A", "A"}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Alerts that answer ------------------------------------------------------------

struct ResponseCase {
    const char* name;
    // Runs the alert; yes/no answers come back as 1 and 0.
    std::function<int64_t()> run;
    // Either the code of the button to click or the key to press, so both ways to the same answer
    // can be tested.
    std::variant<int64_t, AlertKey> press;
    int64_t expected;
    Strings titles;
    std::vector<AlertKey> keys;
};

// Short forms that keep the tables below readable; N marks a button without a key.
constexpr auto R = AlertKey::Return;
constexpr auto E = AlertKey::Escape;
constexpr auto N = AlertKey::None;

int64_t okTitleAlert() {
    return AlertController::showAlertWithMessage("m", "Fine");
}
int64_t confirm() {
    return AlertController::showConfirmAlert("Yes", "No", "m");
}
int64_t threeButtons() {
    return AlertController::showConfirmAlert("Yes", "No", "Later", "m");
}
int64_t checkBoxConfirm() {
    return AlertController::showConfirmCheckBoxAlert("Yes", "No", "m", nullptr);
}
// The cancel title is the second argument but its button is placed last: the table expects "Yes",
// "Later", "No". Escape therefore answers 1002 here and 1001 in threeButtons.
int64_t textField() {
    return AlertController::showTextFieldAlert("Yes", "No", "Later", "m", "x", nullptr);
}
// Answers that may be none come back as 1, 0 and -1 for none.
int64_t yesNoOrNone(std::optional<bool> answer) {
    // Keeps a "no" (0) apart from no answer at all (-1), which a plain conversion to bool would
    // merge.
    return answer ? int64_t(*answer) : -1;
}
// Agrees with confirm for every press. The two differ only when the question ends unanswered:
// confirm then gives 0, this one -1.
int64_t askConfirm() {
    return yesNoOrNone(AlertController::askConfirmAlert("Yes", "No", "m"));
}
int64_t askCheckBoxConfirm() {
    return yesNoOrNone(AlertController::askConfirmCheckBoxAlert("Yes", "No", "m", nullptr));
}

class AlertResponseTest : public AlertControllerTest,
                          public ::testing::WithParamInterface<ResponseCase> {};

TEST_P(AlertResponseTest, AnswersByButtonAndKey) {
    const ResponseCase& c = GetParam();
    presenter->script({c.press, {}});
    EXPECT_EQ(c.run(), c.expected);
    // Must be an ASSERT, since shown()[0] is read below.
    ASSERT_EQ(presenter->shown().size(), 1u);
    EXPECT_EQ(presenter->keyNotAnswered(), 0);
    const AlertDescription& alert = presenter->shown()[0];
    EXPECT_EQ(alert.messageText, "m");
    EXPECT_TRUE(alert.informativeText.empty());
    Strings titles;
    std::vector<AlertKey> keys;
    for (const AlertButton& button : alert.buttons) {
        titles.push_back(button.title);
        keys.push_back(button.key);
    }
    EXPECT_EQ(titles, c.titles);
    EXPECT_EQ(keys, c.keys);
}

// Alerts with three buttons answer by position: 1000 for the first, 1001 for the second, 1002 for
// the third. Those with one or two buttons reduce this to 1 for the first and 0 otherwise, so
// clicking the second button of confirm gives 0.
INSTANTIATE_TEST_SUITE_P(
    Kinds, AlertResponseTest,
    ::testing::Values(
        ResponseCase{"OkTitleReturn", okTitleAlert, R, 1, {"Fine"}, {R}},
        ResponseCase{"ConfirmReturn", confirm, R, 1, {"Yes", "No"}, {R, E}},
        ResponseCase{"ConfirmEscape", confirm, E, 0, {"Yes", "No"}, {R, E}},
        ResponseCase{
            "ConfirmCancelClicked", confirm, kAlertSecondButtonReturn, 0, {"Yes", "No"}, {R, E}},
        ResponseCase{"ThreeReturn", threeButtons, R, 1000, {"Yes", "No", "Later"}, {R, E, N}},
        ResponseCase{
            "ThreeEscapeIsCancel", threeButtons, E, 1001, {"Yes", "No", "Later"}, {R, E, N}},
        ResponseCase{"ThreeOther",
                     threeButtons,
                     kAlertThirdButtonReturn,
                     1002,
                     {"Yes", "No", "Later"},
                     {R, E, N}},
        ResponseCase{"AskReturn", askConfirm, R, 1, {"Yes", "No"}, {R, E}},
        ResponseCase{"AskEscape", askConfirm, E, 0, {"Yes", "No"}, {R, E}},
        ResponseCase{"AskCheckBoxEscape", askCheckBoxConfirm, E, 0, {"Yes", "No"}, {R, E}},
        ResponseCase{"CheckBoxReturn", checkBoxConfirm, R, 1, {"Yes", "No"}, {R, E}},
        ResponseCase{"CheckBoxEscape", checkBoxConfirm, E, 0, {"Yes", "No"}, {R, E}},
        ResponseCase{"TextFieldReturn", textField, R, 1000, {"Yes", "Later", "No"}, {R, N, E}},
        ResponseCase{"TextFieldOther",
                     textField,
                     kAlertSecondButtonReturn,
                     1001,
                     {"Yes", "Later", "No"},
                     {R, N, E}},
        ResponseCase{
            "TextFieldEscapeIsCancelLast", textField, E, 1002, {"Yes", "Later", "No"}, {R, N, E}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AlertControllerTest, CheckBoxAndTextFieldReachTheirCallers) {
    std::vector<bool> clicks;
    // The checks run while the alert is up, because the check box and its callback are reached
    // through the description handed to the presenter. Both states are reported to show that the
    // callback gets the new state and not just a notice of a click.
    presenter->script({R, [](const AlertDescription& alert) {
                           ASSERT_TRUE(alert.checkBox);
                           EXPECT_EQ(alert.checkBox->title, localized("MLS_NoQueryAgain"));
                           EXPECT_FALSE(alert.checkBox->checked);
                           alert.checkBox->onClick(true);
                           alert.checkBox->onClick(false);
                       }});
    EXPECT_TRUE(AlertController::showConfirmCheckBoxAlert("Yes", "No", "m",
                                                          [&](bool on) { clicks.push_back(on); }));
    EXPECT_EQ(clicks, (std::vector<bool>{true, false}));

    // A local is enough as delegate: the alert is modal, so the call returns before the delegate
    // goes out of scope.
    struct Delegate : AlertTextFieldDelegate {
        Strings edits;
        void controlTextDidChange(const std::string& text) override { edits.push_back(text); }
    } delegate;
    presenter->script({R, [](const AlertDescription& alert) {
                           ASSERT_TRUE(alert.textField);
                           EXPECT_EQ(alert.textField->text, "Room 1");
                           alert.textField->delegate->controlTextDidChange("Room 12");
                       }});
    AlertController::showTextFieldAlert("Yes", "No", "Later", "m", "Room 1", &delegate);
    EXPECT_EQ(delegate.edits, Strings{"Room 12"});
}

// A numbered list travels as a separate label with its own layout, and the message text stays
// empty so that the list is not shown twice.
TEST_F(AlertControllerTest, NumberingMessageIsALabelWithoutMessageText) {
    AlertController::showAlertWithNumberingMessage("1. One\n2. Two");
    ASSERT_EQ(presenter->shown().size(), 1u);
    const AlertDescription& alert = presenter->shown()[0];
    EXPECT_TRUE(alert.messageText.empty());
    ASSERT_TRUE(alert.numberingLabel);
    EXPECT_EQ(alert.numberingLabel->text, "1. One\n2. Two");
    EXPECT_EQ(alert.numberingLabel->maxWidth, 220);
    EXPECT_EQ(alert.numberingLabel->leftInset, 0);
    EXPECT_EQ(alert.numberingLabel->lineSpacing, 5);
    EXPECT_EQ(alert.numberingLabel->fontSize, 13);
    EXPECT_EQ(alert.buttons.size(), 1u);
}

// --- Errors ------------------------------------------------------------------------

struct ErrorCase {
    const char* name;
    std::optional<Error> error;
    std::optional<std::string> shown;  // none: no alert
};

// Builds an error that has both a reason and a nested object, so that a case shows which of the
// two wins.
Error withObject(std::any object) {
    Error error("SXRoomAPI", 7, "the reason");
    error.userInfo[kErrorCustomKeyObject] = std::move(object);
    return error;
}

class AlertErrorTest : public AlertControllerTest,
                       public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(AlertErrorTest, ShowsTheErrorsTextWhenItHasOne) {
    const ErrorCase& c = GetParam();
    // The case without an error passes a null pointer, which must show nothing.
    AlertController::showErrorIfNeeded(c.error ? &*c.error : nullptr);
    if (!c.shown) {
        EXPECT_TRUE(presenter->shown().empty());
        return;
    }
    ASSERT_EQ(presenter->shown().size(), 1u);
    const AlertDescription& alert = presenter->shown()[0];
    EXPECT_EQ(alert.messageText, *c.shown);
    ASSERT_TRUE(alert.error);
    // The alert also carries the error itself, not only its text.
    EXPECT_EQ(alert.error->domain, c.error->domain);
    EXPECT_EQ(alert.error->code, c.error->code);
}

// The nested object comes first if it is text, even empty text: "nested" is shown, while an empty
// string suppresses the alert although a reason exists. An object that is not text, such as 42, is
// passed over for the reason, and an error without a reason falls back to its localized
// description.
INSTANTIATE_TEST_SUITE_P(
    Errors, AlertErrorTest,
    ::testing::Values(ErrorCase{"NoError", std::nullopt, std::nullopt},
                      ErrorCase{"NestedText", withObject(std::string("nested")), "nested"},
                      ErrorCase{"EmptyNestedTextShowsNothing", withObject(std::string()),
                                std::nullopt},
                      ErrorCase{"NestedNonTextUsesReason", withObject(42), "the reason"},
                      ErrorCase{"Reason", Error("SXRoomAPI", 3, "gone"), "gone"},
                      ErrorCase{"NoReasonUsesDescription", Error("SXRoomAPI", 3),
                                Error("SXRoomAPI", 3).localizedDescription()}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The real dialogs ----------------------------------------------------------------

// Runs `act` on the modal dialog once it is up.
void whenDialogUp(std::function<void(QWidget*)> act) {
    // A zero timer fires on the next turn of an event loop, and that is the dialog's own modal
    // loop. So this must be called before the alert is run, not after. The action is captured by
    // value because this function has returned by then.
    QTimer::singleShot(0, [act] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        act(dialog);
    });
}

// Returns null if no button has exactly this text; callers use the result unchecked, so the title
// must be one from the alert's description.
QPushButton* buttonTitled(QWidget* dialog, const QString& title) {
    for (auto* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == title) return button;
    }
    return nullptr;
}

// Position decides the answer: "Yes" is 1000, "Later" 1001 and "No" 1002, as the tests with real
// dialogs expect.
AlertDescription threeButtonSpec() {
    AlertDescription alert;
    alert.messageText = "m";
    alert.buttons = {{"Yes", R}, {"Later", N}, {"No", E}};
    return alert;
}

TEST(DialogAlertPresenterTest, KeysAndClicksGiveTheirButtonsAnswers) {
    DialogAlertPresenter presenter;
    const AlertDescription alert = threeButtonSpec();

    // Keys go to the dialog and not to a button, so this tests the dialog's own mapping: Escape
    // finds "No", the third button.
    whenDialogUp([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    EXPECT_EQ(presenter.runModal(alert), 1002);

    whenDialogUp([](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Return); });
    EXPECT_EQ(presenter.runModal(alert), 1000);

    whenDialogUp([](QWidget* dialog) { buttonTitled(dialog, "Later")->click(); });
    EXPECT_EQ(presenter.runModal(alert), 1001);

    // Closed by the window manager, it was not answered, whatever its keys.
    whenDialogUp([](QWidget* dialog) { dialog->close(); });
    EXPECT_EQ(presenter.runModal(alert), kAlertUnanswered);
}

// With only an OK button there is nothing Escape could stand for, so it must neither close the
// dialog nor count as an answer.
TEST(DialogAlertPresenterTest, EscapeWithoutACancelButtonLeavesTheAlertUp) {
    DialogAlertPresenter presenter;
    AlertDescription alert;
    alert.messageText = "m";
    alert.buttons = {defaultOkButton()};
    whenDialogUp([](QWidget* dialog) {
        QTest::keyClick(dialog, Qt::Key_Escape);
        // An EXPECT, not an ASSERT: the Return below must be sent even if this fails, or a dialog
        // still open would block runModal for good.
        EXPECT_TRUE(dialog->isVisible());
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    EXPECT_EQ(presenter.runModal(alert), 1000);
}

// --- Questions ended without an answer --------------------------------------------

// Lets loops run again once a quit ended them, as the program's next exec()
// would.
void forgetTheQuit() {
    // The exit is queued because exec() clears an earlier quit when it starts. Called directly,
    // exit() would be forgotten and the loop below would not end; queued, it is delivered inside
    // that loop and ends it.
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    QCoreApplication::exec();
}

// A kind of question and what it answers when nobody answers it: the
// cancel button, for a single button "not pressed", and none (-1) where the
// caller asks to be told.
struct QuestionKind {
    const char* name;
    std::function<int64_t()> run;
    int64_t unanswered;
};
// GoogleTest calls this to print the parameter; without it the struct would appear as raw bytes.
void PrintTo(const QuestionKind& kind, std::ostream* out) {
    *out << kind.name;
}

// How a question ends without a press: the program quits while it is up (a
// termination signal, the program's own Exit), it comes up once the program
// is quitting, or the window manager closes its window.
struct QuestionEnding {
    const char* name;
    bool quitBefore;
    // Null where no dialog is expected to come up, so there is nothing to act on.
    std::function<void(QWidget* dialog)> whileUp;
};
void PrintTo(const QuestionEnding& ending, std::ostream* out) {
    *out << ending.name;
}

// The cancel button is second in threeButtons and third in textField, hence the different codes.
// The two ask functions give -1, which sets "nobody answered" apart from a pressed "No".
const QuestionKind kQuestionKinds[] = {
    {"OkTitle", okTitleAlert, 0},
    {"Confirm", confirm, 0},
    {"ThreeButtons", threeButtons, kAlertSecondButtonReturn},
    {"CheckBox", checkBoxConfirm, 0},
    {"TextField", textField, kAlertThirdButtonReturn},
    {"AskConfirm", askConfirm, -1},
    {"AskCheckBox", askCheckBoxConfirm, -1},
};

// The first ending quits from inside the dialog's modal loop, the second has quit before the
// question is asked, and the third closes the window without any quit.
const QuestionEnding kQuestionEndings[] = {
    {"TheProgramQuits", false, [](QWidget*) { QCoreApplication::exit(0); }},
    {"TheProgramIsQuitting", true, nullptr},
    {"TheWindowIsClosed", false, [](QWidget* dialog) { dialog->close(); }},
};

class UnansweredQuestionTest
    : public ::testing::TestWithParam<std::tuple<QuestionKind, QuestionEnding>> {
protected:
    // No scripted presenter: these tests need the real dialogs, with their modal loop and window.
    void SetUp() override { AlertController::setPresenterForTesting(nullptr); }
};

TEST_P(UnansweredQuestionTest, AnswersAsItsCancelButton) {
    const auto& [kind, ending] = GetParam();
    if (ending.quitBefore) QCoreApplication::exit(0);
    // Scheduled only if there is something to do: whenDialogUp fails the test if no dialog is up
    // when its timer fires, as happens when the program is already quitting.
    if (ending.whileUp) whenDialogUp(ending.whileUp);
    const int64_t answer = kind.run();
    // Needed before the next test: while the quit is in force, an event loop started by a dialog
    // would end at once and its question would look unanswered.
    forgetTheQuit();
    EXPECT_EQ(answer, kind.unanswered);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the question stays up";
}

// Runs each kind with each ending, 7 times 3, under names such as "ConfirmTheProgramQuits".
INSTANTIATE_TEST_SUITE_P(KindsAndEndings, UnansweredQuestionTest,
                         ::testing::Combine(::testing::ValuesIn(kQuestionKinds),
                                            ::testing::ValuesIn(kQuestionEndings)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    std::get<1>(info.param).name;
                         });

TEST(DialogAlertPresenterTest, TheAlertIsCentredOnTheScreenOfTheActiveWindow) {
    // Beside the main screen, a second one to its right; their visible
    // frames leave out a panel.
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    const double w = primary.width();
    const double h = primary.height();
    // Each visible frame has another centre than its full frame, so centring on the wrong one is
    // noticed. On the side screen the visible centre is at y 20 + 680 / 2 = 360 and the full one
    // at 350, further apart than the tolerance of 4 used below.
    const ScreenInfo main{"main", {0, 0, w, h}, {0, 0, w, h - 30}, 24, 1, true};
    const ScreenInfo side{"side", {w, 0, 1000, 700}, {w, 20, 1000, 680}, 24, 1, false};
    Screens::shared().setScreensForTesting({main, side});
    struct Case {
        const char* name;
        std::optional<Rect> activeWindow;  // none: no window is active
        Rect expected;
    };
    const std::vector<Case> cases = {
        {"no active window", std::nullopt, main.visibleFrame},
        {"a window on the second screen", Rect(w + 100, 300, 300, 200), side.visibleFrame},
        {"a window on the main screen", Rect(40, 60, 200, 100), main.visibleFrame},
        {"a window off every screen", Rect(-5000, -5000, 200, 100), main.visibleFrame},
    };
    DialogAlertPresenter presenter;
    AlertDescription alert;
    alert.messageText = "m";
    alert.buttons = {defaultOkButton()};
    for (const Case& c : cases) {
        // Lives for one turn of the loop, so the window of one case is gone before the next case
        // starts.
        QWidget window;
        if (c.activeWindow) {
            window.resize(10, 10);
            window.show();
            setScreenFrameOfWindow(&window, *c.activeWindow);
            window.activateWindow();
            ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &window; }, 2))
                << c.name;
        } else {
            // The window of the case before may still count as active for a moment after it was
            // destroyed.
            ASSERT_TRUE(waitUntil([] { return QApplication::activeWindow() == nullptr; }, 2))
                << c.name;
        }
        Point centre;
        // Capturing by reference is fine here: runModal returns only after the dialog has closed,
        // while the centre is still in scope. The position has to be read before the close.
        whenDialogUp([&](QWidget* dialog) {
            centre = screenFrameOfWindow(dialog).center();
            dialog->close();
        });
        presenter.runModal(alert);
        // The frame the window system adds once the dialog shows is not known
        // when it is placed, and shifts it by its width.
        EXPECT_NEAR(centre.x, c.expected.midX(), 4) << c.name;
        EXPECT_NEAR(centre.y, c.expected.midY(), 4) << c.name;
    }
    Screens::shared().clearScreensForTesting();
}

TEST(DialogAlertPresenterTest, AccessoriesReportToTheirCallers) {
    DialogAlertPresenter presenter;
    struct Delegate : AlertTextFieldDelegate {
        std::string last;
        void controlTextDidChange(const std::string& text) override { last = text; }
    } delegate;
    std::vector<bool> clicks;
    // The check box and the text field are put on the same alert, so one run shows that each
    // reports to its own receiver and that the buttons still answer as usual.
    AlertDescription alert = threeButtonSpec();
    alert.checkBox =
        AlertCheckBox{"Don't ask again", false, [&](bool on) { clicks.push_back(on); }};
    alert.textField = AlertTextField{"ab", &delegate};
    whenDialogUp([](QWidget* dialog) {
        dialog->findChild<QCheckBox*>()->click();
        auto* field = dialog->findChild<QLineEdit*>();
        EXPECT_EQ(field->text(), "ab");
        field->setFocus();
        // Moves the cursor behind "ab" without selecting, so the typed letter is appended. With
        // the text selected it would replace it, and the delegate would get "c" instead of "abc".
        field->end(false);
        QTest::keyClick(field, Qt::Key_C);
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    EXPECT_EQ(presenter.runModal(alert), 1000);
    // The box starts unchecked and is clicked once, so exactly one report, true, is expected.
    EXPECT_EQ(clicks, std::vector<bool>{true});
    EXPECT_EQ(delegate.last, "abc");
}

}  // namespace
}  // namespace sx
