// The camera session end to end, from decoding to the main thread, with
// libavdevice's generated sources standing in for cameras.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/MainLoop.h"
#include "platform/capture/CameraSession.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

constexpr double kWait = 10;

// Left half blue, right half red: shows both the BGRA byte order and the
// mirroring.
const CameraDevice kHalves{"Halves Camera", "lavfi",
                           "color=c=red:size=64x32:rate=30,"
                           "drawbox=x=0:y=0:w=32:h=32:c=blue:t=fill,realtime"};
const CameraDevice kHd{"HD Test Pattern", "lavfi", "testsrc=size=1280x720:rate=30,realtime"};
// As fast as the thread can decode: a camera that outruns any main thread.
const CameraDevice kFlood{"Flood", "lavfi", "testsrc=size=320x240:rate=1000"};
// Ends after a few frames, as an unplugged camera does.
const CameraDevice kShort{"Short", "lavfi", "testsrc=size=64x64:rate=30:duration=0.2"};

std::shared_ptr<CameraDevices> testDevices() {
    return std::make_shared<ListedCameraDevices>(
        std::vector<CameraDevice>{kHalves, kHd, kFlood, kShort});
}

bool isRed(QRgb c) {
    return qRed(c) > 240 && qGreen(c) < 16 && qBlue(c) < 16;
}
bool isBlue(QRgb c) {
    return qBlue(c) > 240 && qRed(c) < 16 && qGreen(c) < 16;
}

// Lets the main loop run what is queued so far.
void turnLoop() {
    bool turned = false;
    runLater([&] { turned = true; });
    ASSERT_TRUE(waitUntil([&] { return turned; }, kWait));
}

class CameraSessionTest : public ::testing::Test {
protected:
    QImage nextFrame() {
        QImage frame;
        camera.setFrameHandler([&](const QImage& f) { frame = f; });
        EXPECT_TRUE(waitUntil([&] { return !frame.isNull(); }, kWait)) << "no frame arrived";
        camera.setFrameHandler({});
        return frame;
    }

    CameraSession camera{testDevices()};
};

TEST_F(CameraSessionTest, OpensByNamePartAndDeliversBgraFramesOnTheMainThread) {
    bool onMain = true;
    QImage frame;
    camera.setFrameHandler([&](const QImage& f) {
        onMain = onMain && isMainThread();
        frame = f;
    });
    ASSERT_TRUE(camera.start("Halves"));
    EXPECT_EQ(camera.deviceName(), "Halves Camera");
    ASSERT_TRUE(waitUntil([&] { return !frame.isNull(); }, kWait));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(frame.size(), QSize(64, 32));
    EXPECT_EQ(frame.format(), QImage::Format_RGB32);
    EXPECT_TRUE(isBlue(frame.pixel(8, 16))) << std::hex << frame.pixel(8, 16);
    EXPECT_TRUE(isRed(frame.pixel(56, 16))) << std::hex << frame.pixel(56, 16);

    EXPECT_TRUE(camera.start("HD")) << "a running camera answers yes and changes nothing";
    EXPECT_EQ(camera.deviceName(), "Halves Camera");
    camera.stop();
    EXPECT_FALSE(camera.isRunning());
    EXPECT_EQ(camera.deviceName(), "");

    // An empty name takes the first device.
    ASSERT_TRUE(camera.start(""));
    EXPECT_EQ(camera.deviceName(), "Halves Camera");
}

TEST(CameraSessionStart, RefusalsLeaveTheCameraIdleAndSayWhy) {
    struct Case {
        const char* what;
        std::vector<CameraDevice> devices;
        std::string name;
        std::string warning;
    };
    const std::vector<Case> cases = {
        {"no device at all", {}, "", "no video capture device"},
        {"no name matches", {kHd}, "Front", "no device's name contains \"Front\""},
        {"names match by case", {kHd}, "hd test", "no device's name contains"},
        {"unknown input", {{"Odd", "no-such-input", "x"}}, "", "no input \"no-such-input\""},
        {"device cannot open", {{"Broken", "lavfi", "nosuchsource=size=2x2"}}, "", "cannot open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::WarningCapture warnings;
        CameraSession camera(std::make_shared<ListedCameraDevices>(c.devices));
        int stills = 0;
        EXPECT_FALSE(camera.start(c.name));
        EXPECT_FALSE(camera.isRunning());
        EXPECT_FALSE(camera.canCaptureStillImage());
        camera.captureStillImage(0, [&](const StillImage&) { ++stills; });
        EXPECT_TRUE(warnings.contains(c.warning)) << "warnings: " << warnings.lines().size();
        turnLoop();
        EXPECT_EQ(stills, 0);
    }
}

TEST_F(CameraSessionTest, SlowMainThreadNeverHoldsUpTheCaptureThread) {
    int delivered = 0;
    camera.setFrameHandler([&](const QImage&) { ++delivered; });
    ASSERT_TRUE(camera.start("Flood"));
    // The main thread is busy (its loop does not turn) while the camera runs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (camera.framesDecoded() < 50 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_GE(camera.framesDecoded(), 50u) << "the capture thread stalled";
    EXPECT_EQ(delivered, 0);
    EXPECT_GE(camera.framesReplaced(), 48u);

    // Once the main thread turns again it gets the latest frame, not the backlog.
    ASSERT_TRUE(waitUntil([&] { return delivered > 0; }, kWait));
    camera.stop();
    turnLoop();
    EXPECT_EQ(camera.framesDelivered(), uint64_t(delivered));
    EXPECT_LT(camera.framesDelivered() + camera.framesReplaced(), camera.framesDecoded() + 1);
    EXPECT_GT(camera.framesDecoded(), 10 * camera.framesDelivered());
}

TEST_F(CameraSessionTest, PauseHoldsBackFramesAndStopDropsThoseUnderWay) {
    int delivered = 0;
    camera.setFrameHandler([&](const QImage&) { ++delivered; });
    ASSERT_TRUE(camera.start("Flood"));
    ASSERT_TRUE(waitUntil([&] { return delivered > 0; }, kWait));

    camera.pause();
    EXPECT_TRUE(camera.isPaused());
    turnLoop();  // a delivery already queued runs empty
    const int atPause = delivered;
    const uint64_t decodedAtPause = camera.framesDecoded();
    ASSERT_TRUE(waitUntil([&] { return camera.framesDecoded() > decodedAtPause + 20; }, kWait));
    EXPECT_EQ(delivered, atPause) << "frames arrived while paused";

    camera.resume();
    ASSERT_TRUE(waitUntil([&] { return delivered > atPause; }, kWait));

    // The flood keeps a delivery queued nearly all the time: stopping must
    // drop it.
    camera.stop();
    const int atStop = delivered;
    turnLoop();
    turnLoop();
    EXPECT_EQ(delivered, atStop) << "a frame arrived after the stop";
}

TEST_F(CameraSessionTest, MirroringFlipsThePreviewButNotStills) {
    ASSERT_TRUE(camera.start("Halves"));
    camera.setMirrored(true);
    EXPECT_TRUE(camera.isMirrored());
    // A frame already under way may be unmirrored; the one after is not.
    nextFrame();
    const QImage mirrored = nextFrame();
    EXPECT_TRUE(isRed(mirrored.pixel(8, 16)));
    EXPECT_TRUE(isBlue(mirrored.pixel(56, 16)));

    StillImage still;
    camera.captureStillImage(0, [&](const StillImage& s) { still = s; });
    ASSERT_TRUE(waitUntil([&] { return !still.image.isNull(); }, kWait));
    EXPECT_TRUE(isBlue(still.image.pixel(8, 16))) << std::hex << still.image.pixel(8, 16);

    camera.setMirrored(false);
    nextFrame();
    EXPECT_TRUE(isBlue(nextFrame().pixel(8, 16)));
}

TEST_F(CameraSessionTest, StillsAreJpegsRedrawnToTheMaximumLength) {
    struct Case {
        int maxLength;
        QSize size;
    };
    // 1280x720 frames: 0 keeps them, a smaller maximum shrinks the longer
    // side to it, a larger one never enlarges.
    const std::vector<Case> cases = {
        {0, {1280, 720}}, {800, {800, 450}}, {2000, {1280, 720}}, {1280, {1280, 720}}};

    // Asked for while idle: nothing, even once the camera runs.
    int idleCalls = 0;
    camera.captureStillImage(0, [&](const StillImage&) { ++idleCalls; });
    ASSERT_TRUE(camera.start("HD"));
    EXPECT_TRUE(camera.canCaptureStillImage());

    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxLength);
        StillImage still;
        bool onMain = false;
        camera.captureStillImage(c.maxLength, [&](const StillImage& s) {
            still = s;
            onMain = isMainThread();
        });
        ASSERT_TRUE(waitUntil([&] { return !still.image.isNull(); }, kWait));
        EXPECT_TRUE(onMain);
        EXPECT_EQ(still.image.size(), c.size);
        ASSERT_GE(still.jpeg.size(), 2);
        EXPECT_EQ(uint8_t(still.jpeg[0]), 0xff);
        EXPECT_EQ(uint8_t(still.jpeg[1]), 0xd8);
        EXPECT_EQ(QImage::fromData(still.jpeg, "JPG").size(), QSize(1280, 720));
        // A picture to look at, when SX_SCREENSHOT_DIR names a folder.
        const char* dir = std::getenv("SX_SCREENSHOT_DIR");
        if (dir && *dir && c.maxLength == 800) {
            EXPECT_TRUE(still.image.save(QString(dir) + "/camera-still-800.png"));
        }
    }
    EXPECT_EQ(idleCalls, 0);
}

TEST_F(CameraSessionTest, DeviceThatEndsStopsThePreviewAndTellsTheMainThread) {
    test::WarningCapture warnings;
    std::string reason;
    bool onMain = false;
    camera.setErrorHandler([&](const std::string& why) {
        reason = why;
        onMain = isMainThread();
    });
    ASSERT_TRUE(camera.start("Short"));
    ASSERT_TRUE(waitUntil([&] { return !reason.empty(); }, kWait));
    EXPECT_TRUE(onMain);
    EXPECT_FALSE(camera.isRunning());
    EXPECT_EQ(reason, "the device ended its stream");
    EXPECT_TRUE(warnings.contains("the preview stops"));
    // The camera starts again after the failure.
    ASSERT_TRUE(camera.start("Halves"));
    nextFrame();
}

TEST(CameraDevicesTest, OnlyVideoCaptureNodesAreListed) {
    test::TempDir folder;
    // Files named as nodes but no devices; a real node is in the test below.
    for (const char* name : {"video0", "video1x", "videos"}) test::writeFile(folder / name, "");
    EXPECT_TRUE(V4l2CameraDevices(folder.path()).devices().empty());
}

TEST(CameraDevicesTest, RealCameraDeliversFrames) {
    auto devices = std::make_shared<V4l2CameraDevices>();
    if (devices->devices().empty()) GTEST_SKIP() << "needs a camera at /dev/video*";
    CameraSession camera(devices);
    QImage frame;
    camera.setFrameHandler([&](const QImage& f) { frame = f; });
    ASSERT_TRUE(camera.start(""));
    ASSERT_TRUE(waitUntil([&] { return !frame.isNull(); }, kWait));
    EXPECT_FALSE(frame.size().isEmpty());
}

}  // namespace
}  // namespace sx
