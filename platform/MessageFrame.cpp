/*
 * Turns messages into length-prefixed frames and a stream of bytes back into messages. The decoder
 * alternates between two states: feed fills header_ until it yields a length, then body_ until it
 * has that many bytes, and queues the result for takeMessage. Both buffers live across calls, so a
 * frame may be split anywhere.
 */
#include "platform/MessageFrame.h"

#include <algorithm>
#include <limits>

namespace sx {

Bytes encodeMessageFrame(std::span<const uint8_t> payload) {
    if (payload.size() > std::numeric_limits<uint32_t>::max()) return {};
    const auto n = static_cast<uint32_t>(payload.size());
    Bytes frame;
    frame.reserve(kMessageFrameHeaderBytes + payload.size());
    // Most significant byte first: a length of 258 goes out as 0, 0, 1, 2.
    frame.push_back(static_cast<uint8_t>(n >> 24));
    frame.push_back(static_cast<uint8_t>(n >> 16));
    frame.push_back(static_cast<uint8_t>(n >> 8));
    frame.push_back(static_cast<uint8_t>(n));
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

MessageFrameDecoder::MessageFrameDecoder(size_t maxMessageBytes) : max_(maxMessageBytes) {}

bool MessageFrameDecoder::feed(std::span<const uint8_t> bytes) {
    while (!failed_ && !bytes.empty()) {
        if (!inBody_) {
            const size_t take = std::min(kMessageFrameHeaderBytes - header_.size(), bytes.size());
            header_.insert(header_.end(), bytes.begin(), bytes.begin() + take);
            bytes = bytes.subspan(take);
            if (header_.size() < kMessageFrameHeaderBytes) break;
            const uint64_t length = (uint64_t(header_[0]) << 24) | (uint64_t(header_[1]) << 16) |
                                    (uint64_t(header_[2]) << 8) | uint64_t(header_[3]);
            header_.clear();
            if (length > max_) {
                failed_ = true;
                refusedLength_ = length;
                break;
            }
            expected_ = static_cast<size_t>(length);
            inBody_ = true;
        }
        // Reached in the same pass as a completed header, even with no bytes left, so a zero
        // length yields its empty message at once.
        const size_t take = std::min(expected_ - body_.size(), bytes.size());
        body_.insert(body_.end(), bytes.begin(), bytes.begin() + take);
        bytes = bytes.subspan(take);
        if (body_.size() == expected_) {
            messages_.push_back(std::move(body_));
            body_.clear();
            inBody_ = false;
        }
    }
    // Only the unfinished frame goes; messages completed before the refusal can still be taken.
    if (failed_) {
        header_.clear();
        body_.clear();
    }
    return !failed_;
}

Bytes MessageFrameDecoder::takeMessage() {
    // An empty result can also be a real empty message; hasMessage tells them apart.
    if (messages_.empty()) return {};
    Bytes message = std::move(messages_.front());
    messages_.pop_front();
    return message;
}

}  // namespace sx
