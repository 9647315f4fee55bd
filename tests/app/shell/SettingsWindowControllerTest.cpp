/*
 * Drives a real settings window through its controls and checks what ends up in the stored
 * preferences. Each test stores its starting values, opens a window on them, clicks or picks
 * something, and reads the preferences back after Done, Cancel or a close. Hot key edits leave the
 * window through a callback that the fixture records, and the test itself reports them finished.
 * Alerts are answered from a script that must be in place before the clicks that raise them.
 * Settings, presenter and writing board state are shared by the whole process, so the fixture sets
 * them before each test and resets them afterwards.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleHints>
#include <QTabWidget>
#include <QTableWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/Buttons/SwitchButton.h"
#include "app/shell/SettingsWindowController/SettingsWindowController.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/SettingsDomain.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

using P = PreferenceController;
using VM = SettingsWindowViewModel;
using Control = SettingsWindowController::Control;

class SettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The new domain goes in before the defaults are set, so that they land in it and not in
        // the one used before.
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        P::setDefaultPreference();
        AlertController::setPresenterForTesting(alerts);
        // With a board connected the pen colour controls are visible, which the pen colour test
        // needs in order to click their button.
        SXToolController::sharedInstance().setConnectQ9Board(SXToolController::kQ9BoardConnected);
    }
    // Resets the process-wide state from SetUp, so that a later test does not inherit this one's
    // presenter, board or settings.
    void TearDown() override {
        AlertController::setPresenterForTesting(nullptr);
        SXToolController::sharedInstance().setConnectQ9Board(SXToolController::kQ9BoardNotSeen);
        VXSettingsController::setSharedDomainForTesting(nullptr);
    }

    // The callback captures the fixture, so a window must not outlive it. The tests keep theirs in
    // local variables, which are gone before the fixture is.
    std::unique_ptr<SettingsWindowController> open() {
        return std::make_unique<SettingsWindowController>(
            [this](int64_t define, std::function<void()> completion) {
                edited.push_back(define);
                // Kept instead of called, so the test can change the hot key first and then report
                // the edit as finished. The "this->" is needed because the parameter hides the
                // member of the same name.
                this->completion = std::move(completion);
            },
            runner);
    }

    // A left click as the window system delivers it: press and release at
    // the widget's middle, `at` milliseconds into the test.
    static void click(QWidget& widget, quint64 at) {
        const QPointF middle = QRectF(widget.rect()).center();
        for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // The fifth argument is the set of buttons held after the event: the left one on a
            // press, none on a release.
            QMouseEvent event(type, middle, widget.mapToGlobal(middle), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            // The stamp sets the spacing of clicks without any waiting, so a test can play a pause
            // or a quick series at once.
            event.setTimestamp(at);
            QApplication::sendEvent(&widget, &event);
        }
    }

    // Several tests put a new presenter here for each of their cases, so that the count of shown
    // alerts starts at zero each time.
    std::shared_ptr<ScriptedAlertPresenter> alerts = std::make_shared<ScriptedAlertPresenter>();
    ModalRunner runner;
    std::vector<int64_t> edited;
    // Empty until the window has asked for an edit; calling it earlier would throw.
    std::function<void()> completion;
};

// The cast is not checked, so c has to name a control that is a SwitchButton.
bool on(SettingsWindowController& window, Control c) {
    return static_cast<SwitchButton&>(window.control(c)).isSelected();
}

TEST_F(SettingsWindowTest, HasFiveTabsAndOneRowPerHotKey) {
    auto window = open();
    EXPECT_EQ(window->tabs().count(), 5);
    // Valid rows are therefore 0 to 28, which makes -1 and 29 in the next test the nearest ones
    // outside.
    EXPECT_EQ(window->hotkeyTable().rowCount(), 29);
}

TEST_F(SettingsWindowTest, DoubleClickingTheUndoRowEditsItsHotKeyAndTheTableFollows) {
    auto window = open();
    window->editHotkeyAtRow(11);
    window->editHotkeyAtRow(-1);
    window->editHotkeyAtRow(29);
    // One entry means that rows -1 and 29 were ignored and row 11 stands for 100019. It also
    // guarantees that completion is set before it is called below.
    ASSERT_EQ(edited, std::vector<int64_t>{100019});
    ASSERT_TRUE(P::setHotkeys(P::HotkeyKeys{"⌥", "u"}, 100019));
    // The window learns of the new keys only through this call, which makes row 11 show the stored
    // "⌥" and "u" as "Alt+U".
    completion();
    EXPECT_EQ(window->hotkeyTable().item(11, 1)->text(), QStringLiteral("Alt+U"));
}

// The window has to remember the keys it opened with: Alt+U is stored before it opens, Ctrl+Z
// while it is up, and closing brings Alt+U back.
TEST_F(SettingsWindowTest, ClosingTheWindowGivesTheHotKeysBack) {
    ASSERT_TRUE(P::setHotkeys(P::HotkeyKeys{"⌥", "u"}, 100019));
    auto window = open();
    window->showWindow();
    ASSERT_TRUE(P::setHotkeys(P::HotkeyKeys{"⌃", "z"}, 100019));
    window->dialog().close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(P::hotkeysForKey(100019), (P::HotkeyKeys{"⌥", "u"}));
}

TEST_F(SettingsWindowTest, DoneStoresWhatTheControlsShow) {
    ASSERT_TRUE(P::setContinueInsertingPolygon(true));
    ASSERT_TRUE(P::setLeaveScreenAnnotationBoardChoice(1));
    ASSERT_TRUE(P::setPrepareCountdownInVideo(false));
    auto window = open();
    // This switch shows the opposite of the preference: stored true means off. Done has to invert
    // it again, so the true read back at the end checks both directions.
    EXPECT_FALSE(on(*window, Control::ShapeSwitch));
    EXPECT_TRUE(
        static_cast<QRadioButton&>(window->control(Control::LeaveWithoutSavingRadio)).isChecked());
    // The user turns count-down on and picks a note count.
    static_cast<QAbstractButton&>(window->control(Control::CountDownSwitch)).click();
    auto& count = static_cast<QComboBox&>(window->control(Control::NoteCountPopUp));
    // Picked by its text, so the test does not depend on the order of the entries. If "50" were
    // missing, findText would give -1 and the count check at the end would fail.
    count.setCurrentIndex(count.findText(QStringLiteral("50")));
    window->showWindow();
    window->onClickDone();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(P::continueInsertingPolygon());
    EXPECT_EQ(P::screenAnnotationBoardChoice(), 1u);
    EXPECT_TRUE(P::prepareCountdownInVideo());
    EXPECT_EQ(P::maximumPostItNoteCount(), 50u);
}

// ---- Labels, buttons and the note pen colour ---------------------------------

TEST_F(SettingsWindowTest, LabelsAreTheirFormatsFilledWithLocalizedNames) {
    auto window = open();
    const auto label = [&](Control c) {
        return static_cast<QLabel&>(window->control(c)).text().toStdString();
    };
    for (const auto c : {Control::NoteCountLabel, Control::QueryCloseLabel}) {
        const std::string shown = label(c);
        // A "%@" left over would mean that a format was shown without its name filled in.
        EXPECT_EQ(shown.find("%@"), std::string::npos) << shown;
        EXPECT_NE(shown.find(localized("MLS_WhiteBoard")), std::string::npos) << shown;
        EXPECT_NE(shown.find(localized("MLS_StickyNote")), std::string::npos) << shown;
    }
    const std::string version = label(Control::VersionLabel);
    EXPECT_EQ(version.find("%@"), std::string::npos) << version;
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the label begins with the application name and " v".
    EXPECT_EQ(version.rfind(QCoreApplication::applicationName().toStdString() + " v", 0), 0u)
        << version;
    EXPECT_EQ(version.back(), ')') << version;
    EXPECT_EQ(static_cast<QPushButton&>(window->control(Control::DoneButton)).text(),
              QString::fromStdString(localized("MLS_Done")));
    // Asks Qt by class name, so the button's own header is not needed here.
    EXPECT_TRUE(window->control(Control::ResetButton).inherits("sx::SXButton1"));
}

TEST_F(SettingsWindowTest, PenColourMenuOffersFourSwatchesAndStoresTheChoiceOnlyOnDone) {
    ASSERT_TRUE(P::setPostItNotePenColor(23));
    for (const bool done : {false, true}) {
        SCOPED_TRACE(done ? "Done" : "Cancel");
        auto window = open();
        window->showWindow();
        auto& button = static_cast<QPushButton&>(window->control(Control::PenColorButton));
        EXPECT_EQ(button.iconSize(), QSize(32, 32));
        // Taken before the menu opens, to compare with the button's icon after the choice.
        const QImage before = button.icon().pixmap(32, 32).toImage();
        button.click();
        auto& menu = window->penColorMenu();
        ASSERT_TRUE(waitUntil([&] { return menu.isVisible(); }, 5));
        const auto items = menu.actions();
        ASSERT_EQ(items.size(), 4);
        for (auto* item : items) {
            EXPECT_TRUE(item->text().isEmpty());
            EXPECT_FALSE(item->icon().isNull());
            // Drawn at the swatch's size, not shrunk to a small icon.
            EXPECT_GE(menu.actionGeometry(item).height(), 32);
        }
        // Each item is a swatch of its own colour.
        EXPECT_NE(items[0]->icon().pixmap(32, 32).toImage().pixelColor(16, 16),
                  items[2]->icon().pixmap(32, 32).toImage().pixelColor(16, 16));
        // Triggering an action from code does not close the menu, so it is hidden by hand.
        items[2]->trigger();
        menu.hide();
        // The window holds the choice on its own: it already says 26 while the stored colour is
        // still 23, and only Done carries it over.
        EXPECT_EQ(window->postItNotePenColor(), 26u);
        EXPECT_NE(button.icon().pixmap(32, 32).toImage().pixelColor(16, 16),
                  before.pixelColor(16, 16));
        EXPECT_EQ(P::postItNotePenColor(), 23u) << "stored before Done";
        done ? window->onClickDone() : window->onClickCancel();
        EXPECT_EQ(P::postItNotePenColor(), done ? 26u : 23u);
        // Puts 23 back, so each pass starts from the same colour however the last one ended.
        ASSERT_TRUE(P::setPostItNotePenColor(23));
    }
}

TEST_F(SettingsWindowTest, WritingBoardControlsShowOnceABoardWasSeen) {
    const struct {
        int64_t state;
        bool shown;
    } cases[] = {
        {SXToolController::kQ9BoardNotSeen, false},
        {SXToolController::kQ9BoardConnected, true},
        {SXToolController::kQ9BoardNotConnected, true},
    };
    // A board seen earlier but no longer connected still counts, so only kQ9BoardNotSeen hides the
    // four controls. The state is set before the window is opened.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        SXToolController::sharedInstance().setConnectQ9Board(c.state);
        auto window = open();
        window->showWindow();
        // A widget counts as visible only if everything around it is, so the window must be shown
        // and this tab chosen; otherwise each check would read false.
        window->tabs().setCurrentIndex(2);
        for (const auto control : {Control::PenColorLabel, Control::PenColorButton,
                                   Control::WizardLabel, Control::WizardSwitch})
            EXPECT_EQ(window->control(control).isVisible(), c.shown);
        // The others on the tab stay whatever the board.
        EXPECT_TRUE(window->control(Control::NoteCountPopUp).isVisible());
        window->onClickCancel();
    }
}

// ---- Placement ----------------------------------------------------------------

TEST_F(SettingsWindowTest, CentresInTheMainScreenAndPlacesByScreenSpace) {
    auto window = open();
    window->center();
    const Rect visible = Screens::shared().mainScreen().visibleFrame;
    const Rect centred = window->frame();
    // A frame without any width could pass the centring checks without proving anything.
    ASSERT_GT(centred.width(), 0);
    // One unit of slack, since an odd difference in size cannot be split evenly in whole pixels.
    EXPECT_NEAR(centred.midX(), visible.midX(), 1);
    EXPECT_NEAR(centred.midY(), visible.midY(), 1);
    // y grows upward: a higher origin puts the window nearer the top.
    window->setFrameOrigin({40, 60});
    EXPECT_EQ(window->frame().origin.x, 40);
    EXPECT_EQ(window->frame().origin.y, 60);
    const int topBefore = window->dialog().frameGeometry().top();
    window->setFrameOrigin({40, 100});
    // Qt measures the top downward from the screen's upper edge, so raising the origin from 60 to
    // 100 makes it 40 smaller.
    EXPECT_EQ(window->dialog().frameGeometry().top(), topBefore - 40);
    EXPECT_EQ(window->frame().size.width, centred.width());
}

// ---- Developer dialogs ----------------------------------------------------------

TEST_F(SettingsWindowTest, TripleClicksOpenTheDeveloperDialogsThatStoreOnlyHttps) {
    const std::string production = VM::kProductionServerURL;
    // One dialog visit: before stores the starting value, press is the button that ends the alert,
    // and read fetches the preference that expected is compared with. In "server cancel" an
    // address is typed, but the third button leaves the kept one in place.
    const struct Case {
        const char* name;
        Control target;
        std::function<void()> before;
        // The second button switches between preset values and needs no text: a custom server
        // address goes to the production one, and the production Leafnib format goes to the test
        // one.
        int64_t press;
        std::string typed;  // empty: the user types nothing
        std::function<std::optional<std::string>()> read;
        std::optional<std::string> expected;
        const char* refusedFor;  // what the refusal names; null when stored
    } cases[] = {
        {"server address typed", Control::Logo, [] {}, kAlertFirstButtonReturn,
         "https://cloud.example.org", P::connectURLLink, "https://cloud.example.org", nullptr},
        {"plain http refused", Control::Logo,
         [] { ASSERT_TRUE(P::setConnectURLLink("https://kept.example.org")); },
         kAlertFirstButtonReturn, "http://cloud.example.org", P::connectURLLink,
         "https://kept.example.org", "http://cloud.example.org"},
        {"server switch from a custom address", Control::Logo,
         [] { ASSERT_TRUE(P::setConnectURLLink("https://custom.example.org")); },
         kAlertSecondButtonReturn, "", P::connectURLLink, production, nullptr},
        {"server cancel", Control::Logo,
         [] { ASSERT_TRUE(P::setConnectURLLink("https://kept.example.org")); },
         kAlertThirdButtonReturn, "https://other.example.org", P::connectURLLink,
         "https://kept.example.org", nullptr},
        {"version switch from 2.0.0", Control::VersionLabel,
         [] { ASSERT_TRUE(P::setCloudBoardMinimumAPIVersion("2.0.0")); }, kAlertSecondButtonReturn,
         "", P::cloudBoardMinimumAPIVersion, "1.0.0", nullptr},
        {"version typed", Control::VersionLabel, [] {}, kAlertFirstButtonReturn, "3.1.4",
         P::cloudBoardMinimumAPIVersion, "3.1.4", nullptr},
        {"version not a number", Control::VersionLabel,
         [] { ASSERT_TRUE(P::setCloudBoardMinimumAPIVersion("2.0.0")); }, kAlertFirstButtonReturn,
         "two", P::cloudBoardMinimumAPIVersion, "2.0.0", "two"},
        {"Leafnib switch from production", Control::VersionDeclarationLabel,
         [] { ASSERT_TRUE(P::setLefnibURLLink(VM::kProductionLefnibFormat)); },
         kAlertSecondButtonReturn, "", P::lefnibURLLink, VM::kTestLefnibFormat, nullptr},
        {"Leafnib page without https", Control::VersionDeclarationLabel,
         [] { ASSERT_TRUE(P::setLefnibURLLink(VM::kProductionLefnibFormat)); },
         kAlertFirstButtonReturn, "ftp://leafnib.example.org/%@/leafnib", P::lefnibURLLink,
         VM::kProductionLefnibFormat, "ftp://leafnib.example.org"},
    };
    // A made-up clock that runs on through all the cases. The first case clicks at 10080, 10160
    // and 10240.
    quint64 now = 10'000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        alerts = std::make_shared<ScriptedAlertPresenter>();
        AlertController::setPresenterForTesting(alerts);
        std::string prefilled;
        // Runs while the alert is up, before its button is pressed: it notes what the field held
        // and then types through the delegate as a user would. A failed assertion in here leaves
        // only this function, not the test.
        alerts->script({c.press, [&](const AlertDescription& alert) {
                            ASSERT_TRUE(alert.textField);
                            prefilled = alert.textField->text;
                            if (!c.typed.empty())
                                alert.textField->delegate->controlTextDidChange(c.typed);
                        }});
        // Read before the window opens, because the dialog has to offer this value in its field. A
        // preference that is not set shows as an empty field.
        const auto storedBefore = c.read();
        test::WarningCapture warnings;
        auto window = open();
        window->showWindow();
        for (int i = 0; i < 3; ++i) click(window->control(c.target), now += 80);
        // A long gap, so the next case's first click cannot count as a continuation of this
        // series.
        now += 5'000;
        ASSERT_TRUE(waitUntil([&] { return !alerts->shown().empty(); }, 5));
        const auto& dialog = alerts->shown().front();
        ASSERT_EQ(dialog.buttons.size(), 3u);
        EXPECT_EQ(dialog.buttons[0].title, localized("MLS_Done"));
        EXPECT_EQ(dialog.buttons[2].title, localized("MLS_Cancel"));
        EXPECT_EQ(prefilled, storedBefore.value_or(""));
        // A refusal is told in an alert of its own and in the log.
        if (c.refusedFor) {
            ASSERT_TRUE(waitUntil([&] { return alerts->shown().size() == 2; }, 5));
            EXPECT_NE(alerts->shown()[1].messageText.find(c.refusedFor), std::string::npos)
                << alerts->shown()[1].messageText;
            EXPECT_TRUE(warnings.contains("refused"));
        }
        EXPECT_EQ(c.read(), c.expected);
        window->onClickCancel();
        // A developer dialog stores its value at once, unlike the window's own controls, so
        // cancelling the window must not take it back.
        EXPECT_EQ(c.read(), c.expected) << "Cancel in the settings window undid a dialog";
        // Lets an alert that is still queued come up, so that one too many would be counted below.
        QCoreApplication::processEvents();
        EXPECT_EQ(alerts->shown().size(), c.refusedFor ? 2u : 1u);
    }
}

TEST_F(SettingsWindowTest, OnlyThreeQuickClicksInOnePlaceOpenADeveloperDialog) {
    // Taken from the running system, so the pause case is just one millisecond too long whatever
    // the setting: with an interval of 400 the third click comes at 1501, 401 after the second.
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    const struct {
        const char* name;
        std::vector<quint64> clicks;
        // The count starts over after each third click, so six quick clicks give two dialogs, not
        // four.
        size_t dialogs;
    } cases[] = {
        {"two clicks", {1000, 1100}, 0},
        {"three clicks with a pause", {1000, 1100, 1100 + quint64(interval) + 1}, 0},
        {"three quick clicks", {1000, 1100, 1200}, 1},
        {"six quick clicks", {1000, 1100, 1200, 1300, 1400, 1500}, 2},
    };
    // Moves on by 100000 per case, far more than the clicks within one span, so no series runs
    // into the next.
    quint64 base = 100'000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        alerts = std::make_shared<ScriptedAlertPresenter>();
        AlertController::setPresenterForTesting(alerts);
        // One answer for each dialog expected; the third button cancels, so nothing is stored.
        for (size_t i = 0; i < c.dialogs; ++i) alerts->scriptResponse(kAlertThirdButtonReturn);
        auto window = open();
        window->showWindow();
        for (const auto at : c.clicks) click(window->control(Control::VersionLabel), base + at);
        base += 100'000;
        // When no dialog is expected there is nothing to wait for, and the pass over the event
        // queue below is what would bring up an unwanted one.
        if (c.dialogs) {
            ASSERT_TRUE(waitUntil([&] { return alerts->shown().size() == c.dialogs; }, 5));
        }
        // The gesture's action is queued: one pass runs whatever was asked.
        QCoreApplication::processEvents();
        EXPECT_EQ(alerts->shown().size(), c.dialogs);
        window->onClickCancel();
    }
}

}  // namespace
}  // namespace sx
