#pragma once
// A small line logger: each line "[yy/MM/dd HH:mm:ss:SSS] message\r\n" in
// UTF-8, to standard output and, once a file name and folder are given, to
// rotating files "<yyMMdd_HHmmss>-<name>.txt" in that folder. A file is
// replaced by a new one when it passes 2 MiB (within the same second it is
// continued instead, as the new one would bear its name); with a keep count,
// the oldest of the logger's own files go (nothing else in the folder is
// touched).
//
// The folder is private: missing folders are made 0700, and the folder is
// used only while it is a real directory of the user's, set to 0700; files
// are made 0600 and reached through the folder's descriptor, never through a
// link (see platform/PrivateFolder.h). A line or dump that cannot reach its
// file is reported as a qWarning line; the call still says whether a line
// was formed. A message handler must not hand qWarning lines back to this
// logger, or a failing file would report into itself.
//
// Logging, file and cost-timer operations take the logger's lock, so lines
// from several threads never interleave; the plain accessors take none.
// Times come from defaultClock().

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/AppendFile.h"
#include "platform/PropertyValue.h"

namespace sx {

class VXLogController {
public:
    static constexpr uint64_t kMaxFileSize = 0x200000;

    VXLogController() = default;
    ~VXLogController();
    VXLogController(const VXLogController&) = delete;
    VXLogController& operator=(const VXLogController&) = delete;

    // The one logger of the program.
    static VXLogController& shareLogController();

    // Forms and writes a line when `level & mask()` is not 0; true when a
    // line was formed (also when no file could be written).
    bool logWithMask(uint32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    bool logWithMaskArguments(uint32_t level, const char* format, va_list arguments)
        __attribute__((format(printf, 3, 0)));

    // Writes the data atomically as "<HHmmss>-<dataName>" in the folder when
    // the level passes; false when it does not, without a folder, or for a
    // name that is not one plain file name.
    bool logWithMaskData(uint32_t level, std::string_view dataName, const Bytes& data);

    // Sets both once: ignored when either is empty, a name or folder is
    // already set, or the name is not a plain file name.
    void setFileName(std::string_view fileName, std::string_view atPath);

    // Closes the current file and starts a new one.
    void renewLogFile();

    // Cost timers: start records the time under the key; logWithKey logs
    // the line with " - (cost: %f s)" (seconds since the recorded time)
    // appended and records the time again; stop forgets the key.
    void startLogCostTime(std::string_view key);
    bool logWithKey(std::string_view key, uint32_t level, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    void stopLogCostTime(std::string_view key);

    uint32_t mask() const { return mask_; }
    void setMask(uint32_t mask) { mask_ = mask; }
    bool toConsole() const { return toConsole_; }
    void setToConsole(bool on) { toConsole_ = on; }
    bool toFile() const { return toFile_; }
    void setToFile(bool on) { toFile_ = on; }
    // How many of the logger's files to keep when a new one starts; 0 keeps all.
    uint64_t remainCount() const { return remainCount_; }
    void setRemainCount(uint64_t count) { remainCount_ = count; }
    // Copies, so that a reader never sees a text being replaced.
    std::string fileName();
    std::string atPath();
    std::string filePath();
    // The open log file's descriptor, -1 when none.
    int fileHandle() const { return fd_; }

private:
    bool writeLine(const std::string& message);
    bool createFile();
    bool currentFileIsFull() const;
    void closeFile();
    void removeOldFiles(const PrivateFolder& folder);
    bool isOwnFileName(const std::string& name) const;

    std::recursive_mutex mutex_;
    std::string fileName_;
    std::string atPath_;
    std::string filePath_;
    std::optional<AppendFile> file_;
    std::atomic<int> fd_ = -1;  // file_'s descriptor, for the accessor that takes no lock
    std::atomic<uint32_t> mask_ = 1;
    std::atomic<bool> toConsole_ = true;
    std::atomic<bool> toFile_ = true;
    std::atomic<uint64_t> remainCount_ = 0;
    std::map<std::string, std::chrono::steady_clock::time_point, std::less<>> costTimers_;
};

}  // namespace sx
