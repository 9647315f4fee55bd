/*
 * Checks the cover that setBusy lays over a widget, and the shared window that carries such a
 * cover by itself. Calls to setBusy are counted for each view, and busyCount, isBusy and busyView
 * read the result back: a cover is there while the count is above zero. The cover tests then look
 * at size, layout, message text and blocked mouse clicks. The last test uses one shared controller
 * whose count outlives a single call, so it ends busy as often as it starts it.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include <vector>

#include "app/shell/BusyWindowController/BusyView.h"
#include "app/shell/BusyWindowController/BusyWindowController.h"
#include "app/shell/BusyWindowController/View+Busy.h"
#include "app/shell/WindowController+Additions.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"

namespace sx {
namespace {

struct CountCase {
    const char* name;
    // Passed to setBusy in this order: true adds one to the count, false takes one off, and the
    // count stops at zero.
    std::vector<bool> calls;
    uint64_t count;
};

class BusyCountTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(BusyCountTest, CoverIsOnExactlyWhileTheCountIsAboveZero) {
    const CountCase& c = GetParam();
    QWidget view;
    view.resize(200, 120);
    for (bool busy : c.calls) setBusy(&view, busy);
    EXPECT_EQ(busyCount(&view), c.count);
    EXPECT_EQ(isBusy(&view), c.count > 0);
    EXPECT_EQ(busyView(&view) != nullptr, c.count > 0);
    // Only one cover, however often the view became busy.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A widget given to deleteLater remains a child until its deferred delete is delivered, so the
    // children are counted only after the flush above.
    EXPECT_EQ(view.findChildren<BusyView*>().size(), c.count > 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, BusyCountTest,
    ::testing::Values(CountCase{"YesYesNoKeepsOne", {true, true, false}, 1},
                      CountCase{"BalancedTakesItOff", {true, true, false, false}, 0},
                      CountCase{"ExtraNoChangesNothing", {true, true, false, false, false}, 0},
                      CountCase{"NoOnIdleView", {false}, 0},
                      CountCase{"BusyAgainAfterIdle", {true, false, false, true}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The side is min(30, width - 2, height - 2). For 200 x 25 that is min(30, 198, 23) = 23; for 1 x
// 1 it would be -1, and the expected side is 0.
TEST(BusyCoverTest, IndicatorSideIsTheSmallestOf30AndTheSidesLessTwo) {
    const std::vector<std::pair<QSize, int>> cases = {
        {{20, 100}, 18}, {{100, 100}, 30}, {{31, 200}, 29}, {{200, 25}, 23}, {{1, 1}, 0}};
    for (const auto& [size, side] : cases) {
        QWidget view;
        view.resize(size);
        setBusy(&view, true);
        EXPECT_EQ(busyView(&view)->indicator()->size(), QSize(side, side)) << size.width();
    }
}

TEST(BusyCoverTest, CoverFollowsTheViewAndLaysOutItsLabel) {
    QWidget view;
    view.resize(200, 120);
    // Qt holds back resize events while a widget is hidden, so the view must be shown before the
    // cover can be expected to follow a resize at once.
    view.show();
    setBusy(&view, true);
    BusyView* cover = busyView(&view);
    EXPECT_EQ(cover->geometry(), view.rect());
    view.resize(300, 160);
    EXPECT_EQ(cover->geometry(), QRect(0, 0, 300, 160));

    const QRect spinner = cover->indicator()->geometry();
    // Centred in 300 x 160: (300 - 30) / 2 = 135 and (160 - 30) / 2 = 65.
    EXPECT_EQ(spinner, QRect(135, 65, 30, 30));
    EXPECT_TRUE(cover->indicator()->isAnimating());
    const QRect label = cover->messageLabel()->geometry();
    // The label keeps 20 free on both sides, 300 - 2 * 20 = 260, and starts 2 below the spinner,
    // at 65 + 30 + 2 = 97.
    EXPECT_EQ(label, QRect(20, spinner.y() + 30 + 2, 260, 60));
    EXPECT_TRUE(cover->messageLabel()->text().isEmpty());

    showBusyMessage(&view, "Uploading");
    EXPECT_EQ(cover->messageLabel()->text(), "Uploading");
    // Covers are not made for a message alone.
    QWidget idle;
    showBusyMessage(&idle, "Nothing");
    EXPECT_EQ(busyView(&idle), nullptr);
}

// Counts the presses that reach it.
class PressCounter : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST(BusyCoverTest, SwallowsClicksMeantForTheCoveredControls) {
    PressCounter window;
    window.resize(240, 140);
    // Declared after its parent, so it is destroyed first and leaves the parent's child list;
    // otherwise the parent would delete an object on the stack.
    QPushButton button("Send", &window);
    button.setGeometry(20, 20, 100, 30);
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint onButton = button.geometry().center();
    // The button spans x 20 to 119 and y 20 to 49, so this point hits the bare window.
    const QPoint onWindow(200, 120);

    setBusy(&window, true);
    // The click goes to the native window, not to the button, so Qt picks the topmost widget at
    // that point. Sent straight to the button it would bypass the cover.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, onButton);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, onWindow);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(window.presses, 0);

    setBusy(&window, false);
    // The same two clicks now get through, which shows that the zeros above came from the cover
    // and not from badly aimed clicks.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, onButton);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, onWindow);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(window.presses, 1);
}

TEST(BusyWindowTest, EndBusyHidesTheWindowWhateverTheCount) {
    BusyWindowController& shared = BusyWindowController::sharedInstance();
    EXPECT_EQ(screenFrameOfWindow(shared.window()), Screens::shared().deepestScreen().visibleFrame);

    BusyWindowController::startBusy();
    BusyWindowController::startBusy();
    EXPECT_TRUE(shared.window()->isVisible());
    EXPECT_EQ(busyCount(shared.busyView()), 2u);

    // The first call already hides the window although the count only falls from 2 to 1; the
    // second one brings the shared count back to 0.
    BusyWindowController::endBusy();
    EXPECT_FALSE(shared.window()->isVisible());
    EXPECT_EQ(busyCount(shared.busyView()), 1u);
    BusyWindowController::endBusy();
    EXPECT_EQ(busyCount(shared.busyView()), 0u);
}

}  // namespace
}  // namespace sx
