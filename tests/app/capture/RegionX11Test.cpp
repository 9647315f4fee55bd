// The region window and the window picker on the test display, driven by
// synthesized pointer input: a corner dragged and the centre circle
// dragged, read back from the window's frame and from the red outline on the
// screen; a click inside the region going through to the window beneath; the
// picker outlining a window under the pointer and handing its frame over on
// a click. With SX_SCREENSHOT_DIR set, both are saved as the screen shows them.

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>

#include <cstdlib>
#include <memory>
#include <vector>

#include "app/capture/SXRectangleWindowController/SXRectangleView.h"
#include "app/capture/SXRectangleWindowController/SXRectangleWindowController.h"
#include "app/capture/SXSelectWindowController/SXSelectWindowController.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/windows/OverlayWindow.h"
#include "tests/support/ClickRecorderWindow.h"
#include "tests/support/X11Driver.h"

namespace sx::test {
namespace {

const QColor kOutline("#FF7B7B");

bool near(const QColor& a, const QColor& b, int tolerance = 12) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

class RegionX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = x11Unavailable()) GTEST_SKIP() << *why;
        ASSERT_TRUE(driver.isOpen()) << driver.error();
        screen = Screens::shared().deepestScreen();
    }

    void screenshot(const char* name) {
        const char* dir = std::getenv("SX_SCREENSHOT_DIR");
        if (!dir || !*dir) return;
        QDir().mkpath(QString::fromLocal8Bit(dir));
        const QImage root = driver.grabRootWindow();
        ASSERT_FALSE(root.isNull());
        EXPECT_TRUE(root.save(QString::fromLocal8Bit(dir) + "/" + name));
    }

    // Opens the region window the way the coordinator does.
    std::unique_ptr<RectangleWindow> openRegion(const Rect& region) {
        auto window = makeRectangleWindow();
        window->showWindow();
        window->makeKeyAndOrderFront();
        window->updateWindowFrame(window->appropriateRectFromRect(region));
        return window;
    }

    X11Driver driver;
    ScreenInfo screen;
};

TEST_F(RegionX11, CornerAndCentreDragsResizeAndMoveTheRegion) {
    auto window = openRegion({200, 200, 400, 300});
    auto& controller = static_cast<SXRectangleWindowController&>(*window);
    ASSERT_TRUE(showAndWaitExposed(controller.window()));
    ASSERT_TRUE(waitUntil([&] { return window->frame() == Rect(192, 192, 416, 316); }, 5))
        << toString(window->frame());

    // The top-right handle, dragged up and to the right.
    ASSERT_TRUE(driver.drag({{604, 504}, {650, 530}, {704, 554}}));
    ASSERT_TRUE(waitUntil([&] { return window->frame() == Rect(192, 192, 512, 362); }, 5))
        << toString(window->frame());
    EXPECT_EQ(window->assignFrame(), Rect(200, 200, 496, 346));
    EXPECT_EQ(controller.coordinatelabel()->text().toStdString(),
              RectangleRegionGeometry::sizeLabelText({496, 346}, screen.scale));

    // The outline is drawn on the screen along the new right edge, and the
    // inside shows what lies beneath.
    ASSERT_TRUE(waitUntil(
        [&] {
            return near(X11Driver::colorAt(driver.grabRootWindow(), {192 + 512 - 4, 300}),
                        kOutline);
        },
        5));
    EXPECT_FALSE(near(X11Driver::colorAt(driver.grabRootWindow(), {400, 300}), kOutline));
    screenshot("region-window.png");

    // The centre circle moves the window; the region keeps its size.
    const Point centre = window->frame().center();
    ASSERT_TRUE(
        driver.drag({centre, {centre.x - 30, centre.y - 20}, {centre.x - 60, centre.y - 40}}));
    ASSERT_TRUE(waitUntil([&] { return window->frame() == Rect(132, 152, 512, 362); }, 5))
        << toString(window->frame());
    EXPECT_EQ(window->assignFrame(), Rect(140, 160, 496, 346));

    // Against the left and bottom edges, the move stops there.
    const Point c2 = window->frame().center();
    ASSERT_TRUE(driver.drag({c2, {c2.x - 200, c2.y - 200}, {c2.x - 400, c2.y - 400}}));
    ASSERT_TRUE(waitUntil(
        [&] {
            return window->frame().origin == Point{0, 0};
        },
        5))
        << toString(window->frame());
    EXPECT_EQ(window->assignFrame(), Rect(8, 8, 496, 346));
}

TEST_F(RegionX11, TheInsideLetsClicksThroughAndALockedWindowAllOfThem) {
    ClickRecorderWindow beneath;
    setWindowFrameInScreenSpace(&beneath, {150, 150, 500, 400});
    ASSERT_TRUE(showAndWaitExposed(&beneath));
    auto window = openRegion({200, 200, 400, 300});
    auto& controller = static_cast<SXRectangleWindowController&>(*window);
    ASSERT_TRUE(showAndWaitExposed(controller.window()));
    waitKeepingLoop(0.2);

    ASSERT_TRUE(driver.click({260, 260}));
    EXPECT_TRUE(waitUntil([&] { return beneath.presses().size() == 1; }, 5));

    // The centre circle takes the click while the region may move ...
    const Point centre = window->frame().center();
    ASSERT_TRUE(driver.click(centre));
    waitKeepingLoop(0.3);
    EXPECT_EQ(beneath.presses().size(), 1u);
    // ... and no longer once recording locked it.
    window->setForbidEdit(true);
    ASSERT_TRUE(driver.click(centre));
    EXPECT_TRUE(waitUntil([&] { return beneath.presses().size() == 2; }, 5));
    const Rect before = window->frame();
    ASSERT_TRUE(driver.drag(
        {{before.maxX() - 4, before.maxY() - 4}, {before.maxX() + 80, before.maxY() + 60}}));
    waitKeepingLoop(0.3);
    EXPECT_EQ(window->frame(), before);
}

struct RecordingDelegate : SXSelectWindowControllerDelegate {
    void selectWindowControllerDidSelectFrame(SXSelectWindowController&,
                                              const Rect& frame) override {
        frames.push_back(frame);
    }
    std::vector<Rect> frames;
};

TEST_F(RegionX11, ThePickerOutlinesTheWindowUnderThePointerAndHandsItOver) {
    ClickRecorderWindow target;
    const Rect targetFrame{300, 250, 420, 260};
    setWindowFrameInScreenSpace(&target, targetFrame);
    ASSERT_TRUE(showAndWaitExposed(&target));

    RecordingDelegate delegate;
    PickerWindowOptions options;
    options.frame = screen.frame;
    auto picker = makeSelectWindow(&delegate, options);
    picker->showWindow();
    ASSERT_TRUE(showAndWaitExposed(picker->window()));
    waitKeepingLoop(0.2);

    const Rect expected = targetFrame.offsetBy(-screen.frame.minX(), -screen.frame.minY());
    ASSERT_TRUE(driver.movePointer({310, 260}));
    ASSERT_TRUE(driver.movePointer({500, 380}));
    ASSERT_TRUE(waitUntil(
        [&] {
            SXRectangleView* outline = picker->rectangleView();
            if (!outline) return false;
            const QRect g = outline->geometry();
            return Rect(g.x(), picker->window()->height() - g.bottom() - 1, g.width(),
                        g.height()) == expected;
        },
        5));
    ASSERT_TRUE(waitUntil(
        [&] {
            return near(X11Driver::colorAt(driver.grabRootWindow(), {targetFrame.minX() + 4, 380}),
                        kOutline, 40);
        },
        5));
    screenshot("window-picker.png");

    // Off the window, no outline.
    ASSERT_TRUE(driver.movePointer({100, 100}));
    ASSERT_TRUE(waitUntil([&] { return picker->rectangleView() == nullptr; }, 5));

    ASSERT_TRUE(driver.movePointer({500, 380}));
    ASSERT_TRUE(waitUntil([&] { return picker->rectangleView() != nullptr; }, 5));
    ASSERT_TRUE(driver.click({500, 380}));
    ASSERT_TRUE(waitUntil([&] { return !delegate.frames.empty(); }, 5));
    EXPECT_EQ(delegate.frames, std::vector<Rect>{expected});
    EXPECT_FALSE(picker->isVisible());
    EXPECT_TRUE(target.presses().empty()) << "the click belongs to the picker";
}

}  // namespace
}  // namespace sx::test
