// StylorantService: the tablet service. Start-up runs in the order the
// service's design gives (priority, diagnostics level, devices, the host
// port as the single-instance test, then the indicator and the main loop);
// a second instance leaves with status 0 before it launches anything.
// A termination signal ends the main loop, so teardown always runs and the
// host port's socket goes with the process.

#include <QCoreApplication>

#include "platform/SettingsDomain.h"
#include "platform/SystemPaths.h"
#include "platform/UnixSignals.h"
#include "tabletservice/service/ServiceClient.h"
#include "tabletservice/service/ServiceStartup.h"
#include "tabletservice/service/TabletService.h"
#include "tabletservice/service/TabletServiceDevices.h"

int main(int argc, char** argv) {
    sx::installTerminationHandlers();
    sx::ServiceDiagnostics diagnostics;
    // 1. Pen input must not wait behind other programs.
    (void)sx::SetRealtimePriority(diagnostics, sx::kServiceRealtimePriority);

    QCoreApplication app(argc, argv);
    sx::quitOnTerminationSignals();

    // 2. The diagnostics level from the user's preferences of the domain.
    {
        const auto file = sx::SystemPaths::tabletInstallPath(
            "~/Library/Preferences/Stylorant.Service.{688B8484-2431-4722-A794-19F553CBCEB1}.plist");
        if (!file.empty()) {
            const sx::SettingsDomain domain(file);
            diagnostics.readDebugLevel(domain);
        }
    }

    // 5. and 6. The tablets.
    sx::TabletServiceDevices devices;

    // 7. The host port, which is also the single-instance test.
    sx::TabletService service(diagnostics, devices);
    switch (service.CreateHostPort(sx::servicePortPath())) {
        case sx::TabletService::HostPortResult::Created:
            break;
        case sx::TabletService::HostPortResult::AnotherInstance:
            qInfo("StylorantService: another instance runs already; leaving");
            return 0;
        case sx::TabletService::HostPortResult::Failed:
            return 0;
    }

    // 8. The indicator, then the loop until a signal ends it.
    sx::LaunchGlimmerbar();
    const int status = sx::runMainLoop();
    // 9. Teardown: the service (and with it the port) goes with this scope.
    return status;
}
