// XTest against the private X server: a stroke posted in screen space
// reaches a plain window as a press where the pen landed, moves and a
// release, even when the pointer was somewhere else before.

#include <gtest/gtest.h>

#include <QEvent>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/input/PointerInjector.h"
#include "platform/input/XTestPointerInjector.h"
#include "platform/windows/OverlayWindow.h"
#include "tests/support/ClickRecorderWindow.h"
#include "tests/support/X11Driver.h"

namespace sx {
namespace {

constexpr double kWait = 5;
// The window's frame in screen space: its top edge is at y 400.
const Rect kFrame(200, 200, 300, 200);

class XTestInjector : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = test::x11Unavailable()) GTEST_SKIP() << *why;
        ASSERT_TRUE(driver.isOpen()) << driver.error();
        std::string why;
        injector = XTestPointerInjector::create(&why);
        ASSERT_TRUE(injector) << why;
        window = std::make_unique<test::ClickRecorderWindow>();
        setWindowFrameInScreenSpace(window.get(), kFrame);
        ASSERT_TRUE(test::showAndWaitExposed(window.get()));
    }
    void TearDown() override {
        if (injector) (void)injector->post({PointerAction::Release, {900, 900}});
    }

    // Screen space to the window's top-left coordinates.
    static QPoint local(Point p) {
        return QPoint(int(p.x - kFrame.minX()), int(kFrame.maxY() - p.y));
    }
    bool sawRelease() const {
        const auto& e = window->events();
        return std::any_of(e.begin(), e.end(),
                           [](const auto& x) { return x.type == QEvent::MouseButtonRelease; });
    }

    test::X11Driver driver;
    std::unique_ptr<XTestPointerInjector> injector;
    std::unique_ptr<test::ClickRecorderWindow> window;
};

TEST_F(XTestInjector, AStrokeStartsWhereThePenLandedNotWhereThePointerWas) {
    // The pointer rests far from where the pen will land.
    ASSERT_TRUE(driver.movePointer({1500, 900}));
    ASSERT_TRUE(waitUntil([&] { return driver.pointerPosition() == Point{1500, 900}; }, kWait));
    window->clear();

    const Point down{250, 260};
    const std::vector<Point> drags{{280, 280}, {320, 300}, {350, 320}};
    ASSERT_TRUE(injector->post({PointerAction::Press, down, 0, PointerButton::Left}));
    for (Point p : drags) ASSERT_TRUE(injector->post({PointerAction::Drag, p, 0.5}));
    ASSERT_TRUE(injector->post({PointerAction::Release, drags.back(), 0, PointerButton::Left}));
    ASSERT_TRUE(waitUntil([&] { return sawRelease(); }, kWait)) << "the window saw no release";

    const auto& events = window->events();
    const auto press = std::find_if(events.begin(), events.end(), [](const auto& e) {
        return e.type == QEvent::MouseButtonPress;
    });
    ASSERT_NE(press, events.end()) << "the window saw no press";
    EXPECT_EQ(press->button, Qt::LeftButton);
    EXPECT_EQ(press->local, local(down));
    // Nothing of the pointer's old place reached the window before the press.
    for (auto e = events.begin(); e != press; ++e)
        EXPECT_EQ(e->local, local(down)) << "an event before the press was elsewhere";

    std::vector<QPoint> moves;
    for (auto e = press; e != events.end(); ++e)
        if (e->type == QEvent::MouseMove) moves.push_back(e->local);
    ASSERT_FALSE(moves.empty()) << "the drags reached the window as no move";
    EXPECT_EQ(moves.back(), local(drags.back()));
    EXPECT_EQ(events.back().type, QEvent::MouseButtonRelease);
    EXPECT_EQ(events.back().local, local(drags.back()));
    EXPECT_EQ(driver.pointerPosition(), drags.back());
}

TEST_F(XTestInjector, HoverMovesThePointerWithoutPressing) {
    window->setMouseTracking(true);
    window->clear();
    const Point p{300, 350};
    ASSERT_TRUE(injector->post({PointerAction::Move, p, 0.2}));
    ASSERT_TRUE(waitUntil([&] { return driver.pointerPosition() == p; }, kWait));
    ASSERT_TRUE(waitUntil([&] { return !window->events().empty(); }, kWait));
    EXPECT_TRUE(window->presses().empty());
    EXPECT_EQ(window->events().back().local, local(p));
}

}  // namespace
}  // namespace sx
