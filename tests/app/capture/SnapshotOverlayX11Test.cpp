// The screenshot overlay and the crop picker on the test display, opened
// through the coordinator with the program's factories, driven by
// synthesized pointer and key input: a rectangle dragged over another
// program's coloured window and confirmed gives the delegate that window's
// colour at the selection's size, with neither the overlay's mask nor our
// own window that lies on top in the picture; Esc and a right click (with a
// delegate that leaves, as the program's does) end it. With
// SX_SCREENSHOT_DIR set, the overlay with a selection and the crop picker
// are saved as the screen shows them.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include "app/capture/VXSnapshotWindowController/SXSnapshotWindowController.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"
#include "app/shell/ProgramWindowFactories/ProgramWindowFactories.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "tests/support/ClickRecorderWindow.h"
#include "tests/support/ForeignX11Window.h"
#include "tests/support/X11Driver.h"

namespace sx::test {
namespace {

constexpr double kWait = 5;
constexpr uint32_t kForeignColour = 0x1ec81e;  // green
const QColor kOurs(40, 90, 200);

struct Delegate : SnapshotWindowDelegate {
    std::vector<QImage> images;
    int cancels = 0;
    void snapshotWindowControllerTakeShotImage(CoordinatedWindow&, const QImage& image) override {
        images.push_back(image);
    }
    void snapshotWindowControllerCancel(CoordinatedWindow&) override { ++cancels; }
    // As the program's toolbar does when "Leave" is chosen from its menu.
    void snapshotWindowControllerDidClickRightButton(CoordinatedWindow& window, Point) override {
        if (auto* overlay = dynamic_cast<SnapshotWindow*>(&window))
            overlay->cancelAndCloseSnapshot();
    }
};

void saveScreenshot(X11Driver& driver, const char* name) {
    const char* dir = std::getenv("SX_SCREENSHOT_DIR");
    if (!dir) return;
    QDir().mkpath(dir);
    driver.grabRootWindow().save(QDir(dir).filePath(name));
}

class SnapshotOverlayX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = x11Unavailable()) GTEST_SKIP() << *why;
        ASSERT_TRUE(driver.isOpen()) << driver.error();
        factories = std::make_shared<ProgramWindowFactories>();
        coordinator = std::make_unique<MainWindowCoordinator>(factories);
        primaryHeight = Screens::shared().mainScreen().frame.height();
    }

    // The overlay shown, exposed and ready for the pointer.
    ::testing::AssertionResult opened(CoordinatedWindow* window) {
        auto* overlay = dynamic_cast<VXSnapshotWindowController*>(window);
        if (!overlay) return ::testing::AssertionFailure() << "no overlay was made";
        if (!waitUntil([&] { return overlay->snapshotWindow()->isVisible(); }, kWait))
            return ::testing::AssertionFailure() << "the overlay was not shown";
        if (!waitUntil(
                [&] {
                    return driver.findWindow(QCoreApplication::applicationPid(), "Snapshot")
                        .has_value();
                },
                kWait))
            return ::testing::AssertionFailure() << "the X server did not map the overlay";
        waitKeepingLoop(0.3);  // the compositor draws the mask
        return ::testing::AssertionSuccess();
    }

    Point centreOf(const QWidget& widget) const {
        return toScreenSpace(QPointF(widget.mapToGlobal(widget.rect().center())), primaryHeight);
    }

    X11Driver driver;
    std::shared_ptr<ProgramWindowFactories> factories;
    std::unique_ptr<MainWindowCoordinator> coordinator;
    Delegate delegate;
    double primaryHeight = 0;
};

TEST_F(SnapshotOverlayX11, DraggedAndConfirmedShotIsWhatLiesBeneathLeavingOurWindowsOut) {
    const Rect foreignFrame{100, 100, 300, 200};
    test::ForeignX11Window foreign(foreignFrame, kForeignColour, "Other program", 1);
    // Our own window over part of the other program's: left out of the shot.
    ClickRecorderWindow ours(kOurs);
    ours.setGeometry(QRect(QPoint(250, int(primaryHeight) - 250), QSize(60, 60)));
    ASSERT_TRUE(showAndWaitExposed(&ours));

    auto window = coordinator->openSnapshotWindowWithDelegate(&delegate, false, "Drag to capture");
    ASSERT_TRUE(opened(window.get()));
    auto* overlay = dynamic_cast<SXSnapshotWindowController*>(window.get());
    EXPECT_EQ(overlay->minSnapshotSize, (Size{30, 30}));

    ASSERT_TRUE(driver.drag({{150, 130}, {350, 270}}, 1, 8));
    ASSERT_TRUE(waitUntil([&] { return overlay->toolBarView()->isVisible(); }, kWait));
    EXPECT_EQ(overlay->estimatedSnapshotRect(), (Rect{150, 130, 200, 140}));
    saveScreenshot(driver, "snapshot-overlay-selection.png");

    // Once a selection stands the screen shows through almost undimmed, and
    // the selection is outlined in white, as soon as the overlay has redrawn.
    QColor inside, edge;
    EXPECT_TRUE(waitUntil(
        [&] {
            const QImage root = driver.grabRootWindow();
            inside = X11Driver::colorAt(root, {200, 200});
            edge = X11Driver::colorAt(root, {150, 200});
            return inside.green() > 180 && std::min({edge.red(), edge.green(), edge.blue()}) > 200;
        },
        kWait))
        << "inside " << inside.name().toStdString() << ", edge " << edge.name().toStdString();

    ASSERT_TRUE(driver.click(centreOf(*overlay->snapshotButton())));
    ASSERT_TRUE(waitUntil([&] { return !delegate.images.empty(); }, kWait));
    const QImage image = delegate.images[0];
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size() / image.devicePixelRatio(), QSize(198, 138));
    int ourPixels = 0, otherPixels = 0;
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            const QColor c = image.pixelColor(x, y);
            if (c == kOurs)
                ++ourPixels;
            else if (c != QColor(QRgb(kForeignColour)))
                ++otherPixels;
        }
    }
    EXPECT_EQ(ourPixels, 0) << "our own window is in the shot";
    EXPECT_EQ(otherPixels, 0) << "the shot is not the other program's window alone";
    EXPECT_TRUE(waitUntil([&] { return !overlay->snapshotWindow()->isVisible(); }, kWait));
    EXPECT_EQ(delegate.cancels, 0);
}

TEST_F(SnapshotOverlayX11, EscAndRightClickEndTheOverlay) {
    struct Case {
        const char* name;
        bool rightClick;
    };
    for (const Case& c : {Case{"Esc", false}, Case{"right click", true}}) {
        delegate = Delegate{};
        auto window = coordinator->openSnapshotWindowWithDelegate(&delegate, false, "hint");
        ASSERT_TRUE(opened(window.get())) << c.name;
        auto* overlay = dynamic_cast<VXSnapshotWindowController*>(window.get());
        ASSERT_TRUE(driver.drag({{150, 130}, {350, 270}}, 1, 4)) << c.name;
        ASSERT_TRUE(waitUntil([&] { return overlay->toolBarView()->isVisible(); }, kWait));
        if (c.rightClick) {
            ASSERT_TRUE(driver.click({500, 400}, 3)) << c.name;
        } else {
            ASSERT_TRUE(
                waitUntil([&] { return overlay->snapshotWindow()->isActiveWindow(); }, kWait))
                << c.name;
            ASSERT_TRUE(driver.pressKey(XK_Escape));
            ASSERT_TRUE(driver.releaseKey(XK_Escape));
        }
        EXPECT_TRUE(waitUntil([&] { return delegate.cancels == 1; }, kWait)) << c.name;
        EXPECT_FALSE(overlay->snapshotWindow()->isVisible()) << c.name;
        EXPECT_TRUE(delegate.images.empty()) << c.name;
    }
}

TEST_F(SnapshotOverlayX11, CropPickerGrowsASmallDragToItsMinimum) {
    auto window = coordinator->openCropWindowWithDelegate(&delegate);
    ASSERT_TRUE(opened(window.get()));
    auto* crop = dynamic_cast<SXCropWindowController*>(window.get());
    ASSERT_NE(crop, nullptr);
    ASSERT_TRUE(driver.drag({{400, 400}, {390, 390}}, 1, 2));
    ASSERT_TRUE(waitUntil([&] { return crop->toolBarView()->isVisible(); }, kWait));
    EXPECT_EQ(crop->estimatedSnapshotRect(), (Rect{300, 300, 100, 100}));
    waitKeepingLoop(0.3);
    saveScreenshot(driver, "snapshot-crop-picker.png");
    // The outline is the crop picker's red.
    const QColor edge = X11Driver::colorAt(driver.grabRootWindow(), {350, 400});
    EXPECT_GT(edge.red(), 200);
    EXPECT_LT(edge.green(), 160);
    crop->cancelAndCloseSnapshot();
    EXPECT_EQ(delegate.cancels, 1);
}

}  // namespace
}  // namespace sx::test
