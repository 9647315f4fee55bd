#pragma once
// A camera for the tests of the windows above the capture engine: devices by
// name, frames and failures pushed by the test, still images by the real
// rules (platform/capture/Camera.h).
//
// Frames pushed while previewing and not paused reach the frame handler at
// once, mirrored when mirroring is on. Still images are made of the latest
// pushed frame, at once; before the first frame they wait for it, as the
// real camera's do.

#include "platform/capture/Camera.h"

#include <vector>

namespace sx::test {

class FakeCamera final : public Camera {
public:
    explicit FakeCamera(std::vector<std::string> deviceNames = {"Fake Camera"})
        : deviceNames_(std::move(deviceNames)) {}

    bool start(const std::string& namePart) override;
    void stop() override;
    bool isRunning() const override { return !device_.empty(); }
    std::string deviceName() const override { return device_; }
    void pause() override { paused_ = true; }
    void resume() override { paused_ = false; }
    bool isPaused() const override { return paused_; }
    void setMirrored(bool mirrored) override { mirrored_ = mirrored; }
    bool isMirrored() const override { return mirrored_; }
    void setFrameHandler(FrameHandler handler) override { frameHandler_ = std::move(handler); }
    void setErrorHandler(ErrorHandler handler) override { errorHandler_ = std::move(handler); }
    bool canCaptureStillImage() const override { return isRunning(); }
    void captureStillImage(int maxLength, StillHandler done) override;

    // What the camera "takes" next. False when it goes nowhere (idle).
    bool pushFrame(const QImage& frame);
    // The device fails: the preview stops and the error handler hears why.
    void fail(const std::string& reason);

    void setDeviceNames(std::vector<std::string> names) { deviceNames_ = std::move(names); }
    int startCount() const { return starts_; }
    size_t pendingStills() const { return stills_.size(); }

private:
    std::vector<std::string> deviceNames_;
    std::string device_;
    bool paused_ = false;
    bool mirrored_ = false;
    int starts_ = 0;
    FrameHandler frameHandler_;
    ErrorHandler errorHandler_;
    std::vector<std::pair<int, StillHandler>> stills_;
    QImage latest_;
};

}  // namespace sx::test
