/*
 * Stands between the audio settings and the sound devices: choices are written to the preferences,
 * and look-ups are answered from two tables of listed devices. The constructor takes the snapshot
 * that unSave() later writes back. micList() and audioList() fill the tables, so the name, uid and
 * id look-ups find nothing until they have run. The meter's gain and microphone are read from the
 * preferences, which is why a setting is stored before it is applied.
 */
#include "app/shell/SXAudioSettingWindowController/SXAudioSettingWindowViewModel.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>

#include "app/foundation/PreferenceController.h"

namespace sx {

using P = PreferenceController;

// The snapshot is taken before micList() or audioList() can put a default device into the
// preferences, so it holds what was stored before this view model changed anything.
SXAudioSettingWindowViewModel::SXAudioSettingWindowViewModel(AudioDevices& devices)
    : devices_(devices) {
    snapshot_.inputVolume = P::audioInputVolume();
    snapshot_.inputUniqueID = P::audioInputUniqueID().value_or("");
    snapshot_.outputUniqueID = P::audioOutputUniqueID().value_or("");
    snapshot_.inputDeviceID = P::audioInputDeviceID();
}

SXAudioSettingWindowViewModel::~SXAudioSettingWindowViewModel() {
    unMonitorDb();
}

std::vector<std::string> SXAudioSettingWindowViewModel::rebuild(AudioScope scope, Table& table) {
    // Cleared before listing, so a failed listing leaves an empty table and not old devices.
    // Pointers from byUid(), byName() and byId() point into the table and do not survive this.
    table.clear();
    std::vector<std::string> names;
    auto listed = devices_.devices(scope);
    if (!listed) {
        qWarning("The %s devices could not be listed",
                 scope == AudioScope::Input ? "input" : "output");
        return names;
    }
    for (const auto& device : *listed) {
        // Without a name or a uid the device could be neither shown nor stored.
        if (device.isVirtual || device.uid.empty() || device.name.empty()) continue;
        table.push_back({device.uid, device.name, device.id});
        names.push_back(device.name);
    }
    return names;
}

std::vector<std::string> SXAudioSettingWindowViewModel::micList() {
    auto names = rebuild(AudioScope::Input, micInfos_);
    auto stored = P::audioInputUniqueID().value_or("");
    // The first listed microphone replaces a missing or unlisted one, and its uid and id are
    // stored together so that both name the same device. When nothing is listed the stored choice
    // is left alone.
    if ((stored.empty() || !byUid(micInfos_, stored)) && !micInfos_.empty()) {
        P::setAudioInputUniqueID(micInfos_.front().uid);
        P::setAudioInputDeviceID(micInfos_.front().id);
    }
    return names;
}

std::vector<std::string> SXAudioSettingWindowViewModel::audioList() {
    auto names = rebuild(AudioScope::Output, audioInfos_);
    // A stored output that is gone stays stored: it may come back.
    if (P::audioOutputUniqueID().value_or("").empty() && !audioInfos_.empty())
        P::setAudioOutputUniqueID(audioInfos_.front().uid);
    return names;
}

const SXAudioSettingWindowViewModel::Entry* SXAudioSettingWindowViewModel::byUid(
    const Table& table, const std::string& uid) {
    auto it =
        std::find_if(table.begin(), table.end(), [&](const Entry& e) { return e.uid == uid; });
    return it == table.end() ? nullptr : &*it;
}

// Gives the first match, so of two devices with the same name the one listed earlier is found.
const SXAudioSettingWindowViewModel::Entry* SXAudioSettingWindowViewModel::byName(
    const Table& table, const std::string& name) {
    auto it =
        std::find_if(table.begin(), table.end(), [&](const Entry& e) { return e.name == name; });
    return it == table.end() ? nullptr : &*it;
}

const SXAudioSettingWindowViewModel::Entry* SXAudioSettingWindowViewModel::byId(const Table& table,
                                                                                uint32_t id) {
    auto it = std::find_if(table.begin(), table.end(), [&](const Entry& e) { return e.id == id; });
    return it == table.end() ? nullptr : &*it;
}

std::optional<std::string> SXAudioSettingWindowViewModel::micDeviceNameByUniqueID(
    const std::string& uid) const {
    // An empty uid means that no device is stored, so it is not looked up.
    const Entry* e = uid.empty() ? nullptr : byUid(micInfos_, uid);
    return e ? std::optional(e->name) : std::nullopt;
}

std::optional<std::string> SXAudioSettingWindowViewModel::audioDeviceNameByUniqueID(
    const std::string& uid) const {
    const Entry* e = uid.empty() ? nullptr : byUid(audioInfos_, uid);
    return e ? std::optional(e->name) : std::nullopt;
}

// The microphones are searched first, so a uid in both tables gives the microphone's id.
uint32_t SXAudioSettingWindowViewModel::audioDeviceIDForUniqueID(const std::string& uid) const {
    if (const Entry* e = byUid(micInfos_, uid)) return e->id;
    if (const Entry* e = byUid(audioInfos_, uid)) return e->id;
    return 0;
}

std::optional<std::string> SXAudioSettingWindowViewModel::deviceNameForAudioDeviceID(
    uint32_t id) const {
    if (const Entry* e = byId(micInfos_, id)) return e->name;
    if (const Entry* e = byId(audioInfos_, id)) return e->name;
    return std::nullopt;
}

void SXAudioSettingWindowViewModel::setMicDeviceNameAsDefault(const std::string& name) {
    const Entry* e = name.empty() ? nullptr : byName(micInfos_, name);
    // The uid and the id are cleared together, so no id stays behind without its uid. With the uid
    // empty, monitorDb() does not start a meter.
    if (!e) {
        if (!name.empty()) qWarning("The chosen microphone is not listed; no microphone is stored");
        P::setAudioInputUniqueID(std::string());
        P::removeAudioInputDeviceID();
        return;
    }
    P::setAudioInputUniqueID(e->uid);
    P::setAudioInputDeviceID(e->id);
}

void SXAudioSettingWindowViewModel::setAudioDeviceNameAsDefault(const std::string& name) {
    const Entry* e = name.empty() ? nullptr : byName(audioInfos_, name);
    if (!e && !name.empty()) qWarning("The chosen output is not listed; no output is stored");
    // Only the uid is stored for an output; its id is looked up with audioDeviceIDForUniqueID()
    // when needed.
    P::setAudioOutputUniqueID(e ? e->uid : std::string());
}

double SXAudioSettingWindowViewModel::audioInputVolume() const {
    return P::audioInputVolume();
}

// The volume is stored first because inputDeviceVolume() reads it back from the preferences; the
// other way round the meter would get the old gain.
void SXAudioSettingWindowViewModel::setAudioInputVolume(double volume) {
    P::setAudioInputVolume(volume);
    if (devices_.levelMeterRunning()) devices_.setLevelMeterGain(inputDeviceVolume());
}

double SXAudioSettingWindowViewModel::inputDeviceVolume() {
    // A device volume of 0.8 with a recording volume of 0.5 gives a gain of 0.4.
    return volumeForAudioDeviceID(P::audioInputDeviceID(), AudioScope::Input) * audioInputVolume();
}

// A result of 0 can mean silence or a volume that could not be read; only the log tells them
// apart.
double SXAudioSettingWindowViewModel::volumeForAudioDeviceID(uint32_t id, AudioScope scope) {
    if (!devices_.volumeControl(id, scope).present) {
        qWarning("No volume control for device 0x%x", id);
        return 0;
    }
    auto volume = devices_.volume(id, scope);
    if (!volume) {
        qWarning("Unable to read volume for device 0x%x", id);
        return 0;
    }
    return std::clamp(double(*volume), 0.0, 1.0);
}

void SXAudioSettingWindowViewModel::setSystemVolume(float volume, uint32_t id, AudioScope scope) {
    // NaN is handled apart because clamp would hand it back unchanged. It becomes 0, and since NaN
    // equals nothing, the check below logs it as out of range too. A volume of 1.4 becomes 1.
    float v = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    if (v != volume)
        qWarning("Tentative volume (%5.2f) was out of range; reset to %5.2f", double(volume),
                 double(v));
    // 0.05 mutes, while exactly 0.1 already counts as a volume to set.
    const bool mute = v < 0.1f;
    const AudioControlState muteState = devices_.muteControl(id, scope);
    bool canMute = mute;
    if (mute && muteState.present && !muteState.settable) {
        qWarning("Should mute device 0x%x but did not success", id);
        canMute = false;
    }
    // The two checks below look at the control that is about to be used: mute under 0.1, the
    // volume from 0.1 up.
    const AudioControlState state = mute ? muteState : devices_.volumeControl(id, scope);
    if (!state.present) {
        qWarning("The device 0x%x does not have a volume to set", id);
        return;
    }
    if (!state.settable) {
        qWarning("The volume of device 0x%x cannot be set", id);
        return;
    }
    // Muting ends here and does not touch the device's volume level.
    if (canMute) {
        if (!devices_.setMute(id, scope, true)) qWarning("The device 0x%x was not muted", id);
        return;
    }
    // The volume is set before the mute is lifted, so the device does not come back at its old
    // level first.
    if (!devices_.setVolume(id, scope, v)) qWarning("The device 0x%x was unable to set volume", id);
    // A device without mute has nothing to undo.
    if (muteState.present && muteState.settable && !devices_.setMute(id, scope, false))
        qWarning("Unable to set volume for device 0x%x", id);
}

void SXAudioSettingWindowViewModel::monitorDb(std::function<void(double level)> completion) {
    // A running meter is kept as it is and the new completion is dropped, so a caller that wants
    // another microphone must call unMonitorDb() first.
    if (devices_.levelMeterRunning()) return;
    auto uid = P::audioInputUniqueID().value_or("");
    if (uid.empty()) return;
    if (!devices_.startLevelMeter(uid, inputDeviceVolume(), std::move(completion)))
        qWarning("The microphone could not be opened; the level meter stays off");
}

// Called from the destructor and before each restart, whether or not a meter runs, so
// stopLevelMeter() has to accept both.
void SXAudioSettingWindowViewModel::unMonitorDb() {
    devices_.stopLevelMeter();
}

// An empty uid in the snapshot is not written back, so a default that micList() or audioList()
// stored for a first use outlives Cancel. The volume goes straight to the preferences, and a
// running meter keeps its gain.
void SXAudioSettingWindowViewModel::unSave() {
    P::setAudioInputVolume(snapshot_.inputVolume);
    if (!snapshot_.inputUniqueID.empty()) P::setAudioInputUniqueID(snapshot_.inputUniqueID);
    if (!snapshot_.outputUniqueID.empty()) P::setAudioOutputUniqueID(snapshot_.outputUniqueID);
    P::setAudioInputDeviceID(snapshot_.inputDeviceID);
}

// The lowest steps are wide: up to 0.01 gives 1, up to 0.1 gives 2, and below 0.15 gives 3. From
// there each 0.05 adds one: 0.15 gives 4, 0.32 gives 7 (0.22 / 0.05 + 3 = 7.4, rounded down), and
// 0.45 reaches 10.
int SXAudioSettingWindowViewModel::levelIndicatorValue(double level) {
    if (!(level > 0.001)) return 0;  // also NaN
    // Also catches infinity before the conversion to int below, which could not hold it.
    if (level > 1) return 10;
    // The steps' edges are decimal fractions that binary cannot hold; the
    // small allowance keeps 0.15 on the step it names.
    if (level >= 0.15 - 1e-12)
        return std::min(10, int(std::floor((level - 0.1) / 0.05 + 3 + 1e-9)));
    if (level > 0.1) return 3;
    if (level > 0.01) return 2;
    return 1;
}

}  // namespace sx
