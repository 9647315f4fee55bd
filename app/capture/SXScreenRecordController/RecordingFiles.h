#pragma once
// Where recordings go and how they are named, and which recordings are still
// being copied to MPEG-4.
//
// Naming: each recording gets a folder under the working folder stamped with
// the time ("yyyy-MM-ddHHmmssSSSS"), holding one QuickTime file named after
// the date ("yyyy-MM-dd.mov"). Both are formatted in the local time zone with
// the "en-US" locale, from two separate readings of the clock, so a start at
// midnight may give a folder of one day and a file of the next. Two starts in
// the same millisecond share the folder and the file.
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
// entered) has "mov" or "mp4" in its file URL; false for an empty path or a
// folder that cannot be listed.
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

}  // namespace sx
