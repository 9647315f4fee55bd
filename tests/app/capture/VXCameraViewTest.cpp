// The capture view over a camera the test drives and over the real camera
// session with a generated source: which camera a preview opens, frames
// painted and handed on, pausing, stills and their size, mirroring, a
// failing camera, the permission checks and pictures of the screen.

#include <gtest/gtest.h>

#include <QPainter>

#include <memory>
#include <string>
#include <vector>

#include "app/capture/VXCameraView/ScreenSnapshot.h"
#include "app/capture/VXCameraView/VXCameraView.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/shell/AlertController/AlertController.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/SettingsDomain.h"
#include "platform/capture/CameraSession.h"
#include "tests/support/FakeCamera.h"
#include "tests/support/FakeScreenGrabber.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/WarningCapture.h"

namespace sx::test {
namespace {

// Drives the capture view mostly through a fixture whose camera factory hands the view a fake
// camera and keeps a raw pointer to it. A frame pushed into that camera passes through the view
// and comes back to the receiver, which stores it for the test to inspect. The camera list,
// permission probes, screen grabber and alert presenter are set through static functions, so what
// one test installs would reach the next one unless it is taken out again. The last test works
// without the fixture: its view makes its own camera over a generated source, so frames arrive
// only while the test keeps the main loop turning.
constexpr double kWait = 10;

// Frames and stills go into separate lists in order of arrival, so a test can check how many came
// as well as what they show. The view holds only a pointer to this object, so the receiver has to
// outlive the view.
class Receiver final : public VXCameraViewDelegate {
public:
    void vxCameraViewDidReceivePreviewImage(VXCameraView& view, const QImage& image) override {
        (void)view;
        // The lists have no lock, so delivery on another thread would race with the test reading
        // them.
        EXPECT_TRUE(isMainThread());
        frames.push_back(image);
    }
    void vxCameraViewDidGetStillImage(VXCameraView& view, const QImage& image) override {
        (void)view;
        EXPECT_TRUE(isMainThread());
        stills.push_back(image);
    }
    std::vector<QImage> frames;
    std::vector<QImage> stills;
};

QImage solid(QSize size, QColor color) {
    // RGB32 has no transparency, so a pixel read back compares equal to the opaque colour it was
    // filled with.
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Left half blue, right half red, so that mirroring and cropping show.
QImage halves(QSize size) {
    QImage image = solid(size, Qt::red);
    // The temporary painter is destroyed at the end of this statement, so painting has finished
    // before the image is returned. With a width of 20, columns 0 to 9 become blue and 10 to 19
    // stay red.
    QPainter(&image).fillRect(0, 0, size.width() / 2, size.height(), Qt::blue);
    return image;
}

class VXCameraViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        VXCameraView::setCameraDevices(
            std::make_shared<ListedCameraDevices>(std::vector<CameraDevice>{
                {"Desk Camera", "lavfi", "testsrc"}, {"HD Webcam", "lavfi", "testsrc"}}));
        // The view owns the camera that the factory returns. The raw pointer is taken before
        // ownership moves, and a further call of the factory would make it point to the newer
        // camera.
        view = std::make_unique<VXCameraView>(nullptr, [this] {
            auto camera =
                std::make_unique<FakeCamera>(std::vector<std::string>{"Desk Camera", "HD Webcam"});
            fake = camera.get();
            return camera;
        });
        // The painting tests read fixed pixel positions that count on a view of 100 by 100.
        view->resize(100, 100);
        view->setDelegate(&receiver);
    }
    void TearDown() override {
        // The view goes first, while the camera list it was set up with is still installed. The
        // probes follow because tests install lambdas that refer to their own local variables,
        // which no longer exist at this point.
        view.reset();
        VXCameraView::setCameraDevices(nullptr);
        VXCameraView::setPermissionProbe(VXMediaType::Video, {});
        VXCameraView::setPermissionProbe(VXMediaType::Audio, {});
        ScreenSnapshot::setScreenGrabber(nullptr);
        AlertController::setPresenterForTesting(nullptr);
    }

    // Declared before the view, so it is destroyed after it and the view's delegate pointer stays
    // valid.
    Receiver receiver;
    FakeCamera* fake = nullptr;  // owned by the view
    std::unique_ptr<VXCameraView> view;
};

// All rows run on one view, one after the other, so each row also shows that a failed or stopped
// preview does not hinder the next start.
TEST_F(VXCameraViewTest, StartOpensTheNamedCameraOrFailsAndStaysIdle) {
    struct Case {
        const char* what;
        std::vector<CameraDevice> devices;
        std::string name;
        uint64_t type;
        bool starts;
        std::string device;
        // A piece of the expected log text, looked for only in rows that must not start.
        std::string warning;
    };
    const std::vector<CameraDevice> two{{"Desk Camera", "lavfi", "x"}, {"HD Webcam", "lavfi", "y"}};
    // A name matches when it is part of the camera's name, as "Webcam" is of "HD Webcam". With an
    // empty name the type decides which warning is given: 0 speaks of the front camera and 1 of
    // the back one. A name that matches nothing does not fall back to another camera.
    const Case cases[] = {
        {"part of a name", two, "Webcam", 0, true, "HD Webcam", ""},
        {"first of several matches", two, "Cam", 0, true, "Desk Camera", ""},
        {"no name matches", two, "Document Camera", 0, false, "", "No camera's name contains"},
        {"no name, front camera asked", two, "", 0, false, "", "front camera"},
        {"no name, back camera asked", two, "", 1, false, "", "back camera"},
        {"no camera at all", {}, "Desk", 0, false, "", "No camera is connected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VXCameraView::setCameraDevices(std::make_shared<ListedCameraDevices>(c.devices));
        view->setCameraDeviceName(c.name);
        view->setVxCameraType(c.type);
        // Created inside the loop, so a warning from an earlier row cannot satisfy this one.
        WarningCapture warnings;
        EXPECT_EQ(view->startCameraPreview(), c.starts);
        EXPECT_EQ(view->isPreviewing(), c.starts);
        if (c.starts) {
            EXPECT_EQ(fake->deviceName(), c.device);
        } else {
            EXPECT_TRUE(!fake || !fake->isRunning());
            EXPECT_TRUE(warnings.contains(c.warning)) << c.warning;
        }
        // This also runs after the rows that failed to start, so stopping an idle view must do no
        // harm.
        view->stopCameraPreview();
        EXPECT_FALSE(view->isPreviewing());
    }
}

TEST_F(VXCameraViewTest, StartingTwiceKeepsTheRunningPreview) {
    view->setCameraDeviceName("Desk");
    ASSERT_TRUE(view->startCameraPreview());
    // The second call reports success because a preview is running, but it must not start the
    // camera again, which the start count shows.
    ASSERT_TRUE(view->startCameraPreview());
    EXPECT_EQ(fake->startCount(), 1);
}

TEST_F(VXCameraViewTest, ClassOperationsListEveryCameraWhateverThePosition) {
    // The position does not filter the list: even 7 gives both cameras in the order they were
    // listed.
    for (int64_t position : {0, 1, 2, 7}) {
        const auto devices = VXCameraView::captureDeviceWithPosition(position);
        ASSERT_EQ(devices.size(), 2u);
        EXPECT_EQ(devices[1].name, "HD Webcam");
    }
    EXPECT_EQ(VXCameraView::numberOfCameras(), 2u);
    // Two cameras are listed, yet neither counts as front or back. This agrees with the start
    // test, where asking for either one without a name fails.
    EXPECT_FALSE(VXCameraView::frontCameraAvailable());
    EXPECT_FALSE(VXCameraView::backCameraAvailable());
    for (uint64_t type : {0u, 1u, 5u}) {
        EXPECT_FALSE(VXCameraView::canUseFlashForCameraType(type));
        EXPECT_FALSE(VXCameraView::canUseTorchForCameraType(type));
    }
}

TEST_F(VXCameraViewTest, FramesAreHandedOnAndPaintedAspectFillWhilePreviewing) {
    view->setCameraDeviceName("Desk");
    ASSERT_TRUE(view->startCameraPreview());
    // A wide frame in a square view: the middle is kept, the outer quarters
    // of the width are cut, so the view shows blue left, red right and
    // nothing of the green edges.
    QImage frame = halves({200, 100});
    QPainter(&frame).fillRect(0, 0, 40, 100, Qt::green);
    QPainter(&frame).fillRect(160, 0, 40, 100, Qt::green);
    ASSERT_TRUE(fake->pushFrame(frame));
    ASSERT_EQ(receiver.frames.size(), 1u);
    // The delegate gets the whole frame, green edges included. Cropping happens only when the view
    // paints.
    EXPECT_EQ(receiver.frames[0], frame);

    // Filling a 100 by 100 view from a 200 by 100 frame needs a scale of 1, so frame columns 50 to
    // 149 are shown. View column 2 is then frame column 52, which is blue, and column 97 is frame
    // column 147, which is red. The green ends at column 39 and starts again at 160, both outside
    // the shown part.
    const QImage shown = view->grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(2, 50)), QColor(Qt::blue));
    EXPECT_EQ(QColor(shown.pixel(97, 50)), QColor(Qt::red));

    view->pauseCameraPreview();
    fake->pushFrame(solid({20, 20}, Qt::yellow));
    EXPECT_EQ(receiver.frames.size(), 1u) << "a paused preview delivers nothing";
    view->resumeCameraPreview();
    fake->pushFrame(solid({20, 20}, Qt::yellow));
    // Two and not three: the frame pushed during the pause is dropped, not kept for later.
    EXPECT_EQ(receiver.frames.size(), 2u);

    view->stopCameraPreview();
    // The fake is used after the stop, so the view must keep its camera object alive when a
    // preview ends.
    EXPECT_FALSE(fake->pushFrame(frame)) << "the camera keeps running after stop";
    // Stopping also drops the last frame, so no old picture is left to paint.
    EXPECT_TRUE(view->currentFrame().isNull());
}

TEST_F(VXCameraViewTest, ACircleShowsTheBackgroundOnlyInsideIt) {
    view->setBackgroundColor(Qt::black);
    // Half the side of the view, which turns the rounded square into a circle.
    view->setCornerRadius(50);
    QImage shown(100, 100, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so without this the transparency check at the corner
    // would mean nothing.
    shown.fill(Qt::transparent);
    // Leaving out the window background flag keeps Qt from filling the widget's rectangle itself,
    // so only what the view paints reaches the image. Pixel (1, 1) lies about 69 from the centre,
    // outside the radius of 50, and must stay transparent.
    view->render(&shown, {}, {}, QWidget::DrawChildren);
    EXPECT_EQ(qAlpha(shown.pixel(1, 1)), 0) << "corner outside the circle";
    EXPECT_EQ(QColor(shown.pixel(50, 50)), QColor(Qt::black));
}

TEST_F(VXCameraViewTest, StillsKeepTheirSizeUpToTheMaximumAndAreNeverEnlarged) {
    struct Case {
        double maxLength;
        QSize expected;
    };
    // A maximum of 0 means no limit. With 800 the scale is 800/1280 = 0.625, and 720 times 0.625
    // gives 450. 2000 is longer than the picture, so nothing is scaled up. 800.9 is cut to 800,
    // not rounded to 801.
    const Case cases[] = {
        {0, {1280, 720}}, {800, {800, 450}}, {2000, {1280, 720}}, {800.9, {800, 450}}};
    view->setCameraDeviceName("HD");
    ASSERT_TRUE(view->startCameraPreview());
    // This single frame serves all the rows, since a still is made from the latest frame. With one
    // at hand the still arrives before the capture call returns, so the loop need not turn.
    fake->pushFrame(halves({1280, 720}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxLength);
        receiver.stills.clear();
        view->setMaxStillImageLength(c.maxLength);
        view->captureStillImage();
        ASSERT_EQ(receiver.stills.size(), 1u);
        EXPECT_EQ(receiver.stills[0].size(), c.expected);
    }
}

TEST_F(VXCameraViewTest, StillsBeforeAPreviewOrAfterItStopsSendNothing) {
    // No preview has run yet, so this request must be dropped and not kept for the preview started
    // below.
    view->captureStillImage();
    view->setCameraDeviceName("Desk");
    ASSERT_TRUE(view->startCameraPreview());
    view->captureStillImage();  // waits for the first frame
    // Stopping has to discard the waiting request as well. Otherwise the first frame of a later
    // preview would answer it.
    view->stopCameraPreview();
    EXPECT_EQ(fake->pendingStills(), 0u);
    EXPECT_TRUE(receiver.stills.empty());
}

TEST_F(VXCameraViewTest, MirroringAppliesAtOnceAndToTheNextPreview) {
    // Set before a camera runs, so the view has to remember the choice and apply it when the
    // preview starts.
    view->setSupportVideoMirrored(true);
    view->setCameraDeviceName("Desk");
    ASSERT_TRUE(view->startCameraPreview());
    fake->pushFrame(halves({20, 10}));
    // The frame is blue on its left, so red in column 0 proves that it was flipped.
    EXPECT_EQ(QColor(receiver.frames.back().pixel(0, 5)), QColor(Qt::red));

    view->setSupportVideoMirrored(false);
    fake->pushFrame(halves({20, 10}));
    EXPECT_EQ(QColor(receiver.frames.back().pixel(0, 5)), QColor(Qt::blue));

    // Stills read the right way round even while the picture is mirrored.
    view->setSupportVideoMirrored(true);
    view->captureStillImage();
    ASSERT_EQ(receiver.stills.size(), 1u);
    // Pure blue has a red part of 0 and pure red has 255, so a value below 60 means the left side
    // is still the blue half, with room for small colour changes.
    EXPECT_LT(qRed(receiver.stills[0].pixel(0, 5)), 60);
}

TEST_F(VXCameraViewTest, AFailingCameraEndsThePreviewAndIsAnnounced) {
    std::vector<std::string> reasons;
    const void* sender = nullptr;
    auto token = NotificationCenter::defaultCenter().addObserver(
        kVXCameraViewRuntimeError, [&](const Notification& n) {
            sender = n.sender;
            // The reason must be posted as a std::string. Any other type, even a character
            // pointer, makes the cast throw, and a missing key makes the lookup throw.
            reasons.push_back(std::any_cast<std::string>(n.userInfo.at("reason")));
        });
    view->setCameraDeviceName("Desk");
    ASSERT_TRUE(view->startCameraPreview());
    fake->fail("device unplugged");
    ASSERT_TRUE(waitUntil([&] { return !reasons.empty(); }, kWait));
    EXPECT_EQ(reasons, std::vector<std::string>{"device unplugged"});
    // The notification carries the view that failed, which lets observers tell several views
    // apart.
    EXPECT_EQ(sender, view.get());
    EXPECT_FALSE(view->isPreviewing());
}

// ---- Permissions ------------------------------------------------------------

TEST_F(VXCameraViewTest, CameraAndMicrophoneChecksAnswerOnALaterTurnAndAlertOnRefusal) {
    struct Case {
        VXMediaType type;
        bool opens;
        bool alert;
        std::string shownText;  // empty: no alert
    };
    const std::string cameraText =
        "Scribbix needs permission to use the camera. Please allow camera access in the system "
        "settings, then try again.";
    // No system here grants a microphone: one out of reach has no sound
    // server behind it, and that is what the user is told.
    const std::string micText =
        "No sound server is running, so the microphone cannot be recorded. Start the sound "
        "server, or choose \"No sound\" to record without sound.";
    // An alert is expected only where access is refused and the caller asked for one. A grant
    // shows nothing even with alerts on, and a refusal with alerts off is reported through the
    // answer alone.
    const Case cases[] = {
        {VXMediaType::Video, true, true, ""},       {VXMediaType::Video, false, true, cameraText},
        {VXMediaType::Video, false, false, ""},     {VXMediaType::Audio, true, true, ""},
        {VXMediaType::Audio, false, true, micText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.type == VXMediaType::Video ? "camera" : "mic")
                                        << " opens " << c.opens << " alert " << c.alert);
        // A new presenter for each row keeps the messages of earlier rows out of the comparison.
        auto alerts = std::make_shared<ScriptedAlertPresenter>();
        AlertController::setPresenterForTesting(alerts);
        VXCameraView::setPermissionProbe(c.type, [&] { return c.opens; });
        std::vector<bool> answers;
        bool returned = false;
        // The callback refers to locals of this pass through the loop, so the wait below must see
        // the answer before the pass ends.
        auto done = [&](bool granted) {
            EXPECT_TRUE(returned) << "completion before the check returned";
            EXPECT_TRUE(isMainThread());
            answers.push_back(granted);
        };
        if (c.type == VXMediaType::Video)
            VXCameraView::checkCameraPermissionWithShowAuthorizationAlert(c.alert, done);
        else
            VXCameraView::checkMicrophonePermissionWithShowAuthorizationAlert(c.alert, done);
        returned = true;
        ASSERT_TRUE(waitUntil([&] { return !answers.empty(); }, kWait));
        EXPECT_EQ(answers, std::vector<bool>{c.opens});
        if (c.shownText.empty())
            EXPECT_TRUE(alerts->shownMessages().empty());
        else
            EXPECT_EQ(alerts->shownMessages(), std::vector<std::string>{c.shownText});
    }
}

TEST_F(VXCameraViewTest, FullRecordingCheckAsksForTheMicrophoneOnlyWhenTheScreenCanBeRead) {
    auto alerts = std::make_shared<ScriptedAlertPresenter>();
    AlertController::setPresenterForTesting(alerts);
    auto grabber = std::make_shared<FakeScreenGrabber>();
    ScreenSnapshot::setScreenGrabber(grabber);
    int micAsked = 0;
    VXCameraView::setPermissionProbe(VXMediaType::Audio, [&] {
        ++micAsked;
        return true;
    });

    grabber->setCanRecordScreen(false);
    std::vector<bool> answers;
    VXCameraView::checkScreenVideoRecordFullPermissionWithShowAuthorizationAlert(
        true, [&](bool granted) { answers.push_back(granted); });
    EXPECT_EQ(answers, std::vector<bool>{false}) << "the screen check answers at once";
    // Turns the loop so that a second answer or a late microphone request would have time to show
    // up before the counts are checked.
    waitKeepingLoop(0.05);
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_EQ(micAsked, 0);
    ASSERT_EQ(alerts->shownMessages().size(), 1u);
    EXPECT_NE(alerts->shownMessages()[0].find("capture the screen"), std::string::npos);

    grabber->setCanRecordScreen(true);
    answers.clear();
    VXCameraView::checkScreenVideoRecordFullPermissionWithShowAuthorizationAlert(
        true, [&](bool granted) { answers.push_back(granted); });
    // Now the answer comes from the microphone check, which replies on a later turn, so it has to
    // be waited for.
    ASSERT_TRUE(waitUntil([&] { return !answers.empty(); }, kWait));
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_EQ(micAsked, 1);
    EXPECT_EQ(alerts->shownMessages().size(), 1u);

    // Recording without sound does not ask for a microphone at all, even
    // one that would be refused.
    VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    ASSERT_TRUE(PreferenceController::setRecordAudioChoice(kRecordAudioNone));
    VXCameraView::setPermissionProbe(VXMediaType::Audio, [&] {
        ++micAsked;
        return false;
    });
    answers.clear();
    VXCameraView::checkScreenVideoRecordFullPermissionWithShowAuthorizationAlert(
        true, [&](bool granted) { answers.push_back(granted); });
    ASSERT_TRUE(waitUntil([&] { return !answers.empty(); }, kWait));
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_EQ(micAsked, 1);
    EXPECT_EQ(alerts->shownMessages().size(), 1u);
    VXSettingsController::setSharedDomainForTesting(nullptr);
}

// ---- Pictures of the screen -------------------------------------------------

TEST_F(VXCameraViewTest, ScreenPicturesAreInsetAndLookBelowTheGivenWindow) {
    auto grabber = std::make_shared<FakeScreenGrabber>();
    // The grabbed area follows the real main screen, so the picture is built to its size and the
    // expectations are worked out from it.
    const Rect screen = Screens::shared().mainScreen().frame;
    QImage pixels(int(screen.width()), int(screen.height()), QImage::Format_RGB32);
    pixels.fill(Qt::white);
    grabber->setScreen(pixels);
    ScreenSnapshot::setScreenGrabber(grabber);

    // One unit is cut from each side, so 100 by 50 becomes 98 by 48.
    EXPECT_EQ(ScreenSnapshot::snapshotImageWithRect(Rect{10, 10, 100, 50}).size(), QSize(98, 48));
    const QSize whole(int(screen.width()) - 2, int(screen.height()) - 2);
    EXPECT_EQ(ScreenSnapshot::snapshotImageBelowWindowWithID(std::nullopt).size(), whole);
    EXPECT_EQ(ScreenSnapshot::snapshotImageBelowWindowWithID(77).size(), whole);
    ASSERT_EQ(grabber->grabs().size(), 3u);
    // Having no window to look below is passed to the grabber as window 0.
    EXPECT_EQ(grabber->grabs()[1].belowWindow, 0u);
    EXPECT_EQ(grabber->grabs()[2].belowWindow, 77u);
    // The grabber is asked for the full screen although the result is 2 smaller each way, so the
    // border is trimmed from the picture and not from the request.
    EXPECT_EQ(grabber->grabs()[2].rect, screen);
}

// ---- The real camera session ------------------------------------------------

TEST(VXCameraViewSessionTest, AGeneratedCameraPreviewsAndGivesStills) {
    // The lavfi source generates its picture, so no device is needed. The realtime filter holds it
    // to its 30 frames a second, where it would otherwise run as fast as it can.
    VXCameraView::setCameraDevices(std::make_shared<ListedCameraDevices>(std::vector<CameraDevice>{
        {"HD Test Pattern", "lavfi", "testsrc=size=1280x720:rate=30,realtime"}}));
    // Declared outside the inner block so that it outlives the view that points to it.
    Receiver receiver;
    {
        VXCameraView view;
        view.setDelegate(&receiver);
        view.setCameraDeviceName("Test Pattern");
        view.setMaxStillImageLength(640);
        ASSERT_TRUE(view.startCameraPreview());
        ASSERT_TRUE(waitUntil([&] { return receiver.frames.size() >= 3; }, kWait));
        EXPECT_EQ(receiver.frames[0].size(), QSize(1280, 720));
        view.captureStillImage();
        ASSERT_TRUE(waitUntil([&] { return !receiver.stills.empty(); }, kWait));
        // Limiting the longer side to 640 halves 1280 by 720 to 640 by 360.
        EXPECT_EQ(receiver.stills[0].size(), QSize(640, 360));
        view.stopCameraPreview();
        const size_t frames = receiver.frames.size();
        // At 30 frames a second a camera still running would deliver about six more frames in this
        // time.
        waitKeepingLoop(0.2);
        EXPECT_EQ(receiver.frames.size(), frames) << "frames after the preview stopped";
    }
    VXCameraView::setCameraDevices(nullptr);
}

}  // namespace
}  // namespace sx::test
