#pragma once
// The process-wide picture cache: pictures parked by picture objects, held in
// memory by GUID and spilled to PNG files when too many are held.
//
// The folder ("ScribbixCache" in the user's library folder) is private to the
// user (0700) and is used only while it is a real directory (not a link)
// owned by the user; otherwise no file is written or read and pictures stay
// in memory. Each file operation checks the folder and then works through the
// descriptor of what it checked (see platform/PrivateFolder.h), so a folder
// swapped for a link meanwhile never receives, gives or loses a file. Files
// are named by the bare GUID, and only a GUID in its strict form names a
// file. A spilled picture leaves memory only once its file is written, and
// its file stays until the picture is removed or the folder is cleared at
// quit.
//
// Main thread only. A file error reaches the caller (a write gives false, a
// read no image) and the log as a qWarning line; a picture that was never
// spilled is no error.

#include <QImage>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>

namespace sx {

class PrivateFolder;

class SXImageCacheController {
public:
    static constexpr size_t kSpillThreshold = 50;  // spill when more are held
    static constexpr size_t kSpillCount = 10;      // pictures spilled at a time

    // The one instance, made on first use with its folder.
    static SXImageCacheController& shareImageCacheController();
    // Replaces the shared instance with one on the given folder; tests only.
    static void resetSharedForTesting(const std::filesystem::path& folder);

    // A cache on the given folder, which it creates.
    explicit SXImageCacheController(std::filesystem::path folder);
    SXImageCacheController(const SXImageCacheController&) = delete;
    SXImageCacheController& operator=(const SXImageCacheController&) = delete;

    // Creates the folder and its missing parents (0700) unless something is
    // at the path; an existing folder of the user's is made 0700.
    void createImageCachedFolder();
    const std::filesystem::path& imageCachedFolder() const { return folder_; }

    // Spills first when more than kSpillThreshold pictures are held, then
    // holds the picture under the GUID.
    void setCachedImage(const QImage& image, const std::string& guid);
    // The held picture, else the spilled one; no image for an empty GUID.
    QImage imageWithGuid(const std::string& guid) const;
    // The spilled picture of the GUID; no image when there is none.
    QImage localImageFromGuid(const std::string& guid) const;
    // Writes the picture's PNG data to the GUID's file; false for no image,
    // a GUID that is not strict, an unusable folder or a failed write.
    bool writeImageToLocal(const QImage& image, const std::string& guid) const;
    // Forgets the picture: the held one and its file.
    void removeImageWithGuid(const std::string& guid);
    // Deletes the folder with its files, never following a link. At quit.
    void clearLocalImage();

    const std::unordered_map<std::string, QImage>& imageDictionary() const {
        return imageDictionary_;
    }

private:
    void spill();
    // Writes the picture's PNG data into the checked folder.
    static bool writeImage(const PrivateFolder& folder, const QImage& image,
                           const std::string& guid);

    std::unordered_map<std::string, QImage> imageDictionary_;
    std::filesystem::path folder_;
};

}  // namespace sx
