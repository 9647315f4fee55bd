/*
 * Drives the dialog bubble through its guide texts and checks what each click and each way of
 * closing leaves behind. A bubble is made with its first text and a flow; the button moves it to
 * the second text and then closes it. While shown, it holds the toolbar's mouse, and it announces
 * taking and releasing it by notification, which the fixture records in order. Closing the
 * screenshot flow also stores the guide preference. The last test checks the bubble's outline by
 * its bounds and by single points.
 */
#include <gtest/gtest.h>

#include <QTest>

#include <any>
#include <functional>
#include <memory>
#include <vector>

#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/shell/Buttons/SXButton1.h"
#include "app/shell/SXDialogBubbleWindowController/SXDialogBubbleView.h"
#include "app/shell/SXDialogBubbleWindowController/SXDialogBubbleWindowController.h"
#include "app/shell/WindowController+Additions.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsDomain.h"

namespace sx {
namespace {

// Each test gets a settings domain of its own, so the preferences it writes do not reach the next
// test. The observer writes into a member of the fixture, which is why it is dropped in TearDown,
// while the fixture still lives.
class DialogBubbleTest : public ::testing::Test {
protected:
    void SetUp() override {
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        token = NotificationCenter::defaultCenter().addObserver(
            kDialogBubbleToolbarMouseNotification, [this](const Notification& n) {
                // Strict on purpose: a missing key or a value that is not exactly a bool throws
                // instead of being recorded as false.
                toolbarIgnoresMouse.push_back(
                    std::any_cast<bool>(n.userInfo.at(kDialogBubbleIgnoresMouseEventsKey)));
            });
    }
    void TearDown() override {
        token.reset();
        VXSettingsController::setSharedDomainForTesting(nullptr);
    }

    // The text handed to the constructor is the flow's starting point, since the button goes by
    // the text on show. The note ink flow has its own first text, and any other flow value gets
    // the screenshot one.
    std::unique_ptr<SXDialogBubbleWindowController> bubble(uint64_t flow) {
        const char* first = flow == kDialogBubbleNoteInkFlow ? "MLS_PostItNoteContentMsg17"
                                                             : "MLS_ScreenshotExplanation1";
        auto controller = std::make_unique<SXDialogBubbleWindowController>(localized(first));
        controller->setSelection(flow);
        return controller;
    }

    ObserverToken token;
    // True is recorded when the toolbar starts to ignore the mouse and false when it gets it back.
    // One complete hold thus reads {true, false}.
    std::vector<bool> toolbarIgnoresMouse;
};

// Answers every request with the same point and keeps the texts it was asked about, so a test can
// see both when and for what the bubble asked.
struct FixedPoint : SXDialogBubbleWindowControllerDelegate {
    std::vector<std::string> asked;
    std::optional<Point> dialogBubbleWindowControllerRequestPointByMsg(
        const std::string& msg) override {
        asked.push_back(msg);
        return Point{120, 240};
    }
};

TEST_F(DialogBubbleTest, ScreenshotFlowWalksToTheSecondTextThenStoresAndCloses) {
    auto controller = bubble(kDialogBubbleScreenshotFlow);
    FixedPoint delegate;
    controller->setDelegate(&delegate);
    controller->showWindow();
    EXPECT_FALSE(controller->doesntShowMsgCheckbox()->isHidden());
    EXPECT_EQ(controller->iKnowButton()->text().toStdString(), localized("MLS_YesIKnow"));
    EXPECT_EQ(toolbarIgnoresMouse, std::vector<bool>{true});

    controller->iKnowButton()->click();
    EXPECT_EQ(controller->displayContentTitle(), localized("MLS_ScreenshotExplanation2"));
    EXPECT_EQ(controller->contentTextView()->text().toStdString(),
              localized("MLS_ScreenshotExplanation2"));
    // One entry means that the delegate was asked only for the move to the second text, not when
    // the bubble first appeared.
    EXPECT_EQ(delegate.asked, std::vector<std::string>{localized("MLS_ScreenshotExplanation2")});
    EXPECT_EQ(screenFrameOfWindow(controller->window()).origin, (Point{120, 240}));
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_TRUE(controller->holdsToolbarMouse());

    controller->doesntShowMsgCheckbox()->setChecked(true);
    // Set to true beforehand, so that the false read after the click can only come from the
    // closing bubble. A ticked box stores false.
    PreferenceController::setDisplayScreenshotGuideFromCloudBoard(true);
    controller->iKnowButton()->click();
    EXPECT_FALSE(controller->window()->isVisible());
    EXPECT_FALSE(PreferenceController::displayScreenshotGuideFromCloudBoard());
    // The hold lasts across both texts: moving on neither releases the mouse nor takes it a second
    // time.
    EXPECT_EQ(toolbarIgnoresMouse, (std::vector<bool>{true, false}));
    // The walk never goes back to the first text.
    EXPECT_EQ(controller->displayContentTitle(), localized("MLS_ScreenshotExplanation2"));
}

// Having no delegate and having one that keeps the default answer must come to the same thing.
// Screen y grows upwards here, so 27 down from 300 is 273.
TEST_F(DialogBubbleTest, WithoutAnAnsweringDelegateTheBubbleMoves27Down) {
    SXDialogBubbleWindowControllerDelegate silent;
    for (SXDialogBubbleWindowControllerDelegate* delegate :
         {static_cast<SXDialogBubbleWindowControllerDelegate*>(nullptr), &silent}) {
        auto controller = bubble(kDialogBubbleScreenshotFlow);
        controller->setDelegate(delegate);
        controller->showWindow();
        // Placed after showing, so that the move starts from a known point wherever the bubble
        // first opened.
        setScreenOriginOfWindow(controller->window(), {300, 300});
        controller->iKnowButton()->click();
        EXPECT_EQ(screenFrameOfWindow(controller->window()).origin, (Point{300, 273}));
    }
}

// A text that starts neither flow has no second one to go to, so the first click closes the
// bubble. The preference starts as false because an unticked box must store true.
TEST_F(DialogBubbleTest, UncheckedBoxKeepsTheGuideAndAnUnknownTextClosesAtOnce) {
    auto controller = std::make_unique<SXDialogBubbleWindowController>("Something else");
    controller->showWindow();
    PreferenceController::setDisplayScreenshotGuideFromCloudBoard(false);
    controller->iKnowButton()->click();
    EXPECT_FALSE(controller->window()->isVisible());
    EXPECT_TRUE(PreferenceController::displayScreenshotGuideFromCloudBoard());
}

TEST_F(DialogBubbleTest, NoteInkFlowRunsModallyHidesTheBoxAndLeavesThePreference) {
    auto controller = bubble(kDialogBubbleNoteInkFlow);
    EXPECT_TRUE(controller->doesntShowMsgCheckbox()->isHidden());
    // In the screenshot flow, closing with the box unticked would turn this into true. That it is
    // still false at the end shows that this flow writes nothing.
    PreferenceController::setDisplayScreenshotGuideFromCloudBoard(false);
    std::vector<std::string> texts;
    // runModal blocks until the bubble closes, so the clicks are queued first and run inside its
    // loop. The second click is what lets runModal return.
    runLater([&] {
        texts.push_back(controller->displayContentTitle());
        controller->iKnowButton()->click();
        texts.push_back(controller->displayContentTitle());
        controller->iKnowButton()->click();
    });
    controller->runModal();
    EXPECT_EQ(texts, (std::vector<std::string>{localized("MLS_PostItNoteContentMsg17"),
                                               localized("MLS_PostItNoteContentMsg07")}));
    EXPECT_FALSE(controller->window()->isVisible());
    EXPECT_FALSE(PreferenceController::displayScreenshotGuideFromCloudBoard());
    EXPECT_EQ(toolbarIgnoresMouse, (std::vector<bool>{true, false}));
}

// The closing step receives the owning pointer by reference, so that a case can destroy the
// controller as well as close its window.
struct CloseCase {
    const char* name;
    std::function<void(std::unique_ptr<SXDialogBubbleWindowController>&)> close;
};

class BubbleCloseTest : public DialogBubbleTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(BubbleCloseTest, EveryWayOfClosingGivesTheMouseBack) {
    auto controller = bubble(kDialogBubbleScreenshotFlow);
    controller->showWindow();
    ASSERT_TRUE(controller->holdsToolbarMouse());
    GetParam().close(controller);
    // The case that destroys the controller leaves a null pointer, and then only the recorded
    // notifications can be checked.
    if (controller) {
        EXPECT_FALSE(controller->window()->isVisible());
        EXPECT_FALSE(controller->holdsToolbarMouse());
    }
    // Closing a widget also hides it, so one way of closing can pass through several events. The
    // mouse must still be given back exactly once.
    EXPECT_EQ(toolbarIgnoresMouse, (std::vector<bool>{true, false}));
}

// The names become part of the test names, so they have to be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Ways, BubbleCloseTest,
    ::testing::Values(CloseCase{"IKnowTwice",
                                [](auto& c) {
                                    // The first call only moves on to the second text; the second
                                    // call closes.
                                    c->onClickYesIKnowButton();
                                    c->onClickYesIKnowButton();
                                }},
                      CloseCase{"EscapeKey",
                                [](auto& c) { QTest::keyClick(c->window(), Qt::Key_Escape); }},
                      CloseCase{"WindowClosed", [](auto& c) { c->window()->close(); }},
                      CloseCase{"WindowHidden", [](auto& c) { c->window()->hide(); }},
                      CloseCase{"OwnerCloses", [](auto& c) { c->close(); }},
                      CloseCase{"ControllerDestroyed", [](auto& c) { c.reset(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A bubble destroyed without being shown must not announce a release either, since it never took
// the mouse.
TEST_F(DialogBubbleTest, ABubbleNeverShownNeverTakesTheMouse) {
    { auto controller = bubble(kDialogBubbleScreenshotFlow); }
    EXPECT_TRUE(toolbarIgnoresMouse.empty());
}

// --- Outline ------------------------------------------------------------------------

TEST(BubbleOutlineTest, PointerTipAndBodyFollowTheSideAndInsets) {
    // The height is 170 - 20 - 20 = 130 and the tip lies at mid-height, y = 85. With the pointer
    // on the right the outline runs from x = 24 to the full width of 340; on the left it runs from
    // 0 to 340 - 20 = 320. The two are not exact mirror images, so each has its own expected
    // bounds.
    const EdgeInsets insets{20, 20, 20, 20};
    const QSizeF size(340, 170);

    const QPainterPath right = bubbleOutline(size, insets, false);
    EXPECT_EQ(right.boundingRect(), QRectF(24, 20, 316, 130));
    EXPECT_TRUE(right.contains(QPointF(338, 85)));   // near the tip
    EXPECT_FALSE(right.contains(QPointF(325, 70)));  // beside the pointer's base
    EXPECT_FALSE(right.contains(QPointF(10, 85)));

    const QPainterPath left = bubbleOutline(size, insets, true);
    EXPECT_EQ(left.boundingRect(), QRectF(0, 20, 320, 130));
    EXPECT_TRUE(left.contains(QPointF(2, 85)));
    EXPECT_FALSE(left.contains(QPointF(330, 85)));

    // Rounded corners of radius 17: the corner point itself is outside, a
    // point 17 in along the diagonal's circle is inside.
    EXPECT_FALSE(right.contains(QPointF(25, 21)));
    // The corner's circle is centred at (41, 37). This point, (30, 26), is 11 away on both axes,
    // about 15.6 in all and within 17; (25, 21) is 16 away on both, about 22.6, and so outside.
    EXPECT_TRUE(right.contains(QPointF(24 + 17 - 11, 20 + 17 - 11)));
}

}  // namespace
}  // namespace sx
