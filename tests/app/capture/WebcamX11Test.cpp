// The webcam window end to end on the test display: opened through the
// coordinator and the program's factories with a generated camera, the
// picture read back from the screen inside a circle at the stored corner,
// then moved by a drag of synthesized pointer input; the cursor over it says
// what a press does there, and a drag at an edge resizes it, square and no
// smaller than its minimum. With SX_SCREENSHOT_DIR set, the circle and the
// square are saved as the screen shows them.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/capture/SXCameraWindowController/SXCameraWindowController.h"
#include "app/capture/VXCameraView/VXCameraView.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"
#include "app/shell/ProgramWindowFactories/ProgramWindowFactories.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/SettingsDomain.h"
#include "tests/support/X11Driver.h"

namespace sx::test {
namespace {

using P = PreferenceController;
constexpr double kWait = 15;
constexpr const char* kTitle = "SXCameraWindowController";

bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
           std::abs(a.blue() - b.blue()) < 24;
}

class WebcamX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = x11Unavailable()) GTEST_SKIP() << *why;
        ASSERT_TRUE(driver.isOpen()) << driver.error();
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        P::setDefaultPreference();
        // A camera of one flat colour shows where the picture is.
        VXCameraView::setCameraDevices(
            std::make_shared<ListedCameraDevices>(std::vector<CameraDevice>{
                {"Pattern Camera", "lavfi", "color=c=0x20C040:size=320x240:rate=30,realtime"}}));
        coordinator =
            std::make_unique<MainWindowCoordinator>(std::make_shared<ProgramWindowFactories>());
    }
    void TearDown() override {
        if (coordinator) coordinator->closeCameraWindow();
        coordinator.reset();
        VXCameraView::setCameraDevices(nullptr);
    }

    std::optional<Rect> openWebcam() {
        coordinator->openCameraWindow();
        std::optional<Rect> frame;
        const bool shown = waitUntil(
            [&] {
                frame = driver.findWindow(getpid(), kTitle);
                return coordinator->cameraIsRunning() && frame.has_value();
            },
            kWait);
        if (!shown) return std::nullopt;
        return frame;
    }

    bool waitForColourAt(Point p, const QColor& colour) {
        return waitUntil(
            [&] { return near(X11Driver::colorAt(driver.grabRootWindow(), p), colour); }, kWait,
            0.05);
    }

    void saveScreenshot(const Rect& frame, const char* name) {
        const char* dir = std::getenv("SX_SCREENSHOT_DIR");
        if (!dir || !*dir) return;
        QDir().mkpath(QString::fromLocal8Bit(dir));
        const QImage root = driver.grabRootWindow();
        ASSERT_FALSE(root.isNull());
        const double h = Screens::shared().mainScreen().frame.height();
        const QRect qt(int(frame.minX()) - 10, int(h - frame.maxY()) - 10, int(frame.width()) + 20,
                       int(frame.height()) + 20);
        EXPECT_TRUE(root.copy(qt).save(QString::fromLocal8Bit(dir) + "/" + name));
    }

    static QWidget* webcamWindow() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == kTitle) return w;
        return nullptr;
    }
    // The cursor the pointer shows at a point of the screen: that of the
    // widget of ours beneath it.
    static std::optional<Qt::CursorShape> cursorAt(Point p) {
        const QPoint qt = toQtSpace(p, Screens::shared().mainScreen().frame.height()).toPoint();
        QWidget* under = QApplication::widgetAt(qt);
        if (!under) return std::nullopt;
        return under->cursor().shape();
    }
    std::optional<Rect> frameWhen(const std::function<bool(const Rect&)>& done) {
        std::optional<Rect> frame;
        waitUntil(
            [&] {
                frame = driver.findWindow(getpid(), kTitle);
                return frame && done(*frame);
            },
            kWait);
        return frame;
    }

    X11Driver driver;
    std::unique_ptr<MainWindowCoordinator> coordinator;
};

TEST_F(WebcamX11, TheCameraShowsInACircleAtTheStoredCornerAndMovesWithADrag) {
    ASSERT_TRUE(P::setMovieViewShape(0));
    ASSERT_TRUE(P::setDeviceLocation(3));
    const QColor pattern(0x20, 0xC0, 0x40);

    const auto frame = openWebcam();
    ASSERT_TRUE(frame) << "the webcam window did not show";
    const Rect visible = Screens::shared().deepestScreen().visibleFrame;
    EXPECT_EQ(frame->maxX(), visible.maxX());
    EXPECT_EQ(frame->minY(), visible.minY());

    const Point centre{frame->midX(), frame->midY()};
    ASSERT_TRUE(waitForColourAt(centre, pattern)) << "no camera picture on the screen";
    // Just inside the bounding square's corner lies outside the circle.
    const QImage root = driver.grabRootWindow();
    EXPECT_FALSE(near(X11Driver::colorAt(root, {frame->minX() + 3, frame->maxY() - 3}), pattern));
    EXPECT_TRUE(near(X11Driver::colorAt(root, {frame->midX(), frame->minY() + 6}), pattern));
    saveScreenshot(*frame, "webcam-circle.png");

    // A drag from the middle moves the window by as much as the pointer.
    const Point to{centre.x - 150, centre.y + 100};
    ASSERT_TRUE(driver.drag({centre, to}, 1, 8));
    std::optional<Rect> moved;
    ASSERT_TRUE(waitUntil(
        [&] {
            moved = driver.findWindow(getpid(), kTitle);
            return moved && moved->minX() == frame->minX() - 150 &&
                   moved->minY() == frame->minY() + 100;
        },
        kWait))
        << "the window is at " << (moved ? moved->minX() : -1) << ", "
        << (moved ? moved->minY() : -1);
    EXPECT_TRUE(waitForColourAt({moved->midX(), moved->midY()}, pattern));
    EXPECT_EQ(moved->width(), frame->width());
}

TEST_F(WebcamX11, TheSquareFillsItsWholeFrameAtTheTopLeftCorner) {
    ASSERT_TRUE(P::setMovieViewShape(1));
    ASSERT_TRUE(P::setDeviceLocation(0));
    const QColor pattern(0x20, 0xC0, 0x40);
    const auto frame = openWebcam();
    ASSERT_TRUE(frame) << "the webcam window did not show";
    const Rect visible = Screens::shared().deepestScreen().visibleFrame;
    EXPECT_EQ(frame->minX(), visible.minX());
    EXPECT_EQ(frame->maxY(), visible.maxY());
    ASSERT_TRUE(waitForColourAt({frame->minX() + 3, frame->minY() + 3}, pattern));
    saveScreenshot(*frame, "webcam-square.png");
}

TEST_F(WebcamX11, TheCursorSaysWhatAPressDoesThere) {
    ASSERT_TRUE(P::setMovieViewShape(1));
    ASSERT_TRUE(P::setDeviceLocation(1));
    const auto frame = openWebcam();
    ASSERT_TRUE(frame) << "the webcam window did not show";
    const Rect f = *frame;
    ASSERT_TRUE(waitForColourAt({f.midX(), f.midY()}, QColor(0x20, 0xC0, 0x40)));
    const struct {
        const char* where;
        Point at;
        Qt::CursorShape want;
    } cases[] = {
        {"centre", {f.midX(), f.midY()}, Qt::OpenHandCursor},
        {"inside the moving circle",
         {f.midX() - 0.7 * f.width() / 2, f.midY()},
         Qt::OpenHandCursor},
        {"left edge", {f.minX() + 3, f.midY()}, Qt::SizeHorCursor},
        {"right edge", {f.maxX() - 3, f.midY() + 10}, Qt::SizeHorCursor},
        {"bottom edge", {f.midX(), f.minY() + 3}, Qt::SizeVerCursor},
        {"top edge", {f.midX() - 10, f.maxY() - 3}, Qt::SizeVerCursor},
        {"bottom-left corner, nearer the side", {f.minX() + 4, f.minY() + 10}, Qt::SizeHorCursor},
        {"bottom-left corner, nearer the bottom", {f.minX() + 12, f.minY() + 4}, Qt::SizeVerCursor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        ASSERT_TRUE(driver.movePointer(c.at));
        EXPECT_TRUE(waitUntil([&] { return cursorAt(c.at) == c.want; }, kWait))
            << "the cursor is " << (cursorAt(c.at) ? int(*cursorAt(c.at)) : -1);
    }
    // The buttons show while the pointer is over the window, with the
    // pointing hand.
    QAbstractButton* close = nullptr;
    for (auto* button : webcamWindow()->findChildren<QAbstractButton*>())
        if (button->toolTip().toStdString() == localized("MLS_Close")) close = button;
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(waitUntil([&] { return close->isVisible(); }, kWait));
    const Point onClose = toScreenSpace(QPointF(close->mapToGlobal(close->rect().center())),
                                        Screens::shared().mainScreen().frame.height());
    ASSERT_TRUE(driver.movePointer(onClose));
    EXPECT_TRUE(waitUntil([&] { return cursorAt(onClose) == Qt::PointingHandCursor; }, kWait));
}

TEST_F(WebcamX11, AnEdgeDragResizesTheWindowSquareAndNoSmallerThanItsMinimum) {
    ASSERT_TRUE(P::setMovieViewShape(1));
    ASSERT_TRUE(P::setDeviceLocation(1));
    const QColor pattern(0x20, 0xC0, 0x40);
    const auto frame = openWebcam();
    ASSERT_TRUE(frame) << "the webcam window did not show";
    const Rect f = *frame;
    ASSERT_EQ(f.width(), kCameraWindowInitialSide);
    ASSERT_TRUE(waitForColourAt({f.midX(), f.midY()}, pattern));

    // The left edge, just below the middle (the bottom-left corner is the
    // one grabbed), pulled out by 80: the top-right corner stays, and the
    // window grows to a square 80 wider. The resize cursor stays on the way.
    const Point grip{f.minX() + 3, f.midY() - 20};
    ASSERT_TRUE(driver.movePointer(grip));
    ASSERT_TRUE(driver.pressButton(1));
    for (int i = 1; i <= 8; ++i) {
        ASSERT_TRUE(driver.movePointer({grip.x - 10 * i, grip.y}));
        waitKeepingLoop(0.02);
    }
    EXPECT_TRUE(waitUntil(
        [&] { return webcamWindow() && webcamWindow()->cursor().shape() == Qt::SizeHorCursor; },
        kWait));
    ASSERT_TRUE(driver.releaseButton(1));
    const Rect grown{f.maxX() - 320, f.maxY() - 320, 320, 320};
    auto now = frameWhen([&](const Rect& r) { return r == grown; });
    ASSERT_TRUE(now && *now == grown) << (now ? toString(*now) : std::string("no window"));
    // The picture fills the new square.
    EXPECT_TRUE(waitForColourAt({grown.minX() + 6, grown.minY() + 6}, pattern));
    saveScreenshot(grown, "webcam-resized.png");

    // The bottom-left corner pushed in diagonally: below the minimum the
    // drag is ignored; a smaller square at or above it is taken.
    const Point corner{grown.minX() + 4, grown.minY() + 4};
    ASSERT_TRUE(driver.drag({corner, {corner.x + 150, corner.y + 150}}, 1, 8));
    waitKeepingLoop(0.3);
    now = driver.findWindow(getpid(), kTitle);
    ASSERT_TRUE(now);
    EXPECT_EQ(*now, grown) << "a 170-point square is below the minimum";
    ASSERT_TRUE(driver.drag({corner, {corner.x + 100, corner.y + 100}}, 1, 8));
    const Rect shrunk{grown.maxX() - 220, grown.maxY() - 220, 220, 220};
    now = frameWhen([&](const Rect& r) { return r == shrunk; });
    ASSERT_TRUE(now && *now == shrunk) << (now ? toString(*now) : std::string("no window"));
}

}  // namespace
}  // namespace sx::test
