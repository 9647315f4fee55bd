/*
 * Tracks a recording as a few flags: an accepted start sets it running, pause and resume switch
 * within it, and stop ends it and leaves one report due, which finish later hands to the handler.
 * Calls that do not fit the current state change nothing and stay out of the call list.
 */
#include "tests/support/FakeScreenRecorder.h"

namespace sx::test {

std::optional<Error> FakeScreenRecorder::start(const RecordingOptions& options) {
    if (recording_) return std::nullopt;
    if (startError_) {
        std::optional<Error> error = std::move(startError_);
        // A moved-from optional still holds a value, so without the reset later starts would fail
        // too.
        startError_.reset();
        return error;
    }
    calls_.push_back("start");
    starts_.push_back(options);
    recording_ = true;
    paused_ = false;
    return std::nullopt;
}

void FakeScreenRecorder::pause() {
    if (!recording_ || paused_) return;
    calls_.push_back("pause");
    paused_ = true;
}

void FakeScreenRecorder::resume() {
    if (!paused_) return;
    calls_.push_back("resume");
    paused_ = false;
}

void FakeScreenRecorder::stop() {
    if (!recording_) return;
    calls_.push_back("stop");
    recording_ = false;
    paused_ = false;
    reportDue_ = true;
}

bool FakeScreenRecorder::finish(std::optional<Error> error) {
    if (!reportDue_) return false;
    reportDue_ = false;
    RecordingReport report;
    // A due report implies an accepted start, so starts_ is not empty here.
    report.filePath = starts_.back().filePath;
    report.error = std::move(error);
    if (handler_) handler_(report);
    return true;
}

}  // namespace sx::test
