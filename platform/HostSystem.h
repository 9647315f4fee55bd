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
};

}  // namespace sx
