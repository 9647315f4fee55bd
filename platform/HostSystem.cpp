/*
 * Wraps uname, the process's user and group ids and its environment in small static calls that
 * keep no state; a failed uname becomes an empty string.
 */
#include "platform/HostSystem.h"

#include <unistd.h>

#include <cstdlib>

#include <sys/utsname.h>

namespace sx {

std::string HostSystem::kernelRelease() {
    utsname name{};
    return ::uname(&name) == 0 ? std::string(name.release) : std::string();
}

std::string HostSystem::machineArchitecture() {
    utsname name{};
    return ::uname(&name) == 0 ? std::string(name.machine) : std::string();
}

bool HostSystem::runsWithRaisedRights() {
    return ::getuid() != ::geteuid() || ::getgid() != ::getegid();
}

void HostSystem::unsetEnvironmentVariable(const char* name) {
    ::unsetenv(name);
}

}  // namespace sx
