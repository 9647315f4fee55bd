/*
 * Recorder calls pass through an EngineHandle into a SharedEngine, where one mutex orders them
 * against the test's own reads. The test and each handle share ownership of the engine, so its
 * record of calls can be read after the recorder is destroyed. ProgramLog answers the bar from
 * public fields and logs its requests, and FinishedDelegate can write into that same log, which
 * shows the order across both. FinishLog stands apart, with a lock of its own; ProgramLog and
 * FinishedDelegate have none, so use them on one thread.
 */
#pragma once
// What the record bar's tests share: an engine the test keeps after the
// recorder that drove it has gone, a program that writes down what the bar
// asks of it, and a delegate that does the same.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/capture/SXScreenRecordController/SXScreenRecordController.h"
#include "app/capture/SXVideoRecordPlayWindowController/SXVideoRecordPlayWindowCoordinator.h"
#include "tests/support/FakeScreenRecorder.h"

namespace sx::test {

// The fake engine behind a lock: the recorder calls it on its own queue, the
// test reads it on the main thread, and it outlives the recorder.
class SharedEngine {
public:
    // Returns a copy made while the lock is held, so the caller's list stays as it was even if the
    // recorder calls the engine again.
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return fake_.calls();
    }
    std::vector<RecordingOptions> starts() const {
        std::lock_guard lock(mutex_);
        return fake_.starts();
    }
    void failNextStart(Error error) {
        std::lock_guard lock(mutex_);
        fake_.failNextStart(std::move(error));
    }
    // The lock covers only the taking of the address and is released before the call. A finish
    // handler that came back through an EngineHandle would otherwise lock this non-recursive mutex
    // twice on one thread.
    bool finish() {
        FakeScreenRecorder* fake = nullptr;
        {
            std::lock_guard lock(mutex_);
            fake = &fake_;
        }
        return fake->finish();
    }

private:
    // Lets the handle lock the mutex and drive the fake directly, so the driving calls stay out of
    // the public interface.
    friend class EngineHandle;
    mutable std::mutex mutex_;
    FakeScreenRecorder fake_;
};

// Destroying a handle drops one reference to the engine and leaves its recorded calls alone.
// Several handles may share one engine, and their calls then land in one list.
class EngineHandle final : public ScreenRecorder {
public:
    explicit EngineHandle(std::shared_ptr<SharedEngine> engine) : engine_(std::move(engine)) {}
    void setFinishHandler(FinishHandler handler) override {
        std::lock_guard lock(engine_->mutex_);
        engine_->fake_.setFinishHandler(std::move(handler));
    }
    // The mutex is held for the whole call, here and in the other overrides, so nothing the fake
    // runs from inside them may call back into a handle.
    std::optional<Error> start(const RecordingOptions& options) override {
        std::lock_guard lock(engine_->mutex_);
        return engine_->fake_.start(options);
    }
    void pause() override {
        std::lock_guard lock(engine_->mutex_);
        engine_->fake_.pause();
    }
    void resume() override {
        std::lock_guard lock(engine_->mutex_);
        engine_->fake_.resume();
    }
    void stop() override {
        std::lock_guard lock(engine_->mutex_);
        engine_->fake_.stop();
    }
    bool isRecording() const override {
        std::lock_guard lock(engine_->mutex_);
        return engine_->fake_.isRecording();
    }
    bool isPaused() const override {
        std::lock_guard lock(engine_->mutex_);
        return engine_->fake_.isPaused();
    }

private:
    std::shared_ptr<SharedEngine> engine_;
};

// What a finished recording hands on; a kept recording reaches it, one
// thrown away does not.
class FinishLog final : public ScreenRecordFinishDelegate {
public:
    void showBusyWindow() override {}
    void hideBusyWindow() override {}
    // Keeps only the file name, so results don't depend on the folder: "/tmp/a/clip.mov" becomes
    // "copied clip.mov".
    void dragItemWindowControllerUpadteRealFile(const std::filesystem::path& movPath,
                                                const std::filesystem::path&) override {
        add("copied " + movPath.filename().string());
    }
    void recordingConversionFailed(const std::filesystem::path& movPath,
                                   const std::string&) override {
        add("not copied " + movPath.filename().string());
    }
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    void add(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

class ProgramLog final : public SXVideoRecordPlayWindowCoordinator {
public:
    bool hasEnoughDiskSpaceForRecording() const override { return enoughSpace; }
    Rect videoRecordRectangleWindowFrame() const override { return regionFrame; }
    uint64_t videoRecordSize() const override { return area; }
    // The alpha is cut to three characters, not rounded, and the seconds lose their fraction: text
    // "Saved", alpha 0.75 and 2.9 seconds end in "centre Saved 0.7 2". Path and line are recorded
    // even when noteAdded makes the answer false.
    bool addVideoNote(const std::filesystem::path& movPath, const CenterMessage& saved) override {
        notes.push_back(movPath);
        log.push_back("note, once stored: centre " + saved.text + " " +
                      std::to_string(saved.backgroundAlpha).substr(0, 3) + " " +
                      std::to_string(int(saved.seconds)));
        return noteAdded;
    }
    void hideNoteWindows() override { log.push_back("hide notes"); }
    void hideBusyForAllWindows() override { log.push_back("busy off"); }
    bool enterCloudWorkingBoard() const override { return roomEntered; }
    uint64_t currentToolbarType() const override { return toolbarType; }
    void finishScreenshotFlowFromCloudBoard() override { log.push_back("room shot end"); }
    void postPlayVideoRecordNotification() override { log.push_back("posted"); }
    std::string valueStringForHotkeyDefine(uint64_t hotkey) const override {
        if (hotkey == 100028) return "Ctrl+Shift+R";
        if (hotkey == 100027) return "Ctrl+Shift+P";
        return {};
    }
    void sendFeatureAnalytics(int64_t feature) override {
        log.push_back("feature " + std::to_string(feature));
    }

    // These fields are read at each call, so a test may change an answer while the bar is running.
    bool enoughSpace = true;
    Rect regionFrame{600, 400, 600, 300};
    uint64_t area = 0;
    bool noteAdded = true;
    bool roomEntered = false;
    uint64_t toolbarType = 0;
    std::vector<std::string> log;
    std::vector<std::filesystem::path> notes;
};

class FinishedDelegate final : public SXVideoRecordPlayWindowControllerDelegate {
public:
    // Keeps a reference, so the log must outlive the delegate.
    explicit FinishedDelegate(std::vector<std::string>& log) : log_(log) {}
    void videoRecordPlayWindowControllerFinishVideoRecord() override {
        // Logged before the callback, which may destroy objects; no member is touched after it
        // returns.
        log_.push_back("finished");
        if (then) then();
    }
    // What the toolbar does next, such as letting the bar go.
    std::function<void()> then;

private:
    std::vector<std::string>& log_;
};

}  // namespace sx::test
