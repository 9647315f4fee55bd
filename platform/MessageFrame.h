#pragma once
// The framing of messages between our own programs on a local port: each
// message is a 4-byte big-endian length followed by that many bytes. The
// bound is the receiver's: a length above it is refused before a byte of the
// body is read or stored, so a peer cannot make us hold more than the bound.
//
// The decoder takes bytes as they arrive, in pieces of any size, and hands
// back whole messages only. Once it has refused a length it stays refused:
// after a bad prefix nothing that follows can be trusted to start a frame.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>

#include "platform/PropertyValue.h"

namespace sx {

inline constexpr size_t kMessageFrameHeaderBytes = 4;

// The frame of `payload`; empty when the payload cannot be framed (longer
// than a 32-bit length can say).
Bytes encodeMessageFrame(std::span<const uint8_t> payload);

class MessageFrameDecoder {
public:
    explicit MessageFrameDecoder(size_t maxMessageBytes);

    // Takes the next bytes of the stream. False when a frame announced more
    // than the bound (now and on every later call); the bytes are dropped.
    [[nodiscard]] bool feed(std::span<const uint8_t> bytes);

    bool failed() const { return failed_; }
    // The length the refused frame announced (0 until one was refused).
    uint64_t refusedLength() const { return refusedLength_; }

    // Whole messages in arrival order.
    bool hasMessage() const { return !messages_.empty(); }
    Bytes takeMessage();

    // Bytes of the unfinished frame held back: its header while incomplete,
    // else its body so far.
    size_t pendingBytes() const { return header_.size() + body_.size(); }

private:
    size_t max_;
    Bytes header_;
    Bytes body_;
    size_t expected_ = 0;
    bool inBody_ = false;
    bool failed_ = false;
    uint64_t refusedLength_ = 0;
    std::deque<Bytes> messages_;
};

}  // namespace sx
