/*
 * Works out the even-sided picture size for a preset, and turns a microphone's uid into a
 * PulseAudio input, or none when the uid is empty.
 */
#include "platform/recording/ScreenRecorder.h"

#include <algorithm>
#include <cmath>

namespace sx {

ScreenRecorder::~ScreenRecorder() = default;

PixelSize outputSize(PixelSize source, RecordingPreset preset) {
    PixelSize box = source;
    switch (preset) {
        case RecordingPreset::High:
            break;
        case RecordingPreset::Size1920x1080:
            box = {1920, 1080};
            break;
        case RecordingPreset::Size1280x720:
            box = {1280, 720};
            break;
        case RecordingPreset::Size640x480:
            box = {640, 480};
            break;
    }
    // The tighter side decides, and 1.0 keeps small pictures from growing: 1920x1200 in the
    // 1280x720 box takes the smaller of 0.667 and 0.6, giving 1152x720. An empty side comes out as
    // 2.
    double scale = 1;
    if (source.width > 0 && source.height > 0)
        scale =
            std::min({1.0, double(box.width) / source.width, double(box.height) / source.height});
    // Rounded down to even sides: 4:2:0 colour halves both.
    auto even = [](double v) { return std::max(2, int(std::floor(v / 2)) * 2); };
    return {even(source.width * scale), even(source.height * scale)};
}

std::optional<AudioInput> pulseAudioInput(const std::string& uid) {
    if (uid.empty()) return std::nullopt;
    return AudioInput{"pulse", uid, false};
}

}  // namespace sx
