#include "tabletservice/hotcells/ServiceCellHost.h"

#include <QtGlobal>

#include <utility>

#include "tabletservice/device/TabletDevices.h"
#include "tabletservice/settings/TabletSettingsStore.h"

ServiceCellHost::ServiceCellHost(sx::ProgramLauncher& launcher, TabletSettingsStore& settings,
                                 TextSender showText)
    : launcher_(launcher), settings_(settings), showText_(std::move(showText)) {}

void ServiceCellHost::postKey(CTabletDevice& tablet, int32_t keyCode, bool down) {
    if (keyCode < 0 || keyCode > 0xFFFF) {
        qWarning("Hot key code %d names no key; nothing posted", keyCode);
        return;
    }
    if (!tablet.devices) {
        qWarning("Hot key of a tablet without a device layer; nothing posted");
        return;
    }
    tablet.devices->PostKey(tablet, static_cast<uint16_t>(keyCode), down);
}

void ServiceCellHost::scrollWheel(CTabletDevice& tablet, int32_t ticks) {
    if (!tablet.devices) {
        qWarning("Wheel of a tablet without a device layer; nothing posted");
        return;
    }
    tablet.devices->RelativeMouse(tablet, 0, 0, ticks);
}

void ServiceCellHost::launchProgram(const std::string& path) {
    // A start that fails is reported by the launcher; the cell goes on.
    (void)launcher_.startProgram(path, {});
}

void ServiceCellHost::openUrl(const std::string& url) {
    (void)launcher_.openUrl(url);
}

void ServiceCellHost::openDefaultApplication(const DefaultApplicationTarget& target) {
    if (target.kind == DefaultApplicationTarget::Kind::Url)
        (void)launcher_.openUrl(target.value);
    else
        (void)launcher_.openDefaultApplication(target.value);
}

void ServiceCellHost::showText(const std::string& utf8) {
    if (showText_) showText_(utf8);
}

void ServiceCellHost::saveSettings(CTabletDevice& tablet) {
    // A failed save is reported by the store; the selection stays in memory
    // and the domain writes it with its next successful change.
    (void)settings_.SaveSettings(tablet);
}
