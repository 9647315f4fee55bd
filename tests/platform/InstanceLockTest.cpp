// The lock a running program holds: one holder at a time, released with its
// holder (also for a child the holder started), and nothing that is not a
// regular file of the user's at its name is used or touched.

#include "platform/InstanceLock.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/TestSupport.h"
#include "tests/support/WarningCapture.h"

namespace fs = std::filesystem;

namespace sx {
namespace {

using Outcome = InstanceLock::Outcome;

class InstanceLockTest : public ::testing::Test {
protected:
    InstanceLock::Attempt take() { return InstanceLock::tryTake(dir.path(), "program.lock"); }

    test::TempDir dir;
    fs::path file = dir / "program.lock";
};

TEST_F(InstanceLockTest, OneHolderAtATime) {
    auto first = take();
    ASSERT_EQ(first.outcome, Outcome::Taken);
    struct stat st {};
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Another open of the file, even in this process, finds it held.
    Error error;
    const auto second = InstanceLock::tryTake(dir.path(), "program.lock", &error);
    EXPECT_EQ(second.outcome, Outcome::HeldElsewhere);
    EXPECT_FALSE(second.lock);
    EXPECT_EQ(error.domain, kInstanceLockErrorDomain);

    first.lock.reset();
    EXPECT_EQ(take().outcome, Outcome::Taken);
    // The file stays: removing it could let two holders lock two files.
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(InstanceLockTest, AChildOfTheHolderDoesNotKeepIt) {
    auto held = take();
    ASSERT_EQ(held.outcome, Outcome::Taken);
    QProcess child;
    child.start("sleep", {"30"});
    ASSERT_TRUE(child.waitForStarted(5000));
    held.lock.reset();
    EXPECT_EQ(take().outcome, Outcome::Taken) << "the child inherited the lock";
    child.kill();
    child.waitForFinished(5000);
}

// Whatever else is found at the lock's name, or instead of its folder, is
// refused, reported and left as it was.
struct Planted {
    const char* name;
    std::function<void(const fs::path& dir, const fs::path& file, const fs::path& target)> plant;
    const char* reason;
};

class InstanceLockPlanted : public InstanceLockTest,
                            public ::testing::WithParamInterface<Planted> {};

TEST_P(InstanceLockPlanted, IsRefusedAndLeftAlone) {
    const fs::path target = dir / "target";
    test::writeFile(target, "keep");
    GetParam().plant(dir.path(), file, target);
    test::WarningCapture warnings;
    Error error;
    const auto attempt = InstanceLock::tryTake(dir.path(), "program.lock", &error);
    EXPECT_EQ(attempt.outcome, Outcome::Failed);
    EXPECT_FALSE(attempt.lock);
    EXPECT_NE(error.localizedDescription().find(GetParam().reason), std::string::npos)
        << error.localizedDescription();
    EXPECT_TRUE(warnings.contains("InstanceLock: cannot lock"));
    EXPECT_EQ(test::readFile(target), "keep");
}

INSTANTIATE_TEST_SUITE_P(
    Things, InstanceLockPlanted,
    ::testing::Values(Planted{"LinkToAFile",
                              [](const fs::path&, const fs::path& file, const fs::path& target) {
                                  fs::create_symlink(target, file);
                              },
                              "symbolic link"},
                      Planted{"DanglingLink",
                              [](const fs::path& dir, const fs::path& file, const fs::path&) {
                                  fs::create_symlink(dir / "nothing", file);
                              },
                              "symbolic link"},
                      Planted{"Fifo",
                              [](const fs::path&, const fs::path& file, const fs::path&) {
                                  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
                              },
                              "not a regular file"},
                      Planted{"Folder",
                              [](const fs::path&, const fs::path& file, const fs::path&) {
                                  fs::create_directory(file);
                              },
                              "Is a directory"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstanceLockTest, AFolderThatIsALinkIsRefused) {
    fs::create_directory(dir / "real");
    fs::create_directory_symlink(dir / "real", dir / "link");
    test::WarningCapture warnings;
    EXPECT_EQ(InstanceLock::tryTake(dir / "link", "program.lock").outcome, Outcome::Failed);
    EXPECT_FALSE(fs::exists(dir / "real" / "program.lock"));
}

TEST_F(InstanceLockTest, OnlyAPlainNameIsTaken) {
    test::WarningCapture warnings;
    for (const char* name : {"", ".", "..", "../program.lock", "a/b"})
        EXPECT_EQ(InstanceLock::tryTake(dir.path(), name).outcome, Outcome::Failed) << name;
}

}  // namespace
}  // namespace sx
