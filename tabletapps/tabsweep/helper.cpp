// tabsweep-helper: the uninstaller's one privileged step, run through
// pkexec. It takes no paths from its caller: its only arguments are the
// commands "authorize" (does nothing; the rights were checked on the way
// in) and "remove" (removes the fixed system paths of the install layout
// and reports each on a line). Run with rights it did not start with
// (through pkexec, or set-user-ID) it ignores the variable that moves the
// system root, so that its caller cannot move the layout onto other files;
// pkexec clears the environment anyway, this holds without relying on it.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/HostSystem.h"
#include "tabletapps/tabsweep/InstallLayout.h"

int main(int argc, char** argv) {
    if (std::getenv("PKEXEC_UID") || sx::HostSystem::runsWithRaisedRights())
        sx::HostSystem::unsetEnvironmentVariable("SX_SYSTEM_ROOT");
    if (argc != 2) {
        std::fprintf(stderr, "usage: tabsweep-helper authorize|remove\n");
        return 2;
    }
    const std::string command = argv[1];
    if (command == "authorize") return 0;
    if (command != "remove") {
        std::fprintf(stderr, "tabsweep-helper: unknown command\n");
        return 2;
    }
    bool ok = true;
    for (const auto& line : sx::removeAdministratorPaths()) {
        std::printf("%s\n", sx::formatRemovalLine(line).c_str());
        ok = ok && line.ok();
    }
    return ok ? 0 : 1;
}
