#pragma once
// What the shell needs of the capture and recording subsystem, in one place.
// Until that subsystem hands in its services, the stand-in answers: no
// recording runs, none is paused or being finished, and a start is refused
// with a log line, so nothing ever claims a recording was saved.
//
// Rules:
// - Main thread only.
// - captureServices() is made on first use and lives for the process; the
//   setter replaces it (tests, and the real subsystem once it exists). Null
//   brings the stand-in back.
// - Every method has an honest default, so an implementation overrides only
//   what it has.

#include <memory>

namespace sx {

// Posted when the recording flow starts from the toolbar: the notes go out of
// the way of what is recorded.
inline constexpr const char* kPlayVideoRecordNotification = "SX_NotificationKey_PlayVideoRecord";

class CaptureServices {
public:
    virtual ~CaptureServices() = default;

    // The recording bar's timer runs.
    virtual bool isRecording() const { return false; }
    // Stopped with time on the clock: a recording that is paused.
    virtual bool isPauseRecording() const { return false; }
    // A stopped recording is still being written out as a video note.
    virtual bool isFinishingRecording() const { return false; }
    // Recording or paused: stop (the recording becomes a video note);
    // otherwise start. False when nothing was started or stopped.
    [[nodiscard]] virtual bool startOrStopRecording();
    // Removes the current recording's folder; only when not recording.
    virtual void deleteVideoRecordingFolder() {}
    // Whether the program may read the screen. An X server lets every
    // client read it, so only a capture subsystem that knows otherwise says
    // no.
    virtual bool canScreenRecording() const { return true; }
};

CaptureServices& captureServices();
void setCaptureServices(std::shared_ptr<CaptureServices> services);

}  // namespace sx
