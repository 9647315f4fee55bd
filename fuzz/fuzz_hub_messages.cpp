// What a hub server sends: frames split into records, each read as a hub
// message, a handshake answer and a negotiate reply. Decoding must never
// crash or hold more than its bound, how the bytes were split into frames
// must not change the records, and what the client would send parses back
// to itself. The first byte picks the split, the rest is the stream.

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "platform/hub/HubProtocol.h"

namespace {

using sx::hub::HubRecordReader;

struct Outcome {
    std::vector<QByteArray> records;
    bool refused = false;
};

Outcome split(std::span<const uint8_t> stream, size_t piece) {
    HubRecordReader reader;
    Outcome out;
    while (!stream.empty()) {
        const size_t n = std::min(piece, stream.size());
        const bool ok =
            reader.feed(QByteArrayView(reinterpret_cast<const char*>(stream.data()), qsizetype(n)));
        stream = stream.subspan(n);
        for (auto& record : reader.takeRecords()) out.records.push_back(std::move(record));
        if (reader.pendingBytes() > sx::hub::kMaxRecordBytes) std::abort();
        if (!ok) {
            out.refused = true;
            if (reader.pendingBytes() != 0) std::abort();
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
    if (whole.refused != pieces.refused || whole.records != pieces.records) std::abort();

    for (const QByteArray& record : whole.records) {
        if (size_t(record.size()) > sx::hub::kMaxRecordBytes) std::abort();
        if (record.contains(sx::hub::kRecordSeparator)) std::abort();
        std::string why;
        const auto message = sx::hub::parseHubMessage(record, &why);
        if (!message && why.empty()) std::abort();
        if (message && message->type == sx::hub::HubMessageType::Invocation) {
            if (message->target.empty()) std::abort();
            std::vector<std::string> texts;
            for (const auto& argument : message->arguments)
                if (argument.isString) texts.push_back(argument.text);
            // An invocation of texts goes out and comes back the same.
            const QByteArray out = sx::hub::encodeInvocation(message->target, texts);
            const auto again = sx::hub::parseHubMessage(out.chopped(1), nullptr);
            if (!again || again->target != message->target ||
                again->arguments.size() != texts.size())
                std::abort();
            for (size_t i = 0; i < texts.size(); ++i)
                if (again->arguments[i].text != texts[i]) std::abort();
        }
        std::string error;
        (void)sx::hub::parseHandshakeResponse(record, &error);
        const auto reply = sx::hub::parseNegotiateReply(record, &why);
        if (reply && (reply->connectionId.empty() || reply->connectionToken.empty())) std::abort();
    }
    return 0;
}
