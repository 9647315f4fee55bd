// The program's capture roads on the private X server, as the toolbar takes
// them:
// - a screenshot: the toolbar's button, a region dragged on the overlay and
//   confirmed, and the picture kept as a note;
// - a screen recording, with a private sound server: Start as the settings
//   bar gives it, the record bar, a pause and a resume from the recording
//   keys' commands, the stop; the video note takes the QuickTime movie, then
//   its checked MPEG-4 copy, and the QuickTime movie goes. The file is read
//   back: its length without the pause, its streams, the colour of the
//   window that was recorded, and the tone that was playing into the
//   microphone.

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/canvas/ScreenWindowController/ScreenWindowControllerKinds.h"
#include "app/canvas/Undo/UndoImageStore.h"
#include "app/capture/SXScreenRecordController/SXScreenRecordController.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/MainToolbarViewController/MainToolbarButton.h"
#include "app/shell/MainToolbarViewController/MainToolbarCommands.h"
#include "app/shell/MainToolbarViewController/MainToolbarViewController.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "app/shell/MainToolbarWindowController/MainToolbarWindowController.h"
#include "app/shell/MainToolbarWindowController/ProgramCaptureServices.h"
#include "app/shell/MainToolbarWindowController/ProgramScreenRecordFinish.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"
#include "app/shell/Neighbours/NoteServices.h"
#include "app/shell/ProgramWindowFactories/ProgramWindowFactories.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/SettingsDomain.h"
#include "platform/audio/PulseAudioDevices.h"
#include "tests/platform/recording/MovieOnsets.h"
#include "tests/platform/recording/MovieProbe.h"
#include "tests/support/PrivatePulseServer.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/X11Driver.h"

namespace sx {
namespace {

namespace fs = std::filesystem;
using P = PreferenceController;
using Server = test::PrivatePulseServer;

const QColor kWindowColour(40, 110, 200);
constexpr uint64_t kFullScreen = 2;

bool near(const QColor& a, const QColor& b, int tolerance = 24) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

void keepScreenshot(const QImage& image, const char* name) {
    const QString dir = qEnvironmentVariable("SX_SCREENSHOT_DIR");
    if (dir.isEmpty() || image.isNull()) return;
    QDir().mkpath(dir);
    image.save(dir + "/" + name + ".png");
}

class CaptureRoadsX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = test::x11Unavailable()) GTEST_SKIP() << *why;
        if (!server.start())
            GTEST_SKIP() << "needs a private PulseAudio server: " << server.failure();
        ASSERT_TRUE(driver.isOpen()) << driver.error();
        ASSERT_TRUE(dir.isValid());
        // The recorder's microphones and the devices both talk to the
        // private server; the working folder is the test's.
        setenv("PULSE_SERVER", server.address().c_str(), 1);
        setenv("XDG_DATA_HOME", dir.filePath("data").toLocal8Bit().constData(), 1);
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        P::setDefaultPreference();
        // The post-it guide would wait for a person at start-up.
        ASSERT_TRUE(P::setDisplayPostItNoteGuide(false));
        UndoImageStore::shared().setFolder(dir.filePath("undo").toStdString());
        // An alert would wait for a person; here it is answered and kept.
        alerts = std::make_shared<ScriptedAlertPresenter>();
        AlertController::setPresenterForTesting(alerts);

        devices = std::make_unique<PulseAudioDevices>(server.address());
        ASSERT_TRUE(P::setPrepareCountdownInVideo(false));
        ASSERT_TRUE(P::setVideoRecordSize(kFullScreen));
        ASSERT_TRUE(P::setRecordAudioChoice(1));
        ASSERT_TRUE(P::setAudioInputUniqueID(std::string(Server::kMicrophone)));
        ASSERT_TRUE(P::setMovieMouse(2));

        coordinator().setWindowFactories(std::make_shared<ProgramWindowFactories>(devices.get()));
        setScreenRecordFinishDelegate(std::make_shared<ProgramScreenRecordFinish>());
        setCaptureServices(std::make_shared<ProgramCaptureServices>(coordinator()));
        notes = std::make_shared<StandInNoteServices>([] {
            return NoteLimitInputs{20, 0, 0, false};
        });
        setNoteServices(notes);

        // What is recorded: one colour over the whole screen.
        const Rect screen = Screens::shared().mainScreen().frame;
        backdrop.setWindowFlag(Qt::FramelessWindowHint);
        backdrop.setAutoFillBackground(true);
        QPalette palette = backdrop.palette();
        palette.setColor(QPalette::Window, kWindowColour);
        backdrop.setPalette(palette);
        backdrop.setGeometry(0, 0, int(screen.width()), int(screen.height()));
        backdrop.show();
        ASSERT_TRUE(waitUntil(
            [&] {
                return near(test::X11Driver::colorAt(driver.grabRootWindow(),
                                                     {screen.midX(), screen.midY()}),
                            kWindowColour);
            },
            10));
        toolbar = std::make_unique<MainToolbarWindowController>();
        toolbar->setUsbProbeForTesting([](uint16_t, uint16_t) { return false; });
        commands = std::make_unique<MainToolbarCommands>(*toolbar->toolBarViewController());
        commands->setFeatureSender([](unsigned) {});
        coordinator().setMainToolbarWindowController(toolbar.get());
    }
    void TearDown() override {
        coordinator().closeVideoRecordRelatedWindow();
        coordinator().setMainToolbarWindowController(nullptr);
        commands.reset();
        toolbar.reset();
        SXTempWhiteboardScreenWindowController::releaseSharedWindowController();
        coordinator().setWindowFactories(nullptr);
        setScreenRecordFinishDelegate(nullptr);
        setCaptureServices(nullptr);
        setNoteServices(nullptr);
        devices.reset();
        AlertController::setPresenterForTesting(nullptr);
        unsetenv("PULSE_SERVER");
        unsetenv("XDG_DATA_HOME");
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }

    static MainWindowCoordinator& coordinator() {
        return MainWindowCoordinator::shareCoordinator();
    }
    static QWidget* shownTopLevel(const char* objectName) {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String(objectName) && widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    }
    static Point centreOf(const QWidget& widget) {
        return toScreenSpace(QPointF(widget.mapToGlobal(widget.rect().center())),
                             Screens::shared().mainScreen().frame.height());
    }

    Server server;
    test::X11Driver driver;
    QTemporaryDir dir;
    std::unique_ptr<PulseAudioDevices> devices;
    std::shared_ptr<ScriptedAlertPresenter> alerts;
    std::shared_ptr<StandInNoteServices> notes;
    QWidget backdrop;
    std::unique_ptr<MainToolbarWindowController> toolbar;
    std::unique_ptr<MainToolbarCommands> commands;
};

TEST_F(CaptureRoadsX11, AShotFromTheToolbarsButtonBecomesANote) {
    toolbar->windowDidLoad();
    // The start-up rebuilds the bar on a later turn: the button is looked up
    // each time it is needed.
    const auto button = [&] {
        return toolbar->toolBarViewController()->buttonForTag(ToolbarButtonTagScreenshot);
    };
    waitKeepingLoop(0.5);
    ASSERT_TRUE(waitUntil([&] { return button() && button()->isVisible(); }, 10));
    ASSERT_TRUE(driver.click(centreOf(*button())));

    QWidget* overlay = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (overlay = shownTopLevel("VXSnapshotWindow")) != nullptr; }, 10))
        << "the overlay did not open";
    ASSERT_TRUE(waitUntil(
        [&] {
            return driver.findWindow(QCoreApplication::applicationPid(), "Snapshot").has_value();
        },
        10));
    waitKeepingLoop(0.3);
    keepScreenshot(driver.grabRootWindow(), "capture-toolbar-overlay");
    EXPECT_FALSE(button()->isVisible()) << "the toolbar stays in the way of the shot";

    ASSERT_TRUE(driver.drag({{200, 200}, {500, 400}}, 1, 8));
    auto* confirm = overlay->findChild<QWidget*>("snapshotButton");
    ASSERT_NE(confirm, nullptr);
    ASSERT_TRUE(waitUntil([&] { return confirm->isVisible(); }, 10));
    keepScreenshot(driver.grabRootWindow(), "capture-toolbar-overlay-selection");
    ASSERT_TRUE(driver.click(centreOf(*confirm)));

    ASSERT_TRUE(waitUntil([&] { return notes->postItNoteWindowCount() == 1; }, 10))
        << "the shot was not kept as a note";
    EXPECT_TRUE(waitUntil([&] { return shownTopLevel("VXSnapshotWindow") == nullptr; }, 10));
    EXPECT_TRUE(waitUntil([&] { return button()->isVisible(); }, 10))
        << "the toolbar did not return";
    EXPECT_TRUE(alerts->shown().empty()) << ::testing::PrintToString(alerts->shownMessages());
}

TEST_F(CaptureRoadsX11, ARecordingWithAPauseBecomesAVideoNoteOfItsMpeg4Copy) {
    ASSERT_TRUE(server.playTone(Server::kSpeakers, 0.5, 60)) << server.failure();

    // Start as the settings bar's button gives it.
    toolbar->videoRecordSettingWindowControllerDidVideoRecord();
    ASSERT_TRUE(waitUntil([&] { return coordinator().isVideoRecording(); }, 10))
        << "the record bar did not start recording; alerts: "
        << ::testing::PrintToString(alerts->shownMessages());
    keepScreenshot(driver.grabRootWindow(), "recording-bar-over-the-screen");
    waitKeepingLoop(1.5);
    coordinator().pauseOrContinueVideoRecording();
    ASSERT_TRUE(waitUntil([&] { return coordinator().isPauseVideoRecording(); }, 5));
    EXPECT_FALSE(coordinator().isVideoRecording());
    waitKeepingLoop(1.5);
    coordinator().pauseOrContinueVideoRecording();
    ASSERT_TRUE(waitUntil([&] { return coordinator().isVideoRecording(); }, 5));
    waitKeepingLoop(1.5);
    coordinator().startOrStopVideoRecording();
    ASSERT_TRUE(waitUntil([&] { return !coordinator().isVideoRecording(); }, 5));

    // The note holds the QuickTime movie at once, and its copy once checked.
    ASSERT_EQ(notes->movieFilePaths().size(), 1u);
    const fs::path mov = notes->movieFilePaths()[0];
    EXPECT_EQ(mov.extension(), ".mov");
    EXPECT_EQ(mov.parent_path().parent_path(), fs::path(SXToolController::workingFolder()));
    ASSERT_TRUE(
        waitUntil([&] { return fs::path(notes->movieFilePaths()[0]).extension() == ".mp4"; }, 60))
        << "the note never took the MPEG-4 copy";
    const fs::path mp4 = notes->movieFilePaths()[0];
    EXPECT_EQ(mp4.parent_path(), mov.parent_path());
    ASSERT_TRUE(waitUntil([&] { return !fs::exists(mov); }, 5)) << "the QuickTime movie stayed";
    EXPECT_TRUE(waitUntil([] { return recordingsBeingFinished() == 0; }, 5));
    // After a recording the settings bar is back for the next one.
    EXPECT_TRUE(waitUntil([&] { return coordinator().videoRecordSettingWindowIsOpen(); }, 5));

    const auto facts = test::probeMovie(mp4.string());
    ASSERT_TRUE(facts);
    const test::StreamFacts* video = facts->first("video");
    const test::StreamFacts* audio = facts->first("audio");
    ASSERT_TRUE(video && audio);
    EXPECT_EQ(video->codec, "h264");
    EXPECT_EQ(audio->codec, "aac");
    // Three seconds recorded, the paused second and a half left out. How
    // much of the waits the recorder saw depends on the machine's load, so
    // only what the recorder promises is checked: no more than the time
    // recorded, and the sound exactly as long as the picture.
    const auto onsets = test::findOnsets(mp4.string(), 0.3);
    ASSERT_TRUE(onsets);
    const double pictureSeconds = onsets->videoEnd - onsets->videoStart;
    EXPECT_GT(pictureSeconds, 1.0);
    EXPECT_LT(pictureSeconds, 3.0 + 0.2);
    EXPECT_NEAR(onsets->audioStart, onsets->videoStart, 1.0 / 30);
    EXPECT_NEAR(onsets->audioEnd, onsets->videoEnd, 1.0 / 30);
    EXPECT_TRUE(test::indexComesFirst(mp4.string()));
    const QImage picture = test::pictureAt(mp4.string(), 1.0);
    ASSERT_FALSE(picture.isNull());
    keepScreenshot(picture, "recording-frame");
    const QColor middle = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    EXPECT_TRUE(near(middle, kWindowColour)) << middle.name().toStdString();
    const auto level = test::soundLevel(mp4.string());
    ASSERT_TRUE(level);
    EXPECT_GT(*level, 0.05) << "the tone is not heard";
    EXPECT_TRUE(alerts->shown().empty()) << ::testing::PrintToString(alerts->shownMessages());
}

}  // namespace
}  // namespace sx
