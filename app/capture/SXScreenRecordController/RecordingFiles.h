#pragma once
// Where recordings go and how they are named, and which recordings are still
// being copied to MPEG-4.
//
// Naming: each recording gets a folder under the working folder stamped with
// the time ("yyyy-MM-ddHHmmssSSSS"), holding one QuickTime file named after
// the date ("yyyy-MM-dd.mov"). Both are formatted in the local time zone with
// the "en-US" locale, from two separate readings of the clock, so a start at
// midnight may give a folder of one day and a file of the next. A folder is
// only ever made new: a start that finds its stamp taken counts the stamp's
// last digit (tenths of a millisecond) up, so two starts in one millisecond
// get two folders.
//
// Removal: only what a recording made is removed: a recording folder right
// under the working folder, or a movie ("yyyy-MM-dd.mov" or ".mp4") right in
// one. The path must be canonical as given (absolute, no "." or "..", no
// link anywhere from the working folder down); anything else is refused and
// logged, and so is a QuickTime file whose MPEG-4 copy is being made.
//
// Conversions: a QuickTime file is registered while its MPEG-4 copy is being
// made, and a file so registered is never removed: the copy still reads it.
// The registry is safe from any thread.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/Clock.h"

namespace sx {

// The QuickTime file of a new recording in a new (or reused) recording
// folder under `workingFolder`; none, logged, when the folder cannot be made.
std::optional<std::filesystem::path> nextMovieURL(const std::filesystem::path& workingFolder,
                                                  const Clock& clock = defaultClock());
// The same under SXToolController::workingFolder().
std::optional<std::filesystem::path> nextMovieURL();

// True when an entry of the folder (hidden ones skipped, subfolders not
// entered) has the extension "mov" or "mp4", in any case; false for an empty
// path or a folder that cannot be listed.
bool hasMovieInFolder(const std::string& folderPath);

// Marks a QuickTime file as being converted until the mark is dropped.
class MovieConversionMark {
public:
    explicit MovieConversionMark(std::filesystem::path movPath);
    ~MovieConversionMark();
    MovieConversionMark(const MovieConversionMark&) = delete;
    MovieConversionMark& operator=(const MovieConversionMark&) = delete;

private:
    std::filesystem::path path_;
};
bool movieIsBeingConverted(const std::filesystem::path& movPath);

// Whether `path` is a recording's folder or movie under `workingFolder`, by
// the rules above; `why` (when given) says what failed.
bool isRecordingFolder(const std::filesystem::path& path,
                       const std::filesystem::path& workingFolder, std::string* why = nullptr);
bool isRecordingMovie(const std::filesystem::path& path, const std::filesystem::path& workingFolder,
                      std::string* why = nullptr);
// Remove after those checks; false, logged, when refused or failed.
bool removeRecordingMovie(const std::filesystem::path& movie,
                          const std::filesystem::path& workingFolder);
bool removeRecordingFolder(const std::filesystem::path& folder,
                           const std::filesystem::path& workingFolder);
// The same under SXToolController::workingFolder().
bool removeRecordingMovie(const std::filesystem::path& movie);
bool removeRecordingFolder(const std::filesystem::path& folder);

}  // namespace sx
