#pragma once
// Tells the user, through the plain-alert queue, when the settings cannot be
// kept as expected: a settings file found unusable at start, saving that
// fails (once each time it starts failing, not once per change), a value too
// large to keep. The alert shows on a later turn of the main loop, so a
// problem met during start-up waits for the loop to run, and one met on
// another thread reaches the main thread.
//
// One instance lives as long as the program: it hands itself to the shared
// settings controller as its delegate, and takes itself back when it goes.

#include <string>

#include "app/foundation/VXSettingsController/VXSettingsController.h"

namespace sx {

class SettingsProblemAlerts final : public VXSettingsControllerDelegate {
public:
    SettingsProblemAlerts();
    ~SettingsProblemAlerts() override;
    SettingsProblemAlerts(const SettingsProblemAlerts&) = delete;
    SettingsProblemAlerts& operator=(const SettingsProblemAlerts&) = delete;

    // The texts the user is shown.
    static std::string messageForUnsavedSettings(const Error& error);
    static std::string messageForUnusableFile(const Error& error);

    void settingsCannotBeSaved(const Error& error) override;
    void settingRefused(const Error& error) override;
    void settingsFileUnusable(const Error& error) override;
};

}  // namespace sx
