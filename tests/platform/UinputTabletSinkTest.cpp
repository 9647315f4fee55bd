// What the tablet service's records become on the pen, mouse and keyboard
// devices, checked through the translator; and the devices themselves where
// the machine has a writable /dev/uinput (skips otherwise).

#include <gtest/gtest.h>

#include <linux/input.h>
#include <unistd.h>

#include "platform/input/UinputTabletSink.h"

namespace sx {
namespace {

namespace Type = TabletEventType;
using D = TabletEvdevDevice;

// The pointer type picks the tool: the tests below expect BTN_TOOL_PEN for 1 and BTN_TOOL_RUBBER
// for 3. On entering, the position becomes the first ABS_X and ABS_Y; leaving writes none.
TabletEvent proximity(bool enter, uint8_t pointerType, int16_t x = 0, int16_t y = 0) {
    TabletProximityData p;
    p.enterProximity = enter;
    p.pointerType = pointerType;
    return {Type::Proximity, x, y, 0, p};
}
TabletEvent move(int32_t type, int16_t x, int16_t y, uint16_t pressure) {
    TabletMoveData m;
    m.point.pressure = pressure;
    return {type, x, y, TabletEventOptions::SetCursorPosition, m};
}
TabletEvent penButton(int32_t type, int16_t x, int16_t y, uint16_t pressure) {
    TabletButtonData b;
    b.point.pressure = pressure;
    return {type, x, y, 0, b};
}
TabletEvent mouse(int32_t type, int16_t x, int16_t y, TabletEventData data = TabletNoData{}) {
    return {type, x, y, TabletEventOptions::SetCursorAndPostAsDevice, data};
}
TabletEvent key(int32_t type, uint16_t code) {
    return {type, 0, 0, 0, TabletKeyData{code, 0}};
}

// The translator is taken by reference and keeps its state between calls, so a second run
// continues where the first stopped. Comparing the joined writes with a whole list also catches
// extra or misordered ones.
std::vector<TabletEvdevWrite> run(TabletEvdevTranslator& t, const std::vector<TabletEvent>& in) {
    std::vector<TabletEvdevWrite> out;
    for (const TabletEvent& e : in) {
        const auto w = t.translate(e);
        out.insert(out.end(), w.begin(), w.end());
    }
    return out;
}

constexpr TabletEvdevWrite syn(D d) {
    return {d, EV_SYN, SYN_REPORT, 0};
}

TEST(TabletEvdevTranslator, APenStrokeIsAnAbsolutePenOverTheDisplayUnion) {
    // Displays left of the main one: the union starts at -1920.
    TabletEvdevTranslator t({-1920, 0, 1920, 1080});
    const auto writes =
        run(t, {proximity(true, 1, -1000, 10), move(Type::Moved, -1000, 10, 0),
                penButton(Type::LeftDown, -1000, 10, 30000), move(Type::LeftDragged, 5, 20, 40000),
                penButton(Type::LeftUp, 5, 20, 0), proximity(false, 1, 5, 20)});
    // Positions are counted from the union's left edge: -1000 + 1920 = 920 and 5 + 1920 = 1925.
    // Pressure passes through unscaled and comes before BTN_TOUCH in its report. The press and the
    // lift write no position, as the move before each has already done so.
    const std::vector<TabletEvdevWrite> expected = {
        {D::Pen, EV_ABS, ABS_X, 920},
        {D::Pen, EV_ABS, ABS_Y, 10},
        {D::Pen, EV_KEY, BTN_TOOL_PEN, 1},
        syn(D::Pen),
        {D::Pen, EV_ABS, ABS_X, 920},
        {D::Pen, EV_ABS, ABS_Y, 10},
        {D::Pen, EV_ABS, ABS_PRESSURE, 0},
        syn(D::Pen),
        {D::Pen, EV_ABS, ABS_PRESSURE, 30000},
        {D::Pen, EV_KEY, BTN_TOUCH, 1},
        syn(D::Pen),
        {D::Pen, EV_ABS, ABS_X, 1925},
        {D::Pen, EV_ABS, ABS_Y, 20},
        {D::Pen, EV_ABS, ABS_PRESSURE, 40000},
        syn(D::Pen),
        {D::Pen, EV_ABS, ABS_PRESSURE, 0},
        {D::Pen, EV_KEY, BTN_TOUCH, 0},
        syn(D::Pen),
        {D::Pen, EV_ABS, ABS_PRESSURE, 0},
        {D::Pen, EV_KEY, BTN_TOOL_PEN, 0},
        syn(D::Pen),
    };
    EXPECT_EQ(writes, expected);
}

TEST(TabletEvdevTranslator, TheEraserIsItsOwnToolAndLeavingLetsGoOfButtons) {
    TabletEvdevTranslator t({0, 0, 1920, 1080});
    // Only sets up the state, a pen in proximity with its barrel button held, so its writes are
    // dropped.
    run(t, {proximity(true, 1), penButton(Type::RightDown, 0, 0, 0)});
    // The toggle: the pen leaves with its button held, the eraser comes.
    const auto writes = run(t, {proximity(false, 1), proximity(true, 3, 7, 8)});
    // The held button is let go in the same report that takes the pen away, as no button-up record
    // follows to lift it. The eraser then arrives in a report of its own, so the two tools are not
    // present together.
    const std::vector<TabletEvdevWrite> expected = {
        {D::Pen, EV_KEY, BTN_STYLUS, 0},      {D::Pen, EV_ABS, ABS_PRESSURE, 0},
        {D::Pen, EV_KEY, BTN_TOOL_PEN, 0},    syn(D::Pen),
        {D::Pen, EV_ABS, ABS_X, 7},           {D::Pen, EV_ABS, ABS_Y, 8},
        {D::Pen, EV_KEY, BTN_TOOL_RUBBER, 1}, syn(D::Pen),
    };
    EXPECT_EQ(writes, expected);
}

TEST(TabletEvdevTranslator, MouseReportsMoveTheRelativeMouse) {
    TabletEvdevTranslator t({0, 0, 1920, 1080});
    TabletButtonData click;
    click.click = 1;
    const auto writes =
        run(t, {mouse(Type::Moved, 100, 100), mouse(Type::Moved, 115, 130),
                mouse(Type::LeftDown, 115, 130, click), mouse(Type::LeftDragged, 112, 130),
                mouse(Type::ScrollWheel, 112, 130, TabletScrollData{-2, 0, 0}),
                mouse(Type::LeftUp, 112, 130, click)});
    // The first move writes nothing, having no earlier position to measure from. The next gives
    // 115 - 100 = 15 and 130 - 100 = 30, and the drag gives 112 - 115 = -3 with no REL_Y, because
    // y stays at 130.
    const std::vector<TabletEvdevWrite> expected = {
        {D::Mouse, EV_REL, REL_X, 15},
        {D::Mouse, EV_REL, REL_Y, 30},
        syn(D::Mouse),
        {D::Mouse, EV_KEY, BTN_LEFT, 1},
        syn(D::Mouse),
        {D::Mouse, EV_REL, REL_X, -3},
        syn(D::Mouse),
        {D::Mouse, EV_REL, REL_WHEEL, -2},
        syn(D::Mouse),
        {D::Mouse, EV_KEY, BTN_LEFT, 0},
        syn(D::Mouse),
    };
    EXPECT_EQ(writes, expected);
}

TEST(TabletEvdevTranslator, StoredKeyCodesBecomeLinuxKeys) {
    struct Case {
        uint16_t stored;
        int evdev;
    };
    // Stored code 0 is a real key, so -1 and not 0 says that there is no Linux key. 0xFFFF is the
    // largest value a stored code can have.
    const Case cases[] = {{0x00, KEY_A},         {0x08, KEY_C},       {0x37, KEY_LEFTCTRL},
                          {0x38, KEY_LEFTSHIFT}, {0x3A, KEY_LEFTALT}, {0x3B, KEY_LEFTMETA},
                          {0x7A, KEY_F1},        {0x24, KEY_ENTER},   {0x0A, -1},
                          {0xFFFF, -1}};
    for (const Case& c : cases) EXPECT_EQ(linuxKeyCode(c.stored), c.evdev) << c.stored;

    TabletEvdevTranslator t;
    // 0x37 goes down and is not let go, which leaves it for releaseAll below. The 0x0A pair must
    // not leave even an empty report behind.
    const auto writes =
        run(t, {key(Type::KeyDown, 0x37), key(Type::KeyDown, 0x08), key(Type::KeyUp, 0x08),
                key(Type::KeyDown, 0x0A), key(Type::KeyUp, 0x0A)});
    const std::vector<TabletEvdevWrite> expected = {
        {D::Keyboard, EV_KEY, KEY_LEFTCTRL, 1}, syn(D::Keyboard),
        {D::Keyboard, EV_KEY, KEY_C, 1},        syn(D::Keyboard),
        {D::Keyboard, EV_KEY, KEY_C, 0},        syn(D::Keyboard),
    };
    EXPECT_EQ(writes, expected);
    // The key without a Linux key is dropped and named once.
    EXPECT_EQ(t.takeUnknownKeys(), std::vector<uint16_t>{0x0A});
    // Taking the list empties it, so the same key press is not handed out twice.
    EXPECT_TRUE(t.takeUnknownKeys().empty());
    // Whatever is still down goes up when the devices go.
    const auto released = t.releaseAll();
    EXPECT_EQ(released, (std::vector<TabletEvdevWrite>{{D::Keyboard, EV_KEY, KEY_LEFTCTRL, 0},
                                                       syn(D::Keyboard)}));
    // releaseAll also forgets what it let go, so a second call has nothing to write.
    EXPECT_TRUE(t.releaseAll().empty());
}

TEST(UinputTabletSink, MakesItsDevicesAndMakesThemAgainForNewDisplays) {
    if (::access("/dev/uinput", W_OK) != 0)
        GTEST_SKIP() << "needs a writable /dev/uinput to make the pen, mouse and keyboard";
    std::string error;
    auto sink = UinputTabletSink::create("/dev/uinput", {0, 0, 1920, 1080}, &error);
    ASSERT_TRUE(sink) << error;
    for (const D d : {D::Pen, D::Mouse, D::Keyboard}) EXPECT_FALSE(sink->devnode(d).empty());
    const std::string before = sink->devnode(D::Pen);
    sink->post(proximity(true, 1, 10, 10));
    sink->post(penButton(Type::LeftDown, 10, 10, 30000));
    // The change comes while the pen is in proximity and touching, in the middle of a stroke.
    sink->displaysChanged({0, 0, 3840, 1080});
    EXPECT_FALSE(sink->devnode(D::Pen).empty());
    // 3000 lies past the old width of 1920 and inside the new 3840. The post only has to go
    // through, as nothing is read back.
    sink->post(proximity(true, 1, 3000, 10));
}

}  // namespace
}  // namespace sx
