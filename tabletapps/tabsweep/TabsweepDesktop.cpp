/*
 * Performs the uninstaller's outside actions: modal message boxes, child programs started by
 * absolute path with an argument list, and a signal to a single process. The helper and systemctl
 * both go through runProgram, whose Run tells a normal exit from a program that did not start,
 * crashed or ran out of time. The callers turn that into a HelperResult, or into a bool with the
 * reason in *why. The classes keep no state between calls, so the order of the steps is the
 * caller's concern.
 */
#include "tabletapps/tabsweep/TabsweepDesktop.h"

#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <signal.h>

#include <cerrno>
#include <cstring>

#include "platform/MainLoop.h"
#include "platform/ProgramLauncher.h"
#include "platform/SystemPaths.h"
#include "tabletapps/tabsweep/InstallLayout.h"

namespace sx {
namespace {

constexpr const char* kPkexec = "/usr/bin/pkexec";

// exitCode has meaning only when finished is true. A program that did not start or was killed for
// time leaves it at -1, with the reason in error.
struct Run {
    bool finished = false;
    int exitCode = -1;
    std::string output;
    std::string error;
};

// Runs a fixed program with a fixed argument list, keeping the loop turning
// (a password dialog may take the user a while).
Run runProgram(const QString& program, const QStringList& arguments, double timeoutSeconds) {
    Run run;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(5000)) {
        run.error = process.errorString().toStdString();
        return run;
    }
    // The state is asked again after the wait, so a program that ends right at the limit still
    // counts as ended.
    waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutSeconds, 0.02);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(2000);
        run.error = "no answer in time";
        return run;
    }
    run.finished = process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.output = process.readAllStandardOutput().left(qsizetype(kMaxReportBytes)).toStdString();
    run.error = process.readAllStandardError().left(2000).trimmed().toStdString();
    return run;
}

}  // namespace

std::filesystem::path tabsweepHelperPath() {
    return SystemPaths::systemPath(
        (SystemPaths::installPrefix() / "libexec" / "tabsweep-helper").string());
}

bool MessageBoxUi::confirm(const QString& title, const QString& message, const QString& yes,
                           const QString& no) {
    QMessageBox box(QMessageBox::Warning, title, message);
    QPushButton* yesButton = box.addButton(yes, QMessageBox::AcceptRole);
    box.addButton(no, QMessageBox::RejectRole);
    box.setDefaultButton(yesButton);
    box.exec();
    return box.clickedButton() == yesButton;
}

void MessageBoxUi::notice(const QString& title, const QString& message,
                          std::chrono::seconds autoClose) {
    QMessageBox box(QMessageBox::Warning, title, message, QMessageBox::Ok);
    // The box is the timer's context, so a user who closes it first leaves no timer that could
    // touch a destroyed box. Zero leaves the notice open until it is answered.
    if (autoClose.count() > 0) QTimer::singleShot(autoClose, &box, &QMessageBox::accept);
    box.exec();
}

TabsweepSystem::HelperResult DesktopSystem::runHelper(const std::string& command,
                                                      std::string* output) {
    // pkexec answers a helper it cannot find as it answers a refusal (127),
    // so what is missing is found out before it runs.
    const std::string helper = tabsweepHelperPath().string();
    for (const std::string& program : {std::string(kPkexec), helper}) {
        if (const std::string why = programRefusal(program); !why.empty()) {
            qWarning("Tabsweep: the helper cannot run: %s: %s", program.c_str(), why.c_str());
            return HelperResult::Missing;
        }
    }
    const Run run =
        runProgram(kPkexec, {QString::fromStdString(helper), QString::fromStdString(command)}, 300);
    // Handed over before the outcome is judged: the helper exits with 1 when a path could not be
    // removed, and its report lines then still reach the caller beside Failed.
    if (output) *output = run.output;
    if (!run.finished) {
        qWarning("Tabsweep: the helper did not run: %s", run.error.c_str());
        return HelperResult::Failed;
    }
    // pkexec: 126 when the user dismissed the dialog, 127 when not allowed.
    if (run.exitCode == 126 || run.exitCode == 127) return HelperResult::Refused;
    if (run.exitCode != 0) {
        qWarning("Tabsweep: the helper ended with status %d: %s", run.exitCode, run.error.c_str());
        return HelperResult::Failed;
    }
    return HelperResult::Done;
}

bool DesktopSystem::stopServiceUnit(std::string* why) {
    const Run run = runProgram("/usr/bin/systemctl", {"--user", "stop", "stylorant.service"}, 60);
    // 5: the unit is not loaded, so nothing runs from it.
    if (run.finished && (run.exitCode == 0 || run.exitCode == 5)) return true;
    if (why) *why = run.error.empty() ? "status " + std::to_string(run.exitCode) : run.error;
    return false;
}

bool DesktopSystem::terminate(int64_t pid, std::string* why) {
    // kill() gives 0 and negative numbers a wider meaning (a process group, or every process it
    // may signal), and 1 is the init process.
    if (pid <= 1) {
        if (why) *why = "not a process we stop";
        return false;
    }
    // A process that is already gone counts as success. True means the signal was sent, not that
    // the process has ended; the caller must watch for that.
    if (::kill(pid_t(pid), SIGTERM) == 0 || errno == ESRCH) return true;
    if (why) *why = std::strerror(errno);
    return false;
}

}  // namespace sx
