/*
 * Makes folders with owner-only access and then works inside one of them through an open
 * descriptor. PrivateFolder::open checks link, owner and mode and hands the descriptor to the
 * object; the file operations then give the kernel that descriptor and a name that validName has
 * passed. Removal recurses through removeBelow, which collects its failures in one RemovalFailures
 * and goes on, so that a single report covers the whole run. Failures are turned into log lines
 * and Error values by report, except in writeFile, which wraps the error of the atomic write
 * itself.
 */
#include "platform/PrivateFolder.h"

#include "platform/Descriptor.h"

#include <QtGlobal>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/AtomicFile.h"

namespace fs = std::filesystem;

namespace sx {
namespace {

// Fills the caller's error and logs the same, so that no failure goes unseen.
void report(Error* error, int err, const fs::path& where, const std::string& what,
            std::string reason = {}) {
    // An empty reason falls back to the errno text. Callers that know more, such as "it belongs to
    // another user", pass their own words, and err stays the error's code either way.
    if (reason.empty()) reason = std::strerror(err);
    qWarning("PrivateFolder: could not %s \"%s\": %s", what.c_str(), where.c_str(), reason.c_str());
    Error e(kPrivateFolderErrorDomain, err, reason);
    e.userInfo[Error::kLocalizedDescriptionKey] =
        "Could not " + what + " \u201C" + where.string() + "\u201D: " + reason + ".";
    e.userInfo["NSFilePath"] = where.string();
    setError(error, std::move(e));
}

// Why an open refused `path`, in words. Opening a link with O_NOFOLLOW and
// O_DIRECTORY says "not a directory", so the link is looked at again; only
// the message depends on that second look.
std::string refusal(int err, const fs::path& path) {
    // Both codes can stand for a link, so lstat decides. ENOTDIR on a plain file gives "it is not
    // a folder"; ELOOP on something that is no link itself, such as a loop further up the path,
    // keeps the system's text.
    if (err == ELOOP || err == ENOTDIR) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return "it is a symbolic link";
        return err == ENOTDIR ? "it is not a folder" : std::strerror(err);
    }
    if (err == ENOENT) return "it does not exist";
    return std::strerror(err);
}

// A second, independent open of the folder to list it: a duplicate would
// share the read position with the folder's own descriptor.
DIR* listing(int folderFd) {
    // Opening "." relative to the descriptor reaches the same folder even after a rename, and
    // starts reading at the first entry on each call.
    Descriptor fd(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return nullptr;
    DIR* dir = ::fdopendir(fd.get());
    // From here the stream owns the descriptor and closedir closes it, so the caller must call
    // closedir. Without the release it would be closed on return, under the stream. When fdopendir
    // fails, Descriptor still closes it.
    if (dir) fd.release();
    return dir;
}

// Copies the names because an entry returned by readdir is only good until the next readdir or
// closedir on the stream. "." and ".." are left out; otherwise the removal would try to work on
// the folder itself and its parent.
std::vector<std::string> entryNames(DIR* dir) {
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    return names;
}

// What a removal could not remove: the number of failures, and code and path of the first one
// only. One object is passed down the whole recursion, so the count spans all levels.
struct RemovalFailures {
    size_t count = 0;
    int firstErrno = 0;
    std::string firstItem;

    // The count is raised on each call, but only the call that finds it at 0 stores its details;
    // later failures never overwrite them.
    void add(int err, const fs::path& item) {
        if (count++ == 0) {
            firstErrno = err;
            firstItem = item.string();
        }
    }
};

// Empties the folder behind `folderFd`: unlinkat never follows a link, and a
// folder is entered through a descriptor opened without following one.
void removeBelow(int folderFd, const fs::path& shown, int depth, RemovalFailures& failures) {
    // The folder being emptied has depth 0, so with a limit of 16 a folder 16 levels down is still
    // emptied and one at level 17 is not entered. The limit also bounds the stack and the open
    // descriptors, as each level keeps one open while those below it are worked on.
    if (depth > PrivateFolder::kMaxRemovalDepth) {
        failures.add(ELOOP, shown);
        return;
    }
    DIR* dir = listing(folderFd);
    if (!dir) {
        failures.add(errno, shown);
        return;
    }
    // The names are read in full and the stream closed before anything is removed, so the removals
    // cannot disturb the reading, and no stream stays open during the recursion.
    const std::vector<std::string> names = entryNames(dir);
    ::closedir(dir);
    for (const std::string& name : names) {
        // Tried as a file first, which also removes links as themselves. ENOENT means that the
        // entry has gone since the listing, which is the result wanted.
        if (::unlinkat(folderFd, name.c_str(), 0) == 0 || errno == ENOENT) continue;
        // For a folder, Linux answers EISDIR and POSIX names EPERM; only these two lead on to the
        // attempt to enter it. If EPERM had another cause and the entry is no folder, the open
        // below fails and is recorded.
        if (errno != EISDIR && errno != EPERM) {
            failures.add(errno, shown / name);
            continue;
        }
        Descriptor sub(
            ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!sub) {
            failures.add(errno, shown / name);
            continue;
        }
        // Remembered to tell the causes of ENOTEMPTY apart. If one file inside cannot be removed,
        // the count goes from 0 to 1 and the folder's own ENOTEMPTY is not added. If the count has
        // not moved, something was put in meanwhile, and the folder itself is recorded.
        const size_t failedBefore = failures.count;
        removeBelow(sub.get(), shown / name, depth + 1, failures);
        // A folder left full because of a failure inside counts once, as that failure.
        if (::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT &&
            (errno != ENOTEMPTY || failures.count == failedBefore))
            failures.add(errno, shown / name);
    }
}

}  // namespace

// Walks up from the folder to the nearest ancestor that exists, collecting the missing ones, then
// makes them from the outermost inwards. With "/a" there and "/a/b/c" wanted, missing holds
// "/a/b/c", "/a/b" and is worked through backwards. A relative path ends the walk when its parent
// becomes empty.
int makePrivateFolders(const fs::path& folder) {
    std::vector<fs::path> missing;
    for (fs::path p = folder; !p.empty(); p = p.parent_path()) {
        struct stat st {};
        // stat follows links, so a link to an existing folder counts as existing and ends the
        // walk. Errors other than ENOENT, such as a parent that may not be searched, end the call
        // before anything is made.
        if (::stat(p.c_str(), &st) == 0) break;
        if (errno != ENOENT) {
            const int err = errno;
            report(nullptr, err, p, "make the folder");
            return err;
        }
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    // Each parent must exist, and be open to its owner, before mkdir can make the next one in it;
    // hence the reverse order, and the mode set within the loop rather than after it.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;  // made by someone else meanwhile
            const int err = errno;
            report(nullptr, err, *it, "make the folder");
            return err;
        }
        // The umask may have taken owner bits away, even the one to open it.
        // A link put in its place meanwhile is refused, not followed.
        if (::fchmodat(AT_FDCWD, it->c_str(), 0700, AT_SYMLINK_NOFOLLOW) != 0) {
            const int err = errno;
            report(nullptr, err, *it, "make the folder private");
            return err;
        }
    }
    return 0;
}

PrivateFolder::PrivateFolder(int fd, fs::path path) : fd_(fd), path_(std::move(path)) {}

// Leaves -1 behind, so that the destructor of the moved-from object closes nothing and the
// descriptor keeps a single owner.
PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

PrivateFolder& PrivateFolder::operator=(PrivateFolder&& other) noexcept {
    // Without this test, a self-move would close the descriptor and then keep its number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

PrivateFolder::~PrivateFolder() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<PrivateFolder> PrivateFolder::open(const fs::path& path, Error* error) {
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        const int err = errno;
        report(error, err, path, "use the folder", refusal(err, path));
        return std::nullopt;
    }
    struct stat st {};
    // The owner and mode are read from the open descriptor, not from the path again, so they
    // belong to the very folder that will be used.
    if (::fstat(fd.get(), &st) != 0) {
        report(error, errno, path, "use the folder");
        return std::nullopt;
    }
    if (st.st_uid != ::geteuid()) {
        report(error, EPERM, path, "use the folder", "it belongs to another user");
        return std::nullopt;
    }
    // Sets the exact mode, which the umask may have narrowed or an older
    // folder may lack.
    if ((st.st_mode & 07777) != 0700 && ::fchmod(fd.get(), 0700) != 0) {
        report(error, errno, path, "make the folder private");
        return std::nullopt;
    }
    // Ownership passes to the object only here; on each earlier return Descriptor closes the
    // folder.
    return PrivateFolder(fd.release(), path);
}

// Keeps each name to a direct entry of this folder: a "/" or ".." could lead out of it. A zero
// byte is refused because the system calls stop there, so a name "a", zero byte, "b" would act on
// "a".
bool PrivateFolder::validName(const std::string& name, const char* doing, Error* error) const {
    if (!name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
        name.find('\0') == std::string::npos)
        return true;
    report(error, EINVAL, path_, doing, "the name is not a plain file name");
    return false;
}

bool PrivateFolder::writeFile(const std::string& name, std::span<const uint8_t> bytes,
                              Error* error) const {
    if (!validName(name, "write a file in", error)) return false;
    Error underlying;
    if (writeFileAtomicallyAt(fd_, name, bytes, &underlying, 0600, path_ / name)) return true;
    // The new error takes over code and reason under this class's domain and keeps the original as
    // its underlying error. That one is moved in last, since the lines before still read from it.
    Error e(kPrivateFolderErrorDomain, underlying.code, underlying.failureReason());
    e.userInfo[Error::kLocalizedDescriptionKey] = underlying.localizedDescription();
    e.userInfo["NSFilePath"] = (path_ / name).string();
    qWarning("PrivateFolder: %s (%s)", underlying.localizedDescription().c_str(),
             underlying.failureReason().c_str());
    e.userInfo[Error::kUnderlyingErrorKey] = std::move(underlying);
    setError(error, std::move(e));
    return false;
}

std::optional<Bytes> PrivateFolder::readFile(const std::string& name, size_t maxBytes,
                                             Error* error) const {
    if (!validName(name, "read a file in", error)) return std::nullopt;
    const fs::path shown = path_ / name;
    // Non-blocking, so that a pipe put under the name cannot stall the open.
    Descriptor file(
        ::openat(fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file) {
        const int err = errno;
        // A missing file sets the error but writes no log line, because callers may ask for files
        // that need not exist.
        if (err == ENOENT) {
            setError(error, Error(kPrivateFolderErrorDomain, err, std::strerror(err)));
            return std::nullopt;
        }
        report(error, err, shown, "read", err == ELOOP ? "it is a symbolic link" : "");
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) {
        report(error, errno, shown, "read");
        return std::nullopt;
    }
    // Tested before the size is used, since st_size gives the content's length only for regular
    // files.
    if (!S_ISREG(st.st_mode)) {
        report(error, EINVAL, shown, "read", "it is not a regular file");
        return std::nullopt;
    }
    const std::string tooLarge = "it is larger than " + std::to_string(maxBytes) + " bytes";
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        report(error, EFBIG, shown, "read", tooLarge);
        return std::nullopt;
    }
    // Read straight into the result, which has room for the size the file
    // had; one byte more tells whether it grew meanwhile.
    Bytes bytes(static_cast<size_t>(st.st_size) + 1);
    // With a file of 100 bytes and maxBytes 1000 the buffer has 101: the first read gives 100, the
    // next gives 0, and the result is cut to 100. If the file grows, the buffer doubles to 202,
    // 404 and so on up to 1001, one byte past the limit, which is enough to notice the excess. The
    // max in the resize keeps that limit from wrapping to 0 when maxBytes is the largest size_t.
    size_t used = 0;
    for (;;) {
        if (used == bytes.size())
            bytes.resize(std::min(bytes.size() * 2, std::max(maxBytes, maxBytes + 1)));
        const ssize_t n = ::read(file.get(), bytes.data() + used, bytes.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            report(error, errno, shown, "read");
            return std::nullopt;
        }
        if (n == 0) {
            bytes.resize(used);
            return bytes;
        }
        used += static_cast<size_t>(n);
        // The file can grow while it is read; the bound holds for what is taken in.
        if (used > maxBytes) {
            report(error, EFBIG, shown, "read", tooLarge);
            return std::nullopt;
        }
    }
}

bool PrivateFolder::linkFile(const std::string& name, const std::string& newName,
                             Error* error) const {
    if (!validName(name, "link a file in", error) || !validName(newName, "link a file in", error))
        return false;
    // Without AT_SYMLINK_FOLLOW a link is linked itself; EEXIST keeps what
    // is already there.
    if (::linkat(fd_, name.c_str(), fd_, newName.c_str(), 0) == 0) return true;
    report(error, errno, path_ / newName, "give " + name + " the name");
    return false;
}

bool PrivateFolder::removeFile(const std::string& name, Error* error) const {
    if (!validName(name, "remove a file in", error)) return false;
    if (::unlinkat(fd_, name.c_str(), 0) == 0 || errno == ENOENT) return true;
    const int err = errno;
    report(error, err, path_ / name, "remove",
           err == EISDIR ? "it is a folder" : std::strerror(err));
    return false;
}

std::vector<std::string> PrivateFolder::regularFileNames() const {
    DIR* dir = listing(fd_);
    if (!dir) {
        report(nullptr, errno, path_, "list the folder");
        return {};
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        bool regular = entry->d_type == DT_REG;
        // Some file systems do not give the type in the listing, so it is looked up; a link is
        // judged as itself and left out. An entry that has gone by then is left out too.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            regular =
                ::fstatat(fd_, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
        }
        if (regular) names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

bool PrivateFolder::removeContents(Error* error) const {
    RemovalFailures failures;
    removeBelow(fd_, path_, 0, failures);
    if (failures.count == 0) return true;
    // removeBelow uses ELOOP as its mark for the depth limit, so the system's text about links
    // would mislead here.
    std::string reason = failures.firstErrno == ELOOP
                             ? std::string("it is nested too deep")
                             : std::string(std::strerror(failures.firstErrno));
    report(error, failures.firstErrno, path_, "empty the folder",
           std::to_string(failures.count) + " item(s) left; the first, \u201C" +
               failures.firstItem + "\u201D: " + reason);
    return false;
}

bool PrivateFolder::removeWithContents(Error* error) const {
    if (!removeContents(error)) return false;
    const fs::path name = path_.filename();
    fs::path parent = path_.parent_path();
    // A path of one component, such as "data", has an empty parent, which open would refuse; it
    // lies in the current directory.
    if (parent.empty()) parent = ".";
    Descriptor parentFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat ours {};
    struct stat there {};
    if (!parentFd || ::fstat(fd_, &ours) != 0) {
        report(error, errno, path_, "remove the folder");
        return false;
    }
    // Device and inode number together identify a folder. Comparing those of the held descriptor
    // with those now found under the name shows whether the path still leads to the folder just
    // emptied.
    if (::fstatat(parentFd.get(), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
        there.st_dev != ours.st_dev || there.st_ino != ours.st_ino) {
        report(error, ESTALE, path_, "remove the folder", "its path names another thing now");
        return false;
    }
    // unlinkat with AT_REMOVEDIR does not follow a link either.
    if (::unlinkat(parentFd.get(), name.c_str(), AT_REMOVEDIR) != 0) {
        report(error, errno, path_, "remove the folder");
        return false;
    }
    return true;
}

}  // namespace sx
