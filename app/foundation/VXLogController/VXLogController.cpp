#include "app/foundation/VXLogController/VXLogController.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/foundation/Extension/Date+Format.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"

namespace fs = std::filesystem;

namespace sx {
namespace {

constexpr size_t kStampLength = 13;  // "yyMMdd_HHmmss"

// One path component that stays inside the folder it is joined to.
bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::string formatMessage(const char* format, va_list arguments, bool* ok) {
    va_list copy;
    va_copy(copy, arguments);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    *ok = n >= 0;
    if (n <= 0) return {};
    std::vector<char> buffer(size_t(n) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
    return std::string(buffer.data(), size_t(n));
}

bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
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
        std::error_code ec;
        if (filePath_.empty() || !fs::exists(filePath_, ec)) {
            closeFile();
            createFile();
        }
        // Checked before the write as well: a full file may have been kept
        // because its successor would have had the same name (same second).
        if (currentFileIsFull()) createFile();
        if (fd_ >= 0 && writeAll(fd_, line) && currentFileIsFull()) createFile();
    }
    return true;
}

bool VXLogController::logWithMaskData(uint32_t level, std::string_view dataName,
                                      const Bytes& data) {
    std::lock_guard lock(mutex_);
    if ((level & mask_) == 0 || !isPlainName(dataName) || atPath_.empty()) return false;
    std::error_code ec;
    fs::create_directories(atPath_, ec);
    const std::string name =
        stringWithFormat(defaultClock().wallNow(), "HHmmss") + "-" + std::string(dataName);
    return writeFileAtomically(fs::path(atPath_) / name, data);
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

void VXLogController::closeFile() {
    if (fd_ < 0) return;
    ::fsync(fd_);
    ::close(fd_);
    fd_ = -1;
}

bool VXLogController::createFile() {
    if (atPath_.empty() || fileName_.empty()) return false;
    std::error_code ec;
    fs::create_directories(atPath_, ec);
    if (ec) return false;
    const std::string stamp = stringWithFormat(defaultClock().wallNow(), "yyMMdd_HHmmss");
    const std::string path = (fs::path(atPath_) / (stamp + "-" + fileName_ + ".txt")).string();
    // Within the same second the new file would be the current one: keep
    // writing there rather than empty it.
    if (path == filePath_ && fd_ >= 0) return true;
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    closeFile();
    fd_ = fd;
    filePath_ = path;
    removeOldFiles();
    return true;
}

bool VXLogController::currentFileIsFull() const {
    struct stat st {};
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 && uint64_t(st.st_size) > kMaxFileSize;
}

bool VXLogController::isOwnFileName(const std::string& name) const {
    const std::string tail = "-" + fileName_ + ".txt";
    if (name.size() != kStampLength + tail.size()) return false;
    if (name.compare(kStampLength, tail.size(), tail) != 0) return false;
    for (size_t i = 0; i < kStampLength; ++i) {
        const bool ok = i == 6 ? name[i] == '_' : std::isdigit(static_cast<unsigned char>(name[i]));
        if (!ok) return false;
    }
    return true;
}

void VXLogController::removeOldFiles() {
    const uint64_t keep = remainCount_;
    if (keep == 0) return;
    std::error_code ec;
    fs::directory_iterator it(atPath_, ec);
    if (ec) return;
    // Only the logger's own files count and go: whatever else lives in the
    // folder (data dumps, files of others) stays.
    std::vector<std::string> own;
    const std::string current = fs::path(filePath_).filename().string();
    size_t total = 0;
    for (const fs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        if (!isOwnFileName(name) || !entry.is_regular_file(ec) || entry.is_symlink(ec)) continue;
        ++total;
        if (name != current) own.push_back(name);
    }
    if (total <= keep) return;
    std::sort(own.begin(), own.end());
    const size_t excess = std::min<size_t>(total - keep, own.size());
    for (size_t i = 0; i < excess; ++i) fs::remove(fs::path(atPath_) / own[i], ec);
}

void VXLogController::startLogCostTime(std::string_view key) {
    if (key.empty()) return;
    std::lock_guard lock(mutex_);
    costTimers_.insert_or_assign(std::string(key), defaultClock().now());
}

bool VXLogController::logWithKey(std::string_view key, uint32_t level, const char* format, ...) {
    std::lock_guard lock(mutex_);
    if (key.empty() || !format) return false;
    auto it = costTimers_.find(key);
    if (it == costTimers_.end()) return false;
    const auto now = defaultClock().now();
    const double seconds = std::chrono::duration<double>(now - it->second).count();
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
