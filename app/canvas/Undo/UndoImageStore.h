#pragma once
// The pictures of undo snapshots, one PNG file per snapshot, in a folder
// private to the user: "UndoImages" in the program's temporary folder.
//
// Rules:
// - Every write makes a new file, "<UUID>.png" with a fresh UUID, so no two
//   snapshots ever share a file and removing one never takes another's
//   picture. Only names of exactly that form (the UUID in its strict
//   lower-case form) are read or removed; any other name is refused and
//   logged, so a name can never reach outside the folder.
// - The folder is made 0700 (makePrivateFolders) and opened once, on first
//   use, as a PrivateFolder: a real directory owned by the user, not a link.
//   Every file operation goes through the descriptor of what was checked.
//   Files are written atomically (temporary name, then rename).
// - Opening the folder removes what an earlier run left in it: undo files
//   live only as long as the snapshots of this run. removeAll() empties it
//   at quit.
// - Nothing fails silently: a folder that cannot be made or opened, a
//   picture that cannot be encoded, written, read or removed is logged as
//   one qWarning line saying what and why. A write that fails answers no
//   name; the caller keeps its snapshot without a picture.
//
// One store serves the process (shared()); tests point it at a folder of
// their own with setFolder. Main thread only.

#include <QImage>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/PrivateFolder.h"

namespace sx {

class UndoImageStore {
public:
    static constexpr const char* kFolderName = "UndoImages";
    static constexpr const char* kExtension = ".png";
    // A snapshot's picture is at most a screen's worth of PNG; a larger file
    // is not one of ours.
    static constexpr size_t kMaxFileBytes = size_t{256} << 20;

    // The process's store, on VXPathController::tempDirectory() + "/UndoImages".
    static UndoImageStore& shared();

    // A store on `folder`, opened on first use.
    explicit UndoImageStore(std::filesystem::path folder);
    UndoImageStore(const UndoImageStore&) = delete;
    UndoImageStore& operator=(const UndoImageStore&) = delete;

    // Lets go of the folder it has and uses `folder` from the next call on.
    void setFolder(std::filesystem::path folder);
    const std::filesystem::path& folder() const { return folderPath_; }

    // Writes the picture's PNG to a new file; its name, or none (logged) for
    // a null picture or any failure.
    std::optional<std::string> writeImage(const QImage& image);
    // The picture of a file written here; null (logged) for a name of
    // another form, a missing or unreadable file, or bytes that hold no
    // picture.
    QImage readImage(const std::string& name);
    // Removes the file; a name of another form is refused (logged). A file
    // already gone is no failure.
    void removeImage(const std::string& name);
    // Removes every file in the folder.
    void removeAll();

    // "<strict UUID>.png".
    static bool isImageName(std::string_view name);

private:
    // The checked folder, opened (and cleared of an earlier run's files) on
    // first use; null, logged, when it cannot be.
    const PrivateFolder* openFolder(const char* doing);

    std::filesystem::path folderPath_;
    std::optional<PrivateFolder> folder_;
};

}  // namespace sx
