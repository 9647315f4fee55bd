#pragma once
// Where notes lie on disk, and the file work of saving, finding, deleting and
// reopening them. Everything here is plain file work on plain data, safe on
// any thread; records, windows and the picture cache stay with the caller.
//
// Layout under the working folder: one folder per note named by the save
// time ("yyyy-MM-ddHHmmssSSSS", local zone, "en-US"), holding the archive
// "yyyy-MM-dd.scribbix" and, for a video note, its movie under the same stem
// ("mp4" or "mov"). A note made from a recording puts its archive beside the
// recording's movie instead. A note's place is kept as the file URL text of
// its archive ("file:" and the percent-encoded path).
//
// Ownership: a folder is only ever made new (a save that finds its stamp
// taken counts the stamp's last digit, tenths of a millisecond, up), and an
// archive is only ever written where no other note's archive lies, so one
// note never writes into, or deletes, another's files.
//
// Outside paths: a note's place comes back from archives and drags, so it is
// trusted only as a direct child of the working folder, named as a note
// folder, canonical as given and reached through no link (the rules of
// recording folders, RecordingFiles.h). Refusals are logged and returned.
//
// Reopening walks the working folder without following links, reads regular
// files only, up to a size and a depth, and decodes each with the note
// archive's allow-list and caps; what it skips it logs, except movies and
// hidden files, which are never notes. The archives are decoded on a few
// threads at once, within one memory budget; the notes still come back in
// the walk's order.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/notes/SXDragItemWindowModel/SXDragItemWindowModel.h"
#include "platform/Clock.h"
#include "platform/PropertyValue.h"

namespace sx {

inline constexpr const char* kNoteArchiveExtension = "scribbix";

// "file:" URL text of an absolute path, and back; none for text that is not
// a local file URL.
std::string fileURLTextForPath(const std::filesystem::path& path);
std::optional<std::filesystem::path> pathForFileURLText(std::string_view text);

// A new, empty note folder under the working folder (made with its parents
// when missing); none, logged and with the reason in *failure, when it
// cannot be made.
std::optional<std::filesystem::path> makeNoteFolder(const std::filesystem::path& workingFolder,
                                                    const Clock& clock = defaultClock(),
                                                    std::string* failure = nullptr);

// What a save needs, all made on the main thread beforehand.
struct NoteSaveRequest {
    Bytes archive;             // the record's archive
    std::string dataFilePath;  // the note's archive as URL text; empty before the first save
    std::optional<std::filesystem::path> moviePath;  // a movie to take into the note
    std::filesystem::path workingFolder;
};

struct NoteSaveResult {
    bool saved = false;        // the archive is on disk, complete
    std::string dataFilePath;  // where, as URL text; empty unless saved
    std::string failure;       // why not, for the user: the path and the reason
    // The movie the note carries when dragged; none when there is none or
    // taking it in failed.
    std::optional<std::filesystem::path> attachedMovie;
};

// Writes the note's archive (over its old one, in place, or new by the rules
// above) and takes the movie in. Failures are logged and leave `saved` false.
NoteSaveResult saveNoteFiles(const NoteSaveRequest& request, const Clock& clock = defaultClock());

// The note's movie: the archive's stem with "mp4" when that file exists,
// else with "mov" (which may not exist); none without an archive.
std::optional<std::string> movieFileURLForDataFilePath(std::string_view dataFilePath);

// The folder of the archive at `dataFilePath` with everything in it, after
// the checks above; true for an empty text (nothing to do); false, logged,
// when refused or failed.
bool removeNoteFolder(std::string_view dataFilePath, const std::filesystem::path& workingFolder);

// The folder's entry names without ".DS_Store", in plain byte order; empty
// for a folder that cannot be listed.
std::vector<std::string> sortedFilesFromFolder(const std::filesystem::path& folder);

struct NoteWalkLimits {
    size_t maxFileBytes = SXDragItemWindowModel::kArchiveLimits.maxBytes;
    int maxDepth = 4;         // folders below a note folder
    size_t maxFiles = 10000;  // files tried in all
    // What reopening may hold at once: the archives being read and decoded
    // and the notes made of them. Enough for the largest notes the program
    // writes, with room for notes before them; an archive that needs more
    // than is left stays closed.
    size_t memoryBudget = size_t{384} << 20;
};

struct SavedNote {
    std::shared_ptr<SXDragItemWindowModel> record;
    std::string dataFilePath;  // URL text
};

// What saves cut short (the program killed or the machine stopped) left in
// the note folders right under the working folder, as the start-up finds
// it, before the walk:
// - a temporary archive (AtomicFile.h) that is whole, with no archive of
//   its name beside it, is the note's only copy and becomes its archive;
// - every other temporary archive is removed;
// - a note folder left empty, and unchanged for a minute (a save or a
//   recording may just have made it), is removed.
// Nothing else is touched: other files, movies, links and folders not named
// as note folders stay. What is recovered or removed is logged. For the
// start-up only: a save running meanwhile could lose its temporary file.
void tidyNoteFolders(const std::filesystem::path& workingFolder, const NoteWalkLimits& limits = {});

// Every note archive under the working folder, note folders in name order
// (oldest first) and, inside one, in name order.
std::vector<SavedNote> loadSavedNotes(const std::filesystem::path& workingFolder,
                                      const NoteWalkLimits& limits = {});
// The same, note by note: `onNote` runs on the calling thread, in the order
// above, as soon as that note and every one before it are decoded, while
// the next ones are still being decoded on other threads. The decoding
// threads only turn bytes into records; they are done when this returns.
//
// Everything the walk holds at once, the notes handed on included, comes
// out of limits.memoryBudget. An archive that does not fit beside the notes
// before it is not opened: it is logged like any other, stays where it is,
// untouched, and is returned, in walk order.
std::vector<std::filesystem::path> loadSavedNotes(const std::filesystem::path& workingFolder,
                                                  const NoteWalkLimits& limits,
                                                  const std::function<void(SavedNote)>& onNote);

}  // namespace sx
