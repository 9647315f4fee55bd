#include "platform/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtGlobal>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace sx {
namespace {

std::mutex& hookMutex() {
    static std::mutex m;
    return m;
}

std::function<void()>& hookSlot() {
    static std::function<void()> hook;
    return hook;
}

void runBeforeRenameHook() {
    std::function<void()> hook;
    {
        std::lock_guard lock(hookMutex());
        hook = hookSlot();
    }
    if (hook) hook();
}

Error makeError(int err, const std::filesystem::path& path, const char* step) {
    Error e(kAtomicFileErrorDomain, err, std::strerror(err));
    e.userInfo[Error::kLocalizedDescriptionKey] =
        "Could not save \u201C" + path.string() + "\u201D: " + step + " failed.";
    e.userInfo["NSFilePath"] = path.string();
    return e;
}

// Temporary names are ".<target>.<16 lowercase hex digits>.tmp"; the two
// functions below and targetOfTemporaryName make and recognise them and
// must change together.
constexpr size_t kRandomDigits = 16;
constexpr std::string_view kTemporarySuffix = ".tmp";

// A name no other writer picks: the random part makes clashes unlikely and
// O_EXCL makes a clash harmless.
std::string temporaryName(const std::string& target) {
    static std::atomic<uint64_t> counter{0};
    thread_local std::mt19937_64 rng{std::random_device{}()};
    uint64_t n = rng() ^ (counter.fetch_add(1) << 48);
    char digits[kRandomDigits + 1];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(n));
    return "." + target + "." + digits + std::string(kTemporarySuffix);
}

// True for exactly the names temporaryName(target) gives.
bool isTemporaryNameOf(std::string_view name, const std::string& target) {
    const std::string prefix = "." + target + ".";
    if (name.size() != prefix.size() + kRandomDigits + kTemporarySuffix.size()) return false;
    if (name.substr(0, prefix.size()) != prefix) return false;
    if (name.substr(prefix.size() + kRandomDigits) != kTemporarySuffix) return false;
    for (char c : name.substr(prefix.size(), kRandomDigits)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now and gives close()'s own error, which may be the first sign of a lost write.
    int close() {
        int r = ::close(fd_) == 0 ? 0 : errno;
        fd_ = -1;
        return r;
    }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

int writeAll(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

int fsyncRetrying(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

}  // namespace

std::optional<std::string> targetOfTemporaryName(std::string_view name) {
    const size_t tail = 1 + kRandomDigits + kTemporarySuffix.size();
    if (name.size() <= 1 + tail || name.front() != '.') return std::nullopt;
    std::string target(name.substr(1, name.size() - 1 - tail));
    if (target == "." || target == ".." || !isTemporaryNameOf(name, target)) return std::nullopt;
    return target;
}

size_t removeLeftoverTemporaryFiles(const std::filesystem::path& target,
                                    std::chrono::seconds olderThan) {
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    const std::string name = target.filename().string();
    if (name.empty() || name == "." || name == "..") return 0;

    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) {
        // No folder yet, so nothing was ever written there.
        if (errno != ENOENT && errno != ENOTDIR) {
            qWarning("AtomicFile: cannot look for leftover temporary files in %s: %s",
                     folder.c_str(), std::strerror(errno));
        }
        return 0;
    }
    // The names are gathered first: removing entries while reading the
    // folder may make the reading skip some.
    std::vector<std::string> candidates;
    {
        int listFd = ::dup(dir.get());
        DIR* listing = listFd < 0 ? nullptr : ::fdopendir(listFd);
        if (!listing) {
            const int err = errno;
            if (listFd >= 0) ::close(listFd);
            qWarning("AtomicFile: cannot list %s: %s", folder.c_str(), std::strerror(err));
            return 0;
        }
        while (const dirent* entry = ::readdir(listing)) {
            if (isTemporaryNameOf(entry->d_name, name)) candidates.emplace_back(entry->d_name);
        }
        ::closedir(listing);
    }

    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    size_t removed = 0;
    for (const std::string& candidate : candidates) {
        struct stat st {};
        if (::fstatat(dir.get(), candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode)) continue;
        // Changed lately: perhaps a write that is still running.
        if (now.tv_sec - st.st_mtim.tv_sec < olderThan.count()) continue;
        // unlinkat removes a name and never follows a link, should one have
        // taken the file's place since the look.
        if (::unlinkat(dir.get(), candidate.c_str(), 0) == 0) {
            ++removed;
        } else if (errno != ENOENT) {
            qWarning("AtomicFile: cannot remove the leftover %s in %s: %s", candidate.c_str(),
                     folder.c_str(), std::strerror(errno));
        }
    }
    return removed;
}

void setBeforeRenameHookForTesting(std::function<void()> hook) {
    std::lock_guard lock(hookMutex());
    hookSlot() = std::move(hook);
}

bool writeFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                         Error* error, mode_t mode) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    // Everything works relative to the folder's descriptor, so a folder
    // renamed or swapped half-way cannot redirect the write.
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) {
        setError(error, makeError(errno, path, "opening the folder"));
        return false;
    }
    return writeFileAtomicallyAt(dir.get(), path.filename().string(), bytes, error, mode, path);
}

bool writeFileAtomicallyAt(int folderFd, const std::string& name, std::span<const uint8_t> bytes,
                           Error* error, mode_t mode, const std::filesystem::path& shownPath) {
    const std::filesystem::path path = shownPath.empty() ? std::filesystem::path(name) : shownPath;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        setError(error, makeError(EINVAL, path, "naming the file"));
        return false;
    }

    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmp = temporaryName(name);
        fd = ::openat(folderFd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                      mode);
        if (fd < 0 && errno != EEXIST) break;
    }
    Fd file(fd);
    if (fd < 0) {
        setError(error, makeError(errno, path, "creating the temporary file"));
        return false;
    }

    auto fail = [&](int err, const char* step) {
        file.reset();
        ::unlinkat(folderFd, tmp.c_str(), 0);
        setError(error, makeError(err, path, step));
        return false;
    };

    // open() applied the umask; the caller asked for this exact mode.
    if (::fchmod(file.get(), mode) != 0) return fail(errno, "setting the file mode");
    if (int err = writeAll(file.get(), bytes)) return fail(err, "writing");
    if (int err = fsyncRetrying(file.get())) return fail(err, "flushing to disk");
    if (int err = file.close()) return fail(err, "closing");

    runBeforeRenameHook();

    // rename() replaces a symbolic link itself rather than following it.
    if (::renameat(folderFd, tmp.c_str(), folderFd, name.c_str()) != 0) {
        return fail(errno, "replacing the file");
    }
    // The rename is only durable once the folder entry is on disk. Some file
    // systems cannot sync a folder; there is nothing more to do on those.
    if (int err = fsyncRetrying(folderFd); err != 0 && err != EINVAL && err != ENOTSUP) {
        setError(error, makeError(err, path, "flushing the folder to disk"));
        return false;
    }
    return true;
}

}  // namespace sx
