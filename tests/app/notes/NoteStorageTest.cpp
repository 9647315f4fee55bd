// A note's storage: saves on its own queue that report the note and whether
// they wrote, pictures parked on the main thread only, the archive's place
// set only after a write, and deletions that outlive the note.

#include "app/notes/SXDragItemWindowModel/SXDragItemStorage.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <fstream>
#include <string>
#include <vector>

#include "app/canvas/SXImageCacheController/SXImageCacheController.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Screens.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

namespace fs = std::filesystem;
constexpr double kTimeout = 20;

// What one save notification carried, copied out inside the observer so that a test can check it
// after the wait.
struct Report {
    std::shared_ptr<SXDragItemStorage> storage;
    bool saved = false;
    std::string dataFilePath;
    bool onMain = false;
};

class NoteStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The canonical path has symbolic links resolved, and it can only be taken of a folder
        // that exists, hence the validity check first.
        root = fs::canonical(dir.path().toStdString());
        // Only named here, not created: one test puts a plain file at this path to make the save
        // fail.
        work = root / "ScribbixDocuments";
        // The image cache is shared by the whole process, so each test points it at its own folder
        // before any picture is parked.
        SXImageCacheController::resetSharedForTesting(root / "cache");
        token = NotificationCenter::defaultCenter().addObserver(
            SXDragItemStorage::kFinishSavingNotification, [this](const Notification& n) {
                Report r;
                // The pointer form of any_cast gives null on another type, which leaves the
                // report's storage empty; the value casts below throw instead, as does at() for a
                // missing key.
                if (auto* s = std::any_cast<std::shared_ptr<SXDragItemStorage>>(&n.object))
                    r.storage = *s;
                r.saved = std::any_cast<bool>(n.userInfo.at(SXDragItemStorage::kSavedKey));
                r.dataFilePath =
                    std::any_cast<std::string>(n.userInfo.at(SXDragItemStorage::kDataFilePathKey));
                // The thread has to be noted during delivery, since the test body could not find
                // it out afterwards.
                r.onMain = isMainThread();
                reports.push_back(std::move(r));
            });
    }

    // Builds a record titled "board", laid out on 1000 x 800, with a single image object. A null
    // image is accepted, for tests that have no interest in the picture.
    static std::shared_ptr<SXDragItemWindowModel> boardRecord(const QImage& image) {
        auto model = std::make_shared<ScreenWindowDrawingModel>();
        model->drawingObjectType = DrawingObjectType::Image;
        // Index 2 is the corner the scaling checks read: (10, 10) moves under any scale, while (0,
        // 0) would stay put.
        model->edgePoints = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
        model->contentImage = image;
        return SXDragItemWindowModel::dragItemWindowModelWithStrokeModels(
            {}, {model}, "board", {1}, 1000, 800, kPostItNoteTypeDiscuss);
    }

    // Decodes the archive from disk, so checks see what was written and not the live record. The
    // path must be that of a saved note, because the parsed result is dereferenced unchecked; a
    // file that cannot be opened reads as zero bytes.
    static std::shared_ptr<SXDragItemWindowModel> readBack(const std::string& dataFilePath) {
        std::ifstream in(*pathForFileURLText(dataFilePath), std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        return SXDragItemWindowModel::dragItemWindowModelWithData(
            std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    }

    // Members are destroyed in reverse order, so this folder is removed last, after the token and
    // the reports are gone.
    QTemporaryDir dir;
    fs::path root, work;
    std::vector<Report> reports;
    // Declared after reports and so destroyed before it, as the observer's lambda appends to that
    // vector.
    ObserverToken token;
};

TEST_F(NoteStorageTest, SaveReportsTheNoteAndKeepsItsPicturesAcrossSaves) {
    QImage photo(16, 12, QImage::Format_ARGB32);
    photo.fill(Qt::magenta);
    auto storage = SXDragItemStorage::storageWithRecord(boardRecord(photo), work);
    std::vector<NoteSaveResult> completions;
    storage->saveDataAndMoveFileToLocal({},
                                        [&](const NoteSaveResult& r) { completions.push_back(r); });
    // Parked at once, on this thread, before the worker ran.
    EXPECT_TRUE(storage->record()->drawingModels[0]->contentImage.isNull());
    // The checks below read reports and completions straight away, so they count on both having
    // been delivered by the time this returns.
    ASSERT_TRUE(storage->waitUntilIdle(kTimeout));

    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].storage, storage);
    EXPECT_TRUE(reports[0].saved);
    EXPECT_TRUE(reports[0].onMain);
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(storage->localDataFilePath(), reports[0].dataFilePath);

    // The second save rewrites the same file, with the parked picture put
    // back into the archive rather than lost.
    storage->saveDataAndMoveFileToLocal({});
    ASSERT_TRUE(storage->waitUntilIdle(kTimeout));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].dataFilePath, reports[0].dataFilePath);
    auto back = readBack(storage->localDataFilePath());
    ASSERT_TRUE(back);
    ASSERT_EQ(back->drawingModels.size(), 1u);
    // QImage equality also compares the pixel format, so the decoded picture is brought to the
    // original's format first.
    EXPECT_EQ(back->drawingModels[0]->contentImage.convertToFormat(QImage::Format_ARGB32), photo);
    EXPECT_TRUE(storage->record()->drawingModels[0]->contentImage.isNull());
}

// The archive is made on the note's queue from a snapshot taken when the
// save was asked for: whatever the main thread does to the record right
// after (new ink, a changed title, board objects scaled in place, strokes
// taken away) is not in it, and the picture parked in the cache is.
TEST_F(NoteStorageTest, SaveArchivesTheRecordAsItWasWhenAsked) {
    QImage photo(16, 12, QImage::Format_ARGB32);
    photo.fill(Qt::darkGreen);
    auto record = boardRecord(photo);
    auto ink = std::make_shared<ScreenWindowDrawingModel>();
    ink->drawingObjectType = DrawingObjectType::Handwriting;
    ink->edgePoints = {{0, 0}, {1000, 800}};
    for (int i = 0; i < 300; ++i) {
        auto stroke = std::make_shared<StrokeModel>();
        for (int k = 0; k < 40; ++k) stroke->strokePoints.push_back({i + k * 0.5, k * 2.0});
        ink->strokeModels.push_back(std::move(stroke));
    }
    // Copies the vector of pointers, not the strokes: clearing strokeModels later empties that
    // list alone.
    ink->lastStrokeModels = ink->strokeModels;
    record->drawingModels.push_back(ink);
    record->strokeModels = {ink->strokeModels[0]};
    // Parks the picture before the save, so the record no longer holds it and the snapshot has to
    // get it from the cache.
    record->imageToCache();
    ASSERT_TRUE(record->drawingModels[0]->contentImage.isNull());
    auto storage = SXDragItemStorage::storageWithRecord(record, work);

    storage->saveDataAndMoveFileToLocal({});
    record->displayTitle = "changed";
    record->strokeModels.push_back(std::make_shared<StrokeModel>());
    // From 1000 x 800 to 500 x 400 the corner (10, 10) becomes (5, 5). A snapshot that shared
    // these objects would archive the halved points.
    record->scaleDataFromScreenFrame(Rect(0, 0, 500, 400));  // in place, halved
    ink->strokeModels.clear();
    ASSERT_TRUE(storage->waitUntilIdle(kTimeout));

    ASSERT_EQ(reports.size(), 1u);
    ASSERT_TRUE(reports[0].saved);
    auto back = readBack(reports[0].dataFilePath);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->displayTitle, "board");
    EXPECT_EQ(back->strokeModels.size(), 1u);
    ASSERT_EQ(back->drawingModels.size(), 2u);
    EXPECT_EQ(back->drawingModels[0]->edgePoints[2], (Point{10, 10}));
    EXPECT_EQ(back->drawingModels[0]->contentImage.convertToFormat(QImage::Format_ARGB32), photo);
    ASSERT_EQ(back->drawingModels[1]->strokeModels.size(), 300u);
    // Stroke 299, point 39: x is 299 + 39 * 0.5 = 318.5 and y is 39 * 2 = 78.
    EXPECT_EQ(back->drawingModels[1]->strokeModels[299]->strokePoints[39], (Point{318.5, 78}));
    EXPECT_EQ(back->drawingModels[1]->edgePoints[1], (Point{1000, 800}));
    // The record's own picture stays parked; the snapshot took a copy.
    EXPECT_TRUE(record->drawingModels[0]->contentImage.isNull());
    EXPECT_FALSE(SXImageCacheController::shareImageCacheController()
                     .imageWithGuid(record->drawingModels[0]->guid)
                     .isNull());
}

TEST_F(NoteStorageTest, FailedSaveSaysSoAndLeavesNoPlace) {
    fs::create_directories(root);
    // The temporary stream closes at the end of the statement, so the file is in place before the
    // save tries to make a folder there.
    std::ofstream(work) << "a file where the folder should be";
    auto storage = SXDragItemStorage::storageWithRecord(boardRecord(QImage()), work);
    // Has to exist before the save starts in order to catch its warning.
    test::WarningCapture warnings;
    storage->saveDataAndMoveFileToLocal({});
    ASSERT_TRUE(storage->waitUntilIdle(kTimeout));
    ASSERT_EQ(reports.size(), 1u);
    // A failed save still posts exactly one notification, with the flag false and an empty path.
    EXPECT_FALSE(reports[0].saved);
    EXPECT_TRUE(reports[0].dataFilePath.empty());
    EXPECT_TRUE(storage->localDataFilePath().empty());
    EXPECT_FALSE(storage->movieFileURL());
    EXPECT_TRUE(warnings.contains("cannot make"));
}

TEST_F(NoteStorageTest, DeletionQueuedAfterSaveRunsAfterItAndOutlivesTheNote) {
    auto storage = SXDragItemStorage::storageWithRecord(boardRecord(QImage()), work);
    storage->saveDataAndMoveFileToLocal({});
    ASSERT_TRUE(storage->waitUntilIdle(kTimeout));
    // Taken while the place is still known, since a deletion empties localDataFilePath.
    const fs::path folder = pathForFileURLText(storage->localDataFilePath())->parent_path();
    ASSERT_TRUE(fs::exists(folder));

    // A second note under the same work folder shows that a deletion takes away only its own
    // note's folder.
    auto other = SXDragItemStorage::storageWithRecord(boardRecord(QImage()), work);
    other->saveDataAndMoveFileToLocal({});
    ASSERT_TRUE(other->waitUntilIdle(kTimeout));

    storage->removeDataFromLocal();
    storage.reset();  // the note closes right after asking
    // The test's pointer is null by now, so the disk is polled instead of the storage.
    EXPECT_TRUE(waitUntil([&] { return !fs::exists(folder); }, kTimeout));
    EXPECT_TRUE(fs::exists(*pathForFileURLText(other->localDataFilePath())));

    other->removeDataFromLocal();
    ASSERT_TRUE(other->waitUntilIdle(kTimeout));
    EXPECT_TRUE(other->localDataFilePath().empty());
}

TEST_F(NoteStorageTest, ManyNotesSavedAtOnceEachGetTheirOwnArchive) {
    std::vector<std::shared_ptr<SXDragItemStorage>> notes;
    for (int i = 0; i < 8; ++i) {
        auto record = boardRecord(QImage());
        record->displayTitle = "note " + std::to_string(i);
        notes.push_back(SXDragItemStorage::storageWithRecord(record, work));
        // No wait between saves, so the eight notes' queues may overlap.
        notes.back()->saveDataAndMoveFileToLocal({});
    }
    for (auto& note : notes) ASSERT_TRUE(note->waitUntilIdle(kTimeout));
    for (size_t i = 0; i < notes.size(); ++i) {
        auto back = readBack(notes[i]->localDataFilePath());
        ASSERT_TRUE(back);
        // Two notes writing to one file would show up here as a wrong title.
        EXPECT_EQ(back->displayTitle, "note " + std::to_string(i));
    }
}

TEST_F(NoteStorageTest, BoardNoteFitsTheDeepestScreen) {
    ScreenInfo primary{"primary", Rect(0, 0, 1000, 800), Rect(0, 0, 1000, 780), 24, 1, true};
    // Depth 30 beats 24, although this screen is not the primary one.
    ScreenInfo deep{"deep", Rect(1000, 0, 2000, 1600), Rect(1000, 0, 2000, 1600), 30, 1, false};
    Screens::shared().setScreensForTesting({primary, deep});
    auto storage = SXDragItemStorage::storageWithRecord(boardRecord(QImage()), work);
    // The fitting happens in this call, so the test screens must stay set until it returns.
    const auto& record = storage->curDragItemWindowModel();
    Screens::shared().clearScreensForTesting();
    // The record is fitted in place: the same object comes back with its points doubled.
    EXPECT_EQ(record, storage->record());
    // Laid out on 1000 x 800, now on the deep screen's 2000 x 1600.
    EXPECT_EQ(record->drawingModels[0]->edgePoints[2], (Point{20, 20}));
    EXPECT_EQ(record->screenWidth, 1000);
}

}  // namespace
}  // namespace sx
