// The webcam settings window offscreen, over a camera list the test sets:
// no camera as a state it shows, cameras plugged in and out while it is open,
// choices stored at once, the quality only by Done, and the delegate told.
// Also the program's factories that make both settings windows.

#include "app/shell/WebcamSettingsWindowController/WebcamSettingsWindowController.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include <memory>
#include <optional>

#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"
#include "app/shell/ProgramWindowFactories/ProgramWindowFactories.h"
#include "app/shell/SXAudioSettingWindowController/SXAudioSettingWindowController.h"
#include "platform/MainLoop.h"
#include "platform/SettingsDomain.h"
#include "tests/support/FakeAudioDevices.h"
#include "tests/support/FakeVideoInputs.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

using P = PreferenceController;
using W = WebcamSettingsWindowController;

const VideoInput kFront{"cam-front", "Front Camera"};
const VideoInput kDesk{"cam-desk", "Desk Camera"};

// Counts the calls, so a test can tell one notification from none or two.
class Delegate : public WebcamSettingsWindowDelegate {
public:
    int opened = 0;
    void webcamSettingsWindowControllerDidOpenCamera() override { ++opened; }
};

QStringList items(const QComboBox& popup) {
    QStringList list;
    for (int i = 0; i < popup.count(); ++i) list << popup.itemText(i);
    return list;
}

// Setting the index from code does not make Qt emit activated, which reports a person's choice, so
// the signal is emitted here by hand after the index has changed.
void choose(QComboBox& popup, int index) {
    popup.setCurrentIndex(index);
    emit popup.activated(index);
}

class WebcamSettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        P::setDefaultPreference();
    }
    // The window is destroyed first, while the settings domain it worked on is still the shared
    // one.
    void TearDown() override {
        window.reset();
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }
    // Builds a window over the fixture's fakes and replaces the one before, so a reference from an
    // earlier call dangles after the next. The quality goes through two lambdas: reading gives the
    // fixture's value, and writing records what was stored without changing that value.
    W& open() {
        W::QualityStore store{[this] { return quality; },
                              [this](uint64_t q) {
                                  storedQuality = q;
                                  return true;
                              }};
        window = std::make_unique<W>(cameras, store, &delegate, runner);
        return *window;
    }

    test::FakeVideoInputs cameras;
    uint64_t quality = 1;
    // Empty until the window writes a quality. An optional is needed because 0 is a real choice
    // and must differ from nothing stored.
    std::optional<uint64_t> storedQuality;
    Delegate delegate;
    ModalRunner runner;
    // Declared last so that it is destroyed before the cameras, delegate and runner it was built
    // over.
    std::unique_ptr<W> window;
};

TEST_F(WebcamSettingsWindowTest, NoCameraIsShownAndClearsTheStoredOne) {
    P::setCameraDeviceID(kDesk.id);
    P::setCameraDeviceName(kDesk.name);
    W& w = open();
    EXPECT_FALSE(w.hasCamera());
    // The popup is not left empty: its single item is the message that no camera is connected, and
    // it is disabled so the message can't be chosen.
    EXPECT_EQ(items(w.captureDeviceButton()),
              QStringList{QString::fromStdString(localized("MLS_NoCameraConnected"))});
    EXPECT_FALSE(w.captureDeviceButton().isEnabled());
    EXPECT_EQ(P::cameraDeviceID(), std::nullopt);
    EXPECT_EQ(P::cameraDeviceName(), std::nullopt);
    // The other settings stay usable without a camera.
    EXPECT_TRUE(w.locationButton().isEnabled());
}

TEST_F(WebcamSettingsWindowTest, TheListFollowsCamerasPluggedInAndOutWhileOpen) {
    cameras.list = {kFront, kDesk};
    P::setCameraDeviceID(kDesk.id);
    W& w = open();
    EXPECT_EQ(items(w.captureDeviceButton()), (QStringList{"Front Camera", "Desk Camera"}));
    EXPECT_EQ(w.captureDeviceButton().currentText(), "Desk Camera");

    // The stored desk camera is the one that goes away, so the first camera left takes its place
    // both in the popup and in the preferences.
    cameras.replug({kFront});
    EXPECT_EQ(items(w.captureDeviceButton()), QStringList{"Front Camera"});
    EXPECT_EQ(P::cameraDeviceID(), kFront.id);

    cameras.replug({});
    EXPECT_FALSE(w.hasCamera());
    EXPECT_FALSE(w.captureDeviceButton().isEnabled());

    // The empty list has cleared the stored id by now, so the desk camera is selected because it
    // is listed first, not because it was chosen earlier.
    cameras.replug({kDesk, kFront});
    EXPECT_TRUE(w.captureDeviceButton().isEnabled());
    EXPECT_EQ(w.captureDeviceButton().currentText(), "Desk Camera");
    EXPECT_EQ(P::cameraDeviceID(), kDesk.id);

    // A handler left behind in the camera source would call into a destroyed window at the next
    // change.
    window.reset();
    EXPECT_FALSE(cameras.onChange) << "a closed window hears no more changes";
}

TEST_F(WebcamSettingsWindowTest, OpensOnTheStoredSettings) {
    cameras.list = {kFront};
    // The three popups get different indexes, 3, 1 and 2, so a value that landed in the wrong
    // popup would show.
    ASSERT_TRUE(P::setDeviceLocation(3));
    ASSERT_TRUE(P::setMovieViewShape(1));
    ASSERT_TRUE(P::setMirrorVideo(true));
    quality = 2;
    W& w = open();
    EXPECT_EQ(w.locationButton().currentIndex(), 3);
    EXPECT_EQ(w.appearanceButton().currentIndex(), 1);
    EXPECT_EQ(w.movieFormatButton().currentIndex(), 2);
    EXPECT_TRUE(w.mirrowMovieCheckbox().isChecked());

    // A quality outside the list shows no item (the store reads the room's
    // key as it was written; the preferences bound their own).
    quality = 9;
    // A QComboBox reports index -1 when no item is selected. Done must then leave the quality
    // unwritten instead of storing that -1 or replacing the 9.
    W& again = open();
    EXPECT_EQ(again.movieFormatButton().currentIndex(), -1);
    again.onClickDoneButton();
    EXPECT_EQ(storedQuality, std::nullopt) << "no quality chosen, none stored";
}

TEST_F(WebcamSettingsWindowTest, ChoicesAreStoredAtOnceAndCancelKeepsThemButNotTheQuality) {
    cameras.list = {kFront, kDesk};
    W& w = open();
    choose(w.captureDeviceButton(), 1);
    choose(w.locationButton(), 1);
    choose(w.appearanceButton(), 1);
    w.mirrowMovieCheckbox().click();
    choose(w.movieFormatButton(), 2);
    // These are read before the window closes, which proves that the choices were stored as they
    // were made and did not wait for a button.
    EXPECT_EQ(P::cameraDeviceID(), kDesk.id);
    EXPECT_EQ(P::cameraDeviceName(), kDesk.name);
    EXPECT_EQ(P::deviceLocation(), 1u);
    EXPECT_EQ(P::movieViewShape(), 1u);
    EXPECT_TRUE(P::mirrorVideo());

    // The cancel is queued before runModal, because runModal does not return until something ends
    // the run. Queued afterwards, it would never be reached.
    runLater([&] { w.onClickCancelButton(); });
    EXPECT_EQ(runner.runModal(w), kModalResponseStop);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(P::deviceLocation(), 1u);
    EXPECT_EQ(storedQuality, std::nullopt);
    // Opening the camera belongs to Done, so a cancelled window must not tell the delegate.
    EXPECT_EQ(delegate.opened, 0);
}

TEST_F(WebcamSettingsWindowTest, DoneStoresTheQualityThenTellsTheDelegate) {
    // Popup index and stored quality are the same number, so choosing index 2 stores 2. Index 0 is
    // included to show that zero counts as a choice.
    for (int index : {0, 1, 2}) {
        SCOPED_TRACE(index);
        storedQuality.reset();
        delegate.opened = 0;
        // Each round needs a new window, since one that has closed ignores further clicks.
        W& w = open();
        choose(w.movieFormatButton(), index);
        runLater([&] { w.onClickDoneButton(); });
        EXPECT_EQ(runner.runModal(w), kModalResponseStop);
        EXPECT_EQ(storedQuality, uint64_t(index));
        EXPECT_EQ(delegate.opened, 1);
        w.onClickDoneButton();
        EXPECT_EQ(delegate.opened, 1) << "a window that has closed does nothing more";
    }
}

TEST_F(WebcamSettingsWindowTest, TheCloseButtonIsCancel) {
    W& w = open();
    choose(w.movieFormatButton(), 0);
    // Closing the widget itself must end the modal run as well; otherwise runModal would keep
    // waiting for a window that is gone. The chosen quality 0 is dropped, as with the cancel
    // button.
    runLater([&] { w.window().close(); });
    EXPECT_EQ(runner.runModal(w), kModalResponseStop);
    EXPECT_EQ(storedQuality, std::nullopt);
    EXPECT_EQ(delegate.opened, 0);
}

TEST(ProgramWindowFactories, MakeBothSettingsWindowsWhenTheirDevicesAreThere) {
    VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    P::setDefaultPreference();
    {
        ProgramWindowFactories factories;
        test::WarningCapture warnings;
        // Without sound devices the factory gives back null and a warning, so a caller has to be
        // ready for no window.
        EXPECT_EQ(factories.makeWindow(CoordinatedWindowKind::AudioSettings), nullptr);
        EXPECT_TRUE(warnings.contains("sound devices"));

        test::FakeAudioDevices audio;
        factories.setAudioDevices(&audio);
        auto window = factories.makeWindow(CoordinatedWindowKind::AudioSettings);
        EXPECT_NE(dynamic_cast<SXAudioSettingWindowController*>(window.get()), nullptr);
    }
    {
        ProgramWindowFactories factories;
        auto inputs = std::make_unique<test::FakeVideoInputs>();
        inputs->list = {kFront};
        factories.setVideoInputs(std::move(inputs));
        Delegate delegate;
        // The window comes back as a base pointer; the cast below checks its kind and gives access
        // to its controls.
        auto window = factories.makeWebcamSettingsWindow(&delegate);
        auto* webcam = dynamic_cast<W*>(window.get());
        ASSERT_NE(webcam, nullptr);
        EXPECT_EQ(webcam->captureDeviceButton().currentText(), "Front Camera");
        // No room is open: the program's own quality is stored.
        ASSERT_TRUE(P::setMovieQuality(0));
        choose(webcam->movieFormatButton(), 2);
        webcam->onClickDoneButton();
        EXPECT_EQ(P::movieQuality(), 2u);
        EXPECT_EQ(delegate.opened, 1);
    }
    // These plain tests have no fixture to tidy up after them, so the shared domain is replaced
    // here to keep the stored quality from reaching later tests.
    VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
}

// The window the coordinator shows, found as a person would: the one
// visible dialog.
QDialog* shownDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Presses the shown dialog's button with that title; ends the run when there
// is none, so that a missing window fails instead of waiting.
void pressInShownDialog(const char* titleKey, QString* title) {
    // The title is written when a dialog is found, even if the button is missing, and otherwise
    // stays as the caller left it. A match returns before stopModal, so the pressed button must
    // end the run itself.
    QDialog* dialog = shownDialog();
    if (dialog) *title = dialog->windowTitle();
    for (auto* button : dialog ? dialog->findChildren<QPushButton*>() : QList<QPushButton*>{})
        if (button->text() == QString::fromStdString(localized(titleKey))) return button->click();
    ModalRunner::shared().stopModal();
}

TEST(ProgramWindowFactories, TheCoordinatorRunsBothWindowsUntilTheyClose) {
    VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    P::setDefaultPreference();
    // Declared before the factories, which hold a pointer to it, so it outlives them.
    test::FakeAudioDevices audio;
    audio.inputs = std::vector{AudioDeviceInfo{11, "mic", "Microphone", false}};
    auto factories = std::make_shared<ProgramWindowFactories>(&audio);
    auto inputs = std::make_unique<test::FakeVideoInputs>();
    // The reference is taken before ownership moves to the factories. It stays valid because the
    // test holds the factories to its end.
    test::FakeVideoInputs& cameras = *inputs;
    factories->setVideoInputs(std::move(inputs));
    MainWindowCoordinator coordinator(factories);

    QString title;
    bool meterRanWhileOpen = false;
    // The meter has to be sampled from inside the run: by the time openAudioSettingWindow returns
    // it has been stopped again.
    runLater([&] {
        meterRanWhileOpen = audio.meterRunning;
        pressInShownDialog("MLS_Done", &title);
    });
    coordinator.openAudioSettingWindow();
    EXPECT_EQ(title, QString::fromStdString(localized("MLS_AudioSetting")));
    EXPECT_TRUE(meterRanWhileOpen);
    EXPECT_FALSE(audio.meterRunning);
    EXPECT_EQ(shownDialog(), nullptr);

    Delegate delegate;
    // Emptied so that a webcam dialog that is never found can't leave the audio title behind.
    title.clear();
    runLater([&] {
        EXPECT_TRUE(coordinator.webcamSettingWindowIsVisible());
        pressInShownDialog("MLS_Start", &title);
    });
    // This blocks until the queued press closes the window, so the checks after it see the
    // finished state.
    coordinator.openWebcamSettingWindowWithDelegate(&delegate);
    EXPECT_EQ(title, QString::fromStdString(localized("MLS_CameraSetting")));
    EXPECT_EQ(delegate.opened, 1);
    EXPECT_FALSE(coordinator.webcamSettingWindowIsVisible());
    EXPECT_FALSE(cameras.onChange) << "the coordinator let the window go";
    VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
}

}  // namespace
}  // namespace sx
