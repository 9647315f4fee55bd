// The picture cache: spilling to PNG files and reading back, identifiers as
// file names, and the private folder.

#include "app/canvas/SXImageCacheController/SXImageCacheController.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>

#include "app/canvas/ScreenWindowDrawingModel.h"
#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/Extension/String+Additions.h"
#include "tests/app/canvas/ModelTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WarningCapture.h"

using namespace sx;
using sx::test::patternImage;
using sx::test::samePixels;
namespace fs = std::filesystem;

namespace {

fs::perms permissionsOf(const fs::path& p) {
    return fs::symlink_status(p).permissions() & fs::perms::mask;
}

std::set<std::string> filesIn(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.insert(entry.path().filename().string());
    return names;
}

class PictureCache : public ::testing::Test {
protected:
    test::TempDir dir;
    const fs::path folder = dir / "Library" / "ScribbixCache";

    // Fills the cache with n pictures, each under a new GUID.
    std::map<std::string, QImage> fill(SXImageCacheController& cache, int n) {
        std::map<std::string, QImage> stored;
        for (int i = 0; i < n; ++i) {
            const std::string guid = GUID();
            stored[guid] = patternImage(2 + i % 3, 2, i);
            cache.setCachedImage(stored[guid], guid);
        }
        return stored;
    }
};

TEST_F(PictureCache, SpillsTenPicturesOnceMoreThanFiftyAreHeld) {
    SXImageCacheController cache(folder);
    auto stored = fill(cache, 51);
    EXPECT_EQ(cache.imageDictionary().size(), 51u);
    EXPECT_TRUE(filesIn(folder).empty()) << "fifty held do not spill";

    auto more = fill(cache, 1);
    stored.insert(more.begin(), more.end());
    EXPECT_EQ(cache.imageDictionary().size(), 42u);
    const std::set<std::string> files = filesIn(folder);
    ASSERT_EQ(files.size(), 10u);
    for (const std::string& guid : files) {
        SCOPED_TRACE(guid);
        EXPECT_FALSE(cache.imageDictionary().contains(guid)) << "spilled pictures leave memory";
        EXPECT_EQ(permissionsOf(folder / guid), fs::perms::owner_read | fs::perms::owner_write);
        const std::string png = test::readFile(folder / guid);
        EXPECT_TRUE(
            samePixels(imageWithData({reinterpret_cast<const uint8_t*>(png.data()), png.size()}),
                       stored.at(guid)))
            << "the file is the picture's PNG data";
    }
    EXPECT_TRUE(cache.imageDictionary().contains(more.begin()->first)) << "the new one is held";

    // Every picture can be had, a spilled one as often as asked.
    for (const auto& [guid, image] : stored) {
        EXPECT_TRUE(samePixels(cache.imageWithGuid(guid), image)) << guid;
        EXPECT_TRUE(samePixels(cache.imageWithGuid(guid), image)) << guid;
    }
    EXPECT_EQ(filesIn(folder), files) << "reading back keeps the files";
    EXPECT_EQ(cache.imageDictionary().size(), 42u) << "read-back pictures stay on disk only";

    // Removing forgets the picture in memory and on disk.
    const std::string spilled = *files.begin();
    const std::string held = more.begin()->first;
    cache.removeImageWithGuid(spilled);
    cache.removeImageWithGuid(held);
    EXPECT_FALSE(fs::exists(folder / spilled));
    EXPECT_TRUE(cache.imageWithGuid(spilled).isNull());
    EXPECT_TRUE(cache.imageWithGuid(held).isNull());
    EXPECT_EQ(filesIn(folder).size(), 9u);
}

TEST_F(PictureCache, APictureWhoseFileCannotBeWrittenStaysInMemory) {
    SXImageCacheController cache(folder);
    // The folder turns into a link to another folder: it is not used.
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directory(elsewhere);
    fs::remove(folder);
    fs::create_directory_symlink(elsewhere, folder);

    test::WarningCapture warnings;
    auto stored = fill(cache, 52);
    EXPECT_EQ(cache.imageDictionary().size(), 52u);
    EXPECT_TRUE(filesIn(elsewhere).empty());
    for (const auto& [guid, image] : stored)
        EXPECT_TRUE(samePixels(cache.imageWithGuid(guid), image)) << guid;
    EXPECT_FALSE(cache.writeImageToLocal(patternImage(2, 2), GUID()));
    // Each refused write is in the log, with the reason.
    EXPECT_GE(warnings.lines().size(), 2u);
    EXPECT_EQ(warnings.count("it is a symbolic link"), warnings.lines().size());
}

// The folder is swapped for a link to another folder and back, as fast as a
// thread can, while pictures are written: no file ever lands in the link's
// target. Writes that found the link (or no folder) refuse, and say so.
TEST(PictureCacheRace, AFolderSwappedForALinkNeverReceivesAPicture) {
    // In memory where there is a file system for it, so that the flushes of
    // every write cost nothing; on disk fewer writes keep the time short.
    const bool inMemory = fs::is_directory("/dev/shm") && ::access("/dev/shm", W_OK) == 0;
    std::optional<test::ScopedEnv> tmp;
    if (inMemory) tmp.emplace("TMPDIR", "/dev/shm");
    test::TempDir dir;
    const fs::path folder = dir / "ScribbixCache";
    const fs::path aside = dir / "aside";
    const fs::path link = dir / "link";
    const fs::path elsewhere = dir / "elsewhere";
    SXImageCacheController cache(folder);
    fs::create_directory(elsewhere);
    fs::create_directory_symlink(elsewhere, link);

    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
        // Each round puts the link in the folder's place and then the folder back.
        while (!stop) {
            if (::rename(folder.c_str(), aside.c_str()) != 0 ||
                ::rename(link.c_str(), folder.c_str()) != 0 ||
                ::rename(folder.c_str(), link.c_str()) != 0 ||
                ::rename(aside.c_str(), folder.c_str()) != 0)
                return;
            ++swaps;
        }
    });

    test::WarningCapture warnings;
    const QImage image = patternImage(2, 2);
    const int writes = inMemory ? 5000 : 500;
    int written = 0;
    int refused = 0;
    for (int i = 0; i < writes; ++i) ++(cache.writeImageToLocal(image, GUID()) ? written : refused);
    stop = true;
    swapper.join();

    ASSERT_TRUE(fs::is_directory(fs::symlink_status(folder))) << "the swapper stopped half-way";
    EXPECT_GT(swaps.load(), 0);
    EXPECT_TRUE(filesIn(elsewhere).empty()) << filesIn(elsewhere).size() << " files redirected";
    EXPECT_EQ(filesIn(folder).size(), size_t(written));
    EXPECT_GT(refused, 0) << "the swaps never met a write; the race was not run";
    EXPECT_EQ(warnings.lines().size(), size_t(refused));
}

TEST_F(PictureCache, OnlyStrictGuidsNameFiles) {
    SXImageCacheController cache(folder);
    const QImage image = patternImage(3, 3);
    for (const std::string& guid :
         {std::string("../escaped"), std::string("ABCDEF01-2345-6789-ABCD-EF0123456789"),
          std::string(""), std::string("a/b"), GUID() + ".png"}) {
        SCOPED_TRACE(guid);
        EXPECT_FALSE(cache.writeImageToLocal(image, guid));
        EXPECT_TRUE(cache.localImageFromGuid(guid).isNull());
    }
    EXPECT_TRUE(filesIn(folder).empty());
    EXPECT_FALSE(fs::exists(dir / "Library" / "escaped"));

    // A picture next to the folder is out of reach of a crafted identifier.
    const Bytes png = pngRepresentation(image);
    test::writeFile(dir / "Library" / "outside", std::string(png.begin(), png.end()));
    EXPECT_TRUE(cache.localImageFromGuid("../outside").isNull());
    cache.removeImageWithGuid("../outside");
    EXPECT_TRUE(fs::exists(dir / "Library" / "outside"));

    // Held pictures under any key stay in memory; the empty key gives none.
    cache.setCachedImage(image, "");
    EXPECT_TRUE(cache.imageWithGuid("").isNull());
    cache.setCachedImage(QImage(), GUID());
    EXPECT_EQ(cache.imageDictionary().size(), 1u) << "no image is no entry";
}

TEST_F(PictureCache, FilesAreReadWithoutFollowingLinks) {
    SXImageCacheController cache(folder);
    const std::string guid = GUID();
    const fs::path target = dir / "target.png";
    const Bytes png = pngRepresentation(patternImage(3, 3));
    test::writeFile(target, std::string(png.begin(), png.end()));
    fs::create_symlink(target, folder / guid);

    EXPECT_TRUE(cache.localImageFromGuid(guid).isNull());
    cache.removeImageWithGuid(guid);
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / guid))) << "the link is removed";
    EXPECT_TRUE(fs::exists(target)) << "what it pointed to stays";

    // A file that is no picture reads as none.
    test::writeFile(folder / guid, "not a picture");
    EXPECT_TRUE(cache.imageWithGuid(guid).isNull());
}

TEST_F(PictureCache, TheFolderIsPrivate) {
    const mode_t old = ::umask(0);
    { SXImageCacheController cache(folder); }
    ::umask(old);
    ASSERT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(permissionsOf(folder), fs::perms::owner_all);

    // A folder of the user's that others can reach is made private.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    SXImageCacheController cache(folder);
    EXPECT_EQ(permissionsOf(folder), fs::perms::owner_all);
    EXPECT_TRUE(cache.writeImageToLocal(patternImage(2, 2), GUID()));

    // Something else at the path is left alone and never used.
    const fs::path file = dir / "file" / "ScribbixCache";
    fs::create_directories(file.parent_path());
    test::writeFile(file, "x");
    SXImageCacheController onFile(file);
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_FALSE(onFile.writeImageToLocal(patternImage(2, 2), GUID()));
}

TEST_F(PictureCache, AFolderOfAnotherUserIsNotUsed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the folder to another user";
    SXImageCacheController cache(folder);
    const std::string guid = GUID();
    ASSERT_TRUE(cache.writeImageToLocal(patternImage(2, 2), guid));
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(cache.writeImageToLocal(patternImage(2, 2), GUID()));
    EXPECT_TRUE(cache.localImageFromGuid(guid).isNull());
    cache.clearLocalImage();
    EXPECT_TRUE(fs::exists(folder / guid)) << "another user's folder is not deleted";
}

TEST_F(PictureCache, ClearingDeletesTheFolderWithoutFollowingLinks) {
    const fs::path outside = dir / "outside";
    fs::create_directory(outside);
    test::writeFile(outside / "keep", "precious");

    SXImageCacheController cache(folder);
    ASSERT_TRUE(cache.writeImageToLocal(patternImage(2, 2), GUID()));
    fs::create_directory_symlink(outside, folder / "link");
    fs::create_directories(folder / "sub" / "deeper");
    test::writeFile(folder / "sub" / "deeper" / "f", "x");
    fs::create_directory_symlink(outside, folder / "sub" / "link");

    cache.clearLocalImage();
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
    EXPECT_EQ(test::readFile(outside / "keep"), "precious");

    // A folder that became a link: neither the link's target nor the link
    // is touched.
    fs::create_directory_symlink(outside, folder);
    cache.clearLocalImage();
    EXPECT_TRUE(fs::is_symlink(folder));
    EXPECT_EQ(test::readFile(outside / "keep"), "precious");
}

TEST_F(PictureCache, PictureObjectsParkTheirImages) {
    SXImageCacheController::resetSharedForTesting(folder);
    const QImage image = patternImage(5, 5);

    ScreenWindowDrawingModel picture;
    picture.drawingObjectType = DrawingObjectType::Image;
    picture.contentImage = image;
    picture.imageToLocal();
    EXPECT_TRUE(picture.contentImage.isNull());
    EXPECT_TRUE(SXImageCacheController::shareImageCacheController().imageDictionary().contains(
        picture.guid));
    picture.loadImageFromLocal();
    EXPECT_TRUE(samePixels(picture.contentImage, image));

    for (DrawingObjectType kept : {DrawingObjectType::BoardImage, DrawingObjectType::NoteInk}) {
        ScreenWindowDrawingModel other;
        other.drawingObjectType = kept;
        other.contentImage = image;
        other.imageToLocal();
        EXPECT_FALSE(other.contentImage.isNull());
        EXPECT_TRUE(
            SXImageCacheController::shareImageCacheController().imageWithGuid(other.guid).isNull());
    }

    ScreenWindowDrawingModel missing;
    missing.drawingObjectType = DrawingObjectType::Image;
    missing.loadImageFromLocal();
    EXPECT_TRUE(missing.contentImage.isNull()) << "a picture the cache lacks stays missing";

    SXImageCacheController::resetSharedForTesting(dir / "unused");
}

}  // namespace
