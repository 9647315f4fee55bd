// Overlay windows against the private X server with its compositing
// manager: where clicks go, what the screen shows, and the keyboard.

#include <gtest/gtest.h>

#include <QPainter>
#include <QWindow>

#include <cstdlib>
#include <memory>

#include "platform/MainLoop.h"
#include "platform/windows/OverlayWindow.h"
#include "tests/support/ClickRecorderWindow.h"
#include "tests/support/WarningCapture.h"
#include "tests/support/X11Driver.h"

namespace sx {
namespace {

using test::ClickRecorderWindow;
using test::X11Driver;

constexpr double kWait = 5;
const QColor kBeneath(40, 90, 200);
// Alpha 128 is about one half. Over kBeneath it gives about (148, 45, 100), far enough from (40,
// 90, 200) for near() to tell them apart.
const QColor kTint(255, 0, 0, 128);

// An overlay that paints its left half only, in a translucent colour, and
// records the presses it gets.
class HalfPaintedOverlay : public ClickRecorderWindow {
public:
    HalfPaintedOverlay() : ClickRecorderWindow(kTint) { makeOverlayWindow(this); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Source mode stores the colour with its alpha instead of blending it into the buffer, so
        // the left half has the same tint however often it is painted. The base paintEvent is not
        // called, since the right half must stay unpainted.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRect(0, 0, width() / 2, height()), kTint);
    }
};

// Compares red, green and blue but not alpha. The tolerance absorbs rounding in the compositing.
bool near(QColor a, QColor b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

class OverlayX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = test::x11Unavailable()) GTEST_SKIP() << *why;
        ASSERT_TRUE(driver.isOpen()) << driver.error();
        // Shown before any overlay exists, so that overlays made later can be raised above it.
        beneath = std::make_unique<ClickRecorderWindow>(kBeneath);
        setWindowFrameInScreenSpace(beneath.get(), kFrame);
        ASSERT_TRUE(test::showAndWaitExposed(beneath.get()));
    }

    std::unique_ptr<ClickRecorderWindow> overlayAt(const Rect& frame, bool transparentFirst) {
        auto window = std::make_unique<ClickRecorderWindow>(kTint);
        makeOverlayWindow(window.get());
        // Set after the overlay flags and before the first show, so click-through has to reach the
        // native window when it is made.
        if (transparentFirst) setTransparentForInput(window.get(), true);
        setWindowFrameInScreenSpace(window.get(), frame);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(test::showAndWaitExposed(window.get()));
        window->raise();
        return window;
    }

    // Clicks at p and waits until one of the windows has the press.
    void clickAndWait(Point p, ClickRecorderWindow* expected) {
        // Without clearing, a press from an earlier click would end the wait at once. It also
        // means that a caller who then checks the other window for emptiness is asking about this
        // click.
        beneath->clear();
        if (over) over->clear();
        ASSERT_TRUE(driver.click(p));
        ASSERT_TRUE(waitUntil([&] { return !expected->presses().empty(); }, kWait))
            << "the press did not reach the "
            << (expected == beneath.get() ? "window beneath" : "overlay");
    }

    const Rect kFrame{300, 200, 400, 300};
    X11Driver driver;
    std::unique_ptr<ClickRecorderWindow> beneath;
    std::unique_ptr<ClickRecorderWindow> over;
};

TEST_F(OverlayX11, ACompositingManagerRunsOnTheTestDisplay) {
    EXPECT_TRUE(hasCompositingManager()) << "scripts/test starts xcompmgr with Xvfb";
}

TEST_F(OverlayX11, ClickThroughSetBeforeTheWindowIsShown) {
    over = overlayAt(kFrame, true);
    // Both windows have the same frame, so the press can reach the lower one just by passing
    // through the overlay.
    clickAndWait(kFrame.center(), beneath.get());
    EXPECT_TRUE(over->presses().empty());
}

// Qt gives a window that takes input again an input area of its size at
// that moment; a board that grows afterwards would let clicks through the
// area it gained.
TEST_F(OverlayX11, TakingInputAgainCoversTheWindowAfterItGrows) {
    // The small frame ends at (400, 280), while newPart is (670, 470). The click therefore lands
    // in area the window gained after it began to take input again.
    const Rect small(kFrame.minX(), kFrame.minY(), 100, 80);
    over = overlayAt(small, true);
    setTransparentForInput(over.get(), false);
    setWindowFrameInScreenSpace(over.get(), kFrame);
    // The frame must have reached its new size before the click, or the press would properly
    // belong to the window beneath.
    ASSERT_TRUE(waitUntil([&] { return windowFrameInScreenSpace(over.get()) == kFrame; }, kWait));
    const Point newPart{kFrame.maxX() - 30, kFrame.maxY() - 30};
    clickAndWait(newPart, over.get());
    EXPECT_TRUE(beneath->presses().empty());
}

TEST_F(OverlayX11, SwitchingKeepsTheSameWindowOnScreen) {
    over = overlayAt(kFrame, false);
    const WId id = over->winId();
    // The window beneath, the overlay and the window beneath again get the click in turn, while
    // the id stays the same and the window stays exposed.
    for (const bool transparent : {true, false, true}) {
        setTransparentForInput(over.get(), transparent);
        clickAndWait(kFrame.center(), transparent ? beneath.get() : over.get());
        EXPECT_EQ(over->winId(), id);
        EXPECT_TRUE(over->windowHandle()->isExposed());
    }
}

TEST_F(OverlayX11, TakesTheKeyboard) {
    over = overlayAt(kFrame, false);
    over->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return over->isActiveWindow(); }, kWait))
        << "the overlay never became the active window";
}

TEST_F(OverlayX11, UnpaintedPartsShowWhatLiesBeneath) {
    auto overlay = std::make_unique<HalfPaintedOverlay>();
    setWindowFrameInScreenSpace(overlay.get(), kFrame);
    ASSERT_TRUE(test::showAndWaitExposed(overlay.get()));
    overlay->raise();
    // The overlay paints x 300 to 500, so x 340 is tinted and x 660 is not.
    const Point painted{kFrame.minX() + 40, kFrame.midY()};
    const Point unpainted{kFrame.maxX() - 40, kFrame.midY()};
    const double a = kTint.alpha() / 255.0;
    // Tint times alpha plus background times the rest. kTint has no green or blue, so those
    // channels keep just the background's share.
    const QColor blended(int(std::lround(255 * a + kBeneath.red() * (1 - a))),
                         int(std::lround(kBeneath.green() * (1 - a))),
                         int(std::lround(kBeneath.blue() * (1 - a))));
    QImage shot;
    const bool shows = waitUntil(
        [&] {
            shot = grabDesktop(kFrame);
            const auto at = [&](Point p) {
                // Image rows count down from the top while screen y goes up: y 350 under a maxY of
                // 500 is row 150.
                return shot.pixelColor(int(p.x - kFrame.minX()), int(kFrame.maxY() - p.y));
            };
            // The null test comes first, so at() never reads from an empty image. The grab is
            // repeated because the compositing manager may draw after the window is exposed.
            return !shot.isNull() && near(at(painted), blended) && near(at(unpainted), kBeneath);
        },
        kWait, 0.05);
    EXPECT_TRUE(shows);
}

// A window already on screen is made again with an alpha channel.
TEST_F(OverlayX11, AWindowShownFirstBecomesTranslucentToo) {
    auto window = std::make_unique<ClickRecorderWindow>(kTint);
    setWindowFrameInScreenSpace(window.get(), kFrame);
    ASSERT_TRUE(test::showAndWaitExposed(window.get()));
    // Started after the first show, so just the conversion's own warnings count. The front() below
    // is evaluated when the check fails, so an empty list is never asked for its first line.
    test::WarningCapture warnings;
    makeOverlayWindow(window.get());
    EXPECT_TRUE(warnings.lines().empty()) << warnings.lines().front();
    // The handle is fetched on each poll, because the conversion may have replaced the native
    // window it had before.
    ASSERT_TRUE(waitUntil([&] { return window->windowHandle()->isExposed(); }, kWait));
    window->raise();
    const double a = kTint.alpha() / 255.0;
    const QColor blended(int(std::lround(255 * a + kBeneath.red() * (1 - a))),
                         int(std::lround(kBeneath.green() * (1 - a))),
                         int(std::lround(kBeneath.blue() * (1 - a))));
    QColor seen;
    EXPECT_TRUE(waitUntil(
        [&] {
            // Read through the driver rather than grabDesktop(), so this test does not depend on
            // the function that others check.
            seen = X11Driver::colorAt(driver.grabRootWindow(), kFrame.center());
            return near(seen, blended);
        },
        kWait, 0.05))
        << "shows " << seen.name().toStdString() << ", expected " << blended.name().toStdString()
        << "; alpha " << window->windowHandle()->format().alphaBufferSize();
}

TEST_F(OverlayX11, GrabDesktopIsTheRootWindowsPicture) {
    const Rect covered(kFrame.minX(), kFrame.minY(), 200, 300);
    over = overlayAt(covered, false);
    // The area spans x 250 to 550 and y 180 to 380. It takes in the bare screen, the overlay up to
    // x 500 and the window beneath after it, so the comparison covers different contents.
    const Rect area(kFrame.minX() - 50, kFrame.minY() - 20, 300, 200);
    // Both read once the compositing manager has drawn the overlay.
    ASSERT_TRUE(waitUntil(
        [&] {
            // If the overlay were drawn between the two grabs below, they would differ for that
            // reason alone.
            return !near(X11Driver::colorAt(driver.grabRootWindow(), covered.center()), kBeneath);
        },
        kWait, 0.05));
    const QImage grabbed = grabDesktop(area);
    const QImage root = driver.grabRootWindow();
    ASSERT_EQ(grabbed.size(), QSize(300, 200));
    EXPECT_EQ(grabbed.devicePixelRatio(), 1.0);
    int differing = 0;
    for (int y = 0; y < grabbed.height(); ++y)
        for (int x = 0; x < grabbed.width(); ++x) {
            // The half steps aim at pixel centres: row 0 under a top edge of 380 is y 379.5.
            const Point p{area.minX() + x + 0.5, area.maxY() - y - 0.5};
            // Counts mismatches, so a bad grab gives one failure with a number instead of up to
            // 60,000.
            differing += grabbed.pixel(x, y) != X11Driver::colorAt(root, p).rgb();
        }
    EXPECT_EQ(differing, 0);
}

TEST_F(OverlayX11, GrabDesktopBeyondTheScreenIsBlack) {
    const QImage root = driver.grabRootWindow();
    // The first 100 columns are on the screen and the last 100 beyond its right edge, so column
    // 150 must be black. Column 50 is root.width() - 50, and row 25 is y 150 - 25 = 125.
    const Rect area(root.width() - 100, 100, 200, 50);
    const QImage grabbed = grabDesktop(area);
    ASSERT_EQ(grabbed.size(), QSize(200, 50));
    EXPECT_EQ(grabbed.pixelColor(150, 25), QColor(Qt::black));
    EXPECT_EQ(grabbed.pixel(50, 25), X11Driver::colorAt(root, {root.width() - 50.0, 125}).rgb());
}

TEST_F(OverlayX11, GrabDesktopOffEveryScreenIsBlackNotRefused) {
    test::WarningCapture warnings;
    // Unlike an empty rectangle, this one has pixels to return, so it yields an image and no
    // warning.
    const QImage grabbed = grabDesktop(Rect(-500, -500, 20, 20));
    ASSERT_FALSE(grabbed.isNull());
    EXPECT_EQ(grabbed.pixelColor(10, 10), QColor(Qt::black));
    EXPECT_TRUE(warnings.lines().empty());
}

}  // namespace
}  // namespace sx
