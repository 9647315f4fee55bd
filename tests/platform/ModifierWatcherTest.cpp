// The modifier watcher from events posted to a window, offscreen: what it
// counts as a change, and how subscribers come, go and nest.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/ModifierWatcher.h"

namespace sx {
namespace {

// Upper limit in seconds for waitUntil, which returns as soon as its condition holds, so passing
// tests do not spend it.
constexpr double kWait = 5;

// Counts the events of the kinds the tests post that reach it, so a test
// can wait for them (a key press also brings a shortcut query, not counted).
class Target : public QWidget {
public:
    // The moves sent here carry no pressed button, and Qt withholds such moves from a widget
    // without mouse tracking, so they would never be counted.
    Target() { setMouseTracking(true); }
    int received = 0;

protected:
    // Application event filters run before this, so an event counted here has already passed them.
    bool event(QEvent* e) override {
        switch (e->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::MouseMove:
            case QEvent::MouseButtonPress:
            case QEvent::Wheel:
                ++received;
                break;
            default:
                break;
        }
        return QWidget::event(e);
    }
};

// The modifiers are what the event itself reports, which for a modifier key may or may not include
// that key. The key stays 0 for pointer and wheel input, where it is not read.
struct Input {
    enum Kind { KeyDown, KeyUp, Move, Press, Wheel } kind;
    Qt::KeyboardModifiers modifiers;
    int key = 0;
};

// Returns an event the caller owns. Null comes back only for a value outside the enum.
std::unique_ptr<QEvent> makeEvent(const Input& in) {
    const QPointF at(5, 5);
    switch (in.kind) {
        case Input::KeyDown:
            return std::make_unique<QKeyEvent>(QEvent::KeyPress, in.key, in.modifiers);
        case Input::KeyUp:
            return std::make_unique<QKeyEvent>(QEvent::KeyRelease, in.key, in.modifiers);
        case Input::Move:
            return std::make_unique<QMouseEvent>(QEvent::MouseMove, at, at, at, Qt::NoButton,
                                                 Qt::NoButton, in.modifiers);
        case Input::Press:
            return std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, at, at, at,
                                                 Qt::LeftButton, Qt::LeftButton, in.modifiers);
        case Input::Wheel:
            return std::make_unique<QWheelEvent>(at, at, QPoint(), QPoint(0, 120), Qt::NoButton,
                                                 in.modifiers, Qt::NoScrollPhase, false);
    }
    return {};
}

// Sends at once, as a nested event loop in a subscriber would deliver it.
void send(QWidget& target, const Input& in) {
    // sendEvent does not take ownership, so the event stays in the unique_ptr and is freed on
    // return.
    auto event = makeEvent(in);
    QCoreApplication::sendEvent(&target, event.get());
}

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kAlt = Qt::AltModifier;
constexpr Qt::KeyboardModifiers kMeta = Qt::MetaModifier;

// Offscreen, the system's answer is what the last key press said; a press
// without modifiers starts each test from none.
void startFromNone(QWidget& target) {
    // The letter key is no modifier itself, so neither the press nor the release adds anything to
    // the reported "none".
    send(target, {Input::KeyDown, kNone, Qt::Key_A});
    send(target, {Input::KeyUp, kNone, Qt::Key_A});
}

// One row of the table: events in the order they are posted, and the exact values the subscriber
// must get. An empty delivered list means that it must not be called at all.
struct Case {
    const char* name;
    std::vector<Input> inputs;
    std::vector<Qt::KeyboardModifiers> delivered;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it, failures would print the parameter as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class ModifierChanges : public ::testing::TestWithParam<Case> {};

TEST_P(ModifierChanges, AreDeliveredOncePerChange) {
    const Case& c = GetParam();
    Target target;
    // Must come before the watcher is made, so that the watcher starts from no modifiers. Its two
    // key events also count as received, hence the reset to 0 below.
    startFromNone(target);
    ModifierWatcher watcher;
    ASSERT_EQ(watcher.modifiers(), kNone);
    target.received = 0;
    std::vector<Qt::KeyboardModifiers> delivered;
    const auto token = watcher.subscribe([&](Qt::KeyboardModifiers m) { delivered.push_back(m); });
    // postEvent takes ownership, so the pointer is released to it. Nothing is delivered until
    // waitUntil turns the loop.
    for (const Input& in : c.inputs) QCoreApplication::postEvent(&target, makeEvent(in).release());
    ASSERT_TRUE(waitUntil([&] { return target.received == int(c.inputs.size()); }, kWait))
        << "only " << target.received << " of " << c.inputs.size() << " events arrived";
    EXPECT_EQ(delivered, c.delivered);
    // With no change expected, as in the keypad case, the watcher must still be at its starting
    // value.
    EXPECT_EQ(watcher.modifiers(), c.delivered.empty() ? kNone : c.delivered.back());
}

// A modifier key's own bit is added on press and taken off on release, whatever the event reports.
// In the chord, Shift pressed with "none" gives Shift, Control pressed with Shift gives both, and
// Shift released with both reported leaves Control. Adding a bit already set or removing one
// already clear changes nothing, so both ways of reporting Shift give the same two deliveries.
// Events that repeat the current state deliver nothing: three ordinary key events with Shift yield
// one call.
INSTANTIATE_TEST_SUITE_P(
    Events, ModifierChanges,
    ::testing::Values(
        // X11 reports the state before the key: a press of Shift says "none".
        Case{"ShiftAsX11ReportsIt",
             {{Input::KeyDown, kNone, Qt::Key_Shift}, {Input::KeyUp, kShift, Qt::Key_Shift}},
             {kShift, kNone}},
        Case{"ShiftReportingItself",
             {{Input::KeyDown, kShift, Qt::Key_Shift}, {Input::KeyUp, kNone, Qt::Key_Shift}},
             {kShift, kNone}},
        Case{"ChordAddsUpAndComesApart",
             {{Input::KeyDown, kNone, Qt::Key_Shift},
              {Input::KeyDown, kShift, Qt::Key_Control},
              {Input::KeyUp, kShift | kCtrl, Qt::Key_Shift}},
             {kShift, kShift | kCtrl, kCtrl}},
        Case{"OrdinaryKeysRepeatTheState",
             {{Input::KeyDown, kShift, Qt::Key_A},
              {Input::KeyUp, kShift, Qt::Key_A},
              {Input::KeyDown, kShift, Qt::Key_B}},
             {kShift}},
        Case{"PointerAndWheelCarryModifiers",
             {{Input::Move, kAlt},
              {Input::Press, kAlt},
              {Input::Wheel, kAlt | kMeta},
              {Input::Move, kNone}},
             {kAlt, kAlt | kMeta, kNone}},
        Case{"KeypadIsNoModifier", {{Input::KeyDown, Qt::KeypadModifier, Qt::Key_1}}, {}},
        Case{"AltGrCountsAsAlt",
             {{Input::KeyDown, kNone, Qt::Key_AltGr}, {Input::KeyUp, kNone, Qt::Key_AltGr}},
             {kAlt, kNone}}),
    [](const auto& info) { return std::string(info.param.name); });

// The target is declared before the watcher, so the watcher is destroyed first.
class ModifierSubscribers : public ::testing::Test {
protected:
    void SetUp() override {
        startFromNone(target);
        // Made only after the reset to no modifiers, so every test's first Shift press is a
        // change.
        watcher = std::make_unique<ModifierWatcher>();
        ASSERT_EQ(watcher->modifiers(), kNone);
    }

    Target target;
    std::unique_ptr<ModifierWatcher> watcher;
};

TEST_F(ModifierSubscribers, LeavingDuringACallStopsLaterCalls) {
    std::vector<std::string> calls;
    // Both tokens exist before either subscription because the first block captures them by
    // reference and resets them from inside the call.
    ModifierSubscription first;
    ModifierSubscription second;
    first = watcher->subscribe([&](Qt::KeyboardModifiers) {
        calls.push_back("first");
        second.reset();  // takes the next one out before its turn
        first.reset();   // and itself
    });
    second = watcher->subscribe([&](Qt::KeyboardModifiers) { calls.push_back("second"); });
    send(target, {Input::KeyDown, kNone, Qt::Key_Shift});
    // The release is a change too, but by now nobody is subscribed, so the list still holds the
    // single "first".
    send(target, {Input::KeyUp, kShift, Qt::Key_Shift});
    EXPECT_EQ(calls, std::vector<std::string>{"first"});
    EXPECT_FALSE(first.isActive());
    EXPECT_FALSE(second.isActive());
}

TEST_F(ModifierSubscribers, JoiningDuringACallWaitsForTheNextChange) {
    std::vector<std::string> calls;
    ModifierSubscription late;
    const auto early = watcher->subscribe([&](Qt::KeyboardModifiers) {
        calls.push_back("early");
        // The check keeps the second call from replacing the late subscription with a new one.
        if (!late.isActive())
            late = watcher->subscribe([&](Qt::KeyboardModifiers) { calls.push_back("late"); });
    });
    send(target, {Input::KeyDown, kNone, Qt::Key_Shift});
    EXPECT_EQ(calls, std::vector<std::string>{"early"});
    // Both are called for this change, in the order they subscribed, which gives "early" twice and
    // "late" once.
    send(target, {Input::KeyUp, kShift, Qt::Key_Shift});
    EXPECT_EQ(calls, (std::vector<std::string>{"early", "early", "late"}));
}

// A subscriber whose call sees a newer change (as a nested event loop in it
// would) must not leave the others with the older value afterwards.
TEST_F(ModifierSubscribers, ANewerChangeDuringACallIsTheLastWordForEveryone) {
    std::vector<Qt::KeyboardModifiers> firstSaw;
    std::vector<Qt::KeyboardModifiers> secondSaw;
    bool nested = false;
    const auto first = watcher->subscribe([&](Qt::KeyboardModifiers m) {
        firstSaw.push_back(m);
        // The nested event calls this same block again; that inner call records its value and
        // stops here, so just one nested event is sent.
        if (nested) return;
        nested = true;
        send(target, {Input::KeyDown, kShift, Qt::Key_Control});
    });
    const auto second =
        watcher->subscribe([&](Qt::KeyboardModifiers m) { secondSaw.push_back(m); });
    // The press delivers Shift to the first subscriber, whose nested Control press then delivers
    // Shift and Control to both. Back in the outer round, the second subscriber is not given the
    // older Shift, so it sees one value where the first sees two.
    send(target, {Input::KeyDown, kNone, Qt::Key_Shift});
    EXPECT_EQ(firstSaw, (std::vector<Qt::KeyboardModifiers>{kShift, kShift | kCtrl}));
    EXPECT_EQ(secondSaw, (std::vector<Qt::KeyboardModifiers>{kShift | kCtrl}));
    EXPECT_EQ(watcher->modifiers(), kShift | kCtrl);
}

TEST_F(ModifierSubscribers, ASubscriptionMayOutliveItsWatcher) {
    int calls = 0;
    ModifierSubscription token;
    {
        // The fixture's watcher is alive as well, but has no subscribers in this test, so the
        // calls counted come from this one alone.
        ModifierWatcher shortLived;
        token = shortLived.subscribe([&](Qt::KeyboardModifiers) { ++calls; });
        send(target, {Input::KeyDown, kNone, Qt::Key_Meta});
        send(target, {Input::KeyUp, kMeta, Qt::Key_Meta});
    }
    EXPECT_EQ(calls, 2);
    // The token stays active until it is reset, even though its watcher has been destroyed, and
    // the reset must cope with that.
    EXPECT_TRUE(token.isActive());
    token.reset();
    EXPECT_FALSE(token.isActive());
    // The watcher is gone and no longer filters: nothing reaches the block.
    send(target, {Input::KeyDown, kNone, Qt::Key_Meta});
    EXPECT_EQ(calls, 2);
}

TEST_F(ModifierSubscribers, AMovedSubscriptionStaysOne) {
    int calls = 0;
    ModifierSubscription moved;
    {
        ModifierSubscription original = watcher->subscribe([&](Qt::KeyboardModifiers) { ++calls; });
        // The emptied original is destroyed at the end of this block and must not end the
        // subscription it handed over. The Alt press then has to count exactly once.
        moved = std::move(original);
    }
    send(target, {Input::KeyDown, kNone, Qt::Key_Alt});
    EXPECT_EQ(calls, 1);
    // Assigning an empty token ends the subscription held until now, so the Alt release, itself a
    // change back to none, is not counted.
    moved = ModifierSubscription();
    send(target, {Input::KeyUp, kAlt, Qt::Key_Alt});
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace sx
