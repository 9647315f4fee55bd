#pragma once
// The system's sound devices as the recording settings see them: the
// microphones and outputs, their volume and mute, and a level meter on one
// microphone.
//
// A device is named twice: by a unique id (uid), a text that stays the same
// across runs and is what the settings store, and by a small number (id)
// that holds only while the device stays connected. Names are for people.
//
// A question the system cannot answer gets "nothing" (std::nullopt, false),
// never a guess; the caller logs what it could not do. Implementations
// report their own failures (a lost server, a refused connection) as
// warnings, once per call.
//
// The level meter delivers linear peak levels, 0 for silence and 1 for full
// scale, on a thread of the implementation's own; the caller moves them to
// the main thread when it must. One meter at a time: starting one stops the
// last. Once stopLevelMeter() has returned, no level is delivered any more.
//
// Calls other than the meter's callback come from one thread at a time.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sx {

enum class AudioScope { Input, Output };

struct AudioDeviceInfo {
    uint32_t id = 0;
    std::string uid;
    std::string name;
    // A device that only loops other devices' sound (a monitor of an output,
    // a loopback driver): never offered as a microphone or an output.
    bool isVirtual = false;

    bool operator==(const AudioDeviceInfo&) const = default;
};

// What a device offers for one control (volume or mute) in one scope.
struct AudioControlState {
    bool present = false;
    bool settable = false;
};

class AudioDevices {
public:
    virtual ~AudioDevices();

    // The devices with streams in the scope, in the system's order;
    // nothing when the system could not be asked.
    virtual std::optional<std::vector<AudioDeviceInfo>> devices(AudioScope scope) = 0;

    virtual AudioControlState volumeControl(uint32_t id, AudioScope scope) = 0;
    virtual AudioControlState muteControl(uint32_t id, AudioScope scope) = 0;
    // 0 to 1 (a volume beyond full scale reads as it is; callers clamp).
    virtual std::optional<float> volume(uint32_t id, AudioScope scope) = 0;
    // Whether the device is muted; nothing where the system cannot say.
    virtual std::optional<bool> muted(uint32_t id, AudioScope scope);
    virtual bool setVolume(uint32_t id, AudioScope scope, float volume) = 0;
    virtual bool setMute(uint32_t id, AudioScope scope, bool muted) = 0;

    // Starts metering the microphone with this uid; false when it cannot be
    // opened (the meter is then off). Levels are scaled by `gain` (0 to 1),
    // the recording volume applied to the meter.
    virtual bool startLevelMeter(const std::string& uid, double gain,
                                 std::function<void(double level)> onLevel) = 0;
    virtual void setLevelMeterGain(double gain) = 0;
    virtual void stopLevelMeter() = 0;
    virtual bool levelMeterRunning() const = 0;
};

// The system's own devices (the sound server of the user's session).
std::unique_ptr<AudioDevices> makeSystemAudioDevices();

// Whether a microphone can be reached at all: the user's sound server
// listens, or a capture node of the kernel's sound devices may be read and
// written.
bool microphoneReachable();

}  // namespace sx
