#pragma once
// The recording devices and their settings: which microphone and output the
// recorder uses, the recording volume, and the microphone's level meter. The
// audio settings window shows it; the recorder and the note ink editor use
// its device lists and names.
//
// Choices go to PreferenceController at once. The values as they were when
// the view model was made are kept, and unSave() writes them back (the
// window's Cancel).
//
// Device tables are rebuilt by micList() and audioList() and answer the
// name, uid and id look-ups until the next rebuild. When the stored device is
// missing, the first listed device in the system's order becomes the stored
// one: for a microphone also when a stored one is no longer connected, for
// an output only when none is stored (a gone output stays stored).
//
// Every volume or mute that could not be read or written is logged with the
// device's id; names never enter a message's format.
//
// Main thread, except the meter's completion, which runs on the meter's own
// thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/AudioDevices.h"

namespace sx {

class SXAudioSettingWindowViewModel {
public:
    // The stored audio settings when the view model was made.
    struct Snapshot {
        double inputVolume = 1;
        std::string inputUniqueID;   // empty when none
        std::string outputUniqueID;  // empty when none
        uint32_t inputDeviceID = 0;
    };

    // `devices` must outlive the view model.
    explicit SXAudioSettingWindowViewModel(AudioDevices& devices);
    ~SXAudioSettingWindowViewModel();
    SXAudioSettingWindowViewModel(const SXAudioSettingWindowViewModel&) = delete;
    SXAudioSettingWindowViewModel& operator=(const SXAudioSettingWindowViewModel&) = delete;

    const Snapshot& appAudioDeviceInfos() const { return snapshot_; }

    std::vector<std::string> micList();
    std::vector<std::string> audioList();

    std::optional<std::string> micDeviceNameByUniqueID(const std::string& uid) const;
    std::optional<std::string> audioDeviceNameByUniqueID(const std::string& uid) const;
    // From the microphones when they list the uid, else from the outputs; 0
    // when neither does.
    uint32_t audioDeviceIDForUniqueID(const std::string& uid) const;
    std::optional<std::string> deviceNameForAudioDeviceID(uint32_t id) const;

    // An empty or unlisted name clears the stored device.
    void setMicDeviceNameAsDefault(const std::string& name);
    void setAudioDeviceNameAsDefault(const std::string& name);

    double audioInputVolume() const;
    // Stores the volume and applies it to a running meter.
    void setAudioInputVolume(double volume);
    // The stored microphone's own input volume times the recording volume.
    double inputDeviceVolume();

    // 0 to 1; 0 with a log line when the device has no readable volume.
    double volumeForAudioDeviceID(uint32_t id, AudioScope scope);
    // Below 0.1 mutes where the device can mute; otherwise sets the volume
    // and unmutes.
    void setSystemVolume(float volume, uint32_t id, AudioScope scope);

    // Meters the stored microphone; the completion gets each level. Nothing
    // happens while a meter runs or when no microphone is stored; a
    // microphone that cannot be opened leaves the meter off, with a warning.
    void monitorDb(std::function<void(double level)> completion);
    void unMonitorDb();

    // Writes the snapshot back: the volume and the device id always, the
    // uids only when one was stored.
    void unSave();

    // The level indicator's value (0 to 10) for a linear level.
    static int levelIndicatorValue(double level);

private:
    struct Entry {
        std::string uid;
        std::string name;
        uint32_t id = 0;
    };
    using Table = std::vector<Entry>;

    std::vector<std::string> rebuild(AudioScope scope, Table& table);
    static const Entry* byUid(const Table& table, const std::string& uid);
    static const Entry* byName(const Table& table, const std::string& name);
    static const Entry* byId(const Table& table, uint32_t id);

    AudioDevices& devices_;
    Snapshot snapshot_;
    Table micInfos_;
    Table audioInfos_;
};

}  // namespace sx
