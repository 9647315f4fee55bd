#pragma once
// The uninstaller's whole flow, in order:
//  1. Ask ("Are you sure you want to remove the tablet driver?"); "No" or a
//     closed question ends it with nothing touched.
//  2. Obtain administrator rights for the helper (polkit); a refusal ends
//     it with nothing touched. A helper that is missing or does not run
//     ends it the same way, and the user is told so: that is no refusal.
//  3. Stop the tablet programs: the service through the user's service
//     manager, then every process of the process list, by PID, but only a
//     process whose executable (/proc/<pid>/exe) is that program's installed
//     file. A process that does not end within the grace time counts as a
//     failed step.
//  4. Remove the driver's files: the helper removes the layout's fixed
//     system paths and reports each; the user's preference file is removed
//     here, as the user.
//  5. Tell the user: "Tablet Driver Removed!!" only when every step
//     succeeded (a missing file or a process not running is success);
//     otherwise a notice that names each failed step, so a partial removal
//     is never announced as done.
//
// Every step's outcome is looked at and logged; the collaborators that touch
// the system are handed in (TabsweepSystem.h has the real ones), so that
// the flow runs over a temporary root in tests.

#include <QString>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sx {

// Questions and notices, through the user's eyes.
class TabsweepUi {
public:
    virtual ~TabsweepUi() = default;
    // True for "Yes".
    virtual bool confirm(const QString& title, const QString& message, const QString& yes,
                         const QString& no) = 0;
    virtual void notice(const QString& title, const QString& message,
                        std::chrono::seconds autoClose) = 0;
};

// What needs the system beyond files.
class TabsweepSystem {
public:
    virtual ~TabsweepSystem() = default;
    // Missing: the helper (or what runs it with rights) is not installed.
    enum class HelperResult { Done, Refused, Failed, Missing };
    // Runs the privileged helper with one of its fixed commands
    // ("authorize", "remove"); its standard output in *output.
    virtual HelperResult runHelper(const std::string& command, std::string* output) = 0;
    // Stops the service's unit through the user's service manager.
    virtual bool stopServiceUnit(std::string* why) = 0;
    // Sends SIGTERM to `pid`.
    virtual bool terminate(int64_t pid, std::string* why) = 0;
};

// The processes now running `program` (its installed path), by reading
// /proc under the system root; a process whose file was replaced since
// ("<path> (deleted)") still counts.
std::vector<int64_t> processesRunning(const std::filesystem::path& program);

class StylorantUninstallAppDelegate {
public:
    struct Result {
        // HelperMissing, HelperFailed: nothing was removed, and the user
        // was told why.
        enum class Outcome {
            Declined,
            NotAuthorized,
            HelperMissing,
            HelperFailed,
            Removed,
            Partial
        };
        Outcome outcome = Outcome::Declined;
        std::vector<std::string> failures;
    };

    // `ui` and `system` outlive the delegate.
    StylorantUninstallAppDelegate(TabsweepUi& ui, TabsweepSystem& system,
                                  std::chrono::milliseconds grace = std::chrono::seconds(5));

    Result applicationDidFinishLaunching();

    // Steps 2, 3 and 4 on their own.
    bool authentication();
    TabsweepSystem::HelperResult authorize();
    bool killAllRunningProcesses(std::vector<std::string>* failures);
    bool removeAllCopyFiles(std::vector<std::string>* failures);

private:
    TabsweepUi& ui_;
    TabsweepSystem& system_;
    std::chrono::milliseconds grace_;
};

}  // namespace sx
