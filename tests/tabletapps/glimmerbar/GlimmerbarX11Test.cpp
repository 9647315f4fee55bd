// The indicator on a real X server: it shows centred 108 points above the
// bottom of the main display, a click on it reaches the window beneath (it
// never takes input), and it is gone from the screen once it has faded. A
// picture of the screen with it goes to SX_SCREENSHOT_DIR when it is set.

#include <gtest/gtest.h>

#include <QWindow>

#include <cstdlib>

#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "tabletapps/glimmerbar/GLBWindow.h"
#include "tests/support/ClickRecorderWindow.h"
#include "tests/support/X11Driver.h"

namespace sx {
namespace {

TEST(GlimmerbarX11, TheIndicatorShowsLetsClicksThroughAndFades) {
    if (auto why = test::x11Unavailable()) GTEST_SKIP() << *why;
    test::X11Driver driver;
    ASSERT_TRUE(driver.isOpen()) << driver.error();
    const ScreenInfo main = Screens::shared().mainScreen();
    const double width = main.frame.size.width;
    const double height = main.frame.size.height;

    // A window beneath, over the whole lower part of the screen.
    test::ClickRecorderWindow below(QColor(240, 240, 240));
    below.setGeometry(0, int(height) - 400, int(width), 400);
    below.show();
    ASSERT_TRUE(
        waitUntil([&] { return below.isVisible() && below.windowHandle()->isExposed(); }, 10));

    GLBWindow indicator;
    indicator.showScreenIndicator(std::nullopt, IndicatorMode::Eraser);
    ASSERT_TRUE(waitUntil([&] { return indicator.windowHandle()->isExposed(); }, 10));
    waitKeepingLoop(0.15);  // painted, and still before the fade's first tick
    const QImage screen = driver.grabRootWindow();
    ASSERT_FALSE(screen.isNull());
    if (const char* dir = std::getenv("SX_SCREENSHOT_DIR"); dir && *dir) {
        EXPECT_TRUE(screen.save(QString(dir) + "/glimmerbar-indicator-x11.png"));
    }

    // Its dark backdrop near its lower-left corner, in screen space.
    const double left = double((int(width) - GLBWindow::kPictureWidth) / 2);
    const QColor inside =
        test::X11Driver::colorAt(screen, {left + 16, double(GLBWindow::kBottomOffset) + 16});
    EXPECT_LT(inside.lightness(), 100) << inside.name().toStdString();
    const QColor outside = test::X11Driver::colorAt(screen, {left - 20, 60});
    EXPECT_GT(outside.lightness(), 200) << outside.name().toStdString();

    // A click on it lands on the window beneath.
    below.clear();
    ASSERT_TRUE(driver.click({left + GLBWindow::kPictureWidth / 2.0,
                              GLBWindow::kBottomOffset + GLBWindow::kHeight / 2.0}));
    EXPECT_TRUE(waitUntil([&] { return !below.presses().empty(); }, 5))
        << "the indicator took the click";

    ASSERT_TRUE(waitUntil([&] { return !indicator.isVisible(); }, 5));
    waitKeepingLoop(0.1);
    const QColor after = test::X11Driver::colorAt(
        driver.grabRootWindow(), {left + 16, double(GLBWindow::kBottomOffset) + 16});
    EXPECT_GT(after.lightness(), 200) << "the faded indicator is still on the screen";
}

}  // namespace
}  // namespace sx
