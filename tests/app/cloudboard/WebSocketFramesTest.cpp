// WebSocket framing of the hub client: what a server sends is taken only in
// the shape RFC 6455 gives it, however TCP splits it, and a refusal names
// the close code the client must send; what the client sends is masked and
// its close reason fits a control frame.

#include <gtest/gtest.h>

#include <QtEndian>

#include <string>
#include <vector>

#include "platform/hub/WebSocketFrames.h"

namespace sx::hub {
namespace {

// The top bit of a frame's first byte marks the last fragment of a message. The low four bits hold
// the opcode, so a complete text message starts with 0x80 | 0x1 = 0x81.
constexpr uint8_t kFinal = 0x80;

// A frame as a server sends it (unmasked unless asked).
QByteArray serverFrame(uint8_t first, const QByteArray& payload, bool masked = false) {
    // The first byte is taken as given, which lets the cases build frames with reserved bits or
    // unknown opcodes.
    QByteArray frame(1, char(first));
    const char maskBit = masked ? char(0x80) : char(0);
    // The length has three forms. 5 bytes fit into the second byte itself; 300 is written as 126
    // and then 0x01 0x2C; 70000 is over 0xffff and takes 127 and eight bytes.
    if (payload.size() < 126) {
        frame.append(char(maskBit | char(payload.size())));
    } else if (payload.size() <= 0xffff) {
        frame.append(char(maskBit | 126));
        char length[2];
        qToBigEndian<quint16>(quint16(payload.size()), length);
        frame.append(length, 2);
    } else {
        frame.append(char(maskBit | 127));
        char length[8];
        qToBigEndian<quint64>(quint64(payload.size()), length);
        frame.append(length, 8);
    }
    if (masked) frame.append(4, '\0');
    return frame + payload;
}

QByteArray closeFrame(const QByteArray& payload) {
    return serverFrame(kFinal | 0x8, payload);
}

QByteArray code(uint16_t value) {
    char bytes[2];
    // Network order, high byte first: 1001 becomes 0x03 0xE9.
    qToBigEndian<quint16>(value, bytes);
    return QByteArray(bytes, 2);
}

// The events as "text hello", "ping", "close 1000 bye", ...
std::vector<std::string> describe(const std::vector<WebSocketEvent>& events) {
    // Indexed by the event's kind, so the order must follow that enum, and a new kind needs a name
    // here.
    static const char* const names[] = {"text", "binary", "close", "ping", "pong"};
    std::vector<std::string> out;
    for (const auto& event : events) {
        std::string text = names[int(event.kind)];
        // The code and the payload are added only when present, so an empty pong reads "pong" and
        // a close without a code reads "close".
        if (event.closeCode) text += " " + std::to_string(*event.closeCode);
        if (!event.payload.isEmpty()) text += " " + event.payload.toStdString();
        out.push_back(text);
    }
    return out;
}

struct FrameCase {
    const char* name;
    QByteArray stream;
    std::vector<std::string> events;  // before a refusal, if any
    uint16_t refusal;                 // 0: accepted
};

class WebSocketFrameRead : public ::testing::TestWithParam<FrameCase> {};

TEST_P(WebSocketFrameRead, TakesWellFormedFramesHoweverSplitAndRefusesTheRest) {
    const FrameCase& c = GetParam();
    // 102400 bytes. The single frame of 70000 stays below it, a frame of 102401 is one byte over,
    // and two fragments of 61440 pass it only when added together.
    constexpr size_t kBound = 100 * 1024;
    // The whole stream at once, then single bytes, then threes, so that the cuts also fall inside
    // headers and length fields. The result must be the same each time.
    for (const qsizetype piece : {c.stream.size(), qsizetype(1), qsizetype(3)}) {
        WebSocketFrameReader reader(kBound);
        std::vector<WebSocketEvent> events;
        bool ok = true;
        // Stops at the first refusal. The last piece may be shorter than the others, hence the
        // std::min.
        for (qsizetype at = 0; at < c.stream.size() && ok; at += piece) {
            ok = reader.feed(
                QByteArrayView(c.stream).sliced(at).first(std::min(piece, c.stream.size() - at)));
            // Events are taken even when feed() has just refused, because frames completed before
            // the bad one still count: "frameOverTheBound" expects its "text ok".
            for (auto& event : reader.takeEvents()) events.push_back(std::move(event));
        }
        EXPECT_EQ(describe(events), c.events) << "in pieces of " << piece;
        EXPECT_EQ(reader.refusalCode(), c.refusal) << "in pieces of " << piece;
        if (c.refusal) {
            EXPECT_FALSE(reader.refusal().empty());
            // Several refused payloads contain this word, so the check shows that the reason
            // doesn't quote what the server sent.
            EXPECT_EQ(reader.refusal().find("secret"), std::string::npos);
            // This frame is well formed, so only the earlier refusal can be the reason for turning
            // it down.
            EXPECT_FALSE(reader.feed(serverFrame(kFinal | 0x1, "after")));
            EXPECT_TRUE(reader.takeEvents().empty()) << "nothing is taken after a refusal";
            EXPECT_EQ(reader.pendingBytes(), 0u);
        }
    }
}

// The ping is expected before the text it interrupts, because the text is complete only with its
// last fragment. 1005 is refused since it is reserved for use inside programs and may not be sent,
// and 999 because codes start at 1000. In "closeReasonNotUtf8" the byte 0xC3 opens a two-byte
// character that never ends; that is bad data, 1007, while a malformed frame gives 1002.
INSTANTIATE_TEST_SUITE_P(
    Frames, WebSocketFrameRead,
    ::testing::Values(
        FrameCase{"text", serverFrame(kFinal | 0x1, "hello"), {"text hello"}, 0},
        FrameCase{"fragmentsWithAPingBetween",
                  serverFrame(0x1, "hel") + serverFrame(kFinal | 0x9, "p") +
                      serverFrame(kFinal | 0x0, "lo"),
                  {"ping p", "text hello"},
                  0},
        FrameCase{"sixteenBitLength",
                  serverFrame(kFinal | 0x1, QByteArray(300, 'a')),
                  {"text " + std::string(300, 'a')},
                  0},
        FrameCase{"sixtyFourBitLength",
                  serverFrame(kFinal | 0x2, QByteArray(70000, 'b')),
                  {"binary " + std::string(70000, 'b')},
                  0},
        FrameCase{"closeWithCodeAndReason",
                  closeFrame(code(1001) + "bye") + serverFrame(kFinal | 0xA, ""),
                  {"close 1001 bye", "pong"},
                  0},
        FrameCase{"closeWithoutCode", closeFrame(""), {"close"}, 0},
        FrameCase{"closeOfAnApplicationCode", closeFrame(code(4000)), {"close 4000"}, 0},
        FrameCase{"masked", serverFrame(kFinal | 0x1, "secret", true), {}, kCloseProtocolError},
        FrameCase{"reservedBit", serverFrame(kFinal | 0x40 | 0x1, "secret"), {}, 1002},
        FrameCase{"unknownOpcode", serverFrame(kFinal | 0x3, "secret"), {}, 1002},
        FrameCase{"longControlFrame", serverFrame(kFinal | 0x9, QByteArray(126, 'p')), {}, 1002},
        FrameCase{"fragmentedControlFrame", serverFrame(0x9, "p"), {}, 1002},
        FrameCase{"continuationOfNothing", serverFrame(kFinal | 0x0, "secret"), {}, 1002},
        FrameCase{"messageInsideAMessage",
                  serverFrame(0x1, "a") + serverFrame(kFinal | 0x1, "b"),
                  {},
                  1002},
        FrameCase{"textNotUtf8", serverFrame(kFinal | 0x1, "ok\xff"), {}, kCloseInvalidData},
        FrameCase{"closeOfOneByte", closeFrame("\x03"), {}, 1002},
        FrameCase{"closeCodeOnlyForApis", closeFrame(code(1005)), {}, 1002},
        FrameCase{"closeCodeBelowTheRange", closeFrame(code(999)), {}, 1002},
        FrameCase{"closeReasonNotUtf8", closeFrame(code(1000) + "\xc3"), {}, 1007},
        FrameCase{"frameOverTheBound",
                  serverFrame(kFinal | 0x1, "ok") +
                      serverFrame(kFinal | 0x1, QByteArray(100 * 1024 + 1, 'x')),
                  {"text ok"},
                  kCloseTooBig},
        FrameCase{"fragmentsOverTheBound",
                  serverFrame(0x1, QByteArray(60 * 1024, 'x')) +
                      serverFrame(kFinal | 0x0, QByteArray(60 * 1024, 'x')),
                  {},
                  kCloseTooBig}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WebSocketFrameRead, ALengthOverTheBoundIsRefusedBeforeItsPayloadArrives) {
    WebSocketFrameReader reader(1024);
    // Only the header of a frame that claims 2^40 bytes.
    char header[10] = {char(kFinal | 0x1), 127};
    // Bytes 2 to 9 hold the length, after the first byte and the marker 127.
    qToBigEndian<quint64>(quint64(1) << 40, header + 2);
    // No payload byte has been given, so the refusal can rest only on the claimed length. A reader
    // that waited for the payload would accept this and go on collecting.
    EXPECT_FALSE(reader.feed(QByteArrayView(header, 10)));
    EXPECT_EQ(reader.refusalCode(), kCloseTooBig);
    EXPECT_EQ(reader.pendingBytes(), 0u);
}

TEST(WebSocketFrameWrite, ClientFramesAreFinalMaskedAndCarryTheirLength) {
    // These sizes lie on both sides of each change of form: 125 still fits into the second byte,
    // 126 and 65535 use two more bytes, and 65536 needs eight.
    for (const qsizetype size : {0, 125, 126, 65535, 65536}) {
        const QByteArray payload(size, 'z');
        // The mask key is passed in, so the test knows which bytes to expect.
        const QByteArray frame = encodeClientFrame(WebSocketOpcode::Text, payload, 0x01020304);
        EXPECT_EQ(uchar(frame[0]), 0x81) << size;
        ASSERT_TRUE(uchar(frame[1]) & 0x80) << "unmasked at " << size;
        const int form = uchar(frame[1]) & 0x7f;
        // The header's size without the mask key, which follows it directly.
        const qsizetype header = form == 127 ? 10 : form == 126 ? 4 : 2;
        const quint64 length = form == 127   ? qFromBigEndian<quint64>(frame.constData() + 2)
                               : form == 126 ? qFromBigEndian<quint16>(frame.constData() + 2)
                                             : quint64(form);
        EXPECT_EQ(length, quint64(size));
        // Fatal, because the slicing below relies on this layout. For 126 bytes of payload it is 4
        // + 4 + 126 = 134.
        ASSERT_EQ(frame.size(), header + 4 + size);
        const QByteArray mask = frame.mid(header, 4);
        EXPECT_EQ(mask, QByteArray("\x01\x02\x03\x04"));
        // Applying the same key byte a second time undoes the mask: 'z' is 0x7A, sent as 0x7B
        // under the key byte 0x01, and 0x7B ^ 0x01 is 0x7A again.
        QByteArray unmasked = frame.mid(header + 4);
        for (qsizetype i = 0; i < unmasked.size(); ++i)
            unmasked[i] = char(unmasked[i] ^ mask[i % 4]);
        EXPECT_EQ(unmasked, payload) << size;
    }
}

TEST(WebSocketFrameWrite, ACloseReasonIsCutToAControlFrameWithoutBreakingACharacter) {
    // Without a reason the payload is just the two bytes of the code.
    EXPECT_EQ(encodeClosePayload(1000), code(1000));
    // 122 ASCII bytes, then "é" (two bytes) that would end at byte 124.
    const QByteArray reason = QByteArray(122, 'r') + "\xc3\xa9" + "tail";
    // A control frame holds 125 bytes and the code takes two, which leaves 123 for the reason. A
    // cut there would keep the first byte of "é" and lose the second, so the whole character has
    // to go and 124 bytes remain.
    const QByteArray payload = encodeClosePayload(1001, reason);
    EXPECT_EQ(payload, code(1001) + QByteArray(122, 'r'));
    EXPECT_LE(payload.size(), 125);
    // The first two bytes are the binary code and not text, so only the reason after them is
    // checked.
    EXPECT_TRUE(QByteArrayView(payload).sliced(2).isValidUtf8());
}

}  // namespace
}  // namespace sx::hub
