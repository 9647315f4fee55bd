#pragma once
// The host the service runs hot cells with: keys go to the tablet event sink
// as key records (stored key code, character 0, no options), the wheel takes
// the tablet's relative-mouse path, programs and addresses go through the
// program launcher, texts go to every client, and a stepped selection is
// saved through the settings store.
//
// Rules:
// - A key code that a key record cannot carry (negative or above 0xFFFF, from
//   hand-edited settings) posts nothing and says so in a warning.
// - Failures of the launcher and of saving are reported where they happen
//   (warnings); running a cell never stops on them.
// - The sink, launcher and store outlive the host. Main thread only.

#include <functional>
#include <string>

#include "platform/ProgramLauncher.h"
#include "platform/input/TabletEventSink.h"
#include "tabletservice/hotcells/HotCellHost.h"

class TabletSettingsStore;

class ServiceCellHost final : public HotCellHost {
public:
    // Posts a scroll-wheel event of `ticks` on the tablet, with no movement.
    using WheelPoster = std::function<void(CTabletDevice& tablet, int32_t ticks)>;
    // Sends a cell's text to every client.
    using TextSender = std::function<void(const std::string& utf8)>;

    ServiceCellHost(sx::TabletEventSink& sink, sx::ProgramLauncher& launcher,
                    TabletSettingsStore& settings, WheelPoster wheel, TextSender showText);

    void postKey(int32_t keyCode, bool down) override;
    void scrollWheel(CTabletDevice& tablet, int32_t ticks) override;
    void launchProgram(const std::string& path) override;
    void openUrl(const std::string& url) override;
    void openDefaultApplication(const DefaultApplicationTarget& target) override;
    void showText(const std::string& utf8) override;
    void saveSettings(CTabletDevice& tablet) override;

private:
    sx::TabletEventSink& sink_;
    sx::ProgramLauncher& launcher_;
    TabletSettingsStore& settings_;
    WheelPoster wheel_;
    TextSender showText_;
};
