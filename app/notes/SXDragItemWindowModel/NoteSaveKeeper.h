#pragma once
// Keeps one note on its way to disk. Every save of the note goes through
// here, so that a save that failed is not forgotten:
// - the failure is logged and handed to `failed` (the note window tells the
//   user), and the note counts as not on disk until a later save succeeds;
// - saveAgainIfNotOnDisk tries again (the user acts on the note, or the
//   program quits), taking in the movie the failed save was to take in;
//   every later save carries that movie too until one has taken it;
// - whenSettled hears, once the saves asked so far have ended, whether the
//   note is on disk and why not;
// - a note that replaces a stored one (a board note taken back and stored
//   again) deletes the old note's folder once it is itself on disk, never
//   before, so that a failed save leaves the old version where it was.
//
// Main thread only. The reports of saves that end after the keeper is gone
// are dropped; the keeper's own going tells whoever still waits.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/notes/SXDragItemWindowModel/SXDragItemStorage.h"

namespace sx {

class NoteSaveKeeper {
public:
    using Failed = std::function<void(const std::string& failure)>;
    using Settled = std::function<void(bool onDisk, const std::string& failure)>;

    NoteSaveKeeper(std::shared_ptr<SXDragItemStorage> storage, std::filesystem::path workingFolder,
                   Failed failed);
    ~NoteSaveKeeper();
    NoteSaveKeeper(const NoteSaveKeeper&) = delete;
    NoteSaveKeeper& operator=(const NoteSaveKeeper&) = delete;

    // Queues a save of the note, taking the movie (or one a failed save
    // left waiting) into it.
    void save(std::optional<std::filesystem::path> moviePath);
    // Saves again when the last save failed and none is under way.
    void saveAgainIfNotOnDisk();
    // False from a failed save until one succeeds.
    bool isOnDisk() const;
    const std::string& failure() const;
    // At once when no save is under way, else when the last one ends.
    void whenSettled(Settled settled);
    // The archive (URL text) of the stored note this one replaces.
    void setReplacedDataFilePath(std::string dataFilePath);

private:
    struct State;
    void finished(const NoteSaveResult& result, const std::optional<std::filesystem::path>& movie);
    void removeReplaced();

    std::shared_ptr<SXDragItemStorage> storage_;
    std::shared_ptr<State> state_;
};

}  // namespace sx
