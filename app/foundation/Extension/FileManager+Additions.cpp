#include "app/foundation/Extension/FileManager+Additions.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include "app/foundation/Extension/Error+Scribbix.h"
#include "platform/SystemPaths.h"

namespace fs = std::filesystem;

namespace sx {
namespace {

constexpr const char* kFilePathKey = "NSFilePath";

bool fail(Error* error, const std::error_code& ec, const fs::path& path) {
    if (error) {
        Error e(kPOSIXErrorDomain, ec.value(), ec.message());
        e.userInfo[kFilePathKey] = path.string();
        *error = std::move(e);
    }
    return false;
}

bool failErrno(Error* error, int err, const fs::path& path) {
    return fail(error, std::error_code(err, std::generic_category()), path);
}

bool itemExists(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

bool copyTree(const fs::path& from, const fs::path& to, Error* error) {
    std::error_code ec;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) return fail(error, ec, from);
    return true;
}

}  // namespace

bool createDirectoryAtPath(const fs::path& path, Error* error) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) return fail(error, ec, path);
    return true;
}

bool removeContentsAtPath(const fs::path& path, Error* error) {
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec) return fail(error, ec, path);
    for (const fs::directory_entry& entry : it) {
        fs::remove_all(entry.path(), ec);
        if (ec) return fail(error, ec, entry.path());
    }
    return true;
}

bool copyItemAtPath(const fs::path& from, const fs::path& to, Error* error) {
    if (!itemExists(from)) return failErrno(error, ENOENT, from);
    // std::filesystem would merge a folder into an existing one.
    if (itemExists(to)) return failErrno(error, EEXIST, to);
    return copyTree(from, to, error);
}

bool moveItemAtPath(const fs::path& from, const fs::path& to, Error* error) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    int err = errno;
    if (err == EINVAL) {
        // A file system without no-replace renames.
        if (itemExists(to)) return failErrno(error, EEXIST, to);
        if (std::rename(from.c_str(), to.c_str()) == 0) return true;
        err = errno;
    }
    if (err != EXDEV) return failErrno(error, err, err == EEXIST ? to : from);
    // Another volume: copy, then remove the original; a half copy goes again.
    if (itemExists(to)) return failErrno(error, EEXIST, to);
    if (!copyTree(from, to, error)) {
        std::error_code ignored;
        fs::remove_all(to, ignored);
        return false;
    }
    std::error_code ec;
    fs::remove_all(from, ec);
    if (ec) return fail(error, ec, from);
    return true;
}

bool removeItemAtPath(const fs::path& path, Error* error) {
    if (!itemExists(path)) return failErrno(error, ENOENT, path);
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) return fail(error, ec, path);
    return true;
}

uint64_t folderSize(const fs::path& path) {
    uint64_t total = 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec);
    if (ec) return 0;
    for (auto end = fs::recursive_directory_iterator(); it != end; it.increment(ec)) {
        if (ec) break;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) == 0) total += uint64_t(st.st_size);
    }
    return total;
}

uint64_t diskFreeSizeWithPath(const fs::path& path) {
    if (path.empty()) return 0;
    std::error_code ec;
    fs::path folder = fs::absolute(path, ec).lexically_normal();
    if (ec) return 0;
    // Upward to the nearest existing folder; the root ends the climb.
    while (!fs::is_directory(folder, ec)) {
        const fs::path parent = folder.parent_path();
        if (parent.empty() || parent == folder) return 0;
        folder = parent;
    }
    struct statvfs vfs {};
    if (::statvfs(folder.c_str(), &vfs) != 0) return 0;
    return uint64_t(vfs.f_bavail) * uint64_t(vfs.f_frsize);
}

bool hasEnoughDiskSpaceWithSize(uint64_t bytes) {
    return hasEnoughDiskSpaceWithSize(bytes, SystemPaths::documents());
}

bool hasEnoughDiskSpaceWithSize(uint64_t bytes, const fs::path& destination) {
    return bytes == 0 || diskFreeSizeWithPath(destination) >= bytes;
}

uint64_t fileSizeWithPath(const fs::path& path, Error* error) {
    std::error_code ec;
    const uintmax_t size = fs::file_size(path, ec);
    if (ec) {
        fail(error, ec, path);
        return 0;
    }
    return uint64_t(size);
}

}  // namespace sx
