/*
 * Checks how the shell's buttons look and react as the mouse enters, leaves, presses and releases
 * them. Small helpers send the events straight to a widget, so most tests need no window on
 * screen; the result is then read from the button's image, colour, cursor, click count or delegate
 * calls. Images are recognised by comparing them with the named resource images, so those must
 * differ from one another. The toolbar button and SXButton1 run through tables of cases, and the
 * badge tests also cover a second widget that has to follow its button.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "app/foundation/Extension/Image+Exif.h"
#include "app/shell/Buttons/SXBadgeButton.h"
#include "app/shell/Buttons/SXButton1.h"
#include "app/shell/Buttons/SXToolBarButton.h"
#include "app/shell/Buttons/SXTrackingAreaButton.h"
#include "app/shell/Buttons/SwitchButton.h"

namespace sx {
namespace {

// Sends the event directly and synchronously, so the button has reacted when this returns. The
// real pointer is not moved.
void enter(QWidget* button) {
    const QPointF inside(2, 2);
    QEnterEvent event(inside, inside, button->mapToGlobal(inside));
    QApplication::sendEvent(button, &event);
}

void leave(QWidget* button) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(button, &event);
}

void press(QWidget* button) {
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(2, 2));
}

// The default point lies inside the button, so press and release make a click. A point such as
// (-20, -20) is outside, and the release then gives no click.
void release(QWidget* button, QPoint at = QPoint(2, 2)) {
    QTest::mouseRelease(button, Qt::LeftButton, {}, at);
}

// Which test image a button shows, by comparing pixels.
std::string shownState(const QImage& shown) {
    // Two null images compare equal, so without this check a test image that could not be loaded
    // would pass for the one shown.
    if (shown.isNull()) return "none";
    for (const char* state : {"Normal", "Highlighted", "Selected", "Alternate"}) {
        if (shown == imageWithName(std::string("TestToolBarButton-") + state)) return state;
    }
    return "other";
}

// --- SXToolBarButton ---------------------------------------------------------------

struct Recorder : SXToolBarButtonDelegate {
    // Kept in order of arrival, so a case checks the sequence of the notifications as well as
    // their number.
    std::vector<std::string> calls;
    void toolbarButtonEnter(SXToolBarButton*) override { calls.push_back("enter"); }
    void toolbarButtonExit(SXToolBarButton*) override { calls.push_back("exit"); }
};

// One row of the table: setUp adjusts a button that is already prepared, act is the event under
// test, and the last three fields are what must hold afterwards.
struct ToolBarCase {
    const char* name;
    std::function<void(SXToolBarButton&)> setUp;
    std::function<void(SXToolBarButton&)> act;
    std::string state;  // the image shown afterwards
    QColor background;  // the colour behind it afterwards
    std::vector<std::string> calls;
};

const QColor kHover("#3C675D");

class ToolBarButtonTest : public ::testing::TestWithParam<ToolBarCase> {};

TEST_P(ToolBarButtonTest, StateImagesColourAndDelegateFollowTheMouse) {
    const ToolBarCase& c = GetParam();
    SXToolBarButton button;
    button.resize(40, 40);
    Recorder delegate;
    button.setDelegate(&delegate);
    button.setImageName("TestToolBarButton");
    button.setBgColor(kHover);
    button.setImage(imageWithName("TestToolBarButton-Normal"));
    // Tracking is switched on before setUp runs, so that the NoTracking case can switch it off
    // again.
    button.addEnterAndExitAction();
    // Many rows leave setUp empty, and calling an empty std::function throws. It runs after the
    // common preparation so that a row can override the delegate, the image name or the colour.
    if (c.setUp) c.setUp(button);
    c.act(button);
    EXPECT_EQ(shownState(button.image()), c.state);
    EXPECT_EQ(button.backgroundColor(), c.background);
    EXPECT_EQ(delegate.calls, c.calls);
}

// A valid colour with alpha 0, which is not equal to the invalid QColor(). The NoHoverColour case
// passes the invalid one in and still expects this one back.
const QColor kClear = QColor(Qt::transparent);
void enterToolBar(SXToolBarButton& b) {
    enter(&b);
}
void pressToolBar(SXToolBarButton& b) {
    press(&b);
}

// Entering shows the Highlighted image over the hover colour and tells the delegate; leaving
// undoes both. A press shows Selected and leaves colour and delegate alone. The other rows change
// one condition each and show which of these effects it stops: a missing image, for example, stops
// only the image change, while removing the tracking stops all three.
INSTANTIATE_TEST_SUITE_P(
    Events, ToolBarButtonTest,
    ::testing::Values(ToolBarCase{"Enter", {}, enterToolBar, "Highlighted", kHover, {"enter"}},
                      ToolBarCase{"EnterLeave",
                                  {},
                                  [](auto& b) { enter(&b), leave(&b); },
                                  "Normal",
                                  kClear,
                                  {"enter", "exit"}},
                      ToolBarCase{"Press", {}, pressToolBar, "Selected", kClear, {}},
                      ToolBarCase{"PressForbidden",
                                  [](auto& b) { b.setForbidMouseDownAppearance(true); },
                                  pressToolBar,
                                  "Normal",
                                  kClear,
                                  {}},
                      ToolBarCase{"NoTracking",
                                  [](auto& b) { b.removeEnterAndExitAction(); },
                                  enterToolBar,
                                  "Normal",
                                  kClear,
                                  {}},
                      ToolBarCase{"NoHoverColour",
                                  [](auto& b) { b.setBgColor(QColor()); },
                                  enterToolBar,
                                  "Highlighted",
                                  kClear,
                                  {"enter"}},
                      ToolBarCase{"CheckedWithAlternateKeepsItsImage",
                                  [](auto& b) {
                                      // A checked button with an alternate image keeps the picture
                                      // it has when the mouse enters, yet the hover colour and the
                                      // delegate call still come.
                                      b.setCheckable(true);
                                      b.setChecked(true);
                                      b.setAlternateImage(
                                          imageWithName("TestToolBarButton-Alternate"));
                                  },
                                  enterToolBar,
                                  "Normal",
                                  kHover,
                                  {"enter"}},
                      ToolBarCase{"CheckedWithoutAlternateHovers",
                                  [](auto& b) {
                                      // Being checked is not enough to hold the picture: with no
                                      // alternate image set, the button hovers like an unchecked
                                      // one.
                                      b.setCheckable(true);
                                      b.setChecked(true);
                                  },
                                  enterToolBar,
                                  "Highlighted",
                                  kHover,
                                  {"enter"}},
                      ToolBarCase{"MissingImageKeepsTheCurrentOne",
                                  [](auto& b) { b.setImageName("NoSuchImage"); },
                                  enterToolBar,
                                  "Normal",
                                  kHover,
                                  {"enter"}},
                      ToolBarCase{"DisabledIgnoresPresses",
                                  [](auto& b) { b.setEnabled(false); },
                                  pressToolBar,
                                  "Normal",
                                  kClear,
                                  {}},
                      ToolBarCase{"NormalAppearance",
                                  [](auto& b) {
                                      // The delegate is still set here, so this enter is recorded
                                      // and the button is highlighted. It is detached before the
                                      // act, which therefore has to restore the normal look with
                                      // no delegate present.
                                      enter(&b);
                                      b.setDelegate(nullptr);
                                  },
                                  [](auto& b) { b.showNormalAppearance(); },
                                  "Normal",
                                  kClear,
                                  {"enter"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToolBarButtonPaintTest, DisabledButtonDrawsItsImageDimmed) {
    SXToolBarButton button;
    button.resize(24, 24);
    button.setImage(imageWithName("TestToolBarButton-Selected"));
    // Both grabs read the same point, so only the enabled state can account for a difference. The
    // dimmed colour is checked just for being different, which leaves the exact shade free.
    const QColor enabled = button.grab().toImage().pixelColor(12, 6);
    button.setEnabled(false);
    const QColor disabled = button.grab().toImage().pixelColor(12, 6);
    EXPECT_EQ(enabled.name(), "#3c675d");
    EXPECT_NE(disabled.name(), enabled.name());
}

// --- SwitchButton -----------------------------------------------------------------

std::string switchState(const SwitchButton& button) {
    for (const char* name : {"ic_switch_on", "ic_switch_off"}) {
        for (const char* state : {"-Normal", "-Highlighted", "-Selected"}) {
            // The returned name holds both the side and the mouse state, for example
            // ic_switch_off-Normal, so a failed comparison tells which of the two was wrong.
            const std::string full = std::string(name) + state;
            if (button.image() == imageWithName(full)) return full;
        }
    }
    return button.image().isNull() ? "none" : "other";
}

TEST(SwitchButtonTest, StartsOffAndShowsTheImagesOfItsState) {
    SwitchButton button;
    button.resize(40, 22);
    EXPECT_FALSE(button.isSelected());
    EXPECT_TRUE(button.hasEnterAndExitAction());
    EXPECT_EQ(switchState(button), "ic_switch_off-Normal");

    // Despite its name this is the call that switches the button on; isSelected() is the question.
    button.selected();
    EXPECT_TRUE(button.isSelected());
    EXPECT_EQ(button.imageName(), "ic_switch_on");
    EXPECT_EQ(switchState(button), "ic_switch_on-Normal");
    // Hovering uses the images of the current side: the name set by selected() stays the base, and
    // only the ending changes.
    enter(&button);
    EXPECT_EQ(switchState(button), "ic_switch_on-Highlighted");
    leave(&button);
    EXPECT_EQ(switchState(button), "ic_switch_on-Normal");
}

// The click is sent during the release, and the connected handler switches the side before
// release() returns. Starting off, the first click therefore ends on ic_switch_on-Selected, the
// second on ic_switch_off-Selected. The picture stays the pressed one because no leave follows.
TEST(SwitchButtonTest, PressedImageIsThatOfTheStateTheClickLeft) {
    SwitchButton button;
    button.resize(40, 22);
    QObject::connect(&button, &SwitchButton::clicked,
                     [&] { button.isSelected() ? button.unselected() : button.selected(); });
    press(&button);
    release(&button);
    EXPECT_TRUE(button.isSelected());
    EXPECT_EQ(switchState(button), "ic_switch_on-Selected");
    press(&button);
    release(&button);
    EXPECT_EQ(switchState(button), "ic_switch_off-Selected");
}

// --- SXButton1 ----------------------------------------------------------------------

struct ColourCase {
    const char* name;
    std::function<void(SXButton1&)> act;
    // Written in capitals here and lowered before the comparison, since QColor::name() returns
    // lower-case digits.
    const char* colour;
    int clicks;
};

class Button1Test : public ::testing::TestWithParam<ColourCase> {};

TEST_P(Button1Test, BackgroundFollowsTheMouse) {
    const ColourCase& c = GetParam();
    SXButton1 button("Got it");
    button.resize(96, 28);
    int clicks = 0;
    QObject::connect(&button, &SXButton1::clicked, [&] { ++clicks; });
    c.act(button);
    EXPECT_EQ(button.backgroundColor().name(), QString(c.colour).toLower());
    // The border is the same in every case; only the background follows the mouse.
    EXPECT_EQ(button.borderColor().name(), "#b2d2cb");
    EXPECT_EQ(clicks, c.clicks);
}

// A release inside counts as a click and leaves the hover colour, as the mouse is still on the
// button. A release outside gives no click and keeps the pressed colour until the next leave event
// brings back the normal one.
INSTANTIATE_TEST_SUITE_P(
    Events, Button1Test,
    ::testing::Values(
        ColourCase{"New", [](auto&) {}, "#DCEFEB", 0},
        ColourCase{"Enter", [](auto& b) { enter(&b); }, "#F1FCFA", 0},
        ColourCase{"EnterLeave", [](auto& b) { enter(&b), leave(&b); }, "#DCEFEB", 0},
        ColourCase{"Pressed", [](auto& b) { press(&b); }, "#CEE2DE", 0},
        ColourCase{"ReleasedInside", [](auto& b) { press(&b), release(&b); }, "#F1FCFA", 1},
        ColourCase{"ReleasedOutsideStaysDown",
                   [](auto& b) { press(&b), release(&b, QPoint(-20, -20)); }, "#CEE2DE", 0},
        ColourCase{"DownUntilTheNextLeave",
                   [](auto& b) { press(&b), release(&b, QPoint(-20, -20)), leave(&b); }, "#DCEFEB",
                   0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Button1PaintTest, DrawsItsColoursWithARoundedBorder) {
    SXButton1 button("Got it");
    button.resize(96, 28);
    QImage normal(button.size(), QImage::Format_ARGB32_Premultiplied);
    normal.fill(Qt::transparent);
    // Passing only DrawChildren leaves out Qt's own window background, which would otherwise fill
    // the corners and hide whether the button rounds them.
    button.render(&normal, QPoint(), QRegion(), QWidget::DrawChildren);
    // Column 48 is the middle of the 96 wide button, far from the corners: row 3 is past the
    // border and shows the fill, row 0 is the border itself.
    EXPECT_EQ(normal.pixelColor(48, 3).name(), "#dcefeb");
    EXPECT_EQ(normal.pixelColor(48, 0).name(), "#b2d2cb");
    EXPECT_EQ(normal.pixelColor(0, 0).alpha(), 0);  // outside the rounded corner
}

// --- SXBadgeButton -----------------------------------------------------------------

TEST(BadgeButtonTest, CountShowsTwoDigitsAtLeastAndZeroHidesTheBadge) {
    QWidget parent;
    parent.resize(300, 200);
    SXBadgeButton button("Notes", &parent);
    button.setGeometry(50, 40, 80, 30);
    // isVisible() is false as long as a parent is hidden, so the parent must be shown for the
    // badge checks to mean anything.
    parent.show();
    // Zero comes first and last, to check both a badge that was not shown yet and one that has to
    // go away again. 7 is padded to 07, while 123 is not cut.
    const std::vector<std::pair<uint64_t, QString>> cases = {
        {0, ""}, {7, "07"}, {42, "42"}, {123, "123"}, {0, ""}};
    for (const auto& [count, text] : cases) {
        button.setCount(count);
        EXPECT_EQ(button.countButton()->isVisible(), count != 0) << count;
        // The text is not checked for zero, because the badge is hidden then.
        if (count != 0) {
            EXPECT_EQ(button.countButton()->text(), text);
        }
    }
}

TEST(BadgeButtonTest, BadgeSitsOverTheTopRightCornerAndFollowsTheButton) {
    // The badge starts 7 left of the button's right edge and 5 above its top: 80 - 7 = 73 and -5.
    EXPECT_EQ(SXBadgeButton::badgeOrigin(80, QSize(20, 20)), QPoint(73, -5));
    QWidget parent;
    parent.resize(300, 200);
    SXBadgeButton button("Notes", &parent);
    button.setGeometry(50, 40, 80, 30);
    button.setCount(3);
    parent.show();
    QPushButton* badge = button.countButton();
    EXPECT_EQ(badge->size(), QSize(20, 20));
    // The badge is placed in the parent's coordinates, so the button's own position is added: (50
    // + 73, 40 - 5) = (123, 35).
    EXPECT_EQ(badge->geometry().topLeft(), QPoint(50 + 73, 40 - 5));
    button.move(10, 100);
    button.resize(100, 30);
    // After the move and the resize the offset is taken from the new width: 100 - 7 = 93, which
    // gives (103, 95).
    EXPECT_EQ(badge->geometry().topLeft(), QPoint(10 + 93, 100 - 5));
    // The parent stays visible, so the badge disappears only if it follows the button's own hiding
    // and showing.
    button.hide();
    EXPECT_FALSE(badge->isVisible());
    button.show();
    EXPECT_TRUE(badge->isVisible());
}

TEST(BadgeButtonTest, BadgeGoesWithTheButton) {
    QWidget parent;
    // A QPointer turns null when its object is destroyed, so the badge's end can be checked
    // without touching freed memory.
    QPointer<QPushButton> badge;
    {
        // The inner block ends the button while the parent lives on, so the parent's destruction
        // cannot be what removes the badge.
        SXBadgeButton button("Notes", &parent);
        badge = button.countButton();
        ASSERT_TRUE(badge);
    }
    EXPECT_FALSE(badge);
    // A button without a parent keeps its badge inside.
    SXBadgeButton alone("Alone");
    EXPECT_EQ(alone.countButton()->parentWidget(), &alone);
}

// --- SXTrackingAreaButton -----------------------------------------------------------

TEST(TrackingAreaButtonTest, PointingHandWhileTheMouseIsOnIt) {
    SXTrackingAreaButton button("Help");
    enter(&button);
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
    // Leaving has to set the arrow again, or the hand would remain as the widget's own cursor.
    leave(&button);
    EXPECT_EQ(button.cursor().shape(), Qt::ArrowCursor);
}

}  // namespace
}  // namespace sx
