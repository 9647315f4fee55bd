#pragma once
// What the running kernel says of the machine (uname): the kernel's release,
// such as "6.1.0-18-amd64", and the processor architecture it runs, such as
// "x86_64". Empty when the kernel cannot be asked. Safe from any thread.

#include <string>

namespace sx {

class HostSystem {
public:
    HostSystem() = delete;

    static std::string kernelRelease();
    static std::string machineArchitecture();
    // Whether the process runs with rights it did not start with: its real
    // and effective user or group differ (set-user-ID, set-group-ID).
    static bool runsWithRaisedRights();
    // Takes the variable out of the process's environment.
    static void unsetEnvironmentVariable(const char* name);
};

}  // namespace sx
