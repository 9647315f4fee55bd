/*
 * Turns printf-style calls into time-stamped lines for standard output and a rotating file, and
 * writes data dumps into the same folder. The line-logging calls filter by mask, format the
 * message and end in writeLine, which makes, reopens or rotates the file around the append.
 * Rotation goes through createFile, which swaps in the new file and then prunes old ones. This
 * state sits under one recursive mutex; writeLine, createFile, closeFile and the pruning helpers
 * take no lock and rely on the caller holding it. No file is made until setFileName has supplied
 * both a name and a folder.
 */
#include "app/foundation/VXLogController/VXLogController.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/foundation/Extension/Date+Format.h"
#include "platform/Clock.h"
#include "platform/PrivateFolder.h"

namespace fs = std::filesystem;

namespace sx {
namespace {

// Must agree with the stamp pattern in createFile, since isOwnFileName uses it to split a name
// into stamp and tail.
constexpr size_t kStampLength = 13;  // "yyMMdd_HHmmss"

// One path component that stays inside the folder it is joined to.
bool isPlainName(std::string_view name) {
    // The explicit length 2 keeps the NUL in the search set; built as a plain C string, the set
    // would end after the slash.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// Formats in two passes, one to measure and one to fill. The first pass works on a copy because
// vsnprintf uses up its va_list. An empty message and a formatting error both return an empty
// string, so `ok` tells them apart.
std::string formatMessage(const char* format, va_list arguments, bool* ok) {
    va_list copy;
    va_copy(copy, arguments);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    *ok = n >= 0;
    if (n <= 0) return {};
    // The measured length leaves out the terminator: "abc" gives n = 3, a buffer of 4 and a string
    // of 3.
    std::vector<char> buffer(size_t(n) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
    return std::string(buffer.data(), size_t(n));
}

}  // namespace

VXLogController::~VXLogController() {
    std::lock_guard lock(mutex_);
    closeFile();
}

VXLogController& VXLogController::shareLogController() {
    static VXLogController logger;
    return logger;
}

std::string VXLogController::fileName() {
    std::lock_guard lock(mutex_);
    return fileName_;
}

std::string VXLogController::atPath() {
    std::lock_guard lock(mutex_);
    return atPath_;
}

std::string VXLogController::filePath() {
    std::lock_guard lock(mutex_);
    return filePath_;
}

bool VXLogController::logWithMask(uint32_t level, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const bool formed = logWithMaskArguments(level, format, arguments);
    va_end(arguments);
    return formed;
}

bool VXLogController::logWithMaskArguments(uint32_t level, const char* format, va_list arguments) {
    std::lock_guard lock(mutex_);
    // With the default mask 1, level 2 is dropped (2 & 1 = 0) while level 3 passes (3 & 1 = 1).
    if (!format || (level & mask_) == 0) return false;
    bool ok = false;
    const std::string message = formatMessage(format, arguments, &ok);
    if (!ok) return false;
    return writeLine(message);
}

bool VXLogController::writeLine(const std::string& message) {
    const std::string stamp = stringWithFormat(defaultClock().wallNow(), "yy/MM/dd HH:mm:ss:SSS");
    const std::string line = "[" + stamp + "] " + message + "\r\n";
    if (toConsole_) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }
    if (toFile_) {
        // A file that could not be made, or vanished, is tried again for
        // every line; each failure is in the log.
        std::error_code ec;
        // The path is checked too, because an open descriptor outlives the deletion of its file.
        // Closing comes first since createFile keeps an open file whose path matches the new one;
        // a file deleted in the second it was made would otherwise stay in use without a name.
        if (!file_ || !fs::exists(filePath_, ec)) {
            closeFile();
            createFile();
        }
        // Checked before the write as well: a full file may have been kept
        // because its successor would have had the same name (same second).
        if (currentFileIsFull()) createFile();
        // The line that crosses the limit stays whole in the old file. `file_` is tested again
        // because the steps above may have left no file open.
        if (file_ && file_->append(line) && currentFileIsFull()) createFile();
    }
    return true;
}

bool VXLogController::logWithMaskData(uint32_t level, std::string_view dataName,
                                      const Bytes& data) {
    std::lock_guard lock(mutex_);
    if ((level & mask_) == 0 || !isPlainName(dataName) || atPath_.empty()) return false;
    if (makePrivateFolders(atPath_) != 0) return false;
    auto folder = PrivateFolder::open(atPath_);
    if (!folder) return false;
    // A dump has a hyphen at index 6 where a log file has an underscore, so isOwnFileName does not
    // match it and pruning leaves it alone.
    const std::string name =
        stringWithFormat(defaultClock().wallNow(), "HHmmss") + "-" + std::string(dataName);
    return folder->writeFile(name, data);
}

void VXLogController::setFileName(std::string_view fileName, std::string_view atPath) {
    std::lock_guard lock(mutex_);
    if (fileName.empty() || atPath.empty() || !fileName_.empty() || !atPath_.empty()) return;
    if (!isPlainName(fileName) || atPath.find('\0') != std::string_view::npos) return;
    fileName_ = fileName;
    atPath_ = atPath;
}

void VXLogController::renewLogFile() {
    {
        std::lock_guard lock(mutex_);
        closeFile();
    }
    std::lock_guard lock(mutex_);
    createFile();
}

// `filePath_` keeps its last value after a close, which is why createFile tests `file_` as well as
// the path.
void VXLogController::closeFile() {
    if (!file_) return;
    (void)file_->close();  // a failure is in the log; the file is closed either way
    file_.reset();
    fd_ = -1;
}

// Opens the new file before closing the current one, so a failure at any step leaves the current
// file in use. `filePath_` must be set before removeOldFiles runs, as that is how the new file is
// recognised and spared.
bool VXLogController::createFile() {
    if (atPath_.empty() || fileName_.empty()) return false;
    if (makePrivateFolders(atPath_) != 0) return false;
    auto folder = PrivateFolder::open(atPath_);
    if (!folder) return false;
    const std::string stamp = stringWithFormat(defaultClock().wallNow(), "yyMMdd_HHmmss");
    const std::string name = stamp + "-" + fileName_ + ".txt";
    const std::string path = (fs::path(atPath_) / name).string();
    // Within the same second the new file would be the current one: keep
    // writing there rather than empty it.
    if (path == filePath_ && file_) return true;
    auto file = AppendFile::open(*folder, name);
    if (!file) return false;
    closeFile();
    file_ = std::move(file);
    fd_ = file_->descriptor();
    filePath_ = path;
    removeOldFiles(*folder);
    return true;
}

bool VXLogController::currentFileIsFull() const {
    // A size that cannot be read counts as 0 and so causes no rotation. Exactly 2097152 bytes is
    // not yet full; one more byte is.
    return file_ && file_->size().value_or(0) > kMaxFileSize;
}

bool VXLogController::isOwnFileName(const std::string& name) const {
    const std::string tail = "-" + fileName_ + ".txt";
    // The exact length keeps other loggers' files out: for the name "app" the tail has 8
    // characters, so only names of 21 match, and one ending in "-my-app.txt" is too long. It also
    // keeps the indexing below within bounds.
    if (name.size() != kStampLength + tail.size()) return false;
    if (name.compare(kStampLength, tail.size(), tail) != 0) return false;
    for (size_t i = 0; i < kStampLength; ++i) {
        const bool ok = i == 6 ? name[i] == '_' : std::isdigit(static_cast<unsigned char>(name[i]));
        if (!ok) return false;
    }
    return true;
}

void VXLogController::removeOldFiles(const PrivateFolder& folder) {
    const uint64_t keep = remainCount_;
    if (keep == 0) return;
    // Only the logger's own files count and go: whatever else lives in the
    // folder (data dumps, files of others, links) stays.
    std::vector<std::string> own;
    const std::string current = fs::path(filePath_).filename().string();
    size_t total = 0;
    for (const std::string& name : folder.regularFileNames()) {
        if (!isOwnFileName(name)) continue;
        ++total;
        if (name != current) own.push_back(name);
    }
    if (total <= keep) return;
    // The stamps have a fixed width and run from year to second, so text order is age order within
    // a century.
    std::sort(own.begin(), own.end());
    // The current file counts toward the total but is not a candidate: keeping 3 of 5 leaves 4
    // candidates, of which the oldest 2 go. The return above keeps the subtraction from wrapping.
    const size_t excess = std::min<size_t>(total - keep, own.size());
    for (size_t i = 0; i < excess; ++i) (void)folder.removeFile(own[i]);
}

void VXLogController::startLogCostTime(std::string_view key) {
    if (key.empty()) return;
    std::lock_guard lock(mutex_);
    // Starting a key that is already running restarts it from now.
    costTimers_.insert_or_assign(std::string(key), defaultClock().now());
}

bool VXLogController::logWithKey(std::string_view key, uint32_t level, const char* format, ...) {
    std::lock_guard lock(mutex_);
    if (key.empty() || !format) return false;
    auto it = costTimers_.find(key);
    if (it == costTimers_.end()) return false;
    const auto now = defaultClock().now();
    const double seconds = std::chrono::duration<double>(now - it->second).count();
    // The timer moves on before the mask is checked, so a filtered call still starts a new
    // interval: start at 0 s, a filtered call at 2 s and a logged one at 5 s report 3 s, not 5.
    it->second = now;
    if ((level & mask_) == 0) return false;

    va_list arguments;
    va_start(arguments, format);
    bool ok = false;
    std::string message = formatMessage(format, arguments, &ok);
    va_end(arguments);
    if (!ok) return false;
    char cost[64];
    std::snprintf(cost, sizeof cost, " - (cost: %f s)", seconds);
    return writeLine(message + cost);
}

void VXLogController::stopLogCostTime(std::string_view key) {
    std::lock_guard lock(mutex_);
    if (auto it = costTimers_.find(key); it != costTimers_.end()) costTimers_.erase(it);
}

}  // namespace sx
