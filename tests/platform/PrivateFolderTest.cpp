// Private folders: what open accepts, that everything after goes through the
// checked folder and never through a link, bounded reads, removals, the
// folders made on the way, and that every failure is reported.

#include "platform/PrivateFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>

#include "tests/support/TestSupport.h"
#include "tests/support/WarningCapture.h"

namespace fs = std::filesystem;

namespace sx {
namespace {

using test::readFile;
using test::TempDir;
using test::WarningCapture;
using test::writeFile;

// Uses lstat so that a link is described itself, not its target. The mask drops the file type and
// keeps the permission and special bits. A missing path gives 0, which no expected mode here
// equals.
mode_t modeOf(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Hidden entries are listed too, so a leftover temporary file shows whatever its name.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The umask belongs to the whole process, so it must be put back even when a test leaves early.
// Setting it is also what returns the old value.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }

private:
    mode_t old_;
};

class PrivateFolderTest : public ::testing::Test {
protected:
    // Declared first, because the two paths below are built from it.
    TempDir dir_;
    const fs::path folder_ = dir_ / "private";
    const fs::path elsewhere_ = dir_ / "elsewhere";
    WarningCapture warnings_;

    void SetUp() override {
        fs::create_directory(folder_);
        fs::create_directory(elsewhere_);
    }
    // Throws because a gtest ASSERT can only be used in a function returning void; gtest reports
    // the exception as a failure of the test.
    PrivateFolder open() {
        auto folder = PrivateFolder::open(folder_);
        if (!folder) throw std::runtime_error("the test's folder does not open");
        return std::move(*folder);
    }
};

TEST_F(PrivateFolderTest, OpensOnlyARealFolderOfTheUsersAndMakesIt0700) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& at, const fs::path& elsewhere)> make;
        const char* refusal;  // nullptr when it opens
        bool needsRoot = false;
    };
    const Case cases[] = {
        {"a private folder", [](auto& at, auto&) { fs::create_directory(at); }, nullptr},
        {"a folder others can reach",
         [](auto& at, auto&) {
             fs::create_directory(at);
             fs::permissions(at, fs::perms(0755));
         },
         nullptr},
        {"a folder the owner cannot write",
         [](auto& at, auto&) {
             fs::create_directory(at);
             fs::permissions(at, fs::perms(0500));
         },
         nullptr},
        {"nothing", [](auto&, auto&) {}, "it does not exist"},
        {"a file", [](auto& at, auto&) { writeFile(at, "x"); }, "it is not a folder"},
        {"a link to a folder",
         [](auto& at, auto& elsewhere) { fs::create_directory_symlink(elsewhere, at); },
         "it is a symbolic link"},
        {"a dangling link", [](auto& at, auto&) { fs::create_directory_symlink("nowhere", at); },
         "it is a symbolic link"},
        {"another user's folder",
         [](auto& at, auto&) {
             fs::create_directory(at);
             // This case runs only as root, so any owner other than 0 makes it another user's
             // folder.
             if (::chown(at.c_str(), 65534, 65534) != 0) throw std::runtime_error("chown");
         },
         "it belongs to another user", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0) continue;  // only root can give a folder away
        // A path for each case, so nothing made by one can affect the next.
        const fs::path at = dir_ / ("case" + std::to_string(n++));
        // Set again for each case, so that a mode change made through a link would show as 0700 in
        // the last check.
        fs::permissions(elsewhere_, fs::perms(0755));
        c.make(at, elsewhere_);
        warnings_.clear();
        Error error;
        auto folder = PrivateFolder::open(at, &error);
        if (!c.refusal) {
            ASSERT_TRUE(folder);
            // The modes 0755 and 0500 must both end here: access for others is taken away and the
            // owner's write permission is added.
            EXPECT_EQ(modeOf(at), 0700u);
            EXPECT_TRUE(warnings_.lines().empty());
            EXPECT_TRUE(folder->writeFile("f", bytesOf("x")));
            continue;
        }
        EXPECT_FALSE(folder);
        EXPECT_EQ(error.domain, kPrivateFolderErrorDomain);
        // The same reason must reach both the caller's error and the log, and the log must also
        // name the path.
        EXPECT_EQ(error.failureReason(), c.refusal);
        ASSERT_EQ(warnings_.lines().size(), 1u);
        EXPECT_TRUE(warnings_.contains(at.string()));
        EXPECT_TRUE(warnings_.contains(c.refusal));
        EXPECT_EQ(modeOf(elsewhere_), 0755u) << "what a link points to is not touched";
    }
}

// The folder is checked at open; a swap afterwards cannot redirect anything.
TEST_F(PrivateFolderTest, EverythingGoesToTheCheckedFolderWhereverItIsNow) {
    PrivateFolder folder = open();
    // Both folders get a file of this name with different contents, so a read or removal through
    // the path instead of the opened folder would be noticed.
    writeFile(folder_ / "old", "old");
    fs::rename(folder_, dir_ / "moved");
    fs::create_directory_symlink(elsewhere_, folder_);
    writeFile(elsewhere_ / "old", "theirs");

    ASSERT_TRUE(folder.writeFile("new", bytesOf("mine")));
    EXPECT_EQ(readFile(dir_ / "moved" / "new"), "mine");
    EXPECT_EQ(folder.readFile("old", 100), bytesOf("old"));
    // The old file and the new one.
    EXPECT_EQ(folder.regularFileNames().size(), 2u);
    ASSERT_TRUE(folder.removeFile("old"));
    EXPECT_FALSE(fs::exists(dir_ / "moved" / "old"));

    // Neither the write nor the removal reached the folder that the old path now leads to.
    EXPECT_EQ(namesIn(elsewhere_), std::set<std::string>{"old"});
    EXPECT_EQ(readFile(elsewhere_ / "old"), "theirs");
    EXPECT_TRUE(warnings_.lines().empty());
}

TEST_F(PrivateFolderTest, ReadsAreBoundedAndNeverFollowLinks) {
    writeFile(folder_ / "file", "12345");
    // Small enough for the bound used below, so only being behind a link can be the reason to
    // refuse it.
    writeFile(elsewhere_ / "target", "12345");
    fs::create_symlink(elsewhere_ / "target", folder_ / "link");
    fs::create_directory(folder_ / "folder");
    // Opening a pipe for reading normally waits for a writer, and none ever comes here.
    ASSERT_EQ(::mkfifo((folder_ / "pipe").c_str(), 0600), 0);
    PrivateFolder folder = open();

    struct Case {
        const char* name;
        // The bound is inclusive and never cuts a file short: five bytes are read within 5, and
        // within 4 they are refused as a whole.
        size_t bound;
        // Empty both for a missing file and for a refused one; only the warning tells them apart.
        std::optional<std::string> bytes;
        const char* warning;  // nullptr: none
    };
    const Case cases[] = {
        {"file", 5, "12345", nullptr},
        {"missing", 5, std::nullopt, nullptr},  // not there is an answer, not a failure
        {"file", 4, std::nullopt, "larger than 4 bytes"},
        {"link", 5, std::nullopt, "it is a symbolic link"},
        {"folder", 5, std::nullopt, "it is not a regular file"},
        {"pipe", 5, std::nullopt, "it is not a regular file"},  // and the open does not wait
        {"../elsewhere/target", 5, std::nullopt, "not a plain file name"},
        {"..", 5, std::nullopt, "not a plain file name"},
        {"", 5, std::nullopt, "not a plain file name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " within " + std::to_string(c.bound));
        warnings_.clear();
        const auto bytes = folder.readFile(c.name, c.bound);
        EXPECT_EQ(bytes, c.bytes ? std::optional(bytesOf(*c.bytes)) : std::nullopt);
        if (c.warning) {
            EXPECT_EQ(warnings_.lines().size(), 1u);
            EXPECT_TRUE(warnings_.contains(c.warning)) << testing::PrintToString(warnings_.lines());
        } else {
            EXPECT_TRUE(warnings_.lines().empty()) << testing::PrintToString(warnings_.lines());
        }
    }
    // The link is left out although it points to a regular file.
    EXPECT_EQ(folder.regularFileNames(), std::vector<std::string>{"file"});
}

TEST_F(PrivateFolderTest, RemovalTakesLinksNotWhatTheyPointTo) {
    writeFile(elsewhere_ / "keep", "precious");
    fs::create_symlink(elsewhere_ / "keep", folder_ / "file-link");
    fs::create_directory_symlink(elsewhere_, folder_ / "folder-link");
    fs::create_directories(folder_ / "sub" / "deeper");
    writeFile(folder_ / "sub" / "deeper" / "f", "x");
    // A link below the top level too, so the recursive removal is tested for following links and
    // not just its first step.
    fs::create_directory_symlink(elsewhere_, folder_ / "sub" / "link");
    PrivateFolder folder = open();

    EXPECT_TRUE(folder.removeFile("file-link"));
    // A plain exists would follow the link; symlink_status looks at the entry itself.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder_ / "file-link")));
    EXPECT_TRUE(folder.removeFile("no-such-file")) << "gone either way";
    EXPECT_TRUE(warnings_.lines().empty());
    EXPECT_FALSE(folder.removeFile("sub"));
    EXPECT_TRUE(warnings_.contains("it is a folder"));
    EXPECT_FALSE(folder.removeFile("../elsewhere/keep"));
    EXPECT_TRUE(warnings_.contains("not a plain file name"));

    // The two refusals above left warnings, which would spoil the final check.
    warnings_.clear();
    // Empties the folder but keeps it, unlike removeWithContents below, which takes the folder
    // too.
    ASSERT_TRUE(folder.removeContents());
    EXPECT_TRUE(fs::is_empty(folder_));
    ASSERT_TRUE(folder.removeWithContents());
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder_)));
    // Three links led to this file or its folder, so following any one of them would have lost it.
    EXPECT_EQ(readFile(elsewhere_ / "keep"), "precious");
    EXPECT_TRUE(warnings_.lines().empty());
}

TEST_F(PrivateFolderTest, ASecondNameNeverReplacesAnEntryNorFollowsALink) {
    writeFile(folder_ / "a", "first");
    writeFile(folder_ / "taken", "kept");
    writeFile(elsewhere_ / "keep", "precious");
    fs::create_symlink(elsewhere_ / "keep", folder_ / "link");
    PrivateFolder folder = open();

    ASSERT_TRUE(folder.linkFile("a", "b"));
    EXPECT_EQ(readFile(folder_ / "b"), "first");
    // True only when both names lead to the same file, so a copy with equal contents would not
    // pass.
    EXPECT_TRUE(fs::equivalent(folder_ / "a", folder_ / "b"));
    EXPECT_TRUE(warnings_.lines().empty());

    EXPECT_FALSE(folder.linkFile("a", "taken"));
    EXPECT_EQ(readFile(folder_ / "taken"), "kept");
    EXPECT_TRUE(warnings_.contains("taken"));

    ASSERT_TRUE(folder.linkFile("link", "link2"));
    EXPECT_TRUE(fs::is_symlink(folder_ / "link2")) << "the link itself, not what it points to";
    EXPECT_FALSE(folder.linkFile("a", "../elsewhere/a"));
    EXPECT_FALSE(fs::exists(elsewhere_ / "a"));
}

TEST_F(PrivateFolderTest, AFolderMovedAwayIsEmptiedButNotRemovedFromItsNewPlace) {
    writeFile(folder_ / "f", "x");
    PrivateFolder folder = open();
    fs::rename(folder_, dir_ / "moved");
    fs::create_directory(folder_);  // another folder under the old name
    writeFile(folder_ / "other", "y");

    // The opened folder is emptied where it is now, but the old path no longer leads to it, so the
    // call reports failure and leaves the other folder alone.
    EXPECT_FALSE(folder.removeWithContents());
    EXPECT_TRUE(warnings_.contains("its path names another thing now"));
    EXPECT_TRUE(fs::is_empty(dir_ / "moved"));
    EXPECT_EQ(readFile(folder_ / "other"), "y");
}

// Removal follows nesting only so far; what is left is reported, not dropped.
TEST_F(PrivateFolderTest, NestingBeyondTheLimitIsLeftAndReported) {
    fs::path deep = folder_;
    // The loop includes its upper end and so makes two levels more than the limit: a limit of 3
    // would give five nested folders.
    for (int i = 0; i <= PrivateFolder::kMaxRemovalDepth + 1; ++i) deep /= "d";
    fs::create_directories(deep);
    writeFile(folder_ / "top", "x");
    PrivateFolder folder = open();

    Error error;
    EXPECT_FALSE(folder.removeContents(&error));
    // Hitting the limit in one branch must not stop the removal of the other entries.
    EXPECT_FALSE(fs::exists(folder_ / "top"));
    EXPECT_TRUE(fs::exists(deep)) << "nothing deeper than the limit is touched";
    ASSERT_EQ(warnings_.lines().size(), 1u);
    EXPECT_TRUE(warnings_.contains("nested too deep"));
    // The whole nested chain counts as one item, not one for each level.
    EXPECT_TRUE(warnings_.contains("1 item(s) left"));
    EXPECT_EQ(error.domain, kPrivateFolderErrorDomain);
}

// A write whose name is taken by a folder fails at the rename, for root too.
TEST_F(PrivateFolderTest, AFailedWriteIsReportedAndLeavesNoTrace) {
    fs::create_directory(folder_ / "taken");
    writeFile(folder_ / "taken" / "inside", "keep");
    PrivateFolder folder = open();

    Error error;
    EXPECT_FALSE(folder.writeFile("taken", bytesOf("new"), &error));
    EXPECT_EQ(error.domain, kPrivateFolderErrorDomain);
    // The code is the system's own from renaming a file onto a folder, passed on unchanged.
    EXPECT_EQ(error.code, EISDIR);
    EXPECT_EQ(error.stringValue("NSFilePath"), (folder_ / "taken").string());
    ASSERT_EQ(warnings_.lines().size(), 1u);
    EXPECT_TRUE(warnings_.contains((folder_ / "taken").string()));
    EXPECT_EQ(namesIn(folder_), std::set<std::string>{"taken"}) << "no temporary file is left";
    EXPECT_EQ(readFile(folder_ / "taken" / "inside"), "keep");
    EXPECT_FALSE(folder.writeFile("a/b", bytesOf("x")));
    // A name with a slash is refused, and no folder is made for it.
    EXPECT_FALSE(fs::exists(folder_ / "a"));
}

TEST(MakePrivateFolders, EveryFolderMadeIs0700WhateverTheUmask) {
    // The last mask is the hard one: 0700 without 0577 leaves 0200, a folder its owner can write
    // but not enter, so mkdir's mode alone would not do.
    for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(0577)}) {
        SCOPED_TRACE(::testing::Message() << "umask 0" << std::oct << mask);
        TempDir dir;
        fs::create_directory(dir / "shared");
        // Set explicitly, as the mode given at creation depends on the umask the tests were
        // started with.
        fs::permissions(dir / "shared", fs::perms(0755));
        // Declared outside the block so that the old umask is back before anything is checked.
        int result;
        {
            ScopedUmask umask(mask);
            result = makePrivateFolders(dir / "shared" / "a" / "b");
        }
        ASSERT_EQ(result, 0);
        EXPECT_EQ(modeOf(dir / "shared" / "a"), 0700u);
        EXPECT_EQ(modeOf(dir / "shared" / "a" / "b"), 0700u);
        EXPECT_EQ(modeOf(dir / "shared"), 0755u) << "a folder that was there stays as it was";
        // Repeating the call when every folder exists is a success too.
        EXPECT_EQ(makePrivateFolders(dir / "shared" / "a" / "b"), 0);
    }
}

TEST(MakePrivateFolders, AFileInTheWayIsReported) {
    TempDir dir;
    writeFile(dir / "file", "x");
    WarningCapture warnings;
    // The result is an errno value, with 0 for success.
    EXPECT_EQ(makePrivateFolders(dir / "file" / "below"), ENOTDIR);
    EXPECT_EQ(warnings.lines().size(), 1u);
    EXPECT_TRUE(warnings.contains((dir / "file").string()));
    // Something other than a folder at the path itself is left to open() to refuse.
    EXPECT_EQ(makePrivateFolders(dir / "file"), 0);
    EXPECT_TRUE(fs::is_regular_file(dir / "file"));
}

}  // namespace
}  // namespace sx
