#pragma once
// A file that grows only at its end, as a log does. It is opened by plain
// name inside a PrivateFolder, created with mode 0600 when missing and never
// through a symbolic link. Every append lands at the end of the file, after
// whatever others added meanwhile, and a whole append is retried until all
// of it is written or the system refuses. Closing flushes the file to disk.
//
// Failures reach the caller (false, none, or the Error when asked for) and
// the log as one qWarning line; errors carry kPrivateFolderErrorDomain and
// the errno value as code. One thread at a time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Error.h"
#include "platform/PrivateFolder.h"

namespace sx {

class AppendFile {
public:
    // The file `name` in `folder`, made when missing; none when the name is
    // not a plain file name, or names a link or anything but a regular file.
    static std::optional<AppendFile> open(const PrivateFolder& folder, const std::string& name,
                                          Error* error = nullptr);

    AppendFile(AppendFile&& other) noexcept;
    AppendFile& operator=(AppendFile&& other) noexcept;
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;
    // Closes as close() does.
    ~AppendFile();

    [[nodiscard]] bool append(std::string_view bytes, Error* error = nullptr);
    // The file's size now; none when it cannot be asked or the file is closed.
    std::optional<uint64_t> size() const;
    // -1 once closed.
    int descriptor() const { return fd_; }
    // Flushes to disk and closes; false when either failed. Closed afterwards
    // in any case.
    bool close(Error* error = nullptr);

private:
    AppendFile(int fd, std::string shownPath);

    int fd_ = -1;
    std::string shownPath_;
};

}  // namespace sx
