#include "platform/updater/UpdaterConfiguration.h"

#include <QtGlobal>

namespace sx {

UpdaterConfiguration builtInUpdaterConfiguration() {
    UpdaterConfiguration configuration;
    configuration.feedURL = SX_UPDATE_FEED_URL;
    // CMake checked the key's form; a key that still fails to read leaves
    // all zeros, which no signature verifies against.
    if (const auto key = publicKeyFromHex(SX_UPDATE_PUBLIC_KEY)) {
        configuration.publicKey = *key;
    } else {
        qWarning(
            "updater: the built-in release key is not 64 hexadecimal digits; no update will "
            "verify");
    }
    return configuration;
}

}  // namespace sx
