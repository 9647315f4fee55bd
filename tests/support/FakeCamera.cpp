/*
 * Keeps the preview's state in device_, which is empty when idle, and answers still requests from
 * latest_ or queues them in stills_ until pushFrame() brings a picture.
 */
#include "tests/support/FakeCamera.h"

#include <algorithm>

namespace sx::test {

bool FakeCamera::start(const std::string& namePart) {
    if (isRunning()) return true;
    // Failed starts count too; a start while running does not.
    ++starts_;
    auto it = std::find_if(deviceNames_.begin(), deviceNames_.end(), [&](const std::string& n) {
        return n.find(namePart) != std::string::npos;
    });
    if (it == deviceNames_.end()) return false;
    device_ = *it;
    return true;
}

void FakeCamera::stop() {
    device_.clear();
    paused_ = false;
    // Waiting requests are dropped without their handlers being called.
    stills_.clear();
    latest_ = QImage();
}

void FakeCamera::captureStillImage(int maxLength, StillHandler done) {
    if (!isRunning()) return;
    if (latest_.isNull())
        stills_.emplace_back(std::max(0, maxLength), std::move(done));
    else if (done)
        done(makeStillImage(latest_, std::max(0, maxLength)));
}

bool FakeCamera::pushFrame(const QImage& frame) {
    if (!isRunning()) return false;
    latest_ = frame;
    // Moved out first, so a handler that calls stop() cannot clear the list being walked.
    auto stills = std::move(stills_);
    stills_.clear();
    for (auto& [maxLength, done] : stills)
        if (done) done(makeStillImage(frame, maxLength));
    // Pausing and mirroring affect only the preview; stills get the frame as pushed.
    if (!paused_ && frameHandler_) frameHandler_(mirrored_ ? frame.mirrored(true, false) : frame);
    return true;
}

void FakeCamera::fail(const std::string& reason) {
    if (!isRunning()) return;
    // Stopped first, so the handler sees an idle camera and may start it again.
    stop();
    if (errorHandler_) errorHandler_(reason);
}

}  // namespace sx::test
