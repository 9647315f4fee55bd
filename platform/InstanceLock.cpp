/*
 * Takes the lock in one straight run: check the name, open the private folder, open or create the
 * file relative to it, check what was opened, then lock without waiting. Until the end a local
 * Descriptor owns the file, so each early return closes it; on success release() passes it to the
 * InstanceLock. A lock held elsewhere fills the error slot but is not logged, while the other
 * failures go through failed().
 */
#include "platform/InstanceLock.h"

#include "platform/Descriptor.h"

#include <QtGlobal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/PrivateFolder.h"

namespace fs = std::filesystem;

namespace sx {
namespace {

InstanceLock::Attempt failed(Error* error, int err, const fs::path& path, const std::string& why) {
    qWarning("InstanceLock: cannot lock \"%s\": %s", path.c_str(), why.c_str());
    Error e(kInstanceLockErrorDomain, err, why);
    e.userInfo[Error::kLocalizedDescriptionKey] =
        "Cannot lock \u201C" + path.string() + "\u201D: " + why;
    setError(error, std::move(e));
    // An empty Attempt already means Failed with no lock.
    return {};
}

// openat() would follow a name such as "../x" out of the folder, so slashes and the dot names are
// refused.
bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

InstanceLock::Attempt InstanceLock::tryTake(const fs::path& folder, const std::string& fileName,
                                            Error* error) {
    const fs::path path = folder / fileName;
    if (!isPlainName(fileName)) return failed(error, EINVAL, path, "not a plain file name");
    Error folderError;
    const auto place = PrivateFolder::open(folder, &folderError);
    if (!place) {
        return failed(error, int(folderError.code), path,
                      "the folder is not private: " + folderError.failureReason());
    }
    // O_NONBLOCK: a FIFO planted at the name must not hold the start up.
    Descriptor fd(::openat(place->descriptor(), fileName.c_str(),
                           O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY,
                           0600));
    if (!fd) {
        const int err = errno;
        return failed(error, err, path,
                      err == ELOOP ? "it is a symbolic link" : std::strerror(err));
    }
    struct stat st {};
    // Asks the open descriptor, not the path, so the file checked is the file locked even if the
    // name changes meanwhile.
    if (::fstat(fd.get(), &st) != 0) return failed(error, errno, path, std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return failed(error, EEXIST, path, "it is not a regular file");
    if (st.st_uid != ::getuid()) return failed(error, EPERM, path, "it belongs to another user");
    for (;;) {
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) break;
        const int err = errno;
        if (err == EINTR) continue;
        if (err == EWOULDBLOCK) {
            setError(error, Error(kInstanceLockErrorDomain, err, "held by another program"));
            return {Outcome::HeldElsewhere, nullptr};
        }
        return failed(error, err, path, std::strerror(err));
    }
    return {Outcome::Taken, std::unique_ptr<InstanceLock>(new InstanceLock(fd.release(), path))};
}

// Closing the descriptor is what unlocks; the file itself stays.
InstanceLock::~InstanceLock() {
    ::close(fd_);
}

}  // namespace sx
