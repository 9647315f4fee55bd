// The note wizard on the test display, driven by synthesized input: the
// pointer over the toolbar's post-it button opens its menu (the writing
// board is connected), a click on "MLS_ShowWizard" opens the wizard's first
// page, background writing is chosen and started, and the toolbar becomes
// the post-it mini bar in tool state 9. Screenshots of the screen go to
// SX_SCREENSHOT_DIR when it is set.

#include <gtest/gtest.h>

#include <QDir>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "app/canvas/Undo/UndoImageStore.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/notes/SXImageInkVideoWizard/SXImageInkVideoSelectWindowController.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/Buttons/SXButton1.h"
#include "app/shell/MainToolbarViewController/MainToolbarButton.h"
#include "app/shell/MainToolbarViewController/MainToolbarCommands.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "app/shell/MainToolbarWindowController/MainToolbarWindowController.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"
#include "app/shell/MenuWindowController/MenuWindowController.h"
#include "app/shell/Neighbours/NoteServices.h"
#include "app/shell/ProgramWindowFactories/ProgramWindowFactories.h"
#include "app/shell/SXAlertMsgWindowController/SXAlertMsgWindowController.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/SettingsDomain.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TestSupport.h"
#include "tests/support/X11Driver.h"

namespace sx::test {
namespace {

using Select = SXImageInkVideoSelectWindowController;

// Stands in for the note services: there is room for a post-it of whatever type is asked, and the
// hide-memo switch is kept so that the test can read it afterwards.
class RoomyNotes final : public NoteServices {
public:
    bool canAddPostItNoteForType(int64_t) const override { return true; }
    void hideWindows() override { ++hidden; }
    void setEnterHideMemoMode(bool on) override { hideMemo = on; }
    int hidden = 0;
    bool hideMemo = false;
};

// Swaps shared program state (settings, undo folder, alert presenter, note services, window
// factories, board state) for test doubles before the toolbar is built, because the toolbar's
// objects may read that state from their construction on.
class WizardX11 : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and the test body is not run, but TearDown still is. It
        // therefore has to cope with a controller and commands that were never created.
        if (auto why = x11Unavailable()) GTEST_SKIP() << *why;
        ASSERT_TRUE(driver.isOpen()) << driver.error();
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        UndoImageStore::shared().setFolder((undo / "undo").string());
        AlertController::setPresenterForTesting(std::make_shared<ScriptedAlertPresenter>());
        notes = std::make_shared<RoomyNotes>();
        setNoteServices(notes);
        factories = std::make_shared<ProgramWindowFactories>();
        MainWindowCoordinator::shareCoordinator().setWindowFactories(factories);
        SXToolController::sharedInstance().setConnectQ9Board(SXToolController::kQ9BoardConnected);
        controller = std::make_unique<MainToolbarWindowController>();
        // Built on a reference into the controller, so the controller has to outlive it.
        commands = std::make_unique<MainToolbarCommands>(*controller->toolBarViewController());
        // The probe answers false whatever it is asked, so the outcome does not depend on what is
        // plugged into the machine running the test.
        controller->setUsbProbeForTesting([](uint16_t, uint16_t) { return false; });
        controller->toolBarViewController()->viewWillAppear();
    }
    void TearDown() override {
        // Stopped first: the timer's slot holds references to locals of the test body, which are
        // gone by now, so it must not fire again. This also covers a test that left early on a
        // failed assertion.
        steps.stop();
        SXAlertMsgWindowController::sharedWindowController().hideCenterMsg();
        // The commands refer to the controller's view controller and so go before it.
        commands.reset();
        controller.reset();
        MainWindowCoordinator::shareCoordinator().setWindowFactories(nullptr);
        SXToolController::sharedInstance().setConnectQ9Board(SXToolController::kQ9BoardNotSeen);
        setNoteServices(nullptr);
        AlertController::setPresenterForTesting(nullptr);
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }

    // A widget's centre in screen space (y up).
    static Point centreOf(const QWidget* w) {
        // Qt counts y downwards from the top of the primary screen, the driver's points count it
        // upwards from the bottom. On a screen 1080 high, a centre at Qt y 30 becomes 1050.
        const QPoint g = w->mapToGlobal(w->rect().center());
        const double primary = Screens::shared().mainScreen().frame.height();
        return {double(g.x()), primary - g.y()};
    }
    void shoot(const std::string& name) {
        // Does nothing when the variable is unset, so ordinary runs write no files.
        if (const char* shots = std::getenv("SX_SCREENSHOT_DIR")) {
            QDir().mkpath(shots);
            driver.grabRootWindow().save(QDir(shots).filePath(QString::fromStdString(name)));
        }
    }

    TempDir undo;
    X11Driver driver;
    std::shared_ptr<RoomyNotes> notes;
    std::shared_ptr<ProgramWindowFactories> factories;
    std::unique_ptr<MainToolbarWindowController> controller;
    std::unique_ptr<MainToolbarCommands> commands;
    QTimer steps;
};

TEST_F(WizardX11, ShowWizardFromThePostItMenuThenBackgroundWritingShowsTheMiniBar) {
    controller->windowDidLoad();
    controller->toolBarViewController()->updateToolBarWithType(ToolbarTypeMain);
    MainToolbarViewController* bar = controller->toolBarViewController();
    ASSERT_TRUE(waitUntil([&] { return controller->window()->isVisible(); }, 10));
    MainToolbarButton* postIt = bar->buttonForTag(ToolbarButtonTagAddPostItNote);
    ASSERT_NE(postIt, nullptr);
    ASSERT_TRUE(waitUntil([&] { return postIt->isVisible(); }, 10));

    // Hovering opens the post-it menu.
    driver.movePointer(centreOf(postIt));
    ASSERT_TRUE(waitUntil(
        [&] {
            MenuWindowController* menu = bar->menuWindowController();
            // The order of the checks matters: the menu may not exist yet, and front() must not be
            // called on an empty list.
            return menu && !menu->menuButtons().empty() && menu->menuButtons().front()->isVisible();
        },
        10))
        << "the post-it menu did not open";
    shoot("wizard-x11-menu.png");
    // The wizard's entry comes first.
    const Point showWizard = centreOf(bar->menuWindowController()->menuButtons().front());

    // The page runs modally inside the click: the rest is driven from there.
    int state = 0;
    // Shared by states 0 and 2 and not reset between them. State 0 clicks on tick 10; state 2 goes
    // on from there and clicks on tick 20, so each picture gets about ten ticks of 50 ms to be
    // drawn.
    int shownTicks = 0;
    steps.setInterval(50);
    QObject::connect(&steps, &QTimer::timeout, [&] {
        Select* page = Select::openController();
        // Ticks before the page is up, or after it has gone, neither count nor change the state.
        if (!page || !page->window()->isVisible()) return;
        switch (state) {
            case 0:
                // A few turns for the page to be drawn before its picture.
                if (++shownTicks < 10) return;
                shoot("wizard-x11-page1.png");
                driver.click(centreOf(page->normalPostItNoteButton()));
                state = 1;
                break;
            case 1:
                // The click is synthesized input and takes effect later, so Next is pressed only
                // once the page reports the choice.
                if (page->selection() != 0) return;
                driver.click(centreOf(page->nextButton()));
                state = 2;
                break;
            case 2:
                // The step check stands first so that ticks are counted only while the second step
                // is showing.
                if (!page->onSecondStep() || ++shownTicks < 20) return;
                shoot("wizard-x11-page1-step2.png");
                driver.click(centreOf(page->nextButton()));
                state = 3;
                break;
            default:
                break;
        }
    });
    // Has to run before the click: once the page's modal loop has started, only this timer drives
    // the test.
    steps.start();
    driver.click(showWizard);
    // On failure the state in the message tells how far the clicks got, for instance 1 when the
    // choice was clicked but Next was not.
    ASSERT_TRUE(waitUntil(
        [&] { return controller->curToolbarType() == ToolbarTypePostItNotesMinibar; }, 30))
        << "background writing did not start; steps done: " << state;
    // State 3 means that all three clicks were made, so the mini bar was not reached by some
    // shorter way.
    EXPECT_EQ(state, 3);
    EXPECT_EQ(PreferenceController::toolState(), 9u);
    EXPECT_EQ(PreferenceController::preferSelection(), 0u);
    EXPECT_TRUE(notes->hideMemo);
    EXPECT_EQ(Select::openController(), nullptr);
    // The condition is never true, so this simply runs the event loop for the whole time; its
    // result is of no interest.
    waitUntil([] { return false; }, 0.5);  // let the mini bar draw
    shoot("wizard-x11-minibar.png");
}

}  // namespace
}  // namespace sx::test
