// The writing board's pointer events as the system sink hands them to the
// platform's injector: which pointer event each board event becomes, and
// that nothing is dropped without a line in the log.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "app/shell/Q9HardwareService/OSXEvents.h"
#include "app/shell/Q9HardwareService/Q9EventSinks.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

// Injector double with a switch. While accepts is false it returns false and keeps nothing, so
// posted holds just the events that would have reached the platform.
class RecordingInjector final : public PointerInjector {
public:
    std::string name() const override { return "recording"; }
    bool post(const PointerEvent& event) override {
        if (!accepts) return false;
        posted.push_back(event);
        return true;
    }
    bool accepts = true;
    std::vector<PointerEvent> posted;
};

// One row of the translation table; an empty pointer means that the board event has no counterpart
// and must not be turned into one.
struct TranslationCase {
    const char* name;
    Q9MouseEvent event;
    std::optional<PointerEvent> pointer;
};

// googletest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of TranslationCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const TranslationCase& c, std::ostream* os) {
    *os << c.name;
}

// As the reader makes them: downs and ups without pressure, moves and drags
// with the board's pressure.
Q9MouseEvent board(Q9EventType type, Point p, int pressure = 0, uint32_t button = 0) {
    // The two zeros are the movement since the last event and the final 1 is the click count;
    // neither matters to the tests here, so they are fixed.
    return OSXEvents::sendMousePointerEvent(type, button, p, {0, 0}, pressure, 1);
}

class Translation : public ::testing::TestWithParam<TranslationCase> {};

// The translation is a static function, so neither a sink nor an injector is needed. Comparing
// optionals covers the untranslatable case too, where both sides must be empty.
TEST_P(Translation, BecomesThePointerEventOfItsKind) {
    EXPECT_EQ(SystemQ9Events::pointerEvent(GetParam().event), GetParam().pointer);
}

// Pressure reaches the pointer with a drag but not with a press: the down event is given 5000 and
// still expects 0, while 8191, the full scale, becomes 1.0 on the drag. Button 0 maps to left and
// 1 to right, and 7 gives no event at all. The tests are named by index, case0 to case5, because
// the descriptions contain spaces, which googletest does not allow in test names.
INSTANTIATE_TEST_SUITE_P(
    BoardEvents, Translation,
    ::testing::Values(
        TranslationCase{"down presses where the pen landed",
                        board(Q9EventType::LeftMouseDown, {720, 450}, 5000),
                        PointerEvent{PointerAction::Press, {720, 450}, 0, PointerButton::Left}},
        TranslationCase{"drag carries its pressure",
                        board(Q9EventType::LeftMouseDragged, {721.5, 452}, 8191),
                        PointerEvent{PointerAction::Drag, {721.5, 452}, 1.0, PointerButton::Left}},
        TranslationCase{"move is a hover with its pressure",
                        board(Q9EventType::MouseMoved, {10, 20}, 0),
                        PointerEvent{PointerAction::Move, {10, 20}, 0, PointerButton::Left}},
        TranslationCase{"up releases", board(Q9EventType::LeftMouseUp, {730, 460}),
                        PointerEvent{PointerAction::Release, {730, 460}, 0, PointerButton::Left}},
        TranslationCase{"button 1 is the right button",
                        board(Q9EventType::LeftMouseDown, {5, 5}, 0, 1),
                        PointerEvent{PointerAction::Press, {5, 5}, 0, PointerButton::Right}},
        TranslationCase{"a button the pointer lacks",
                        board(Q9EventType::LeftMouseDown, {5, 5}, 0, 7), std::nullopt}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(SystemQ9Events, PostsEveryEventInOrder) {
    auto injector = std::make_unique<RecordingInjector>();
    // Taken before the pointer is moved away; the sink owns the injector from then on, so the
    // reference is valid only while the sink lives.
    RecordingInjector& recorder = *injector;
    SystemQ9Events sink(std::move(injector));
    sink.post(board(Q9EventType::LeftMouseDown, {100, 100}));
    sink.post(board(Q9EventType::LeftMouseDragged, {110, 105}, 4000));
    sink.post(board(Q9EventType::LeftMouseUp, {110, 105}));
    // Stops the test here if events are missing, since the indexing below would run past the end.
    ASSERT_EQ(recorder.posted.size(), 3u);
    EXPECT_EQ(recorder.posted[0].action, PointerAction::Press);
    EXPECT_EQ(recorder.posted[1].action, PointerAction::Drag);
    EXPECT_EQ(recorder.posted[2].action, PointerAction::Release);
    EXPECT_EQ(sink.droppedEvents(), 0u);
}

// A refusing injector: a stroke of many events is one warning, each dropped
// event is counted, and a failure after a recovery is reported again.
TEST(SystemQ9Events, RefusalsAreLoggedOncePerFailureRun) {
    auto injector = std::make_unique<RecordingInjector>();
    RecordingInjector& recorder = *injector;
    SystemQ9Events sink(std::move(injector));
    test::WarningCapture warnings;

    recorder.accepts = false;
    // Five refused drags belong to one failure run: the first logs, the other four only add to the
    // count.
    for (int i = 0; i < 5; ++i) sink.post(board(Q9EventType::LeftMouseDragged, {1.0 * i, 0}, 10));
    EXPECT_EQ(warnings.count("the pointer injector refused the event"), 1u);
    EXPECT_EQ(sink.droppedEvents(), 5u);

    recorder.accepts = true;
    // The accepted up event ends the run, so the refused down after it starts a new one: warnings
    // go from 1 to 2 and dropped events from 5 to 6.
    sink.post(board(Q9EventType::LeftMouseUp, {4, 0}));
    recorder.accepts = false;
    sink.post(board(Q9EventType::LeftMouseDown, {4, 0}));
    EXPECT_EQ(warnings.count("the pointer injector refused the event"), 2u);
    EXPECT_EQ(sink.droppedEvents(), 6u);
}

// A null injector is a permitted state, not a precondition failure. The capture starts after the
// sink is made, so the single warning counted comes from the posts and not from the constructor.
TEST(SystemQ9Events, WithoutAnInjectorEveryEventIsDroppedAndTheFirstSaysSo) {
    SystemQ9Events sink(nullptr);
    test::WarningCapture warnings;
    sink.post(board(Q9EventType::LeftMouseDown, {1, 1}));
    sink.post(board(Q9EventType::LeftMouseUp, {1, 1}));
    EXPECT_EQ(warnings.count("no way to synthesize pointer input"), 1u);
    EXPECT_EQ(sink.droppedEvents(), 2u);
}

// The injector would accept, so the empty list shows that the event was stopped before it got
// there. The warning names the button as the cause, unlike the one for a refusing injector.
TEST(SystemQ9Events, AnUnknownButtonIsDroppedWithAWarning) {
    auto injector = std::make_unique<RecordingInjector>();
    RecordingInjector& recorder = *injector;
    SystemQ9Events sink(std::move(injector));
    test::WarningCapture warnings;
    sink.post(board(Q9EventType::LeftMouseDown, {1, 1}, 0, 9));
    EXPECT_TRUE(recorder.posted.empty());
    EXPECT_EQ(warnings.count("a mouse button the pointer does not have"), 1u);
}

}  // namespace
}  // namespace sx
