/*
 * Keeps pictures as PNG files in one folder and hands out the file names by which they are read or
 * removed later. Each operation on files first gets the folder from openFolder, which makes, opens
 * and clears it on the first successful call and then returns the same handle. Names given for
 * reading or removal must pass isImageName before the folder is touched, so a refused name has no
 * effect on disk. The path and the open handle are the only state, and setFolder replaces them
 * together. Failures are logged and end in an empty result or an early return.
 */
#include "app/canvas/Undo/UndoImageStore.h"

#include <QtGlobal>

#include <utility>

#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/VXPathController/VXPathController.h"

namespace sx {
namespace {

std::filesystem::path sharedFolder() {
    const std::string temporary = VXPathController::tempDirectory();
    // Without a temporary folder there is nowhere private to write: the
    // empty path makes every use fail, and say so.
    return temporary.empty() ? std::filesystem::path()
                             : std::filesystem::path(temporary) / UndoImageStore::kFolderName;
}

// Prefers the specific reason and falls back to the general description when there is none. The
// string is returned by value, so callers use its c_str() only inside the same qWarning call,
// while the temporary still lives.
std::string reasonOf(const Error& error) {
    const std::string reason = error.failureReason();
    return reason.empty() ? error.localizedDescription() : reason;
}

}  // namespace

UndoImageStore& UndoImageStore::shared() {
    // Built on the first call, so the temporary folder is looked up once. Nothing is made on disk
    // until an operation needs the folder.
    static UndoImageStore store(sharedFolder());
    return store;
}

UndoImageStore::UndoImageStore(std::filesystem::path folder) : folderPath_(std::move(folder)) {}

void UndoImageStore::setFolder(std::filesystem::path folder) {
    // The handle must go with the old path: openFolder returns a set folder_ without looking at
    // folderPath_, so a kept handle would send later calls to the old folder.
    folder_.reset();
    folderPath_ = std::move(folder);
}

bool UndoImageStore::isImageName(std::string_view name) {
    const std::string_view extension(kExtension);
    // The size test refuses a bare ".png", which has no identifier in front. "x.png" passes this
    // line and is refused by the identifier test below.
    if (name.size() <= extension.size() || !name.ends_with(extension)) return false;
    return isStrictGuid(name.substr(0, name.size() - extension.size()));
}

const PrivateFolder* UndoImageStore::openFolder(const char* doing) {
    // Only success is remembered. After a failure folder_ stays empty, so the next call tries all
    // the steps again.
    if (folder_) return &*folder_;
    if (folderPath_.empty()) {
        qWarning("UndoImageStore: no folder to %s: the program has no temporary folder", doing);
        return nullptr;
    }
    if (const int failed = makePrivateFolders(folderPath_); failed != 0) {
        qWarning("UndoImageStore: no folder to %s: %s could not be made (%s)", doing,
                 folderPath_.c_str(), qPrintable(qt_error_string(failed)));
        return nullptr;
    }
    Error error;
    auto opened = PrivateFolder::open(folderPath_, &error);
    if (!opened) {
        qWarning("UndoImageStore: no folder to %s: %s was refused (%s)", doing, folderPath_.c_str(),
                 reasonOf(error).c_str());
        return nullptr;
    }
    // Files of an earlier run belong to snapshots that are gone.
    Error cleared;
    // Runs once per opening, before folder_ is set; on a later call it would delete pictures that
    // live snapshots still name. A failure here only warns, because leftovers do not stop new
    // files from being written.
    if (!opened->removeContents(&cleared))
        qWarning("UndoImageStore: files an earlier run left in %s stay (%s)", folderPath_.c_str(),
                 reasonOf(cleared).c_str());
    folder_ = std::move(opened);
    return &*folder_;
}

std::optional<std::string> UndoImageStore::writeImage(const QImage& image) {
    if (image.isNull()) return std::nullopt;
    const std::string guid = GUID();
    // Tested against the form isImageName demands: a file under any other name could be neither
    // read nor removed through this store.
    if (!isStrictGuid(guid)) {
        qWarning(
            "UndoImageStore: the picture of an undo step was not kept: no identifier could "
            "be made for its file");
        return std::nullopt;
    }
    const std::string name = guid + kExtension;
    const PrivateFolder* folder = openFolder("keep the picture of an undo step in");
    if (!folder) return std::nullopt;
    // Encoding waits until the folder is known to be there, so a missing folder costs no encoding
    // work.
    const Bytes png = pngRepresentation(image);
    if (png.empty()) {
        qWarning(
            "UndoImageStore: the picture of an undo step was not kept: it could not be "
            "encoded as PNG");
        return std::nullopt;
    }
    Error error;
    if (!folder->writeFile(name, png, &error)) {
        qWarning(
            "UndoImageStore: the picture of an undo step was not kept: %s could not be "
            "written (%s)",
            name.c_str(), reasonOf(error).c_str());
        return std::nullopt;
    }
    return name;
}

QImage UndoImageStore::readImage(const std::string& name) {
    if (!isImageName(name)) {
        qWarning("UndoImageStore: \"%s\" names no picture of an undo step; nothing was read",
                 name.c_str());
        return {};
    }
    const PrivateFolder* folder = openFolder("read the picture of an undo step from");
    if (!folder) return {};
    Error error;
    // No bytes with an error code of 0 is taken as a missing file, which is why the log line below
    // has its own words for that case.
    const std::optional<Bytes> bytes = folder->readFile(name, kMaxFileBytes, &error);
    if (!bytes) {
        qWarning("UndoImageStore: the picture of an undo step is lost: %s could not be read (%s)",
                 name.c_str(), error.code ? reasonOf(error).c_str() : "no such file");
        return {};
    }
    QImage image = imageWithData(*bytes);
    if (image.isNull())
        qWarning("UndoImageStore: the picture of an undo step is lost: %s holds no picture",
                 name.c_str());
    return image;
}

void UndoImageStore::removeImage(const std::string& name) {
    if (!isImageName(name)) {
        qWarning("UndoImageStore: \"%s\" names no picture of an undo step; nothing was removed",
                 name.c_str());
        return;
    }
    const PrivateFolder* folder = openFolder("remove the picture of an undo step from");
    if (!folder) return;
    Error error;
    if (!folder->removeFile(name, &error))
        qWarning("UndoImageStore: %s stays (%s)", name.c_str(), reasonOf(error).c_str());
}

void UndoImageStore::removeAll() {
    // On first use this already clears the folder while opening it, and the call below then
    // repeats the clearing.
    const PrivateFolder* folder = openFolder("empty");
    if (!folder) return;
    Error error;
    if (!folder->removeContents(&error))
        qWarning("UndoImageStore: files of undo steps stay in %s (%s)", folderPath_.c_str(),
                 reasonOf(error).c_str());
}

}  // namespace sx
