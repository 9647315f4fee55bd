#include "platform/HostSystem.h"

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

}  // namespace sx
