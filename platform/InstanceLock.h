#pragma once
// An exclusive lock on a file of a private folder, held while the object
// lives: the proof that one program of a kind runs. The kernel releases it
// when the process ends however it ends (a crash or a kill included), so a
// lock that cannot be taken means a live holder, never a leftover.
//
// The lock is flock(2) on the file's open description: a second take fails
// even in the same process, and the descriptor is close-on-exec, so a child
// the program starts cannot keep it after the program is gone.
//
// Safety: the folder is opened as PrivateFolder.h does (a real directory of
// the user's, made 0700) and the file is reached through its descriptor,
// made 0600 and never through a link. Something at the file's name that is
// not a regular file of the user's (a link, a FIFO, a folder) is refused and
// left as it is. The file is never removed, not even by its holder: a start
// that removed it could lock a new file while the old one is still held.
//
// Every failure is logged as one qWarning line starting "InstanceLock:" and
// handed to the caller as an Error (kInstanceLockErrorDomain, errno as code).

#include <filesystem>
#include <memory>
#include <string>

#include "platform/Error.h"

namespace sx {

inline constexpr const char* kInstanceLockErrorDomain = "InstanceLock";

class InstanceLock {
public:
    enum class Outcome {
        Taken,          // this object holds the lock
        HeldElsewhere,  // another open of the file holds it: a program runs
        Failed,         // no lock could be had; nothing is known (logged)
    };
    struct Attempt {
        Outcome outcome = Outcome::Failed;
        std::unique_ptr<InstanceLock> lock;  // set when Taken
    };

    // Tries once, without waiting, to lock the file `fileName` (a plain name)
    // in `folder`, making the file when it is not there.
    static Attempt tryTake(const std::filesystem::path& folder, const std::string& fileName,
                           Error* error = nullptr);

    // Releases the lock.
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    InstanceLock(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}

    int fd_ = -1;
    std::filesystem::path path_;
};

}  // namespace sx
