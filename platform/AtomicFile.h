#pragma once
// Whole-file replacement that never leaves a half-written file behind: the
// bytes go to a fresh temporary file in the target's folder, are flushed to
// disk, and the temporary file is renamed over the target. A crash at any
// point leaves either the old file or the new one, never a mix. A target that
// is a symbolic link is replaced by a regular file; the link's target is left
// alone. The folder must exist.
//
// A write killed before its rename leaves its temporary file behind, named
// ".<name>.<16 lowercase hex digits>.tmp"; removeLeftoverTemporaryFiles
// clears those away, and nothing else.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/Error.h"

namespace sx {

// Errors carry this domain, the errno value as code and its text as failure reason.
inline constexpr const char* kAtomicFileErrorDomain = "AtomicFile";

// Writes `bytes` to `path` with exactly `mode` (the umask does not apply).
// On failure returns false, removes the temporary file, leaves the old file
// untouched and stores the reason in `error`.
bool writeFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                         Error* error = nullptr, mode_t mode = 0600);

// The same, inside a folder the caller has already opened (and checked):
// `name` is a plain file name in the folder behind `folderFd`, so a folder
// renamed or swapped for a link after the check cannot redirect the write.
// `path` only names the file in errors.
bool writeFileAtomicallyAt(int folderFd, const std::string& name, std::span<const uint8_t> bytes,
                           Error* error = nullptr, mode_t mode = 0600,
                           const std::filesystem::path& path = {});

// A temporary file untouched this long belongs to no write still running.
inline constexpr std::chrono::seconds kLeftoverTemporaryAge{600};

// Removes the temporary files that killed writes to `target` left in its
// folder: regular files named exactly as the writer names them for this
// target and unchanged for at least `olderThan`, so that a write still
// running in another thread or process keeps its file. Links, folders and
// the temporary files of other targets stay; nothing is followed. Gives how
// many were removed; a removal that fails is logged.
size_t removeLeftoverTemporaryFiles(const std::filesystem::path& target,
                                    std::chrono::seconds olderThan = kLeftoverTemporaryAge);

// The name of the file whose write left the temporary file `name`: "a" for
// ".a.0123456789abcdef.tmp"; none for a name the writer does not give.
std::optional<std::string> targetOfTemporaryName(std::string_view name);

// Runs `hook` in every later write after the temporary file is complete and
// before it is renamed, so that a test can stop a write half-way. An empty
// function removes it.
void setBeforeRenameHookForTesting(std::function<void()> hook);

}  // namespace sx
