#include "app/notes/SXDragItemWindowModel/NoteFiles.h"

#include <QUrl>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/capture/SXScreenRecordController/RecordingFiles.h"
#include "app/foundation/Extension/Date+Format.h"
#include "platform/AtomicFile.h"
#include "platform/KeyedArchive.h"
#include "platform/MemoryBudget.h"
#include "platform/PrivateFolder.h"

namespace sx {

namespace fs = std::filesystem;

namespace {

constexpr const char* kStampPattern = "yyyy-MM-ddHHmmssSSSS";
constexpr const char* kDatePattern = "yyyy-MM-dd";
// Past a handful of threads the disk and the allocator, not the cores, set
// the pace.
constexpr size_t kMaxDecoders = 8;

std::string stamp(const Clock& clock, const char* pattern) {
    return stringWithFormat(clock.wallNow(), pattern, "", "en-US");
}

bool hasExtension(const fs::path& path, std::string_view extension) {
    const std::string ext = path.extension().string();
    return ext.size() == extension.size() + 1 &&
           QString::fromStdString(ext.substr(1))
                   .compare(QLatin1String(extension.data(), qsizetype(extension.size())),
                            Qt::CaseInsensitive) == 0;
}

// A recording, or the copy of one still being made (or cut short), which the
// conversion writes beside it under a ".partial" name.
bool isMovie(const fs::path& path) {
    if (hasExtension(path, "partial")) return isMovie(path.stem());
    return hasExtension(path, "mov") || hasExtension(path, "mp4");
}

bool entryExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// A note archive's own path, checked: in a note folder right under the
// working folder, by no link.
std::optional<fs::path> checkedArchivePath(std::string_view dataFilePath,
                                           const fs::path& workingFolder, const char* action,
                                           std::string* failure = nullptr) {
    const auto path = pathForFileURLText(dataFilePath);
    if (!path) {
        qWarning("notes: %s refused: '%.*s' is not a file URL", action, int(dataFilePath.size()),
                 dataFilePath.data());
        if (failure) *failure = std::string(dataFilePath) + ": not a file URL";
        return std::nullopt;
    }
    std::string why;
    if (!hasExtension(*path, kNoteArchiveExtension)) {
        why = "not a note archive";
    } else if (isRecordingFolder(path->parent_path(), workingFolder, &why)) {
        const auto status = fs::symlink_status(*path);
        if (!fs::exists(status) || fs::is_regular_file(status)) return path;
        why = "not a regular file";
    }
    qWarning("notes: %s refused for %s: %s", action, path->c_str(), why.c_str());
    if (failure) *failure = path->string() + ": " + why;
    return std::nullopt;
}

bool writeArchive(const fs::path& path, const Bytes& archive, const char* action,
                  std::string* failure) {
    std::string why;
    Error error;
    if (archive.empty())
        why = "the note could not be archived";
    else if (!writeFileAtomically(path, archive, &error))
        why = error.failureReason();
    if (why.empty()) return true;
    qWarning("notes: %s of %s failed: %s", action, path.c_str(), why.c_str());
    *failure = path.string() + ": " + why;
    return false;
}

bool moveFile(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::rename(from, to, error);
    if (!error) return true;
    if (error != std::errc::cross_device_link) {
        qWarning("notes: the movie %s could not be moved to %s: %s", from.c_str(), to.c_str(),
                 error.message().c_str());
        return false;
    }
    // Another file system: copy, then let go of the original.
    if (!fs::copy_file(from, to, fs::copy_options::none, error) || error) {
        qWarning("notes: the movie %s could not be copied to %s: %s", from.c_str(), to.c_str(),
                 error.message().c_str());
        fs::remove(to, error);
        return false;
    }
    if (!fs::remove(from, error) || error)
        qWarning("notes: the movie %s was copied into the note but stays where it was: %s",
                 from.c_str(), error.message().c_str());
    return true;
}

bool isUnder(const fs::path& path, const fs::path& folder) {
    const fs::path relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

std::string fileURLTextForPath(const fs::path& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path.string()))
        .toString(QUrl::FullyEncoded)
        .toStdString();
}

std::optional<fs::path> pathForFileURLText(std::string_view text) {
    const QUrl url(QString::fromUtf8(text.data(), qsizetype(text.size())), QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    const QString path = url.toLocalFile();
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/'))) return std::nullopt;
    return fs::path(path.toStdString());
}

std::optional<fs::path> makeNoteFolder(const fs::path& workingFolder, const Clock& clock,
                                       std::string* failure) {
    const auto refuse = [&](std::string reason) -> std::optional<fs::path> {
        qWarning("notes: %s; the note is not saved", reason.c_str());
        if (failure) *failure = std::move(reason);
        return std::nullopt;
    };
    if (workingFolder.empty()) return refuse("there is no working folder");
    std::error_code error;
    fs::create_directories(workingFolder, error);
    if (error) return refuse("cannot make " + workingFolder.string() + ": " + error.message());
    std::string name = stamp(clock, kStampPattern);
    if (name.empty()) return refuse("the time stamp of a note folder could not be formatted");
    // The last digit stands for tenths of a millisecond, which the clock
    // does not give: it is free to tell apart saves within one millisecond.
    for (char digit = name.back(); digit <= '9'; ++digit) {
        name.back() = digit;
        const fs::path folder = workingFolder / name;
        if (fs::create_directory(folder, error)) return folder;
        if (error) return refuse("cannot make " + folder.string() + ": " + error.message());
    }
    return refuse("every note folder of " + name + " is taken");
}

NoteSaveResult saveNoteFiles(const NoteSaveRequest& request, const Clock& clock) {
    NoteSaveResult result;
    if (!request.dataFilePath.empty()) {
        const auto path = checkedArchivePath(request.dataFilePath, request.workingFolder, "saving",
                                             &result.failure);
        if (path && writeArchive(*path, request.archive, "rewriting", &result.failure)) {
            result.saved = true;
            result.dataFilePath = request.dataFilePath;
        }
        return result;
    }

    std::optional<fs::path> movie = request.moviePath;
    if (movie && movie->empty()) movie.reset();
    // A recording's movie already lies in a folder of its own: the note's
    // archive goes beside it, unless another note's archive is there.
    if (movie && isUnder(*movie, request.workingFolder)) {
        std::string why;
        fs::path archive = *movie;
        archive.replace_extension(kNoteArchiveExtension);
        if (!isRecordingMovie(*movie, request.workingFolder, &why)) {
            qWarning("notes: the movie %s is not taken into the note: %s", movie->c_str(),
                     why.c_str());
            movie.reset();
        } else if (entryExists(archive)) {
            qWarning("notes: %s belongs to another note; the movie %s is not taken in",
                     archive.c_str(), movie->c_str());
            movie.reset();
        } else {
            if (writeArchive(archive, request.archive, "saving", &result.failure)) {
                result.saved = true;
                result.dataFilePath = fileURLTextForPath(archive);
                result.attachedMovie = *movie;
            }
            return result;
        }
    }

    const auto folder = makeNoteFolder(request.workingFolder, clock, &result.failure);
    if (!folder) return result;
    const std::string date = stamp(clock, kDatePattern);
    const fs::path archive = *folder / (date + "." + kNoteArchiveExtension);
    if (!writeArchive(archive, request.archive, "saving", &result.failure)) {
        // The folder was made for this archive alone: an empty one would
        // stay behind for good.
        std::error_code error;
        fs::remove(*folder, error);
        return result;
    }
    result.saved = true;
    result.dataFilePath = fileURLTextForPath(archive);
    if (movie) {
        // An MPEG-4 movie keeps its extension, so that players that go by
        // the name read it as what it is.
        const fs::path target = *folder / (date + (hasExtension(*movie, "mp4") ? ".mp4" : ".mov"));
        if (moveFile(*movie, target)) result.attachedMovie = target;
    }
    return result;
}

std::optional<std::string> movieFileURLForDataFilePath(std::string_view dataFilePath) {
    const auto path = pathForFileURLText(dataFilePath);
    if (!path) return std::nullopt;
    fs::path movie = *path;
    movie.replace_extension("mp4");
    if (entryExists(movie)) return fileURLTextForPath(movie);
    movie.replace_extension("mov");
    return fileURLTextForPath(movie);
}

bool removeNoteFolder(std::string_view dataFilePath, const fs::path& workingFolder) {
    if (dataFilePath.empty()) return true;
    const auto path = pathForFileURLText(dataFilePath);
    if (!path) {
        qWarning("notes: deleting refused: '%.*s' is not a file URL", int(dataFilePath.size()),
                 dataFilePath.data());
        return false;
    }
    if (!hasExtension(*path, kNoteArchiveExtension)) {
        qWarning("notes: deleting refused for %s: not a note archive", path->c_str());
        return false;
    }
    return removeRecordingFolder(path->parent_path(), workingFolder);
}

std::vector<std::string> sortedFilesFromFolder(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return names;
    for (auto it = entries; it != fs::directory_iterator(); it.increment(error)) {
        if (error) break;
        std::string name = it->path().filename().string();
        if (name != ".DS_Store") names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// An empty note folder younger than this may be one that a save or a
// recording has just made and not yet put its first file in.
constexpr auto kEmptyFolderAge = std::chrono::minutes(1);

bool unchangedFor(const fs::path& path, fs::file_time_type::duration age) {
    std::error_code error;
    const auto changed = fs::last_write_time(path, error);
    return !error && fs::file_time_type::clock::now() - changed >= age;
}

bool isEmptyFolder(const fs::path& folder) {
    std::error_code error;
    return fs::is_empty(folder, error) && !error;
}

bool isWholeArchive(const PrivateFolder& folder, const std::string& name, size_t maxBytes) {
    Error error;
    const auto bytes = folder.readFile(name, maxBytes, &error);
    return bytes && SXDragItemWindowModel::dragItemWindowModelWithData(*bytes, &error);
}

// A temporary archive whose writer was stopped before the rename.
struct Leftover {
    std::string name;
    std::string target;
    fs::file_time_type changed;
};

std::vector<Leftover> leftoversIn(const PrivateFolder& folder) {
    std::vector<Leftover> leftovers;
    for (const std::string& name : folder.regularFileNames()) {
        const auto target = targetOfTemporaryName(name);
        if (!target || !hasExtension(*target, kNoteArchiveExtension)) continue;
        std::error_code error;
        leftovers.push_back({name, *target, fs::last_write_time(folder.path() / name, error)});
    }
    // When one note was cut short more than once, its newest whole copy wins.
    std::sort(leftovers.begin(), leftovers.end(),
              [](const Leftover& a, const Leftover& b) { return a.changed > b.changed; });
    return leftovers;
}

// Gives the temporary archive the archive's name when it is whole and the
// archive is missing: then it is the only copy of the note. A hard link, so
// that an entry that turned up meanwhile is never replaced.
bool recover(const PrivateFolder& folder, const Leftover& leftover, size_t maxBytes) {
    const fs::path target = folder.path() / leftover.target;
    if (entryExists(target) || !isWholeArchive(folder, leftover.name, maxBytes)) return false;
    if (!folder.linkFile(leftover.name, leftover.target)) return false;  // reported; it stays
    qInfo("notes: recovered %s from a save that was cut short", target.c_str());
    return true;
}

void tidyNoteFolder(const fs::path& path, size_t maxBytes) {
    // Read before anything is removed from it, which changes it.
    const bool settled = unchangedFor(path, kEmptyFolderAge);
    const auto folder = PrivateFolder::open(path);
    if (!folder) return;  // said by open(); the walk passes it by as well
    for (const Leftover& leftover : leftoversIn(*folder)) {
        const bool recovered = recover(*folder, leftover, maxBytes);
        if (!folder->removeFile(leftover.name) || recovered) continue;
        qInfo("notes: removed %s, left by a save that was cut short",
              (path / leftover.name).c_str());
    }
    if (!settled || !isEmptyFolder(path)) return;
    // Removing a folder takes an empty one only: a file that turned up
    // meanwhile keeps it. The path is a folder itself, not a link (checked
    // by the caller).
    std::error_code error;
    if (fs::remove(path, error))
        qInfo("notes: removed the empty note folder %s", path.c_str());
    else if (error && error != std::errc::directory_not_empty && error != std::errc::file_exists)
        qWarning("notes: the empty note folder %s stays: %s", path.c_str(),
                 error.message().c_str());
}

// One archive the walk found, in walk order; a decoder reads it through its
// folder's descriptor and fills in the record or the reason there is none.
// Reading is most of the work after decoding, so it is spread over the
// decoders too, and each archive's bytes live only while it is decoded.
struct Decoding {
    std::shared_ptr<const PrivateFolder> folder;
    std::string name;
    fs::path path;
    std::shared_ptr<SXDragItemWindowModel> record;
    // What the record holds, taken from the budget until reopening ends.
    MemoryBudget::Share kept;
    Error error;
    // The budget had nothing left for it.
    bool overBudget = false;
};

struct Walk {
    const NoteWalkLimits& limits;
    std::vector<Decoding> found;
    size_t filesTried = 0;

    void visit(const fs::path& folder, int depth) {
        // Files are read through the folder's descriptor, by name and without
        // following links, so a folder swapped for a link meanwhile cannot
        // send the walk elsewhere.
        Error error;
        auto openedFolder = PrivateFolder::open(folder, &error);
        if (!openedFolder) {
            qWarning("notes: %s is not searched: %s", folder.c_str(),
                     error.failureReason().c_str());
            return;
        }
        const auto opened = std::make_shared<const PrivateFolder>(std::move(*openedFolder));
        for (const std::string& name : sortedFilesFromFolder(folder)) {
            if (name.empty() || name.front() == '.') continue;
            const fs::path path = folder / name;
            std::error_code statusError;
            const auto status = fs::symlink_status(path, statusError);
            if (statusError) continue;
            if (fs::is_symlink(status)) {
                qWarning("notes: %s is not reopened: it is a link", path.c_str());
            } else if (fs::is_directory(status)) {
                if (depth >= limits.maxDepth)
                    qWarning("notes: %s is not searched: deeper than %d folders", path.c_str(),
                             limits.maxDepth);
                else
                    visit(path, depth + 1);
            } else if (!isMovie(path)) {
                tryFile(opened, name);
            }
        }
    }

    void tryFile(const std::shared_ptr<const PrivateFolder>& folder, const std::string& name) {
        const fs::path path = folder->path() / name;
        if (filesTried >= limits.maxFiles) {
            if (filesTried++ == limits.maxFiles)
                qWarning(
                    "notes: more than %zu files in the working folder; the rest are not "
                    "reopened",
                    limits.maxFiles);
            return;
        }
        ++filesTried;
        found.push_back({folder, name, path, nullptr, {}});
    }
};

// Decoding is most of reopening and each archive is independent of the
// others, so the archives are spread over a few threads that each take the
// next undecoded one. The calling thread hands the notes on in walk order
// as soon as each one and all before it are decoded, and decodes as well
// while the note it waits for is still being decoded elsewhere, so that
// whatever it does with a note (making its window) overlaps the decoding
// of the next ones. Each decoder only reads its archive's bytes and writes
// its own slot; the order lives in the slots, not in who finishes first.
//
// Every decoder takes what it holds from one budget: the archive's bytes,
// the decoder's tables and values while it decodes, and the record it made
// until reopening ends. A decoder that finds the budget spent fails at once
// rather than wait while holding memory. Such a failure may only mean that
// other archives held the memory at the time, so when the calling thread
// comes to that note it decodes it again alone: the decoders stop, the
// records decoded ahead of it are dropped and decoded again afterwards
// (the older notes have first claim), and only a note that does not fit
// beside the notes before it is left closed.
class Decoders {
public:
    Decoders(std::vector<Decoding>& found, size_t maxFileBytes, MemoryBudget& budget)
        : found_(found),
          maxFileBytes_(maxFileBytes),
          budget_(budget),
          states_(found.size(), State::Waiting) {}

    void start() {
        const size_t threads = std::min<size_t>(
            found_.size(),
            std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kMaxDecoders));
        for (size_t t = 1; t < threads; ++t) {
            try {
                helpers_.emplace_back([this] {
                    while (decodeNext()) {
                    }
                });
            } catch (const std::system_error& e) {
                // Fewer helpers only make a slower start-up: the calling
                // thread decodes whatever is left.
                qWarning("notes: a decoding thread could not start (%s); fewer decode the notes",
                         e.what());
                break;
            }
        }
    }

    // Waits until slot `i` is decoded, decoding others meanwhile, and
    // decodes it again alone when the budget had nothing left for it.
    void waitFor(size_t i) {
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                if (states_[i] == State::Done) break;
            }
            if (decodeNext()) continue;
            // Every slot is taken: the one wanted is on another thread.
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return states_[i] == State::Done; });
            break;
        }
        if (found_[i].overBudget) decodeAlone(i);
    }

private:
    enum class State : uint8_t { Waiting, Decoding, Done };

    // Takes and decodes the next undecoded slot; false when none is left.
    bool decodeNext() {
        size_t i;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return !alone_; });
            while (next_ < states_.size() && states_[next_] != State::Waiting) ++next_;
            if (next_ == states_.size()) return false;
            i = next_++;
            states_[i] = State::Decoding;
            ++running_;
        }
        decode(found_[i]);
        {
            std::lock_guard lock(mutex_);
            states_[i] = State::Done;
            --running_;
        }
        changed_.notify_all();
        return true;
    }

    void decodeAlone(size_t i) {
        {
            std::unique_lock lock(mutex_);
            alone_ = true;
            changed_.wait(lock, [&] { return running_ == 0; });
            for (size_t j = i + 1; j < states_.size(); ++j) {
                if (states_[j] != State::Done) continue;
                Decoding& ahead = found_[j];
                ahead.record.reset();
                ahead.kept.release();
                ahead.error = {};
                ahead.overBudget = false;
                states_[j] = State::Waiting;
            }
            next_ = i + 1;
        }
        Decoding& d = found_[i];
        d.error = {};
        decode(d);
        {
            std::lock_guard lock(mutex_);
            alone_ = false;
        }
        changed_.notify_all();
    }

    void decode(Decoding& d) {
        // The size the file has now only sizes what is taken for reading
        // it: the read itself refuses a file that grew past it meanwhile.
        std::error_code sizeError;
        const uintmax_t size = fs::file_size(d.path, sizeError);
        const size_t readLimit =
            sizeError ? 0 : static_cast<size_t>(std::min<uintmax_t>(size, maxFileBytes_));
        MemoryBudget::Share reading(&budget_);
        if (!reading.take(readLimit + 1)) {
            overBudget(d, "reading it would take " + std::to_string(readLimit) + " bytes");
            return;
        }
        // The folder is read by name through its descriptor: opening with
        // it is safe from any thread.
        if (auto bytes = d.folder->readFile(d.name, readLimit, &d.error))
            d.record =
                SXDragItemWindowModel::dragItemWindowModelWithData(*bytes, &d.error, &budget_);
        reading.release();
        d.overBudget = !d.record && d.error.domain == KeyedUnarchiver::kErrorDomain &&
                       d.error.code == KeyedUnarchiver::kOverMemoryBudget;
        if (!d.record) return;
        MemoryBudget::Share kept(&budget_);
        const size_t cost = d.record->memoryCost();
        if (!kept.take(cost)) {
            d.record.reset();
            overBudget(d, "keeping it open would take " + std::to_string(cost) + " bytes");
            return;
        }
        d.kept = std::move(kept);
    }

    void overBudget(Decoding& d, const std::string& what) {
        d.error = Error(KeyedUnarchiver::kErrorDomain, KeyedUnarchiver::kOverMemoryBudget,
                        what + ", and only " + std::to_string(budget_.capacity() - budget_.held()) +
                            " of the " + std::to_string(budget_.capacity()) +
                            " bytes that reopening may hold are free");
        d.overBudget = true;
    }

    std::vector<Decoding>& found_;
    const size_t maxFileBytes_;
    MemoryBudget& budget_;
    // Under mutex_: each slot's state, the first slot that may still wait,
    // the decodes under way, and whether one note is being decoded alone.
    std::vector<State> states_;
    size_t next_ = 0;
    size_t running_ = 0;
    bool alone_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Last, so that they are joined before the members they use go.
    std::vector<std::jthread> helpers_;
};

}  // namespace

std::vector<fs::path> loadSavedNotes(const fs::path& workingFolder, const NoteWalkLimits& limits,
                                     const std::function<void(SavedNote)>& onNote) {
    // Before the walk, whose slots hold shares of it until the end.
    MemoryBudget budget(limits.memoryBudget);
    Walk walk{limits, {}, 0};
    for (const std::string& name : sortedFilesFromFolder(workingFolder)) {
        const fs::path path = workingFolder / name;
        std::error_code error;
        const auto status = fs::symlink_status(path, error);
        if (error) continue;
        // Each note has a folder of its own: loose files are no notes, and a
        // link may lead anywhere.
        if (fs::is_symlink(status))
            qWarning("notes: %s is not searched: it is a link", path.c_str());
        else if (fs::is_directory(status))
            walk.visit(path, 0);
    }
    std::vector<fs::path> overBudget;
    Decoders decoders(walk.found, limits.maxFileBytes, budget);
    decoders.start();
    for (size_t i = 0; i < walk.found.size(); ++i) {
        decoders.waitFor(i);
        Decoding& d = walk.found[i];
        d.folder.reset();
        if (!d.record) {
            qWarning("notes: %s is not reopened: %s", d.path.c_str(),
                     d.error.failureReason().c_str());
            if (d.overBudget) overBudget.push_back(d.path);
            continue;
        }
        onNote({std::move(d.record), fileURLTextForPath(d.path)});
    }
    return overBudget;
}

void tidyNoteFolders(const fs::path& workingFolder, const NoteWalkLimits& limits) {
    for (const std::string& name : sortedFilesFromFolder(workingFolder)) {
        const fs::path path = workingFolder / name;
        // Note folders only, by their name and as themselves, never through
        // a link; the walk says what it makes of anything else.
        if (isRecordingFolder(path, workingFolder)) tidyNoteFolder(path, limits.maxFileBytes);
    }
}

std::vector<SavedNote> loadSavedNotes(const fs::path& workingFolder, const NoteWalkLimits& limits) {
    std::vector<SavedNote> notes;
    loadSavedNotes(workingFolder, limits,
                   [&notes](SavedNote note) { notes.push_back(std::move(note)); });
    return notes;
}

}  // namespace sx
