// The modifier watcher against real X key events sent through XTest.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/ModifierWatcher.h"
#include "platform/windows/OverlayWindow.h"
#include "tests/support/ClickRecorderWindow.h"
#include "tests/support/X11Driver.h"

namespace sx {
namespace {

constexpr double kWait = 5;
constexpr unsigned long kShift = 0xffe1;    // XK_Shift_L
constexpr unsigned long kControl = 0xffe3;  // XK_Control_L

class ModifierWatcherX11 : public ::testing::Test {
protected:
    // A skip or a failed assert here keeps the test body from running, so a test can rely on an
    // open driver, a hidden window and a subscribed watcher.
    void SetUp() override {
        if (auto why = test::x11Unavailable()) GTEST_SKIP() << *why;
        ASSERT_TRUE(driver.isOpen()) << driver.error();
        window = std::make_unique<test::ClickRecorderWindow>();
        setWindowFrameInScreenSpace(window.get(), Rect(100, 100, 200, 150));
        watcher = std::make_unique<ModifierWatcher>();
        // delivered records what the watcher announces, while sees() reads its current state.
        // token is declared after watcher, so it is destroyed first.
        token = watcher->subscribe([this](Qt::KeyboardModifiers m) { delivered.push_back(m); });
    }

    // googletest calls this after a failed assert too, so a test that stops with Shift down still
    // gets it released.
    void TearDown() override {
        // No key stays down for the next test.
        driver.releaseKey(kShift);
        driver.releaseKey(kControl);
    }

    // Key events go to the window with the keyboard focus, so a key pressed before this wait ends
    // could go elsewhere.
    void activate() {
        ASSERT_TRUE(test::showAndWaitExposed(window.get()));
        window->activateWindow();
        ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }, kWait))
            << "the window never became active";
    }

    // Compares the whole set: with Shift and Control both down, waiting for Shift alone times out.
    bool sees(Qt::KeyboardModifiers m) {
        return waitUntil([&] { return watcher->modifiers() == m; }, kWait);
    }

    test::X11Driver driver;
    std::unique_ptr<test::ClickRecorderWindow> window;
    std::unique_ptr<ModifierWatcher> watcher;
    ModifierSubscription token;
    std::vector<Qt::KeyboardModifiers> delivered;
};

TEST_F(ModifierWatcherX11, KeysOfTheActiveWindowChangeTheModifiers) {
    activate();
    ASSERT_TRUE(driver.pressKey(kShift));
    ASSERT_TRUE(sees(Qt::ShiftModifier));
    ASSERT_TRUE(driver.pressKey(kControl));
    ASSERT_TRUE(sees(Qt::ShiftModifier | Qt::ControlModifier));
    // Shift goes up while Control is still held, so one modifier must go and the other stay.
    ASSERT_TRUE(driver.releaseKey(kShift));
    ASSERT_TRUE(sees(Qt::ControlModifier));
    ASSERT_TRUE(driver.releaseKey(kControl));
    ASSERT_TRUE(sees(Qt::NoModifier));
    // Four key changes must give exactly four deliveries; a repeated or missing one changes the
    // vector.
    EXPECT_EQ(delivered, (std::vector<Qt::KeyboardModifiers>{
                             Qt::ShiftModifier, Qt::ShiftModifier | Qt::ControlModifier,
                             Qt::ControlModifier, Qt::NoModifier}));
}

// Shift goes down while none of our windows has the keyboard: no event of
// ours carries it, and becoming active is when we learn of it.
TEST_F(ModifierWatcherX11, ActivationAsksTheSystemForKeysHeldMeanwhile) {
    // The window spans x 100 to 300, so at x 1800 the pointer is not over it when it appears.
    ASSERT_TRUE(driver.movePointer({1800, 1000}));
    ASSERT_TRUE(driver.pressKey(kShift));
    activate();
    ASSERT_TRUE(sees(Qt::ShiftModifier)) << "activation did not ask the system";
    ASSERT_TRUE(driver.releaseKey(kShift));
    ASSERT_TRUE(sees(Qt::NoModifier));
}

}  // namespace
}  // namespace sx
