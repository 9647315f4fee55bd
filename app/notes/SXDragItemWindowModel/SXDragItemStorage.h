#pragma once
// The storage of one note: its record, the place of its archive, and its own
// serial queue, on which its saves and deletions run one at a time in the
// order they were asked for (different notes save in parallel). The note
// window owns one and leaves all file work to it.
//
// Threads: every member function is for the main thread. A save takes a
// snapshot of the record there (its board objects copied with their parked
// pictures, its immutable strokes shared) and archives the snapshot on the
// queue, so the main thread is free again at once however large the note, and
// the worker never touches the record, a window or the picture cache. The
// archive holds the record as it was when the save was asked for. The
// archive's place is written by the worker and read on the main thread under
// a lock; it is set only once an archive is completely on disk.
//
// Lifetime: a queued save keeps the storage alive until its report has been
// delivered on the main thread, where the last reference is let go; a
// queued deletion carries the folder it removes and completes even when the
// storage is released right after asking, but clears the place only while
// the storage is still there.
//
// Reporting: each save ends on the main thread with the completion (when
// given) and the notification kFinishSavingNotification, whose object is the
// storage (std::shared_ptr<SXDragItemStorage>) and whose user info holds
// kSavedKey (bool) and kDataFilePathKey (std::string). Failures are logged
// by the file work (NoteFiles.h).

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/notes/SXDragItemWindowModel/NoteFiles.h"
#include "app/notes/SXDragItemWindowModel/SXDragItemWindowModel.h"
#include "platform/Clock.h"
#include "platform/SerialQueue.h"

namespace sx {

class SXDragItemStorage : public std::enable_shared_from_this<SXDragItemStorage> {
public:
    static constexpr const char* kFinishSavingNotification =
        "SX_NotificationKey_FinishSavingDataToLocal";
    static constexpr const char* kSavedKey = "saved";
    static constexpr const char* kDataFilePathKey = "dataFilePath";

    using Completion = std::function<void(const NoteSaveResult&)>;

    // A note's storage over the given working folder; `dataFilePath` is the
    // URL text of an archive it was reopened from, or empty.
    static std::shared_ptr<SXDragItemStorage> storageWithRecord(
        std::shared_ptr<SXDragItemWindowModel> record, std::filesystem::path workingFolder,
        std::string dataFilePath = {}, const Clock& clock = defaultClock());
    ~SXDragItemStorage();
    SXDragItemStorage(const SXDragItemStorage&) = delete;
    SXDragItemStorage& operator=(const SXDragItemStorage&) = delete;

    const std::shared_ptr<SXDragItemWindowModel>& record() const { return record_; }

    // The record's archive, with its parked pictures put back for the
    // writing and parked again after; empty when archiving fails.
    Bytes windowData();
    // The record fitted to the visible frame of the deepest screen, or of
    // the given area (its board objects scaled in place).
    const std::shared_ptr<SXDragItemWindowModel>& curDragItemWindowModel();
    const std::shared_ptr<SXDragItemWindowModel>& curDragItemWindowModel(const Rect& visibleFrame);

    // The archive's URL text; empty before the first save and after a delete.
    std::string localDataFilePath() const;
    // The movie's URL text (NoteFiles.h); none before the first save.
    std::optional<std::string> movieFileURL() const;

    // Queues a save that takes the movie (when given) into the note.
    void saveDataAndMoveFileToLocal(std::optional<std::filesystem::path> moviePath,
                                    Completion completion = {});
    // Queues the deletion of the note's folder; nothing without an archive.
    void removeDataFromLocal();
    // Deletes the folder of that archive now, on the calling thread; true
    // for an empty text.
    static bool removeDataFromLocalPath(const std::string& dataFilePath,
                                        const std::filesystem::path& workingFolder);

    // Waits (the main loop turning) until the queued work is done; false
    // when the time ran out.
    [[nodiscard]] bool waitUntilIdle(double timeoutSeconds);

private:
    SXDragItemStorage(std::shared_ptr<SXDragItemWindowModel> record,
                      std::filesystem::path workingFolder, std::string dataFilePath,
                      const Clock& clock);
    // The archive's place, shared with queued work so that a deletion can
    // finish without holding the storage.
    struct Place {
        std::mutex mutex;
        std::string dataFilePath;  // guarded by mutex
        std::atomic<int> inFlight{0};
    };

    std::shared_ptr<SXDragItemWindowModel> record_;
    const std::filesystem::path workingFolder_;
    const Clock& clock_;
    const std::shared_ptr<Place> place_;
    SerialQueue queue_;  // last: its worker may still run tasks in ~SXDragItemStorage
};

}  // namespace sx
