// Append-only files: writes land at the end, new files are private, and
// nothing is opened through a link or as anything but a regular file.

#include "platform/AppendFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/TestSupport.h"
#include "tests/support/WarningCapture.h"

namespace fs = std::filesystem;

namespace sx {
namespace {

using test::readFile;
using test::TempDir;
using test::WarningCapture;
using test::writeFile;

// Files are opened by name inside an already opened folder, here "logs", so the tests can place
// things both inside it and beside it.
class AppendFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(dir_ / "logs");
        folder_ = PrivateFolder::open(dir_ / "logs");
        ASSERT_TRUE(folder_);
    }
    TempDir dir_;
    std::optional<PrivateFolder> folder_;
    WarningCapture warnings_;
};

TEST_F(AppendFileTest, AppendsLandAtTheEndAfterOtherWriters) {
    // With a umask of 0 nothing is masked off, so the owner-only permissions must come from the
    // open itself. The mask belongs to the whole process and is put back at once.
    const mode_t old = ::umask(0);
    auto first = AppendFile::open(*folder_, "log.txt");
    ::umask(old);
    ASSERT_TRUE(first);
    EXPECT_EQ(fs::status(dir_ / "logs" / "log.txt").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);

    ASSERT_TRUE(first->append("one\n"));
    auto second = AppendFile::open(*folder_, "log.txt");
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->append("two\n"));
    // The first handle writes after the second has grown the file. Continuing at its own old
    // position 4 would overwrite "two"; landing at the end gives 4 + 4 + 6 = 14 bytes.
    ASSERT_TRUE(first->append("three\n"));
    EXPECT_EQ(first->size(), 14u);
    EXPECT_TRUE(first->close());
    EXPECT_EQ(first->descriptor(), -1);
    EXPECT_EQ(first->size(), std::nullopt);
    EXPECT_EQ(readFile(dir_ / "logs" / "log.txt"), "one\ntwo\nthree\n");
    EXPECT_TRUE(warnings_.lines().empty());

    // A closed file takes nothing more, and says so.
    EXPECT_FALSE(first->append("lost\n"));
    EXPECT_TRUE(warnings_.contains("it is closed"));
}

TEST_F(AppendFileTest, OnlyARegularFileOpens) {
    // Lies outside the folder; both the link and the "../target" name lead to it.
    writeFile(dir_ / "target", "theirs");
    fs::create_symlink(dir_ / "target", dir_ / "logs" / "link");
    fs::create_directory(dir_ / "logs" / "folder");
    ASSERT_EQ(::mkfifo((dir_ / "logs" / "pipe").c_str(), 0600), 0);
    struct Case {
        const char* name;
        const char* warning;
    };
    const Case cases[] = {
        {"link", "it is a symbolic link"},
        {"folder", "Is a directory"},
        {"pipe", "it is not a regular file"},  // and the open does not wait for a reader
        {"../target", "not a plain file name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the count of one warning below belongs to this open alone.
        warnings_.clear();
        Error error;
        EXPECT_FALSE(AppendFile::open(*folder_, c.name, &error));
        EXPECT_EQ(error.domain, kPrivateFolderErrorDomain);
        EXPECT_EQ(warnings_.lines().size(), 1u);
        EXPECT_TRUE(warnings_.contains(c.warning)) << testing::PrintToString(warnings_.lines());
    }
    EXPECT_EQ(readFile(dir_ / "target"), "theirs");
}

}  // namespace
}  // namespace sx
