#pragma once
// A screen recorder that records nothing: it keeps what it was asked and
// sends the finish report when the test says so, on the test's thread, so
// that the windows above the engine can be tested without a display.

#include "platform/recording/ScreenRecorder.h"

#include <optional>
#include <vector>

namespace sx::test {

class FakeScreenRecorder : public ScreenRecorder {
public:
    void setFinishHandler(FinishHandler handler) override { handler_ = std::move(handler); }
    std::optional<Error> start(const RecordingOptions& options) override;
    void pause() override;
    void resume() override;
    void stop() override;
    bool isRecording() const override { return recording_; }
    bool isPaused() const override { return paused_; }

    // The next start() fails with this error.
    void failNextStart(Error error) { startError_ = std::move(error); }
    // Sends the report of the stopped recording; false when none is waiting.
    bool finish(std::optional<Error> error = std::nullopt);

    // Every start() that was taken, in order, and the calls made in order
    // ("start", "pause", "resume", "stop").
    const std::vector<RecordingOptions>& starts() const { return starts_; }
    const std::vector<std::string>& calls() const { return calls_; }

private:
    FinishHandler handler_;
    std::optional<Error> startError_;
    std::vector<RecordingOptions> starts_;
    std::vector<std::string> calls_;
    bool recording_ = false;
    bool paused_ = false;
    bool reportDue_ = false;
};

}  // namespace sx::test
