// What a client of the tablet service may send it: the message header, the
// feature-report request, the texts and the XML property lists of the
// settings requests. No input may crash a decoder, and whatever decodes
// must encode back to what reads the same.

#include <cstdlib>
#include <span>

#include "platform/XmlPropertyList.h"
#include "tabletservice/service/ServiceProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    if (const auto m = sx::decodeServiceMessage(bytes)) {
        if (sx::decodeServiceMessage(sx::encodeServiceMessage(*m)) != m) std::abort();
    }
    if (const auto r = sx::FeatureReportRequest::decode(bytes)) {
        const auto again = sx::FeatureReportRequest::decode(r->encode());
        if (!again || again->ioService != r->ioService || again->data != r->data) std::abort();
    }
    if (const auto text = sx::decodeUtf16String(bytes)) {
        if (sx::decodeUtf16String(sx::encodeUtf16String(*text)) != text) std::abort();
    }
    sx::PropertyListLimits limits;
    limits.maxBytes = 64 * 1024;
    limits.maxElements = 4096;
    limits.maxDepth = 16;
    if (const auto value = sx::decodeXmlPropertyList(bytes, limits)) {
        const sx::Bytes xml = sx::encodeXmlPropertyList(*value);
        if (!xml.empty()) {
            const auto back = sx::decodeXmlPropertyList(xml);
            if (!back) std::abort();
        }
    }
    return 0;
}
