// The webcam window end to end on the test display: opened through the
// coordinator and the program's factories with a generated camera, the
// picture read back from the screen inside a circle at the stored corner,
// then moved by a drag of synthesized pointer input. With SX_SCREENSHOT_DIR
// set, the circle and the square are saved as the screen shows them.

#include <gtest/gtest.h>

#include <QDir>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "app/capture/VXCameraView/VXCameraView.h"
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

}  // namespace
}  // namespace sx::test
