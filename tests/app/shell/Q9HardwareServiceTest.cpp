/*
 * Feeds raw 12-byte board reports to DataHandler and checks what comes out on each of its ways:
 * mouse events, note points or key notifications. A report is decoded first; a pen report then
 * runs through a state machine that compares it with the one before, so the order of reports in a
 * test matters as much as their content. The writing flag decides whether the pen moves the
 * pointer, in screen points, or writes into a note, in board units. Board bundles the handler with
 * recording doubles and a clock that the test moves by hand, so click counting does not depend on
 * real time.
 */
#include <gtest/gtest.h>

#include <any>
#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "app/shell/Q9HardwareService/DataHandler.h"
#include "platform/NotificationCenter.h"
#include "platform/Screens.h"
#include "tests/support/FakeClock.h"
#include "tests/support/WarningCapture.h"

using namespace sx;
using namespace std::chrono_literals;

namespace {

// Builds a pen report: identifier 8, the status, then x, y and pressure with the low byte first,
// and four unused bytes. An x of 0x1234 is stored as 0x34, 0x12.
std::array<uint8_t, 12> penBytes(uint8_t status, uint16_t x, uint16_t y, uint16_t p = 0) {
    return {8,
            status,
            uint8_t(x & 0xff),
            uint8_t(x >> 8),
            uint8_t(y & 0xff),
            uint8_t(y >> 8),
            uint8_t(p & 0xff),
            uint8_t(p >> 8),
            0,
            0,
            0,
            0};
}

// Keeps each event in the order posted. types() reduces them to their kinds, for tests where the
// sequence matters and not the coordinates.
class RecordingEvents final : public OSXEvents {
public:
    void post(const Q9MouseEvent& event) override { events.push_back(event); }
    std::vector<Q9EventType> types() const {
        std::vector<Q9EventType> t;
        for (const auto& e : events) t.push_back(e.type);
        return t;
    }
    std::vector<Q9MouseEvent> events;
};

// Writes the three kinds of point into one list, tagged d, m and u, so a test can check their
// order across kinds as well as their values.
class RecordingNoteWriter final : public Q9NoteWriter {
public:
    void addMouseDownPoint(Point p, int pressure) override { calls.push_back({'d', p, pressure}); }
    void addMouseMovePoint(Point p, int pressure) override { calls.push_back({'m', p, pressure}); }
    void addMouseUpPoint(Point p, int pressure) override { calls.push_back({'u', p, pressure}); }
    struct Call {
        char kind;
        Point point;
        int pressure;
        // Lets whole lists of calls be compared with one EXPECT_EQ; kind, point and pressure must
        // all match.
        friend bool operator==(const Call&, const Call&) = default;
    };
    std::vector<Call> calls;
};

// A board mapped onto a 1440 by 900 screen at the origin: board unit
// (21000, 14800) is the screen's centre.
struct Board {
    Board() = default;
    // The two lambdas read frame and writing at the time of each report, so a test may change them
    // after the Board is built. They capture this, and the handler holds pointers to sibling
    // members, so a Board must stay where it was made and not be copied or moved.
    DataHandler handler{
        {&events, &clock, [this] { return frame; }, [this] { return writing; }, &writer}};
    // The defaults put the pen at the centre of the screen. Repeating a status without coordinates
    // therefore keeps the pen still, and no moves or drags mix into the expected events.
    void pen(uint8_t status, uint16_t x = 21000, uint16_t y = 14800, uint16_t p = 4000) {
        const auto bytes = penBytes(status, x, y, p);
        handler.handleTabletData(bytes);
    }
    Rect frame{0, 0, 1440, 900};
    bool writing = false;
    RecordingEvents events;
    RecordingNoteWriter writer;
    FakeClock clock;
};

using T = Q9EventType;

}  // namespace

TEST(Q9BoardReport, DecodesPenAndKeyReportsAndRefusesTheRestWithAWarning) {
    const auto pen = penBytes(0x83, 0x1234, 0x5678, 8191);
    const auto decoded = Q9BoardReport::decode(pen);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::get<Q9PenReport>(decoded->content),
              (Q9PenReport{Q9PenStatus::Barrel1TipDown, 0x1234, 0x5678, 8191}));

    // The mask sits in bytes 4 and 5, low byte first: 0x00, 0x10 gives 0x1000. The 0xff bytes
    // around it would show up in the result if the decoder read from the wrong place.
    std::array<uint8_t, 12> key{8, 0xE0, 0xff, 0xff, 0x00, 0x10, 0, 0, 0xff, 0xff, 0xff, 0xff};
    const auto keyReport = Q9BoardReport::decode(key);
    ASSERT_TRUE(keyReport);
    EXPECT_EQ(std::get<Q9KeyReport>(keyReport->content).mask, 0x1000u);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* warning;
    };
    std::vector<uint8_t> longer(pen.begin(), pen.end());
    longer.push_back(0);
    // Length, identifier and status are each broken in turn. The expected text tells the reasons
    // apart, so a report refused for the wrong reason fails too.
    const std::vector<Case> refused{
        {"13 bytes", longer, "13 bytes"},
        {"11 bytes", std::vector<uint8_t>(pen.begin(), pen.end() - 1), "11 bytes"},
        {"empty", {}, "0 bytes"},
        {"another identifier", {9, 0x81, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "identifier 9"},
        {"unlisted status", {8, 0x86, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "Non-standard protocol."},
        {"status 0x7f", {8, 0x7f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "Non-standard protocol."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        test::WarningCapture warnings;
        EXPECT_FALSE(Q9BoardReport::decode(c.bytes));
        EXPECT_TRUE(warnings.contains(c.warning));
    }
}

// The overlong report starts like a hover at the corner. Had it been accepted, the tip would have
// left the board and an up event would follow the down; one down event and a last status still at
// 0x81 show that it changed nothing.
TEST(Q9BoardReport, RefusedReportsPostNothingAndLeaveThePenAsItWas) {
    Board board;
    board.pen(0x80);
    board.pen(0x81);
    auto bytes = penBytes(0x80, 0, 0);
    std::vector<uint8_t> longer(bytes.begin(), bytes.end());
    longer.push_back(0);
    test::WarningCapture warnings;
    board.handler.handleTabletData(longer);
    EXPECT_EQ(board.events.types(), (std::vector<T>{T::LeftMouseDown}));
    EXPECT_EQ(board.handler.lastPenDataType(), 0x81);
}

TEST(Q9PenStateMachine, ThePressLandsWhereThePenIsAndTheUpPairsWithIt) {
    Board board;
    // Hovering at the corner first makes the press position telling: a press at the previous point
    // would land at (0, 900), not at (720, 450).
    board.pen(0x80, 0, 0);
    board.pen(0x81, 21000, 14800);
    board.pen(0x80, 21000, 14800);
    ASSERT_EQ(board.events.types(), (std::vector<T>{T::LeftMouseDown, T::LeftMouseUp}));
    // Press numbers start at 16385, and the matching up repeats its press's number so the two can
    // be paired. The next press takes 16386.
    const Q9MouseEvent down{T::LeftMouseDown, {720, 450}, 0, 16385};
    EXPECT_EQ(board.events.events[0], down);
    EXPECT_EQ(board.events.events[1].mouseEventNumber, 16385);
    board.pen(0x81);
    EXPECT_EQ(board.events.events.back().mouseEventNumber, 16386);
}

// The left button follows the tip alone; every way the tip leaves the board
// releases it first, and barrel buttons never press it.
TEST(Q9PenStateMachine, TheLeftButtonFollowsTheTipWhateverTheBarrelButtonsDo) {
    struct Case {
        const char* name;
        std::vector<uint8_t> statuses;
        std::vector<T> events;
    };
    // In the tip statuses 0x81, 0x83 and 0x85 the lowest bit is set; 0x80, 0x82 and 0x84 hover,
    // and 0x00 is out of range. An event is due just when that bit changes: 0x80, 0x81, 0x84,
    // 0x85, 0x80 gives down, up, down, up, while 0x85 to 0x81 changes only the barrel button and
    // gives nothing.
    const std::vector<Case> cases{
        {"barrel 1 alone never presses", {0x80, 0x82, 0x82, 0x80}, {}},
        {"barrel 1 then tip presses, tip lift releases",
         {0x80, 0x82, 0x83, 0x82},
         {T::LeftMouseDown, T::LeftMouseUp}},
        {"hover right after barrel 2 with tip releases",
         {0x80, 0x85, 0x80},
         {T::LeftMouseDown, T::LeftMouseUp}},
        {"tip stays down while barrel 2 is let go",
         {0x80, 0x85, 0x81, 0x80},
         {T::LeftMouseDown, T::LeftMouseUp}},
        {"leaving range with the tip down releases",
         {0x80, 0x81, 0x00},
         {T::LeftMouseDown, T::LeftMouseUp}},
        {"barrel 2 down then up while hovering", {0x80, 0x84, 0x80}, {}},
        {"two strokes stay two",
         {0x80, 0x81, 0x84, 0x85, 0x80},
         {T::LeftMouseDown, T::LeftMouseUp, T::LeftMouseDown, T::LeftMouseUp}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Board board;
        for (auto s : c.statuses) board.pen(s);
        EXPECT_EQ(board.events.types(), c.events);
        EXPECT_EQ(board.handler.lastPenDataType(), c.statuses.back());
    }
}

// The press at board (0, 29600) lands on screen (0, 0). The second report differs only in
// pressure, and that alone makes no drag. Moving to the board's centre then gives (720, 450), so
// the deltas are 720 and 450, and pressure 8191 becomes 1.0. A drag has event number 0, unlike the
// press and the up.
TEST(Q9PenStateMachine, DragsCarryTheTabletPointAndUnmovedDragsPostNothing) {
    Board board;
    board.pen(0x80, 0, 0);
    board.pen(0x81, 0, 29600, 100);
    board.pen(0x81, 0, 29600, 200);
    EXPECT_EQ(board.events.types(), (std::vector<T>{T::LeftMouseDown}));
    board.pen(0x81, 21000, 14800, 8191);
    ASSERT_EQ(board.events.types(), (std::vector<T>{T::LeftMouseDown, T::LeftMouseDragged}));
    const auto& drag = board.events.events[1];
    EXPECT_EQ(drag.location, (Point{720, 450}));
    EXPECT_EQ(drag.clickState, 1);
    EXPECT_EQ(drag.subtype, 1);
    EXPECT_DOUBLE_EQ(drag.pressure, 1.0);
    EXPECT_EQ(drag.deltaX, 720);
    EXPECT_EQ(drag.deltaY, 450);
    EXPECT_EQ(drag.mouseEventNumber, 0);
    Q9TabletPoint tablet;
    tablet.pointX = 720;
    tablet.pointY = 450;
    tablet.buttons = 1;
    tablet.pressure = 1.0f;
    EXPECT_EQ(drag.tablet, tablet);
}

// Only one of the five reports moves the pointer. Coming into range at the right edge just sets
// the starting point (1440, 900); the next report goes to (0, 900), a delta of -1440. The repeated
// position posts nothing, and neither does leaving range, although its x differs.
TEST(Q9PenStateMachine, HoverMovesThePointerOnlyWhileInRange) {
    Board board;
    board.pen(0x00, 0, 0, 0);
    board.pen(0x80, 42000, 0, 0);  // coming into range: nowhere to move from
    board.pen(0x80, 0, 0, 0);
    board.pen(0x80, 0, 0, 0);  // unmoved
    board.pen(0x00, 21000, 0, 0);
    ASSERT_EQ(board.events.types(), (std::vector<T>{T::MouseMoved}));
    const auto& move = board.events.events[0];
    EXPECT_EQ(move.location, (Point{0, 900}));
    EXPECT_EQ(move.clickState, 1);
    EXPECT_EQ(move.deltaX, -1440);
    ASSERT_TRUE(move.tablet);
    EXPECT_EQ(move.tablet->buttons, 0);
}

TEST(Q9PenStateMachine, PressesWithinAQuarterSecondCountUp) {
    Board board;
    auto stroke = [&] {
        board.pen(0x81, 100, 100);
        board.pen(0x81, 200, 200);
        board.pen(0x80, 200, 200);
        // Each stroke posts a down, a drag and an up, so the second event from the end is the
        // drag. The stroke must move between its two tip reports, or there would be no drag to
        // read.
        return board.events.events[board.events.events.size() - 2].clickState;
    };
    board.pen(0x80);
    EXPECT_EQ(stroke(), 1);
    board.clock.advance(0.2s);
    EXPECT_EQ(stroke(), 2);
    board.clock.advance(0.1s);
    EXPECT_EQ(stroke(), 3);
    // The limit itself is already too late: after 0.2 s and 0.1 s the count rises to 2 and 3, but
    // at exactly 0.25 s it starts again at 1.
    board.clock.advance(0.25s);
    EXPECT_EQ(stroke(), 1);
}

// Board x runs over 42000 units and y over 29600, with y turned over because screen y grows
// upwards. For the frame at (-1920, -300), 1920 by 1080, x 42000 gives -1920 + 1920 = 0 and y 0
// gives the top, -300 + 1080 = 780. Larger units are held at the edge, so 65535 maps like the far
// corner.
TEST(Q9Mapping, BoardUnitsMapOntoTheFrameWithTheBoardTopAtTheFrameTop) {
    struct Case {
        const char* name;
        Rect frame;
        uint16_t x, y;
        Point expected;
    };
    const std::vector<Case> cases{
        {"centre", {0, 0, 1440, 900}, 21000, 14800, {720, 450}},
        {"board top-left is frame top-left", {0, 0, 1440, 900}, 0, 0, {0, 900}},
        {"far corner", {0, 0, 1440, 900}, 42000, 29600, {1440, 0}},
        {"frame left of and below the primary", {-1920, -300, 1920, 1080}, 42000, 0, {0, 780}},
        {"writing area inside a window", {300, 200, 420, 296}, 42000, 29600, {720, 200}},
        {"past the board's extent stays on its edge", {0, 0, 1440, 900}, 65535, 65535, {1440, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DataHandler::mapToFrame(c.frame, c.x, c.y), c.expected);
    }
}

// Colour depth decides, not the primary flag or the position: 30 wins over the primary's 24, and
// 16 loses to it. With no screens the result is an empty rectangle, not a failure.
TEST(Q9Mapping, TheDeepestScreenIsTheDefaultFrame) {
    struct Case {
        const char* name;
        std::vector<ScreenInfo> screens;
        Rect expected;
    };
    const ScreenInfo primary{"primary", {0, 0, 1440, 900}, {0, 0, 1440, 870}, 24, 1, true};
    const ScreenInfo deepRight{"deep", {1440, -200, 2560, 1440}, {1440, -200, 2560, 1440}, 30, 1,
                               false};
    const ScreenInfo shallowLeft{"shallow", {-1280, 0, 1280, 1024}, {-1280, 0, 1280, 1024}, 16, 1,
                                 false};
    const std::vector<Case> cases{
        {"primary alone", {primary}, primary.frame},
        {"deeper screen to the right and lower", {primary, deepRight}, deepRight.frame},
        {"shallower screen to the left", {primary, shallowLeft}, primary.frame},
        {"no screen", {}, Rect{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Screens::shared().setScreensForTesting(c.screens);
        EXPECT_EQ(DataHandler::deepestScreenFrame(), c.expected);
    }
    // The screen list is shared by the whole process, so the made-up screens have to be removed
    // for the tests that follow.
    Screens::shared().clearScreensForTesting();
}

// In writing mode the values pass through untouched: (100, 200) and pressure 300 arrive as sent,
// neither mapped to the frame nor scaled. The hover before the stroke reaches the writer not at
// all. The notification is sent for the down as 1 and for the up as 2, but not for the move
// between them.
TEST(Q9NoteWriting, PointsGoToTheNoteWriterInBoardUnitsAndNothingIsPosted) {
    Board board;
    board.writing = true;
    std::vector<uint32_t> actions;
    auto token = NotificationCenter::defaultCenter().addObserver(
        kQ9PenActionNotification, [&](const Notification& n) {
            // any_cast needs the exact type, so a sender that stored a plain int would make this
            // throw; at() throws likewise if the key is absent.
            actions.push_back(std::any_cast<uint32_t>(n.userInfo.at("mouseEvent")));
        });
    board.pen(0x80, 10, 20, 0);
    board.pen(0x81, 100, 200, 300);
    board.pen(0x81, 400, 500, 600);
    board.pen(0x80, 400, 500, 0);
    EXPECT_TRUE(board.events.events.empty());
    using C = RecordingNoteWriter::Call;
    EXPECT_EQ(
        board.writer.calls,
        (std::vector<C>{{'d', {100, 200}, 300}, {'m', {400, 500}, 600}, {'u', {400, 500}, 0}}));
    EXPECT_EQ(actions, (std::vector<uint32_t>{1, 2}));
}

// Every key report is published, even one that repeats the last mask or has no key set: 0x200
// twice and 0 all arrive. An observer that wants only changes has to compare for itself. The mask
// travels under the key currIndex, and the pointer is left alone.
TEST(Q9BoardKeys, KeyReportsArePublishedWithTheirMask) {
    Board board;
    std::vector<uint32_t> masks;
    auto token = NotificationCenter::defaultCenter().addObserver(
        kQ9KeyNotification, [&](const Notification& n) {
            masks.push_back(std::any_cast<uint32_t>(n.userInfo.at("currIndex")));
        });
    for (uint32_t mask : {0x200u, 0x200u, 0u, 0x1000u, 0x100u}) {
        std::array<uint8_t, 12> key{8, 0xE0, 0, 0, uint8_t(mask), uint8_t(mask >> 8), 0, 0,
                                    0, 0,    0, 0};
        board.handler.handleTabletData(key);
    }
    EXPECT_EQ(masks, (std::vector<uint32_t>{0x200, 0x200, 0, 0x1000, 0x100}));
    EXPECT_TRUE(board.events.events.empty());
}
