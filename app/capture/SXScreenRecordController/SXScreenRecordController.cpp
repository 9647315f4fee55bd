/*
 * Runs one screen recording on a serial queue and turns its finished QuickTime file into a checked
 * MPEG-4 copy. Start reads the settings on the calling thread and queues the engine call; pause,
 * resume and stop follow in the order asked. When the engine reports its file, the handler set in
 * the constructor picks a delegate and passes the file to a worker job, which reports back on the
 * main thread. A FinishTarget shared by the controller, the queued start and that handler carries
 * the delegate, the keep flag and the hold that keeps the recording counted.
 */
#include "app/capture/SXScreenRecordController/SXScreenRecordController.h"

#include <QThreadPool>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <atomic>
#include <fstream>
#include <mutex>

#include "app/capture/SXScreenRecordController/RecordingFiles.h"
#include "app/foundation/Extension/FileManager+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/shell/BusyWindowController/BusyWindowController.h"
#include "app/shell/SXAudioSettingWindowController/SXAudioSettingWindowViewModel.h"
#include "platform/MainLoop.h"
#include "platform/recording/MovieConversion.h"

namespace sx {

namespace fs = std::filesystem;
using P = PreferenceController;

namespace {
// A louder recording than the microphone's own level is allowed, up to this.
constexpr double kMaximumRecordingVolume = 1.2;

// Guards the program's delegate and also a controller's target_->delegate, set and hold, which the
// caller's thread, the queue and the engine's report may touch. The keep flag is atomic and needs
// no lock.
std::mutex& delegateMutex() {
    static std::mutex mutex;
    return mutex;
}
// Hands out a reference to the shared pointer itself, so a caller must hold delegateMutex() for as
// long as it uses the result.
std::shared_ptr<ScreenRecordFinishDelegate>& programDelegate() {
    static std::shared_ptr<ScreenRecordFinishDelegate> delegate;
    return delegate;
}
}  // namespace

// Asked for once per file that passes the checks, with one hideBusyWindow() when that job ends; an
// override must cope with several files at once.
void ScreenRecordFinishDelegate::showBusyWindow() {
    BusyWindowController::startBusy();
}

void ScreenRecordFinishDelegate::hideBusyWindow() {
    BusyWindowController::endBusy();
}

std::shared_ptr<ScreenRecordFinishDelegate> screenRecordFinishDelegate() {
    std::lock_guard lock(delegateMutex());
    return programDelegate();
}

// The replaced delegate may be destroyed here while the lock is held, so its destructor must not
// call back into functions that take the same lock.
void setScreenRecordFinishDelegate(std::shared_ptr<ScreenRecordFinishDelegate> delegate) {
    std::lock_guard lock(delegateMutex());
    programDelegate() = std::move(delegate);
}

RecordingPreset captureSessionPresentForArea(uint64_t recordArea) {
    switch (recordArea) {
        case 2:
        case 4:
            return RecordingPreset::Size1920x1080;
        case 5:
            return RecordingPreset::Size1280x720;
        case 8:
            return RecordingPreset::Size640x480;
        default:
            return RecordingPreset::High;
    }
}

double recordingVolume(double deviceVolume, double volumeSetting) {
    // Only the top is limited. A device level of 0.8 with the setting at 0.5 gives 0.8 * 2 * 0.5 =
    // 0.8, so the middle setting keeps the device's own level; full level at setting 1.0 would
    // give 2.0 and is cut to 1.2.
    return std::min(deviceVolume * 2 * volumeSetting, kMaximumRecordingVolume);
}

std::vector<std::string> recordingAudioDeviceUids(
    uint64_t audioChoice, const std::string& inputUid, const std::string& outputUid,
    const std::vector<AudioDeviceInfo>& captureDevices) {
    std::string uid;
    if (audioChoice == 0) {
        uid = outputUid;
    } else if (audioChoice == 1 || audioChoice == 2) {
        uid = inputUid;
    } else {
        return {};
    }
    if (uid.empty()) return {};
    const bool known =
        std::any_of(captureDevices.begin(), captureDevices.end(),
                    [&](const AudioDeviceInfo& device) { return device.uid == uid; });
    if (!known) {
        qWarning("recording: no microphone has the stored id %s; recording without sound",
                 uid.c_str());
        return {};
    }
    return {uid};
}

bool movieCanBeConverted(const fs::path& movPath) {
    std::ifstream file(movPath, std::ios::binary);
    std::array<char, 8> head{};
    if (!file.read(head.data(), head.size())) return false;
    // An atom begins with four bytes of size and then four of type, so a file starting 00 00 00 14
    // 66 74 79 70 reads as ftyp and passes. A file that cannot be opened or is shorter than eight
    // bytes has already failed the read above.
    const std::string type(head.data() + 4, 4);
    static constexpr std::array<const char*, 6> kAtoms = {"ftyp", "moov", "mdat",
                                                          "wide", "free", "skip"};
    return std::any_of(kAtoms.begin(), kAtoms.end(),
                       [&](const char* atom) { return type == atom; });
}

namespace {

std::atomic<int> beingFinished{0};

// Counts a recording from its start until its file has been handed on.
std::shared_ptr<void> holdFinishing() {
    ++beingFinished;
    // The pointer is null, yet the deleter still runs when the last copy goes, which is what
    // lowers the count. Never test a hold for null to learn whether it counts: it compares equal
    // to null either way.
    return std::shared_ptr<void>(nullptr, [](void*) { --beingFinished; });
}

void conversionFailed(const fs::path& movPath,
                      const std::shared_ptr<ScreenRecordFinishDelegate>& delegate,
                      std::string reason, std::shared_ptr<void> hold) {
    qWarning("recording: no MPEG-4 copy of %s: %s; the QuickTime file stays", movPath.c_str(),
             reason.c_str());
    // The hold travels with the closure, so the recording stays counted until the delegate has
    // been told on the main thread.
    runOnMain([movPath, delegate, reason = std::move(reason), hold = std::move(hold)] {
        if (delegate) delegate->recordingConversionFailed(movPath, reason);
    });
}

}  // namespace

int recordingsBeingFinished() {
    return beingFinished.load();
}

void handleFinishedRecording(const fs::path& movPath,
                             std::shared_ptr<ScreenRecordFinishDelegate> delegate,
                             std::shared_ptr<void> hold) {
    Error sizeError;
    const uint64_t size = fileSizeWithPath(movPath, &sizeError);
    if (!hasEnoughDiskSpaceWithSize(size, movPath.parent_path())) {
        return conversionFailed(movPath, delegate,
                                "no room for a copy of " + std::to_string(size) + " bytes",
                                std::move(hold));
    }
    if (!movieCanBeConverted(movPath)) {
        return conversionFailed(movPath, delegate, "it is no movie that can be copied",
                                std::move(hold));
    }
    // Marked before the busy window shows, so that no removal can come between.
    auto mark = std::make_shared<MovieConversionMark>(movPath);
    runOnMain([delegate] {
        if (delegate) delegate->showBusyWindow();
    });
    QThreadPool::globalInstance()->start([movPath, delegate, mark, hold]() mutable {
        fs::path mp4Path = movPath;
        mp4Path.replace_extension("mp4");
        auto error = remuxToMp4(movPath.string(), mp4Path.string());
        if (!error) error = checkMp4Copy(movPath.string(), mp4Path.string());
        if (error) {
            mark.reset();
            runOnMain([delegate] {
                if (delegate) delegate->hideBusyWindow();
            });
            return conversionFailed(movPath, delegate, error->localizedDescription(),
                                    std::move(hold));
        }
        runOnMain(
            [movPath, mp4Path, delegate, mark = std::move(mark), hold = std::move(hold)]() mutable {
                // Dropped first, because removeRecordingMovie below refuses a file that is still
                // marked. The delegate call stands between the two so that the note can move to
                // the copy before the QuickTime file disappears.
                mark.reset();
                if (delegate) {
                    delegate->hideBusyWindow();
                    delegate->dragItemWindowControllerUpadteRealFile(movPath, mp4Path);
                } else {
                    qWarning("recording: %s is made, and no note takes it", mp4Path.c_str());
                }
                (void)removeRecordingMovie(movPath);
            });
    });
}

SXScreenRecordController::SXScreenRecordController(AudioDevices* audioDevices,
                                                   std::unique_ptr<ScreenRecorder> recorder)
    : audioDevices_(audioDevices),
      target_(std::make_shared<FinishTarget>()),
      recorder_(recorder ? std::move(recorder) : makeX11ScreenRecorder()),
      queue_(std::make_shared<SerialQueue>("screen-record")) {
    // The handler holds neither the controller nor the engine: the file is
    // handled after both may have gone.
    recorder_->setFinishHandler([target = target_](const RecordingReport& report) {
        if (report.error) {
            qWarning("recording: %s ended with an error: %s", report.filePath.c_str(),
                     report.error->localizedDescription().c_str());
        }
        // Taken over from the start, so the count never drops to zero between.
        std::shared_ptr<void> hold;
        {
            std::lock_guard lock(delegateMutex());
            hold = std::move(target->hold);
        }
        // Returning here destroys the local hold, so a discarded recording stops counting once the
        // engine has reported it.
        if (!target->keep) {
            qWarning("recording: %s is not kept; it is not copied and makes no note",
                     report.filePath.c_str());
            return;
        }
        std::shared_ptr<ScreenRecordFinishDelegate> delegate;
        {
            std::lock_guard lock(delegateMutex());
            // The set flag tells a controller that was given a null delegate from one that was
            // given none: the first reports to nobody, the second to whatever program delegate is
            // in place when the recording ends.
            delegate = target->set ? target->delegate : programDelegate();
        }
        handleFinishedRecording(report.filePath, std::move(delegate), std::move(hold));
    });
}

SXScreenRecordController::~SXScreenRecordController() {
    // Queued behind earlier calls, so a start still waiting has run before isRecording() is asked.
    // The job takes over the controller's share of the engine.
    queue_->async([recorder = std::move(recorder_)] {
        if (recorder->isRecording()) recorder->stop();
    });
    // Finishing a movie takes its time, and the controller is mostly let go
    // on the main thread: the queue runs out and goes on a worker instead.
    QThreadPool::globalInstance()->start([queue = std::move(queue_)]() mutable {
        queue->waitUntilEmpty();
        queue.reset();
    });
}

void SXScreenRecordController::setFinishDelegate(
    std::shared_ptr<ScreenRecordFinishDelegate> delegate) {
    std::lock_guard lock(delegateMutex());
    target_->delegate = std::move(delegate);
    target_->set = true;
}

RecordingPreset SXScreenRecordController::captureSessionPresent() const {
    return captureSessionPresentForArea(SXToolController::videoRecordSize());
}

double SXScreenRecordController::inputDeviceVolume() {
    if (!audioDevices_) return 0;
    SXAudioSettingWindowViewModel model(*audioDevices_);
    (void)model.micList();
    const uint32_t device = P::audioInputDeviceID();
    // A microphone whose level cannot be read is taken at full level: the
    // setting still applies, and the recording is never silent for it.
    double deviceVolume = 1.0;
    // Both the control and a reading are needed. Otherwise the level stays 1.0, and a setting of
    // 0.4 then gives 1.0 * 2 * 0.4 = 0.8.
    if (audioDevices_->volumeControl(device, AudioScope::Input).present &&
        audioDevices_->volume(device, AudioScope::Input)) {
        deviceVolume = model.volumeForAudioDeviceID(device, AudioScope::Input);
    } else {
        qWarning("recording: the level of microphone 0x%x cannot be read; taken as full", device);
    }
    return recordingVolume(deviceVolume, P::audioInputVolume());
}

std::vector<std::string> SXScreenRecordController::audioDevices() {
    if (!audioDevices_) return {};
    const auto captureDevices = audioDevices_->devices(AudioScope::Input);
    if (!captureDevices) {
        qWarning("recording: the microphones could not be listed; recording without sound");
        return {};
    }
    return recordingAudioDeviceUids(P::recordAudioChoice(), P::audioInputUniqueID().value_or(""),
                                    P::audioOutputUniqueID().value_or(""), *captureDevices);
}

RecordingOptions SXScreenRecordController::recordingOptions(const fs::path& movPath) {
    RecordingOptions options;
    options.filePath = movPath.string();
    // Without sound no sound device is asked anything.
    const bool sound = P::recordAudioChoice() != kRecordAudioNone;
    options.volume = sound ? inputDeviceVolume() : 0;
    options.cropFrame = SXToolController::videoRecordFrame();
    options.preset = captureSessionPresent();
    const uint64_t mouse = SXToolController::movieMouse();
    // A setting of 2 hides the cursor, 1 records the cursor and its clicks, and any other value
    // records the cursor alone.
    options.capturesCursor = mouse != 2;
    options.capturesMouseClicks = mouse == 1;
    if (sound) options.audioDeviceUids = audioDevices();
    return options;
}

void SXScreenRecordController::startScreenRecord(const fs::path& movPath, StartHandler started) {
    // Set on the calling thread, before the job is queued, so a stopScreenRecord(false) that comes
    // right after is not overwritten when the start finally runs. The options are likewise built
    // now, and later changes of the settings do not reach this recording.
    target_->keep = true;
    queue_->async([recorder = recorder_, target = target_, options = recordingOptions(movPath),
                   started = std::move(started)] {
        auto hold = holdFinishing();
        auto error = recorder->start(options);
        if (!error) {
            // The microphones have settled and the first picture follows now.
            qInfo("recording: %s started", options.filePath.c_str());
            std::lock_guard lock(delegateMutex());
            target->hold = std::move(hold);
        } else {
            // Let go before the caller hears of it: nothing is left to finish.
            hold.reset();
            qWarning("recording: %s could not start: %s", options.filePath.c_str(),
                     error->localizedDescription().c_str());
        }
        if (started) runOnMain([started, error] { started(error); });
    });
}

void SXScreenRecordController::pauseScreenRecord() {
    // The job holds the engine and not the controller, so it stays valid if the controller is
    // destroyed before the queue gets to it.
    queue_->async([recorder = recorder_] { recorder->pause(); });
}

void SXScreenRecordController::continueScreenRecord() {
    queue_->async([recorder = recorder_] { recorder->resume(); });
}

void SXScreenRecordController::stopScreenRecord(bool keep) {
    // Cleared at once and not on the queue, so it is in place before the engine's stop can bring
    // the report. A later stop with keep true does not bring the file back; only the next start
    // sets the flag again.
    if (!keep) target_->keep = false;
    queue_->async([recorder = recorder_] { recorder->stop(); });
}

void SXScreenRecordController::whenQueued(std::function<void()> done) {
    queue_->async(std::move(done));
}

}  // namespace sx
