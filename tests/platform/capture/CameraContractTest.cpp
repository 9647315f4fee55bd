// What every camera promises (platform/capture/Camera.h), held against the
// real session on a generated source and against the fake that the windows'
// tests use, so that the fake cannot drift from the camera it stands for.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

#include "platform/MainLoop.h"
#include "platform/capture/CameraSession.h"
#include "tests/support/FakeCamera.h"

namespace sx {
namespace {

// Each test runs once for each entry of kMakers, on a Subject that SetUp builds anew. The tests
// speak to the Camera interface and use the Subject's two functions where the fake needs a push
// that the session does without. Handlers write into locals of the test, and waitUntil polls those
// until the result is there or kWait runs out.
constexpr double kWait = 10;

// Left half blue, right half red, 64x32.
QImage halves() {
    // The same picture as the session's generated source, so one set of pixel checks serves both
    // cameras.
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(qRgb(255, 0, 0));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) image.setPixel(x, y, qRgb(0, 0, 255));
    return image;
}

// The functions may hold a raw pointer to the camera and must not be called once it is gone.
// takeFrame is called unchecked and so must be set; breakDevice may be empty when the device fails
// by itself.
struct Subject {
    std::unique_ptr<Camera> camera;
    // Makes the camera take a frame (the real one takes them by itself).
    std::function<void()> takeFrame;
    // Makes the running device fail.
    std::function<void()> breakDevice;
};

struct Maker {
    const char* name;
    std::function<Subject()> make;
};

const Maker kMakers[] = {
    {"session",
     [] {
         // The short source ends by itself after 0.2 s at 30 frames a second, about 6 frames,
         // which is this subject's device failure.
         auto devices = std::make_shared<ListedCameraDevices>(std::vector<CameraDevice>{
             {"Halves Camera", "lavfi",
              "color=c=red:size=64x32:rate=30,drawbox=x=0:y=0:w=32:h=32:c=blue:t=fill,"
              "realtime"},
             {"Short Camera", "lavfi", "testsrc=size=64x32:rate=30:duration=0.2"}});
         return Subject{std::make_unique<CameraSession>(devices), [] {}, {}};
     }},
    {"fake",
     [] {
         auto fake = std::make_unique<test::FakeCamera>(
             std::vector<std::string>{"Halves Camera", "Short Camera"});
         // Read before the move below, which leaves fake null.
         test::FakeCamera* raw = fake.get();  // owned by the subject
         return Subject{std::move(fake), [raw] { raw->pushFrame(halves()); },
                        [raw] { raw->fail("the device ended its stream"); }};
     }},
};

void PrintTo(const Maker& maker, std::ostream* out) {
    *out << maker.name;
}

class CameraContract : public ::testing::TestWithParam<Maker> {
protected:
    void SetUp() override { s = GetParam().make(); }

    // Installs a handler for one frame and polls until it has come, asking for a frame on each
    // poll that still finds none.
    QImage nextFrame() {
        QImage frame;
        s.camera->setFrameHandler([&](const QImage& f) { frame = f; });
        EXPECT_TRUE(waitUntil(
            [&] {
                if (frame.isNull()) s.takeFrame();
                return !frame.isNull();
            },
            kWait));
        // The handler refers to the local frame, so it must go before this method returns.
        s.camera->setFrameHandler({});
        return frame;
    }

    Subject s;
};

TEST_P(CameraContract, NamesFramesMirroringAndStills) {
    Camera& camera = *s.camera;
    EXPECT_FALSE(camera.start("Front"));
    EXPECT_FALSE(camera.isRunning());
    bool idleStill = false;
    // Asked for while idle; the flag is checked only after a later still has arrived, which shows
    // that the request was not kept for the running camera.
    camera.captureStillImage(0, [&](const StillImage&) { idleStill = true; });

    ASSERT_TRUE(camera.start("Halves"));
    EXPECT_EQ(camera.deviceName(), "Halves Camera");
    QImage frame = nextFrame();
    EXPECT_EQ(frame.size(), QSize(64, 32));
    EXPECT_GT(qBlue(frame.pixel(8, 16)), 240);

    camera.setMirrored(true);
    // This frame may have been taken before the switch, so it is thrown away.
    nextFrame();
    // Mirrored, column 8 shows column 63 - 8 = 55 of the source, in the red half.
    EXPECT_GT(qRed(nextFrame().pixel(8, 16)), 240);

    StillImage still;
    camera.captureStillImage(40, [&](const StillImage& st) { still = st; });
    ASSERT_TRUE(waitUntil(
        [&] {
            s.takeFrame();
            return !still.image.isNull();
        },
        kWait));
    // The longer side goes from 64 to 40, a factor of 0.625, which makes 32 into 20. Column 4 of
    // the still then comes from about column 6, in the blue half.
    EXPECT_EQ(still.image.size(), QSize(40, 20));
    EXPECT_GT(qBlue(still.image.pixel(4, 10)), 200) << "stills are not mirrored";
    EXPECT_FALSE(idleStill);

    camera.stop();
    EXPECT_FALSE(camera.isRunning());
    EXPECT_FALSE(camera.canCaptureStillImage());
}

TEST_P(CameraContract, FailingDeviceStopsAndTellsTheMainThread) {
    Camera& camera = *s.camera;
    std::string reason;
    camera.setErrorHandler([&](const std::string& why) {
        EXPECT_TRUE(isMainThread());
        reason = why;
    });
    ASSERT_TRUE(camera.start("Short"));
    // Calling an empty std::function throws, hence the check.
    if (s.breakDevice) s.breakDevice();
    ASSERT_TRUE(waitUntil([&] { return !reason.empty(); }, kWait));
    EXPECT_EQ(reason, "the device ended its stream");
    EXPECT_FALSE(camera.isRunning());
}

// The maker's name becomes part of the test's name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cameras, CameraContract, ::testing::ValuesIn(kMakers),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sx
