#pragma once
// Thin file-system wrappers and size queries. Failures come back as the
// system's own error (kPOSIXErrorDomain, errno as code, the path under
// "NSFilePath"), never raised; a failed change (create, copy, move, remove)
// is also logged as one qWarning line, a failed query is not. Removals never
// follow symbolic links: a link is removed, not what it points to.

#include <cstdint>
#include <filesystem>

#include "platform/Error.h"

namespace sx {

// Creates the folder and every missing parent; an existing folder is fine.
bool createDirectoryAtPath(const std::filesystem::path& path, Error* error = nullptr);

// Removes every item inside the folder, not the folder. False when the
// folder cannot be listed or at the first item that cannot be removed.
bool removeContentsAtPath(const std::filesystem::path& path, Error* error = nullptr);

// Copies a file or a whole folder (links stay links); the destination must
// not exist yet.
bool copyItemAtPath(const std::filesystem::path& from, const std::filesystem::path& to,
                    Error* error = nullptr);

// Moves a file or folder, also onto another volume; the destination must not
// exist yet.
bool moveItemAtPath(const std::filesystem::path& from, const std::filesystem::path& to,
                    Error* error = nullptr);

// Removes a file, a link or a whole folder. A missing item is an error.
bool removeItemAtPath(const std::filesystem::path& path, Error* error = nullptr);

// The sizes of every item below the folder (folders included), added up;
// 0 for a folder that cannot be listed.
uint64_t folderSize(const std::filesystem::path& path);

// The bytes an unprivileged writer may still use on the volume that would
// hold `path`: the nearest existing folder at or above it (a relative path
// counts from the working folder). 0 when there is no path or the volume
// cannot be asked.
uint64_t diskFreeSizeWithPath(const std::filesystem::path& path);

// True when the volume that will receive the file (by default the user's
// Documents folder) has at least `bytes` free.
bool hasEnoughDiskSpaceWithSize(uint64_t bytes);
bool hasEnoughDiskSpaceWithSize(uint64_t bytes, const std::filesystem::path& destination);

// The size of the file at the path; 0 when it cannot be read (a folder, a
// missing file), with the reason in *error.
uint64_t fileSizeWithPath(const std::filesystem::path& path, Error* error = nullptr);

}  // namespace sx
