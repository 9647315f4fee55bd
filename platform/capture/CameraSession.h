#pragma once
// The camera over FFmpeg's libraries: a device from a CameraDevices list
// opened through libavdevice, decoded on a capture thread of its own,
// converted to BGRA with libswscale and handed to the main thread through a
// FrameHandOff (latest frame wins; Camera.h has the promises).
//
// The capture thread never waits for the main thread: a frame the main
// thread has not taken when the next one is ready is replaced, and
// framesReplaced() counts it. Still images are encoded on a queue of their
// own, so that a JPEG never holds up the preview.
//
// stop() ends the thread and waits for it: a device read in progress is
// interrupted, so this takes at most one frame's time.

#include "platform/capture/Camera.h"
#include "platform/capture/CameraDevices.h"
#include "platform/capture/FrameHandOff.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sx {

class SerialQueue;

class CameraSession final : public Camera {
public:
    explicit CameraSession(std::shared_ptr<CameraDevices> devices);
    ~CameraSession() override;
    CameraSession(const CameraSession&) = delete;
    CameraSession& operator=(const CameraSession&) = delete;

    [[nodiscard]] bool start(const std::string& namePart) override;
    void stop() override;
    bool isRunning() const override;
    std::string deviceName() const override;

    void pause() override;
    void resume() override;
    bool isPaused() const override;

    void setMirrored(bool mirrored) override;
    bool isMirrored() const override;

    void setFrameHandler(FrameHandler handler) override;
    void setErrorHandler(ErrorHandler handler) override;

    bool canCaptureStillImage() const override;
    void captureStillImage(int maxLength, StillHandler done) override;

    // Since the last start: frames decoded on the capture thread, frames the
    // main thread received, and frames replaced before the main thread took
    // them.
    uint64_t framesDecoded() const;
    uint64_t framesDelivered() const;
    uint64_t framesReplaced() const;

private:
    struct Capture;
    struct StillRequest {
        int maxLength = 0;
        StillHandler done;
    };

    void run(Capture& capture);
    void serveStills(const QImage& frame);
    void encodeStill(const QImage& frame, StillRequest request);
    void failed(const std::string& reason);

    std::shared_ptr<CameraDevices> devices_;
    std::unique_ptr<Capture> capture_;
    std::unique_ptr<FrameHandOff> handOff_;
    std::unique_ptr<SerialQueue> stills_;
    std::thread thread_;
    std::string deviceName_;
    FrameHandler frameHandler_;
    ErrorHandler errorHandler_;

    std::atomic<bool> stopping_{false};
    std::atomic<bool> paused_{false};
    std::atomic<bool> mirrored_{false};
    std::atomic<uint64_t> decoded_{0};
    uint64_t undecodable_ = 0;  // capture thread; read after it has ended
    // The latest frame, for stills; before the first one, stills wait here
    // and the capture thread takes them with that frame.
    std::mutex stillMutex_;
    QImage latest_;
    std::vector<StillRequest> stillRequests_;
    // Tells queued still deliveries whether the preview they belong to still
    // runs; each start makes a new one.
    std::shared_ptr<std::atomic<bool>> live_;
};

}  // namespace sx
