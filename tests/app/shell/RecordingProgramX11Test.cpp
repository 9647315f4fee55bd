// Screen recordings through the real program under the private X display,
// with a private sound server for its microphone, driven as a person would:
// the toolbar's record button opens the settings bar, the recording keys
// start, pause, resume and stop. What the program made is read back: the
// video note on the screen and in its archive, before and after a restart,
// and the movie's sound against its picture, flashes and tones played at
// the same instants.

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QUrl>

#include <X11/keysym.h>

#include <chrono>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/capture/SXVideoRecordSettingsWindowController/SXVideoRecordSettingsWindowController.h"
#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceKeys.h"
#include "app/notes/SXDragItemWindowController/SXDragItemWindowController.h"
#include "app/notes/SXDragItemWindowModel/NoteFiles.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "platform/AtomicFile.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/SettingsDomain.h"
#include "tests/platform/recording/FlashToneStimulus.h"
#include "tests/platform/recording/MovieOnsets.h"
#include "tests/platform/recording/MovieProbe.h"
#include "tests/support/ForeignX11Window.h"
#include "tests/support/PrivatePulseServer.h"
#include "tests/support/ScribbixProgramTest.h"

namespace sx {
namespace {

namespace fs = std::filesystem;
using Server = test::PrivatePulseServer;

// What is on the screen while the program records: one colour, far from the
// pale blue of an empty video note and from every note's title colours.
constexpr uint32_t kRecordedRgb = 0xC83C78;
const QColor kRecordedColour(0xC8, 0x3C, 0x78);
// Coding the picture shifts its colours a little.
constexpr int kCodingTolerance = 24;
constexpr uint64_t kFullScreen = 2;
constexpr uint64_t kNoCursor = 2;
constexpr uint64_t kMicrophone = 1;
constexpr uint64_t kNoSound = 3;

// The recording road of the real program, driven from its toolbar and
// keys, and what a recording leaves.
class RecordingRoad : public test::ScribbixProgramTest {
protected:
    void SetUp() override {
        test::ScribbixProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        program->keepLog();
        // The whole screen, at once, with no pointer drawn in.
        SettingsDomain stored(program->settingsFile());
        ASSERT_TRUE(stored.set(preference_keys::kPrepareCountDown, PropertyValue(false)));
        ASSERT_TRUE(
            stored.set(preference_keys::kVideoRecordSize, PropertyValue(int64_t(kFullScreen))));
        ASSERT_TRUE(stored.set(preference_keys::kMovieMouse, PropertyValue(int64_t(kNoCursor))));
        // Leaving the screen annotation keeps no note of it.
        ASSERT_TRUE(stored.set(preference_keys::kScreenAnnotationBoardChoice, PropertyValue(1)));
    }

    // The sound the program records: a choice and, for a microphone, which.
    void chooseSound(uint64_t choice, const std::string& microphone = {}) {
        SettingsDomain stored(program->settingsFile());
        ASSERT_TRUE(
            stored.set(preference_keys::kRecordAudioChoice, PropertyValue(int64_t(choice))));
        if (!microphone.empty()) {
            ASSERT_TRUE(
                stored.set(preference_keys::kAudioInputUniqueID, PropertyValue(microphone)));
        }
    }

    // The recording keys as a hand plays them: "⌥⇧R" starts and stops, "⌥⇧P"
    // pauses and resumes.
    void recordingKey(unsigned long key) {
        driver.pressKey(XK_Alt_L);
        driver.pressKey(XK_Shift_L);
        driver.pressKey(key);
        driver.releaseKey(key);
        driver.releaseKey(XK_Shift_L);
        driver.releaseKey(XK_Alt_L);
    }

    // The settings bar opened from the record button of the screen
    // annotation's bar, where the toolbar offers it.
    bool openRecordingSettings() {
        const auto main = program->waitForToolbar(ToolbarTypeMain);
        if (!main ||
            !program->clickButton(ToolbarTypeMain, ToolbarButtonTagScreenAnnotation, *main))
            return false;
        const auto bar = program->waitForToolbar(ToolbarTypeScreenAnnotation);
        if (!bar || !program->clickButton(ToolbarTypeScreenAnnotation,
                                          ToolbarButtonTagScreenRecording, *bar))
            return false;
        if (program->waitForWindow(localized("MLS_Region"))) return true;
        ADD_FAILURE() << "the recording settings bar did not open";
        return false;
    }

    // Back to the main bar, where video notes show again.
    bool leaveScreenAnnotation() {
        const auto bar = program->waitForToolbar(ToolbarTypeScreenAnnotation);
        return bar &&
               program->clickButton(ToolbarTypeScreenAnnotation, ToolbarButtonTagBackToMainToolbar,
                                    *bar) &&
               program->waitForToolbar(ToolbarTypeMain).has_value();
    }

    // The record bar shows at once, while the microphones still settle; the
    // recording's first picture is taken once the program says it started.
    bool waitForRecordingStarted() {
        if (!program->waitForWindow(localized("MLS_Stop"))) {
            ADD_FAILURE() << "the record bar did not come";
            return false;
        }
        if (waitUntil([&] { return program->logged(".mov started"); }, 20)) return true;
        ADD_FAILURE() << "the recording did not start";
        return false;
    }

    // Starts from the open settings bar, records `seconds` with a pause of
    // `pausedSeconds` in the middle when that is not 0, and stops; true
    // once the record bar has gone.
    bool record(double seconds, double pausedSeconds = 0) {
        recordingKey(XK_r);
        if (!waitForRecordingStarted()) return false;
        if (pausedSeconds > 0) {
            waitKeepingLoop(seconds / 2);
            recordingKey(XK_p);
            waitKeepingLoop(pausedSeconds);
            recordingKey(XK_p);
            waitKeepingLoop(seconds / 2);
        } else {
            waitKeepingLoop(seconds);
        }
        recordingKey(XK_r);
        if (waitUntil([&] { return !program->window(localized("MLS_Stop")); }, 20)) return true;
        ADD_FAILURE() << "the record bar did not go at the stop";
        return false;
    }

    // The middle of the picture area of the note window at `note`.
    static Point pictureMiddle(const Rect& note) {
        return {note.midX(),
                note.minY() + (note.height() - SXDragItemWindowController::kTitleBarHeight) / 2};
    }

    // Whether the note window titled `title` shows the recorded colour in its
    // picture area, within the time.
    bool noteShowsRecordedPicture(const std::string& title, double timeoutSeconds) {
        QColor seen;
        const bool shown = waitUntil(
            [&] {
                const auto note = program->window(title);
                if (!note) return false;
                seen = test::X11Driver::colorAt(driver.grabRootWindow(), pictureMiddle(*note));
                return test::nearColour(seen, kRecordedColour, kCodingTolerance);
            },
            timeoutSeconds);
        if (!shown) {
            program->shoot("recording-note-not-shown.png");
            ADD_FAILURE() << "the note " << title << " shows " << seen.name().toStdString()
                          << " where its recording's picture, near "
                          << kRecordedColour.name().toStdString() << ", belongs";
        }
        return shown;
    }

    // The movie of the one video note stored, once its MPEG-4 copy is made
    // and the QuickTime file has gone.
    std::optional<fs::path> waitForNoteMovie(double timeoutSeconds) {
        std::optional<fs::path> movie;
        const bool made = waitUntil(
            [&] {
                const auto notes = program->storedNotes();
                if (notes.size() != 1) return false;
                const auto archive = pathForFileURLText(notes.front().dataFilePath);
                if (!archive) return false;
                fs::path mp4 = *archive;
                mp4.replace_extension("mp4");
                fs::path mov = *archive;
                mov.replace_extension("mov");
                if (!fs::exists(mp4) || fs::exists(mov)) return false;
                movie = mp4;
                return true;
            },
            timeoutSeconds);
        if (!made) ADD_FAILURE() << "no video note with a finished MPEG-4 movie was stored";
        return movie;
    }
};

// With the program's microphone on a private sound server, which the
// test's tones reach too.
class RecordingProgram : public RecordingRoad {
protected:
    void SetUp() override {
        RecordingRoad::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!server.start())
            GTEST_SKIP() << "needs a private PulseAudio server: " << server.failure();
        program->setEnvironment("PULSE_SERVER", server.address());
        setenv("PULSE_SERVER", server.address().c_str(), 1);
        chooseSound(kMicrophone, Server::kMicrophone);
    }

    void TearDown() override {
        unsetenv("PULSE_SERVER");
        RecordingRoad::TearDown();
    }

    Server server;
};

// With no sound server to reach: the one the environment names is not there.
class RecordingWithoutSoundServer : public RecordingRoad {
protected:
    void SetUp() override {
        RecordingRoad::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        program->setEnvironment("PULSE_SERVER", "unix:" + (dir / "no-sound-server").string());
    }

    // How many lines of the program's log hold `text`.
    size_t linesWith(const std::string& text) const {
        size_t count = 0;
        for (const std::string& line : program->logLines())
            if (line.find(text) != std::string::npos) ++count;
        return count;
    }
};

TEST_F(RecordingProgram, ARecordingsNoteShowsItsPictureNewAndReopened) {
    ASSERT_TRUE(program->start());
    ASSERT_TRUE(openRecordingSettings());
    const Rect screen = Screens::shared().mainScreen().frame;
    {
        test::ForeignX11Window colour(screen, kRecordedRgb, "recorded", 1);
        ASSERT_TRUE(waitUntil(
            [&] {
                return test::nearColour(test::X11Driver::colorAt(driver.grabRootWindow(),
                                                                 {screen.midX(), screen.midY()}),
                                        kRecordedColour, 4);
            },
            10));
        ASSERT_TRUE(record(2.0));
    }
    ASSERT_TRUE(leaveScreenAnnotation());

    // The note shows its recording's picture, not an empty body, once the
    // movie is finished.
    const std::string title = test::ScribbixProgram::noteTitle("MLS_MultipleVideo", 1);
    ASSERT_TRUE(program->waitForSettledWindow(title, 30)) << "no video note came";
    ASSERT_TRUE(noteShowsRecordedPicture(title, 60));
    program->shoot("recording-note-new.png");

    // And keeps it: the picture is stored with the note.
    std::shared_ptr<SXDragItemWindowModel> record;
    ASSERT_TRUE(waitUntil(
        [&] {
            record = nullptr;
            const auto notes = program->storedNotes();
            if (notes.size() == 1) record = notes.front().record;
            return record && record->hasCoverOfItsOwn();
        },
        20))
        << "the note's picture was not stored";
    const QImage cover = imageWithData(record->coverImageData);
    ASSERT_FALSE(cover.isNull());
    EXPECT_TRUE(test::nearColour(cover.pixelColor(cover.width() / 2, cover.height() / 2),
                                 kRecordedColour, kCodingTolerance));
    EXPECT_FALSE(program->logged("no cover from"));

    // Reopened after a restart, it shows the same picture.
    ASSERT_TRUE(program->exitFromToolbar());
    ASSERT_TRUE(program->start());
    ASSERT_TRUE(program->waitForSettledWindow(title, 30)) << "the video note did not reopen";
    EXPECT_TRUE(noteShowsRecordedPicture(title, 30));
    program->shoot("recording-note-reopened.png");

    // A note stored without its picture, as earlier versions stored every
    // recording's note, shows it too when reopened, and stores it.
    ASSERT_TRUE(program->exitFromToolbar());
    const auto stored = program->storedNotes();
    ASSERT_EQ(stored.size(), 1u);
    stored.front().record->coverImageData.clear();
    const auto archive = pathForFileURLText(stored.front().dataFilePath);
    ASSERT_TRUE(archive);
    ASSERT_TRUE(writeFileAtomically(*archive, stored.front().record->archivedData()));
    ASSERT_FALSE(program->storedNotes().front().record->hasCoverOfItsOwn());
    ASSERT_TRUE(program->start());
    ASSERT_TRUE(program->waitForSettledWindow(title, 30)) << "the video note did not reopen";
    EXPECT_TRUE(noteShowsRecordedPicture(title, 30));
    program->shoot("recording-note-reopened-without-picture.png");
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto notes = program->storedNotes();
            return notes.size() == 1 && notes.front().record->hasCoverOfItsOwn();
        },
        20))
        << "the reopened note's picture was not stored";
}

// Sound from the private microphone against the picture, through the
// program's own windows and keys: a flash and a tone at the same instant on
// each side of a pause. The sound is as long as the picture, from its first
// frame to its last, and each tone lands with its flash.
TEST_F(RecordingProgram, ARecordingWithAPauseKeepsItsSoundInStepWithItsPicture) {
    ASSERT_TRUE(program->start());
    ASSERT_TRUE(openRecordingSettings());
    const std::string recordBar = localized("MLS_Stop");
    using std::chrono::milliseconds;
    {
        const QImage screen = driver.grabRootWindow();
        ASSERT_FALSE(screen.isNull());
        recordingKey(XK_r);
        ASSERT_TRUE(waitForRecordingStarted());
        const auto begin = test::StimulusClock::now();
        test::FlashToneStimulus stimulus(qEnvironmentVariable("DISPLAY").toStdString(),
                                         Server::kSpeakers, screen.width(), screen.height(),
                                         {begin + milliseconds(1000), begin + milliseconds(4000)});
        ASSERT_TRUE(stimulus.start());
        const auto at = [&](int ms) {
            waitKeepingLoop(
                std::chrono::duration<double>(begin + milliseconds(ms) - test::StimulusClock::now())
                    .count());
        };
        at(2000);
        recordingKey(XK_p);
        at(3000);
        recordingKey(XK_p);
        at(5200);
        recordingKey(XK_r);
        ASSERT_TRUE(waitUntil([&] { return !program->window(recordBar); }, 20))
            << "the record bar did not go at the stop";
        stimulus.stop();
    }
    ASSERT_TRUE(leaveScreenAnnotation());
    const auto movie = waitForNoteMovie(60);
    ASSERT_TRUE(movie);

    const auto onsets = test::findOnsets(movie->string(), test::kFlashRamp);
    ASSERT_TRUE(onsets);
    constexpr double kFrameSeconds = 1.0 / 30;
    EXPECT_NEAR(onsets->audioStart, onsets->videoStart, kFrameSeconds);
    EXPECT_NEAR(onsets->audioEnd, onsets->videoEnd, kFrameSeconds)
        << "video " << onsets->videoEnd - onsets->videoStart << " s, audio "
        << onsets->audioEnd - onsets->audioStart << " s";
    ASSERT_EQ(onsets->flashes.size(), 2u)
        << "flashes at " << ::testing::PrintToString(onsets->flashes);
    const auto pairs = test::pairOnsets(*onsets);
    for (const auto& pair : pairs)
        std::cerr << "tone " << pair.offset * 1000 << " ms after the flash at " << pair.flash
                  << " s\n";
    // Each tone, before the pause and after it, within the broadcast
    // tolerance of its flash.
    ASSERT_EQ(pairs.size(), onsets->flashes.size())
        << "a flash without its tone; tones at " << ::testing::PrintToString(onsets->tones);
    for (const auto& pair : pairs)
        EXPECT_NEAR(pair.offset, 0, 0.040) << "the tone of the flash at " << pair.flash << " s";
}

// "No sound" records without a sound server: nothing asks for a
// microphone, the recording starts, and its movie has a picture and no
// sound. The log says each thing once: no line per late frame, no line per
// click for the usage statistics, no traces of what ran.
TEST_F(RecordingWithoutSoundServer, NoSoundRecordsWithoutAskingAndTheLogSaysEachThingOnce) {
    chooseSound(kMicrophone, "default");
    ASSERT_TRUE(program->start());
    // A few clicks before: a whiteboard with its page list opened, and left.
    const auto boardBar = program->openWhiteboard();
    ASSERT_TRUE(boardBar);
    // The page list's handle at the board's left edge; open, its dark plate
    // covers the board there.
    const Point pageListHandle{12, board.midY()};
    driver.movePointer(pageListHandle);
    ASSERT_TRUE(driver.click(pageListHandle));
    ASSERT_TRUE(waitUntil(
        [&] {
            return !program->whiteAt({board.minX() + 297, board.midY()});
        },
        10))
        << "the page list did not open";
    ASSERT_TRUE(
        program->clickButton(ToolbarTypeBoard, ToolbarButtonTagBackToMainToolbar, *boardBar));
    ASSERT_TRUE(program->waitForToolbar(ToolbarTypeMain));
    ASSERT_TRUE(openRecordingSettings());
    // "No sound" from the bar's sound menu, found on a bar and a menu laid
    // out here, where the program shows them.
    const auto bar = program->waitForWindow(localized("MLS_Region"));
    ASSERT_TRUE(bar);
    SXVideoRecordSettingsWindowController layout(nullptr, nullptr);
    // Laid out as when shown, without a window on the screen.
    layout.window()->setAttribute(Qt::WA_DontShowOnScreen);
    layout.window()->show();
    const auto windowsBefore = program->windows();
    ASSERT_TRUE(driver.click(test::centreOnScreen(*bar, layout.audioSettingButton())));
    std::optional<Rect> menuFrame;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto windows = program->windows();
            if (windows.size() <= windowsBefore.size()) return false;
            menuFrame = windows.back().frame;  // the pop-up is on top
            return true;
        },
        10))
        << "the sound menu did not come";
    const auto menu = layout.showAudioMenu();
    menu->ensurePolished();
    menu->adjustSize();
    QAction* none = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QString::fromStdString(localized("MLS_AudioNone"))) none = action;
    ASSERT_TRUE(none);
    const QPoint entry = menu->actionGeometry(none).center();
    waitKeepingLoop(0.3);  // the menu is painted and follows the pointer after it mapped
    program->shoot("recording-sound-menu.png");
    ASSERT_TRUE(driver.click({menuFrame->minX() + entry.x(), menuFrame->maxY() - entry.y()}));
    ASSERT_TRUE(waitUntil(
        [&] {
            SettingsDomain stored(program->settingsFile());
            const auto choice = stored.value(preference_keys::kRecordAudioChoice);
            return choice && choice->asInteger() == int64_t(kNoSound);
        },
        10))
        << "\"No sound\" was not taken";
    EXPECT_FALSE(program->logged("microphone")) << "choosing no sound asked for a microphone";

    ASSERT_TRUE(record(3.0)) << "the recording did not start or stop";
    ASSERT_TRUE(leaveScreenAnnotation());
    const auto movie = waitForNoteMovie(60);
    ASSERT_TRUE(movie);
    const auto facts = test::probeMovie(movie->string());
    ASSERT_TRUE(facts) << *movie << " does not open as a movie";
    EXPECT_TRUE(facts->first("video")) << "the movie has no picture";
    EXPECT_FALSE(facts->first("audio")) << "a recording without sound has a sound track";
    EXPECT_TRUE(program->exitFromToolbar());

    EXPECT_EQ(linesWith("microphone"), 0u) << "a recording without sound looked for a microphone";
    EXPECT_LE(linesWith("late"), 1u) << "late frames are said more than once";
    EXPECT_EQ(linesWith("SXMatomoController"), 0u) << "usage statistics reach the log";
    EXPECT_EQ(linesWith("-["), 0u) << "traces of what ran reach the log";
}

// A microphone chosen with no sound server: the user is told that there is
// no sound server, and nothing records.
TEST_F(RecordingWithoutSoundServer, AMicrophoneWithNoSoundServerIsSaid) {
    chooseSound(kMicrophone, "default");
    ASSERT_TRUE(program->start());
    ASSERT_TRUE(openRecordingSettings());
    recordingKey(XK_r);
    ASSERT_TRUE(program->waitForDialog(20)) << "nothing told the user";
    waitKeepingLoop(0.3);  // painted after it mapped
    program->shoot("recording-no-sound-server.png");
    EXPECT_TRUE(program->logged("no sound server"));
    EXPECT_FALSE(program->window(localized("MLS_Stop"))) << "a recording started";
    driver.pressKey(XK_Return);
    driver.releaseKey(XK_Return);
    EXPECT_FALSE(program->logged(".mov started"));
}

}  // namespace
}  // namespace sx
