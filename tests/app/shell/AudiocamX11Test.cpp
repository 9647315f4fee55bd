// The audio and webcam settings windows on the test display, driven by
// synthesized pointer input: a microphone picked from the pop-up, the volume
// dragged, muted and given back by Cancel; the meter's bar lit by levels
// from the meter's own thread, as the screen shows it; and the webcam window
// without a camera, its choices clicked. With SX_SCREENSHOT_DIR set, both
// windows are also saved as the screen shows them.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

#include <cstdlib>
#include <memory>

#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/shell/SXAudioSettingWindowController/SXAudioSettingWindowController.h"
#include "app/shell/WebcamSettingsWindowController/WebcamSettingsWindowController.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/SettingsDomain.h"
#include "tests/support/FakeAudioDevices.h"
#include "tests/support/FakeVideoInputs.h"
#include "tests/support/X11Driver.h"

namespace sx::test {
namespace {

using P = PreferenceController;

// The pop-up is searched by the names, so the text a test picks must match one of them exactly.
const AudioDeviceInfo kBuiltIn{11, "mic-builtin", "Built-in Microphone", false};
const AudioDeviceInfo kHeadset{12, "mic-headset", "USB Headset", false};
const AudioDeviceInfo kSpeakers{21, "out-speakers", "Speakers", false};

// Tests show a window with show(), then click and drag through the X server at points worked out
// from the widgets' real geometry. Such input comes back through the event loop, so its first
// effect is awaited with waitUntil() and not checked at once. Windows, fakes and runners are
// locals of each test, so they are gone before TearDown replaces the settings.
class AudiocamX11 : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip leaves SetUp at once and the test body does not run, but TearDown still does,
        // so it must cope with a setup that stopped here.
        if (auto why = x11Unavailable()) GTEST_SKIP() << *why;
        ASSERT_TRUE(driver.isOpen()) << driver.error();
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        P::setDefaultPreference();
        // Kept for at(), which cannot convert a point without it.
        primaryHeight = Screens::shared().mainScreen().frame.height();
    }
    void TearDown() override {
        // The screens and the settings are shared by the whole process, so both are cleared for
        // the next test.
        Screens::shared().clearScreensForTesting();
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }

    // A point of a widget in screen space.
    Point at(const QWidget& widget, QPoint local) const {
        // Qt counts y downwards from the top, while the driver's points count upwards from the
        // bottom of the main screen, hence the height.
        return toScreenSpace(QPointF(widget.mapToGlobal(local)), primaryHeight);
    }
    Point centreOf(const QWidget& widget) const { return at(widget, widget.rect().center()); }

    // Must come before any point is computed, since a widget's place on the screen is not settled
    // until its window is shown. False means that the window was not exposed or the wait failed.
    bool show(CoordinatedWindow& window, QWidget& widget) {
        window.center();
        if (!showAndWaitExposed(&widget)) return false;
        // Clicks count once the window stands where it was put.
        return waitKeepingLoop(0.2);
    }

    // Opens the pop-up and clicks its item with that text.
    ::testing::AssertionResult pick(QComboBox& popup, const QString& text) {
        if (!driver.click(centreOf(popup))) return ::testing::AssertionFailure() << "click";
        QAbstractItemView* list = popup.view();
        // The list is a window of its own that appears only after the click is handled, so its
        // items have no usable place until then.
        if (!waitUntil([&] { return list->isVisible(); }, 5))
            return ::testing::AssertionFailure() << "the pop-up did not open";
        waitKeepingLoop(0.2);  // the list opens with an animation on some styles
        const int row = popup.findText(text);
        if (row < 0) return ::testing::AssertionFailure() << "no item " << text.toStdString();
        // The rectangle is in the viewport's coordinates, so the click below maps it through the
        // viewport; the view itself may add a frame around it.
        const QRect item = list->visualRect(popup.model()->index(row, 0));
        if (!driver.click(at(*list->viewport(), item.center())))
            return ::testing::AssertionFailure() << "click on the item";
        // The list closing is the sign that the click landed on an item. The choice's effects are
        // left for the caller to wait for.
        if (!waitUntil([&] { return !list->isVisible(); }, 5))
            return ::testing::AssertionFailure() << "the pop-up stayed open";
        return ::testing::AssertionSuccess();
    }

    // Drags the slider's handle to a fraction of its travel.
    bool dragSlider(QSlider& slider, double fraction) {
        // QSlider keeps its own way of filling this option protected, so it is filled by hand. The
        // range and the position must be the slider's current ones, or the style would report the
        // handle where it is not drawn.
        QStyleOptionSlider option;
        option.initFrom(&slider);
        option.orientation = slider.orientation();
        option.minimum = slider.minimum();
        option.maximum = slider.maximum();
        option.sliderPosition = slider.sliderPosition();
        option.sliderValue = slider.value();
        option.subControls = QStyle::SC_All;
        const QRect handle = slider.style()->subControlRect(QStyle::CC_Slider, &option,
                                                            QStyle::SC_SliderHandle, &slider);
        const QRect groove = slider.style()->subControlRect(QStyle::CC_Slider, &option,
                                                            QStyle::SC_SliderGroove, &slider);
        // The handle stays inside the groove, so its centre travels the groove's width less one
        // handle.
        const int travel = groove.width() - handle.width();
        // With a groove 200 wide starting at 0 and a handle 20 wide, the travel is 180, and a
        // fraction of 0.25 puts the centre at 0 + 10 + 45 = 55. The sum uses widths, so it holds
        // for horizontal sliders.
        const QPoint to(groove.left() + handle.width() / 2 + int(travel * fraction),
                        handle.center().y());
        return driver.drag({at(slider, handle.center()), at(slider, to)});
    }

    // The window as the screen shows it, saved when screenshots are asked for.
    void screenshot(QWidget& window, const char* name) {
        const char* dir = std::getenv("SX_SCREENSHOT_DIR");
        // Unset and empty both mean that no pictures are wanted.
        if (!dir || !*dir) return;
        QDir().mkpath(QString::fromLocal8Bit(dir));
        const QImage root = driver.grabRootWindow();
        // A failed assertion here leaves only this helper; the calling test is marked as failed
        // but goes on.
        ASSERT_FALSE(root.isNull());
        // Qt's global coordinates start at the top left like the picture's, so there is no flip as
        // in at(). The margin of 10 shows a little of what surrounds the window.
        const QRect frame = window.frameGeometry().adjusted(-10, -10, 10, 10);
        EXPECT_TRUE(root.copy(frame).save(QString::fromLocal8Bit(dir) + "/" + name));
    }

    X11Driver driver;
    double primaryHeight = 0;
};

TEST_F(AudiocamX11, APickedMicrophoneAndItsVolumeAreStoredAndCancelGivesThemBack) {
    // Declared before the window, which uses it, so that it is destroyed after it; the same holds
    // for the runner.
    FakeAudioDevices fake;
    fake.inputs = std::vector{kBuiltIn, kHeadset};
    fake.outputs = std::vector{kSpeakers};
    for (auto id : {kBuiltIn.id, kHeadset.id}) fake.controls[id] = {};
    P::setAudioInputUniqueID(kBuiltIn.uid);
    P::setAudioInputDeviceID(kBuiltIn.id);
    P::setAudioInputVolume(0.8);
    ModalRunner runner;
    SXAudioSettingWindowController window(fake, runner);
    ASSERT_TRUE(show(window, window.window()));

    ASSERT_TRUE(pick(window.systemMicButton(), "USB Headset"));
    // Once the uid is stored, the device id and the meter are checked without a further wait, so
    // all three must change in the same turn of the loop.
    EXPECT_TRUE(waitUntil([&] { return P::audioInputUniqueID() == kHeadset.uid; }, 5));
    EXPECT_EQ(P::audioInputDeviceID(), kHeadset.id);
    EXPECT_EQ(fake.meterUid, kHeadset.uid) << "the meter moved to the new microphone";

    ASSERT_TRUE(dragSlider(window.systemMicSlider2(), 0.25));
    // The handle moves by whole pixels, so the value only comes near 0.25. The label is therefore
    // compared with the slider's own value and not with 25.
    EXPECT_TRUE(waitUntil([&] { return std::abs(P::audioInputVolume() - 0.25) < 0.04; }, 5))
        << "stored " << P::audioInputVolume();
    EXPECT_EQ(window.systemMicVolumeButton().text(),
              QString::number(window.systemMicSlider2().value()));

    ASSERT_TRUE(driver.click(centreOf(window.systemMicVolumeButton())));
    EXPECT_TRUE(waitUntil([&] { return P::audioInputVolume() == 0; }, 5));
    EXPECT_EQ(window.systemMicSlider2().value(), 0);
    EXPECT_EQ(window.systemMicVolumeButton().text(), "0");

    // The cancel button sits left of Done at the window's bottom.
    QPushButton* cancel = nullptr;
    // Found by its text, so a changed label ends the test at the assertion below instead of
    // clicking elsewhere.
    for (auto* button : window.window().findChildren<QPushButton*>())
        if (button->text() == "Cancel") cancel = button;
    ASSERT_NE(cancel, nullptr);
    ASSERT_TRUE(driver.click(centreOf(*cancel)));
    EXPECT_TRUE(waitUntil([&] { return !window.isVisible(); }, 5));
    // Cancel goes back to the values from when the window opened, past both the dragged 0.25 and
    // the muted 0.
    EXPECT_NEAR(P::audioInputVolume(), 0.8, 1e-6);
    EXPECT_EQ(P::audioInputUniqueID(), kBuiltIn.uid);
    EXPECT_EQ(P::audioInputDeviceID(), kBuiltIn.id);
    EXPECT_FALSE(fake.meterRunning);
}

TEST_F(AudiocamX11, TheMetersBarOnScreenFollowsTheLevels) {
    FakeAudioDevices fake;
    fake.inputs = std::vector{kBuiltIn, kHeadset};
    fake.controls[kBuiltIn.id] = {};
    ModalRunner runner;
    SXAudioSettingWindowController window(fake, runner);
    ASSERT_TRUE(show(window, window.window()));
    QWidget& bar = window.systemMiclevelIndicator();

    // The centre of step `n` (1 to 10), as the bar lays its steps out.
    auto step = [&](int n) {
        // Ten steps have nine gaps between them. A bar 218 wide gives steps of (218 - 18) / 10 =
        // 20, and the centre of step 3 lies at 2 * 22 + 10 = 54. This must match how the bar
        // paints itself, or the wrong pixels are read.
        const double gap = 2, width = (bar.width() - gap * 9) / 10.0;
        return at(bar, QPoint(int((n - 1) * (width + gap) + width / 2), bar.height() / 2));
    };
    auto lit = [&](const QImage& root, int n) {
        const QColor c = X11Driver::colorAt(root, step(n));
        // Saturation runs from 0 for pure grey to 255, so the threshold leaves room for both
        // shades.
        return c.saturation() > 100;  // lit steps are coloured, unlit ones grey
    };
    struct Case {
        double level;
        int shown;
    };
    // The levels fall as well as rise, so steps must also go dark again, and the last case empties
    // the bar. The level of 2 fills all ten steps and no more.
    for (const Case c : {Case{0.3, 7}, Case{0.05, 2}, Case{2, 10}, Case{0, 0}}) {
        SCOPED_TRACE(c.level);
        ASSERT_TRUE(fake.deliverFromMeterThread({c.level}));
        ASSERT_TRUE(waitUntil([&] { return window.levelIndicatorValue() == c.shown; }, 5));
        QImage root;
        // The value changes before the bar is repainted and the server shows it, so the screen is
        // grabbed again until it agrees.
        EXPECT_TRUE(waitUntil(
            [&] {
                root = driver.grabRootWindow();
                // Only the edge of the lit part is checked: for 7, step 7 must be coloured and
                // step 8 grey. For 0 there is no last lit step, and for 10 no step beyond, so one
                // half is skipped.
                return (c.shown == 0 || lit(root, c.shown)) &&
                       (c.shown == 10 || !lit(root, c.shown + 1));
            },
            5))
            << "the bar on screen does not show " << c.shown << " steps";
        // Saved while the bar is partly lit, so the picture shows both kinds of step.
        if (c.shown == 7) screenshot(window.window(), "audio-settings.png");
    }
    window.onClickDoneButton();
    EXPECT_FALSE(fake.meterRunning);
}

TEST_F(AudiocamX11, TheWebcamWindowWithoutACameraSaysSoAndTakesItsChoices) {
    FakeVideoInputs cameras;
    ModalRunner runner;
    // Stays empty unless the window calls the saving function below, which tells a quality never
    // saved from one saved as 0.
    std::optional<uint64_t> quality;
    WebcamSettingsWindowController window(cameras,
                                          {[] { return uint64_t(0); },
                                           [&](uint64_t q) {
                                               quality = q;
                                               return true;
                                           }},
                                          nullptr, runner);
    ASSERT_TRUE(show(window, window.window()));
    // With no camera to choose, the pop-up is disabled.
    EXPECT_FALSE(window.captureDeviceButton().isEnabled());
    screenshot(window.window(), "webcam-settings-no-camera.png");

    // On its box: the check box's row is wider than what it takes clicks on.
    QCheckBox& mirror = window.mirrowMovieCheckbox();
    ASSERT_TRUE(driver.click(at(mirror, QPoint(8, mirror.height() / 2))));
    EXPECT_TRUE(waitUntil([] { return P::mirrorVideo(); }, 5));
    ASSERT_TRUE(pick(window.locationButton(), "Top right"));
    // The mirror and the location are stored as soon as they are chosen, whereas the format picked
    // next is held back until Done.
    EXPECT_TRUE(waitUntil([] { return P::deviceLocation() == 1; }, 5));
    ASSERT_TRUE(pick(window.movieFormatButton(), "Low"));

    QPushButton* cancel = nullptr;
    for (auto* button : window.window().findChildren<QPushButton*>())
        if (button->text() == "Cancel") cancel = button;
    ASSERT_NE(cancel, nullptr);
    ASSERT_TRUE(driver.click(centreOf(*cancel)));
    EXPECT_TRUE(waitUntil([&] { return !window.isVisible(); }, 5));
    // This differs from the audio window, where Cancel restores the earlier choices.
    EXPECT_EQ(P::deviceLocation(), 1u) << "Cancel keeps what was stored";
    EXPECT_EQ(quality, std::nullopt) << "the quality waits for Done";

    // A camera plugged in while another window opens is offered there.
    cameras.list = {{"cam-usb", "USB Camera"}};
    // The list is read as the window is built, so a new window is needed to see the camera. The
    // quality functions are left empty here, and the window must open without them.
    WebcamSettingsWindowController again(cameras, {}, nullptr, runner);
    EXPECT_TRUE(again.captureDeviceButton().isEnabled());
    EXPECT_EQ(again.captureDeviceButton().currentText(), "USB Camera");
}

}  // namespace
}  // namespace sx::test
