// Input reports of a listed tablet into event records: pen proximity, moves,
// drags and buttons, the hot-cell state, the switch and ring report, and the
// mouse report.

#include "tests/tabletservice/device/TabletFixture.h"

#include "tests/support/WarningCapture.h"

namespace sx::test {
namespace {

namespace T = TabletEventType;

// Each test connects a fake 1000 by 1000 tablet, feeds raw byte reports to the device layer in
// order, and compares the events that land in the sink and the cell runs that land in the
// delegate. The layer keeps pen range, held buttons, ring position and pointer between reports, so
// the order of reports matters and one report can yield no event or several. Tests that loop over
// cases therefore bring the pen or ring back to a known state and clear the recorded results
// before the next case counts.
class PenInputTest : public TabletFixture {
protected:
    // The base set-up has to run first because connect() needs its layer. If connecting fails, the
    // fatal assertion stops SetUp and the test body does not run, so no test dereferences a null
    // tablet.
    void SetUp() override {
        TabletFixture::SetUp();
        tablet = connect(FakeTablet::make(1000, 1000, 3, 1023, 2540));
        ASSERT_NE(tablet, nullptr);
        // What the default layout gives: tip left, side buttons right and
        // other; the active area the whole tablet.
        tablet->ButtonMap[0] = 1;
        tablet->ButtonMap[1] = 3;
        tablet->ButtonMap[2] = 5;
        tablet->ActiveRect = tablet->AvalibleRect = {0, 0, 1000, 1000};
        // The mapping follows the rectangles, so it is updated after they are set. The expected
        // positions below rest on it: tablet x 500 becomes 960 (times 1.92) and y 250 becomes 270
        // (times 1.08).
        UpdateMappingRect(*tablet);
    }
    // Events are in the sink as soon as this returns, so a test can check between two calls. State
    // carries over from one call to the next just as it does within one.
    void feed(const std::vector<std::vector<uint8_t>>& reports) {
        for (const auto& r : reports) layer->OnInputReport(*tablet, r);
    }
    std::vector<int32_t> types() const { return sink.types(); }
    // Needs at least one recorded event, since back() on an empty vector is undefined.
    const TabletEvent& last() const { return sink.events.back(); }

    CTabletDevice* tablet = nullptr;
};

// Bits of the first argument of penReport, combined with |. The tip bit is governed by
// ButtonMap[0] and the side bit by ButtonMap[1]; kOut marks the report with which the pen leaves
// range.
constexpr uint8_t kOut = 0x40;
constexpr uint8_t kTip = 0x01;
constexpr uint8_t kSide = 0x02;

// A button pressed on the report right after the pen came into range first
// moves the pointer to the pen.
struct SequenceCase {
    const char* name;
    uint8_t buttonFunction;  // of the side button
    std::vector<std::vector<uint8_t>> reports;
    std::vector<int32_t> types;
};

// The first report in range yields Proximity alone, even though it has a position; the move comes
// with the second report, also at an unchanged point. After that a report at the same point adds
// no move, which is why the tip-down at 10,10 gives just LeftDown.
TEST_F(PenInputTest, PenReportsBecomeTheirEvents) {
    const SequenceCase cases[] = {
        {"hover enters, moves and leaves",
         3,
         {penReport(0, 10, 10, 0), penReport(0, 20, 20, 0), penReport(kOut, 20, 20, 0)},
         {T::Proximity, T::Moved, T::Proximity}},
        {"tip down, drag, up",
         3,
         {penReport(0, 10, 10, 0), penReport(0, 10, 10, 0), penReport(kTip, 10, 10, 300),
          penReport(kTip, 30, 30, 400), penReport(0, 30, 30, 0)},
         {T::Proximity, T::Moved, T::LeftDown, T::LeftDragged, T::LeftUp}},
        {"side button as the right button",
         3,
         {penReport(0, 10, 10, 0), penReport(kSide, 10, 10, 0), penReport(kSide, 40, 10, 0),
          penReport(0, 40, 10, 0)},
         {T::Proximity, T::Moved, T::RightDown, T::RightDragged, T::RightUp}},
        {"side button as a double click",
         2,
         {penReport(0, 10, 10, 0), penReport(kSide, 10, 10, 0), penReport(0, 10, 10, 0)},
         {T::Proximity, T::Moved, T::LeftDown, T::LeftUp, T::LeftDown, T::LeftUp}},
        {"side button without a function",
         0,
         {penReport(0, 10, 10, 0), penReport(kSide, 10, 10, 0), penReport(0, 10, 10, 0)},
         {T::Proximity, T::Moved}},
    };
    for (const SequenceCase& c : cases) {
        sink.events.clear();
        // Set while the pen is out of range and no button is held, so a press and its release are
        // always read with the same function.
        tablet->ButtonMap[1] = c.buttonFunction;
        feed(c.reports);
        EXPECT_EQ(types(), c.types) << c.name;
        // Takes the pen out of range so that the next case starts with its own Proximity. The
        // event this adds is dropped by the clear at the top of the loop.
        feed({penReport(kOut, 0, 0, 0)});
    }
}

TEST_F(PenInputTest, RecordsCarryTheTabletPointAndScaledPressure) {
    feed({penReport(0, 500, 250, 0), penReport(0, 500, 250, 0), penReport(kTip, 500, 250, 1023)});
    // Fatal on a mismatch, because the lines below index the events and std::get throws if a
    // record holds another kind of data.
    ASSERT_EQ(types(), (std::vector<int32_t>{T::Proximity, T::Moved, T::LeftDown}));

    const auto& proximity = std::get<TabletProximityData>(sink.events[0].data);
    EXPECT_EQ(proximity.vendorID, 0x2179);
    EXPECT_EQ(proximity.tabletID, 0x0055);
    // The device number is the system tablet number plus the pointer type: 0x1100 + 1 here, and
    // 0x1103 for the eraser, type 3, in a later test.
    EXPECT_EQ(proximity.deviceID, 0x1101);
    EXPECT_EQ(proximity.systemTabletID, 0x1100);
    EXPECT_EQ(proximity.vendorPointerType, 0x802);
    EXPECT_EQ(proximity.capabilityMask, 0x447u);
    EXPECT_EQ(proximity.pointerType, 1);
    EXPECT_EQ(proximity.enterProximity, 1);

    const TabletEvent& move = sink.events[1];
    EXPECT_EQ(move.options, TabletEventOptions::SetCursorPosition);
    EXPECT_EQ(move.x, 960);
    EXPECT_EQ(move.y, 270);
    const auto& moved = std::get<TabletMoveData>(move.data);
    // The first move counts its delta from 0,0, so it equals the position. The point inside the
    // record stays in tablet units, 500 and 250, while x and y are in screen units.
    EXPECT_EQ(moved.dx, 960);
    EXPECT_EQ(moved.dy, 270);
    EXPECT_EQ(moved.subType, 1);
    EXPECT_EQ(moved.point.x, 500);
    EXPECT_EQ(moved.point.y, 250);

    const auto& down = std::get<TabletButtonData>(last().data);
    EXPECT_EQ(down.eventNum, 1);
    // Full pressure, 1023, is scaled to two ranges in the same record: 255 in the button data and
    // 65535 in the tablet point.
    EXPECT_EQ(down.pressure, 255);
    EXPECT_EQ(down.point.pressure, 65535);
    EXPECT_EQ(down.point.buttons, 1);
    EXPECT_EQ(down.point.deviceID, 0x1101);
}

// The leaving report still has both button bits set, yet both releases must come out, and before
// the Proximity, so that a receiver never sees a button held by an absent pen.
TEST_F(PenInputTest, ButtonsHeldWhenThePenLeavesAreReleasedFirst) {
    feed({penReport(0, 10, 10, 0), penReport(0, 10, 10, 0), penReport(kTip, 10, 10, 500),
          penReport(kTip | kSide, 10, 10, 500)});
    ASSERT_EQ(types(), (std::vector<int32_t>{T::Proximity, T::Moved, T::LeftDown, T::RightDown}));
    sink.events.clear();
    // The pen is lifted away with both still pressed: the last report
    // before leaving range may carry them or not.
    feed({penReport(kOut | kTip | kSide, 10, 10, 0)});
    EXPECT_EQ(types(), (std::vector<int32_t>{T::LeftUp, T::RightUp, T::Proximity}));
    EXPECT_EQ(std::get<TabletProximityData>(last().data).enterProximity, 0);

    // Back in range nothing is still held.
    sink.events.clear();
    // The second report moves from 10 to 12. Had the layer kept a button as held, this would come
    // out as a drag instead of a plain move.
    feed({penReport(0, 10, 10, 0), penReport(0, 12, 10, 0)});
    EXPECT_EQ(types(), (std::vector<int32_t>{T::Proximity, T::Moved}));
}

TEST_F(PenInputTest, ATipDownOnEnteringIsPostedWithTheNextReport) {
    feed({penReport(kTip, 500, 500, 400)});
    EXPECT_EQ(types(), (std::vector<int32_t>{T::Proximity}));
    // The second report gives Moved and LeftDown together, the third the drag, the fourth the
    // release. Event 2 is the LeftDown, and its 960,540 is tablet point 500,500.
    feed({penReport(kTip, 500, 500, 400), penReport(kTip, 510, 500, 400),
          penReport(0, 510, 500, 0)});
    // The pointer first goes where the pen is, then the button goes down
    // there.
    EXPECT_EQ(types(), (std::vector<int32_t>{T::Proximity, T::Moved, T::LeftDown, T::LeftDragged,
                                             T::LeftUp}));
    EXPECT_EQ(sink.events[2].x, 960);
    EXPECT_EQ(sink.events[2].y, 540);
}

// Covers two ways to the eraser: the eraser end of the pen, seen on entering range, and a side
// button with function 7, which flips the pointer while the pen stays in range.
TEST_F(PenInputTest, TheEraserEndAndTheEraserToggleChangeThePointer) {
    tablet->ButtonMap[1] = 7;
    delegate.hitTest = [](CTabletDevice&, PenSample& s, int32_t changed) {
        // Testing the changed bits as well as the held ones keeps the cell hit on the release
        // report, where the side bit is already 0 in s.buttons but set in changed.
        return ((s.buttons | changed) & kSide) ? 0x200001 : 0;
    };
    feed({penReport(0x08, 10, 10, 0)});  // eraser end
    EXPECT_EQ(std::get<TabletProximityData>(last().data).pointerType, 3);
    EXPECT_EQ(std::get<TabletProximityData>(last().data).deviceID, 0x1103);
    feed({penReport(kOut, 10, 10, 0), penReport(0, 10, 10, 0)});
    sink.events.clear();

    // The toggle runs when the button is let go: out, flip, in again.
    feed({penReport(kSide, 10, 10, 0)});
    EXPECT_TRUE(sink.events.empty());
    feed({penReport(0, 10, 10, 0)});
    ASSERT_EQ(types(), (std::vector<int32_t>{T::Proximity, T::Proximity}));
    // The leaving record still carries the old pointer type, 1, and the entering one the new type,
    // 3, so the two match the pen that goes and the one that comes.
    EXPECT_EQ(std::get<TabletProximityData>(sink.events[0].data).pointerType, 1);
    EXPECT_EQ(std::get<TabletProximityData>(sink.events[1].data).pointerType, 3);
    EXPECT_EQ(layer->EraserMode(), 1);
    EXPECT_EQ(delegate.eraserModeChanged, 1);
}

// An edge cell along the top of the tablet and the drawing area below it.
TEST_F(PenInputTest, EdgeCellsRunOnReleaseWhereTheTipWentDown) {
    delegate.hitTest = [](CTabletDevice&, PenSample& s, int32_t) {
        if (s.y >= 100) return 0;
        return s.x < 500 ? 0x20000 : 0x20001;  // Top cells 0 and 1
    };
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> reports;
        std::vector<std::string> cells;
        std::vector<int32_t> types;
    };
    const Case cases[] = {
        {"down and up in one cell",
         {penReport(0, 100, 50, 0), penReport(kTip, 100, 50, 300), penReport(0, 100, 50, 0)},
         {"Top 0 2"},
         {}},
        {"down in one cell, up in another",
         {penReport(0, 100, 50, 0), penReport(kTip, 100, 50, 300), penReport(kTip, 700, 50, 300),
          penReport(0, 700, 50, 0)},
         {},
         {}},
        {"dragged from the drawing area into a cell",
         {penReport(kTip, 100, 500, 300), penReport(kTip, 100, 50, 300), penReport(0, 100, 50, 0)},
         {},
         {T::LeftDown, T::LeftDragged, T::LeftUp}},
    };
    for (const Case& c : cases) {
        // Two reports use up the Proximity and the first move, so that after the clear only the
        // events of the case itself remain.
        feed({penReport(0, 100, 600, 0), penReport(0, 100, 600, 0)});  // hover in the area
        sink.events.clear();
        delegate.cells.clear();
        feed(c.reports);
        EXPECT_EQ(delegate.cells, c.cells) << c.name;
        EXPECT_EQ(types(), c.types) << c.name;
        feed({penReport(kOut, 0, 0, 0)});
    }
}

TEST_F(PenInputTest, ButtonCellsRunOnPressAndRelease) {
    tablet->ButtonMap[1] = 8;
    delegate.hitTest = [](CTabletDevice&, PenSample& s, int32_t changed) {
        if (changed & kSide) return 0x100001;
        // The sample is passed by reference, so clearing the bit here changes what the layer goes
        // on with: the held side button no longer counts, and the move to 20,10 is a plain one.
        s.buttons &= ~kSide;
        return 0;
    };
    // The last report leaves range with the side bit still set. The cell gets its release all the
    // same, which is the fourth entry, ahead of the closing Proximity.
    feed({penReport(0, 10, 10, 0), penReport(kSide, 10, 10, 0), penReport(kSide, 20, 10, 0),
          penReport(0, 20, 10, 0), penReport(kSide, 20, 10, 0),
          penReport(kOut | kSide, 20, 10, 0)});
    EXPECT_EQ(delegate.cells, (std::vector<std::string>{"Buttons 1 1", "Buttons 1 0", "Buttons 1 1",
                                                        "Buttons 1 0"}));
    // The button is no pointer button: the pen moved without a drag.
    EXPECT_EQ(types(), (std::vector<int32_t>{T::Proximity, T::Moved, T::Proximity}));
}

TEST_F(PenInputTest, SwitchesAndRingsRunTheirCells) {
    tablet->dwSwitches = 3;
    // Builds report 6: the number, then a 32-bit word with its lowest byte first. Bit n of the
    // word is switch n, and the top two bits are the ring.
    const auto word = [](uint32_t w) {
        return std::vector<uint8_t>{6, uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16),
                                    uint8_t(w >> 24)};
    };
    struct Case {
        const char* name;
        uint8_t ring1;
        uint8_t reversed;
        std::vector<uint32_t> words;
        std::vector<std::string> cells;
    };
    // The ring bits step through 00, 01, 11 going forward and 00, 10, 11 going back. Two steps run
    // one cell, and a repeated 11 adds none. Reversing swaps cells 0 and 1. With 0x80 set in the
    // ring byte, the two bits act as separate buttons, 10 running cell 0 and 01 running cell 1.
    const Case cases[] = {
        {"switch 2 pressed and let go", 0, 0, {0x4, 0x0}, {"Switches 2 1", "Switches 2 0"}},
        {"switch 5 is beyond the tablet's three", 0, 0, {0x20, 0x0}, {}},
        {"ring turned two steps forward",
         1,
         0,
         {0x40000000, 0xC0000000, 0xC0000000},
         {"Scroller 0 2"}},
        {"the same turn reversed", 1, 1, {0x40000000, 0xC0000000}, {"Scroller 1 2"}},
        {"ring turned two steps back", 1, 0, {0x80000000, 0xC0000000}, {"Scroller 1 2"}},
        {"ring as two buttons",
         0x81,
         0,
         {0x80000000, 0x0, 0x40000000},
         {"Scroller 0 2", "Scroller 1 2"}},
    };
    for (const Case& c : cases) {
        tablet->bScroller1 = c.ring1;
        tablet->bScrollDir = c.reversed;
        // Puts switches and ring bits back to 0. Going there from 11 may itself count as ring
        // movement or run a cell, so the accumulator and the recorded cells are cleared after it,
        // not before.
        feed({word(0)});
        tablet->ringAccumulator = 0;
        delegate.cells.clear();
        for (const uint32_t w : c.words) feed({word(w)});
        EXPECT_EQ(delegate.cells, c.cells) << c.name;
    }
}

TEST_F(PenInputTest, MouseReportsMoveAcceleratedFromTheCursor) {
    // The cursor answer is fixed at 100,100, so each case starts from there and the moves do not
    // add up.
    layer->SetCursorQuery([] { return std::make_optional(std::pair<int32_t, int32_t>{100, 100}); });
    struct Case {
        int8_t dx;
        int8_t dy;
        int16_t x;
        int16_t y;
    };
    // Each axis is scaled by its own size. In x, 3 stays 3, 8 becomes 12 and 10 becomes 15 (times
    // 1.5), and 13 becomes 39 (times 3). In y, 6 stays 6, while 7 becomes 21 and 10 becomes 30
    // (times 3).
    const Case cases[] = {
        {10, 10, 115, 130}, {13, 6, 139, 106}, {-8, -7, 88, 79}, {3, 0, 103, 100}};
    for (const Case& c : cases) {
        sink.events.clear();
        // The bytes are report number, buttons, dx, dy and wheel. Negative steps go in as two's
        // complement, so -8 is sent as 0xF8.
        feed({{8, 0, uint8_t(c.dx), uint8_t(c.dy), 0}});
        ASSERT_EQ(types(), (std::vector<int32_t>{T::Moved})) << int(c.dx);
        EXPECT_EQ(last().x, c.x) << int(c.dx);
        EXPECT_EQ(last().y, c.y) << int(c.dx);
        EXPECT_EQ(last().options, TabletEventOptions::SetCursorAndPostAsDevice);
    }
    sink.events.clear();
    // The middle report both moves and turns the wheel with the button held, so it yields two
    // events, the drag before the scroll.
    feed({{8, 1, 0, 0, 0}, {8, 1, 4, 0, uint8_t(-2)}, {8, 0, 0, 0, 0}});
    EXPECT_EQ(types(),
              (std::vector<int32_t>{T::LeftDown, T::LeftDragged, T::ScrollWheel, T::LeftUp}));
    EXPECT_EQ(std::get<TabletButtonData>(sink.events[0].data).click, 1);
    EXPECT_EQ(std::get<TabletScrollData>(sink.events[2].data).deltaAxis1, -2);
    // Nothing moved, nothing turned, no button changed: nothing posted.
    sink.events.clear();
    feed({{8, 0, 0, 0, 0}});
    EXPECT_TRUE(sink.events.empty());
}

TEST_F(PenInputTest, KeysCarryTheStoredCodeAtThePointer) {
    // The second report is needed: the first only brings the pen into range, and the second moves
    // the pointer to 960,540, where both key events are expected.
    feed({penReport(0, 500, 500, 0), penReport(0, 500, 500, 0)});
    sink.events.clear();
    layer->PostKey(*tablet, 0x37, true);
    layer->PostKey(*tablet, 0x37, false);
    const std::vector<TabletEvent> expected = {{T::KeyDown, 960, 540, 0, TabletKeyData{0x37, 0}},
                                               {T::KeyUp, 960, 540, 0, TabletKeyData{0x37, 0}}};
    EXPECT_EQ(sink.events, expected);
}

TEST_F(PenInputTest, ShortAndUnknownReportsAreDroppedAndSaidOnce) {
    WarningCapture warnings;
    // Two of these are short forms of report 7, yet just one warning may name it. The set also
    // holds an unknown number, 9, and an empty report, which has no number byte to read.
    feed({{7, 0, 10, 0, 10, 0, 0}, {7, 0, 10}, {8, 1, 2}, {6}, {9, 1, 2, 3, 4, 5, 6, 7, 8}, {}});
    EXPECT_TRUE(sink.events.empty());
    EXPECT_EQ(warnings.count("report 7"), 1u);
    EXPECT_EQ(warnings.count("report 8"), 1u);
    EXPECT_EQ(warnings.count("report 6"), 1u);
}

TEST_F(PenInputTest, ALayerNotStartedIgnoresReports) {
    layer->ShutdownDevices();
    // This device is built directly instead of through connect(). In a running layer a first pen
    // report gives a Proximity, so an empty sink shows that the report was ignored.
    CTabletDevice loose(9, 0x2000, &layer->Displays());
    loose.MaxPressure = 1023;
    layer->OnInputReport(loose, penReport(0, 1, 1, 0));
    EXPECT_TRUE(sink.events.empty());
}

}  // namespace
}  // namespace sx::test
