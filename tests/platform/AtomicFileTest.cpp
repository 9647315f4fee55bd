/*
 * Checks that replacing a file is all or nothing: the target holds either the old contents or the
 * new ones, with the asked permissions, and a write that fails cleans up its temporary file. The
 * new contents go to a temporary file in the same folder, which is then renamed over the target.
 * Failures are provoked at different points of that path, some in a child process so that limits
 * and sudden exits don't touch the test run. The rest covers temporaries left by a killed write:
 * which names count as one, and which entries may be removed.
 */
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "platform/SettingsDomain.h"
#include "tests/platform/ChildProcess.h"
#include "tests/support/TestSupport.h"

using namespace sx;
namespace fs = std::filesystem;

namespace {

std::span<const uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Sorted because a directory is iterated in no set order. Names with a leading dot, as the
// temporaries have, come before "file.plist".
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The mask drops the file type bits from st_mode and keeps the permission bits together with
// setuid, setgid and sticky.
mode_t permissionsOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// Dates the entry itself (not what a link points to) an hour back.
void makeAnHourOld(const fs::path& p) {
    // The first entry is the access time and the second the modification time; both are set to the
    // same moment.
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

class AtomicFileTest : public ::testing::Test {
protected:
    test::TempDir dir;
    fs::path target = dir / "file.plist";
};

}  // namespace

TEST_F(AtomicFileTest, ReplacesContentsWithExactlyTheAskedModeWhateverTheUmask) {
    // The cases run in order on one target, so the second and third replace an existing file. Mode
    // 0644 under umask 077 would come out as 0600 if the mode were left to the umask.
    struct Case {
        mode_t mode;
        mode_t umask;
        std::string contents;
    } cases[] = {
        {0600, 022, std::string(10000, 'a')},
        {0644, 077, "short"},  // shorter than before: nothing of the old file may remain
        {0600, 0, ""},
    };
    for (const auto& c : cases) {
        // The umask is process-wide, so it is restored before the assertion, which would leave the
        // test early on a failure.
        mode_t old = ::umask(c.umask);
        Error error;
        bool ok = writeFileAtomically(target, bytesOf(c.contents), &error, c.mode);
        ::umask(old);
        ASSERT_TRUE(ok) << error.failureReason();
        EXPECT_EQ(test::readFile(target), c.contents);
        EXPECT_EQ(permissionsOf(target), c.mode) << std::oct << c.mode;
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"file.plist"}) << "temporary left";
    }
}

TEST_F(AtomicFileTest, MissingFolderFailsWithTheSystemsReason) {
    Error error;
    EXPECT_FALSE(writeFileAtomically(dir / "absent" / "file.plist", bytesOf("x"), &error));
    EXPECT_EQ(error.domain, kAtomicFileErrorDomain);
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_EQ(error.failureReason(), std::strerror(ENOENT));
    EXPECT_FALSE(fs::exists(dir / "absent"));
}

TEST_F(AtomicFileTest, FailedRenameRemovesTheTemporaryFile) {
    // A folder in the target's place: everything succeeds up to the rename.
    fs::create_directory(target);
    // Besides failing the rename, the folder must keep what is in it: a writer that cleared the
    // way first would lose this file.
    test::writeFile(target / "inside", "keep");
    Error error;
    EXPECT_FALSE(writeFileAtomically(target, bytesOf("new"), &error));
    EXPECT_EQ(error.domain, kAtomicFileErrorDomain);
    EXPECT_FALSE(error.failureReason().empty());
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"file.plist"});
    EXPECT_EQ(test::readFile(target / "inside"), "keep");
}

TEST_F(AtomicFileTest, FailedWriteLeavesTheOldFileAndNoTemporary) {
    test::writeFile(target, "old contents");
    // A file-size limit makes the write itself fail half-way, as a full disk would.
    auto child = test::runInChild([&]() -> std::string {
        // Exceeding the limit raises SIGXFSZ, which by default kills the process. Ignored, it lets
        // the write fail with EFBIG, so the error path runs.
        std::signal(SIGXFSZ, SIG_IGN);
        // The 8192 bytes can't fit in 1024, so the failure comes after part of the data could be
        // written. The limit holds for the whole process, hence the child.
        rlimit limit{1024, 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return "setrlimit failed";
        Error error;
        std::string big(8192, 'n');
        if (writeFileAtomically(target, bytesOf(big), &error)) return "write succeeded";
        if (error.code != EFBIG) return "unexpected error " + std::to_string(error.code);
        return {};
    });
    ASSERT_EQ(child.exitCode, 0);
    EXPECT_EQ(child.report, "");
    EXPECT_EQ(test::readFile(target), "old contents");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"file.plist"});
}

TEST_F(AtomicFileTest, SymlinkIsReplacedNotFollowed) {
    fs::path elsewhere = dir / "elsewhere";
    test::writeFile(elsewhere, "untouched");
    fs::create_symlink(elsewhere, target);
    ASSERT_TRUE(writeFileAtomically(target, bytesOf("new")));
    // Both checks are needed, because is_regular_file follows links and would also be true for a
    // link to a regular file.
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_TRUE(fs::is_regular_file(target));
    EXPECT_EQ(test::readFile(target), "new");
    EXPECT_EQ(test::readFile(elsewhere), "untouched");
}

TEST_F(AtomicFileTest, ACrashBetweenWriteAndRenameLeavesTheOldFileWhole) {
    {
        // The scope ends this object before the child opens the same file, and what it stored is
        // the state that has to survive.
        SettingsDomain settings(target);
        ASSERT_TRUE(settings.set("name", "old"));
        ASSERT_TRUE(settings.set("count", 1));
    }
    const std::string before = test::readFile(target);

    auto child = test::runInChild([&]() -> std::string {
        // _exit skips destructors and exit handlers, so nothing tidies up the temporary file, much
        // as if the process had been killed. Exit code 1 tells the parent that the hook was
        // reached.
        setBeforeRenameHookForTesting([] { ::_exit(1); });
        SettingsDomain settings(target);
        (void)settings.set("name", std::string(5000, 'x'));
        return "the write finished without reaching the hook";
    });
    EXPECT_EQ(child.exitCode, 1) << child.report;

    EXPECT_EQ(test::readFile(target), before);
    // The killed write left its temporary file; the next open clears it
    // once it is old enough to belong to no running write.
    auto names = namesIn(dir.path());
    // Exactly the target and one temporary; the dot puts the temporary first.
    ASSERT_EQ(names.size(), 2u);
    const fs::path leftover = dir / names[0];
    EXPECT_EQ(names[1], "file.plist");
    makeAnHourOld(leftover);

    // Opening the domain both loads the old values and removes the aged leftover.
    SettingsDomain reread(target);
    EXPECT_FALSE(reread.loadError());
    EXPECT_EQ(reread.stringValue("name"), "old");
    EXPECT_EQ(reread.integerValue("count"), 1);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"file.plist"});
}

TEST_F(AtomicFileTest, OnlyLeftoversOfThisFileAreRemoved) {
    test::writeFile(target, "current");
    const fs::path elsewhere = dir / "elsewhere";
    test::writeFile(elsewhere, "not ours");
    struct Entry {
        std::string name;
        std::function<void(const fs::path&)> make;
        bool old;
        bool removed;
    };
    auto file = [](const fs::path& p) { test::writeFile(p, "half a write"); };
    // A removable name is a dot, the target's name, a dot, 16 lowercase hex digits and ".tmp". The
    // near misses break that pattern: another target, 17 digits, capitals, a "g", no leading dot,
    // a trailing "~". The link and the folder have matching names but are not regular files, so
    // they stay.
    const Entry entries[] = {
        {".file.plist.0123456789abcdef.tmp", file, true, true},
        {".file.plist.fedcba9876543210.tmp", file, true, true},
        // A write still running in another process keeps its file.
        {".file.plist.00000000000000aa.tmp", file, false, false},
        {".other.plist.0123456789abcdef.tmp", file, true, false},
        {".file.plist.0123456789abcdef0.tmp", file, true, false},
        {".file.plist.0123456789ABCDEF.tmp", file, true, false},
        {".file.plist.0123456789abcdeg.tmp", file, true, false},
        {"file.plist.0123456789abcdef.tmp", file, true, false},
        {".file.plist.0123456789abcdef.tmp~", file, true, false},
        {".file.plist.1111111111111111.tmp",
         [&](const fs::path& p) { fs::create_symlink(elsewhere, p); }, true, false},
        {".file.plist.2222222222222222.tmp", [](const fs::path& p) { fs::create_directory(p); },
         true, false},
    };
    for (const auto& e : entries) {
        e.make(dir / e.name);
        // Aged after it is made, since creating an entry gives it the current time.
        if (e.old) makeAnHourOld(dir / e.name);
    }

    EXPECT_EQ(removeLeftoverTemporaryFiles(target), 2u);
    for (const auto& e : entries) {
        // symlink_status looks at the entry itself, so the link is checked and not the file it
        // points to.
        EXPECT_EQ(fs::exists(fs::symlink_status(dir / e.name)), !e.removed) << e.name;
    }
    EXPECT_EQ(test::readFile(target), "current");
    EXPECT_EQ(test::readFile(elsewhere), "not ours");
    EXPECT_EQ(removeLeftoverTemporaryFiles(dir / "absent" / "file.plist"), 0u);
}

TEST(AtomicFileNames, ATemporaryNameGivesBackTheFileItWasWrittenFor) {
    struct Case {
        const char* name;
        std::optional<std::string> target;
    };
    // The leading dot and the tail of dot, 16 digits and ".tmp" are taken off, and the rest is the
    // target, dots included. So "..hidden" with its tail gives ".hidden", while three dots before
    // the digits leave "." and two leave nothing, neither of which can name a file.
    const Case cases[] = {
        {".file.plist.0123456789abcdef.tmp", "file.plist"},
        {".2024-01-02.scribbix.fedcba9876543210.tmp", "2024-01-02.scribbix"},
        {"..hidden.0123456789abcdef.tmp", ".hidden"},
        {"...0123456789abcdef.tmp", std::nullopt},
        {"..0123456789abcdef.tmp", std::nullopt},
        {".file.plist.0123456789ABCDEF.tmp", std::nullopt},
        {".file.plist.0123456789abcde.tmp", std::nullopt},
        {"file.plist.0123456789abcdef.tmp", std::nullopt},
        {".file.plist.0123456789abcdef.tmp~", std::nullopt},
        {".file.plist-0123456789abcdef.tmp", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(targetOfTemporaryName(c.name), c.target) << c.name;
}
