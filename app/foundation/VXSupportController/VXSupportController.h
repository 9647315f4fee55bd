#pragma once
// The machine's identity as the cloud board, the hand-off to the note
// service and analytics see it, and the system's name, model and version.
// Every call reads the system again; the fixed system files are found
// through SystemPaths::systemPath, so tests can move them.

#include <optional>
#include <string>

namespace sx {

class VXSupportController {
public:
    VXSupportController() = delete;

    // The machine's UUID in upper-case 8-4-4-4-12 form: the firmware's
    // product UUID (/sys/class/dmi/id/product_uuid) when it can be read and
    // is real, else an identifier of this program on this machine derived
    // from /etc/machine-id (HMAC-SHA-256 keyed with the machine id over
    // "com.vantorix.Scribbix"; the machine id itself never leaves the
    // machine). None when neither can be read; callers then send no id.
    static std::optional<std::string> systemUUID();

    // The system's name, as /etc/os-release calls it ("Debian GNU/Linux");
    // "Linux" when it does not say.
    static std::string osType();

    // The hardware model ("ThinkPad X1 Carbon Gen 9"); empty when unknown.
    static std::string deviceModel();

    // The system version as "major.minor.patch": the release's VERSION_ID
    // ("12" gives "12.0.0"), else the kernel release ("6.1.0").
    static std::string systemVersion();
};

}  // namespace sx
