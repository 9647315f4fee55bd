/*
 * Holds the list of installed paths, removes them one at a time and carries the outcomes between
 * two processes as text. Entries that need an administrator go through removeAdministratorPaths,
 * and its lines are written by formatRemovalLine and read back by parseRemovalReport, so those two
 * must agree on the format. Removal goes on after a failure: each path yields its own line with an
 * outcome and, when it failed, a reason.
 */
#include "tabletapps/tabsweep/InstallLayout.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/FileOperations.h"
#include "platform/SystemPaths.h"

namespace fs = std::filesystem;

namespace sx {

const std::vector<LayoutEntry>& tabletInstallLayout() {
    static const std::vector<LayoutEntry> kLayout = {
        {"/Library/LaunchAgents/com.Stylorant.Service.plist", false, true},
        {"/Library/Preferences/Stylorant.Service.{688B8484-2431-4722-A794-19F553CBCEB1}.plist",
         false, true},
        {"~/Library/Preferences/Stylorant.Service.{688B8484-2431-4722-A794-19F553CBCEB1}.plist",
         false, false},
        {"/Library/StylorantService", true, true},
        {"/Applications/StylorantSetting", true, true},
    };
    return kLayout;
}

RemovalLine removeLayoutPath(const fs::path& path, bool folder) {
    // The outcome starts as Failed, so the early returns below need only fill in a reason.
    RemovalLine line;
    line.path = path;
    if (path.empty()) {
        line.reason = "the layout has no place for it";
        return line;
    }
    std::error_code statusError;
    const fs::file_status status = fs::symlink_status(path, statusError);
    // Tested before the error code, because a missing path may set that code too, and absence
    // counts as success.
    if (status.type() == fs::file_type::not_found) {
        line.outcome = RemovalLine::Outcome::Absent;
        return line;
    }
    if (statusError) {
        line.reason = statusError.message();
        return line;
    }
    // A link could lead anywhere: the driver never installed one.
    if (fs::is_symlink(status)) {
        line.reason = "it is a link";
        return line;
    }
    const bool isFolder = fs::is_directory(status);
    // Only this mismatch is refused, as it would delete a whole tree where one file is expected. A
    // plain file at a folder's place is removed as a file.
    if (isFolder && !folder) {
        line.reason = "a folder stands where a file belongs";
        return line;
    }
    std::error_code error;
    // remove_all removes links themselves and never enters them.
    if (isFolder)
        fs::remove_all(path, error);
    else
        fs::remove(path, error);
    // If the item vanishes between the check and the removal, the library reports no error and the
    // line says Removed.
    if (error) {
        line.reason = error.message();
        return line;
    }
    line.outcome = RemovalLine::Outcome::Removed;
    return line;
}

std::vector<RemovalLine> removeAdministratorPaths() {
    std::vector<RemovalLine> lines;
    // The installer's files belong to whoever owns the system's root; one
    // that another user owns was not put there by it and stays.
    const auto installer = ownerOfItem(SystemPaths::systemPath("/"));
    for (const LayoutEntry& e : tabletInstallLayout()) {
        if (!e.needsAdministrator) continue;
        const fs::path path = SystemPaths::tabletInstallPath(e.fixedPath);
        const auto owner = ownerOfItem(path);
        // An item without a readable owner is passed on, and removeLayoutPath then finds out
        // whether it is absent. A refused one still gets a line, so the report has one line for
        // each administrator entry, which the uninstaller counts on.
        if (owner && owner != installer) {
            lines.push_back({RemovalLine::Outcome::Failed, path, "it is not the installer's"});
            continue;
        }
        lines.push_back(removeLayoutPath(path, e.folder));
    }
    return lines;
}

std::string formatRemovalLine(const RemovalLine& line) {
    switch (line.outcome) {
        case RemovalLine::Outcome::Removed:
            return "removed " + line.path.string();
        case RemovalLine::Outcome::Absent:
            return "absent " + line.path.string();
        case RemovalLine::Outcome::Failed:
            break;
    }
    // The reason is ours (strerror or the library's message): one line.
    std::string reason = line.reason;
    // The parser splits rows at line breaks. A reason spread over two lines would leave a row of
    // no known form and void the whole report.
    for (char& c : reason)
        if (c == '\n') c = ' ';
    return "failed " + line.path.string() + ": " + reason;
}

// Reads rows until the text is used up; the last needs no line break and blank rows are skipped.
// Empty text gives an empty list, not none, and the caller tells the two apart.
std::optional<std::vector<RemovalLine>> parseRemovalReport(std::string_view text) {
    if (text.size() > kMaxReportBytes) return std::nullopt;
    std::vector<RemovalLine> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view row = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (row.empty()) continue;
        RemovalLine line;
        auto rest = [&](std::string_view prefix) -> std::optional<std::string_view> {
            if (row.substr(0, prefix.size()) != prefix) return std::nullopt;
            return row.substr(prefix.size());
        };
        // The slash is part of each prefix, so relative paths are rejected; it is put back when
        // the path is stored.
        if (auto p = rest("removed /")) {
            line.outcome = RemovalLine::Outcome::Removed;
            line.path = "/" + std::string(*p);
        } else if (auto a = rest("absent /")) {
            line.outcome = RemovalLine::Outcome::Absent;
            line.path = "/" + std::string(*a);
        } else if (auto f = rest("failed /")) {
            // The row "failed /Library/A: denied: busy" splits at the first ": " into the path
            // "/Library/A" and the reason "denied: busy".
            const size_t colon = f->find(": ");
            if (colon == std::string_view::npos) return std::nullopt;
            line.path = "/" + std::string(f->substr(0, colon));
            line.reason = std::string(f->substr(colon + 2));
        } else {
            return std::nullopt;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace sx
