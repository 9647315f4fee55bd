// The X driver against the private X server: input lands where it is sent,
// in screen space with y up; an overlay that lets input through passes a
// click to the window beneath and takes it again when switched back; a
// picture of the root window shows a translucent overlay blended over what
// lies beneath.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/MainLoop.h"
#include "platform/windows/OverlayWindow.h"
#include "tests/support/ClickRecorderWindow.h"
#include "tests/support/X11Driver.h"

namespace sx::test {
namespace {

// Longest wait in seconds; a wait ends as soon as its condition holds.
constexpr double kWait = 5;
constexpr unsigned long kShiftKeysym = 0xffe1;  // XK_Shift_L

// An overlay filled with one colour, alpha included, that records presses.
class TintOverlay : public ClickRecorderWindow {
public:
    explicit TintOverlay(QColor tint) : ClickRecorderWindow(tint) { makeOverlayWindow(this); }
};

// Compares channel by channel and ignores alpha. The tolerance allows for rounding in blending:
// 128 and 131 match, 128 and 132 do not.
bool near(QColor a, QColor b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string text(QColor c) {
    return c.name().toStdString();
}

// Each test gets its own driver, and so its own connection. The driver is built before SetUp()
// runs, also for a test that will skip; without a display it merely stays closed.
class X11DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before the assertion so that a missing display skips the test instead of failing
        // it. Either one keeps the test body from running.
        if (auto why = x11Unavailable()) GTEST_SKIP() << *why;
        ASSERT_TRUE(driver.isOpen()) << driver.error();
    }

    // A recorder window placed at the frame (screen space) and on screen.
    std::unique_ptr<ClickRecorderWindow> plainWindow(const Rect& frame) {
        auto window = std::make_unique<ClickRecorderWindow>(kBlue);
        // Placed before it is shown, so that it is first mapped at its final position.
        setWindowFrameInScreenSpace(window.get(), frame);
        EXPECT_TRUE(showAndWaitExposed(window.get())) << "the plain window was never exposed";
        return window;
    }

    std::unique_ptr<TintOverlay> overlay(const Rect& frame, QColor tint) {
        auto window = std::make_unique<TintOverlay>(tint);
        setWindowFrameInScreenSpace(window.get(), frame);
        EXPECT_TRUE(showAndWaitExposed(window.get())) << "the overlay was never exposed";
        // Puts the overlay on top of the plain window that tests create before it at the same
        // place.
        window->raise();
        return window;
    }

    const QColor kBlue{40, 90, 200};
    // Reaches to x = 520 and y = 540. On a 1080-high screen at scale 1 that is pixel rows 540 to
    // 779.
    const Rect kFrame{200, 300, 320, 240};
    X11Driver driver;
};

TEST_F(X11DriverTest, PointerGoesToScreenSpacePoints) {
    // Exact equality works because whole coordinates survive the trip at scale 1: (10, 10) is sent
    // as pixel (10, 1070) on a 1080-high screen and read back as 1080 - 1070 = 10.
    for (const Point p : {Point{10, 10}, Point{960, 540}, Point{1900, 1070}}) {
        ASSERT_TRUE(driver.movePointer(p));
        const auto at = driver.pointerPosition();
        ASSERT_TRUE(at.has_value());
        EXPECT_EQ(*at, p) << toString(p);
    }
}

TEST_F(X11DriverTest, ButtonsReachThePlainWindowAtTheirPlace) {
    auto window = plainWindow(kFrame);
    // 30 right of the left edge and 40 below the top edge.
    const Point p{kFrame.minX() + 30, kFrame.maxY() - 40};
    struct Case {
        int button;
        Qt::MouseButton expected;
    };
    for (const Case c : {Case{1, Qt::LeftButton}, Case{3, Qt::RightButton}}) {
        // Drops the previous button's events, so that front() below belongs to this click.
        window->clear();
        ASSERT_TRUE(driver.click(p, c.button));
        ASSERT_TRUE(waitUntil([&] { return !window->presses().empty(); }, kWait))
            << "button " << c.button << " never arrived";
        EXPECT_EQ(window->presses().front().button, c.expected);
        // Window coordinates run down from the top edge, so maxY() - 40 on the screen is y = 40
        // here.
        EXPECT_EQ(window->presses().front().local, QPoint(30, 40));
    }
}

TEST_F(X11DriverTest, DragPressesMovesAndReleasesAlongThePath) {
    auto window = plainWindow(kFrame);
    const Point start{kFrame.minX() + 20, kFrame.minY() + 20};
    const Point corner{kFrame.minX() + 120, kFrame.minY() + 20};
    const Point end{kFrame.minX() + 120, kFrame.minY() + 120};
    ASSERT_TRUE(driver.drag({start, corner, end}, 1, 5));
    // The release is the last thing sent, so once it is recorded the press and the moves have come
    // in before it.
    const auto released = [&] {
        for (const auto& e : window->events())
            if (e.type == QEvent::MouseButtonRelease) return true;
        return false;
    };
    ASSERT_TRUE(waitUntil(released, kWait)) << "the drag never ended on the window";
    const auto& events = window->events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().type, QEvent::MouseButtonPress);
    // The start is 20 above the bottom of a 240-high window: 240 - 20 = 220 from the top.
    EXPECT_EQ(events.front().local, QPoint(20, 220));
    EXPECT_EQ(events.back().type, QEvent::MouseButtonRelease);
    // 120 above the bottom is also 240 - 120 = 120 from the top.
    EXPECT_EQ(events.back().local, QPoint(120, 120));
    // Every move lies on the path's two legs. Qt merges moves that queue up,
    // so there may be fewer than the ten sent, never more.
    size_t moves = 0;
    for (const auto& e : events) {
        if (e.type != QEvent::MouseMove) continue;
        ++moves;
        const bool firstLeg = e.local.y() == 220 && e.local.x() >= 20 && e.local.x() <= 120;
        const bool secondLeg = e.local.x() == 120 && e.local.y() >= 120 && e.local.y() <= 220;
        EXPECT_TRUE(firstLeg || secondLeg) << e.local.x() << ", " << e.local.y();
    }
    EXPECT_GE(moves, 1u);
    EXPECT_LE(moves, 10u);
}

TEST_F(X11DriverTest, KeysReachTheActiveWindow) {
    auto window = plainWindow(kFrame);
    // Key events go to the window with the focus, not to the one under the pointer, so the keys
    // may only be sent once the window is active.
    window->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }, kWait));
    ASSERT_TRUE(driver.pressKey(kShiftKeysym));
    ASSERT_TRUE(driver.releaseKey(kShiftKeysym));
    ASSERT_TRUE(waitUntil([&] { return window->events().size() >= 2; }, kWait))
        << "the key never arrived";
    EXPECT_EQ(window->events()[0].type, QEvent::KeyPress);
    EXPECT_EQ(window->events()[0].key, Qt::Key_Shift);
    EXPECT_EQ(window->events()[1].type, QEvent::KeyRelease);
    // Zero is NoSymbol and is turned down before any lookup. The keysym in the next check gets
    // past that and fails because no key code belongs to it.
    EXPECT_FALSE(driver.pressKey(0)) << "no keysym is refused";
    EXPECT_FALSE(driver.pressKey(0x0100ffff)) << "a keysym no key makes is refused";
}

TEST_F(X11DriverTest, ClickGoesThroughAnInputTransparentOverlayAndBack) {
    auto beneath = plainWindow(kFrame);
    auto over = overlay(kFrame, QColor(255, 0, 0, 128));
    // (360, 420), a point that both windows cover.
    const Point p = kFrame.center();

    setTransparentForInput(over.get(), true);
    // The click must wait until the server's input shape has changed; sent earlier, it could still
    // be taken by the overlay.
    ASSERT_TRUE(waitUntil([&] { return !driver.takesInputAt(over->winId(), p); }, kWait))
        << "the overlay's place still takes input";
    ASSERT_TRUE(driver.click(p));
    ASSERT_TRUE(waitUntil([&] { return !beneath->presses().empty(); }, kWait))
        << "the click did not reach the window beneath";
    EXPECT_TRUE(over->presses().empty());
    EXPECT_TRUE(over->isVisible()) << "switching hid the overlay";

    // Forgets the first click, so that the last check sees only whether the second one reached
    // this window too.
    beneath->clear();
    setTransparentForInput(over.get(), false);
    ASSERT_TRUE(waitUntil([&] { return driver.takesInputAt(over->winId(), p); }, kWait))
        << "the overlay's place does not take input again";
    ASSERT_TRUE(driver.click(p));
    ASSERT_TRUE(waitUntil([&] { return !over->presses().empty(); }, kWait))
        << "the overlay did not take the click back";
    EXPECT_TRUE(beneath->presses().empty());
}

TEST_F(X11DriverTest, RootPictureBlendsATranslucentOverlay) {
    auto beneath = plainWindow(kFrame);
    // Half of it is covered by the overlay.
    const Rect covered(kFrame.minX(), kFrame.minY(), kFrame.width() / 2, kFrame.height());
    auto over = overlay(covered, QColor(255, 0, 0, 128));
    const Point inside = covered.center();
    const Point outside{kFrame.maxX() - 20, kFrame.midY()};
    // The overlay's premultiplied red over the blue beneath.
    const double a = 128 / 255.0;
    // With a = 0.502, red is 128 + 40 * 0.498 = 148, green 90 * 0.498 = 45 and blue 200 * 0.498 =
    // 100.
    const QColor blended(int(std::lround(255 * a + kBlue.red() * (1 - a))),
                         int(std::lround(kBlue.green() * (1 - a))),
                         int(std::lround(kBlue.blue() * (1 - a))));
    QImage root;
    // An exposed window need not be composited yet, so a new picture is taken on each try until
    // both points match. `root` keeps the last one for the failure message.
    const bool shows = waitUntil(
        [&] {
            root = driver.grabRootWindow();
            return near(X11Driver::colorAt(root, inside), blended) &&
                   near(X11Driver::colorAt(root, outside), kBlue);
        },
        kWait, 0.05);
    EXPECT_TRUE(shows) << "inside " << text(X11Driver::colorAt(root, inside)) << ", expected "
                       << text(blended) << "; outside " << text(X11Driver::colorAt(root, outside))
                       << ", expected " << text(kBlue);
}

}  // namespace
}  // namespace sx::test
