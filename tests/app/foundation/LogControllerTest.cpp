/*
 * Tests the logger against real files in a temporary folder, with a clock that moves only when a
 * test moves it. Since file names and line prefixes come from that clock, the tests can state both
 * exactly. A line first has to pass the mask, is then formed, and goes to the console, the file or
 * neither. The other tests cover how files are renewed and old ones deleted, who may read the
 * folder, the cost timers, the data dumps and use from several threads.
 */
#include "app/foundation/VXLogController/VXLogController.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WarningCapture.h"

namespace fs = std::filesystem;

namespace sx {
namespace {

using test::readFile;
using test::ScopedEnv;
using test::TempDir;
using test::WarningCapture;
using test::writeFile;

// 2024-03-05 06:07:08.009 UTC.
const Date kStart = Date::fromUnixSeconds(1709618828.009);

// Gives each test its own logger, folder and clock. The clock is installed for the whole process
// and TearDown takes it out again, which happens before the members, and so clock_ itself, are
// destroyed.
class LogFixture : public ::testing::Test {
protected:
    void SetUp() override {
        setDefaultClockForTesting(&clock_);
        logger_.setToConsole(false);
    }
    void TearDown() override { setDefaultClockForTesting(nullptr); }

    // Sorted because a directory is listed in no fixed order, while the tests compare whole lists.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_.path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Fixes the time zone, so that the times in names and lines are the same on every machine.
    ScopedEnv tz_{"TZ", "UTC"};
    FakeClock clock_{kStart};
    TempDir dir_;
    VXLogController logger_;
};

TEST_F(LogFixture, LineFormatAndFileName) {
    logger_.setMask(3);
    logger_.setFileName("board", dir_.path().string());
    EXPECT_TRUE(logger_.logWithMask(2, "pen %d of %s", 5, "six"));
    EXPECT_EQ(entries(), std::vector<std::string>{"240305_060708-board.txt"});
    EXPECT_EQ(logger_.filePath(), (dir_ / "240305_060708-board.txt").string());
    // The prefix ends in milliseconds (the start time has .009 s) and the line ends in CR LF.
    EXPECT_EQ(readFile(dir_ / "240305_060708-board.txt"),
              "[24/03/05 06:07:08:009] pen 5 of six\r\n");
}

TEST_F(LogFixture, MaskDecidesWhichLinesPass) {
    logger_.setFileName("m", dir_.path().string());
    EXPECT_EQ(logger_.mask(), 1u);
    logger_.setMask(3);
    // A line passes when its bits and the mask share at least one: 4 & 3 is 0 and is dropped, 2 &
    // 3 is 2 and is kept.
    EXPECT_FALSE(logger_.logWithMask(4, "dropped"));
    EXPECT_TRUE(logger_.logWithMask(2, "kept"));
    EXPECT_FALSE(logger_.logWithMask(2, nullptr));
    logger_.setMask(0);
    // With mask 0 no bit can match, so even a line with all bits set is dropped.
    EXPECT_FALSE(logger_.logWithMask(0xFFFFFFFF, "dropped too"));
    const std::string text = readFile(dir_ / "240305_060708-m.txt");
    EXPECT_EQ(text.find("dropped"), std::string::npos);
    EXPECT_NE(text.find("kept"), std::string::npos);
}

TEST_F(LogFixture, ConsoleGetsTheSameLine) {
    logger_.setToConsole(true);
    logger_.setToFile(false);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(logger_.logWithMask(1, "to the console"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "[24/03/05 06:07:08:009] to the console\r\n");
}

TEST_F(LogFixture, WithoutNameAndFolderNothingIsWrittenYetTheLineIsFormed) {
    EXPECT_TRUE(logger_.toFile());
    // The result tells that the line passed the mask and was formed, not that it was written
    // anywhere.
    EXPECT_TRUE(logger_.logWithMask(1, "nowhere"));
    EXPECT_TRUE(entries().empty());
    EXPECT_EQ(logger_.fileHandle(), -1);
}

TEST_F(LogFixture, NameAndFolderAreSetOnceAndMustStayInTheFolder) {
    // A refused name leaves the setting empty, so the next call can still set it. After that, name
    // and folder are both fixed and a further call changes neither.
    logger_.setFileName("../escape", dir_.path().string());
    EXPECT_EQ(logger_.fileName(), "");
    logger_.setFileName("first", dir_.path().string());
    logger_.setFileName("second", "/elsewhere");
    EXPECT_EQ(logger_.fileName(), "first");
    EXPECT_EQ(logger_.atPath(), dir_.path().string());
}

TEST_F(LogFixture, AFullFileIsFollowedByANewOneAndNeverEmptied) {
    logger_.setFileName("big", (dir_ / "logs").string());
    // The text alone fills the limit, so together with its time prefix this single line takes the
    // file past it.
    const std::string big(VXLogController::kMaxFileSize, 'x');
    ASSERT_TRUE(logger_.logWithMask(1, "%s", big.c_str()));
    // Same second: the full file is continued, not replaced by an empty one.
    ASSERT_TRUE(logger_.logWithMask(1, "same second"));
    const fs::path first = dir_ / "logs" / "240305_060708-big.txt";
    EXPECT_GT(fs::file_size(first), VXLogController::kMaxFileSize);
    EXPECT_NE(readFile(first).find("same second"), std::string::npos);

    // The names count whole seconds, so the logger can start a file with a new name only once the
    // clock has moved on by one.
    clock_.advance(std::chrono::seconds(1));
    ASSERT_TRUE(logger_.logWithMask(1, "next"));
    EXPECT_EQ(readFile(dir_ / "logs" / "240305_060709-big.txt"),
              "[24/03/05 06:07:09:009] next\r\n");
    EXPECT_EQ(readFile(first).find("next"), std::string::npos);
}

// The names start with the time, so sorting them by name also sorts them by age. The folder and
// the link would come first and be deleted first if they were counted.
TEST_F(LogFixture, RotationDeletesOnlyTheOldestOfItsOwnFiles) {
    for (const char* name : {"240301_000000-app.txt", "240302_000000-app.txt",
                             "240303_000000-app.txt", "240304_000000-app.txt",
                             // Not the logger's own: another logger's file, a dump, a user's file.
                             "000000_000000-other.txt", "010203-dump", "notes.txt"})
        writeFile(dir_ / name, "old");
    // A folder that looks like one of the logger's files is not one, nor is
    // a link named like one.
    fs::create_directory(dir_ / "000000_000000-app.txt");
    writeFile(dir_ / "000000_000000-app.txt" / "inside", "keep");
    TempDir outside;
    writeFile(outside / "precious", "mine");
    fs::create_symlink(outside / "precious", dir_ / "000001_000000-app.txt");

    // The new file counts towards the 3: with the four older ones there are five, so those of 1
    // and 2 March go and those of 3 and 4 March stay.
    logger_.setRemainCount(3);
    logger_.setFileName("app", dir_.path().string());
    ASSERT_TRUE(logger_.logWithMask(1, "start"));
    EXPECT_EQ(entries(), (std::vector<std::string>{
                             "000000_000000-app.txt", "000000_000000-other.txt",
                             "000001_000000-app.txt", "010203-dump", "240303_000000-app.txt",
                             "240304_000000-app.txt", "240305_060708-app.txt", "notes.txt"}));
    // Neither the link nor the file it leads to may be touched.
    EXPECT_EQ(readFile(outside / "precious"), "mine");

    // A minute later the new file is 240305_060808, and the file of 3 March is now the oldest and
    // has to go.
    clock_.advance(std::chrono::seconds(60));
    logger_.renewLogFile();
    EXPECT_EQ(logger_.filePath(), (dir_ / "240305_060808-app.txt").string());
    EXPECT_FALSE(fs::exists(dir_ / "240303_000000-app.txt"));
    EXPECT_TRUE(fs::exists(dir_ / "240305_060708-app.txt"));
    EXPECT_TRUE(fs::exists(dir_ / "notes.txt"));
    EXPECT_EQ(readFile(dir_ / "000000_000000-app.txt" / "inside"), "keep");
}

TEST_F(LogFixture, TheFolderIsPrivate) {
    const fs::path logs = dir_ / "Logs" / "Scribbix";
    logger_.setFileName("p", logs.string());
    // With this umask, folders and files made in the ordinary way could be read by others, so the
    // strict permissions checked below must come from the logger. The umask belongs to the whole
    // process and is put back before the ASSERT, which could leave the test early.
    const mode_t old = ::umask(022);
    const bool formed = logger_.logWithMask(1, "first");
    ::umask(old);
    ASSERT_TRUE(formed);
    EXPECT_EQ(fs::status(dir_ / "Logs").permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(logs).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(logs / "240305_060708-p.txt").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);

    // A folder of the user's that others could read is closed to them.
    fs::permissions(logs, fs::perms(0755));
    // Gives the renewed file a new name, so that the folder is really used again.
    clock_.advance(std::chrono::seconds(1));
    logger_.renewLogFile();
    EXPECT_EQ(fs::status(logs).permissions(), fs::perms::owner_all);
}

// The folder turned into a link: nothing is written through it, and the log
// says why while the line is still formed.
TEST_F(LogFixture, AFolderThatIsALinkIsRefusedAndReported) {
    TempDir outside;
    fs::create_directory_symlink(outside.path(), dir_ / "link");
    logger_.setFileName("l", (dir_ / "link").string());
    WarningCapture warnings;
    EXPECT_TRUE(logger_.logWithMask(1, "a line"));
    EXPECT_FALSE(logger_.logWithMaskData(1, "dump.bin", Bytes{1}));
    EXPECT_TRUE(fs::is_empty(outside.path()));
    EXPECT_EQ(logger_.fileHandle(), -1);
    // One warning for the line and one for the dump: each attempt reports the reason.
    EXPECT_EQ(warnings.count("it is a symbolic link"), 2u);
}

// On POSIX systems a file that is still open can be written to after its name is gone, and the
// text is then lost without an error. The logger has to notice this itself and start a new file.
TEST_F(LogFixture, AVanishedFileIsStartedAgain) {
    logger_.setFileName("gone", dir_.path().string());
    ASSERT_TRUE(logger_.logWithMask(1, "one"));
    fs::remove(dir_ / "240305_060708-gone.txt");
    clock_.advance(std::chrono::seconds(2));
    ASSERT_TRUE(logger_.logWithMask(1, "two"));
    EXPECT_EQ(readFile(dir_ / "240305_060710-gone.txt"), "[24/03/05 06:07:10:009] two\r\n");
}

TEST_F(LogFixture, CostTimers) {
    logger_.setFileName("cost", dir_.path().string());
    // A key whose timer was not started writes nothing and gives false, as does an empty key.
    EXPECT_FALSE(logger_.logWithKey("load", 1, "loaded"));
    EXPECT_FALSE(logger_.logWithKey("", 1, "loaded"));
    logger_.startLogCostTime("load");
    clock_.advance(std::chrono::milliseconds(1500));
    EXPECT_TRUE(logger_.logWithKey("load", 1, "loaded %s", "board"));
    // Each logged line restarts the timer. The clock has not moved since the last line, so this
    // one costs 0 s and not 1.5 s again.
    EXPECT_TRUE(logger_.logWithKey("load", 1, "again"));
    logger_.stopLogCostTime("load");
    EXPECT_FALSE(logger_.logWithKey("load", 1, "stopped"));
    // The file is named 060709, not 060708, because it is created with the first line written:
    // 08.009 s plus 1.5 s is 09.509 s.
    EXPECT_EQ(readFile(dir_ / "240305_060709-cost.txt").empty(), false);
    const std::string text = readFile(dir_ / "240305_060709-cost.txt");
    EXPECT_NE(text.find("] loaded board - (cost: 1.500000 s)\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("] again - (cost: 0.000000 s)\r\n"), std::string::npos) << text;
}

TEST_F(LogFixture, DataDumps) {
    const Bytes data = {1, 2, 3};
    EXPECT_FALSE(logger_.logWithMaskData(1, "dump.bin", data));  // no folder yet
    logger_.setFileName("d", dir_.path().string());
    EXPECT_TRUE(logger_.logWithMaskData(1, "dump.bin", data));
    // A dump is a file of its own beside the log. Its name has only the time of day in front, and
    // its content is the bare bytes without a prefix or line end.
    EXPECT_EQ(readFile(dir_ / "060708-dump.bin"), std::string("\x01\x02\x03", 3));
    // The mask is still 1, so bit 2 is refused for dumps just as it is for lines.
    EXPECT_FALSE(logger_.logWithMaskData(2, "dump.bin", data));
    EXPECT_FALSE(logger_.logWithMaskData(1, "../dump.bin", data));
    EXPECT_FALSE(logger_.logWithMaskData(1, "", data));
}

TEST_F(LogFixture, LinesFromManyThreadsStayWhole) {
    logger_.setFileName("threads", dir_.path().string());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < 200; ++i) logger_.logWithMask(1, "thread %d line %03d", t, i);
        });
    for (auto& thread : threads) thread.join();
    std::istringstream lines(readFile(dir_ / "240305_060708-threads.txt"));
    // getline removes only the LF, so the CR is still part of the line and of the pattern. The
    // clock stands still, which gives all lines the same time. Two lines mixed into each other
    // would not match.
    const std::regex whole(R"(\[24/03/05 06:07:08:009\] thread [0-3] line \d{3}\r)");
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        EXPECT_TRUE(std::regex_match(line, whole)) << line;
        ++count;
    }
    // Four threads with 200 lines each. The count finds lost lines, which the pattern cannot.
    EXPECT_EQ(count, 800);
}

}  // namespace
}  // namespace sx
