#pragma once
// The system's sound devices through the PulseAudio server.
//
// Devices: microphones are the server's sources, outputs its sinks. A
// device's uid is its server name (stable across runs and restarts), its id
// the server's index, which holds only while the device exists. Sources and
// sinks count their indexes separately, so an id means something only with
// its scope. The name shown is the server's description.
//
// Virtual: a source that monitors a sink, and any device of the "abstract"
// or "monitor" class without hardware behind it (null sinks and sources):
// they only carry other devices' sound. Filters over a device (echo
// cancelling, remapping) are real choices for the user and are not virtual.
//
// Volume is the average of the device's channel volumes as a fraction of
// the server's normal volume; setting it keeps the balance between the
// channels. Every read and write waits for the server's answer, at most
// `timeoutSeconds`; a write answers true only once the server confirmed it.
//
// Failures: a server that refuses the connection, goes away or does not
// answer in time gives "nothing" (std::nullopt, false, an absent control)
// and one warning per call. The next call connects again, so a restarted
// server is found without a new object.
//
// The level meter has a connection and a thread of its own: it records the
// microphone through the server's peak detection (one peak per 40 ms), so
// that the cost on our side is a few dozen small reads a second. Levels are
// delivered on the meter's thread; the meter's callback must not call back
// into this object. A microphone that goes away stops the meter
// (levelMeterRunning() turns false) with a warning. stopLevelMeter() joins
// the meter's thread: once it has returned, no callback runs or will run.

#include <atomic>
#include <memory>
#include <string>

#include "platform/audio/AudioDevices.h"

namespace sx {

class PulseConnection;

class PulseAudioDevices final : public AudioDevices {
public:
    // `server` is an address as libpulse takes it ("unix:/run/.../native");
    // empty for the user's own server. The server is never started for us.
    explicit PulseAudioDevices(std::string server = {}, double timeoutSeconds = 2.0);
    ~PulseAudioDevices() override;
    PulseAudioDevices(const PulseAudioDevices&) = delete;
    PulseAudioDevices& operator=(const PulseAudioDevices&) = delete;

    std::optional<std::vector<AudioDeviceInfo>> devices(AudioScope scope) override;
    AudioControlState volumeControl(uint32_t id, AudioScope scope) override;
    AudioControlState muteControl(uint32_t id, AudioScope scope) override;
    std::optional<float> volume(uint32_t id, AudioScope scope) override;
    std::optional<bool> muted(uint32_t id, AudioScope scope) override;
    bool setVolume(uint32_t id, AudioScope scope, float volume) override;
    bool setMute(uint32_t id, AudioScope scope, bool muted) override;

    bool startLevelMeter(const std::string& uid, double gain,
                         std::function<void(double level)> onLevel) override;
    void setLevelMeterGain(double gain) override;
    void stopLevelMeter() override;
    bool levelMeterRunning() const override;

private:
    struct Meter;

    // The control connection, connected again when it was lost; null with a
    // warning when the server cannot be reached.
    PulseConnection* control();

    std::string server_;
    double timeout_;
    std::unique_ptr<PulseConnection> control_;
    std::unique_ptr<Meter> meter_;
};

}  // namespace sx
