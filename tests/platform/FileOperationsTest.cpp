// Moves and measures: free space of the volume that would receive a file,
// folder sizes that never follow a link, and moves that never replace.

#include "platform/FileOperations.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <string>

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

// lstat gives a link's own size instead of its target's. A path that cannot be read counts as 0.
uint64_t ownSize(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

// No answer becomes 0, so a failed lookup shows up as a wrong number in EXPECT_NEAR, which
// compares doubles.
double freeBytes(const fs::path& p) {
    return double(availableBytesForPath(p).value_or(0));
}

TEST_F(OtherVolume, FreeSpaceIsThatOfTheVolumeReceivingTheFile) {
    // None of the folders below the volume's root exist, so the answer has to come from the
    // nearest one that does. The slack allows for other programs writing between the two readings.
    EXPECT_NEAR(freeBytes(shm_ / "not" / "yet" / "movie.mov"), double(volumeFree("/dev/shm")),
                kFreeSpaceSlack);
    EXPECT_NEAR(freeBytes(tmp_ / "not-yet" / "movie.mov"), double(volumeFree(tmp_.path())),
                kFreeSpaceSlack);
}

TEST_F(OtherVolume, MoveCrossesVolumesAndKeepsTheContent) {
    fs::create_directories(shm_ / "folder" / "inner");
    writeFile(shm_ / "folder" / "inner" / "a.txt", "alpha");
    fs::create_symlink("inner/a.txt", shm_ / "folder" / "link");
    // A rename cannot cross file systems, so the tree has to be copied and its source removed.
    // That is why the content, the link and the source's absence are each checked.
    const MoveResult moved = moveItem(shm_ / "folder", tmp_ / "moved");
    ASSERT_TRUE(moved) << moved.error.message();
    EXPECT_EQ(readFile(tmp_ / "moved" / "inner" / "a.txt"), "alpha");
    EXPECT_EQ(fs::read_symlink(tmp_ / "moved" / "link"), "inner/a.txt") << "links stay links";
    EXPECT_FALSE(fs::exists(shm_ / "folder"));

    // Across volumes too, what is at the destination stays.
    fs::create_directory(shm_ / "again");
    WarningCapture warnings;
    const MoveResult refused = moveItem(shm_ / "again", tmp_ / "moved");
    EXPECT_EQ(refused.error, std::errc::file_exists);
    EXPECT_EQ(refused.failing, tmp_ / "moved");
    EXPECT_EQ(readFile(tmp_ / "moved" / "inner" / "a.txt"), "alpha");
    // A refused move must leave its source whole, since nothing arrived on the other side.
    EXPECT_TRUE(fs::is_directory(shm_ / "again"));
    EXPECT_EQ(warnings.lines().size(), 1u);
}

TEST(FileOperations, FreeSpaceSearchClimbsToTheNearestFolderAndEndsAtTheRoot) {
    // Absolute: climbs to "/"; relative: from the working folder; both end.
    EXPECT_NEAR(freeBytes("/sx-no-such-folder/a/b/c.mov"), double(volumeFree("/")),
                kFreeSpaceSlack);
    EXPECT_NEAR(freeBytes("sx-no-such-folder/a/b.mov"), double(volumeFree(fs::current_path())),
                kFreeSpaceSlack);
    // An empty path gives no value, unlike a relative one, which is measured from the working
    // folder.
    EXPECT_EQ(availableBytesForPath(""), std::nullopt);

    // A file's path counts as its folder's.
    TempDir dir;
    writeFile(dir / "f.bin", "x");
    EXPECT_NEAR(freeBytes(dir / "f.bin"), double(volumeFree(dir.path())), kFreeSpaceSlack);
}

TEST(FileOperations, FolderSizesCountLinksAsThemselves) {
    TempDir dir;
    fs::create_directories(dir / "tree" / "sub");
    writeFile(dir / "tree" / "ten.bin", std::string(10, 'a'));
    writeFile(dir / "tree" / "sub" / "twenty.bin", std::string(20, 'b'));
    // Large things the tree points at must not count.
    fs::create_directory(dir / "big");
    writeFile(dir / "big" / "huge.bin", std::string(1 << 20, 'c'));
    fs::create_directory_symlink(dir / "big", dir / "tree" / "folder-link");
    fs::create_symlink(dir / "big" / "huge.bin", dir / "tree" / "file-link");

    // The two files give 10 + 20 bytes; the inner folder and both links add their own sizes. The
    // top folder is not part of the sum.
    const uint64_t expected = 30u + ownSize(dir / "tree" / "sub") +
                              ownSize(dir / "tree" / "folder-link") +
                              ownSize(dir / "tree" / "file-link");
    EXPECT_EQ(sizeOfItemsBelow(dir / "tree"), expected);
    // Guards the expectation itself: following either link in ownSize or the sum could hide behind
    // equal mistakes, but the 1 MB file is far above this bound of 16,384 bytes.
    EXPECT_LT(expected, 4096u * 4);
    EXPECT_EQ(sizeOfItemsBelow(dir / "no-such-tree"), 0u);
}

TEST(FileOperations, MovesNeverReplaceAndSayWhichSideFailed) {
    TempDir dir;
    fs::create_directories(dir / "src" / "inner");
    writeFile(dir / "src" / "inner" / "a.txt", "new");
    fs::create_directories(dir / "dst");
    writeFile(dir / "dst" / "old.txt", "old");
    WarningCapture warnings;

    struct Case {
        const char* name;
        fs::path from, to;
        std::errc error;
        fs::path failing;
    };
    // The failing path is the destination when something is already there, and the source when it
    // does not exist. The cases share one tree, so each refusal must leave it intact for the next
    // and for the final move.
    const Case cases[] = {
        {"onto a folder", dir / "src", dir / "dst", std::errc::file_exists, dir / "dst"},
        {"onto a file", dir / "src" / "inner" / "a.txt", dir / "dst" / "old.txt",
         std::errc::file_exists, dir / "dst" / "old.txt"},
        {"from nothing", dir / "none", dir / "new", std::errc::no_such_file_or_directory,
         dir / "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that the count below means one warning per refusal.
        warnings.clear();
        const MoveResult result = moveItem(c.from, c.to);
        EXPECT_FALSE(result);
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.failing, c.failing);
        EXPECT_EQ(warnings.lines().size(), 1u);
    }
    EXPECT_EQ(readFile(dir / "dst" / "old.txt"), "old");
    // The source was not merged into the existing folder either.
    EXPECT_FALSE(fs::exists(dir / "dst" / "inner"));

    // The same source still moves once the destination is free, so the refusals above were due to
    // what stood there.
    ASSERT_TRUE(moveItem(dir / "src", dir / "moved"));
    EXPECT_EQ(readFile(dir / "moved" / "inner" / "a.txt"), "new");
    EXPECT_FALSE(fs::exists(dir / "src"));
}

}  // namespace
}  // namespace sx
