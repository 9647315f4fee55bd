// The record bar and the count-down on the test display. The bar, placed
// below a region, is clicked with synthesized input on the real clock:
// pause, resume, and stop once its 2 seconds have passed; the count-down is
// shown counting and read back from the screen; a full-screen recording's bar
// slides aside and comes back under the pointer. With SX_SCREENSHOT_DIR set,
// they are saved as the screen shows them.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/capture/SXCountDownWindowController/SXCountDownWindowController.h"
#include "app/capture/SXRectangleWindowController/SXRectangleWindowController.h"
#include "app/capture/SXVideoRecordPlayWindowController/SXVideoRecordPlayWindowController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/shell/Buttons/SXToolBarButton.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/SettingsDomain.h"
#include "tests/app/capture/RecordBarTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/X11Driver.h"

namespace sx::test {
namespace {

// Compares each channel on its own and ignores alpha. Against #FF7B7B (255, 123, 123), the colour
// (250, 130, 120) passes with differences of 5, 7 and 3, while (255, 140, 123) fails because green
// is 17 away.
bool near(const QColor& a, const QColor& b, int tolerance = 16) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

class RecordBarX11 : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping here, or failing an assertion below, keeps the test body from running, so the
        // bodies can rely on an open driver and a filled-in screen.
        if (auto why = x11Unavailable()) GTEST_SKIP() << *why;
        ASSERT_TRUE(driver.isOpen()) << driver.error();
        ASSERT_TRUE(dir.isValid());
        // Set before the settings and the working folder are touched, so whatever looks up
        // XDG_DATA_HOME from here on finds the temporary folder.
        dataHome = std::make_unique<ScopedEnv>("XDG_DATA_HOME", dir.path().toStdString());
        // A new domain for each test, so settings changed by one don't carry over to the next.
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        SXToolController::createWorkingFolder();
        screen = Screens::shared().deepestScreen();
        primaryHeight = Screens::shared().mainScreen().frame.height();
    }

    // Does nothing when the variable is unset or empty. A failed grab marks the test as failed but
    // returns only from this helper, so the calling test goes on.
    void screenshot(const char* name) {
        const char* folder = std::getenv("SX_SCREENSHOT_DIR");
        if (!folder || !*folder) return;
        QDir().mkpath(QString::fromLocal8Bit(folder));
        const QImage root = driver.grabRootWindow();
        ASSERT_FALSE(root.isNull());
        EXPECT_TRUE(root.save(QString::fromLocal8Bit(folder) + "/" + name));
    }

    // Qt counts global y downwards from the top, while the frames here count it upwards; the
    // conversion needs the main screen's height, even when the bar is on another screen.
    Point centreOf(const QWidget& widget) const {
        return toScreenSpace(QPointF(widget.mapToGlobal(widget.rect().center())), primaryHeight);
    }

    X11Driver driver;
    QTemporaryDir dir;
    // Declared after dir and so destroyed before it: the folder still exists while the variable is
    // being put back.
    std::unique_ptr<ScopedEnv> dataHome;
    ScreenInfo screen;
    double primaryHeight = 0;
};

TEST_F(RecordBarX11, PauseResumeAndStopByClicksOnTheRealClock) {
    auto program = std::make_shared<ProgramLog>();
    const Rect visible = screen.visibleFrame;
    // The region window the recording is set in, opened as the coordinator
    // opens it.
    auto region = makeRectangleWindow();
    region->showWindow();
    region->makeKeyAndOrderFront();
    // Half the width and half the height are taken off the middle, which centres a 600 by 300
    // region on the visible screen.
    region->updateWindowFrame(
        region->appropriateRectFromRect({visible.midX() - 300, visible.midY() - 150, 600, 300}));
    ASSERT_TRUE(waitUntil([&] { return region->isVisible() && region->frame() != Rect{}; }, 5));
    // Read back from the window, since the frame it ends up with may differ from the one
    // requested. It has to be set before the bar is built, because the bar gets its region from
    // the program.
    program->regionFrame = region->frame();
    FinishedDelegate delegate(program->log);
    auto engine = std::make_shared<SharedEngine>();
    // The factory captures the shared pointer by value, so each recorder it makes gets its own
    // handle on the engine the test is watching.
    SXVideoRecordPlayWindowController bar(program, &delegate, [engine] {
        return std::make_unique<SXScreenRecordController>(nullptr,
                                                          std::make_unique<EngineHandle>(engine));
    });
    ASSERT_TRUE(showAndWaitExposed(bar.window()));
    // The first engine call is "start", as the full list at the end confirms. It is waited for
    // because the recorder makes it on its own queue.
    ASSERT_TRUE(waitUntil([&] { return engine->calls().size() == 1; }, 5));
    // Centred below the region.
    const Rect frame = bar.frame();
    EXPECT_NEAR(frame.midX(), program->regionFrame.midX(), 1);
    EXPECT_NEAR(frame.maxY(), program->regionFrame.minY(), 1);
    ASSERT_TRUE(driver.findWindow(QCoreApplication::applicationPid(),
                                  bar.window()->windowTitle().toStdString()));

    // The black plate is on the screen.
    waitKeepingLoop(0.2);
    const QImage shown = driver.grabRootWindow();
    // Sampled 4 in from the left edge at half height, to read the plate itself.
    EXPECT_TRUE(near(X11Driver::colorAt(shown, {frame.minX() + 4, frame.midY()}), Qt::black))
        << X11Driver::colorAt(shown, {frame.minX() + 4, frame.midY()}).name().toStdString();

    screenshot("record-bar-start.png");
    // Lets at least one second be counted first, so that the pause is checked against a count
    // other than zero.
    ASSERT_TRUE(waitUntil([&] { return bar.countTime() >= 1; }, 3));
    ASSERT_TRUE(driver.click(centreOf(*bar.playOrPauseButton())));
    ASSERT_TRUE(waitUntil([&] { return bar.isPauseRecording(); }, 5));
    const double pausedAt = bar.countTime();
    waitKeepingLoop(1.2);
    // The 1.2 seconds waited are longer than one step of the count, so a clock still running would
    // show here.
    EXPECT_EQ(bar.countTime(), pausedAt);

    ASSERT_TRUE(driver.click(centreOf(*bar.playOrPauseButton())));
    ASSERT_TRUE(waitUntil([&] { return bar.isRecording(); }, 5));
    // Resuming locks the stop button again, even though time was already counted before the pause.
    EXPECT_FALSE(bar.stopButton()->isEnabled());
    // A click on the stop button before its time does nothing.
    ASSERT_TRUE(driver.click(centreOf(*bar.stopButton())));
    waitKeepingLoop(0.2);
    EXPECT_TRUE(bar.isRecording());
    ASSERT_TRUE(waitUntil([&] { return bar.stopButton()->isEnabled(); }, 4));
    // The count carries on from where it was paused and the button opens two seconds later: paused
    // at 1, it opens at 3.
    EXPECT_EQ(bar.countTime(), pausedAt + 2);
    // Takes the pointer off the bar, 20 to the left and 20 below, so the saved picture shows no
    // hover state.
    driver.movePointer({frame.minX() - 20, frame.minY() - 20});
    waitKeepingLoop(0.1);
    screenshot("record-bar.png");

    ASSERT_TRUE(driver.click(centreOf(*bar.stopButton())));
    ASSERT_TRUE(waitUntil([&] { return !bar.isVisible(); }, 5));
    EXPECT_EQ(program->notes.size(), 1u);
    // The delegate writes into the program's log, so being last means the bar had made all its
    // logged requests before reporting the end.
    EXPECT_EQ(program->log.back(), "finished");
    ASSERT_TRUE(waitUntil(
        [&] {
            // The exact list also proves that the early click on the disabled button sent no stop:
            // there is one, and it comes last.
            return engine->calls() == std::vector<std::string>{"start", "pause", "resume", "stop"};
        },
        5));
}

TEST_F(RecordBarX11, AFullScreenRecordingSlidesAsideAndComesBackUnderThePointer) {
    auto program = std::make_shared<ProgramLog>();
    program->area = SXVideoRecordPlayWindowController::kRecordAreaFullScreen;
    FinishedDelegate delegate(program->log);
    auto engine = std::make_shared<SharedEngine>();
    const Rect visible = screen.visibleFrame;
    // Parks the pointer away from the right edge, where the bar opens; resting over it would keep
    // the bar from sliding aside.
    driver.movePointer({visible.midX(), visible.midY()});
    SXVideoRecordPlayWindowController bar(
        program, &delegate,
        [engine] {
            return std::make_unique<SXScreenRecordController>(
                nullptr, std::make_unique<EngineHandle>(engine));
        },
        std::chrono::milliseconds(100));
    ASSERT_TRUE(showAndWaitExposed(bar.window()));
    // Held as a double, so the quarter used below isn't cut to a whole number. With a width of 400
    // and a right edge at 1920, the bar starts at 1520 and docks at 1820.
    const double width = bar.window()->width();
    EXPECT_EQ(bar.frame().minX(), visible.maxX() - width);
    // At 3 s of recording a quarter stays on the screen.
    ASSERT_TRUE(waitUntil([&] { return bar.frame().minX() == visible.maxX() - width / 4; }, 5))
        << toString(bar.frame());
    const Rect docked = bar.frame();
    // Aims 10 inside the docked frame's left edge, which lies in the quarter still on the screen;
    // the rest is beyond the edge and can't be pointed at.
    ASSERT_TRUE(driver.movePointer({docked.minX() + 10, docked.midY()}));
    ASSERT_TRUE(waitUntil([&] { return bar.frame().minX() == visible.maxX() - width; }, 5))
        << toString(bar.frame());
    screenshot("record-bar-docking-hovered.png");
    // Leaving the bar must dock it again, which shows that hovering only brings it back for a
    // while.
    ASSERT_TRUE(driver.movePointer({visible.midX(), visible.midY()}));
    ASSERT_TRUE(waitUntil([&] { return bar.frame().minX() == visible.maxX() - width / 4; }, 5))
        << toString(bar.frame());
    screenshot("record-bar-docked.png");
}

TEST_F(RecordBarX11, TheCountDownCoversTheScreenAndCountsToTheCompletion) {
    SXCountDownWindowController countDown;
    int completions = 0;
    ASSERT_TRUE(showAndWaitExposed(countDown.window()));
    // The counter is captured by reference and so must outlive the count-down's use of the
    // callback; here both last until the end of the test.
    countDown.startCountDownWithCompletion([&] { ++completions; });
    waitKeepingLoop(0.3);
    const Rect frame = countDown.frame();
    EXPECT_EQ(frame, screen.visibleFrame);
    const QImage shown = driver.grabRootWindow();
    // The round plate in the middle.
    const QColor middle = X11Driver::colorAt(shown, {frame.midX() - 60, frame.midY()});
    // The sample lies 60 to the left of the exact centre, still on the plate but clear of what is
    // drawn in the middle.
    EXPECT_TRUE(near(middle, QColor("#FF7B7B"))) << middle.name().toStdString();
    screenshot("count-down.png");
    ASSERT_TRUE(waitUntil([&] { return completions > 0; }, 5));
    // The wait ends once the count is above zero, so this catches a completion that has already
    // run twice by then.
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(countDown.isVisible());
}

}  // namespace
}  // namespace sx::test
