// The audio settings window offscreen, over a fake system: what it shows when
// it opens, choices stored as they are made, the mute button, the ways it
// closes, and the meter's levels carried from the meter's thread.

#include "app/shell/SXAudioSettingWindowController/SXAudioSettingWindowController.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <memory>

#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "platform/MainLoop.h"
#include "platform/SettingsDomain.h"
#include "tests/support/FakeAudioDevices.h"

namespace sx {
namespace {

using P = PreferenceController;
using W = SXAudioSettingWindowController;

// The id keys the fake's controls, while the uid is what the preferences remember. The loopback is
// the one entry with the last flag set, and the window must leave it out of its list.
const AudioDeviceInfo kBuiltIn{11, "mic-builtin", "Built-in Microphone", false};
const AudioDeviceInfo kHeadset{12, "mic-headset", "Headset", false};
const AudioDeviceInfo kLoopback{13, "loop", "Loopback", true};
const AudioDeviceInfo kSpeakers{21, "out-speakers", "Speakers", false};

// Preferences and the fake are filled in first and the window is built last, by open(), because
// the window takes its opening state from both. A test that needs another start changes them
// before it calls open().
class AudioSettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The swap comes before the defaults and the choices below, so that they are made on an
        // empty domain and not on what an earlier test stored.
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        P::setDefaultPreference();
        fake.inputs = std::vector{kBuiltIn, kLoopback, kHeadset};
        fake.outputs = std::vector{kSpeakers};
        for (auto id : {kBuiltIn.id, kHeadset.id, kSpeakers.id}) fake.controls[id] = {};
        // The meter's gain is the device's own volume times the stored one. At 1.0 the headset
        // gives 1.0 * 0.57 = 0.57; the built-in microphone keeps the fake's default of 0.5.
        fake.controls[kHeadset.id].value = 1.0f;
        P::setAudioInputUniqueID(kHeadset.uid);
        P::setAudioInputDeviceID(kHeadset.id);
        // In double arithmetic 0.57 * 100 falls just below 57, so a conversion that cut off the
        // fraction would show 56 where the first test expects 57.
        P::setAudioInputVolume(0.57);
    }
    void TearDown() override {
        // The window goes while the settings it worked with are still in place.
        window.reset();
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }
    W& open() {
        window = std::make_unique<W>(fake, runner);
        return *window;
    }

    // Members are destroyed in reverse order, so the window, declared last, goes before the
    // devices and the runner it was given.
    test::FakeAudioDevices fake;
    ModalRunner runner;
    std::unique_ptr<W> window;
};

TEST_F(AudioSettingsWindowTest, OpensOnTheStoredMicrophoneWithItsVolumeAndMeter) {
    W& w = open();
    QStringList names;
    for (int i = 0; i < w.systemMicButton().count(); ++i) names << w.systemMicButton().itemText(i);
    EXPECT_EQ(names, (QStringList{"Built-in Microphone", "Headset"}));
    EXPECT_EQ(w.systemMicButton().currentText(), "Headset");
    EXPECT_EQ(w.systemMicSlider2().value(), 57);
    EXPECT_EQ(w.systemMicVolumeButton().text(), "57");
    EXPECT_EQ(W::volumeImageName(w.systemMicVolumeButton()), "ic_setting_volume");
    EXPECT_FALSE(w.systemMicVolumeButton().icon().isNull());
    EXPECT_TRUE(fake.meterRunning);
    EXPECT_EQ(fake.meterUid, kHeadset.uid);
    EXPECT_NEAR(fake.meterGain, 0.57, 1e-6);
    // The output's controls are kept out of sight.
    w.showWindow();
    // A widget in a window that is not shown is never visible, so these checks mean something only
    // after showWindow(). The microphone's pop-up, visible below, proves that the window is up.
    EXPECT_FALSE(w.systemAudioButton().isVisible());
    EXPECT_FALSE(w.systemVolumeSlider2().isVisible());
    EXPECT_FALSE(w.systemAudioVolumeButton().isVisible());
    EXPECT_TRUE(w.systemMicButton().isVisible());
}

// Only the uid is changed, and the stored device id still names the headset, which is present.
// Falling back to the first microphone therefore shows that the uid decides, and the fallback is
// written to the preferences.
TEST_F(AudioSettingsWindowTest, OpensMutedAtZeroAndOnTheFirstMicrophoneWhenTheStoredOneIsGone) {
    P::setAudioInputUniqueID("mic-unplugged");
    P::setAudioInputVolume(0);
    W& w = open();
    EXPECT_EQ(w.systemMicButton().currentText(), "Built-in Microphone");
    EXPECT_EQ(P::audioInputUniqueID(), kBuiltIn.uid);
    EXPECT_EQ(fake.meterUid, kBuiltIn.uid);
    EXPECT_EQ(w.systemMicVolumeButton().text(), "0");
    EXPECT_EQ(W::volumeImageName(w.systemMicVolumeButton()), "ic_setting_mute");
}

// With nothing to fall back on, the window must still open, start no meter and store no
// microphone.
TEST_F(AudioSettingsWindowTest, NoMicrophoneLeavesTheListEmptyAndTheMeterOff) {
    fake.inputs = std::vector<AudioDeviceInfo>{};
    P::setAudioInputUniqueID("");
    W& w = open();
    EXPECT_EQ(w.systemMicButton().count(), 0);
    EXPECT_FALSE(fake.meterRunning);
    EXPECT_EQ(P::audioInputUniqueID(), std::nullopt);
}

TEST_F(AudioSettingsWindowTest, ChoicesAreStoredAtOnceAndTheMeterFollowsTheMicrophone) {
    W& w = open();
    // Opening has already started the meter, so the count is taken here and the choice must add
    // exactly one start.
    const int starts = fake.meterStarts;
    w.systemMicButton().setCurrentIndex(0);
    // Qt emits activated only for a user's choice, not for setCurrentIndex(), so the test sends it
    // by hand. The slider below needs no such help, as setValue() emits valueChanged itself.
    emit w.systemMicButton().activated(0);
    EXPECT_EQ(P::audioInputUniqueID(), kBuiltIn.uid);
    EXPECT_EQ(P::audioInputDeviceID(), kBuiltIn.id);
    EXPECT_EQ(fake.meterStarts, starts + 1);
    EXPECT_EQ(fake.meterUid, kBuiltIn.uid);

    w.systemMicSlider2().setValue(30);
    EXPECT_NEAR(P::audioInputVolume(), 0.30, 1e-6);
    EXPECT_EQ(w.systemMicVolumeButton().text(), "30");
    // The built-in microphone's own volume is 0.5, so the gain is 0.5 * 0.30 = 0.15.
    EXPECT_NEAR(fake.meterGain, 0.5 * 0.30, 1e-6) << "the new volume reaches the meter";
}

TEST_F(AudioSettingsWindowTest, TheMuteButtonOnlyMutes) {
    W& w = open();
    w.systemMicVolumeButton().click();
    // Muting the microphone moves the slider and the stored volume to zero, so the old volume is
    // not kept for a second click to restore.
    EXPECT_EQ(w.systemMicSlider2().value(), 0);
    EXPECT_EQ(P::audioInputVolume(), 0.0);
    EXPECT_EQ(w.systemMicVolumeButton().text(), "0");
    EXPECT_EQ(W::volumeImageName(w.systemMicVolumeButton()), "ic_setting_mute");
    w.systemMicVolumeButton().click();
    EXPECT_EQ(w.systemMicSlider2().value(), 0) << "a second click does not bring the volume back";
    EXPECT_EQ(P::audioInputVolume(), 0.0);

    w.systemMicSlider2().setValue(10);
    EXPECT_EQ(W::volumeImageName(w.systemMicVolumeButton()), "ic_setting_volume");
}

// Unlike the microphone's, this button sets the device's mute flag and leaves its volume at 0.8;
// only the label drops to 0. The controls are hidden, but click() works on a hidden button.
TEST_F(AudioSettingsWindowTest, TheOutputMuteButtonMutesTheStoredOutput) {
    P::setAudioOutputUniqueID(kSpeakers.uid);
    fake.controls[kSpeakers.id].value = 0.8f;
    W& w = open();
    EXPECT_EQ(w.systemVolumeSlider2().value(), 80);
    EXPECT_EQ(w.systemAudioVolumeButton().text(), "80");
    w.systemAudioVolumeButton().click();
    EXPECT_TRUE(fake.controls[kSpeakers.id].muted);
    EXPECT_FLOAT_EQ(fake.controls[kSpeakers.id].value, 0.8f) << "muting leaves the volume";
    EXPECT_EQ(w.systemAudioVolumeButton().text(), "0");
}

TEST_F(AudioSettingsWindowTest, EveryWayOfClosingEndsTheRunAndTheMeterAndOnlyCancelGivesBack) {
    struct Case {
        const char* name;
        std::function<void(W&)> close;
        // True when closing must restore the values the window opened with: 0.57 and the headset,
        // not 0.20 and the built-in microphone.
        bool givesBack;
    };
    const Case cases[] = {
        {"Done", [](W& w) { w.onClickDoneButton(); }, false},
        {"Cancel", [](W& w) { w.onClickCancelButton(); }, true},
        {"Escape", [](W& w) { QTest::keyClick(&w.window(), Qt::Key_Escape); }, true},
        {"close button", [](W& w) { w.window().close(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs the stored values back at their start. TearDown does not run between
        // cases, so the window is reset by hand at the end of the loop.
        SetUp();
        W& w = open();
        w.systemMicButton().setCurrentIndex(0);
        emit w.systemMicButton().activated(0);
        w.systemMicSlider2().setValue(20);
        // Queued before the run starts, because runModal() blocks until the window is closed. The
        // captured references outlive the call for the same reason.
        runLater([&] { c.close(w); });
        // Every way of closing gives the same response, so a caller cannot tell Cancel from Done
        // by it.
        EXPECT_EQ(runner.runModal(w), kModalResponseStop);
        EXPECT_FALSE(w.isVisible());
        EXPECT_FALSE(fake.meterRunning);
        EXPECT_NEAR(P::audioInputVolume(), c.givesBack ? 0.57 : 0.20, 1e-6);
        EXPECT_EQ(P::audioInputUniqueID(), c.givesBack ? kHeadset.uid : kBuiltIn.uid);
        window.reset();
    }
}

TEST_F(AudioSettingsWindowTest, LevelsFromTheMetersThreadAreShownOnTheMainThreadUntilClosed) {
    W& w = open();
    ASSERT_TRUE(fake.deliverFromMeterThread({0.0005, 0.2}));
    // The main loop has not turned since the delivery. Once it does, the later of the two levels,
    // 0.2, is what stays, as 5 steps.
    EXPECT_EQ(w.levelIndicatorValue(), 0) << "shown on a later turn of the main loop, not at once";
    EXPECT_TRUE(waitUntil([&] { return w.levelIndicatorValue() == 5; }, 5));
    ASSERT_TRUE(fake.deliverFromMeterThread({2}));
    EXPECT_TRUE(waitUntil([&] { return w.levelIndicatorValue() == 10; }, 5));

    w.onClickDoneButton();
    EXPECT_FALSE(fake.deliverFromMeterThread({0.05})) << "the meter stops with the window";
    waitKeepingLoop(0.05);
    // The wait gives a late level the chance to arrive; the last one shown, 10, must remain.
    EXPECT_EQ(w.levelIndicatorValue(), 10);
}

TEST_F(AudioSettingsWindowTest, LevelsStillQueuedWhenTheWindowGoesAreDropped) {
    open();
    ASSERT_TRUE(fake.deliverFromMeterThread({0.2, 0.5, 1}));
    // No turn of the main loop lies between the delivery and this reset, so all three levels are
    // still pending when the window is destroyed.
    window.reset();
    EXPECT_FALSE(fake.meterRunning);
    waitKeepingLoop(0.05);  // the queued levels find no window; nothing may touch it
}

}  // namespace
}  // namespace sx
