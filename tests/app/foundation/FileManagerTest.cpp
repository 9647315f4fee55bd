/*
 * Tests the file helpers for free space, file sizes, removal, copying, moving and folder creation
 * on real temporary folders. Failures are checked in three places: the return value, the Error
 * passed in and the captured warnings, since failed changes are logged while mere questions stay
 * silent. The space test needs two volumes with clearly different free space and skips itself
 * otherwise.
 */
#include "app/foundation/Extension/FileManager+Additions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "app/foundation/Extension/Error+Scribbix.h"
#include "tests/support/OtherVolume.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WarningCapture.h"

namespace fs = std::filesystem;

namespace sx {
namespace {

using test::readFile;
using test::TempDir;
using test::WarningCapture;
using test::writeFile;

using test::deviceOf;
using test::kFreeSpaceSlack;
using test::OtherVolume;
using test::volumeFree;

// The volumes' own free space is the platform's to measure
// (tests/platform/FileOperationsTest.cpp); here the judgement of a size.
TEST_F(OtherVolume, SpaceIsJudgedOnTheVolumeReceivingTheFile) {
    // None of these folders exist yet, so the space has to be judged on the volume that would
    // receive them.
    const fs::path onShm = shm_ / "not" / "yet" / "movie.mov";
    const fs::path onTmp = tmp_ / "not-yet" / "movie.mov";
    const uint64_t shmFree = volumeFree("/dev/shm");
    const uint64_t tmpFree = volumeFree(tmp_.path());
    // Halving before adding gives the midpoint without overflowing the sum.
    const uint64_t between = (std::min(shmFree, tmpFree) / 2) + (std::max(shmFree, tmpFree) / 2);
    // The midpoint lies half the difference from either volume's free space. A difference of four
    // slacks leaves two on each side, so other programs writing meanwhile do not easily turn the
    // answer round.
    if (std::max(shmFree, tmpFree) - std::min(shmFree, tmpFree) < 4 * kFreeSpaceSlack)
        GTEST_SKIP() << "the two volumes have about the same free space";
    const fs::path bigger = shmFree > tmpFree ? onShm : onTmp;
    const fs::path smaller = shmFree > tmpFree ? onTmp : onShm;
    EXPECT_TRUE(hasEnoughDiskSpaceWithSize(between, bigger));
    EXPECT_FALSE(hasEnoughDiskSpaceWithSize(between, smaller));
}

TEST(FileManager, DiskSpaceQuestionsWithoutAnAnswer) {
    EXPECT_EQ(diskFreeSizeWithPath(""), 0u);
    // Nothing needs no room, so a size of 0 fits even where the folder does not exist.
    EXPECT_TRUE(hasEnoughDiskSpaceWithSize(0, "/sx-no-such-folder"));
    TempDir dir;
    // No volume can have this much free; an addition on top of the size would wrap round to a
    // small number and wrongly fit.
    EXPECT_FALSE(hasEnoughDiskSpaceWithSize(UINT64_MAX, dir.path()));
}

TEST(FileManager, FileSizes) {
    TempDir dir;
    writeFile(dir / "five.bin", "12345");
    EXPECT_EQ(fileSizeWithPath(dir / "five.bin"), 5u);

    WarningCapture warnings;
    Error error;
    EXPECT_EQ(fileSizeWithPath(dir / "missing.bin", &error), 0u);
    EXPECT_EQ(error.domain, kPOSIXErrorDomain);
    EXPECT_EQ(error.code, ENOENT);
    // A folder has no file size and gives 0 as well.
    EXPECT_EQ(fileSizeWithPath(dir.path()), 0u);
    EXPECT_TRUE(warnings.lines().empty()) << "a question changes nothing and logs nothing";
}

TEST(FileManager, RemovingNeverFollowsLinks) {
    TempDir dir;
    fs::create_directories(dir / "keep");
    writeFile(dir / "keep" / "precious.txt", "mine");
    fs::create_directories(dir / "box" / "sub");
    writeFile(dir / "box" / "a.txt", "a");
    writeFile(dir / "box" / "sub" / "b.txt", "b");
    // The link sits inside the folder to be emptied and points outside it. Following it would
    // delete precious.txt, so the link itself has to go and its target stay.
    fs::create_directory_symlink(dir / "keep", dir / "box" / "link");

    Error error;
    ASSERT_TRUE(removeContentsAtPath(dir / "box", &error)) << alertMessage(error);
    // The contents are removed, but the folder remains.
    EXPECT_TRUE(fs::is_directory(dir / "box"));
    EXPECT_TRUE(fs::is_empty(dir / "box"));
    EXPECT_EQ(readFile(dir / "keep" / "precious.txt"), "mine");

    // An empty folder is fine; a missing one is not, and the log says so.
    WarningCapture warnings;
    EXPECT_TRUE(removeContentsAtPath(dir / "box"));
    EXPECT_TRUE(warnings.lines().empty());
    EXPECT_FALSE(removeContentsAtPath(dir / "none", &error));
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_EQ(warnings.count((dir / "none").string()), 1u);

    fs::create_directory_symlink(dir / "keep", dir / "link2");
    EXPECT_TRUE(removeItemAtPath(dir / "link2"));
    EXPECT_EQ(readFile(dir / "keep" / "precious.txt"), "mine");
    // The link is gone after the first call, so removing it again fails and is logged once.
    EXPECT_FALSE(removeItemAtPath(dir / "link2", &error));
    EXPECT_EQ(warnings.count((dir / "link2").string()), 1u);
}

TEST(FileManager, CopyAndMoveNeverReplaceTheDestination) {
    TempDir dir;
    fs::create_directories(dir / "src" / "inner");
    writeFile(dir / "src" / "inner" / "a.txt", "new");
    fs::create_directories(dir / "dst");
    writeFile(dir / "dst" / "old.txt", "old");

    Error error;
    WarningCapture warnings;
    // The destination is an existing folder with other contents, where a careless recursive copy
    // would add "inner" to it.
    EXPECT_FALSE(copyItemAtPath(dir / "src", dir / "dst", &error));
    EXPECT_EQ(error.code, EEXIST);
    // The error names the destination, the path that stands in the way, and not the source.
    EXPECT_EQ(error.stringValue("NSFilePath"), (dir / "dst").string());
    EXPECT_FALSE(fs::exists(dir / "dst" / "inner"));  // no merge
    EXPECT_FALSE(moveItemAtPath(dir / "src", dir / "dst", &error));
    EXPECT_EQ(error.code, EEXIST);
    EXPECT_EQ(error.stringValue("NSFilePath"), (dir / "dst").string());
    EXPECT_EQ(readFile(dir / "dst" / "old.txt"), "old");
    // The count of two is one refused copy plus one refused move.
    EXPECT_EQ(warnings.count((dir / "dst").string()), 2u) << "each refusal is logged once";

    ASSERT_TRUE(copyItemAtPath(dir / "src", dir / "copy"));
    EXPECT_EQ(readFile(dir / "copy" / "inner" / "a.txt"), "new");
    ASSERT_TRUE(moveItemAtPath(dir / "src", dir / "moved"));
    EXPECT_FALSE(fs::exists(dir / "src"));
    // The move above took the source away, so the missing source is now the cause of the failure.
    EXPECT_FALSE(copyItemAtPath(dir / "src", dir / "again", &error));
    EXPECT_EQ(error.code, ENOENT);

    ASSERT_TRUE(createDirectoryAtPath(dir / "x" / "y" / "z"));
    // Missing parents are created, and a folder that already exists counts as success.
    EXPECT_TRUE(createDirectoryAtPath(dir / "x" / "y" / "z"));
    // A regular file stands in the middle of the path, so no folder can be made below it.
    EXPECT_FALSE(createDirectoryAtPath(dir / "dst" / "old.txt" / "below", &error));
    EXPECT_EQ(error.domain, kPOSIXErrorDomain);
}

}  // namespace
}  // namespace sx
