#pragma once
// The uninstaller's real collaborators: questions and notices as message
// boxes, the helper run through pkexec from its one installed path with a
// fixed argument list, the service unit stopped through the user's service
// manager, processes ended with SIGTERM. No shell is involved anywhere.

#include <filesystem>

#include "tabletapps/tabsweep/StylorantUninstallAppDelegate.h"

namespace sx {

// Where the helper is installed; the polkit policy names the same path.
// Under $SX_SYSTEM_ROOT when set, as the install layout is.
std::filesystem::path tabsweepHelperPath();

class MessageBoxUi : public TabsweepUi {
public:
    bool confirm(const QString& title, const QString& message, const QString& yes,
                 const QString& no) override;
    void notice(const QString& title, const QString& message,
                std::chrono::seconds autoClose) override;
};

class DesktopSystem : public TabsweepSystem {
public:
    HelperResult runHelper(const std::string& command, std::string* output) override;
    bool stopServiceUnit(std::string* why) override;
    bool terminate(int64_t pid, std::string* why) override;
};

}  // namespace sx
