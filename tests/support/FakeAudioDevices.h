#pragma once
// The system's sound devices as a table a test sets; every volume and mute
// write is recorded. The meter's levels are delivered when the test says,
// on the test's thread or on one of the meter's own, as the real meter does;
// once stopLevelMeter() has returned none is delivered.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/AudioDevices.h"

namespace sx::test {

class FakeAudioDevices : public AudioDevices {
public:
    struct Controls {
        AudioControlState volume{true, true};
        AudioControlState mute{true, true};
        float value = 0.5f;
        bool muted = false;
        bool readFails = false;
        bool writeFails = false;
    };

    std::optional<std::vector<AudioDeviceInfo>> inputs = std::vector<AudioDeviceInfo>{};
    std::optional<std::vector<AudioDeviceInfo>> outputs = std::vector<AudioDeviceInfo>{};
    std::map<uint32_t, Controls> controls;
    bool meterOpens = true;
    bool meterRunning = false;
    std::string meterUid;
    double meterGain = -1;
    int meterStarts = 0;
    std::function<void(double)> onLevel;

    std::optional<std::vector<AudioDeviceInfo>> devices(AudioScope scope) override {
        return scope == AudioScope::Input ? inputs : outputs;
    }
    AudioControlState volumeControl(uint32_t id, AudioScope) override {
        return controls.count(id) ? controls[id].volume : AudioControlState{};
    }
    AudioControlState muteControl(uint32_t id, AudioScope) override {
        return controls.count(id) ? controls[id].mute : AudioControlState{};
    }
    std::optional<float> volume(uint32_t id, AudioScope) override {
        if (!controls.count(id) || controls[id].readFails) return std::nullopt;
        return controls[id].value;
    }
    bool setVolume(uint32_t id, AudioScope, float v) override {
        if (!controls.count(id) || controls[id].writeFails) return false;
        controls[id].value = v;
        return true;
    }
    bool setMute(uint32_t id, AudioScope, bool muted) override {
        if (!controls.count(id) || controls[id].writeFails) return false;
        controls[id].muted = muted;
        return true;
    }
    bool startLevelMeter(const std::string& uid, double gain,
                         std::function<void(double)> callback) override {
        if (!meterOpens) return false;
        std::lock_guard lock(meterMutex_);
        meterRunning = true;
        meterUid = uid;
        meterGain = gain;
        ++meterStarts;
        onLevel = std::move(callback);
        return true;
    }
    void setLevelMeterGain(double gain) override { meterGain = gain; }
    void stopLevelMeter() override {
        std::lock_guard lock(meterMutex_);
        meterRunning = false;
        onLevel = nullptr;
    }
    bool levelMeterRunning() const override { return meterRunning; }

    // Delivers the levels from a thread of the meter's own, as the system's
    // meter does, and returns once they are all delivered. False when no
    // meter ran to take them.
    bool deliverFromMeterThread(const std::vector<double>& levels) {
        bool delivered = true;
        std::thread meter([&] {
            for (double level : levels) {
                std::lock_guard lock(meterMutex_);
                if (!onLevel) {
                    delivered = false;
                    return;
                }
                onLevel(level);
            }
        });
        meter.join();
        return delivered;
    }

private:
    std::mutex meterMutex_;
};

}  // namespace sx::test
