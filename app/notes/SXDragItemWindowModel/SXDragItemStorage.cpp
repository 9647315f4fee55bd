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
    NoteSaveRequest request{windowData(), {}, std::move(moviePath), workingFolder_};
    queue_.async([self = shared_from_this(), request = std::move(request),
                  completion = std::move(completion)]() mutable {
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
