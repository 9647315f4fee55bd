#include "app/canvas/SXImageCacheController/SXImageCacheController.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/Extension/String+Additions.h"
#include "platform/AtomicFile.h"
#include "platform/SystemPaths.h"

namespace sx {
namespace {

constexpr const char* kFolderName = "ScribbixCache";
// PNG files of board pictures are far smaller; a larger file is not ours.
constexpr off_t kMaxFileBytes = off_t{256} << 20;
// Our folder holds files only; nesting beyond this is not followed.
constexpr int kMaxRemovalDepth = 16;

// A file descriptor closed with the object.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

// The folder opened for use: a real directory (not a link) owned by the
// user, made private when others could reach it. Closed when unusable.
Descriptor openPrivateFolder(const std::filesystem::path& folder) {
    Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return Descriptor();
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return Descriptor();
    if ((st.st_mode & 07777) != 0700 && ::fchmod(fd.get(), 0700) != 0) return Descriptor();
    return fd;
}

void removeContents(int folderFd, int depth) {
    if (depth > kMaxRemovalDepth) return;
    const int listFd = ::dup(folderFd);
    if (listFd < 0) return;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        // unlinkat never follows a link; a folder is emptied through a
        // descriptor opened without following links, then removed.
        if (::unlinkat(folderFd, name.c_str(), 0) == 0 || (errno != EISDIR && errno != EPERM))
            continue;
        Descriptor sub(
            ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (sub) removeContents(sub.get(), depth + 1);
        ::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR);
    }
}

std::unique_ptr<SXImageCacheController>& sharedSlot() {
    static std::unique_ptr<SXImageCacheController> shared;
    return shared;
}

}  // namespace

SXImageCacheController& SXImageCacheController::shareImageCacheController() {
    auto& shared = sharedSlot();
    if (!shared)
        shared = std::make_unique<SXImageCacheController>(SystemPaths::library() / kFolderName);
    return *shared;
}

void SXImageCacheController::resetSharedForTesting(const std::filesystem::path& folder) {
    sharedSlot() = std::make_unique<SXImageCacheController>(folder);
}

SXImageCacheController::SXImageCacheController(std::filesystem::path folder)
    : folder_(std::move(folder)) {
    createImageCachedFolder();
}

void SXImageCacheController::createImageCachedFolder() {
    struct stat st {};
    if (::lstat(folder_.c_str(), &st) != 0) {
        std::error_code ec;
        std::filesystem::create_directories(folder_.parent_path(), ec);
        if (::mkdir(folder_.c_str(), 0700) != 0) return;
    }
    // Sets the exact mode, which the umask may have narrowed or an older
    // folder may lack; leaves anything that is not the user's folder alone.
    openPrivateFolder(folder_);
}

void SXImageCacheController::setCachedImage(const QImage& image, const std::string& guid) {
    if (image.isNull()) return;
    if (imageDictionary_.size() > kSpillThreshold) spill();
    imageDictionary_.insert_or_assign(guid, image);
}

void SXImageCacheController::spill() {
    std::vector<std::string> chosen;
    for (const auto& [guid, image] : imageDictionary_) {
        if (chosen.size() == kSpillCount) break;
        chosen.push_back(guid);
    }
    // A picture whose file could not be written stays in memory: dropping
    // it would lose the picture for good.
    for (const std::string& guid : chosen)
        if (writeImageToLocal(imageDictionary_.at(guid), guid)) imageDictionary_.erase(guid);
}

QImage SXImageCacheController::imageWithGuid(const std::string& guid) const {
    if (guid.empty()) return {};
    auto it = imageDictionary_.find(guid);
    if (it != imageDictionary_.end()) return it->second;
    return localImageFromGuid(guid);
}

QImage SXImageCacheController::localImageFromGuid(const std::string& guid) const {
    if (!isStrictGuid(guid)) return {};
    Descriptor folder = openPrivateFolder(folder_);
    if (!folder) return {};
    Descriptor file(::openat(folder.get(), guid.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size > kMaxFileBytes)
        return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(file.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        done += static_cast<size_t>(n);
    }
    // The file stays: the picture may be asked for again (an undo, a page
    // shown twice) until it is removed.
    return imageWithData(bytes);
}

bool SXImageCacheController::writeImageToLocal(const QImage& image, const std::string& guid) const {
    if (image.isNull() || !isStrictGuid(guid) || !openPrivateFolder(folder_)) return false;
    const Bytes png = pngRepresentation(image);
    if (png.empty()) return false;
    return writeFileAtomically(folder_ / guid, png, nullptr, 0600);
}

void SXImageCacheController::removeImageWithGuid(const std::string& guid) {
    imageDictionary_.erase(guid);
    if (!isStrictGuid(guid)) return;
    if (Descriptor folder = openPrivateFolder(folder_)) ::unlinkat(folder.get(), guid.c_str(), 0);
}

void SXImageCacheController::clearLocalImage() {
    Descriptor folder = openPrivateFolder(folder_);
    if (!folder) return;
    removeContents(folder.get(), 0);
    // rmdir does not follow a link either: a folder swapped for one in the
    // meantime stays.
    ::rmdir(folder_.c_str());
}

}  // namespace sx
