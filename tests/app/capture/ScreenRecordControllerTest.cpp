// The screen recorder: folder and file names, the movie test, the settings a
// start hands the engine, the order of the engine's calls, and what becomes
// of a finished file.

#include "app/capture/SXScreenRecordController/SXScreenRecordController.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/capture/SXScreenRecordController/RecordingFiles.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "platform/MainLoop.h"
#include "platform/SettingsDomain.h"
#include "platform/recording/MovieWriter.h"
#include "tests/platform/recording/MovieProbe.h"
#include "tests/support/FakeAudioDevices.h"
#include "tests/support/FakeScreenRecorder.h"
#include "tests/support/WarningCapture.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace sx {
namespace {

namespace fs = std::filesystem;
using P = PreferenceController;
using test::WarningCapture;

// Answers the wall dates it was given, one per reading.
class SequenceClock final : public Clock {
public:
    // At least one date is needed, since the readings are taken modulo their number. They repeat
    // from the start when used up, so two dates serve any number of callers that read twice.
    explicit SequenceClock(std::vector<Date> dates) : dates_(std::move(dates)) {}
    std::chrono::steady_clock::time_point now() const override { return {}; }
    Date wallNow() const override { return dates_.at(next_++ % dates_.size()); }

private:
    std::vector<Date> dates_;
    // Mutable because wallNow is const yet has to step on to the next date.
    mutable size_t next_ = 0;
};

// Turns a UTC calendar date into Unix seconds without the C library or the time zone. For
// 2026-03-04 the era is 5, the year of the era 26, the day of the year 3 and the day of the era
// 9499, so 5 * 146097 + 9499 - 719468 = 20516 days.
Date utc(int year, int month, int day, int h, int m, double s) {
    // Days from 1970-01-01 (civil-from-days inverse).
    const int y = year - (month <= 2);
    // An era is 400 years. Subtracting 399 first makes the division round down for negative years,
    // where C++ would round toward zero.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // Months count from March as 0, and (153 * m + 2) / 5 gives the days before month m: 0 for
    // March, 31 for April, 61 for May.
    const unsigned doy = unsigned((153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1);
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 Gregorian years, and 719468 the days from 0000-03-01 to
    // 1970-01-01.
    const double days = double(era) * 146097 + double(doe) - 719468;
    return Date::fromUnixSeconds(days * 86400 + h * 3600 + m * 60 + s);
}

class RecorderTest : public ::testing::Test {
protected:
    // Each test gets its own folder and a fresh settings domain. The domain has to be swapped
    // before the defaults are written, or they would land in the previous one. UTC is set because
    // the expected names are spelled in UTC.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        setenv("TZ", "UTC", 1);
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        P::setDefaultPreference();
        SXToolController::setCloudBoardWindowVisibleQuery(nullptr);
    }
    // XDG_DATA_HOME is set by a single test but cleared here, so that it goes even when that test
    // stops at a failed assertion.
    void TearDown() override {
        unsetenv("TZ");
        unsetenv("XDG_DATA_HOME");
    }

    fs::path root() const { return dir.path().toStdString(); }
    // Makes missing parent folders and replaces an existing file. The stream is a temporary, so
    // the file is closed and complete when the call returns, and the bytes are written by length,
    // embedded zeros included.
    void touch(const fs::path& path, const std::string& bytes = "x") {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    QTemporaryDir dir;
};

// The folder name comes from the clock's first reading and the file name from the second, so a
// recording begun at midnight can carry two dates.
TEST_F(RecorderTest, NextMovieURLStampsFolderAndFileFromTwoReadings) {
    struct Case {
        const char* name;
        std::vector<Date> readings;
        const char* folder;
        const char* file;
    };
    const Case cases[] = {
        {"same millisecond",
         {utc(2026, 3, 4, 5, 6, 7.25), utc(2026, 3, 4, 5, 6, 7.25)},
         "2026-03-04050607250",
         "2026-03-04.mov"},
        {"midnight between the readings",
         {utc(2026, 12, 31, 23, 59, 59.999), utc(2027, 1, 1, 0, 0, 0.001)},
         "2026-12-31235959999",
         "2027-01-01.mov"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SequenceClock clock(c.readings);
        const auto first = nextMovieURL(root(), clock);
        // The folder name has 20 characters, the date followed by hours, minutes, seconds and four
        // digits of fraction. Only the first 19 are compared, since the last digit varies when a
        // name is already taken.
        ASSERT_TRUE(first);
        // "SSSS" keeps four digits of the fraction.
        EXPECT_EQ(first->parent_path().filename().string().substr(0, 19), c.folder);
        EXPECT_EQ(first->filename(), c.file);
        EXPECT_TRUE(fs::is_directory(first->parent_path()));
        // The same readings again get a folder of their own.
        const auto again = nextMovieURL(root(), clock);
        ASSERT_TRUE(again);
        EXPECT_NE(again->parent_path(), first->parent_path());
        EXPECT_EQ(again->parent_path().filename().string().substr(0, 19), c.folder);
        EXPECT_EQ(again->filename(), c.file);
    }
}

// A millisecond has room for ten folders. The eleventh call answers none with a warning and does
// not reuse a folder, which would mix two recordings.
TEST_F(RecorderTest, NextMovieURLGivesUpWhenEveryFolderOfTheMillisecondIsTaken) {
    const Date now = utc(2026, 3, 4, 5, 6, 7.25);
    std::vector<Date> readings(40, now);
    SequenceClock clock(readings);
    std::set<fs::path> folders;
    for (int i = 0; i < 10; ++i) {
        const auto url = nextMovieURL(root(), clock);
        ASSERT_TRUE(url) << i;
        folders.insert(url->parent_path());
    }
    EXPECT_EQ(folders.size(), 10u);
    WarningCapture warnings;
    EXPECT_FALSE(nextMovieURL(root(), clock));
    EXPECT_TRUE(warnings.contains("taken"));
}

TEST_F(RecorderTest, NextMovieURLAnswersNoneWhenTheFolderCannotBeMade) {
    // A plain file stands where the parent folder should be, so creating a folder below it fails
    // whatever the user's rights are.
    touch(root() / "occupied");
    WarningCapture warnings;
    SequenceClock clock({utc(2026, 1, 2, 3, 4, 5)});
    EXPECT_FALSE(nextMovieURL(root() / "occupied", clock));
    EXPECT_FALSE(nextMovieURL("", clock));
    // One warning for each refused call, the empty root included.
    EXPECT_EQ(warnings.count("nextMovieURL"), 2u);
}

// The test goes by file name alone: every file here holds just "x". The extension decides, in
// either case; hidden files and files in subfolders do not count, and an empty or missing path
// answers false.
TEST_F(RecorderTest, HasMovieInFolder) {
    touch(root() / "note" / "note.archive");
    touch(root() / "converted" / "note.archive");
    touch(root() / "converted" / "2026-03-04.mp4");
    touch(root() / "upper" / "CLIP.MOV");
    // Names that hold the letters without being movies.
    touch(root() / "movies-folder" / "movie.txt");
    touch(root() / "mp4notes" / "mp4.archive");
    touch(root() / "hidden" / ".2026-03-04.mov");
    fs::create_directories(root() / "nested" / "inner");
    touch(root() / "nested" / "inner" / "2026-03-04.mov");
    struct Case {
        std::string path;
        bool expected;
    };
    const Case cases[] = {
        {"", false},
        {(root() / "note").string(), false},
        {(root() / "converted").string(), true},
        {(root() / "upper").string(), true},
        {(root() / "movies-folder").string(), false},
        {(root() / "mp4notes").string(), false},
        {(root() / "hidden").string(), false},
        {(root() / "nested").string(), false},
        {(root() / "missing").string(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(hasMovieInFolder(c.path), c.expected) << c.path;
}

// A removal is allowed only for an absolute path without "..", directly in a folder named like a
// recording inside the working folder, with no link on the way. Every refusal leaves the file and
// logs "not removed".
TEST_F(RecorderTest, OnlyARecordingsOwnFilesAreRemoved) {
    const fs::path work = root() / "work";
    const fs::path folder = work / "2026-03-040506072500";
    const fs::path mov = folder / "2026-03-04.mov";
    touch(mov);
    touch(folder / "2026-03-04.mp4");
    touch(work / "notes" / "2026-03-04.mov");
    touch(work / "2026-03-040506072500.txt");
    touch(root() / "outside" / "2026-03-04.mov");
    fs::create_directories(root() / "elsewhere" / "2026-03-040506072500");
    touch(root() / "elsewhere" / "2026-03-040506072500" / "2026-03-04.mov");
    // A recording folder that is a link to a folder outside.
    fs::create_directory_symlink(root() / "elsewhere" / "2026-03-040506072500",
                                 work / "2026-03-040506072590");
    // A movie that is a link to a file outside.
    fs::create_directories(work / "2026-03-040506072510");
    // Here the folder is real and the movie is the link, the other way by which a removal could
    // reach outside.
    fs::create_symlink(root() / "outside" / "2026-03-04.mov",
                       work / "2026-03-040506072510" / "2026-03-04.mov");
    struct Case {
        const char* name;
        fs::path path;
        bool folder;
        bool removed;
    };
    // The first row removes just the MP4. The row with ".." names the real QuickTime file and must
    // leave it, because the conversion check below still needs it.
    const Case cases[] = {
        {"the movie", folder / "2026-03-04.mp4", false, true},
        {"a movie in a folder not named as a recording", work / "notes" / "2026-03-04.mov", false,
         false},
        {"a movie outside the working folder", root() / "outside" / "2026-03-04.mov", false, false},
        {"a path with ..", folder / ".." / "2026-03-040506072500" / "2026-03-04.mov", false, false},
        {"a relative path", fs::path("2026-03-040506072500") / "2026-03-04.mov", false, false},
        {"a linked movie", work / "2026-03-040506072510" / "2026-03-04.mov", false, false},
        {"a linked folder", work / "2026-03-040506072590", true, false},
        {"a movie through a linked folder", work / "2026-03-040506072590" / "2026-03-04.mov", false,
         false},
        {"a file named like a folder", work / "2026-03-040506072500.txt", true, false},
        {"the working folder", work, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WarningCapture warnings;
        const bool removed =
            c.folder ? removeRecordingFolder(c.path, work) : removeRecordingMovie(c.path, work);
        EXPECT_EQ(removed, c.removed);
        if (!c.removed) {
            EXPECT_TRUE(warnings.contains("not removed"));
        }
    }
    // Shows that the refusals did not follow the links: both targets are still there.
    EXPECT_TRUE(fs::exists(root() / "outside" / "2026-03-04.mov"));
    EXPECT_TRUE(fs::exists(root() / "elsewhere" / "2026-03-040506072500" / "2026-03-04.mov"));

    // A QuickTime file being copied stays, and so does its folder.
    {
        // The mark lasts as long as this object, so the end of the block lifts it and the same
        // removal of the folder then succeeds.
        MovieConversionMark mark(mov);
        WarningCapture warnings;
        EXPECT_FALSE(removeRecordingMovie(mov, work));
        EXPECT_FALSE(removeRecordingFolder(folder, work));
        EXPECT_TRUE(warnings.contains("being made"));
    }
    EXPECT_TRUE(removeRecordingFolder(folder, work));
    EXPECT_FALSE(fs::exists(folder));
}

// Only 2, 4, 5 and 8 choose a fixed size; every other number tried, including the unknown 99,
// falls back to High and does not fail.
TEST(RecorderSettings, PresetFollowsTheRecordingArea) {
    const std::pair<uint64_t, RecordingPreset> cases[] = {
        {0, RecordingPreset::High},          {1, RecordingPreset::High},
        {2, RecordingPreset::Size1920x1080}, {3, RecordingPreset::High},
        {4, RecordingPreset::Size1920x1080}, {5, RecordingPreset::Size1280x720},
        {6, RecordingPreset::High},          {7, RecordingPreset::High},
        {8, RecordingPreset::Size640x480},   {99, RecordingPreset::High},
    };
    for (const auto& [area, preset] : cases)
        EXPECT_EQ(captureSessionPresentForArea(area), preset) << area;
}

// Choice 0 takes the output device, 1 and 2 the input device, and others none. The chosen uid must
// also appear in the list of capture devices: "monitor" does, while "speakers", "gone" and an
// empty uid give a recording without sound.
TEST(RecorderSettings, AudioDevicesFollowTheChoice) {
    const std::vector<AudioDeviceInfo> capture = {{1, "mic", "Mic", false},
                                                  {2, "monitor", "Monitor", true}};
    struct Case {
        uint64_t choice;
        std::string input, output;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {0, "mic", "monitor", {"monitor"}}, {1, "mic", "monitor", {"mic"}},
        {2, "mic", "monitor", {"mic"}},     {3, "mic", "monitor", {}},
        {7, "mic", "monitor", {}},          {1, "", "monitor", {}},
        {1, "gone", "monitor", {}},         {0, "mic", "speakers", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(recordingAudioDeviceUids(c.choice, c.input, c.output, capture), c.expected)
            << c.choice << " " << c.input << " " << c.output;
    }
}

// Runs the real controller over a fake engine and fake audio devices. The controller owns the
// engine, and the raw pointer kept here is for scripting it and reading back its calls.
class RecorderControllerTest : public RecorderTest {
protected:
    void SetUp() override {
        RecorderTest::SetUp();
        // The recordings of earlier tests go on worker threads with their
        // controllers; the count starts from none.
        ASSERT_TRUE(waitUntil([] { return recordingsBeingFinished() == 0; }, 10));
        // The same microphone is known by the number 11 and by the uid "mic"; the two preferences
        // below must name the same device as this list.
        audio.inputs = std::vector<AudioDeviceInfo>{{11, "mic", "Mic", false}};
        audio.controls[11] = {};
        audio.controls[11].value = 1.0f;
        P::setAudioInputUniqueID(std::string("mic"));
        P::setAudioInputDeviceID(11);
        auto engine = std::make_unique<test::FakeScreenRecorder>();
        fake = engine.get();
        controller = std::make_unique<SXScreenRecordController>(&audio, std::move(engine));
    }
    // The controller goes first, while the audio devices it points to and the test's settings are
    // still in place.
    void TearDown() override {
        controller.reset();
        RecorderTest::TearDown();
    }
    // Waits until the controller has worked off its queue: the callback is queued behind the calls
    // made so far. The flag is guarded because the callback may run on another thread than the one
    // polling it.
    void drain() {
        std::mutex m;
        bool done = false;
        controller->whenQueued([&] {
            std::lock_guard lock(m);
            done = true;
        });
        ASSERT_TRUE(waitUntil(
            [&] {
                std::lock_guard lock(m);
                return done;
            },
            5));
    }

    test::FakeAudioDevices audio;
    test::FakeScreenRecorder* fake = nullptr;
    std::unique_ptr<SXScreenRecordController> controller;
};

// The level is device x 2 x setting, at most 1.2. So 0.8 x 2 x 1.0 = 1.6 becomes 1.2, and 0.4 x 2
// x 0.5 stays 0.4. A device that cannot be read counts as 1.0, whatever value it holds.
TEST_F(RecorderControllerTest, VolumeIsTheDeviceTimesTwiceTheSettingCapped) {
    struct Case {
        float device;
        double setting;
        bool readable;
        double expected;
    };
    const Case cases[] = {
        {1.0f, 0.5, true, 1.0},  // the defaults at full volume
        {0.8f, 1.0, true, 1.2},  // 1.6 capped
        {0.4f, 0.5, true, 0.4},
        // No readable level: taken as full, never silent.
        {0.1f, 0.5, false, 1.0},
        {0.1f, 1.0, false, 1.2},
    };
    for (const auto& c : cases) {
        audio.controls[11].value = c.device;
        audio.controls[11].readFails = !c.readable;
        P::setAudioInputVolume(c.setting);
        EXPECT_NEAR(controller->inputDeviceVolume(), c.expected, 1e-6)
            << c.device << " x " << c.setting;
    }
}

// The settings change between rounds while the controller stays the same, so it has to read them
// at each start and not once when built.
TEST_F(RecorderControllerTest, StartHandsTheEngineTheCurrentSettings) {
    struct Case {
        // 0 records the pointer without its clicks, 1 records both and 2 neither.
        uint64_t mouse;
        bool cursor, clicks;
        uint64_t area;
        Rect frame;
        uint64_t audioChoice;
        std::vector<std::string> uids;
        RecordingPreset preset;
    };
    const Case cases[] = {
        {0, true, false, 2, {}, 1, {"mic"}, RecordingPreset::Size1920x1080},
        {1, true, true, 6, {{10, 20}, {300, 200}}, 3, {}, RecordingPreset::High},
        {2, false, false, 5, {{0, 0}, {640, 480}}, 1, {"mic"}, RecordingPreset::Size1280x720},
    };
    for (const auto& c : cases) {
        SXToolController::setMovieMouse(c.mouse);
        SXToolController::setVideoRecordSize(c.area);
        SXToolController::setVideoRecordFrame(c.frame);
        P::setRecordAudioChoice(c.audioChoice);
        controller->startScreenRecord(root() / "a.mov");
        controller->stopScreenRecord();
        // Start and stop only queue work; without this wait the engine might not have seen the
        // start yet.
        drain();
        ASSERT_FALSE(fake->starts().empty());
        // The fake keeps the starts of all rounds, so the latest belongs to this one.
        const RecordingOptions& o = fake->starts().back();
        EXPECT_EQ(o.filePath, (root() / "a.mov").string());
        EXPECT_EQ(o.capturesCursor, c.cursor) << c.mouse;
        EXPECT_EQ(o.capturesMouseClicks, c.clicks) << c.mouse;
        EXPECT_EQ(o.preset, c.preset) << c.area;
        EXPECT_EQ(o.cropFrame, c.frame);
        EXPECT_EQ(o.audioDeviceUids, c.uids) << c.audioChoice;
        // Without sound no device is asked for its level.
        EXPECT_NEAR(o.volume, c.audioChoice == 3 ? 0.0 : 1.0, 1e-6) << c.audioChoice;
    }
}

// A start that fails must not block the queue: the next recording goes through in full. No
// completion callback is given here, so the log is the only place the failure shows.
TEST_F(RecorderControllerTest, CallsReachTheEngineInOrderAndALostStartIsLogged) {
    WarningCapture warnings;
    fake->failNextStart(Error("test", 1, "no display"));
    controller->startScreenRecord(root() / "a.mov");
    drain();
    EXPECT_TRUE(warnings.contains("could not start"));

    controller->startScreenRecord(root() / "b.mov");
    controller->pauseScreenRecord();
    controller->continueScreenRecord();
    controller->stopScreenRecord();
    drain();
    // The refused start never reached the engine's record; the rest follow
    // in the order asked, though none waited for the start.
    EXPECT_EQ(fake->calls(), (std::vector<std::string>{"start", "pause", "resume", "stop"}));
    ASSERT_EQ(fake->starts().size(), 1u);
    EXPECT_EQ(fake->starts()[0].filePath, (root() / "b.mov").string());
}

// Records what the finished file asked of the program.
class RecordingDelegate final : public ScreenRecordFinishDelegate {
public:
    void showBusyWindow() override { add("show"); }
    void hideBusyWindow() override { add("hide"); }
    void dragItemWindowControllerUpadteRealFile(const fs::path& mov, const fs::path& mp4) override {
        // The note switches while the recording is still there to fall back on.
        add("update " + mov.filename().string() + " -> " + mp4.filename().string() +
            (fs::exists(mov) ? "" : " (recording already gone)"));
    }
    // The mark must be lifted before the failure is told, otherwise whoever reacts would still
    // find the file held.
    void recordingConversionFailed(const fs::path& mov, const std::string&) override {
        add("failed " + mov.filename().string() +
            (movieIsBeingConverted(mov) ? " while still marked" : ""));
    }
    // Returns a copy made under the lock, so a test can poll while callbacks are still arriving.
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex);
        return calls_;
    }
    fs::path watched;

private:
    void add(std::string call) {
        std::lock_guard lock(mutex);
        calls_.push_back(std::move(call));
    }
    mutable std::mutex mutex;
    std::vector<std::string> calls_;
};

// Writes a real movie of 15 frames, 160 by 120, since the copy needs something it can decode. The
// frame index is the timestamp. The assertions end only this function, not the calling test.
void writeMovie(const std::string& path) {
    Error error;
    auto writer = MovieWriter::open(path, 160, 120, 0, &error);
    ASSERT_TRUE(writer) << error.failureReason();
    for (int i = 0; i < 15; ++i) {
        AVFrame* f = av_frame_alloc();
        f->format = AV_PIX_FMT_YUV420P;
        f->width = 160;
        f->height = 120;
        ASSERT_GE(av_frame_get_buffer(f, 0), 0);
        // In YUV 4:2:0 the two colour planes have half the width and height, 80 by 60. Rows are
        // reached through linesize because the buffer may pad them.
        for (int p = 0; p < 3; ++p)
            for (int y = 0; y < (p ? 60 : 120); ++y)
                std::fill_n(f->data[p] + y * f->linesize[p], p ? 80 : 160, uint8_t(i * 8));
        ASSERT_TRUE(writer->writeVideo(f, i));
        av_frame_free(&f);
    }
    // finish hands back an error when something went wrong, so a false result is the success.
    ASSERT_FALSE(writer->finish());
}

// Follows one recording to its end: the copy is made between "show" and "hide", the note switches
// to the MP4, and only then does the QuickTime file go.
TEST_F(RecorderControllerTest, FinishedFileIsCopiedThenTheNoteSwitchesAndOnlyItsFileGoes) {
    // Must come before workingFolder is asked, so that the recording and its removal stay inside
    // the temporary folder; the assertion below stops the test if they would not.
    setenv("XDG_DATA_HOME", (root() / "data").c_str(), 1);
    const fs::path work = SXToolController::workingFolder();
    ASSERT_EQ(work, root() / "data" / "ScribbixDocuments");
    const fs::path mov = work / "2026-03-040506072500" / "2026-03-04.mov";
    // The record bar's next recording, which the copy must leave alone.
    const fs::path next = work / "2026-03-040506090000" / "2026-03-04.mov";
    fs::create_directories(mov.parent_path());
    writeMovie(mov.string());
    // Has the same file name as the finished movie and differs only in its folder, so a removal
    // going by name alone would be caught.
    touch(next);
    auto delegate = std::make_shared<RecordingDelegate>();
    controller->setFinishDelegate(delegate);
    bool started = false;
    controller->startScreenRecord(mov,
                                  [&](const std::optional<Error>& error) { started = !error; });
    ASSERT_TRUE(waitUntil([&] { return started; }, 5));
    // A recording counts as being finished from its successful start, not from its stop, and keeps
    // counting through the copy.
    EXPECT_EQ(recordingsBeingFinished(), 1);
    controller->stopScreenRecord();
    drain();
    // Plays the engine's report that the file is complete. The mark is expected as soon as this
    // returns, before the copy has had time to run.
    ASSERT_TRUE(fake->finish());
    // Marked from the moment the copy is decided until it has ended.
    EXPECT_TRUE(movieIsBeingConverted(mov));
    EXPECT_EQ(recordingsBeingFinished(), 1);
    ASSERT_TRUE(waitUntil([&] { return delegate->calls().size() >= 3; }, 20));
    EXPECT_EQ(delegate->calls(), (std::vector<std::string>{
                                     "show", "hide", "update 2026-03-04.mov -> 2026-03-04.mp4"}));
    EXPECT_FALSE(movieIsBeingConverted(mov));
    EXPECT_EQ(recordingsBeingFinished(), 0);
    EXPECT_FALSE(fs::exists(mov));
    EXPECT_TRUE(fs::exists(next));
    const auto facts = test::probeMovie(mov.parent_path() / "2026-03-04.mp4");
    ASSERT_TRUE(facts);
    // 15 frames in about half a second, so the copy has kept the timing of 30 frames a second.
    EXPECT_NEAR(facts->seconds, 0.5, 0.1);
}

// The error reaches the callback with its reason intact and is logged as well. The count returns
// to 0, or anyone waiting for recordings to finish would wait for one that never began.
TEST_F(RecorderControllerTest, AStartThatFailsIsReportedAndLeavesNothingToFinish) {
    fake->failNextStart(Error("test", 3, "no display"));
    std::optional<Error> reported;
    bool answered = false;
    WarningCapture warnings;
    controller->startScreenRecord(root() / "a.mov", [&](const std::optional<Error>& error) {
        answered = true;
        reported = error;
    });
    ASSERT_TRUE(waitUntil([&] { return answered; }, 5));
    ASSERT_TRUE(reported);
    EXPECT_EQ(reported->failureReason(), "no display");
    EXPECT_EQ(recordingsBeingFinished(), 0);
    EXPECT_TRUE(warnings.contains("could not start"));
}

// The file is a valid movie, so the missing copy can only come from the false passed to
// stopScreenRecord.
TEST_F(RecorderControllerTest, ARecordingThrownAwayIsNeitherCopiedNorTold) {
    const fs::path mov = root() / "rec" / "2026-03-04.mov";
    fs::create_directories(mov.parent_path());
    writeMovie(mov.string());
    auto delegate = std::make_shared<RecordingDelegate>();
    controller->setFinishDelegate(delegate);
    controller->startScreenRecord(mov);
    controller->stopScreenRecord(false);
    drain();
    // Captured from here because the message belongs to the arrival of the file, not to the stop.
    WarningCapture warnings;
    ASSERT_TRUE(fake->finish());
    EXPECT_EQ(recordingsBeingFinished(), 0);
    // There is no event to wait for when nothing should happen, so a copy started by mistake gets
    // a moment to show itself.
    waitKeepingLoop(0.2);
    EXPECT_TRUE(delegate->calls().empty());
    EXPECT_FALSE(fs::exists(mov.parent_path() / "2026-03-04.mp4"));
    EXPECT_TRUE(warnings.contains("not kept"));
}

TEST_F(RecorderControllerTest, ACopyThatTheRecordingsVolumeCannotHoldIsNotStarted) {
    // A movie larger than its volume's free space, without taking the space.
    const fs::path mov = root() / "big" / "2026-03-04.mov";
    // The length is given because the text starts with zero bytes, which would otherwise end it at
    // once: 4 bytes plus 8 letters and spaces make 12. The literal is split because the "f" would
    // be read as another hex digit of \x14.
    touch(mov, std::string("\0\0\0\x14"
                           "ftypqt  ",
                           12));
    std::error_code error;
    const fs::space_info space = fs::space(mov.parent_path(), error);
    ASSERT_FALSE(error);
    // Sets the size to the free space plus 2^40 bytes. The margin keeps the file too large even if
    // other programs free some space meanwhile.
    fs::resize_file(mov, space.available + (uint64_t(1) << 40), error);
    if (error) GTEST_SKIP() << "this file system takes no sparse file that large";
    auto delegate = std::make_shared<RecordingDelegate>();
    WarningCapture warnings;
    handleFinishedRecording(mov, delegate);
    ASSERT_TRUE(waitUntil([&] { return !delegate->calls().empty(); }, 10));
    waitKeepingLoop(0.1);
    // No "show" comes first, so the lack of room is noticed before the busy window opens, and the
    // failure is told without a mark left on the file.
    EXPECT_EQ(delegate->calls(), std::vector<std::string>{"failed 2026-03-04.mov"});
    EXPECT_TRUE(warnings.contains("no room"));
    EXPECT_TRUE(fs::exists(mov));
}

// A file is turned down at one of two points: before the busy window when it does not look like a
// movie, or during the copy, in which case the window must be hidden again before the failure is
// told.
TEST_F(RecorderControllerTest, FilesThatCannotBeCopiedGoNoFurther) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> calls;
        const char* warning;
    };
    const Case cases[] = {
        // Refused before the busy window shows.
        {"not a movie", "plain text, not a movie", {"failed x.mov"}, "no movie"},
        {"empty", "", {"failed x.mov"}, "no movie"},
        // Looks like a movie but breaks in the copy.
        {"broken movie",
         std::string("\0\0\0\x14"
                     "ftypqt  broken",
                     18),
         {"show", "hide", "failed x.mov"},
         "MPEG-4 copy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a folder of its own, named after it, so no file is left over from the
        // round before.
        const fs::path mov = root() / c.name / "x.mov";
        touch(mov, c.bytes);
        auto delegate = std::make_shared<RecordingDelegate>();
        WarningCapture warnings;
        handleFinishedRecording(mov, delegate);
        if (!c.calls.empty()) {
            ASSERT_TRUE(waitUntil([&] { return delegate->calls().size() >= c.calls.size(); }, 20));
        }
        // Give a wrongly queued step the chance to show.
        waitKeepingLoop(0.2);
        EXPECT_EQ(delegate->calls(), c.calls);
        EXPECT_TRUE(warnings.contains(c.warning));
        // A copy that broke off must not leave a partial MP4, which hasMovieInFolder would take
        // for a movie.
        EXPECT_FALSE(fs::exists(root() / c.name / "x.mp4"));
        // The note keeps its QuickTime file.
        EXPECT_TRUE(fs::exists(mov));
    }
}

}  // namespace
}  // namespace sx
