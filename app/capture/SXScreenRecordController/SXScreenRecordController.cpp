#include "app/capture/SXScreenRecordController/SXScreenRecordController.h"

#include <QThreadPool>
#include <QtGlobal>

#include <algorithm>
#include <array>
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

std::mutex& delegateMutex() {
    static std::mutex mutex;
    return mutex;
}
std::shared_ptr<ScreenRecordFinishDelegate>& programDelegate() {
    static std::shared_ptr<ScreenRecordFinishDelegate> delegate;
    return delegate;
}
}  // namespace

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
    const std::string type(head.data() + 4, 4);
    static constexpr std::array<const char*, 6> kAtoms = {"ftyp", "moov", "mdat",
                                                          "wide", "free", "skip"};
    return std::any_of(kAtoms.begin(), kAtoms.end(),
                       [&](const char* atom) { return type == atom; });
}

void handleFinishedRecording(const fs::path& movPath,
                             std::shared_ptr<ScreenRecordFinishDelegate> delegate) {
    Error sizeError;
    const uint64_t size = fileSizeWithPath(movPath, &sizeError);
    if (!hasEnoughDiskSpaceWithSize(size)) {
        qWarning(
            "recording: no room for the MPEG-4 copy of %s (%llu bytes); the QuickTime "
            "file stays",
            movPath.c_str(), static_cast<unsigned long long>(size));
        return;
    }
    if (!movieCanBeConverted(movPath)) {
        qWarning("recording: %s is no movie that can be copied to MPEG-4", movPath.c_str());
        return;
    }
    // Marked before the busy window shows, so that no removal can come between.
    auto mark = std::make_shared<MovieConversionMark>(movPath);
    runOnMain([delegate] {
        if (delegate) delegate->showBusyWindow();
    });
    QThreadPool::globalInstance()->start([movPath, delegate, mark]() mutable {
        fs::path mp4Path = movPath;
        mp4Path.replace_extension("mp4");
        const auto error = remuxToMp4(movPath.string(), mp4Path.string());
        if (error) {
            qWarning("recording: the MPEG-4 copy of %s failed: %s", movPath.c_str(),
                     error->localizedDescription().c_str());
        }
        runOnMain([delegate, mark = std::move(mark), ok = !error]() mutable {
            mark.reset();
            if (!delegate) {
                if (ok) qWarning("recording: the copy is made, and no one takes it as a note");
                return;
            }
            delegate->hideBusyWindow();
            if (!ok) return;
            delegate->deleteCurVideoRecordingFile();
            delegate->dragItemWindowControllerUpadteRealFile();
        });
    });
}

SXScreenRecordController::SXScreenRecordController(AudioDevices* audioDevices,
                                                   std::unique_ptr<ScreenRecorder> recorder)
    : audioDevices_(audioDevices),
      target_(std::make_shared<FinishTarget>()),
      recorder_(recorder ? std::move(recorder) : makeX11ScreenRecorder()),
      queue_("screen-record") {
    // The handler holds neither the controller nor the engine: the file is
    // handled after both may have gone.
    recorder_->setFinishHandler([target = target_](const RecordingReport& report) {
        if (report.error) {
            qWarning("recording: %s ended with an error: %s", report.filePath.c_str(),
                     report.error->localizedDescription().c_str());
        }
        if (!target->keep) {
            qWarning("recording: %s is not kept; it is not copied and makes no note",
                     report.filePath.c_str());
            return;
        }
        std::shared_ptr<ScreenRecordFinishDelegate> delegate;
        {
            std::lock_guard lock(delegateMutex());
            delegate = target->set ? target->delegate : programDelegate();
        }
        handleFinishedRecording(report.filePath, std::move(delegate));
    });
}

SXScreenRecordController::~SXScreenRecordController() {
    queue_.async([recorder = recorder_] {
        if (recorder->isRecording()) recorder->stop();
    });
    queue_.waitUntilEmpty();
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
    return recordingVolume(model.volumeForAudioDeviceID(P::audioInputDeviceID(), AudioScope::Input),
                           P::audioInputVolume());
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
    options.volume = inputDeviceVolume();
    options.cropFrame = SXToolController::videoRecordFrame();
    options.preset = captureSessionPresent();
    const uint64_t mouse = SXToolController::movieMouse();
    options.capturesCursor = mouse != 2;
    options.capturesMouseClicks = mouse == 1;
    options.audioDeviceUids = audioDevices();
    return options;
}

void SXScreenRecordController::startScreenRecord(const fs::path& movPath, StartHandler started) {
    target_->keep = true;
    queue_.async([recorder = recorder_, options = recordingOptions(movPath),
                  started = std::move(started)] {
        auto error = recorder->start(options);
        if (error) {
            qWarning("recording: %s could not start: %s", options.filePath.c_str(),
                     error->localizedDescription().c_str());
        }
        if (started) runOnMain([started, error] { started(error); });
    });
}

void SXScreenRecordController::pauseScreenRecord() {
    queue_.async([recorder = recorder_] { recorder->pause(); });
}

void SXScreenRecordController::continueScreenRecord() {
    queue_.async([recorder = recorder_] { recorder->resume(); });
}

void SXScreenRecordController::stopScreenRecord(bool keep) {
    if (!keep) target_->keep = false;
    queue_.async([recorder = recorder_] { recorder->stop(); });
}

void SXScreenRecordController::whenQueued(std::function<void()> done) {
    queue_.async(std::move(done));
}

}  // namespace sx
