// Texts from outside (server answers, hand-off data): base64 in both
// alphabets and the UTF-8 healing must never crash, and healed bytes must be
// valid UTF-8 that heals to itself.

#include <cstdlib>
#include <string_view>

#include "app/foundation/Extension/Data+AES256.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    std::string_view text(reinterpret_cast<const char*>(data), size);

    if (auto decoded = sx::dataWithBase64EncodedStandardString(text)) {
        // Re-encoding what decoded gives the canonical text, which decodes the same.
        auto again =
            sx::dataWithBase64EncodedStandardString(sx::base64EncodedStandardString(*decoded));
        if (!again || *again != *decoded) std::abort();
    }
    (void)sx::dataWithBase64EncodedWebSafeString(text);

    sx::Bytes healed = sx::dataByHealingUTF8Stream(bytes);
    if (sx::dataByHealingUTF8Stream(healed) != healed) std::abort();
    return 0;
}
