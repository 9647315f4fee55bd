// StylorantService: the tablet service. Start-up runs in the order the
// service's design gives (priority, diagnostics level, devices, the host
// port as the single-instance test, then the indicator and the main loop);
// a second instance leaves with status 0 before it launches anything.
// A termination signal ends the main loop, so teardown always runs and the
// host port's socket goes with the process.
//
// Two start-up failures do not stop the service, so that its clients are
// always answered: without /dev/uinput the pen's events are dropped (said
// once), and without USB access no tablet is listed (said once). Without a
// display server the tablets map onto nothing and their points are posted
// unmapped.
//
// Teardown is the reverse of the declarations below: the tablets go first
// (their clients told while the port still stands), then the sink, then the
// port and its clients.

#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/ProgramLauncher.h"
#include "platform/SettingsDomain.h"
#include "platform/SystemPaths.h"
#include "platform/UnixSignals.h"
#include "platform/usb/UsbHidBoard.h"
#include "tabletservice/device/ScreenDisplays.h"
#include "tabletservice/device/TabletDevices.h"
#include "tabletservice/hotcells/CellsAndSettingsDelegate.h"
#include "tabletservice/hotcells/ServiceCellHost.h"
#include "tabletservice/service/ServiceClient.h"
#include "tabletservice/service/ServiceStartup.h"
#include "tabletservice/service/ServiceTablets.h"
#include "tabletservice/service/TabletService.h"
#include "tabletservice/settings/TabletSettingsStore.h"

namespace {

bool haveDisplayServer() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

// The uinput pen spans every display; the empty rectangle when none is
// known, as the device layer counts it.
sx::DisplayBounds unionOf(const std::optional<std::vector<sx::DisplayBounds>>& displays) {
    sx::DisplayBounds all;
    for (const sx::DisplayBounds& d : displays.value_or(std::vector<sx::DisplayBounds>{})) {
        all.left = std::min(all.left, d.left);
        all.top = std::min(all.top, d.top);
        all.right = std::max(all.right, d.right);
        all.bottom = std::max(all.bottom, d.bottom);
    }
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    sx::installTerminationHandlers();
    sx::ServiceDiagnostics diagnostics;
    // 1. Pen input must not wait behind other programs.
    (void)sx::SetRealtimePriority(diagnostics, sx::kServiceRealtimePriority);

    const bool gui = haveDisplayServer();
    std::unique_ptr<QCoreApplication> app;
    if (gui) {
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        qWarning("StylorantService: no display server; tablet points are posted unmapped");
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    sx::quitOnTerminationSignals();

    // 2. The diagnostics level from the user's preferences of the domain,
    // which also holds the tablets' settings.
    const auto userFile = sx::SystemPaths::tabletInstallPath(
        "~/Library/Preferences/Stylorant.Service.{688B8484-2431-4722-A794-19F553CBCEB1}.plist");
    const auto systemFile = sx::SystemPaths::tabletInstallPath(
        "/Library/Preferences/Stylorant.Service.{688B8484-2431-4722-A794-19F553CBCEB1}.plist");
    sx::SettingsDomain domain(userFile);
    if (!userFile.empty()) diagnostics.readDebugLevel(domain);

    TabletSettingsStore settings(systemFile, domain);
    sx::ServiceTablets tablets(settings);
    sx::TabletService service(diagnostics, tablets);
    tablets.setService(&service);

    sx::DesktopProgramLauncher launcher;
    ServiceCellHost cellHost(launcher, settings,
                             [&tablets](const std::string& text) { tablets.ShowText(text); });
    CellsAndSettingsDelegate cells(cellHost, settings, &tablets);

    // 5. The event sink, the empty device list and the display list.
    TabletDevices::DisplayQuery displays =
        gui ? ScreenDisplayQuery() : TabletDevices::DisplayQuery{};
    const std::unique_ptr<sx::TabletEventSink> sink =
        sx::makeServiceSink("/dev/uinput", unionOf(displays ? displays() : std::nullopt));
    const std::unique_ptr<sx::UsbHidBoardBackend> usb = sx::makeLibusbHidBoardBackend();
    TabletDevices layer(*usb, *sink, displays, &cells);
    layer.SetDebugLevel(diagnostics.debugLevel());
    tablets.setDevices(&layer);
    (void)layer.InitDevices();

    // 6. The tablets plugged in now are listed before the port exists.
    if (!layer.StartDeviceMatching())
        qWarning("StylorantService: USB cannot be watched; no tablet will be listed");

    // 7. The host port, which is also the single-instance test.
    switch (service.CreateHostPort(sx::servicePortPath())) {
        case sx::TabletService::HostPortResult::Created:
            break;
        case sx::TabletService::HostPortResult::AnotherInstance:
            qInfo("StylorantService: another instance runs already; leaving");
            return 0;
        case sx::TabletService::HostPortResult::Failed:
            return 0;
    }

    // 8. Display changes, the indicator, then the loop until a signal ends it.
    QMetaObject::Connection watch;
    if (gui) watch = WatchScreenChanges(layer);
    sx::LaunchGlimmerbar();
    const int status = sx::runMainLoop();
    QObject::disconnect(watch);
    // 9. Teardown: the declarations' reverse order.
    return status;
}
