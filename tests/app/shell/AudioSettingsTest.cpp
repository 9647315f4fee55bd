/*
 * Checks the audio settings' view model over a fake device table in which a control can be
 * missing, fixed or made to fail. Building the lists fills the look-up tables and stores a real
 * device where the preferences name none, so the tests of look-ups, choices and cancelling build
 * them first. Choices go straight to the preferences, and unSave brings back what the constructor
 * found there, so stored values are set before the model is made. The fake shows what was written
 * to a device or to the meter, and captured warnings show the failures that are only logged.
 */
#include "app/shell/SXAudioSettingWindowController/SXAudioSettingWindowViewModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "platform/SettingsDomain.h"
#include "tests/support/FakeAudioDevices.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

using P = PreferenceController;

using test::FakeAudioDevices;

// The fields are id, uid, name and whether the device is virtual. The log prints ids in
// hexadecimal, so the speakers' 21 appears below as 0x15 and the headset's 12 as 0xc.
const AudioDeviceInfo kBuiltIn{11, "mic-builtin", "Built-in Microphone", false};
const AudioDeviceInfo kHeadset{12, "mic-headset", "Headset", false};
const AudioDeviceInfo kLoopback{13, "loop", "Loopback", true};
const AudioDeviceInfo kSpeakers{21, "out-speakers", "Speakers", false};
const AudioDeviceInfo kHdmi{22, "out-hdmi", "HDMI", false};

// Settings in memory with the program's defaults, over a fake system.
class AudioSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        P::setDefaultPreference();
        // The virtual device stands between two real ones, so a list that is right proves both the
        // filter and the order.
        fake.inputs = std::vector{kBuiltIn, kLoopback, kHeadset};
        fake.outputs = std::vector{kSpeakers, kHdmi};
        // Devices without an entry here, such as the HDMI output, have no volume or mute control
        // at all.
        fake.controls[kBuiltIn.id] = {};
        fake.controls[kHeadset.id] = {};
        fake.controls[kSpeakers.id] = {};
    }
    void TearDown() override {
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }

    FakeAudioDevices fake;
};

TEST_F(AudioSettingsTest, ListsOfferRealDevicesInTheSystemsOrder) {
    SXAudioSettingWindowViewModel model(fake);
    EXPECT_EQ(model.micList(), (std::vector<std::string>{"Built-in Microphone", "Headset"}));
    EXPECT_EQ(model.audioList(), (std::vector<std::string>{"Speakers", "HDMI"}));

    // A device without a uid or name could be neither stored nor shown.
    fake.inputs = std::vector{AudioDeviceInfo{14, "", "No id", false},
                              AudioDeviceInfo{15, "no-name", "", false}, kHeadset};
    EXPECT_EQ(model.micList(), (std::vector<std::string>{"Headset"}));

    test::WarningCapture warnings;
    // No value means that listing failed, unlike an empty vector, which means that there are no
    // devices. The failure must be logged and must also empty the table built before, or a device
    // that may be gone could still be found.
    fake.inputs = std::nullopt;
    EXPECT_TRUE(model.micList().empty());
    EXPECT_TRUE(warnings.contains("input devices could not be listed"));
    EXPECT_FALSE(model.micDeviceNameByUniqueID(kHeadset.uid)) << "the old table must be gone";
}

TEST_F(AudioSettingsTest, AMissingStoredDeviceIsReplacedByTheFirstListedOne) {
    struct Case {
        const char* name;
        std::optional<std::string> storedMic, storedOutput;
        bool noDevices;
        std::optional<std::string> micAfter, outputAfter;
        // Zero for "both present": the id is removed before each row, and a stored microphone that
        // is still listed is left as it is, so nothing writes an id again.
        uint32_t micIdAfter;
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt, std::nullopt, false, kBuiltIn.uid, kSpeakers.uid,
         kBuiltIn.id},
        {"both present", kHeadset.uid, kHdmi.uid, false, kHeadset.uid, kHdmi.uid, 0},
        // A microphone that is gone is replaced; an output that is gone stays.
        {"both gone", "mic-unplugged", "out-unplugged", false, kBuiltIn.uid, "out-unplugged",
         kBuiltIn.id},
        {"a virtual one stored", kLoopback.uid, std::nullopt, false, kBuiltIn.uid, kSpeakers.uid,
         kBuiltIn.id},
        {"no devices", std::nullopt, std::nullopt, true, std::nullopt, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Run again by hand so that each row starts from fresh settings and full device lists, not
        // from what the row before stored.
        SetUp();
        // An empty uid reads back as no value, which is how the rows with nothing stored are set
        // up and what "no devices" expects at the end.
        P::setAudioInputUniqueID(c.storedMic.value_or(""));
        P::removeAudioInputDeviceID();
        P::setAudioOutputUniqueID(c.storedOutput.value_or(""));
        // Both listings succeed but hold nothing, so there is no first device to fall back on and
        // the preferences stay unset.
        if (c.noDevices) fake.inputs = fake.outputs = std::vector<AudioDeviceInfo>{};
        SXAudioSettingWindowViewModel model(fake);
        model.micList();
        model.audioList();
        EXPECT_EQ(P::audioInputUniqueID(), c.micAfter);
        EXPECT_EQ(P::audioOutputUniqueID(), c.outputAfter);
        EXPECT_EQ(P::audioInputDeviceID(), c.micIdAfter);
    }
}

TEST_F(AudioSettingsTest, LookUpsAnswerFromTheTablesLastBuilt) {
    // An output and an input share one uid under the ids 31 and 30, so the answer shows which
    // table is searched first.
    fake.outputs = std::vector{kSpeakers, AudioDeviceInfo{31, "shared-uid", "Shared out", false}};
    fake.inputs = std::vector{kBuiltIn, AudioDeviceInfo{30, "shared-uid", "Shared in", false}};
    SXAudioSettingWindowViewModel model(fake);
    // The constructor builds no table. An unknown uid gives 0, so 0 cannot serve as the id of a
    // device here.
    EXPECT_EQ(model.audioDeviceIDForUniqueID(kBuiltIn.uid), 0u) << "before any list";
    model.micList();
    model.audioList();

    EXPECT_EQ(model.micDeviceNameByUniqueID(kBuiltIn.uid), kBuiltIn.name);
    // Names are looked up within one kind of device only: an output's uid is unknown among the
    // microphones. The look-ups by id further down search both tables.
    EXPECT_EQ(model.micDeviceNameByUniqueID(kSpeakers.uid), std::nullopt);
    EXPECT_EQ(model.micDeviceNameByUniqueID(""), std::nullopt);
    EXPECT_EQ(model.audioDeviceNameByUniqueID(kSpeakers.uid), kSpeakers.name);
    EXPECT_EQ(model.audioDeviceNameByUniqueID(""), std::nullopt);
    // The microphones answer first.
    EXPECT_EQ(model.audioDeviceIDForUniqueID("shared-uid"), 30u);
    EXPECT_EQ(model.audioDeviceIDForUniqueID(kSpeakers.uid), kSpeakers.id);
    EXPECT_EQ(model.audioDeviceIDForUniqueID("unknown"), 0u);
    EXPECT_EQ(model.deviceNameForAudioDeviceID(31), "Shared out");
    EXPECT_EQ(model.deviceNameForAudioDeviceID(kBuiltIn.id), kBuiltIn.name);
    EXPECT_EQ(model.deviceNameForAudioDeviceID(999), std::nullopt);
}

TEST_F(AudioSettingsTest, ChoosingADeviceByNameStoresItsUidAndId) {
    SXAudioSettingWindowViewModel model(fake);
    model.micList();
    model.audioList();

    model.setMicDeviceNameAsDefault(kHeadset.name);
    EXPECT_EQ(P::audioInputUniqueID(), kHeadset.uid);
    EXPECT_EQ(P::audioInputDeviceID(), kHeadset.id);
    model.setAudioDeviceNameAsDefault(kHdmi.name);
    EXPECT_EQ(P::audioOutputUniqueID(), kHdmi.uid);

    // The empty name is a proper choice of no device: it clears the uid and the id together, so
    // that no old id stays behind.
    model.setMicDeviceNameAsDefault("");
    EXPECT_EQ(P::audioInputUniqueID(), std::nullopt);
    EXPECT_EQ(P::audioInputDeviceID(), 0u);

    test::WarningCapture warnings;
    // Stores a microphone again first, so that the unknown name after it can be seen to clear the
    // choice and not merely to leave it empty.
    model.setMicDeviceNameAsDefault(kHeadset.name);
    model.setMicDeviceNameAsDefault("Unplugged");
    EXPECT_EQ(P::audioInputUniqueID(), std::nullopt);
    model.setAudioDeviceNameAsDefault("Unplugged");
    EXPECT_EQ(P::audioOutputUniqueID(), std::nullopt);
    EXPECT_TRUE(warnings.contains("chosen microphone is not listed"));
    EXPECT_TRUE(warnings.contains("chosen output is not listed"));
    // The warnings say what went wrong without the name that was asked for, and this keeps it that
    // way.
    for (const auto& line : warnings.lines()) EXPECT_EQ(line.find("Unplugged"), std::string::npos);
}

TEST_F(AudioSettingsTest, SettingASystemVolumeMutesBelowATenthAndLogsWhatItCouldNotDo) {
    using C = AudioControlState;
    struct Case {
        const char* name;
        float volume;
        C volumeControl, muteControl;
        // Makes the writing of both volume and mute fail although the controls claim to be
        // settable, which is a different path from a fixed control.
        bool writeFails;
        float valueAfter;
        bool mutedAfter;
        // The number of lines is compared as well as their text, so an additional warning fails
        // the row.
        std::vector<std::string> logged;
    };
    // The first flag says that the control exists, the second that it can be changed. The two lead
    // to different messages: a missing volume is "does not have", a fixed one "cannot be set".
    const C none{false, false}, fixed{true, false}, free{true, true};
    const Case cases[] = {
        {"in range", 0.6f, free, free, false, 0.6f, false, {}},
        {"above range",
         1.5f,
         free,
         free,
         false,
         1.0f,
         false,
         {"Tentative volume ( 1.50) was out of range; reset to  1.00"}},
        {"below range",
         -1.0f,
         free,
         free,
         false,
         0.5f,
         true,
         {"Tentative volume (-1.00) was out of range; reset to  0.00"}},
        {"quiet mutes, volume stays", 0.05f, free, free, false, 0.5f, true, {}},
        {"quiet without mute",
         0.05f,
         free,
         none,
         false,
         0.5f,
         false,
         {"The device 0x15 does not have a volume to set"}},
        {"quiet with fixed mute",
         0.05f,
         free,
         fixed,
         false,
         0.5f,
         false,
         {"Should mute device 0x15 but did not success",
          "The volume of device 0x15 cannot be set"}},
        {"no volume",
         0.6f,
         none,
         free,
         false,
         0.5f,
         false,
         {"The device 0x15 does not have a volume to set"}},
        {"fixed volume",
         0.6f,
         fixed,
         free,
         false,
         0.5f,
         false,
         {"The volume of device 0x15 cannot be set"}},
        {"loud without mute sets the volume alone", 0.6f, free, none, false, 0.6f, false, {}},
        {"writes fail",
         0.6f,
         free,
         free,
         true,
         0.5f,
         false,
         {"The device 0x15 was unable to set volume", "Unable to set volume for device 0x15"}},
        {"mute fails", 0.0f, free, free, true, 0.5f, false, {"The device 0x15 was not muted"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New controls start at 0.5 and not muted, which is why rows that must change nothing
        // expect 0.5 and false. Replacing them for each row keeps an earlier mute from carrying
        // over.
        FakeAudioDevices::Controls controls;
        controls.volume = c.volumeControl;
        controls.mute = c.muteControl;
        controls.writeFails = c.writeFails;
        fake.controls[kSpeakers.id] = controls;
        SXAudioSettingWindowViewModel model(fake);
        test::WarningCapture warnings;
        model.setSystemVolume(c.volume, kSpeakers.id, AudioScope::Output);
        EXPECT_FLOAT_EQ(fake.controls[kSpeakers.id].value, c.valueAfter);
        EXPECT_EQ(fake.controls[kSpeakers.id].muted, c.mutedAfter);
        EXPECT_EQ(warnings.lines().size(), c.logged.size());
        for (const auto& line : c.logged) EXPECT_TRUE(warnings.contains(line)) << line;
    }
}

TEST_F(AudioSettingsTest, AVolumeThatCannotBeReadIsZeroAndLogged) {
    // A reading above the range is cut to 1.0, so callers can count on a volume from 0 to 1.
    fake.controls[kBuiltIn.id].value = 1.4f;
    fake.controls[kHeadset.id].readFails = true;
    SXAudioSettingWindowViewModel model(fake);
    test::WarningCapture warnings;
    EXPECT_EQ(model.volumeForAudioDeviceID(kBuiltIn.id, AudioScope::Input), 1.0);
    EXPECT_EQ(model.volumeForAudioDeviceID(kHeadset.id, AudioScope::Input), 0.0);
    EXPECT_TRUE(warnings.contains("Unable to read volume for device 0xc"));
    // The id 77, or 0x4d, has no controls at all. It gives 0 like the failed reading above, so
    // only the message tells the two apart.
    EXPECT_EQ(model.volumeForAudioDeviceID(77, AudioScope::Input), 0.0);
    EXPECT_TRUE(warnings.contains("No volume control for device 0x4d"));
}

// The steps are uneven, with more of them for quiet sound: 0.2 already shows 5 and 0.6 the full
// 10. A limit can belong to the upper step, as 0.15 gives 4 and 0.1499 gives 3. Levels above 1
// stay at 10 and negative ones at 0.
TEST_F(AudioSettingsTest, TheLevelIndicatorStepsByTheLevel) {
    const std::pair<double, int> cases[] = {
        {2, 10},     {1.0001, 10}, {1, 10},  {0.6, 10}, {0.2, 5},  {0.15, 4},
        {0.1499, 3}, {0.12, 3},    {0.1, 2}, {0.05, 2}, {0.01, 1}, {0.005, 1},
        {0.001, 0},  {0.0005, 0},  {0, 0},   {-1, 0},
    };
    for (auto [level, shown] : cases)
        EXPECT_EQ(SXAudioSettingWindowViewModel::levelIndicatorValue(level), shown) << level;
    // Ordered comparisons with NaN are false, so a chain of limits could end on either side; it
    // has to read as silence.
    EXPECT_EQ(SXAudioSettingWindowViewModel::levelIndicatorValue(std::nan("")), 0);
}

TEST_F(AudioSettingsTest, CancelWritesBackTheSettingsAsTheyWereWhenOpened) {
    P::setAudioInputVolume(0.75);
    P::setAudioInputUniqueID(kHeadset.uid);
    P::setAudioInputDeviceID(kHeadset.id);
    P::setAudioOutputUniqueID(kHdmi.uid);
    // Notes the four values stored above. The lists built next find both devices present and so
    // change nothing before the user does.
    SXAudioSettingWindowViewModel model(fake);
    model.micList();
    model.audioList();
    model.setAudioInputVolume(0.2);
    model.setMicDeviceNameAsDefault(kBuiltIn.name);
    model.setAudioDeviceNameAsDefault(kSpeakers.name);
    model.unSave();
    EXPECT_FLOAT_EQ(float(P::audioInputVolume()), 0.75f);
    EXPECT_EQ(P::audioInputUniqueID(), kHeadset.uid);
    EXPECT_EQ(P::audioInputDeviceID(), kHeadset.id);
    EXPECT_EQ(P::audioOutputUniqueID(), kHdmi.uid);

    // Uids that were not stored are not cleared: the lists chose them since.
    P::setAudioInputUniqueID("");
    P::removeAudioInputDeviceID();
    P::setAudioOutputUniqueID("");
    // This one finds no uids, so its unSave has none to write back and the devices chosen by the
    // lists remain.
    SXAudioSettingWindowViewModel fresh(fake);
    fresh.micList();
    fresh.audioList();
    fresh.unSave();
    EXPECT_EQ(P::audioInputUniqueID(), kBuiltIn.uid);
    EXPECT_EQ(P::audioOutputUniqueID(), kSpeakers.uid);
    // The id is treated differently from the uid: building the list stored the built-in
    // microphone's id, and unSave puts the earlier 0 back over it.
    EXPECT_EQ(P::audioInputDeviceID(), 0u);
}

TEST_F(AudioSettingsTest, TheMeterFollowsTheStoredMicrophoneAndTheRecordingVolume) {
    fake.controls[kHeadset.id].value = 0.8f;
    P::setAudioInputUniqueID(kHeadset.uid);
    P::setAudioInputDeviceID(kHeadset.id);
    P::setAudioInputVolume(0.5);
    {
        SXAudioSettingWindowViewModel model(fake);
        std::vector<double> levels;
        model.monitorDb([&](double level) { levels.push_back(level); });
        ASSERT_TRUE(fake.meterRunning);
        EXPECT_EQ(fake.meterUid, kHeadset.uid);
        // The gain is the device's own volume times the recording volume: 0.8 times 0.5 gives 0.4,
        // and 0.8 times 0.25 gives the 0.2 below, without starting the meter again.
        EXPECT_NEAR(fake.meterGain, 0.4, 1e-6);
        fake.onLevel(0.3);
        EXPECT_EQ(levels, std::vector<double>{0.3});

        model.setAudioInputVolume(0.25);
        EXPECT_NEAR(fake.meterGain, 0.2, 1e-6);
        // No real gain is negative, so a second start of the meter would show by overwriting this
        // mark.
        fake.meterGain = -1;
        model.monitorDb([](double) {});
        EXPECT_EQ(fake.meterGain, -1) << "a running meter is left alone";
    }
    EXPECT_FALSE(fake.meterRunning) << "the view model stops its meter when it goes";

    SXAudioSettingWindowViewModel model(fake);
    // Cleared after the model was built, so the empty result shows that monitorDb reads the
    // preference when it is called.
    P::setAudioInputUniqueID("");
    model.monitorDb([](double) {});
    EXPECT_FALSE(fake.meterRunning) << "no microphone stored";

    P::setAudioInputUniqueID(kHeadset.uid);
    // A microphone is stored but refuses to open. That must leave no meter running and give a
    // warning, since monitorDb gives its caller no other sign here.
    fake.meterOpens = false;
    test::WarningCapture warnings;
    model.monitorDb([](double) {});
    EXPECT_FALSE(fake.meterRunning);
    EXPECT_TRUE(warnings.contains("microphone could not be opened"));
}

}  // namespace
}  // namespace sx
