#pragma once
// A camera as the windows above the capture engine use it: a preview of
// frames on the main thread, pause and resume of that preview, mirroring, and
// still images.
//
// States: idle, previewing (delivering or paused). start() moves idle to
// previewing; stop() returns to idle at once and never waits for the main
// thread; a frame or still image not yet delivered when it stops is dropped.
// One camera object drives one device at a time.
//
// Frames reach the frame handler on the main thread as 32-bit BGRA images
// (QImage::Format_RGB32), the latest frame winning: a handler slower than the
// camera sees fewer frames, never older ones. Mirroring flips the previewed
// frames left to right; still images are never mirrored, as a photograph
// should read the right way round.
//
// Still images: the latest frame the camera took (the next one, when it has
// taken none yet since it started) is encoded as JPEG and given back, with
// the image read from that JPEG redrawn to a maximum length: 0 keeps the
// frame's own size; otherwise the longer side becomes the smaller of the
// maximum and the frame's own longer side (a still is never enlarged),
// keeping the aspect ratio. A still asked for while idle gives nothing and
// calls nothing.
//
// A device that fails while previewing (unplugged, a read error) ends the
// preview: the camera logs a warning, returns to idle and calls the error
// handler on the main thread with the reason.
//
// Every call is made on the main thread; the handlers are called there.

#include <QByteArray>
#include <QImage>

#include <functional>
#include <string>

namespace sx {

struct StillImage {
    QByteArray jpeg;  // the frame as the camera took it, full size
    QImage image;     // read from the JPEG, redrawn to the maximum length
};

// The still made from a frame by the rules above; a null image, with a
// warning logged, when the JPEG cannot be made. Any thread.
StillImage makeStillImage(const QImage& frame, int maxLength);

class Camera {
public:
    using FrameHandler = std::function<void(const QImage& frame)>;
    using StillHandler = std::function<void(const StillImage& still)>;
    using ErrorHandler = std::function<void(const std::string& reason)>;

    virtual ~Camera();

    // Opens the first device whose name contains namePart (the first device
    // when namePart is empty) and starts previewing. True when previewing,
    // also when it already was (nothing changes then). False, idle, with a
    // warning logged, when no device matches or it cannot be opened.
    [[nodiscard]] virtual bool start(const std::string& namePart) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // The name of the device being previewed; empty while idle.
    virtual std::string deviceName() const = 0;

    // Pausing stops frame delivery and drops a frame not yet delivered; the
    // device keeps running, so that resuming is immediate.
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual bool isPaused() const = 0;

    virtual void setMirrored(bool mirrored) = 0;
    virtual bool isMirrored() const = 0;

    // Handlers may be set or changed at any time; an empty one ignores.
    virtual void setFrameHandler(FrameHandler handler) = 0;
    virtual void setErrorHandler(ErrorHandler handler) = 0;

    virtual bool canCaptureStillImage() const = 0;
    virtual void captureStillImage(int maxLength, StillHandler done) = 0;
};

}  // namespace sx
