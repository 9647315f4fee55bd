/*
 * Runs the uninstall from the question to the final notice. After consent and authorization it
 * stops the service unit and the driver's programs, then has the helper remove the system files
 * and removes the user's own file itself. The stopping and removing steps add to one shared list
 * of failures instead of giving up at the first, and that list becomes the text of the closing
 * notice. Dialogs, the helper and process control are reached through the two interfaces passed
 * in, which are held by reference and must outlive this object.
 */
#include "tabletapps/tabsweep/StylorantUninstallAppDelegate.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/MainLoop.h"
#include "platform/SystemPaths.h"
#include "tabletapps/tabsweep/InstallLayout.h"

namespace fs = std::filesystem;

namespace sx {
namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("Tabsweep", text);
}

// The process list, in stopping order: the settings application, the
// indicator, the service.
const char* const kProcessList[] = {
    "/Applications/StylorantSetting/StylorantSetting.app/",
    "/Library/StylorantService/Glimmerbar.app/",
    "/Library/StylorantService/StylorantService",
};

}  // namespace

// Finds processes by the file they execute, not by their name, so another program with the same
// name does not match. An empty path gives an empty list.
std::vector<int64_t> processesRunning(const fs::path& program) {
    std::vector<int64_t> pids;
    if (program.empty()) return pids;
    const fs::path proc = SystemPaths::systemPath("/proc");
    std::error_code error;
    for (fs::directory_iterator it(proc, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // In /proc only the directories named by a number are processes.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code linkError;
        std::string exe = fs::read_symlink(it->path() / "exe", linkError).string();
        if (linkError) continue;  // gone meanwhile, or not ours to read
        constexpr std::string_view kDeleted = " (deleted)";
        // Linux adds this ending to the link once the running file has been unlinked. Cutting it
        // off still finds a program whose file was already removed, for instance by an earlier
        // run.
        if (exe.size() > kDeleted.size() && exe.ends_with(kDeleted))
            exe.resize(exe.size() - kDeleted.size());
        if (fs::path(exe) == program) pids.push_back(std::stoll(name));
    }
    if (error) qWarning("Tabsweep: could not read %s: %s", proc.c_str(), error.message().c_str());
    return pids;
}

StylorantUninstallAppDelegate::StylorantUninstallAppDelegate(TabsweepUi& ui, TabsweepSystem& system,
                                                             std::chrono::milliseconds grace)
    : ui_(ui), system_(system), grace_(grace) {}

StylorantUninstallAppDelegate::Result
StylorantUninstallAppDelegate::applicationDidFinishLaunching() {
    Result result;
    const QString title = tr("Stylorant Uninstall");
    if (!ui_.confirm(title, tr("Are you sure you want to remove the tablet driver?"), tr("Yes"),
                     tr("No"))) {
        result.outcome = Result::Outcome::Declined;
        return result;
    }
    // Authorization comes before anything is stopped or deleted, so each early return here leaves
    // the driver running and complete. A refusal ends without a notice; authorize() has logged it.
    switch (authorize()) {
        case TabsweepSystem::HelperResult::Done:
            break;
        case TabsweepSystem::HelperResult::Refused:
            result.outcome = Result::Outcome::NotAuthorized;
            return result;
        case TabsweepSystem::HelperResult::Missing:
            result.outcome = Result::Outcome::HelperMissing;
            ui_.notice(title,
                       tr("The tablet driver cannot be removed: its helper program is not "
                          "installed. Nothing was removed."),
                       std::chrono::seconds(0));
            return result;
        case TabsweepSystem::HelperResult::Failed:
            result.outcome = Result::Outcome::HelperFailed;
            ui_.notice(title,
                       tr("The tablet driver cannot be removed: its helper program did not run. "
                          "Nothing was removed."),
                       std::chrono::seconds(0));
            return result;
    }
    // Both steps run in full, and their results are joined only afterwards: a process that will
    // not stop does not keep the files from being removed.
    const bool stopped = killAllRunningProcesses(&result.failures);
    const bool removed = removeAllCopyFiles(&result.failures);
    if (stopped && removed) {
        result.outcome = Result::Outcome::Removed;
        ui_.notice(title, tr("Tablet Driver Removed!!"), std::chrono::seconds(10));
        return result;
    }
    result.outcome = Result::Outcome::Partial;
    QString text = tr("The tablet driver was only partly removed. These steps failed:");
    for (const auto& f : result.failures) text += "\n• " + QString::fromStdString(f);
    ui_.notice(title, text, std::chrono::seconds(0));
    return result;
}

bool StylorantUninstallAppDelegate::authentication() {
    return authorize() == TabsweepSystem::HelperResult::Done;
}

TabsweepSystem::HelperResult StylorantUninstallAppDelegate::authorize() {
    std::string output;
    // Only the result counts here; the output is dropped.
    const auto result = system_.runHelper("authorize", &output);
    switch (result) {
        case TabsweepSystem::HelperResult::Done:
            break;
        case TabsweepSystem::HelperResult::Refused:
            qWarning("Tabsweep: administrator rights were refused; nothing was removed");
            break;
        case TabsweepSystem::HelperResult::Failed:
            qWarning("Tabsweep: the helper could not be run; nothing was removed");
            break;
        case TabsweepSystem::HelperResult::Missing:
            qWarning("Tabsweep: the helper is missing; nothing was removed");
            break;
    }
    return result;
}

bool StylorantUninstallAppDelegate::killAllRunningProcesses(std::vector<std::string>* failures) {
    bool ok = true;
    // Logs and records a failure but lets the work go on; only the returned value remembers that
    // something went wrong.
    auto fail = [&](std::string what) {
        qWarning("Tabsweep: %s", what.c_str());
        failures->push_back(std::move(what));
        ok = false;
    };
    std::string why;
    // The unit goes first, since a service started again by it would bring the indicator back
    // while the processes are being ended.
    if (!system_.stopServiceUnit(&why)) fail("stopping the service unit: " + why);
    for (const char* fixed : kProcessList) {
        const fs::path program = SystemPaths::tabletInstallPath(fixed);
        const auto pids = processesRunning(program);
        for (int64_t pid : pids)
            if (!system_.terminate(pid, &why))
                fail("stopping " + program.filename().string() + " (process " +
                     std::to_string(pid) + "): " + why);
        if (pids.empty()) continue;
        // Ended means gone from /proc, or running something else by now.
        const bool ended = waitUntil(
            [&] {
                // Only the processes found at the start are waited for. If those were 410 and 411
                // and a later scan finds just 412, the wait is over.
                for (int64_t pid : processesRunning(program))
                    if (std::find(pids.begin(), pids.end(), pid) != pids.end()) return false;
                return true;
            },
            std::chrono::duration<double>(grace_).count(), 0.02);
        if (!ended)
            fail(program.filename().string() + " did not end within " +
                 std::to_string(grace_.count()) + " ms");
    }
    return ok;
}

bool StylorantUninstallAppDelegate::removeAllCopyFiles(std::vector<std::string>* failures) {
    bool ok = true;
    std::vector<RemovalLine> lines;
    std::string output;
    const auto helper = system_.runHelper("remove", &output);
    // The report is parsed whatever the helper's result, since a helper that failed may still have
    // written which paths went wrong.
    const auto report = parseRemovalReport(output);
    size_t expected = 0;
    // Four of the five layout entries need an administrator, so a complete report has four lines.
    for (const auto& e : tabletInstallLayout()) expected += e.needsAdministrator ? 1 : 0;
    auto fail = [&](std::string what) {
        qWarning("Tabsweep: %s", what.c_str());
        failures->push_back(std::move(what));
        ok = false;
    };
    // A failed helper with no usable output is taken as not having run. Three rows out of four, or
    // unreadable output from a helper that finished, count as incomplete and their rows are not
    // used. With four rows, the rows themselves decide.
    if (helper != TabsweepSystem::HelperResult::Done && (!report || report->empty())) {
        fail("removing the driver's system files: the helper did not run");
    } else if (!report || report->size() != expected) {
        fail("removing the driver's system files: the helper's report is incomplete");
    } else {
        lines = *report;
    }
    // The user's own preference file is removed in this process, without the helper, and also when
    // the helper's part failed.
    for (const auto& e : tabletInstallLayout())
        if (!e.needsAdministrator)
            lines.push_back(
                removeLayoutPath(SystemPaths::tabletInstallPath(e.fixedPath), e.folder));
    for (const auto& line : lines) {
        // An absent path passes as ok, so running the uninstaller again does not report files that
        // are already gone.
        if (!line.ok()) fail("removing " + line.path.string() + ": " + line.reason);
    }
    return ok;
}

}  // namespace sx
