// The recorder's promises that need no display: the sizes it writes at and
// the starts it refuses.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>

#include "platform/recording/ScreenRecorder.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

struct SizeCase {
    PixelSize source;
    RecordingPreset preset;
    PixelSize expected;
};

class OutputSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(OutputSize, FitsThePresetKeepingShapeWithoutEnlargingAndWithEvenSides) {
    const SizeCase& c = GetParam();
    EXPECT_EQ(outputSize(c.source, c.preset), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Presets, OutputSize,
    ::testing::Values(SizeCase{{1920, 1080}, RecordingPreset::Size1920x1080, {1920, 1080}},
                      SizeCase{{1920, 1080}, RecordingPreset::Size1280x720, {1280, 720}},
                      // 16:9 into 4:3 keeps 16:9.
                      SizeCase{{1920, 1080}, RecordingPreset::Size640x480, {640, 360}},
                      SizeCase{{3840, 2160}, RecordingPreset::Size1920x1080, {1920, 1080}},
                      SizeCase{{3840, 2160}, RecordingPreset::High, {3840, 2160}},
                      // A small region is never blown up to the preset.
                      SizeCase{{400, 300}, RecordingPreset::Size1920x1080, {400, 300}},
                      // Odd sides lose their last pixel, scaled or not.
                      SizeCase{{801, 601}, RecordingPreset::High, {800, 600}},
                      SizeCase{{1001, 1001}, RecordingPreset::Size640x480, {480, 480}},
                      // A portrait region is bounded by the box's height.
                      SizeCase{{1080, 1920}, RecordingPreset::Size1280x720, {404, 720}}));

TEST(ScreenRecorder, StartWithoutADisplayAnswersWhyAndNeverReports) {
    QTemporaryDir dir;
    std::atomic<int> reports{0};
    auto recorder = makeX11ScreenRecorder(":987");
    recorder->setFinishHandler([&](const RecordingReport&) { ++reports; });
    RecordingOptions options;
    options.filePath = dir.filePath("a.mov").toStdString();
    const std::optional<Error> error = recorder->start(options);
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->failureReason().find(":987"), std::string::npos) << error->failureReason();
    EXPECT_FALSE(recorder->isRecording());
    recorder->stop();
    recorder.reset();
    EXPECT_EQ(reports, 0);
    EXPECT_FALSE(QFile::exists(dir.filePath("a.mov")));
}

TEST(ScreenRecorder, MicrophonesAreFoundAsPulseSourcesByTheirUid) {
    const auto input = pulseAudioInput("alsa_input.usb-mic.analog-stereo");
    ASSERT_TRUE(input);
    EXPECT_EQ(input->format, "pulse");
    EXPECT_EQ(input->url, "alsa_input.usb-mic.analog-stereo");
    EXPECT_FALSE(input->paced);
    EXPECT_FALSE(pulseAudioInput(""));
}

}  // namespace
}  // namespace sx
