// The protocol's codecs: what one side writes the other reads back, and
// bytes that are not of the protocol are refused whole.

#include <gtest/gtest.h>

#include <string>

#include "tabletservice/service/ServiceProtocol.h"

namespace sx {
namespace {

// Both ends of the port share these codecs, and the tests call them directly, with no socket or
// service. Decoders answer an optional, so a refusal is an absent value and never a half-read one.
// Each test pairs values that must survive the round trip with input spoiled in one known way.
TEST(ServiceProtocol, MessagesReadBackAsWrittenAndTellNoPayloadFromAnEmptyOne) {
    const ServiceMessage cases[] = {
        {ServiceMessageKind::Request, kMsgGetDeviceCount, 1, std::nullopt},
        {ServiceMessageKind::Request, kMsgGetDeviceCount, 2, Bytes{}},
        {ServiceMessageKind::Reply, kMsgGetDeviceInfo, 0xfffffffe, Bytes{1, 2, 3}},
        {ServiceMessageKind::NoReply, 5, 7, std::nullopt},
        {ServiceMessageKind::Notification, kNotifyShowText, 0, encodeUtf16String("Undo")},
    };
    for (const auto& m : cases) {
        const auto back = decodeServiceMessage(encodeServiceMessage(m));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, m);
    }
}

TEST(ServiceProtocol, RefusesBytesThatAreNotAMessage) {
    // Without a payload the message is a header alone, so any byte after it or missing from it
    // makes it invalid.
    const Bytes good = encodeServiceMessage({ServiceMessageKind::Request, 2, 1, std::nullopt});
    // Copies the good message and changes one byte, so a refusal can only come from that byte.
    auto with = [&](size_t at, uint8_t value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    Bytes trailing = good;
    trailing.push_back(0);  // bytes after a header that said "no payload"
    const Bytes cases[] = {
        Bytes(good.begin(), good.begin() + 11),
        with(0, 0),
        with(0, 5),
        with(1, 0x02),
        with(2, 1),
        trailing,
    };
    for (const auto& b : cases) EXPECT_FALSE(decodeServiceMessage(b));
}

TEST(ServiceProtocol, FeatureReportRequestsNeedSixteenBytes) {
    // The negative handle shows that the sign survives, and 0x0203 has two unlike bytes, so a
    // codec that kept only one of them would fail.
    FeatureReportRequest r{-5, 0x0203, 8, {1, 2, 3, 4, 5, 6, 7, 8}};
    const Bytes bytes = r.encode();
    ASSERT_EQ(bytes.size(), 16u);
    const auto back = FeatureReportRequest::decode(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->ioService, -5);
    EXPECT_EQ(back->reportId, 0x0203);
    EXPECT_EQ(back->length, 8);
    EXPECT_EQ(back->data, r.data);
    EXPECT_FALSE(FeatureReportRequest::decode(std::span(bytes).first(15)));
}

TEST(ServiceProtocol, TextsCrossInTheirExternalRepresentations) {
    // A text may itself begin with what looks like a byte-order mark.
    for (const char* text : {"", "Undo", "Stift ü €", "emoji \xF0\x9F\x96\x8A",
                             "\xEF\xBB\xBFzero-width", "\xEF\xBF\xBEnot a character"})
        EXPECT_EQ(decodeUtf16String(encodeUtf16String(text)), std::string(text));
    // Big-endian with its mark reads too.
    EXPECT_EQ(decodeUtf16String(Bytes{0xfe, 0xff, 0, 'O', 0, 'K'}), std::string("OK"));
    // Units are little-endian after the ff fe mark: 0x00, 0xd8 reads as 0xd800, a high surrogate,
    // which needs a low one after it.
    const Bytes refused[] = {
        {},                                // no mark
        {'O', 0, 'K', 0},                  // no mark
        {0xff, 0xfe, 'O'},                 // odd length
        {0xff, 0xfe, 0x00, 0xd8},          // a high surrogate alone
        {0xff, 0xfe, 0x00, 0xdc, 'a', 0},  // a low surrogate first
    };
    for (const auto& b : refused) EXPECT_FALSE(decodeUtf16String(b));
    EXPECT_EQ(decodeAsciiString(Bytes{'G', 'b'}), std::string("Gb"));
    // The bytes c3 bc are above 0x7f. Both directions refuse the whole text instead of dropping or
    // replacing a character.
    EXPECT_FALSE(decodeAsciiString(Bytes{'G', 0xc3, 0xbc}));
    EXPECT_FALSE(encodeAsciiString("G\xc3\xbc"));
}

TEST(ServiceProtocol, ClientPortNamesAreIdentifiersOnly) {
    for (const char* good : {"Glimmerbar.1a2b", "StylorantSetting", "a", "x_y-z.9"})
        EXPECT_TRUE(isValidClientPortName(good)) << good;
    // The 64 letters are legal characters, so that name is refused for its length alone.
    for (const std::string& bad :
         {std::string(), std::string("../../etc/passwd"), std::string("/tmp/x"),
          std::string(".hidden"), std::string("9starts"), std::string("a b"), std::string("a\nb"),
          std::string(64, 'a')})
        EXPECT_FALSE(isValidClientPortName(bad)) << bad;
}

}  // namespace
}  // namespace sx
