// The webcam window over a camera the test drives: where it is placed, how
// a resize drag is bounded, which camera it asks for, the mirror button, and
// the failure road (alert naming the camera, window closed).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/capture/SXCameraWindowController/SXCameraWindowController.h"
#include "app/capture/VXCameraView/VXCameraView.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/BusyWindowController/View+Busy.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsDomain.h"
#include "platform/windows/WindowLevels.h"
#include "tests/support/FakeCamera.h"
#include "tests/support/ScriptedAlertPresenter.h"

namespace sx::test {
namespace {

using P = PreferenceController;
// An upper limit in seconds. The wait ends as soon as its condition holds, so a passing run does
// not take this long.
constexpr double kWait = 10;
const std::string kNotFound =
    "The camera \"%@\" cannot be found. Please check that it is connected.";

// Puts the name in place of the two characters of the placeholder. The template must contain it,
// since replacing at a position that was not found throws.
std::string notFound(const std::string& name) {
    std::string text = kNotFound;
    text.replace(text.find("%@"), 2, name);
    return text;
}

TEST(WebcamPlacementTest, EachCornerIsFlushWithTheVisibleFrame) {
    // The y axis points up. The top of the frame is 40 + 700 = 740, so a window 240 high sits at
    // 500 in the upper corners, and the right edge gives 1000 - 240 = 760. The lower corners stand
    // at 40, the bottom of the visible frame, not at 0. An unknown corner gives no origin.
    const Rect v{0, 40, 1000, 700};
    const Size s{240, 240};
    struct Case {
        uint64_t corner;
        std::optional<Point> origin;
    };
    const Case cases[] = {{0, Point{0, 500}},
                          {1, Point{760, 500}},
                          {2, Point{0, 40}},
                          {3, Point{760, 40}},
                          {4, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.corner);
        EXPECT_EQ(SXCameraWindowController::originForCorner(c.corner, v, s), c.origin);
    }
}

TEST(WebcamResizeTest, DragsKeepTheWindowSquareBigEnoughAndOnTheScreen) {
    const Rect screen{0, 0, 1000, 800};
    const Rect down{100, 100, 300, 300};
    struct Case {
        const char* what;
        // Numbered differently from the placement corners: here 0 is the bottom left and 2 the top
        // right.
        int64_t corner;
        Point from, to;
        std::optional<Rect> expected;
    };
    // The change that leaves the larger square wins. Moves of 60 and 20 outwards give 300 + 60 =
    // 360, while moves of 50 and 20 inwards take off only 20, leaving 280 with the top right
    // corner fixed. A move of 30.6 counts as 30. Going in by 149 would leave 151, below 200. In
    // the last row the pointer stays on the screen, but a side of 300 + 581 = 881 from 100 would
    // reach 981, above the top at 800. A refused drag gives no rectangle.
    const Case cases[] = {
        // Top-right corner pulled out more to the right than up: the larger
        // move wins on both axes.
        {"grow from top-right", 2, {399, 399}, {459, 419}, Rect{100, 100, 360, 360}},
        {"shrink from bottom-left", 0, {101, 101}, {151, 121}, Rect{120, 120, 280, 280}},
        {"fractions taken down", 2, {399, 399}, {429.6, 409.2}, Rect{100, 100, 330, 330}},
        {"below 200 points", 2, {399, 399}, {250, 250}, std::nullopt},
        {"corner off the screen", 2, {399, 399}, {999, 900}, std::nullopt},
        {"square would leave the screen", 2, {399, 399}, {980, 410}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(
            SXCameraWindowController::resizedFrame(down, down, c.corner, c.from, c.to, screen),
            c.expected);
    }
}

class WebcamWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The separate settings domain must be in place before the defaults are written, or they
        // would go into the domain that was shared until then.
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        P::setDefaultPreference();
        VXCameraView::setCameraDevices(
            std::make_shared<ListedCameraDevices>(std::vector<CameraDevice>{
                {"Desk Camera", "v4l2", "/dev/video4"}, {"HD Webcam", "v4l2", "/dev/video6"}}));
        AlertController::setPresenterForTesting(alerts);
    }
    void TearDown() override {
        window.reset();
        VXCameraView::setCameraDevices(nullptr);
        AlertController::setPresenterForTesting(nullptr);
    }

    // The window is shown before its camera starts, so a camera that fails to start has a shown
    // window to close.
    void open() {
        window = std::make_unique<SXCameraWindowController>([this] {
            auto camera = std::make_unique<FakeCamera>(cameraNames);
            fake = camera.get();
            return camera;
        });
        window->showWindow();
        window->startCameraView();
    }

    // The names the fake is made with, the same as in the list installed by SetUp. "Unplugged Cam"
    // is in neither.
    std::vector<std::string> cameraNames{"Desk Camera", "HD Webcam"};
    std::shared_ptr<ScriptedAlertPresenter> alerts = std::make_shared<ScriptedAlertPresenter>();
    FakeCamera* fake = nullptr;  // owned by the window's capture view
    std::unique_ptr<SXCameraWindowController> window;
};

TEST_F(WebcamWindowTest, TheStoredCameraIsFoundByIdElseByStoredNameElseTheFirst) {
    struct Case {
        std::optional<std::string> id, name;
        std::string expected;
    };
    // With nothing stored, the first listed camera is used. A stored id that is listed wins over
    // the stored name, so "Old Name" gives way to the camera's present name. An id that is not
    // listed leaves the stored name as it is, even though no such camera exists, so that an alert
    // can name it.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "Desk Camera"},
        {"/dev/video6", "Old Name", "HD Webcam"},
        {"/dev/video9", "Unplugged Cam", "Unplugged Cam"},
    };
    // One window serves all the rows, so the name must be read from the preferences at each call
    // and not kept from opening.
    open();
    for (const auto& c : cases) {
        ASSERT_TRUE(P::setCameraDeviceID(c.id));
        ASSERT_TRUE(P::setCameraDeviceName(c.name));
        EXPECT_EQ(window->curCameraName(), c.expected);
    }
}

TEST_F(WebcamWindowTest,
       ThePreviewRunsInTheStoredShapeAtLevel24AndTheBusyCoverGoesAtTheFirstFrame) {
    ASSERT_TRUE(P::setMovieViewShape(0));
    open();
    EXPECT_EQ(windowLevel(window->window()), kCameraWindowLevel);
    VXCameraView* view = window->cameraView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isPreviewing());
    EXPECT_EQ(fake->deviceName(), "Desk Camera");
    // Shape 0 is the circle, whose corner radius is half the width.
    EXPECT_EQ(view->cornerRadius(), view->width() / 2.0);
    EXPECT_TRUE(isBusy(view));
    // The pixels are left unset because only the arrival of a frame matters. The cover is gone by
    // the time the push returns.
    fake->pushFrame(QImage(64, 48, QImage::Format_RGB32));
    EXPECT_FALSE(isBusy(view));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(alerts->shown().empty());
}

TEST_F(WebcamWindowTest, TheMirrorButtonFlipsThePictureAndTheChoiceLastsIntoTheNextWindow) {
    open();
    window->flipButton()->click();
    EXPECT_TRUE(fake->isMirrored());
    EXPECT_TRUE(P::mirrorVideo());
    // This destroys the first camera too, so the raw pointer must not be used until open() has set
    // it again.
    window.reset();
    open();
    EXPECT_TRUE(fake->isMirrored());
    window->flipButton()->click();
    EXPECT_FALSE(P::mirrorVideo());
}

TEST_F(WebcamWindowTest, ACameraThatCannotStartIsNamedInAnAlertAndTheWindowCloses) {
    ASSERT_TRUE(P::setCameraDeviceID(std::string("/dev/video9")));
    ASSERT_TRUE(P::setCameraDeviceName(std::string("Unplugged Cam")));
    open();
    // Checked straight after opening, without turning the loop: a failure to start is reported at
    // once, unlike one while running.
    EXPECT_EQ(alerts->shownMessages(), std::vector<std::string>{notFound("Unplugged Cam")});
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->cameraView(), nullptr);
}

TEST_F(WebcamWindowTest, ACameraFailingWhileRunningClosesTheWindowAfterAnAlert) {
    open();
    ASSERT_TRUE(window->isVisible());
    fake->fail("the device went away");
    EXPECT_TRUE(alerts->shown().empty()) << "the alert waits for a later turn";
    ASSERT_TRUE(waitUntil([&] { return !alerts->shown().empty(); }, kWait));
    EXPECT_EQ(alerts->shownMessages(), std::vector<std::string>{notFound("Desk Camera")});
    EXPECT_FALSE(window->isVisible());
    // Closing also lets go of the capture view, so the window no longer offers one.
    EXPECT_EQ(window->cameraView(), nullptr);
}

TEST_F(WebcamWindowTest, AnotherCamerasFailureLeavesThisWindowOpen) {
    open();
    ASSERT_TRUE(window->isVisible());
    // This view is never started. It only serves as a different sender, so the window must compare
    // the sender with its own view before it reacts.
    VXCameraView other(nullptr, [] {
        return std::make_unique<FakeCamera>(std::vector<std::string>{"Desk Camera"});
    });
    NotificationCenter::defaultCenter().post(kVXCameraViewRuntimeError, {},
                                             {{"reason", std::string("unplugged")}}, &other);
    // The alert for a running camera comes on a later turn, so checking at once would pass even if
    // the window had reacted.
    waitKeepingLoop(0.2);
    EXPECT_TRUE(alerts->shown().empty());
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(window->cameraView(), nullptr);
}

TEST_F(WebcamWindowTest, TheCloseButtonStopsTheCameraAndClosesTheWindow) {
    open();
    window->closeCameraButton()->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->cameraView(), nullptr);
    EXPECT_FALSE(fake && fake->isRunning());
}

}  // namespace
}  // namespace sx::test
