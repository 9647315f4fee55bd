// Overlay windows without a window system (offscreen): the flags an overlay
// gets, click-through switched without hiding or re-creating the window,
// frames in screen space, cursors from images and the refusals that say why.
// What needs the X server is in OverlayWindowX11Test.cpp.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <memory>

#include "platform/MainLoop.h"
#include "platform/windows/OverlayWindow.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

// Counts the hide events a window gets.
class Watched : public QWidget {
public:
    // Changing flags through QWidget::setWindowFlags hides a shown window, so this count exposes a
    // switch that went that way.
    int hides = 0;

protected:
    void hideEvent(QHideEvent* event) override {
        ++hides;
        QWidget::hideEvent(event);
    }
};

TEST(OverlayWindow, IsFramelessOnTopTranslucentAndTakesFocus) {
    // The window starts with one flag the overlay must lose, the refusal of focus, and gets one it
    // must keep, click-through. Replacing the flags wholesale would fail the second.
    QWidget window(nullptr, Qt::Window | Qt::WindowDoesNotAcceptFocus);
    setTransparentForInput(&window, true);
    makeOverlayWindow(&window);
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::NoDropShadowWindowHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    // A window that bypasses the window manager is not given the keyboard by it, which an overlay
    // needs.
    EXPECT_FALSE(flags.testFlag(Qt::X11BypassWindowManagerHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTransparentForInput)) << "an earlier switch was lost";
    EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));
    window.show();
    // The native window is made on show(), and its format is settled then, so the alpha size can
    // be checked just from here on.
    ASSERT_NE(window.windowHandle(), nullptr);
    EXPECT_EQ(window.windowHandle()->requestedFormat().alphaBufferSize(), 8);
}

TEST(OverlayWindow, AVisibleWindowIsShownAgain) {
    QWidget window;
    window.show();
    // Changing the window flags of a visible widget hides it, so makeOverlayWindow has to show it
    // again.
    makeOverlayWindow(&window);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
}

TEST(OverlayWindow, RefusesWhatIsNoWindowAndSaysSo) {
    test::WarningCapture warnings;
    makeOverlayWindow(nullptr);
    EXPECT_TRUE(warnings.contains("makeOverlayWindow: no window"));
    QWidget parent;
    auto* child = new QWidget(&parent);
    makeOverlayWindow(child);
    EXPECT_TRUE(warnings.contains("not a top-level window"));
    // The refusal must leave the child untouched: still embedded in its parent and without the
    // translucent attribute.
    EXPECT_FALSE(child->isWindow());
    EXPECT_FALSE(child->testAttribute(Qt::WA_TranslucentBackground));
}

TEST(TransparentForInput, SetBeforeTheWindowExistsReachesItWhenMade) {
    QWidget window;
    setTransparentForInput(&window, true);
    // Checked before show(): until then the switch lives in the widget's flags, and the native
    // window picks it up when it is made.
    EXPECT_EQ(window.windowHandle(), nullptr) << "the switch made the window early";
    EXPECT_TRUE(isTransparentForInput(&window));
    window.show();
    ASSERT_NE(window.windowHandle(), nullptr);
    EXPECT_TRUE(window.windowHandle()->flags().testFlag(Qt::WindowTransparentForInput));
}

TEST(TransparentForInput, SwitchingAShownWindowNeitherHidesNorRecreatesIt) {
    Watched window;
    makeOverlayWindow(&window);
    window.show();
    // winId() and the handle identify the native window. If both are unchanged after four
    // switches, it was never made again.
    const WId id = window.winId();
    const QWindow* handle = window.windowHandle();
    // Two rounds cover both directions, and the last value leaves the switch off, so turning it on
    // through the child below is a real change.
    for (const bool transparent : {true, false, true, false}) {
        setTransparentForInput(&window, transparent);
        EXPECT_EQ(isTransparentForInput(&window), transparent);
        EXPECT_EQ(window.windowHandle()->flags().testFlag(Qt::WindowTransparentForInput),
                  transparent);
        // The widget's copy agrees, so a later change of its flags keeps it.
        EXPECT_EQ(window.windowFlags().testFlag(Qt::WindowTransparentForInput), transparent);
    }
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.hides, 0);
    EXPECT_EQ(window.winId(), id);
    EXPECT_EQ(window.windowHandle(), handle);
    // A child passes the switch to its window.
    auto* child = new QWidget(&window);
    setTransparentForInput(child, true);
    EXPECT_TRUE(isTransparentForInput(&window));
}

TEST(TransparentForInput, NoWindowIsReported) {
    test::WarningCapture warnings;
    setTransparentForInput(nullptr, true);
    EXPECT_TRUE(warnings.contains("setTransparentForInput: no window"));
    EXPECT_FALSE(isTransparentForInput(nullptr));
}

TEST(CompositingManager, IsAnX11Question) {
    // These tests run on the offscreen platform, where there is no X display to ask, so the answer
    // is false.
    EXPECT_FALSE(hasCompositingManager());
}

QRect primaryGeometry() {
    return QGuiApplication::primaryScreen()->geometry();
}

TEST(WindowFrame, ScreenSpaceHasYUpFromThePrimaryBottom) {
    const QRect primary = primaryGeometry();
    // Frameless, so that the frame and Qt's geometry() describe the same rectangle.
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    // The last frame lies partly outside an ordinary screen, and it must be neither clamped nor
    // moved.
    for (const Rect frame : {Rect(100, 50, 300, 200), Rect(0, 0, 64, 48), Rect(-40, 900, 10, 20)}) {
        setWindowFrameInScreenSpace(&window, frame);
        EXPECT_EQ(windowFrameInScreenSpace(&window), frame) << toString(frame);
        // Worked out apart from the round trip above, which would also pass if both functions made
        // the same mistake. With a primary screen 800 high at the origin, Rect(100, 50, 300, 200)
        // has maxY 250, so Qt's top edge is 800 - 250 = 550.
        const QRect qt(primary.x() + int(frame.minX()),
                       primary.y() + primary.height() - int(frame.maxY()), int(frame.width()),
                       int(frame.height()));
        EXPECT_EQ(window.geometry(), qt) << toString(frame);
    }
}

TEST(WindowFrame, NoWindowIsReported) {
    test::WarningCapture warnings;
    setWindowFrameInScreenSpace(nullptr, Rect(0, 0, 10, 10));
    EXPECT_TRUE(warnings.contains("setWindowFrameInScreenSpace: no window"));
    EXPECT_EQ(windowFrameInScreenSpace(nullptr), Rect());
}

struct HotSpotCase {
    Point asked;
    QPoint expected;
};

TEST(CursorFromImage, HotSpotIsInImagePointsFromTheTopLeftWithinTheImage) {
    QImage image(32, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    // Fractions are cut off, so 7.9 becomes 7. Points outside are clamped to the last pixel, so
    // {40, 30} becomes {31, 23} in a 32 by 24 image. {0, 23} would turn into row 0 if the hot spot
    // were measured from the bottom.
    for (const HotSpotCase c : {HotSpotCase{{5, 7}, {5, 7}}, HotSpotCase{{0, 23}, {0, 23}},
                                HotSpotCase{{7.9, 3.2}, {7, 3}},
                                // Qt would centre a negative hot spot.
                                HotSpotCase{{-3, -1}, {0, 0}}, HotSpotCase{{40, 30}, {31, 23}}}) {
        const QCursor cursor = cursorFromImage(image, c.asked);
        EXPECT_EQ(cursor.hotSpot(), c.expected) << toString(c.asked);
        EXPECT_EQ(cursor.pixmap().size(), QSize(32, 24));
    }
}

TEST(CursorFromImage, NoImageGivesTheArrowAndSaysSo) {
    test::WarningCapture warnings;
    const QCursor cursor = cursorFromImage(QImage(), {3, 3});
    // A missing image still yields a usable cursor, so callers need no check of their own.
    EXPECT_EQ(cursor.shape(), Qt::ArrowCursor);
    EXPECT_TRUE(warnings.contains("cursorFromImage: no image"));
}

TEST(GrabDesktop, RefusesRectanglesWithoutPixelsAndSaysWhy) {
    struct Case {
        Rect rect;
        const char* why;
    };
    // The second rectangle has an area but covers no pixel, so it has its own reason. The capture
    // is made anew for each case, which keeps one case's warning from satisfying the other.
    for (const Case c : {Case{Rect(10, 10, 0, 50), "is empty"},
                         Case{Rect(10, 10, 0.2, 0.3), "holds no whole pixel"}}) {
        test::WarningCapture warnings;
        EXPECT_TRUE(grabDesktop(c.rect).isNull()) << toString(c.rect);
        EXPECT_TRUE(warnings.contains(c.why)) << toString(c.rect);
    }
}

// Without X11 the window system's own grab answers, in device pixels.
TEST(GrabDesktop, OtherWindowSystemsGrabThroughQt) {
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setStyleSheet("background: #2050C0;");
    setWindowFrameInScreenSpace(&window, Rect(20, 30, 100, 80));
    window.show();
    // The window is drawn on a later turn.
    QImage picture;
    const bool shows = waitUntil(
        [&] {
            // The grabbed area, x 40 to 90 and y 40 to 80, lies inside the window's x 20 to 120
            // and y 30 to 110, so its pixels should show the window's colour. The null test comes
            // first because a null image has no pixel to read.
            picture = grabDesktop(Rect(40, 40, 50, 40));
            return !picture.isNull() && picture.pixelColor(10, 10) == QColor("#2050C0");
        },
        5);
    ASSERT_FALSE(picture.isNull());
    // Compared in device-independent units, so the size holds at any pixel ratio.
    EXPECT_EQ(picture.deviceIndependentSize().toSize(), QSize(50, 40));
    EXPECT_TRUE(shows) << picture.pixelColor(10, 10).name().toStdString();
}

}  // namespace
}  // namespace sx
