// The audio settings' view model over the real sound server (a private one
// started by the test): what the window offers, stores and restores when it
// meets PulseAudio's devices rather than a table.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QSlider>

#include <memory>
#include <string>
#include <vector>

#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/shell/SXAudioSettingWindowController/SXAudioSettingWindowController.h"
#include "app/shell/SXAudioSettingWindowController/SXAudioSettingWindowViewModel.h"
#include "platform/MainLoop.h"
#include "platform/SettingsDomain.h"
#include "platform/audio/PulseAudioDevices.h"
#include "tests/support/LevelLog.h"
#include "tests/support/PrivatePulseServer.h"

namespace sx {
namespace {

using P = PreferenceController;
using Server = test::PrivatePulseServer;

// Upper limit for each wait on the meter. Levels arrive while the main loop runs, so they are
// waited for and not read at once.
constexpr double kWait = 10;

class AudioSettingsPulseTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping leaves SetUp here, so `devices` stays null. The test body is not run then, but
        // TearDown still is, and must not use `devices`.
        if (!server.start())
            GTEST_SKIP() << "needs a private PulseAudio server: " << server.failure();
        // The empty domain goes in before the defaults are written, or they would land in the
        // settings of whoever ran before.
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        P::setDefaultPreference();
        devices = std::make_unique<PulseAudioDevices>(server.address());
    }
    void TearDown() override {
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }

    // The server hands out the ids, so tests name devices by uid and look the id up. A uid that is
    // not listed, or a list that cannot be had, fails the test and gives 0.
    uint32_t idOf(AudioScope scope, const std::string& uid) {
        auto listed = devices->devices(scope);
        if (listed)
            for (const auto& d : *listed)
                if (d.uid == uid) return d.id;
        ADD_FAILURE() << uid << " is not listed";
        return 0;
    }
    // Unlike idOf this gives an empty name without failing; the caller has to notice.
    std::string nameOf(AudioScope scope, const std::string& uid) {
        auto listed = devices->devices(scope);
        if (listed)
            for (const auto& d : *listed)
                if (d.uid == uid) return d.name;
        return {};
    }

    // Declared before `devices` so that it is destroyed after it, and the client goes before its
    // server.
    Server server;
    // A pointer because the address exists only once the server has started.
    std::unique_ptr<PulseAudioDevices> devices;
};

TEST_F(AudioSettingsPulseTest, OnlyRealDevicesAreOfferedAndTheFirstBecomesTheDefault) {
    struct Case {
        const char* name;
        std::string storedMic, storedOutput;
        std::string micAfter, outputAfter;
    };
    const Case cases[] = {
        {"nothing stored", "", "", Server::kMicrophone, Server::kSpeakers},
        // Monitors and null devices only loop sound; one stored is replaced
        // for the microphone, and an output stored stays as it is.
        {"virtual ones stored", Server::kNullSinkMonitor, Server::kNullSink, Server::kMicrophone,
         Server::kNullSink},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        P::setAudioInputUniqueID(c.storedMic);
        // Removed so that the id checked below can only have been written by building the list.
        P::removeAudioInputDeviceID();
        P::setAudioOutputUniqueID(c.storedOutput);
        SXAudioSettingWindowViewModel model(*devices);
        // Building the lists is also what stores the defaults, so these two calls must come before
        // the preferences are read.
        EXPECT_EQ(model.micList(), std::vector<std::string>{"Test-Microphone"});
        EXPECT_EQ(model.audioList(), std::vector<std::string>{"Test-Speakers"});
        EXPECT_EQ(P::audioInputUniqueID(), c.micAfter);
        EXPECT_EQ(P::audioInputDeviceID(), idOf(AudioScope::Input, Server::kMicrophone));
        EXPECT_EQ(P::audioOutputUniqueID(), c.outputAfter);
    }
}

TEST_F(AudioSettingsPulseTest, CancelWritesBackWhatWasStoredWhenTheWindowOpened) {
    const uint32_t mic = idOf(AudioScope::Input, Server::kMicrophone);
    P::setAudioInputUniqueID(Server::kMicrophone);
    P::setAudioInputDeviceID(mic);
    P::setAudioOutputUniqueID(Server::kSpeakers);
    ASSERT_TRUE(P::setAudioInputVolume(0.8));

    // The constructor notes what Cancel will restore, so the preferences above have to be stored
    // first.
    SXAudioSettingWindowViewModel model(*devices);
    model.micList();
    model.audioList();
    model.setAudioInputVolume(0.3);
    // An empty name clears the stored device. Changes go straight to the preferences, which is why
    // Cancel has to write the old values back.
    model.setMicDeviceNameAsDefault("");
    model.setAudioDeviceNameAsDefault("");
    ASSERT_NEAR(P::audioInputVolume(), 0.3, 1e-6);
    ASSERT_EQ(P::audioInputUniqueID().value_or(""), "");

    model.unSave();
    EXPECT_NEAR(P::audioInputVolume(), 0.8, 1e-6);
    EXPECT_EQ(P::audioInputUniqueID(), Server::kMicrophone);
    EXPECT_EQ(P::audioInputDeviceID(), mic);
    EXPECT_EQ(P::audioOutputUniqueID(), Server::kSpeakers);
}

TEST_F(AudioSettingsPulseTest, ASystemVolumeBelowATenthMutesAndAboveSetsAndUnmutes) {
    SXAudioSettingWindowViewModel model(*devices);
    model.audioList();
    const uint32_t speakers = idOf(AudioScope::Output, Server::kSpeakers);
    // A known volume to start from, so that the muting below can be seen to leave it alone.
    ASSERT_TRUE(devices->setVolume(speakers, AudioScope::Output, 0.6f));

    model.setSystemVolume(0.05f, speakers, AudioScope::Output);
    EXPECT_EQ(devices->muted(speakers, AudioScope::Output), true);
    EXPECT_NEAR(model.volumeForAudioDeviceID(speakers, AudioScope::Output), 0.6, 1e-3)
        << "muting leaves the volume";

    model.setSystemVolume(0.8f, speakers, AudioScope::Output);
    // One call above the tenth does both, so a device muted by the slider needs no separate step
    // to be heard again.
    EXPECT_EQ(devices->muted(speakers, AudioScope::Output), false);
    // The tolerance allows for rounding, since PulseAudio keeps volumes as whole numbers.
    EXPECT_NEAR(model.volumeForAudioDeviceID(speakers, AudioScope::Output), 0.8, 1e-3);
}

TEST_F(AudioSettingsPulseTest, TheMeterHearsTheStoredMicrophoneAtTheRecordingVolume) {
    SXAudioSettingWindowViewModel model(*devices);
    model.micList();
    // With the device at full volume only the recording volume scales the level. The tone at 0.5
    // times 0.5 should read 0.25, and 0.5 once the recording volume is 1.0; the ranges below lie
    // around these two.
    ASSERT_TRUE(devices->setVolume(P::audioInputDeviceID(), AudioScope::Input, 1.0f));
    model.setAudioInputVolume(0.5);

    test::LevelLog log;
    model.monitorDb(log.callback());
    ASSERT_TRUE(devices->levelMeterRunning());
    // Played into the speakers because the test microphone picks up what sounds there.
    ASSERT_TRUE(server.playTone(Server::kSpeakers, 0.5, 20)) << server.failure();
    EXPECT_TRUE(waitUntil([&] { return log.settledIn(0.22, 0.28); }, kWait)) << log.last();
    // The slider's new volume reaches the running meter.
    model.setAudioInputVolume(1.0);
    EXPECT_TRUE(waitUntil([&] { return log.settledIn(0.45, 0.55); }, kWait)) << log.last();

    model.unMonitorDb();
    EXPECT_FALSE(devices->levelMeterRunning());
}

// The window itself over the real server: the microphone picked in its
// pop-up is the one metered, its bar rises for a tone played into that
// microphone and falls when the volume button mutes it, the output's mute
// reaches the server, and Cancel gives back what was stored at opening.
TEST_F(AudioSettingsPulseTest, TheWindowMetersThePickedMicrophoneAndCancelGivesBack) {
    // A different microphone is stored first, so that both the pick and the return on Cancel show
    // as a change.
    P::setAudioInputUniqueID(Server::kNullSource);
    P::setAudioInputVolume(1.0);
    P::setAudioOutputUniqueID(Server::kSpeakers);
    const uint32_t speakers = idOf(AudioScope::Output, Server::kSpeakers);
    ASSERT_TRUE(devices->setVolume(speakers, AudioScope::Output, 0.7f));
    ASSERT_TRUE(
        devices->setVolume(idOf(AudioScope::Input, Server::kMicrophone), AudioScope::Input, 1.0f));
    ASSERT_TRUE(server.playTone(Server::kSpeakers, 0.8, 20)) << server.failure();

    // Declared before the window that is given it. The window is never run modally here; the test
    // works its controls directly.
    ModalRunner runner;
    SXAudioSettingWindowController window(*devices, runner);
    QComboBox& mics = window.systemMicButton();
    const int picked =
        mics.findText(QString::fromStdString(nameOf(AudioScope::Input, Server::kMicrophone)));
    ASSERT_GE(picked, 0) << "the microphone over the speakers is offered";
    mics.setCurrentIndex(picked);
    // QComboBox sends activated only for a choice by the user, not for setCurrentIndex, so the
    // signal is sent by hand.
    emit mics.activated(picked);
    EXPECT_EQ(P::audioInputUniqueID(), Server::kMicrophone);
    // Half of the bar is asked for, which a level of 0.2 already reaches, so the tone at 0.8
    // leaves ample room.
    EXPECT_TRUE(waitUntil([&] { return window.levelIndicatorValue() >= 5; }, kWait))
        << "bar at " << window.levelIndicatorValue();

    // The microphone's button sets the stored recording volume to zero, while the output's button
    // further down mutes the device itself on the server.
    window.systemMicVolumeButton().click();
    EXPECT_EQ(P::audioInputVolume(), 0.0);
    EXPECT_TRUE(waitUntil([&] { return window.levelIndicatorValue() == 0; }, kWait))
        << "a muted microphone reads silent, bar at " << window.levelIndicatorValue();

    window.systemAudioVolumeButton().click();
    EXPECT_EQ(devices->muted(speakers, AudioScope::Output), true);

    // Cancel must also stop the meter, and it goes back to the null source although the picked
    // microphone was stored and metered meanwhile.
    window.onClickCancelButton();
    EXPECT_FALSE(devices->levelMeterRunning());
    EXPECT_EQ(P::audioInputUniqueID(), Server::kNullSource);
    EXPECT_NEAR(P::audioInputVolume(), 1.0, 1e-6);
}

}  // namespace
}  // namespace sx
