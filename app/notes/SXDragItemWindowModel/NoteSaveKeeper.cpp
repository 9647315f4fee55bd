/*
 * Tracks whether one note is on disk by counting the saves handed to the storage and recording how
 * each one ends. save raises the count, and finished lowers it, updates the outcome and, at zero,
 * answers the callbacks gathered by whenSettled. These facts sit in a shared State block, which
 * lets a late storage callback detect that the keeper is gone and lets finished outlive it.
 */
#include "app/notes/SXDragItemWindowModel/NoteSaveKeeper.h"

#include <QtGlobal>

#include <utility>

#include "platform/MainLoop.h"

namespace sx {

namespace fs = std::filesystem;

struct NoteSaveKeeper::State {
    fs::path workingFolder;
    Failed failed;
    int savesUnderWay = 0;
    // True before the first save too, so saveAgainIfNotOnDisk does nothing for a note whose saving
    // was never asked for.
    bool onDisk = true;
    std::string failure;
    // The movie a failed save did not take in.
    std::optional<fs::path> waitingMovie;
    std::string replaced;
    std::vector<Settled> settled;
};

NoteSaveKeeper::NoteSaveKeeper(std::shared_ptr<SXDragItemStorage> storage, fs::path workingFolder,
                               Failed failed)
    : storage_(std::move(storage)), state_(std::make_shared<State>()) {
    state_->workingFolder = std::move(workingFolder);
    state_->failed = std::move(failed);
}

NoteSaveKeeper::~NoteSaveKeeper() {
    // The note is closing with saves under way: whoever waits hears how it
    // stands now rather than never.
    for (auto& settled : std::exchange(state_->settled, {})) settled(isOnDisk(), failure());
}

void NoteSaveKeeper::save(std::optional<fs::path> moviePath) {
    Q_ASSERT(isMainThread());
    if (!moviePath) moviePath = state_->waitingMovie;
    ++state_->savesUnderWay;
    // The callback captures a raw `this`, so it must lock this pointer first; a failed lock means
    // the keeper is destroyed.
    std::weak_ptr<State> alive = state_;
    storage_->saveDataAndMoveFileToLocal(moviePath,
                                         [this, alive, moviePath](const NoteSaveResult& result) {
                                             if (alive.lock()) finished(result, moviePath);
                                         });
}

void NoteSaveKeeper::saveAgainIfNotOnDisk() {
    if (state_->onDisk || state_->savesUnderWay > 0) return;
    qInfo("notes: trying again to save the note that is not on disk");
    save(std::nullopt);
}

bool NoteSaveKeeper::isOnDisk() const {
    return state_->onDisk;
}

const std::string& NoteSaveKeeper::failure() const {
    return state_->failure;
}

void NoteSaveKeeper::whenSettled(Settled settled) {
    if (!settled) return;
    if (state_->savesUnderWay == 0) return settled(isOnDisk(), failure());
    state_->settled.push_back(std::move(settled));
}

void NoteSaveKeeper::setReplacedDataFilePath(std::string dataFilePath) {
    state_->replaced = std::move(dataFilePath);
    // onDisk alone is not enough here, since it starts out true; a non-empty path shows the note
    // really has an archive.
    if (state_->onDisk && state_->savesUnderWay == 0 && !storage_->localDataFilePath().empty())
        removeReplaced();
}

void NoteSaveKeeper::finished(const NoteSaveResult& result, const std::optional<fs::path>& movie) {
    // Held here: whoever hears the outcome may close the note, and the keeper with it.
    const std::shared_ptr<State> keep = state_;
    State& s = *keep;
    --s.savesUnderWay;
    if (result.saved) {
        if (!s.onDisk) qInfo("notes: the note is on disk now, at %s", result.dataFilePath.c_str());
        s.onDisk = true;
        s.failure.clear();
        if (movie && movie == s.waitingMovie) s.waitingMovie.reset();
        removeReplaced();
    } else {
        s.onDisk = false;
        s.failure =
            result.failure.empty() ? std::string("the note could not be written") : result.failure;
        // Nothing was written, so nothing was moved either: the movie waits
        // for the next save.
        if (movie && !s.waitingMovie) s.waitingMovie = movie;
        qWarning("notes: a note is not on disk: %s", s.failure.c_str());
        // This call may destroy the keeper, so from here on only `s` is used, no members.
        if (s.failed) s.failed(s.failure);
    }
    // With two saves queued, the first to end leaves the count at 1 and returns; the second brings
    // it to 0 and reports its own outcome.
    if (s.savesUnderWay > 0) return;
    // The list is emptied before the calls, so a callback may call save or whenSettled without
    // changing the vector being looped over.
    for (auto& settled : std::exchange(s.settled, {})) settled(s.onDisk, s.failure);
}

void NoteSaveKeeper::removeReplaced() {
    const std::string replaced = std::exchange(state_->replaced, {});
    // When the note was saved over the same archive, deleting the replaced one would delete the
    // note itself.
    if (replaced.empty() || replaced == storage_->localDataFilePath()) return;
    if (SXDragItemStorage::removeDataFromLocalPath(replaced, state_->workingFolder))
        qInfo("notes: the note's earlier version at %s is deleted", replaced.c_str());
    else
        qWarning("notes: the note's earlier version at %s stays on disk", replaced.c_str());
}

}  // namespace sx
