/*
 * Opens a regular file under a folder's descriptor, adds bytes at its end and syncs it once, on
 * closing. The descriptor is the only state: -1 means closed, and moving or closing sets it so,
 * which gives each open file one owner. Failures go through one helper that logs them and fills
 * the caller's Error.
 */
#include "platform/AppendFile.h"

#include <QtGlobal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace sx {
namespace {

// The words in what must fit after "Could not", as in "append to". An empty reason falls back to
// the system's text for err.
void report(Error* error, int err, const std::string& where, const char* what,
            std::string reason = {}) {
    if (reason.empty()) reason = std::strerror(err);
    qWarning("AppendFile: could not %s \"%s\": %s", what, where.c_str(), reason.c_str());
    Error e(kPrivateFolderErrorDomain, err, reason);
    e.userInfo[Error::kLocalizedDescriptionKey] =
        std::string("Could not ") + what + " \u201C" + where + "\u201D: " + reason + ".";
    e.userInfo["NSFilePath"] = where;
    setError(error, std::move(e));
}

int fsyncRetrying(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

}  // namespace

AppendFile::AppendFile(int fd, std::string shownPath) : fd_(fd), shownPath_(std::move(shownPath)) {}

AppendFile::AppendFile(AppendFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), shownPath_(std::move(other.shownPath_)) {}

// The file held so far is flushed and closed first, and a failure there reaches only the log.
// Without the self check, moving onto itself would close the file.
AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        shownPath_ = std::move(other.shownPath_);
    }
    return *this;
}

AppendFile::~AppendFile() {
    close();
}

std::optional<AppendFile> AppendFile::open(const PrivateFolder& folder, const std::string& name,
                                           Error* error) {
    const std::string shown = (folder.path() / name).string();
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        report(error, EINVAL, shown, "open", "the name is not a plain file name");
        return std::nullopt;
    }
    // Non-blocking, so that a pipe put under the name cannot stall the open.
    const int fd = ::openat(
        folder.descriptor(), name.c_str(),
        O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        // Kept at once, because building the message may change errno.
        const int err = errno;
        // A pipe without a reader answers a non-blocking open with ENXIO.
        report(error, err, shown, "open",
               err == ELOOP   ? "it is a symbolic link"
               : err == ENXIO ? "it is not a regular file"
                              : "");
        return std::nullopt;
    }
    AppendFile file(fd, shown);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // The bare close below passes by close(), which would sync and could report a second
        // failure. Setting -1 keeps the destructor from closing the number again.
        report(error, EINVAL, shown, "open", "it is not a regular file");
        ::close(std::exchange(file.fd_, -1));
        return std::nullopt;
    }
    return file;
}

// A short write goes on where it stopped: if 6 of 10 bytes are taken, the next call offers the
// last 4. After a failure the bytes already written stay in the file.
bool AppendFile::append(std::string_view bytes, Error* error) {
    if (fd_ < 0) {
        report(error, EBADF, shownPath_, "append to", "it is closed");
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            report(error, errno, shownPath_, "append to");
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::optional<uint64_t> AppendFile::size() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
}

bool AppendFile::close(Error* error) {
    if (fd_ < 0) return true;
    // Cleared before anything can fail, so a later close() or the destructor finds nothing left to
    // do.
    const int fd = std::exchange(fd_, -1);
    int err = fsyncRetrying(fd);
    const char* what = "flush to disk";
    // Some file systems cannot sync; nothing is lost by that alone.
    if (err == EINVAL || err == ENOTSUP) err = 0;
    // Closes even after a failed sync, but the sync's error, being the first, is the one reported.
    if (::close(fd) != 0 && err == 0) {
        err = errno;
        what = "close";
    }
    if (err == 0) return true;
    report(error, err, shownPath_, what);
    return false;
}

}  // namespace sx
