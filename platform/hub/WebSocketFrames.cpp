/*
 * Builds the masked frames the client sends and turns the server's byte stream into events. feed()
 * appends bytes to the buffer and calls takeFrame() until no whole frame is left. takeFrame()
 * checks the header and hands the payload to frameArrived(), which queues control frames at once
 * and gathers data fragments in message_ until a final frame completes the message. Both report a
 * broken rule through refuse(), after which feed() takes nothing more. Events queued before a
 * refusal can still be fetched with takeEvents().
 */
#include "platform/hub/WebSocketFrames.h"

#include <QtEndian>

#include <utility>

namespace sx::hub {
namespace {

constexpr qsizetype kMaxControlPayload = 125;
constexpr qsizetype kMaxCloseReason = kMaxControlPayload - 2;

bool isControl(WebSocketOpcode opcode) {
    // The top bit of the four-bit opcode separates control frames (0x8 and up) from data frames.
    return uint8_t(opcode) >= 0x8;
}

bool isKnown(uint8_t opcode) {
    return opcode <= 0x2 || (opcode >= 0x8 && opcode <= 0xA);
}

// The codes an endpoint may put in a close frame; 1005, 1006 and 1015 only
// ever stand for a close frame that had none.
bool isSendableCloseCode(uint16_t code) {
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) ||
           (code >= 3000 && code <= 4999);
}

}  // namespace

QByteArray encodeClientFrame(WebSocketOpcode opcode, QByteArrayView payload, uint32_t maskKey) {
    QByteArray frame;
    // The longest header is 14 bytes: 2 fixed, 8 of extended length and 4 of mask.
    frame.reserve(payload.size() + 14);
    frame.append(char(0x80 | uint8_t(opcode)));
    // The top bit of the second byte says a mask follows; the low seven hold the length, so 5
    // bytes give 0x85. The values 126 and 127 announce a 16-bit or 64-bit length instead: 300
    // bytes give 0xFE 0x01 0x2C.
    if (payload.size() < 126) {
        frame.append(char(0x80 | payload.size()));
    } else if (payload.size() <= 0xffff) {
        frame.append(char(0x80 | 126));
        char length[2];
        qToBigEndian<quint16>(quint16(payload.size()), length);
        frame.append(length, 2);
    } else {
        frame.append(char(0x80 | 127));
        char length[8];
        qToBigEndian<quint64>(quint64(payload.size()), length);
        frame.append(length, 8);
    }
    char mask[4];
    qToBigEndian<quint32>(maskKey, mask);
    frame.append(mask, 4);
    const qsizetype start = frame.size();
    frame.append(payload.data(), payload.size());
    // The mask index counts from the payload's first byte, not the frame's, so payload byte 4
    // meets mask[0] again.
    for (qsizetype i = 0; i < payload.size(); ++i)
        frame[start + i] = char(frame[start + i] ^ mask[i % 4]);
    return frame;
}

QByteArray encodeClosePayload(uint16_t code, QByteArrayView reason) {
    char bytes[2];
    qToBigEndian<quint16>(code, bytes);
    QByteArray payload(bytes, 2);
    // If a 124-byte reason ends in a two-byte character, length starts at 123, byte 123 is a
    // continuation byte, and the loop steps back to 122, dropping the whole character.
    qsizetype length = std::min(reason.size(), kMaxCloseReason);
    // Never cut a UTF-8 sequence in two.
    while (length < reason.size() && length > 0 && (uchar(reason[length]) & 0xc0) == 0x80) --length;
    payload.append(reason.data(), length);
    return payload;
}

bool WebSocketFrameReader::feed(QByteArrayView bytes) {
    if (refused()) return false;
    buffer_.append(bytes.data(), bytes.size());
    // Frames are read from an offset and the buffer trimmed once, so many
    // small frames in one read cost no more than one large one.
    start_ = 0;
    while (takeFrame()) {
    }
    // After a refusal the buffer is already empty and start_ no longer describes it.
    if (!refused()) buffer_.remove(0, start_);
    return !refused();
}

std::vector<WebSocketEvent> WebSocketFrameReader::takeEvents() {
    return std::exchange(events_, {});
}

bool WebSocketFrameReader::takeFrame() {
    const QByteArrayView rest = QByteArrayView(buffer_).sliced(start_);
    if (refused() || rest.size() < 2) return false;
    const auto b0 = uchar(rest[0]);
    const auto b1 = uchar(rest[1]);
    if (b0 & 0x70) return refuse(kCloseProtocolError, "a frame sets a reserved bit");
    if (!isKnown(b0 & 0x0f)) return refuse(kCloseProtocolError, "a frame has an unknown opcode");
    if (b1 & 0x80) return refuse(kCloseProtocolError, "a frame from the server is masked");
    const auto opcode = WebSocketOpcode(b0 & 0x0f);
    const bool final = b0 & 0x80;
    qsizetype header = 2;
    quint64 length = b1 & 0x7f;
    if (length == 126) {
        // Nothing has been consumed yet, so the header is simply parsed again from its first byte
        // on a later feed.
        if (rest.size() < 4) return false;
        length = qFromBigEndian<quint16>(rest.data() + 2);
        header = 4;
    } else if (length == 127) {
        if (rest.size() < 10) return false;
        length = qFromBigEndian<quint64>(rest.data() + 2);
        header = 10;
    }
    if (isControl(opcode) && (length > quint64(kMaxControlPayload) || !final))
        return refuse(kCloseProtocolError, "a control frame is too long or fragmented");
    // Control frames may arrive between fragments and add nothing to the message, so the bytes
    // held do not count against them.
    const size_t held = isControl(opcode) ? 0 : size_t(message_.size());
    // With a bound of 1000 and 600 bytes held, a frame of 401 is refused. Judging the announced
    // length before the payload arrives avoids buffering for it, and std::min keeps the unsigned
    // subtraction from wrapping.
    if (length > quint64(maxMessageBytes_ - std::min(held, maxMessageBytes_)))
        return refuse(kCloseTooBig, "a message from the server grew past the bound");
    if (quint64(rest.size() - header) < length) return false;
    // The payload needs its own copy because feed() trims the buffer afterwards.
    QByteArray payload = rest.sliced(header, qsizetype(length)).toByteArray();
    start_ += header + qsizetype(length);
    return frameArrived(opcode, final, std::move(payload));
}

bool WebSocketFrameReader::frameArrived(WebSocketOpcode opcode, bool final, QByteArray payload) {
    switch (opcode) {
        case WebSocketOpcode::Ping:
            events_.push_back({WebSocketEvent::Kind::Ping, std::move(payload), std::nullopt});
            return true;
        case WebSocketOpcode::Pong:
            events_.push_back({WebSocketEvent::Kind::Pong, std::move(payload), std::nullopt});
            return true;
        case WebSocketOpcode::Close: {
            if (payload.isEmpty()) {
                events_.push_back({WebSocketEvent::Kind::Close, {}, std::nullopt});
                return true;
            }
            if (payload.size() == 1)
                return refuse(kCloseProtocolError, "a close frame holds half a code");
            const uint16_t code = qFromBigEndian<quint16>(payload.constData());
            if (!isSendableCloseCode(code))
                return refuse(kCloseProtocolError, "a close frame holds a code no peer may send");
            QByteArray reason = payload.mid(2);
            if (!QByteArrayView(reason).isValidUtf8())
                return refuse(kCloseInvalidData, "a close reason is not UTF-8");
            events_.push_back({WebSocketEvent::Kind::Close, std::move(reason), code});
            return true;
        }
        case WebSocketOpcode::Text:
        case WebSocketOpcode::Binary:
            if (fragmented_)
                return refuse(kCloseProtocolError, "a message starts inside a fragmented one");
            // Set even for a message in a single frame, because the shared completion step below
            // reads the kind from here.
            fragmented_ = opcode == WebSocketOpcode::Text ? WebSocketEvent::Kind::Text
                                                          : WebSocketEvent::Kind::Binary;
            message_ = std::move(payload);
            break;
        case WebSocketOpcode::Continuation:
            if (!fragmented_) return refuse(kCloseProtocolError, "a continuation of no message");
            message_.append(payload);
            break;
    }
    // Control frames have returned by now, so a ping between fragments leaves message_ and
    // fragmented_ untouched.
    if (!final) return true;
    const WebSocketEvent::Kind kind = *std::exchange(fragmented_, std::nullopt);
    QByteArray message = std::exchange(message_, {});
    // UTF-8 is checked on the joined message, since a character may be split across two fragments.
    if (kind == WebSocketEvent::Kind::Text && !QByteArrayView(message).isValidUtf8())
        return refuse(kCloseInvalidData, "a text message is not UTF-8");
    events_.push_back({kind, std::move(message), std::nullopt});
    return true;
}

bool WebSocketFrameReader::refuse(uint16_t code, const char* why) {
    // refused() tests this code against zero, so callers must pass a nonzero one.
    refusalCode_ = code;
    refusal_ = why;
    buffer_.clear();
    message_.clear();
    fragmented_.reset();
    return false;
}

}  // namespace sx::hub
