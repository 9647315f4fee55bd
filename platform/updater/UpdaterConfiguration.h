#pragma once
// Where the updater looks and whom it believes. The program's values are
// build settings (CMake cache variables SX_UPDATE_FEED_URL, an https address,
// and SX_UPDATE_PUBLIC_KEY, 64 hexadecimal digits of the release key); tests
// hand in their own loopback feed and key pair.
//
// Plain http to 127.0.0.1 is accepted only with allowLoopbackHttp, which the
// built-in configuration never sets.

#include <functional>
#include <string>
#include <vector>

#include "platform/updater/UpdateHttp.h"
#include "platform/updater/UpdateSignature.h"

namespace sx {

// Starts `program` with exactly `arguments`, detached, without a shell;
// answers whether it started.
using UpdateInstallerStarter =
    std::function<bool(const std::string& program, const std::vector<std::string>& arguments)>;

struct UpdaterConfiguration {
    std::string feedURL;
    UpdatePublicKey publicKey{};
    bool allowLoopbackHttp = false;
    UpdateHttpLimits feedLimits{15, 30, 60};
    UpdateHttpLimits packageLimits{15, 60, 0};
    UpdateInstallerStarter startInstaller;  // empty: QProcess::startDetached
};

// The build's feed and key, loopback refused.
UpdaterConfiguration builtInUpdaterConfiguration();

}  // namespace sx
