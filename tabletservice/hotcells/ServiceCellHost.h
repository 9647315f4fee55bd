#pragma once
// The host the service runs hot cells with: keys and the wheel go through the
// tablet's device layer (key records with the stored code and character 0 at
// the tablet's pointer, the wheel on the relative-mouse path), programs and
// addresses through the program launcher, texts to every client, and a
// stepped selection is saved through the settings store.
//
// Rules:
// - A key code that a key record cannot carry (negative or above 0xFFFF, from
//   hand-edited settings) posts nothing and says so in a warning; so does a
//   tablet that no device layer posts for.
// - Failures of the launcher and of saving are reported where they happen
//   (warnings); running a cell never stops on them.
// - The launcher and the store outlive the host. Main thread only.

#include <functional>
#include <string>

#include "platform/ProgramLauncher.h"
#include "tabletservice/hotcells/HotCellHost.h"

class TabletSettingsStore;

class ServiceCellHost final : public HotCellHost {
public:
    // Sends a cell's text to every client.
    using TextSender = std::function<void(const std::string& utf8)>;

    ServiceCellHost(sx::ProgramLauncher& launcher, TabletSettingsStore& settings,
                    TextSender showText);

    void postKey(CTabletDevice& tablet, int32_t keyCode, bool down) override;
    void scrollWheel(CTabletDevice& tablet, int32_t ticks) override;
    void launchProgram(const std::string& path) override;
    void openUrl(const std::string& url) override;
    void openDefaultApplication(const DefaultApplicationTarget& target) override;
    void showText(const std::string& utf8) override;
    void saveSettings(CTabletDevice& tablet) override;

private:
    sx::ProgramLauncher& launcher_;
    TabletSettingsStore& settings_;
    TextSender showText_;
};
