#include "app/canvas/SXImageCacheController/SXImageCacheController.h"

#include <QtGlobal>

#include <utility>
#include <vector>

#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/Extension/String+Additions.h"
#include "platform/PrivateFolder.h"
#include "platform/SystemPaths.h"

namespace sx {
namespace {

constexpr const char* kFolderName = "ScribbixCache";
// PNG files of board pictures are far smaller; a larger file is not ours.
constexpr size_t kMaxFileBytes = size_t{256} << 20;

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
    // Opening sets the exact mode, which the umask may have narrowed or an
    // older folder may lack; anything that is not the user's folder is left
    // alone (and the log says so).
    if (makePrivateFolders(folder_) == 0) (void)PrivateFolder::open(folder_);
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
    // One check of the folder serves the whole batch. A picture whose file
    // could not be written stays in memory: dropping it would lose the
    // picture for good.
    auto folder = PrivateFolder::open(folder_);
    if (!folder) return;
    for (const std::string& guid : chosen)
        if (writeImage(*folder, imageDictionary_.at(guid), guid)) imageDictionary_.erase(guid);
}

bool SXImageCacheController::writeImage(const PrivateFolder& folder, const QImage& image,
                                        const std::string& guid) {
    if (image.isNull() || !isStrictGuid(guid)) return false;
    const Bytes png = pngRepresentation(image);
    if (png.empty()) {
        qWarning("SXImageCacheController: a picture could not be encoded as PNG");
        return false;
    }
    return folder.writeFile(guid, png);
}

QImage SXImageCacheController::imageWithGuid(const std::string& guid) const {
    if (guid.empty()) return {};
    auto it = imageDictionary_.find(guid);
    if (it != imageDictionary_.end()) return it->second;
    return localImageFromGuid(guid);
}

QImage SXImageCacheController::localImageFromGuid(const std::string& guid) const {
    if (!isStrictGuid(guid)) return {};
    auto folder = PrivateFolder::open(folder_);
    if (!folder) return {};
    auto bytes = folder->readFile(guid, kMaxFileBytes);
    if (!bytes) return {};
    // The file stays: the picture may be asked for again (an undo, a page
    // shown twice) until it is removed.
    QImage image = imageWithData(*bytes);
    if (image.isNull()) qWarning("SXImageCacheController: the file of a picture holds no picture");
    return image;
}

bool SXImageCacheController::writeImageToLocal(const QImage& image, const std::string& guid) const {
    if (image.isNull() || !isStrictGuid(guid)) return false;
    // The folder is checked once and written through the descriptor of what
    // was checked: a folder swapped for a link after the check cannot
    // redirect the file.
    auto folder = PrivateFolder::open(folder_);
    return folder && writeImage(*folder, image, guid);
}

void SXImageCacheController::removeImageWithGuid(const std::string& guid) {
    imageDictionary_.erase(guid);
    if (!isStrictGuid(guid)) return;
    if (auto folder = PrivateFolder::open(folder_)) (void)folder->removeFile(guid);
}

void SXImageCacheController::clearLocalImage() {
    if (auto folder = PrivateFolder::open(folder_)) (void)folder->removeWithContents();
}

}  // namespace sx
