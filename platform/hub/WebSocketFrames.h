#pragma once
// WebSocket framing (RFC 6455) as the hub client speaks it: the frames it
// sends are masked and final, and the frames a server sends are checked
// before anything is built from them.
//
// Rules:
// - A server frame that is masked, sets a reserved bit (the client never
//   negotiates an extension), has an unknown opcode, is a control frame
//   longer than 125 bytes or not final, continues no message or starts a
//   new one inside a fragmented message refuses the stream with 1002; a
//   text message or close reason that is not UTF-8, with 1007; a close
//   frame with one byte of payload or a code no endpoint may send, with
//   1002; a message longer than the bound, with 1009.
// - A refusal says why and which close code to send, never quotes the
//   bytes, and nothing more is taken after it.
// - Between feeds at most the bound plus one control frame is held,
//   however the bytes were split; nothing throws.

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sx::hub {

enum class WebSocketOpcode : uint8_t {
    Continuation = 0x0,
    Text = 0x1,
    Binary = 0x2,
    Close = 0x8,
    Ping = 0x9,
    Pong = 0xA,
};

inline constexpr uint16_t kCloseNormal = 1000;
inline constexpr uint16_t kCloseProtocolError = 1002;
inline constexpr uint16_t kCloseInvalidData = 1007;
inline constexpr uint16_t kCloseTooBig = 1009;

// One final frame from the client, masked with maskKey.
QByteArray encodeClientFrame(WebSocketOpcode opcode, QByteArrayView payload, uint32_t maskKey);
// The payload of a close frame: the code, then the reason cut to the 123
// bytes a control frame has room for (never inside a UTF-8 sequence).
QByteArray encodeClosePayload(uint16_t code, QByteArrayView reason = {});

// What the server sent: a whole message, a control frame.
struct WebSocketEvent {
    enum class Kind { Text, Binary, Close, Ping, Pong };
    Kind kind = Kind::Text;
    QByteArray payload;                 // the message, the ping's data, the close reason
    std::optional<uint16_t> closeCode;  // a close frame that carries one
};

class WebSocketFrameReader {
public:
    explicit WebSocketFrameReader(size_t maxMessageBytes) : maxMessageBytes_(maxMessageBytes) {}

    // Adds bytes from the server; false once the stream is refused.
    bool feed(QByteArrayView bytes);
    // Events completed so far, in order; taking them empties the list.
    std::vector<WebSocketEvent> takeEvents();

    bool refused() const { return refusalCode_ != 0; }
    uint16_t refusalCode() const { return refusalCode_; }
    const std::string& refusal() const { return refusal_; }
    // What is held between feeds: an unfinished frame and the fragments of
    // an unfinished message.
    size_t pendingBytes() const { return size_t(buffer_.size() + message_.size()); }

private:
    // Takes one frame off the buffer; false when it is incomplete or refused.
    bool takeFrame();
    bool frameArrived(WebSocketOpcode opcode, bool final, QByteArray payload);
    bool refuse(uint16_t code, const char* why);

    size_t maxMessageBytes_;
    QByteArray buffer_;
    qsizetype start_ = 0;  // where the next frame begins while feeding
    QByteArray message_;
    std::optional<WebSocketEvent::Kind> fragmented_;
    std::vector<WebSocketEvent> events_;
    uint16_t refusalCode_ = 0;
    std::string refusal_;
};

}  // namespace sx::hub
