#pragma once
// The tablet driver's install layout as the uninstaller removes it, and the
// removal of one path of it.
//
// Every path comes from the layout table of platform/SystemPaths.h; nothing
// here takes a path from anywhere else. A removal never follows a link: a
// link at a layout path is removed itself, and links inside a folder are
// removed, not entered. A path that is already gone counts as done, so a
// second run succeeds too.
//
// The privileged helper reports each path on a line of its own:
//   "removed <path>", "absent <path>" or "failed <path>: <reason>"
// and the uninstaller reads those lines back (at most kMaxReportBytes).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sx {

struct LayoutEntry {
    const char* fixedPath;  // the key of SystemPaths::tabletInstallPath
    bool folder;            // removed with its contents
    bool needsAdministrator;
};

// In removal order: the unit that starts the service, the system-wide
// preference file, the user's preference file, the service's folder, the
// settings application's folder.
const std::vector<LayoutEntry>& tabletInstallLayout();

struct RemovalLine {
    enum class Outcome { Removed, Absent, Failed };
    Outcome outcome = Outcome::Failed;
    std::filesystem::path path;
    std::string reason;  // for Failed

    bool ok() const { return outcome != Outcome::Failed; }
    friend bool operator==(const RemovalLine&, const RemovalLine&) = default;
};

RemovalLine removeLayoutPath(const std::filesystem::path& path, bool folder);

// Removes every entry that needs an administrator, in order (what the
// helper does).
std::vector<RemovalLine> removeAdministratorPaths();

inline constexpr size_t kMaxReportBytes = 64 * 1024;
std::string formatRemovalLine(const RemovalLine& line);
// The lines of a report; none when any line is not one of the three forms
// or the report is too long.
std::optional<std::vector<RemovalLine>> parseRemovalReport(std::string_view text);

}  // namespace sx
