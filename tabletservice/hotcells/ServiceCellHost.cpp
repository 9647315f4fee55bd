#include "tabletservice/hotcells/ServiceCellHost.h"

#include <QtGlobal>

#include <utility>

#include "tabletservice/settings/TabletSettingsStore.h"

ServiceCellHost::ServiceCellHost(sx::TabletEventSink& sink, sx::ProgramLauncher& launcher,
                                 TabletSettingsStore& settings, WheelPoster wheel,
                                 TextSender showText)
    : sink_(sink),
      launcher_(launcher),
      settings_(settings),
      wheel_(std::move(wheel)),
      showText_(std::move(showText)) {}

void ServiceCellHost::postKey(int32_t keyCode, bool down) {
    if (keyCode < 0 || keyCode > 0xFFFF) {
        qWarning("Hot key code %d names no key; nothing posted", keyCode);
        return;
    }
    sx::TabletEvent event;
    event.type = down ? sx::TabletEventType::KeyDown : sx::TabletEventType::KeyUp;
    event.data = sx::TabletKeyData{static_cast<uint16_t>(keyCode), 0};
    sink_.post(event);
}

void ServiceCellHost::scrollWheel(CTabletDevice& tablet, int32_t ticks) {
    if (wheel_) wheel_(tablet, ticks);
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
