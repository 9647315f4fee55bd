// The framing of the local message port: whole messages come out however the
// stream is cut into reads, and a length over the bound is refused before
// its body is held.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/MessageFrame.h"

namespace sx {
namespace {

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct FrameCase {
    const char* name;
    Bytes stream;
    std::vector<std::string> messages;  // expected, in order
    bool refused;
    size_t pending;  // bytes of an unfinished frame left over
};

class MessageFrames : public ::testing::TestWithParam<FrameCase> {};

// Every case is fed whole, then one byte at a time, then in pieces of three:
// the cut must not matter.
TEST_P(MessageFrames, DecodeTheSameHoweverTheStreamIsCut) {
    const FrameCase& c = GetParam();
    for (size_t piece : {c.stream.size() + 1, size_t(1), size_t(3)}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        MessageFrameDecoder decoder(16);
        std::vector<std::string> got;
        bool ok = true;
        for (size_t at = 0; at < c.stream.size(); at += piece) {
            const size_t n = std::min(piece, c.stream.size() - at);
            ok = decoder.feed(std::span(c.stream).subspan(at, n)) && ok;
            while (decoder.hasMessage()) {
                const Bytes m = decoder.takeMessage();
                got.emplace_back(m.begin(), m.end());
            }
        }
        EXPECT_EQ(got, c.messages);
        EXPECT_EQ(!ok, c.refused);
        EXPECT_EQ(decoder.failed(), c.refused);
        EXPECT_EQ(decoder.pendingBytes(), c.pending);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MessageFrames,
    ::testing::Values(
        FrameCase{"OneMessage", encodeMessageFrame(bytesOf("hello")), {"hello"}, false, 0},
        FrameCase{"EmptyMessage", encodeMessageFrame({}), {""}, false, 0},
        FrameCase{"TwoInOneRead",
                  concat({encodeMessageFrame(bytesOf("one")), encodeMessageFrame(bytesOf("two"))}),
                  {"one", "two"},
                  false,
                  0},
        FrameCase{"ExactlyTheBound",
                  encodeMessageFrame(Bytes(16, 'x')),
                  {std::string(16, 'x')},
                  false,
                  0},
        // Refused from its header alone: no byte of the body is kept, and
        // what follows is not read as a new frame.
        FrameCase{"OneOverTheBound",
                  concat({encodeMessageFrame(Bytes(17, 'x')), encodeMessageFrame(bytesOf("ok"))}),
                  {},
                  true,
                  0},
        FrameCase{"HugeLength", Bytes{0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b'}, {}, true, 0},
        FrameCase{"GoodThenOverTheBound",
                  concat({encodeMessageFrame(bytesOf("first")), Bytes{0, 0, 1, 0}}),
                  {"first"},
                  true,
                  0},
        FrameCase{"CutInTheHeader", Bytes{0, 0}, {}, false, 2},
        FrameCase{"CutInTheBody", Bytes{0, 0, 0, 5, 'a', 'b'}, {}, false, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MessageFrames, RefusalNamesTheAnnouncedLength) {
    MessageFrameDecoder decoder(16);
    EXPECT_FALSE(decoder.feed(Bytes{0, 1, 0, 0}));
    EXPECT_EQ(decoder.refusedLength(), 65536u);
    // And stays refused.
    EXPECT_FALSE(decoder.feed(encodeMessageFrame(bytesOf("ok"))));
    EXPECT_FALSE(decoder.hasMessage());
}

}  // namespace
}  // namespace sx
