/*
 * Moves items and takes read-only measures of the file system. A move goes down a ladder: a
 * no-replace rename in one step, then a check and a plain rename where that flag is not supported,
 * then copy and remove between volumes. Its failures pass through one helper that logs them and
 * builds the MoveResult. The measures share no state and fold their errors into 0 or no value.
 */
#include "platform/FileOperations.h"

#include <QtGlobal>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstdio>

namespace fs = std::filesystem;

namespace sx {
namespace {

// Looks at the link itself, so a dangling link still counts as an item in the way.
bool itemExists(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

MoveResult failed(std::error_code ec, const fs::path& failing, const fs::path& from,
                  const fs::path& to) {
    qWarning("FileOperations: could not move \"%s\" to \"%s\": %s (at \"%s\")", from.c_str(),
             to.c_str(), ec.message().c_str(), failing.c_str());
    return {ec, failing};
}

MoveResult failedErrno(int err, const fs::path& from, const fs::path& to) {
    return failed(std::error_code(err, std::generic_category()), err == EEXIST ? to : from, from,
                  to);
}

}  // namespace

MoveResult moveItem(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    // Saved at once, as later calls may overwrite errno.
    int err = errno;
    if (err == EINVAL) {
        // A file system without no-replace renames: the check and the
        // rename are two steps there.
        if (itemExists(to)) return failedErrno(EEXIST, from, to);
        if (std::rename(from.c_str(), to.c_str()) == 0) return {};
        err = errno;
    }
    // err may come from either rename here; only EXDEV, a move between file systems, leads on to
    // the copy.
    if (err != EXDEV) return failedErrno(err, from, to);
    // Another volume: copy, then remove the original; a half copy goes again.
    if (itemExists(to)) return failedErrno(EEXIST, from, to);
    std::error_code ec;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove_all(to, ignored);
        return failed(ec, from, from, to);
    }
    // The original goes only after the whole copy succeeded. If this fails, the copy stays and the
    // original may be partly gone.
    fs::remove_all(from, ec);
    if (ec) return failed(ec, from, from, to);
    return {};
}

uint64_t sizeOfItemsBelow(const fs::path& folder) {
    uint64_t total = 0;
    std::error_code ec;
    // The iterator does not enter linked folders unless asked to.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) return 0;
    for (auto end = fs::recursive_directory_iterator(); it != end; it.increment(ec)) {
        if (ec) break;
        struct stat st {};
        // A file with two hard links below the folder is added twice, once for each name.
        if (::lstat(it->path().c_str(), &st) == 0) total += uint64_t(st.st_size);
    }
    return total;
}

std::optional<uint64_t> availableBytesForPath(const fs::path& path) {
    if (path.empty()) return std::nullopt;
    std::error_code ec;
    fs::path folder = fs::absolute(path, ec).lexically_normal();
    if (ec) return std::nullopt;
    // Upward to the nearest existing folder; the root ends the climb.
    while (!fs::is_directory(folder, ec)) {
        // With only /data existing, /data/new/a.txt climbs to /data/new and then to /data.
        const fs::path parent = folder.parent_path();
        if (parent.empty() || parent == folder) return std::nullopt;
        folder = parent;
    }
    struct statvfs vfs {};
    if (::statvfs(folder.c_str(), &vfs) != 0) return std::nullopt;
    // Free blocks are counted in f_frsize units: 1000 blocks of 4096 give 4096000 bytes.
    return uint64_t(vfs.f_bavail) * uint64_t(vfs.f_frsize);
}

std::optional<uint32_t> ownerOfItem(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return static_cast<uint32_t>(st.st_uid);
}

}  // namespace sx
