#pragma once
// A folder private to the user, checked once and then used only through its
// descriptor. open() takes the path without following a link and accepts it
// only when it is a real directory owned by the user; its mode is then set to
// exactly 0700. Everything after goes through the descriptor by plain file
// names (no "/", not "." or ".."), so a folder renamed, or swapped for a
// link, after the check cannot redirect a read, a write or a removal: they
// reach the folder that was checked, wherever it now is.
//
// Nothing here follows a symbolic link: a link inside the folder reads as no
// file and is removed as itself, never what it points to.
//
// Every failure reaches the caller (false or none, and the Error when asked
// for) and the log, as one qWarning line saying what failed and why. A file
// that is not there is no failure for readFile and removeFile: it is the
// answer. Errors carry kPrivateFolderErrorDomain, the errno value as code
// and its text as failure reason.
//
// The members are const and may be called from any thread; the folder stays
// open while the object lives.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/PropertyValue.h"

namespace sx {

inline constexpr const char* kPrivateFolderErrorDomain = "PrivateFolder";

// Makes the missing folders on the way to `folder` (the folder included),
// each with exactly mode 0700 whatever the umask. Folders that exist are left
// as they are, and so is anything else found at the path. Returns 0, or the
// errno value of the failure, which is also logged.
[[nodiscard]] int makePrivateFolders(const std::filesystem::path& folder);

class PrivateFolder {
public:
    // Nesting below the folder that removal follows; deeper items stay.
    static constexpr int kMaxRemovalDepth = 16;

    // The folder at `path`, made 0700; none when it is missing, is a link or
    // no directory, belongs to someone else or its mode cannot be set.
    static std::optional<PrivateFolder> open(const std::filesystem::path& path,
                                             Error* error = nullptr);

    PrivateFolder(PrivateFolder&& other) noexcept;
    PrivateFolder& operator=(PrivateFolder&& other) noexcept;
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    ~PrivateFolder();

    // The path it was opened at; it names the folder in messages only.
    const std::filesystem::path& path() const { return path_; }
    int descriptor() const { return fd_; }

    // Replaces the file `name` atomically (see AtomicFile.h) with mode 0600.
    [[nodiscard]] bool writeFile(const std::string& name, std::span<const uint8_t> bytes,
                                 Error* error = nullptr) const;

    // The bytes of the regular file `name`; none when there is none, or it
    // is a link, a folder, unreadable or larger than `maxBytes`.
    std::optional<Bytes> readFile(const std::string& name, size_t maxBytes,
                                  Error* error = nullptr) const;

    // Gives the regular file `name` a second name, `newName`, in the folder
    // (a hard link): an entry already called `newName` is never replaced,
    // and a link at `name` is linked as itself. False, reported, when it
    // cannot be done.
    [[nodiscard]] bool linkFile(const std::string& name, const std::string& newName,
                                Error* error = nullptr) const;

    // Removes the entry `name` other than a folder (a link goes, not what it
    // points to). True when no such entry is left, also when there was none.
    [[nodiscard]] bool removeFile(const std::string& name, Error* error = nullptr) const;

    // The names of the regular files in the folder (no links, no folders),
    // in no particular order; empty when it cannot be listed.
    std::vector<std::string> regularFileNames() const;

    // Removes everything inside the folder, never following a link. Goes on
    // past items that cannot be removed; false when any is left.
    [[nodiscard]] bool removeContents(Error* error = nullptr) const;

    // removeContents, then the folder itself while its path still names this
    // folder: a folder moved away or swapped for another thing stays there.
    [[nodiscard]] bool removeWithContents(Error* error = nullptr) const;

private:
    PrivateFolder(int fd, std::filesystem::path path);
    bool validName(const std::string& name, const char* doing, Error* error) const;

    int fd_ = -1;
    std::filesystem::path path_;
};

}  // namespace sx
