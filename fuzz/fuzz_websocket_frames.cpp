// What a hub server sends under the hub protocol: WebSocket frames. Reading
// must never crash or hold more than its bound between feeds, how TCP split
// the bytes must not change the events or the refusal, and a refusal names
// a close code a client may send. The first byte picks the split, the rest
// is the stream.

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "platform/hub/WebSocketFrames.h"

namespace {

using sx::hub::WebSocketEvent;
using sx::hub::WebSocketFrameReader;

constexpr size_t kBound = 64 * 1024;

struct Outcome {
    std::vector<WebSocketEvent::Kind> kinds;
    std::vector<QByteArray> payloads;
    uint16_t refusal = 0;
};

Outcome split(std::span<const uint8_t> stream, size_t piece) {
    WebSocketFrameReader reader(kBound);
    Outcome out;
    while (!stream.empty()) {
        const size_t n = std::min(piece, stream.size());
        const bool ok =
            reader.feed(QByteArrayView(reinterpret_cast<const char*>(stream.data()), qsizetype(n)));
        stream = stream.subspan(n);
        for (auto& event : reader.takeEvents()) {
            if (event.kind == WebSocketEvent::Kind::Text && !event.payload.isValidUtf8())
                std::abort();
            if (size_t(event.payload.size()) > kBound) std::abort();
            out.kinds.push_back(event.kind);
            out.payloads.push_back(std::move(event.payload));
        }
        // An unfinished frame of at most the bound, and a control frame.
        if (reader.pendingBytes() > kBound + 14 + 125) std::abort();
        if (!ok) {
            out.refusal = reader.refusalCode();
            if (reader.refusal().empty() || reader.pendingBytes() != 0) std::abort();
            if (out.refusal != 1002 && out.refusal != 1007 && out.refusal != 1009) std::abort();
            break;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = size_t(data[0] % 23) + 1;
    const std::span<const uint8_t> stream(data + 1, size - 1);
    const Outcome whole = split(stream, stream.size() + 1);
    const Outcome pieces = split(stream, piece);
    if (whole.refusal != pieces.refusal || whole.kinds != pieces.kinds ||
        whole.payloads != pieces.payloads)
        std::abort();
    return 0;
}
