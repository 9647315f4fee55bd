#pragma once
// One recording of the screen, with the program's current settings, and what
// happens to its file afterwards.
//
// Start: the settings are read when startScreenRecord is called (volume,
// recording frame, preset from the recording area, cursor mode, microphones
// from the audio choice) and the engine is started with them on the
// controller's own queue. Pause, resume and stop go through the same queue,
// so a stop asked for before the start has finished follows it, and the
// caller never waits for the engine.
//
// Finish: whatever the engine's error, the finished QuickTime file is copied
// to MPEG-4 next to it when the Documents volume has room for one more file
// of its size. A file that is not a movie is refused before the busy window
// is shown. The copy is made on a worker thread with the busy window up and
// then checked against the recording (streams and length). Each finish is a
// job of its own that knows its file: once the copy is checked, on the main
// thread, the note whose movie that file is takes the copy, and then exactly
// that file is removed. Whatever fails on the way (no room, no movie, a copy
// that failed or does not hold the recording) leaves the QuickTime file with
// its note, is logged, and reaches the delegate, which tells the user. The
// file is marked as being converted until the copy ends, so nothing removes
// it under the copy.
//
// Quitting: from a successful start until its file has been handed on as
// above (or thrown away), a recording counts in recordingsBeingFinished(),
// so the program can wait for it before it ends.
//
// Lifetimes: the finish handling needs neither the controller nor its engine:
// a controller may go as soon as it has been stopped. Dropping a controller
// that still records stops the engine; the drop never waits for the engine:
// the controller's queue finishes on a worker thread, and the engine lives
// until its finish report has been delivered.
//
// Threads: the controller's operations are called from one thread at a time
// (the main thread, or the background thread the record bar starts from).
// The delegate is only called on the main thread.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/SerialQueue.h"
#include "platform/audio/AudioDevices.h"
#include "platform/recording/ScreenRecorder.h"

namespace sx {

// What the finished recording asks of the rest of the program. The shell
// implements it; the busy window has a default here.
class ScreenRecordFinishDelegate {
public:
    virtual ~ScreenRecordFinishDelegate() = default;
    virtual void showBusyWindow();
    virtual void hideBusyWindow();
    // The checked MPEG-4 copy of `movPath`: the note whose movie is `movPath`
    // takes `mp4Path`. `movPath` is removed right after.
    virtual void dragItemWindowControllerUpadteRealFile(const std::filesystem::path& movPath,
                                                        const std::filesystem::path& mp4Path) = 0;
    // No copy of `movPath` was made; it stays with its note. `reason` is
    // for the log, never a format.
    virtual void recordingConversionFailed(const std::filesystem::path& movPath,
                                           const std::string& reason) = 0;
};

// The delegate the program's recordings report to; null until the shell sets
// one (finished files are then converted and kept, with a log line).
std::shared_ptr<ScreenRecordFinishDelegate> screenRecordFinishDelegate();
void setScreenRecordFinishDelegate(std::shared_ptr<ScreenRecordFinishDelegate> delegate);

// Recording area (SXToolController::videoRecordSize) to preset.
RecordingPreset captureSessionPresentForArea(uint64_t recordArea);
// The device's volume times twice the volume setting, at most 1.2.
double recordingVolume(double deviceVolume, double volumeSetting);
// The microphones for the audio choice: 0 the stored output's uid, 1 and 2
// the stored input's, anything else none; a uid no capture device has, or
// an empty one, gives none.
std::vector<std::string> recordingAudioDeviceUids(
    uint64_t audioChoice, const std::string& inputUid, const std::string& outputUid,
    const std::vector<AudioDeviceInfo>& captureDevices);

// Whether the file looks like a movie the copy can read: a QuickTime or
// MPEG-4 file starts with a known atom.
bool movieCanBeConverted(const std::filesystem::path& movPath);

// The finish handling of a recording's file, as described above; runs on any
// thread. `delegate` may be null. `hold` is let go once the file has been
// handed on.
void handleFinishedRecording(const std::filesystem::path& movPath,
                             std::shared_ptr<ScreenRecordFinishDelegate> delegate,
                             std::shared_ptr<void> hold = nullptr);

// Recordings started and not yet handed on; safe from any thread.
int recordingsBeingFinished();

class SXScreenRecordController {
public:
    // `audioDevices`, when given, must outlive the controller; without them
    // a recording has no microphone and volume 0. Null `recorder`: the X11
    // engine of $DISPLAY.
    explicit SXScreenRecordController(AudioDevices* audioDevices = nullptr,
                                      std::unique_ptr<ScreenRecorder> recorder = nullptr);
    ~SXScreenRecordController();
    SXScreenRecordController(const SXScreenRecordController&) = delete;
    SXScreenRecordController& operator=(const SXScreenRecordController&) = delete;

    // Finished files go to this delegate instead of the program's.
    void setFinishDelegate(std::shared_ptr<ScreenRecordFinishDelegate> delegate);

    // `started`, when given, runs on the main thread once the engine has
    // answered: no error when the recording runs. A start that fails leaves
    // no file to finish, and nothing reaches the finish delegate.
    using StartHandler = std::function<void(const std::optional<Error>& error)>;
    void startScreenRecord(const std::filesystem::path& movPath, StartHandler started = nullptr);
    void pauseScreenRecord();
    void continueScreenRecord();
    // Keep: the file is finished and handed on as described above. Not
    // kept: the file is finished and left alone (the caller removes it), and
    // the finish delegate hears nothing of it.
    void stopScreenRecord(bool keep = true);

    // The options the next start would take, for the given file.
    RecordingOptions recordingOptions(const std::filesystem::path& movPath);
    RecordingPreset captureSessionPresent() const;
    double inputDeviceVolume();
    std::vector<std::string> audioDevices();

    // Runs `done` on the queue once every call before it has reached the
    // engine (tests, and a caller that must know the start has happened).
    void whenQueued(std::function<void()> done);

private:
    // Shared with the engine's finish handler, which may outlive the controller.
    struct FinishTarget {
        std::shared_ptr<ScreenRecordFinishDelegate> delegate;
        bool set = false;
        // Cleared by a stop that throws the recording away.
        std::atomic<bool> keep = true;
        // Counts the running recording in recordingsBeingFinished().
        std::shared_ptr<void> hold;
    };

    AudioDevices* audioDevices_;
    std::shared_ptr<FinishTarget> target_;
    std::shared_ptr<ScreenRecorder> recorder_;
    std::shared_ptr<SerialQueue> queue_;
};

}  // namespace sx
