#include "app/notes/SXDragItemWindowModel/SXDragItemStorage.h"

#include <QtGlobal>

#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Screens.h"

namespace sx {

namespace fs = std::filesystem;

std::shared_ptr<SXDragItemStorage> SXDragItemStorage::storageWithRecord(
    std::shared_ptr<SXDragItemWindowModel> record, fs::path workingFolder, std::string dataFilePath,
    const Clock& clock) {
    return std::shared_ptr<SXDragItemStorage>(new SXDragItemStorage(
        std::move(record), std::move(workingFolder), std::move(dataFilePath), clock));
}

SXDragItemStorage::SXDragItemStorage(std::shared_ptr<SXDragItemWindowModel> record,
                                     fs::path workingFolder, std::string dataFilePath,
                                     const Clock& clock)
    : record_(std::move(record)),
      workingFolder_(std::move(workingFolder)),
      clock_(clock),
      place_(std::make_shared<Place>()),
      queue_("note storage") {
    place_->dataFilePath = std::move(dataFilePath);
    if (!record_) record_ = std::make_shared<SXDragItemWindowModel>();
}

SXDragItemStorage::~SXDragItemStorage() = default;

namespace {

// What a save archives on the note's queue: a record of its own, made on the
// main thread, that shares nothing the main thread may still change.
//  - Strokes are shared, not copied: a stroke in a list is never changed in
//    place (StrokeModel.h); whatever changes the record's ink puts other
//    strokes in its lists, and the snapshot keeps lists of its own.
//  - Board objects are changed in place (scaled to a screen, their pictures
//    parked and taken back), so each is copied; the copy shares the same
//    immutable strokes.
//  - Parked pictures are taken from the shared picture cache here, into the
//    copies only; QImage shares its pixels copy on write, so a copy keeps
//    them whatever the main thread does to its own.
// A board of ten thousand strokes costs its object copies and a pointer per
// stroke here, instead of its whole archive.
std::shared_ptr<const SXDragItemWindowModel> snapshotForArchiving(
    const SXDragItemWindowModel& record) {
    Q_ASSERT(isMainThread());
    auto snapshot = std::make_shared<SXDragItemWindowModel>(record);
    for (auto& model : snapshot->drawingModels) {
        if (!model) continue;
        model = std::make_shared<ScreenWindowDrawingModel>(*model);
        model->loadImageFromLocal();
    }
    return snapshot;
}

}  // namespace

Bytes SXDragItemStorage::windowData() {
    Q_ASSERT(isMainThread());
    record_->restoreImage();
    Bytes data = record_->archivedData();
    record_->imageToCache();
    return data;
}

const std::shared_ptr<SXDragItemWindowModel>& SXDragItemStorage::curDragItemWindowModel() {
    return curDragItemWindowModel(Screens::shared().deepestScreen().visibleFrame);
}

const std::shared_ptr<SXDragItemWindowModel>& SXDragItemStorage::curDragItemWindowModel(
    const Rect& visibleFrame) {
    record_->scaleDataFromScreenFrame(visibleFrame);
    return record_;
}

std::string SXDragItemStorage::localDataFilePath() const {
    std::lock_guard lock(place_->mutex);
    return place_->dataFilePath;
}

std::optional<std::string> SXDragItemStorage::movieFileURL() const {
    const std::string path = localDataFilePath();
    if (path.empty()) return std::nullopt;
    return movieFileURLForDataFilePath(path);
}

void SXDragItemStorage::saveDataAndMoveFileToLocal(std::optional<fs::path> moviePath,
                                                   Completion completion) {
    Q_ASSERT(isMainThread());
    ++place_->inFlight;
    NoteSaveRequest request{{}, {}, std::move(moviePath), workingFolder_};
    auto snapshot = snapshotForArchiving(*record_);
    // A shown note keeps its pictures parked; the snapshot has its own.
    record_->imageToCache();
    queue_.async([self = shared_from_this(), snapshot = std::move(snapshot),
                  request = std::move(request), completion = std::move(completion)]() mutable {
        request.archive = snapshot->archivedData();
        snapshot.reset();
        // Read here, not when queued: an earlier save of this note may have
        // just given it its archive, which this one must then rewrite.
        request.dataFilePath = self->localDataFilePath();
        NoteSaveResult result = saveNoteFiles(request, self->clock_);
        if (result.saved) {
            std::lock_guard lock(self->place_->mutex);
            self->place_->dataFilePath = result.dataFilePath;
        }
        // The report, and the last reference to the storage, go to the main
        // thread: the queue's worker must never destroy its own queue.
        runOnMain([self = std::move(self), result = std::move(result),
                   completion = std::move(completion)] {
            --self->place_->inFlight;
            if (completion) completion(result);
            NotificationCenter::defaultCenter().post(
                kFinishSavingNotification, self,
                {{kSavedKey, result.saved}, {kDataFilePathKey, result.dataFilePath}});
        });
    });
}

void SXDragItemStorage::removeDataFromLocal() {
    Q_ASSERT(isMainThread());
    const std::string path = localDataFilePath();
    if (path.empty()) return;
    ++place_->inFlight;
    queue_.async([place = place_, path, workingFolder = workingFolder_] {
        removeNoteFolder(path, workingFolder);
        // Cleared after a failure too: the note is closing, and its place
        // must not be handed on as if it still held the note.
        {
            std::lock_guard lock(place->mutex);
            if (place->dataFilePath == path) place->dataFilePath.clear();
        }
        --place->inFlight;
    });
}

bool SXDragItemStorage::removeDataFromLocalPath(const std::string& dataFilePath,
                                                const fs::path& workingFolder) {
    return removeNoteFolder(dataFilePath, workingFolder);
}

bool SXDragItemStorage::waitUntilIdle(double timeoutSeconds) {
    return waitUntil([place = place_] { return place->inFlight.load() == 0; }, timeoutSeconds);
}

}  // namespace sx
