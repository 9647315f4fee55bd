#pragma once
// Records the main display, or a rectangle of it, into a QuickTime movie:
// H.264 video (crf 23) and one AAC track per microphone.
//
// Coordinates: the crop is in screen space (origin at the bottom-left corner
// of the primary screen, y up; see platform/Screens.h). A crop with a width
// or height of 0 records the whole primary screen; a crop is clipped to the
// screen, and one that lies off the screen refuses the start.
//
// Sizes: the preset is a box the picture is scaled down into, keeping its
// shape; High keeps the grabbed size. A picture is never enlarged, and its
// sides are made even, as H.264 with 4:2:0 colour needs.
//
// Time: pictures are taken 30 times a second and stamped with their frame
// time. A screen that did not change is not encoded again: the picture
// before it lasts longer (written again every two seconds, and once at
// the stop, so that the file is as long as the time recorded). A frame that
// could not be grabbed in time is counted as dropped and logged. A paused
// span leaves nothing in the file: video and sound continue from where
// they paused.
//
// Failures: start() answers with the error when nothing was started (a
// display that cannot be opened, a file that cannot be written, a crop off
// the screen); no finish report follows then. A microphone that cannot be
// opened is skipped with a warning, and the recording goes on without it.
// Once started, every recording ends with exactly one finish report, whose
// error tells of any write that failed on the way. A recording whose
// display goes away ends by itself and reports; isRecording() is then false.
//
// Threads: start() may be called from any thread, the other calls from that
// thread or the main thread, one at a time. The recorder grabs, encodes and
// writes on threads of its own; the finish report comes on the recorder's
// writing thread, never on the caller's, and may come before stop() has
// returned. The recorder may be started again, or dropped, from within its
// finish handler.

#include "platform/Error.h"
#include "platform/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sx {

enum class RecordingPreset { High, Size1920x1080, Size1280x720, Size640x480 };

struct RecordingOptions {
    std::string filePath;  // replaced when it exists
    // Applied to every microphone's samples, 0 to 1.2 (beyond is clamped).
    double volume = 0.5;
    Rect cropFrame;
    RecordingPreset preset = RecordingPreset::High;
    bool capturesCursor = true;
    bool capturesMouseClicks = false;
    // Microphones by their unique id (AudioDeviceInfo::uid), in track order.
    std::vector<std::string> audioDeviceUids;
};

struct RecordingReport {
    std::string filePath;
    std::optional<Error> error;  // none when the file was finished whole
    int64_t framesWritten = 0;
    int64_t framesDropped = 0;
};

class ScreenRecorder {
public:
    using FinishHandler = std::function<void(const RecordingReport&)>;

    virtual ~ScreenRecorder();

    // Set before start(); it receives the report of every later recording.
    virtual void setFinishHandler(FinishHandler handler) = 0;

    // Does nothing and answers none while a recording runs.
    [[nodiscard]] virtual std::optional<Error> start(const RecordingOptions& options) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Ends the recording; the file is finished and reported afterwards.
    virtual void stop() = 0;

    virtual bool isRecording() const = 0;
    virtual bool isPaused() const = 0;
};

// The size the picture is written at, for a grab of `source` pixels.
struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};
PixelSize outputSize(PixelSize source, RecordingPreset preset);

// Where the recorder finds its microphones: the default opens the PulseAudio
// source whose name is the uid, so the PulseAudio AudioDevices reports each
// source's name as its uid (a name stays the same across runs). Tests hand
// in FFmpeg's lavfi sources instead. `format` and `url` are what
// libavdevice opens; `paced` holds reading to real time for sources that
// would otherwise deliver as fast as they are read.
struct AudioInput {
    std::string format;
    std::string url;
    bool paced = false;
};
using AudioInputResolver = std::function<std::optional<AudioInput>(const std::string& uid)>;
std::optional<AudioInput> pulseAudioInput(const std::string& uid);

// The recorder for the X display named by `displayName` (empty: $DISPLAY).
std::unique_ptr<ScreenRecorder> makeX11ScreenRecorder(
    std::string displayName = {}, AudioInputResolver resolveAudio = pulseAudioInput);

}  // namespace sx
