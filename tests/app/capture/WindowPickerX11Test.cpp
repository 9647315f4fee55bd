// The window picker on the test display, as the user meets it: shown, it has
// the keyboard without a click, so that Escape ends it at once, and its
// delegate hears that nothing was picked.

#include <gtest/gtest.h>

#include <QApplication>
#include <QWindow>

#include <X11/keysym.h>

#include <memory>
#include <vector>

#include "app/capture/SXSelectWindowController/SXSelectWindowController.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/windows/OverlayWindow.h"
#include "tests/support/ClickRecorderWindow.h"
#include "tests/support/X11Driver.h"

namespace sx::test {
namespace {

constexpr double kWait = 5;

// Picks and cancels are collected rather than kept as flags, so a report sent twice shows up as a
// count of 2 instead of passing unnoticed.
struct PickerDelegate : SXSelectWindowControllerDelegate {
    void selectWindowControllerDidSelectFrame(SXSelectWindowController&,
                                              const Rect& frame) override {
        frames.push_back(frame);
    }
    void selectWindowControllerDidCancel(SXSelectWindowController&) override { ++cancels; }
    std::vector<Rect> frames;
    int cancels = 0;
};

// The picker is handed the address of the delegate held here. Each test keeps its picker in a
// local variable, which is destroyed before the fixture and so before the delegate.
class WindowPickerX11 : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the bodies can use the driver
        // without asking again whether there is a display.
        if (auto why = x11Unavailable()) GTEST_SKIP() << *why;
        ASSERT_TRUE(driver.isOpen()) << driver.error();
    }
    std::unique_ptr<SXSelectWindowController> openPicker() {
        PickerWindowOptions options;
        options.frame = Screens::shared().deepestScreen().frame;
        auto picker = makeSelectWindow(&delegate, options);
        picker->showWindow();
        return picker;
    }
    // The release is sent only if the press went through; a false result means that one of the two
    // failed.
    bool pressEscape() { return driver.pressKey(XK_Escape) && driver.releaseKey(XK_Escape); }

    X11Driver driver;
    PickerDelegate delegate;
};

TEST_F(WindowPickerX11, EscapeRightAfterShowingEndsThePickerAndTellsTheDelegate) {
    // Another window of ours had the keyboard before, as the settings bar's
    // neighbours do.
    ClickRecorderWindow before;
    setWindowFrameInScreenSpace(&before, {100, 100, 300, 200});
    ASSERT_TRUE(showAndWaitExposed(&before));
    before.activateWindow();
    // Waiting until this window really is active makes the later check mean something: the picker
    // then has to take the keyboard from another window, not just find it free.
    ASSERT_TRUE(waitUntil([&] { return before.isActiveWindow(); }, kWait));

    auto picker = openPicker();
    ASSERT_TRUE(showAndWaitExposed(picker->window()));
    ASSERT_TRUE(waitUntil([&] { return picker->window()->isActiveWindow(); }, kWait))
        << "the picker did not take the keyboard; active: "
        << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className()
                                         : "none")
        << " focus window: "
        << (QGuiApplication::focusWindow() ? QGuiApplication::focusWindow()->title().toStdString()
                                           : std::string("none"));
    ASSERT_TRUE(pressEscape());
    ASSERT_TRUE(waitUntil([&] { return !picker->isVisible(); }, kWait)) << "Escape did not end it";
    // The count is read without a further wait, so the delegate must have been told by the time
    // the picker is seen hidden.
    EXPECT_EQ(delegate.cancels, 1);
    EXPECT_TRUE(delegate.frames.empty());
    // Told once, whatever closes the window afterwards.
    picker->close();
    // Destroying the picker after closing it covers both ways a second cancel could be sent; the
    // delegate is still alive to count it.
    picker.reset();
    EXPECT_EQ(delegate.cancels, 1);
}

TEST_F(WindowPickerX11, OtherKeysLeaveThePickerUp) {
    auto picker = openPicker();
    ASSERT_TRUE(showAndWaitExposed(picker->window()));
    ASSERT_TRUE(waitUntil([&] { return picker->window()->isActiveWindow(); }, kWait));
    ASSERT_TRUE(driver.pressKey(XK_Return) && driver.releaseKey(XK_Return));
    ASSERT_TRUE(driver.pressKey(XK_a) && driver.releaseKey(XK_a));
    // A picker that stays up gives no event to wait for, so the keys get a fixed time to arrive
    // before the state is read.
    waitKeepingLoop(0.3);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(delegate.cancels, 0);
}

}  // namespace
}  // namespace sx::test
