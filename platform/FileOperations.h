#pragma once
// Moves and measures of files and folders that std::filesystem does not give
// as the program needs them.
//
// - A move never replaces what is at the destination, also when another
//   writer puts something there at the same moment; on one volume it is one
//   step, across volumes a copy (links stay links) followed by removal of
//   the original, and a half copy is removed again.
// - Measures never follow a link below the folder given: a link counts as
//   itself.
//
// A failed move comes back as the errno value in the generic category and is
// logged as one qWarning line; a measure that cannot be taken gives none or
// 0 and logs nothing, as asking is no change. Safe from any thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

namespace sx {

struct MoveResult {
    std::error_code error;          // empty on success
    std::filesystem::path failing;  // the side the error is about: `to` for EEXIST, else `from`
    explicit operator bool() const { return !error; }
};

MoveResult moveItem(const std::filesystem::path& from, const std::filesystem::path& to);

// The sizes of every item below the folder (folders and links by their own
// size) added up; 0 when the folder cannot be listed. Items that cannot be
// reached are left out.
uint64_t sizeOfItemsBelow(const std::filesystem::path& folder);

// The bytes an unprivileged writer may still use on the volume that holds
// `path`, or would hold it: that of the nearest existing folder at or above
// it (a relative path counts from the working folder). None for an empty
// path or when the volume cannot be asked.
std::optional<uint64_t> availableBytesForPath(const std::filesystem::path& path);

// The user id owning the item itself (a link, not what it leads to); none
// when it cannot be read.
std::optional<uint32_t> ownerOfItem(const std::filesystem::path& path);

}  // namespace sx
