// Frames from a peer on the local message port: the decoder must never crash
// or hold more than its bound, and how the bytes were split into reads must
// not change what comes out. The first byte picks the split, the rest is the
// stream.

#include <algorithm>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/MessageFrame.h"

namespace {
constexpr size_t kMax = 1024;

struct Outcome {
    std::vector<sx::Bytes> messages;
    bool failed = false;
};

Outcome decode(std::span<const uint8_t> stream, size_t piece) {
    sx::MessageFrameDecoder decoder(kMax);
    Outcome out;
    while (!stream.empty()) {
        const size_t n = std::min(piece, stream.size());
        const bool ok = decoder.feed(stream.first(n));
        stream = stream.subspan(n);
        while (decoder.hasMessage()) out.messages.push_back(decoder.takeMessage());
        if (decoder.pendingBytes() > kMax + sx::kMessageFrameHeaderBytes) std::abort();
        if (!ok) {
            out.failed = true;
            if (decoder.pendingBytes() != 0 || decoder.refusedLength() <= kMax) std::abort();
        }
    }
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = size_t(data[0] % 17) + 1;
    const std::span<const uint8_t> stream(data + 1, size - 1);
    const Outcome whole = decode(stream, stream.size() + 1);
    const Outcome split = decode(stream, piece);
    if (whole.failed != split.failed || whole.messages != split.messages) std::abort();
    for (const auto& m : whole.messages) {
        if (m.size() > kMax) std::abort();
        // Every message goes out as the frame it came in.
        sx::MessageFrameDecoder again(kMax);
        if (!again.feed(sx::encodeMessageFrame(m)) || !again.hasMessage() ||
            again.takeMessage() != m)
            std::abort();
    }
    return 0;
}
