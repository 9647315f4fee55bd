/*
 * Wraps std::filesystem and the platform's file helpers so that failures come back as false or 0
 * with an optional Error. The changing functions check their preconditions first, then act, and
 * send failures through fail, which fills the error and writes the log line. The size queries lean
 * on the platform helpers and treat an unknown free size as none.
 */
#include "app/foundation/Extension/FileManager+Additions.h"

#include <QtGlobal>

#include <cerrno>
#include <system_error>

#include "app/foundation/Extension/Error+Scribbix.h"
#include "platform/FileOperations.h"
#include "platform/SystemPaths.h"

namespace fs = std::filesystem;

namespace sx {
namespace {

constexpr const char* kFilePathKey = "NSFilePath";

// The caller gets the error; the log says what failed, unless the platform
// said so already.
bool fail(Error* error, const std::error_code& ec, const fs::path& path,
          const char* what = nullptr) {
    // Without `what` nothing is logged; moves and the file-size query use that.
    if (what)
        qWarning("FileManager: could not %s \"%s\": %s", what, path.c_str(), ec.message().c_str());
    // The caller's error is written only on failure, so an old value in it survives a success.
    if (error) {
        Error e(kPOSIXErrorDomain, ec.value(), ec.message());
        e.userInfo[kFilePathKey] = path.string();
        *error = std::move(e);
    }
    return false;
}

bool failErrno(Error* error, int err, const fs::path& path, const char* what) {
    return fail(error, std::error_code(err, std::generic_category()), path, what);
}

bool itemExists(const fs::path& path) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a link with a missing target still exists. A
    // path that cannot be examined counts as missing.
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

}  // namespace

bool createDirectoryAtPath(const fs::path& path, Error* error) {
    std::error_code ec;
    // The return value is ignored because it is also false for a folder that already exists; only
    // ec tells a failure.
    fs::create_directories(path, ec);
    if (ec) return fail(error, ec, path, "create the folder");
    return true;
}

bool removeContentsAtPath(const fs::path& path, Error* error) {
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec) return fail(error, ec, path, "list the folder to empty");
    for (const fs::directory_entry& entry : it) {
        fs::remove_all(entry.path(), ec);
        // Items removed before the failing one stay removed.
        if (ec) return fail(error, ec, entry.path(), "remove");
    }
    return true;
}

bool copyItemAtPath(const fs::path& from, const fs::path& to, Error* error) {
    if (!itemExists(from)) return failErrno(error, ENOENT, from, "copy");
    // std::filesystem would merge a folder into an existing one.
    if (itemExists(to)) return failErrno(error, EEXIST, to, "copy onto");
    std::error_code ec;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) return fail(error, ec, from, "copy");
    return true;
}

bool moveItemAtPath(const fs::path& from, const fs::path& to, Error* error) {
    const MoveResult moved = moveItem(from, to);
    return moved || fail(error, moved.error, moved.failing);
}

bool removeItemAtPath(const fs::path& path, Error* error) {
    // remove_all reports no error for a missing path, so the check has to come first.
    if (!itemExists(path)) return failErrno(error, ENOENT, path, "remove");
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) return fail(error, ec, path, "remove");
    return true;
}

uint64_t folderSize(const fs::path& path) {
    return sizeOfItemsBelow(path);
}

uint64_t diskFreeSizeWithPath(const fs::path& path) {
    return availableBytesForPath(path).value_or(0);
}

bool hasEnoughDiskSpaceWithSize(uint64_t bytes) {
    return hasEnoughDiskSpaceWithSize(bytes, SystemPaths::documents());
}

bool hasEnoughDiskSpaceWithSize(uint64_t bytes, const fs::path& destination) {
    // Zero bytes always fit, even when the volume cannot be asked. For other sizes an unknown
    // volume counts as full, and an exact fit is enough.
    return bytes == 0 || diskFreeSizeWithPath(destination) >= bytes;
}

uint64_t fileSizeWithPath(const fs::path& path, Error* error) {
    std::error_code ec;
    const uintmax_t size = fs::file_size(path, ec);
    if (ec) {
        // An empty file gives 0 too, so only the error tells the two apart.
        fail(error, ec, path);
        return 0;
    }
    return uint64_t(size);
}

}  // namespace sx
