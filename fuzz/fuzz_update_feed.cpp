// The updater's feed and signature files from outside bytes: decoding must
// end in a feed or a reason, never in a crash, and whatever it accepts must
// keep the bounds the updater relies on.

#include <cstdlib>
#include <span>
#include <string>

#include "platform/updater/UpdateFeed.h"
#include "platform/updater/UpdateSignature.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    for (const bool loopback : {false, true}) {
        std::string why;
        const auto feed = sx::decodeUpdateFeed(bytes, loopback, &why);
        if (!feed) {
            if (why.empty()) std::abort();
            continue;
        }
        if (!sx::isProductIdentifier(feed->productID) || !sx::isVersionDigits(feed->version) ||
            feed->packageSize == 0 || feed->packageSize > sx::kMaxUpdatePackageBytes ||
            !sx::isAllowedUpdateURL(feed->packageURL, loopback) ||
            !sx::isAllowedUpdateURL(feed->signatureURL, loopback))
            std::abort();
    }
    if (sx::decodeUpdateSignature(bytes).has_value() != (size == sx::kUpdateSignatureBytes))
        std::abort();
    return 0;
}
