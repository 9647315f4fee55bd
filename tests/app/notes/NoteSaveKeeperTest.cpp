// A note on its way to disk: a write that fails part-way, as on a full disk,
// is told, leaves no half of the note behind and is tried again; a movie
// that a failed save could not take in waits for the save that does.

#include "app/notes/SXDragItemWindowModel/NoteSaveKeeper.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/canvas/SXImageCacheController/SXImageCacheController.h"
#include "app/foundation/Extension/Image+Exif.h"
#include "platform/MainLoop.h"

namespace sx {
namespace {

namespace fs = std::filesystem;
constexpr double kTimeout = 20;

// The largest file this process may write, lowered while it lives: a write
// past it fails half-way as one on a full disk does (with EFBIG).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered{bytes, saved_.rlim_max};
        ok_ = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool ok() const { return ok_; }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
    bool ok_ = false;
};

class NoteSaveKeeperTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = fs::canonical(dir.path().toStdString());
        work = root / "ScribbixDocuments";
        SXImageCacheController::resetSharedForTesting(root / "cache");
    }

    // A note whose archive is far larger than a few kilobytes.
    static std::shared_ptr<SXDragItemWindowModel> noisyNote() {
        QImage cover(160, 160, QImage::Format_ARGB32);
        for (int y = 0; y < cover.height(); ++y)
            for (int x = 0; x < cover.width(); ++x)
                cover.setPixel(x, y, QRandomGenerator::global()->generate() | 0xff000000u);
        return SXDragItemWindowModel::dragItemWindowModelWithStrokeModels(
            {}, {}, "Note", pngRepresentation(cover), 0, 0, kPostItNoteTypePostIt);
    }

    // Whether the note is on disk once its saves under way have ended.
    static std::optional<bool> settled(NoteSaveKeeper& keeper) {
        std::optional<bool> onDisk;
        keeper.whenSettled([&onDisk](bool stored, const std::string&) { onDisk = stored; });
        waitUntil([&] { return onDisk.has_value(); }, kTimeout);
        return onDisk;
    }

    QTemporaryDir dir;
    fs::path root, work;
};

TEST_F(NoteSaveKeeperTest, AWriteThatFailsPartWayIsToldLeavesNothingAndIsTriedAgain) {
    auto record = noisyNote();
    const Bytes cover = record->coverImageData;
    ASSERT_GT(cover.size(), 16u * 1024);
    auto storage = SXDragItemStorage::storageWithRecord(record, work);
    std::vector<std::string> told;
    NoteSaveKeeper keeper(storage, work, [&told](const std::string& why) { told.push_back(why); });
    {
        FileSizeLimit limit(8 * 1024);
        ASSERT_TRUE(limit.ok());
        keeper.save(std::nullopt);
        EXPECT_EQ(settled(keeper), false);
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(std::strerror(EFBIG)), std::string::npos) << told[0];
    EXPECT_FALSE(keeper.isOnDisk());
    EXPECT_TRUE(storage->localDataFilePath().empty());
    EXPECT_TRUE(fs::is_empty(work)) << "half a note was left behind";

    keeper.saveAgainIfNotOnDisk();
    EXPECT_EQ(settled(keeper), true);
    EXPECT_TRUE(keeper.isOnDisk());
    EXPECT_EQ(told.size(), 1u);
    const auto archive = pathForFileURLText(storage->localDataFilePath());
    ASSERT_TRUE(archive);
    std::ifstream in(*archive, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    auto back = SXDragItemWindowModel::dragItemWindowModelWithData(
        std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->coverImageData, cover);
}

TEST_F(NoteSaveKeeperTest, AMovieAFailedSaveLeftWaitsForTheSaveThatTakesItIn) {
    const fs::path movie = root / "incoming.mov";
    std::ofstream(movie, std::ios::binary) << "a movie";
    // A working folder below a plain file cannot be made.
    std::ofstream(root / "plain") << "x";
    const fs::path blocked = root / "plain" / "ScribbixDocuments";
    auto storage = SXDragItemStorage::storageWithRecord(noisyNote(), blocked);
    NoteSaveKeeper keeper(storage, blocked, {});
    keeper.save(movie);
    ASSERT_EQ(settled(keeper), false);
    EXPECT_TRUE(fs::exists(movie)) << "the movie left before the note was on disk";
    EXPECT_FALSE(keeper.failure().empty());

    fs::remove(root / "plain");
    // The next save, whatever asked for it, carries the movie along.
    keeper.save(std::nullopt);
    ASSERT_EQ(settled(keeper), true);
    EXPECT_FALSE(fs::exists(movie));
    const auto taken = storage->movieFileURL();
    ASSERT_TRUE(taken);
    const auto path = pathForFileURLText(*taken);
    ASSERT_TRUE(path);
    std::ifstream in(*path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a movie");
}

}  // namespace
}  // namespace sx
