// The program's delegate: the updater's road (one check, quit steps before
// the installer), the fixed manual and privacy pages, the status menu, the
// display-change hand-off and joining a room from a link.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/PreferenceController.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/AppDelegate/AppDelegate.h"
#include "app/shell/Neighbours/CloudBoardServices.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/updater/VXUpdateProc.h"
#include "tests/app/shell/TablesTestSupport.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

// Keeps each request by name in the order it came, so a test can compare the whole sequence and
// notice an extra call as well as a missing one.
class FakeToolbar final : public AppToolbarWindow {
public:
    void terminateProgram() override { calls.push_back("terminate"); }
    // The install step is stored and not run. That lets a test look at the state between the
    // request to quit and the installer, and then run the step itself.
    void terminateProgramThenInstall(std::function<void()> install) override {
        calls.push_back("terminateThenInstall");
        // The parameter hides the field of the same name, so `this->` is what makes the callback
        // outlive the call.
        this->install = std::move(install);
    }
    void handleResolutionChanged() override { calls.push_back("resolution"); }
    void miniaturizeCurrentWindow() override { calls.push_back("miniaturize"); }
    void exitPostItNoteMode() override { calls.push_back("exitNoteMode"); }
    void bringToFront() override { calls.push_back("front"); }

    std::vector<std::string> calls;
    std::function<void()> install;
};

class AppDelegateTest : public test::ToolbarSettings {
protected:
    // Member initialisers have already built the delegate when this runs, so the presenter and the
    // updater's configuration set here can only affect what it does from now on.
    void SetUp() override {
        test::ToolbarSettings::SetUp();
        AlertController::setPresenterForTesting(alerts);
        // A feed nobody serves: the check fails at once, quietly.
        UpdaterConfiguration configuration;
        configuration.feedURL = "http://127.0.0.1:9/feed.json";
        // The feed address above is plain http on the local host, hence this switch.
        configuration.allowLoopbackHttp = true;
        // The launcher starts no process and returns false, so an installation that gets as far as
        // this ends as a failure and runs no package.
        configuration.startInstaller = [](const std::string&, const std::vector<std::string>&) {
            return false;
        };
        VXUpdateProc::setSharedConfigurationForTesting(configuration);
    }
    // Takes things down from the user to the used: the delegate first, while the updater, the
    // presenter and the settings still exist, then the shared updater before its configuration is
    // withdrawn, and the settings of the base class last.
    void TearDown() override {
        delegate.reset();
        VXUpdateProc::releaseSharedVXUpdateProc();
        VXUpdateProc::setSharedConfigurationForTesting(std::nullopt);
        AlertController::setPresenterForTesting(nullptr);
        // Only the room test installs cloud services, but clearing them here keeps its fake from
        // reaching the next test even when an assertion ends that test early.
        setCloudBoardServices(nullptr);
        test::ToolbarSettings::TearDown();
    }

    // Shared because AlertController is given the presenter while the tests go on reading from it
    // what was shown.
    std::shared_ptr<ScriptedAlertPresenter> alerts = std::make_shared<ScriptedAlertPresenter>();
    // Must stay above `delegate`, whose initialiser takes it: members are built in the order of
    // declaration and destroyed in reverse, so the toolbar also outlives the delegate.
    FakeToolbar toolbar;
    std::unique_ptr<AppDelegate> delegate = std::make_unique<AppDelegate>(toolbar);
};

TEST(AppDelegateVersion, DigitsOfTheShortVersion) {
    const struct {
        const char* version;
        const char* digits;
    } cases[] = {
        {"1.2.3", "123"}, {"2.10.3", "2103"}, {"1.0.0", "100"}, {"", ""}, {"1.2-beta", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppDelegate::versionDigits(c.version), c.digits) << c.version;
}

// In the China region the language is ignored: English still gets the mainland host and the CHS
// page. Elsewhere the language picks the page on the global host, and one without a page of its
// own, such as German, falls back to English.
TEST(AppDelegatePages, FixedHttpsPagesByRegionLanguageAndWritingBoard) {
    const std::string global = "https://www.vantorix.com";
    const std::string mainland = "https://www.vantorix.com.cn";
    const std::string eula = "/public/Download/manual/EULA/";
    const struct {
        VXSystemRegion region;
        VXSystemLanguage language;
        const char* expected;  // after the host
        // Kept apart from the file name because simplified Chinese outside China gets the same
        // Privacy_CHS.htm, but from the global host.
        bool mainlandHost;
    } privacy[] = {
        {VXSystemRegionChina, VXSystemLanguageEnglish, "Privacy_CHS.htm", true},
        {VXSystemRegionUnitedStates, VXSystemLanguageTraditionalChinese, "Privacy_CHT.htm", false},
        {VXSystemRegionUnitedStates, VXSystemLanguageJapanese, "Privacy_JPN.htm", false},
        {VXSystemRegionUnitedStates, VXSystemLanguageSimplifiedChinese, "Privacy_CHS.htm", false},
        {VXSystemRegionUnitedStates, VXSystemLanguageGerman, "Privacy_ENG.htm", false},
    };
    for (const auto& c : privacy) {
        EXPECT_EQ(AppDelegate::privacyPolicyAddress(c.region, c.language),
                  (c.mainlandHost ? mainland : global) + eula + c.expected);
    }

    const std::string guide = "/public/Download/Scribbix/QG/";
    const struct {
        VXSystemRegion region;
        VXSystemLanguage language;
        int64_t q9;
        // The whole address is compared, since the guides follow no common pattern: the mainland
        // writing pad guide has its own folder and capitals. Rows passing 1 or 2 expect the
        // writing pad guide, rows passing 0 the Scribbix one. Korean and Russian show the fall
        // back to English.
        std::string expected;
    } manual[] = {
        {VXSystemRegionChina, VXSystemLanguageFrench, 1,
         mainland + guide + "CN/LCD_Writing_Pad_QG_CN.pdf"},
        {VXSystemRegionUnitedStates, VXSystemLanguageKorean, 1,
         global + guide + "LCD_writing_pad_QG_EN.pdf"},
        {VXSystemRegionUnitedStates, VXSystemLanguageJapanese, 2,
         global + guide + "LCD_writing_pad_QG_JP.pdf"},
        {VXSystemRegionUnitedStates, VXSystemLanguageFrench, 1,
         global + guide + "LCD_writing_pad_QG_FR.pdf"},
        {VXSystemRegionUnitedStates, VXSystemLanguageRussian, 1,
         global + guide + "LCD_writing_pad_QG_EN.pdf"},
        {VXSystemRegionChina, VXSystemLanguageJapanese, 0,
         mainland + guide + "Scribbix_QG_CHS.pdf"},
        {VXSystemRegionUnitedStates, VXSystemLanguageJapanese, 0,
         global + guide + "Scribbix_QG_JPN.pdf"},
        {VXSystemRegionUnitedStates, VXSystemLanguageGerman, 0,
         global + guide + "Scribbix_QG_ENG.pdf"},
    };
    for (const auto& c : manual) {
        EXPECT_EQ(AppDelegate::manualAddress(c.region, c.language, c.q9), c.expected);
    }
}

TEST_F(AppDelegateTest, StartingTheUpdaterTwiceBeforeItIsSetUpStartsOneCheck) {
    test::WarningCapture warnings;
    ASSERT_TRUE(PreferenceController::setAutoUpdate(true));
    // Called twice with no turn of the main loop between, so the second call meets an updater that
    // has been created but has not finished its check.
    delegate->checkCanAutoUdpate();
    delegate->checkCanAutoUdpate();
    EXPECT_TRUE(delegate->isUpdating());
    // The check fails against the dead feed; the log says so once.
    EXPECT_TRUE(waitUntil([&] { return warnings.contains("updater:"); }, 10));
    // Asked only after the wait above, when a second start would have had time to leave its line
    // in the log.
    EXPECT_FALSE(warnings.contains("already been started"));

    ASSERT_TRUE(PreferenceController::setAutoUpdate(false));
    // The same method also stops: it reads the preference again, and with it off the running
    // updater is given up.
    delegate->checkCanAutoUdpate();
    EXPECT_FALSE(delegate->isUpdating());
}

TEST_F(AppDelegateTest, TheAutoUpdateSwitchStartsAndStopsTheUpdater) {
    ASSERT_TRUE(PreferenceController::setAutoUpdate(false));
    delegate->applicationDidFinishLaunching();
    EXPECT_FALSE(delegate->isUpdating());
    ASSERT_TRUE(PreferenceController::setAutoUpdate(true));
    // The notification carries no value, so the preference has to be stored before it is posted.
    // The check follows with no wait, which means the observer must have acted by the time post
    // returns.
    NotificationCenter::defaultCenter().post(kChangeAutoUpdateNotification);
    EXPECT_TRUE(delegate->isUpdating());
    ASSERT_TRUE(PreferenceController::setAutoUpdate(false));
    NotificationCenter::defaultCenter().post(kChangeAutoUpdateNotification);
    EXPECT_FALSE(delegate->isUpdating());
}

TEST_F(AppDelegateTest, UpdateRunsTheQuitStepsAndThenReportsAnInstallerThatCannotRun) {
    ASSERT_TRUE(PreferenceController::setAutoUpdate(true));
    delegate->checkCanAutoUdpate();

    // The callback is called by hand because the dead feed never delivers a file. A ready file
    // only miniaturizes the window; nothing quits until the user has answered.
    delegate->UpdateFileReady("/nowhere/update.deb");
    EXPECT_EQ(toolbar.calls, std::vector<std::string>{"miniaturize"});

    delegate->windowClosedUpdateAction();
    ASSERT_EQ(toolbar.calls.back(), "terminateThenInstall")
        << "the quit steps run before the installer";
    // Asserted, not merely expected, because calling an empty std::function throws.
    ASSERT_TRUE(toolbar.install);
    EXPECT_TRUE(alerts->shown().empty()) << "nothing is installed until the quit steps end";
    // Plays the toolbar's part at the end of its quit steps. The failed installation must then
    // show exactly one alert.
    toolbar.install();
    ASSERT_EQ(alerts->shownMessages().size(), 1u);
    EXPECT_NE(alerts->shownMessages()[0].find("could not be installed"), std::string::npos)
        << alerts->shownMessages()[0];

    // Emptied so that the next check speaks of the cancel action alone, which must neither quit
    // nor install.
    toolbar.calls.clear();
    delegate->windowClosedCancelAction();
    EXPECT_TRUE(toolbar.calls.empty());
}

// No check was started here, so there is no updater to act for. Both callbacks must then leave the
// toolbar alone, where the test above saw them miniaturize and quit.
TEST_F(AppDelegateTest, WithoutAnUpdaterItsCallbacksDoNothing) {
    delegate->UpdateFileReady("/nowhere/update.deb");
    delegate->windowClosedUpdateAction();
    EXPECT_TRUE(toolbar.calls.empty());
}

TEST_F(AppDelegateTest, StatusMenuOpensFixedPagesAndQuitsThroughTheToolbar) {
    // Records the addresses in `opened`, where the checks below read them.
    auto opener = std::make_shared<test::RecordingUrlOpener>();
    UrlOpener::setSharedForTesting(opener);
    delegate->applicationDidFinishLaunching();
    QMenu* menu = delegate->statusItemMenu();
    ASSERT_NE(menu, nullptr) << "the menu exists with or without a tray";
    std::vector<QAction*> items;
    for (QAction* action : menu->actions()) {
        // Separators are left out so that the indexes below mean manual, privacy policy and quit,
        // wherever the dividing lines stand.
        if (!action->isSeparator()) items.push_back(action);
    }
    ASSERT_EQ(items.size(), 3u);
    items[0]->trigger();
    items[1]->trigger();
    ASSERT_EQ(opener->opened.size(), 2u);
    EXPECT_TRUE(opener->opened[0].path().endsWith(".pdf"))
        << opener->opened[0].toString().toStdString();
    EXPECT_TRUE(opener->opened[1].path().contains("/EULA/Privacy_"));
    for (const QUrl& url : opener->opened) EXPECT_EQ(url.scheme(), "https");
    // Checked before the quit item is triggered, to show that opening the pages asks nothing of
    // the toolbar.
    EXPECT_TRUE(toolbar.calls.empty());
    items[2]->trigger();
    EXPECT_EQ(toolbar.calls, std::vector<std::string>{"terminate"});
}

TEST_F(AppDelegateTest, ADisplayChangeReachesTheToolbar) {
    // This launch step alone has to be enough for display changes to arrive; the later one is not
    // called here.
    delegate->applicationWillFinishLaunching();
    Screens::shared().setScreensForTesting(
        {ScreenInfo{"A", {{0, 0}, {1280, 800}}, {{0, 0}, {1280, 770}}, 24, 1, true}});
    Screens::shared().clearScreensForTesting();
    // At least one and not an exact number, since setting the screens and clearing them again may
    // each count as a change.
    EXPECT_GE(std::count(toolbar.calls.begin(), toolbar.calls.end(), "resolution"), 1);
    toolbar.calls.clear();
    delegate->applicationWillTerminate();
    // Repeats the very change that was reported before, so the silence can only come from
    // applicationWillTerminate.
    Screens::shared().setScreensForTesting(
        {ScreenInfo{"A", {{0, 0}, {1280, 800}}, {{0, 0}, {1280, 770}}, 24, 1, true}});
    Screens::shared().clearScreensForTesting();
    EXPECT_TRUE(toolbar.calls.empty()) << "no display changes after termination";
}

// Answers the gate and token questions from plain fields and notes which rooms were opened and how
// often a room was prepared.
class FakeCloudBoard final : public CloudBoardServices {
public:
    bool prepareToOpenCloudBoard() override { return gate; }
    void requestOpenCloudEntryWindowWithRoomID(const std::string& roomID) override {
        opened.push_back(roomID);
    }
    bool hasOwnerToken() const override { return token; }
    void requestPrepareRoom(std::function<void(bool, const std::string&)> completion) override {
        ++prepared;
        // The count rises at once but the answer comes on a later turn, as a server's would.
        // `prepareSucceeds` is read only then, and `this` is captured bare, so the fake has to
        // live until that turn has run. The message is passed on success too.
        runLater([this, completion] { completion(prepareSucceeds, "The server is away."); });
    }
    bool gate = true;
    bool token = false;
    bool prepareSucceeds = true;
    int prepared = 0;
    std::vector<std::string> opened;
};

// The gate is asked first, and a refusal ends the flow with no alert. Preparing is skipped only
// when a room is stored and the owner token is held: R1 without a token still prepares once. A
// failed preparation shows an alert and opens nothing.
TEST_F(AppDelegateTest, JoiningARoomPassesTheGateAndPreparesTheOwnRoomWhenNeeded) {
    const struct {
        const char* what;
        bool gate;
        const char* storedRoom;
        bool token;
        bool prepareSucceeds;
        int prepared;
        bool opens;
        bool alert;
    } cases[] = {
        {"the gate says no", false, "", false, true, 0, false, false},
        {"own room and token held", true, "R1", true, true, 0, true, false},
        {"no own room yet", true, "", true, true, 1, true, false},
        {"no token yet", true, "R1", false, true, 1, true, false},
        {"preparing fails", true, "", false, false, 1, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fake for each row starts its counters at zero. The toolbar and the alerts are
        // shared by all rows, so the one is cleared and the other compared with `alertsBefore`.
        auto cloud = std::make_shared<FakeCloudBoard>();
        cloud->gate = c.gate;
        cloud->token = c.token;
        cloud->prepareSucceeds = c.prepareSucceeds;
        setCloudBoardServices(cloud);
        ASSERT_TRUE(PreferenceController::setCloudBoardRoomID(c.storedRoom));
        toolbar.calls.clear();
        const size_t alertsBefore = alerts->shown().size();

        delegate->requestOpenCloudBoardFlowWithRoomID("room-42");
        EXPECT_TRUE(cloud->opened.empty()) << "the room opens on a later turn";
        // Lets the delayed answer and the opening after it run; the results below mean nothing
        // before this.
        waitKeepingLoop(0.05);

        EXPECT_EQ(cloud->prepared, c.prepared);
        EXPECT_EQ(cloud->opened,
                  c.opens ? std::vector<std::string>{"room-42"} : std::vector<std::string>{});
        if (c.opens) {
            // Note mode has to be left when a room opens. Rows that open none make no claim about
            // the toolbar.
            EXPECT_EQ(toolbar.calls, std::vector<std::string>{"exitNoteMode"});
        }
        EXPECT_EQ(alerts->shown().size() - alertsBefore, c.alert ? 1u : 0u);
        if (c.alert) {
            // The text given to the completion must reach the user unchanged.
            EXPECT_EQ(alerts->shownMessages().back(), "The server is away.");
        }
    }
}

}  // namespace
}  // namespace sx
