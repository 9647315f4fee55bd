/*
 * Names the place for each new recording and guards the removal of old ones. nextMovieURL claims a
 * time-stamped folder, and the removal functions accept only paths that have the shape it produces
 * and lie directly in the working folder. A MovieConversionMark, held while a movie is being
 * converted, blocks removal of that movie and its folder. The marks are shared by the whole
 * process behind one mutex.
 */
#include "app/capture/SXScreenRecordController/RecordingFiles.h"

#include <QRegularExpression>
#include <QtGlobal>

#include <algorithm>
#include <mutex>
#include <system_error>
#include <vector>

#include "app/foundation/Extension/Date+Format.h"
#include "app/foundation/SXToolController/SXToolController.h"

namespace sx {

namespace fs = std::filesystem;

// Creates the folder but not the movie, and returns the path where the movie is to go. None means
// that nothing could be claimed, and the reason has been logged.
std::optional<fs::path> nextMovieURL(const fs::path& workingFolder, const Clock& clock) {
    if (workingFolder.empty()) {
        qWarning("nextMovieURL: there is no working folder; nothing is recorded");
        return std::nullopt;
    }
    std::error_code error;
    fs::create_directories(workingFolder, error);
    if (error) {
        qWarning("nextMovieURL: cannot make %s: %s", workingFolder.c_str(),
                 error.message().c_str());
        return std::nullopt;
    }
    std::string stamp = stringWithFormat(clock.wallNow(), "yyyy-MM-ddHHmmssSSSS", "", "en-US");
    // The last digit stands for tenths of a millisecond, which the clock
    // does not give: it is free to tell apart starts within one millisecond.
    const char first = stamp.empty() ? '0' : stamp.back();
    // Counts up from the stamp's own last digit, so a stamp ending in 7 has three tries: 7, 8 and
    // 9.
    for (char digit = first; digit <= '9'; ++digit) {
        if (!stamp.empty()) stamp.back() = digit;
        const fs::path folder = workingFolder / stamp;
        // Creating the folder is itself the test whether the name is free, so two starts cannot
        // both get it. False without an error means that it already exists, and the next digit is
        // tried.
        if (fs::create_directory(folder, error)) {
            return folder / (stringWithFormat(clock.wallNow(), "yyyy-MM-dd", "", "en-US") + ".mov");
        }
        if (error) {
            qWarning("nextMovieURL: cannot make %s: %s", folder.c_str(), error.message().c_str());
            return std::nullopt;
        }
    }
    qWarning("nextMovieURL: every folder of %s is taken; nothing is recorded", stamp.c_str());
    return std::nullopt;
}

std::optional<fs::path> nextMovieURL() {
    return nextMovieURL(SXToolController::workingFolder());
}

bool hasMovieInFolder(const std::string& folderPath) {
    if (folderPath.empty()) return false;
    std::error_code error;
    fs::directory_iterator entries(folderPath, error);
    if (error) return false;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        const QString extension = QString::fromStdString(entry.path().extension().string());
        if (extension.compare(QLatin1String(".mov"), Qt::CaseInsensitive) == 0 ||
            extension.compare(QLatin1String(".mp4"), Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

namespace {
// Function statics are built at first use, so marks can be made at any point of start-up. Hold
// this mutex for as long as the reference from marks() is in use.
std::mutex& marksMutex() {
    static std::mutex mutex;
    return mutex;
}
std::vector<fs::path>& marks() {
    static std::vector<fs::path> paths;
    return paths;
}
}  // namespace

// The path is compared as spelled, so it must be written the way the removal functions will be
// given it.
MovieConversionMark::MovieConversionMark(fs::path movPath) : path_(std::move(movPath)) {
    std::lock_guard lock(marksMutex());
    marks().push_back(path_);
}

MovieConversionMark::~MovieConversionMark() {
    std::lock_guard lock(marksMutex());
    auto& paths = marks();
    // Erases a single entry: if two marks name the same movie, it stays marked until both are
    // gone.
    if (auto it = std::find(paths.begin(), paths.end(), path_); it != paths.end()) paths.erase(it);
}

bool movieIsBeingConverted(const fs::path& movPath) {
    std::lock_guard lock(marksMutex());
    const auto& paths = marks();
    return std::find(paths.begin(), paths.end(), movPath) != paths.end();
}

namespace {

// Returns false so that a check can give its reason and fail in one statement; a null why drops
// the reason.
bool refuse(std::string* why, std::string reason) {
    if (why) *why = std::move(reason);
    return false;
}

// The pattern must cover the whole name, so a longer name that merely contains a match fails.
bool matches(const std::string& name, const char* pattern) {
    const QRegularExpression expression(QRegularExpression::anchoredPattern(pattern));
    return expression.match(QString::fromStdString(name)).hasMatch();
}

// Absolute, with nothing for the file system to resolve, and no link on the
// way down from the working folder.
bool isPlainPathUnder(const fs::path& path, const fs::path& root, int depth, std::string* why) {
    // Refuses dot-dot steps, doubled separators and a trailing slash, because the steps up by
    // parent_path below count on each part being a real level.
    if (!path.is_absolute() || path.lexically_normal() != path || path.filename().empty()) {
        return refuse(why, "not a canonical path");
    }
    std::error_code error;
    const fs::path canonicalRoot = fs::canonical(root, error);
    if (error) return refuse(why, "the working folder is not there");
    fs::path above = path;
    for (int i = 0; i < depth; ++i) above = above.parent_path();
    // Both sides are resolved, so the working folder may itself be reached through a link. Depth
    // is the exact number of levels below it: 1 for a folder, 2 for a movie.
    if (fs::canonical(above, error) != canonicalRoot || error) {
        return refuse(why, "not in the working folder");
    }
    fs::path step = path;
    for (int i = 0; i < depth; ++i, step = step.parent_path()) {
        // The status is read without following links, since a followed link would look like its
        // target and pass.
        const auto status = fs::symlink_status(step, error);
        if (error) return refuse(why, "not there");
        if (fs::is_symlink(status)) return refuse(why, "a link");
    }
    return true;
}

// Must stay in step with the stamp format in nextMovieURL, where hours, minutes, seconds and four
// more digits make up the ten after the date. If they part, new recordings can no longer be
// removed.
constexpr const char* kFolderPattern = R"(\d{4}-\d{2}-\d{2}\d{10})";
constexpr const char* kMoviePattern = R"(\d{4}-\d{2}-\d{2}\.(mov|mp4))";

}  // namespace

bool isRecordingFolder(const fs::path& path, const fs::path& workingFolder, std::string* why) {
    if (!matches(path.filename().string(), kFolderPattern)) {
        return refuse(why, "not named as a recording folder");
    }
    if (!isPlainPathUnder(path, workingFolder, 1, why)) return false;
    // Does not follow links either, so the path itself has to be the folder.
    if (!fs::is_directory(fs::symlink_status(path))) return refuse(why, "not a folder");
    return true;
}

bool isRecordingMovie(const fs::path& path, const fs::path& workingFolder, std::string* why) {
    if (!matches(path.filename().string(), kMoviePattern)) {
        return refuse(why, "not named as a recording");
    }
    if (!matches(path.parent_path().filename().string(), kFolderPattern)) {
        return refuse(why, "not in a recording folder");
    }
    if (!isPlainPathUnder(path, workingFolder, 2, why)) return false;
    if (!fs::is_regular_file(fs::symlink_status(path))) return refuse(why, "not a file");
    return true;
}

bool removeRecordingMovie(const fs::path& movie, const fs::path& workingFolder) {
    std::string why;
    if (!isRecordingMovie(movie, workingFolder, &why)) {
        qWarning("recording: %s is not removed: %s", movie.c_str(), why.c_str());
        return false;
    }
    if (movieIsBeingConverted(movie)) {
        qWarning("recording: %s is not removed: its MPEG-4 copy is being made", movie.c_str());
        return false;
    }
    std::error_code error;
    // A movie that has already disappeared gives false without an error and is reported as a
    // failure too.
    if (!fs::remove(movie, error) || error) {
        qWarning("recording: %s could not be removed: %s", movie.c_str(),
                 error ? error.message().c_str() : "it is gone");
        return false;
    }
    return true;
}

bool removeRecordingFolder(const fs::path& folder, const fs::path& workingFolder) {
    std::string why;
    if (!isRecordingFolder(folder, workingFolder, &why)) {
        qWarning("recording: %s is not removed: %s", folder.c_str(), why.c_str());
        return false;
    }
    {
        std::lock_guard lock(marksMutex());
        for (const auto& mark : marks()) {
            // Marks name movies, so the folder is compared with each one's parent; one conversion
            // inside is enough to keep the whole folder.
            if (mark.parent_path() == folder) {
                qWarning("recording: %s is not removed: the MPEG-4 copy of %s is being made",
                         folder.c_str(), mark.c_str());
                return false;
            }
        }
    }
    std::error_code error;
    // Links inside are removed as links; nothing outside the folder is touched.
    fs::remove_all(folder, error);
    // Some of the contents may already be gone at this point; false means only that the removal
    // did not finish.
    if (error) {
        qWarning("recording: %s could not be removed: %s", folder.c_str(), error.message().c_str());
        return false;
    }
    return true;
}

bool removeRecordingMovie(const fs::path& movie) {
    return removeRecordingMovie(movie, SXToolController::workingFolder());
}

bool removeRecordingFolder(const fs::path& folder) {
    return removeRecordingFolder(folder, SXToolController::workingFolder());
}

}  // namespace sx
