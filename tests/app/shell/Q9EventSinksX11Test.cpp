// The writing board's road into the desktop, end to end on the private X
// server: board reports through the pen state machine and the system sink
// (XTest) reach a plain window as a press where the pen landed, moves and a
// release.

#include <gtest/gtest.h>

#include <QEvent>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "app/shell/Q9HardwareService/DataHandler.h"
#include "app/shell/Q9HardwareService/Q9EventSinks.h"
#include "platform/MainLoop.h"
#include "platform/input/XTestPointerInjector.h"
#include "platform/windows/OverlayWindow.h"
#include "tests/support/ClickRecorderWindow.h"
#include "tests/support/FakeClock.h"
#include "tests/support/X11Driver.h"

namespace sx {
namespace {

constexpr double kWait = 5;
// The board maps onto 420 by 296 points from (100, 100): a board unit is a
// hundredth of a point, and board y runs down from the top at y 396.
const Rect kMapping(100, 100, 420, 296);
const Rect kWindow(150, 150, 300, 200);

std::array<uint8_t, 12> pen(uint8_t status, uint16_t x, uint16_t y, uint16_t p = 3000) {
    return {8,          status,
            uint8_t(x), uint8_t(x >> 8),
            uint8_t(y), uint8_t(y >> 8),
            uint8_t(p), uint8_t(p >> 8),
            0,          0,
            0,          0};
}

// Screen space to the window's top-left coordinates.
QPoint local(Point p) {
    return QPoint(int(p.x - kWindow.minX()), int(kWindow.maxY() - p.y));
}

TEST(Q9EventSinksX11, ABoardStrokeReachesTheWindowUnderThePen) {
    if (auto why = test::x11Unavailable()) GTEST_SKIP() << *why;
    test::X11Driver driver;
    ASSERT_TRUE(driver.isOpen()) << driver.error();
    std::string why;
    auto injector = XTestPointerInjector::create(&why);
    ASSERT_TRUE(injector) << why;
    SystemQ9Events sink(std::move(injector));
    FakeClock clock;
    DataHandler handler({&sink, &clock, [] { return kMapping; }, [] { return false; }, nullptr});

    test::ClickRecorderWindow window;
    setWindowFrameInScreenSpace(&window, kWindow);
    ASSERT_TRUE(test::showAndWaitExposed(&window));
    ASSERT_TRUE(driver.movePointer({1500, 900}));
    window.clear();

    // Board (12000, 14800) is screen (220, 248); the stroke ends at (280, 218).
    handler.handleTabletData(pen(0x80, 12000, 14800));
    handler.handleTabletData(pen(0x81, 12000, 14800));
    handler.handleTabletData(pen(0x81, 15000, 16300));
    handler.handleTabletData(pen(0x81, 18000, 17800));
    handler.handleTabletData(pen(0x80, 18000, 17800));
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto& e = window.events();
            return !e.empty() && e.back().type == QEvent::MouseButtonRelease;
        },
        kWait))
        << "the window saw no release";

    const auto& events = window.events();
    const auto press = std::find_if(events.begin(), events.end(), [](const auto& e) {
        return e.type == QEvent::MouseButtonPress;
    });
    ASSERT_NE(press, events.end());
    EXPECT_EQ(press->local, local({220, 248}));
    EXPECT_TRUE(std::any_of(press, events.end(),
                            [](const auto& e) { return e.type == QEvent::MouseMove; }));
    EXPECT_EQ(events.back().local, local({280, 218}));
    EXPECT_EQ(sink.droppedEvents(), 0u);
}

}  // namespace
}  // namespace sx
