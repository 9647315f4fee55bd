/*
 * Performs two start-up steps, raising the thread's priority and starting the indicator, and
 * reports failure by return value so that the caller can go on. The program starter is a
 * parameter, which lets a caller replace the real process launch.
 */
#include "tabletservice/service/ServiceStartup.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <string>

#include "platform/SystemPaths.h"
#include "platform/ThreadPriority.h"

namespace sx {

int SetRealtimePriority(const ServiceDiagnostics& diagnostics, int priority) {
    std::string why;
    if (setCurrentThreadRealtime(priority, &why)) return 0;
    diagnostics.always("Failed to change priority.\n");
    qWarning("StylorantService: running at normal priority: real-time priority %d refused (%s)",
             priority, why.c_str());
    return -1;
}

bool startDetachedProgram(const std::filesystem::path& program) {
    // The path is passed apart from the empty argument list, so spaces in it do not split it.
    return QProcess::startDetached(QString::fromStdString(program.string()), QStringList());
}

bool LaunchGlimmerbar(const ProgramStarter& start) {
    const auto program =
        SystemPaths::tabletInstallPath("/Library/StylorantService/Glimmerbar.app/");
    // Without an install path the starter is not called.
    if (program.empty()) return false;
    if (!start(program)) {
        qWarning("StylorantService: could not start the status indicator \"%s\"", program.c_str());
        return false;
    }
    return true;
}

}  // namespace sx
