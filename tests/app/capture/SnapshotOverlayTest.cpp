// The screenshot overlay offscreen: the selection rules (normalising, the
// minimum size at mouse-up, what selects nothing), where the point label and
// the toolbar go, the ways out (Esc, right click, the cancel buttons), and
// confirm handing the delegate the picture under the selection, cut from a
// screen the test paints. Pointer input arrives as Qt events on the content
// view, so the y-up window coordinates are part of what is checked.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

#include <memory>
#include <vector>

#include "app/capture/VXSnapshotWindowController/SXSavePanelAccessoryView.h"
#include "app/capture/VXSnapshotWindowController/SXSnapshotWindowController.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/shell/ProgramWindowFactories/ProgramWindowFactories.h"
#include "platform/NotificationCenter.h"
#include "tests/support/FakeScreenGrabber.h"
#include "tests/support/WarningCapture.h"

namespace sx::test {
namespace {

// The painted screen and the overlay share this size, so one point of a selection matches one
// pixel of the picture cut from it.
constexpr double kWidth = 800;
constexpr double kHeight = 600;

// Records the calls and does nothing to the overlay, so whether the overlay stays open or closes
// in a test is the overlay's own doing.
struct RecordingDelegate : SnapshotWindowDelegate {
    std::vector<QImage> images;
    int cancels = 0;
    std::vector<Point> rightClicks;
    void snapshotWindowControllerTakeShotImage(CoordinatedWindow&, const QImage& image) override {
        images.push_back(image);
    }
    void snapshotWindowControllerCancel(CoordinatedWindow&) override { ++cancels; }
    void snapshotWindowControllerDidClickRightButton(CoordinatedWindow&, Point p) override {
        rightClicks.push_back(p);
    }
};

// Sends a mouse event at a point given in window coordinates (y up).
void send(QWidget* view, QEvent::Type type, Point p, Qt::MouseButton button,
          Qt::MouseButtons buttons) {
    // Qt counts y downwards from the top, so the y-up value is flipped against the view's height:
    // (120, 80) in a view 600 high becomes (120, 520).
    const QPointF local(p.x, view->height() - p.y);
    QMouseEvent event(type, local, view->mapToGlobal(local), button, buttons, Qt::NoModifier);
    // sendEvent delivers at once and leaves the event with the caller, so it can live on the stack
    // and the result can be checked on the next line.
    QApplication::sendEvent(view, &event);
}

// The grabber and the delegate are members of the fixture, so they outlive the overlays, which the
// tests hold as locals. Each test gets its own fixture and so starts with empty records.
class SnapshotOverlay : public ::testing::Test {
protected:
    void SetUp() override {
        // One flat colour is enough for the tests that look at sizes and states; the confirm test
        // paints its own screen where the position of the cut matters.
        QImage screen(int(kWidth), int(kHeight), QImage::Format_RGB32);
        screen.fill(QColor(10, 20, 30));
        grabber.setScreen(screen);
    }

    // Builds any of the overlay classes, passing extra arguments on after the grabber. The frame,
    // the screen width and the delegate are set before the overlay is shown, so it is ready for
    // input when this returns.
    template <class Overlay, class... Args>
    std::unique_ptr<Overlay> make(Args&&... args) {
        auto overlay = std::make_unique<Overlay>(grabber, std::forward<Args>(args)...);
        overlay->setFrame(Rect{0, 0, kWidth, kHeight});
        overlay->setVisibleScreenWidth(kWidth);
        overlay->setDelegate(&delegate);
        overlay->showWindow();
        return overlay;
    }

    // A drag with the left button from a to b, released at b.
    static void drag(VXSnapshotWindowController& c, Point a, Point b) {
        QWidget* view = c.snapshotView();
        send(view, QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
        // A drag that ends where it began sends no move, which makes it a plain click. In a move
        // no button changes, hence NoButton, while the left one is still reported as held.
        if (!(a == b)) send(view, QEvent::MouseMove, b, Qt::NoButton, Qt::LeftButton);
        send(view, QEvent::MouseButtonRelease, b, Qt::LeftButton, Qt::NoButton);
    }

    FakeScreenGrabber grabber;
    RecordingDelegate delegate;
};

// A rectangle comes out only when both points are set and differ on both axes; the direction of
// the drag doesn't matter. Origin and size are rounded separately: from (10.5, 20) to (50, 60.5),
// x 10.5 becomes 11, the width 39.5 becomes 40 and the height 40.5 becomes 41, so the right edge
// lands on 51 rather than 50.
TEST(SnapshotSelection, NormalisedSelection) {
    struct Case {
        const char* name;
        Point begin, end;
        Rect expected;
    };
    const Point unset = VXSnapshotContentView::kUnset;
    const Case cases[] = {
        {"nothing set", unset, unset, {}},
        {"no end yet", {10, 10}, unset, {}},
        {"a click", {10, 10}, {10, 10}, {}},
        {"a horizontal line", {10, 10}, {90, 10}, {}},
        {"a vertical line", {10, 10}, {10, 90}, {}},
        {"up and right", {10, 20}, {110, 70}, {10, 20, 100, 50}},
        {"down and left", {110, 70}, {10, 20}, {10, 20, 100, 50}},
        {"halves round away from zero", {10.5, 20}, {50, 60.5}, {11, 20, 40, 41}},
    };
    // One view serves all cases because both points are written anew each time, leaving nothing
    // over from the case before.
    VXSnapshotContentView view(Rect{0, 0, 200, 200}, QColor());
    for (const Case& c : cases) {
        view.beginPoint = c.begin;
        view.endPoint = c.end;
        EXPECT_EQ(view.getShotViewRect(), c.expected) << c.name;
        EXPECT_EQ(view.getSnapRect(), c.expected) << c.name;
    }
}

// The corner where the drag began stays put and the opposite one moves out to the minimum. From
// (300, 300) to (290, 290) with a minimum of 100 by 100, the selection reaches down to (200, 200).
// Each side is judged alone: 200 by 10 with a minimum of 30 becomes 200 by 30. A drag with no
// width or no height is not grown but selects nothing.
TEST_F(SnapshotOverlay, MouseUpGrowsTheSelectionAwayFromItsStartOrSelectsNothing) {
    struct Case {
        const char* name;
        Size minimum;
        Point from, to;
        Rect expected;  // the zero rectangle: nothing selected, no toolbar
    };
    const Case cases[] = {
        {"small drag to the lower left grows to the lower left",
         {100, 100},
         {300, 300},
         {290, 290},
         {200, 200, 100, 100}},
        {"small drag to the upper right grows to the upper right",
         {100, 100},
         {300, 300},
         {310, 305},
         {300, 300, 100, 100}},
        {"only the short side grows", {30, 30}, {100, 100}, {300, 110}, {100, 100, 200, 30}},
        {"large enough stays", {30, 30}, {100, 400}, {200, 300}, {100, 300, 100, 100}},
        {"no minimum keeps a tiny drag", {0, 0}, {100, 100}, {102, 101}, {100, 100, 2, 1}},
        {"a click selects nothing", {100, 100}, {300, 300}, {300, 300}, {}},
        {"a straight line selects nothing", {100, 100}, {300, 300}, {400, 300}, {}},
    };
    for (const Case& c : cases) {
        // A fresh overlay for each case keeps an earlier selection from deciding the cursor, the
        // mask or the toolbar.
        auto overlay = make<VXSnapshotWindowController>();
        overlay->minSnapshotSize = c.minimum;
        drag(*overlay, c.from, c.to);
        EXPECT_EQ(overlay->estimatedSnapshotRect(), c.expected) << c.name;
        // The expected rectangle also decides the rest of the state: with a selection the toolbar
        // shows and the point label hides, and without one it is the other way round.
        const bool selected = !c.expected.isEmpty();
        EXPECT_EQ(overlay->toolBarView()->isVisible(), selected) << c.name;
        EXPECT_EQ(overlay->pointView()->isVisible(), !selected) << c.name;
        EXPECT_EQ(overlay->snapshotView()->cursor().shape(),
                  selected ? Qt::ArrowCursor : Qt::CrossCursor)
            << c.name;
        // The mask is almost transparent once a selection stands and about half opaque while there
        // is none.
        EXPECT_EQ(overlay->snapshotWindow()->maskColor().alpha(), selected ? 3 : 128) << c.name;
        EXPECT_TRUE(overlay->isVisible()) << c.name;
    }
}

TEST_F(SnapshotOverlay, CrossHairFollowsTheCursorOnlyUntilASelectionStands) {
    auto overlay = make<VXSnapshotWindowController>();
    QWidget* view = overlay->snapshotView();
    // No button is held here, so this is plain hovering: it moves the cross-hair and its label but
    // starts no selection.
    send(view, QEvent::MouseMove, {120, 80}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(overlay->snapshotView()->movePoint, (Point{120, 80}));
    EXPECT_EQ(overlay->pointLabel()->text(), "(120,80)");

    drag(*overlay, {100, 100}, {200, 200});
    send(view, QEvent::MouseMove, {250, 250}, Qt::NoButton, Qt::NoButton);
    // The finished selection has unset the cross-hair's point, and hovering afterwards must not
    // set it again.
    EXPECT_EQ(overlay->snapshotView()->movePoint, VXSnapshotContentView::kUnset);

    // A new press after a finished selection starts a new one.
    send(view, QEvent::MouseButtonPress, {400, 400}, Qt::LeftButton, Qt::LeftButton);
    // The press alone drops the old selection, before any move or release: the toolbar goes and
    // the darker mask comes back.
    EXPECT_EQ(overlay->estimatedSnapshotRect(), Rect{});
    EXPECT_FALSE(overlay->toolBarView()->isVisible());
    EXPECT_EQ(overlay->snapshotWindow()->maskColor().alpha(), 128);
}

// Origins are lower left corners with y up, so a label hanging below the cursor starts at the
// cursor's y less its own height. It flips to the left when its right edge would reach the
// screen's edge, and above the cursor when its lower edge would reach 0; touching counts as
// reaching. The two axes flip independently, as the corner case shows.
TEST_F(SnapshotOverlay, PointLabelHangsBelowRightAndFlipsAtTheEdges) {
    struct Case {
        const char* name;
        Point cursor;
        Point origin;
    };
    auto overlay = make<VXSnapshotWindowController>();
    // The label's size is read from the widget, so the expected origins hold whatever size it has.
    const double w = overlay->pointView()->width();
    const double h = overlay->pointView()->height();
    const Case cases[] = {
        {"open space", {100, 300}, {100, 300 - h}},
        {"right edge", {kWidth - w + 10, 300}, {kWidth - 2 * w + 10, 300 - h}},
        {"touching the right edge", {kWidth - w, 300}, {kWidth - 2 * w, 300 - h}},
        {"bottom edge", {100, h - 5}, {100, h - 5}},
        {"exactly at the bottom", {100, h}, {100, h}},
        {"lower right corner", {kWidth - 5, 5}, {kWidth - 5 - w, 5}},
    };
    for (const Case& c : cases) {
        // The position is worked out from the given cursor alone, so the cases can share one
        // overlay and come in any order.
        overlay->resetPointViewOrigin(c.cursor);
        EXPECT_EQ(overlay->originInView(overlay->pointView()), c.origin) << c.name;
    }
}

// The toolbar's top stands 20 points below the selection, and its left side at the selection's
// right edge, even when the drag was released on the left. Where there is no room on the right it
// moves to the left of the whole selection: for 500 to 790 the sum is 790 - tw - 290, which is 500
// - tw. For a selection ending at y = 30, 30 - th - 20 falls below 0 once the toolbar is more than
// 10 high, and y is held at 0.
TEST_F(SnapshotOverlay, ToolbarStandsBesideTheSelectionAndInsideTheScreen) {
    struct Case {
        const char* name;
        Point from, to;
        Point origin;
    };
    auto overlay = make<VXSnapshotWindowController>();
    const double tw = overlay->toolBarView()->width();
    const double th = overlay->toolBarView()->height();
    const Case cases[] = {
        {"released at the lower right corner", {100, 400}, {300, 200}, {300, 200 - th - 20}},
        {"released at the lower left corner: right of the selection",
         {300, 400},
         {100, 200},
         {300, 200 - th - 20}},
        {"near the right edge: left of the selection",
         {500, 400},
         {kWidth - 10, 200},
         {kWidth - 10 - tw - (kWidth - 10 - 500), 200 - th - 20}},
        {"released left, selection reaching the right edge",
         {kWidth - 20, 400},
         {400, 200},
         {400 - tw, 200 - th - 20}},
        {"at the bottom y holds at 0", {100, 300}, {300, 30}, {300, 0}},
    };
    for (const Case& c : cases) {
        // The press that opens each drag discards the selection of the case before, so the overlay
        // can be reused.
        drag(*overlay, c.from, c.to);
        EXPECT_EQ(overlay->originInView(overlay->toolBarView()), c.origin) << c.name;
    }
}

TEST_F(SnapshotOverlay, EscAndRightClickEndTheOverlayOtherKeysDoNothing) {
    int ended = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(
        kVXSnapshotDidEndNotification, [&](const Notification&) { ++ended; });

    auto overlay = make<VXSnapshotWindowController>();
    drag(*overlay, {100, 100}, {200, 200});
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    // Keys are sent to the overlay's window, while the mouse events go to the content view inside
    // it.
    QApplication::sendEvent(overlay->snapshotWindow(), &other);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(delegate.cancels, 0);

    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(overlay->snapshotWindow(), &esc);
    // Esc hides the overlay, tells the delegate once, posts the end notification once and clears
    // the selection, all without handing over a picture.
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(delegate.cancels, 1);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(overlay->estimatedSnapshotRect(), Rect{}) << "the selection is cleared";
    EXPECT_TRUE(delegate.images.empty());

    // A delegate decides on a right click; without one it ends the overlay.
    overlay->showWindow();
    send(overlay->snapshotView(), QEvent::MouseButtonPress, {150, 250}, Qt::RightButton,
         Qt::RightButton);
    // With a delegate set, the right click is passed on and the overlay stays open. The point
    // arrives as (150, 250), so the flip into Qt's coordinates has been undone on the way.
    EXPECT_TRUE(overlay->isVisible());
    ASSERT_EQ(delegate.rightClicks.size(), 1u);
    EXPECT_EQ(delegate.rightClicks[0], (Point{150, 250}));

    overlay->setDelegate(nullptr);
    send(overlay->snapshotView(), QEvent::MouseButtonPress, {150, 250}, Qt::RightButton,
         Qt::RightButton);
    // Without a delegate the same click closes the overlay and posts the end notification a second
    // time.
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(ended, 2);
}

TEST_F(SnapshotOverlay, ConfirmHandsThePictureUnderTheSelectionWithoutItsOutline) {
    // A red square in the painted screen, at (200, 150)-(300, 250) y up.
    QImage screen(int(kWidth), int(kHeight), QImage::Format_RGB32);
    screen.fill(QColor(10, 20, 30));
    // Image rows count from the top, so y from 150 to 250 becomes rows 600 - 250 = 350 up to, but
    // not including, 600 - 150 = 450.
    for (int y = int(kHeight) - 250; y < int(kHeight) - 150; ++y)
        for (int x = 200; x < 300; ++x) screen.setPixelColor(x, y, Qt::red);
    grabber.setScreen(screen);

    int ended = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(
        kVXSnapshotDidEndNotification, [&](const Notification&) { ++ended; });
    auto overlay = make<VXSnapshotWindowController>();
    overlay->setFrame(Rect{0, 0, kWidth, kHeight});
    // The drag lies one point outside the red square on every side. The selection is 102 by 102 at
    // (199, 149), and with one point taken off each edge the cut is exactly the square, 100 by 100
    // at (200, 150).
    drag(*overlay, {199, 149}, {301, 251});
    overlay->snapshotButton()->click();

    ASSERT_EQ(delegate.images.size(), 1u);
    const QImage& image = delegate.images[0];
    EXPECT_EQ(image.size(), QSize(100, 100)) << "one point off every edge";
    // Two opposite corners are enough to place the cut: a shift by a single pixel in any direction
    // would bring the background into one of them.
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(99, 99), QColor(Qt::red));
    // The stored selection keeps its full size, outline included, and can still be read after the
    // overlay has closed; the inset applies to the picture alone.
    EXPECT_EQ(overlay->getSnapshotRect(), (Rect{199, 149, 102, 102}));
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(delegate.cancels, 0);
}

TEST_F(SnapshotOverlay, ConfirmWithoutASelectionOrAScreenSaysSoAndHandsNoPicture) {
    auto overlay = make<VXSnapshotWindowController>();
    {
        WarningCapture warnings;
        // Called directly, because the toolbar with its button is hidden while nothing is
        // selected. The delegate is called all the same, with a null image, so a receiver has to
        // test for null before using the picture.
        overlay->useSnapshotButton();
        ASSERT_EQ(delegate.images.size(), 1u);
        EXPECT_TRUE(delegate.images[0].isNull());
        EXPECT_TRUE(warnings.contains("the selection is empty"));
    }
    // A null image from the grabber stands for a screen that can't be read. The selection made
    // below is valid, so this failure is told apart from the empty selection by its warning.
    grabber.setScreen(QImage());
    overlay->showWindow();
    drag(*overlay, {100, 100}, {200, 200});
    WarningCapture warnings;
    overlay->useSnapshotButton();
    ASSERT_EQ(delegate.images.size(), 2u);
    EXPECT_TRUE(delegate.images[1].isNull());
    EXPECT_TRUE(warnings.contains("the screen could not be read"));
    EXPECT_FALSE(overlay->isVisible());
}

TEST_F(SnapshotOverlay, ProgramCancelButtonsClearTheSelectionAndKeepTheOverlayOpen) {
    auto shot = make<SXSnapshotWindowController>(std::string("Drag to capture"));
    auto crop = make<SXCropWindowController>(QColor("#FF7B7B"));
    // The casts to the base class give the list one element type. The pointers are borrowed; shot
    // and crop keep owning the overlays.
    for (VXSnapshotWindowController* overlay :
         {static_cast<VXSnapshotWindowController*>(shot.get()),
          static_cast<VXSnapshotWindowController*>(crop.get())}) {
        drag(*overlay, {100, 100}, {300, 300});
        ASSERT_TRUE(overlay->toolBarView()->isVisible());
        // Cancel in these two overlays goes back one step, to an open overlay with nothing
        // selected, unlike Esc, which ends it. The delegate is therefore not told.
        overlay->cancelButton()->click();
        EXPECT_TRUE(overlay->isVisible());
        EXPECT_EQ(overlay->estimatedSnapshotRect(), Rect{});
        EXPECT_FALSE(overlay->toolBarView()->isVisible());
        EXPECT_EQ(overlay->snapshotView()->cursor().shape(), Qt::CrossCursor);
    }
    EXPECT_EQ(delegate.cancels, 0);
    EXPECT_EQ(crop->snapshotView()->lineColor(), QColor("#FF7B7B"));
    // The toolbar is hidden by now, so isVisible would be false for any button on it. isVisibleTo
    // asks whether the button would show if the toolbar did.
    EXPECT_FALSE(crop->clipboardButton()->isVisibleTo(crop->toolBarView()));
}

TEST_F(SnapshotOverlay, CopyButtonShowsOnlyWhenPastingIsOfferedAndMarksTheShot) {
    auto shot = make<SXSnapshotWindowController>(std::string("hint"));
    EXPECT_FALSE(shot->clipboardButton()->isVisibleTo(shot->toolBarView()));
    EXPECT_EQ(shot->snapshotButton()->imageName(), "ic_ok");

    // The overlay is already on the screen from make, so it is shown again after the flag is set
    // and the buttons are checked after that. The toolbar is then three buttons wide and the
    // confirm button's image changes from ic_ok to ic_save.
    shot->canPasteToBoard = true;
    shot->showWindow();
    EXPECT_TRUE(shot->clipboardButton()->isVisibleTo(shot->toolBarView()));
    EXPECT_EQ(shot->snapshotButton()->imageName(), "ic_save");
    EXPECT_EQ(shot->toolBarView()->width(), 3 * VXSnapshotToolButton::kSide);

    drag(*shot, {100, 100}, {200, 200});
    // Having a selection doesn't mark the shot for the pasteboard; the click on the copy button
    // does, and it also confirms. The 100 by 100 drag gives 98 by 98 after one point comes off
    // each edge.
    EXPECT_FALSE(shot->writeToPasteBoard());
    shot->clipboardButton()->click();
    EXPECT_TRUE(shot->writeToPasteBoard());
    ASSERT_EQ(delegate.images.size(), 1u);
    EXPECT_EQ(delegate.images[0].size(), QSize(98, 98));
    EXPECT_FALSE(shot->isVisible());
}

TEST_F(SnapshotOverlay, ProgramFactoriesMakeBothOverlaysAsTheCoordinatorAsks) {
    ProgramWindowFactories factories;
    factories.setScreenGrabber(std::make_shared<FakeScreenGrabber>());
    PickerWindowOptions crop;
    crop.lineColor = "#FF7B7B";
    crop.minimumSelection = Size{100, 100};
    crop.frame = Rect{0, 0, 640, 480};
    // The factory hands back a general window, so the cast below checks that the kind asked for
    // led to the right class, and gives access to what the options set.
    auto made = factories.makePickerWindow(CoordinatedWindowKind::Crop, &delegate, crop);
    auto* cropper = dynamic_cast<SXCropWindowController*>(made.get());
    ASSERT_NE(cropper, nullptr);
    EXPECT_EQ(cropper->minSnapshotSize, (Size{100, 100}));
    EXPECT_EQ(cropper->snapshotView()->lineColor(), QColor("#FF7B7B"));
    EXPECT_EQ(cropper->delegate(), &delegate);
    EXPECT_EQ(cropper->frame().size, (Size{640, 480}));

    PickerWindowOptions shot;
    shot.minimumSelection = Size{30, 30};
    shot.alertMessage = "hint";
    shot.frame = Rect{0, 0, 640, 480};
    // Assigning here lets go of the crop window, so cropper must not be used from this point on.
    made = factories.makePickerWindow(CoordinatedWindowKind::Snapshot, &delegate, shot);
    auto* snapshot = dynamic_cast<SXSnapshotWindowController*>(made.get());
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->alertMessage(), "hint");
    // No line colour was given in these options, and the overlay's line is then white.
    EXPECT_EQ(snapshot->snapshotView()->lineColor(), QColor(Qt::white));
    EXPECT_FALSE(snapshot->canPasteToBoard);
}

TEST(SnapshotSavePanelAccessory, OffersTheThreeFormatsPngFirst) {
    SXSavePanelAccessoryView accessory;
    QComboBox* formats = accessory.fileExtensionButton();
    ASSERT_EQ(formats->count(), 3);
    EXPECT_EQ(formats->currentIndex(), 0);
    const std::string expected[] = {"png", "jpg", "gif"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(SXSavePanelAccessoryView::fileExtensionForTitle(formats->itemText(i)),
                  expected[i]);
    // A title that isn't on offer gives an empty extension, not a default format.
    EXPECT_EQ(SXSavePanelAccessoryView::fileExtensionForTitle("BMP"), "");
    EXPECT_EQ(accessory.leftLabel()->text().toStdString(), localized("MLS_SaveFileFormat"));
    const Rect r = accessory.desiredRect();
    // The wanted width is both controls side by side plus 20 points, and the height is that of the
    // taller one.
    EXPECT_EQ(r.width(), accessory.leftLabel()->width() + formats->width() + 20);
    EXPECT_EQ(r.height(), std::max(accessory.leftLabel()->height(), formats->height()));
}

}  // namespace
}  // namespace sx::test
