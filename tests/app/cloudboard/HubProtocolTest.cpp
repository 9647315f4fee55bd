// The hub protocol's decoding: what a server may send is read only when it
// has the shape the protocol gives it, and a refusal never quotes the bytes.

#include <gtest/gtest.h>

#include <string>

#include "platform/hub/HubProtocol.h"

namespace sx::hub {
namespace {

// One row of the table below. The name becomes part of the test's name, so it has to be unique
// within the table and made of letters, digits or underscores, which is what GoogleTest accepts
// there.
struct MessageCase {
    const char* name;
    const char* record;
    bool accepted;
};

class HubMessageParse : public ::testing::TestWithParam<MessageCase> {};

// Several of the refused records carry the word "secret" in the part that breaks the rule, such as
// an error that is an object instead of text. The search for that word in the reason therefore
// shows whether the parser copied input into it. A new refused row needs the same word in the
// offending value to take part in this check.
TEST_P(HubMessageParse, AcceptsOnlyWellFormedRecords) {
    const MessageCase& c = GetParam();
    std::string why;
    const auto message = parseHubMessage(QByteArray(c.record), &why);
    EXPECT_EQ(message.has_value(), c.accepted) << why;
    if (!c.accepted) {
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(why.find("secret"), std::string::npos) << "a refusal quotes the record";
    }
}

// Refusals come at several depths: bytes that are not JSON, JSON that is not an object, a type
// that is missing, fractional or unknown, and fields of the wrong kind under a known type. An
// unneeded type such as 3 is still accepted, so reading a record and acting on it are separate
// matters.
INSTANTIATE_TEST_SUITE_P(
    Records, HubMessageParse,
    ::testing::Values(
        MessageCase{"ping", R"({"type":6})", true},
        MessageCase{"invocation", R"({"type":1,"target":"ReceiveMessage","arguments":["a","b"]})",
                    true},
        MessageCase{"invocationWaitingForCompletion",
                    R"({"type":1,"invocationId":"7","target":"ReceiveMessage","arguments":[]})",
                    true},
        MessageCase{"closeWithError", R"({"type":7,"error":"x","allowReconnect":true})", true},
        MessageCase{"closeNullError", R"({"type":7,"error":null})", true},
        MessageCase{"completionIgnoredButRead", R"({"type":3,"invocationId":"1"})", true},
        MessageCase{"empty", "", false}, MessageCase{"notJson", "secret{", false},
        MessageCase{"array", R"(["secret"])", false},
        MessageCase{"noType", R"({"target":"secret"})", false},
        MessageCase{"typeAsText", R"({"type":"1"})", false},
        MessageCase{"fractionalType", R"({"type":1.5})", false},
        MessageCase{"unknownType", R"({"type":42})", false},
        MessageCase{"invocationWithoutTarget", R"({"type":1,"arguments":[]})", false},
        MessageCase{"invocationArgumentsNotList",
                    R"({"type":1,"target":"ReceiveMessage","arguments":"secret"})", false},
        MessageCase{"invocationIdNotText",
                    R"({"type":1,"invocationId":{"secret":7},"target":"T","arguments":[]})", false},
        MessageCase{"closeErrorNotText", R"({"type":7,"error":{"secret":1}})", false},
        MessageCase{"allowReconnectNotFlag", R"({"type":7,"allowReconnect":"yes"})", false}),
    [](const auto& info) { return std::string(info.param.name); });

// An argument that is not text keeps its place in the list instead of being dropped or failing the
// record. Of "héllo", 7 and {"a":1}, three entries remain; the object's text is its compact JSON,
// and isString tells the number 7 from a string.
TEST(HubMessageParse, KeepsTextArgumentsAndFlagsOthers) {
    const auto message = parseHubMessage(
        QByteArray(R"({"type":1,"target":"ReceiveMessage","arguments":["héllo",7,{"a":1}]})"),
        nullptr);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->target, "ReceiveMessage");
    ASSERT_EQ(message->arguments.size(), 3u);
    EXPECT_EQ(message->arguments[0].text, "héllo");
    EXPECT_TRUE(message->arguments[0].isString);
    EXPECT_FALSE(message->arguments[1].isString);
    EXPECT_EQ(message->arguments[2].text, R"({"a":1})");
    // An invocation without an id leaves the optional empty, which is how a caller tells that the
    // server expects no completion.
    EXPECT_FALSE(message->invocationId);

    const auto waiting = parseHubMessage(
        QByteArray(R"({"type":1,"invocationId":"42","target":"T","arguments":[]})"), nullptr);
    ASSERT_TRUE(waiting);
    // Comparing the optional with a string fails when it is empty, so this also checks that the id
    // is present.
    EXPECT_EQ(waiting->invocationId, "42");
}

// One negotiate reply with the values expected from it. A row that is refused leaves both id and
// token null, and the test returns before it compares them.
struct NegotiateCase {
    const char* name;
    const char* body;
    const char* id;     // null: refused
    const char* token;  // what the socket opens with
};

class NegotiateParse : public ::testing::TestWithParam<NegotiateCase> {};

TEST_P(NegotiateParse, ReadsIdsOrRefuses) {
    const NegotiateCase& c = GetParam();
    std::string why;
    const auto reply = parseNegotiateReply(QByteArray(c.body), &why);
    // This has to be an assertion that ends the test: if a reply came back for a row with a null
    // id, the comparisons below would be made against null pointers.
    ASSERT_EQ(reply.has_value(), c.id != nullptr) << why;
    if (!reply) return;
    EXPECT_EQ(reply->connectionId, c.id);
    EXPECT_EQ(reply->connectionToken, c.token);
}

// Version 1 has separate values for id and token, so c1 is kept beside t1, while a version 0 reply
// has no token and its id c0 serves as both. A usable reply must also offer WebSockets with the
// Text format: the LongPolling and Binary rows are otherwise complete, so the transport entry
// alone causes their refusal.
INSTANTIATE_TEST_SUITE_P(
    Replies, NegotiateParse,
    ::testing::Values(
        NegotiateCase{"version1",
                      "{\"negotiateVersion\":1,\"connectionId\":\"c1\",\"connectionToken\":\"t1\","
                      "\"availableTransports\":[{\"transport\":\"WebSockets\","
                      "\"transferFormats\":[\"Text\"]}]}",
                      "c1", "t1"},
        NegotiateCase{"version0UsesTheId",
                      "{\"connectionId\":\"c0\",\"availableTransports\":[{\"transport\":"
                      "\"WebSockets\",\"transferFormats\":[\"Text\"]}]}",
                      "c0", "c0"},
        NegotiateCase{"version1WithoutToken",
                      "{\"negotiateVersion\":1,\"connectionId\":\"c1\",\"availableTransports\":[]}",
                      nullptr, nullptr},
        NegotiateCase{"serverError", R"({"error":"Negotiate refused"})", nullptr, nullptr},
        NegotiateCase{"redirect", R"({"url":"https://elsewhere.example/hub","accessToken":"a"})",
                      nullptr, nullptr},
        NegotiateCase{"noWebSockets",
                      "{\"negotiateVersion\":1,\"connectionId\":\"c\",\"connectionToken\":\"t\","
                      "\"availableTransports\":[{\"transport\":\"LongPolling\","
                      "\"transferFormats\":[\"Text\"]}]}",
                      nullptr, nullptr},
        NegotiateCase{"binaryOnly",
                      "{\"negotiateVersion\":1,\"connectionId\":\"c\",\"connectionToken\":\"t\","
                      "\"availableTransports\":[{\"transport\":\"WebSockets\","
                      "\"transferFormats\":[\"Binary\"]}]}",
                      nullptr, nullptr},
        NegotiateCase{"notJson", "<html>", nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty object means the handshake succeeded. An error is handed out as the server wrote it,
// and an ordinary message such as a ping is refused in its place. The request ends with the byte
// 0x1e, the separator that closes a record.
TEST(HubHandshake, AnswersAndRequest) {
    std::string error;
    EXPECT_TRUE(parseHandshakeResponse(QByteArray("{}"), &error));
    EXPECT_FALSE(parseHandshakeResponse(QByteArray(R"({"error":"not supported"})"), &error));
    EXPECT_EQ(error, "not supported");
    EXPECT_FALSE(parseHandshakeResponse(QByteArray(R"({"type":6})"), &error));
    EXPECT_EQ(encodeHandshakeRequest(), QByteArray("{\"protocol\":\"json\",\"version\":1}\x1e"));
}

TEST(HubRecordReader, SplitsAndJoinsFramesAndBoundsARecord) {
    HubRecordReader reader;
    // The first frame holds a whole record and the start of a second, which the next frame
    // completes. Both come out without their separators, and nothing stays pending.
    ASSERT_TRUE(reader.feed(QByteArray("{\"type\":6}\x1e{\"ty")));
    ASSERT_TRUE(reader.feed(QByteArray("pe\":6}\x1e")));
    const auto records = reader.takeRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], QByteArray("{\"type\":6}"));
    EXPECT_EQ(records[1], QByteArray("{\"type\":6}"));
    EXPECT_EQ(reader.pendingBytes(), 0u);

    HubRecordReader bounded;
    // Two halves always exceed the bound by one or two bytes: a bound of 100 gives 51 + 51 = 102,
    // and 101 gives 51 + 51 = 102. One half fits, so the first feed passes.
    const QByteArray half(qsizetype(kMaxRecordBytes / 2 + 1), 'x');
    EXPECT_TRUE(bounded.feed(half));
    EXPECT_FALSE(bounded.feed(half)) << "an unfinished record past the bound is refused";
    EXPECT_TRUE(bounded.refused());
    EXPECT_EQ(bounded.pendingBytes(), 0u);
    // Refusal is lasting. Even a short, complete record is turned away afterwards, and the bytes
    // collected earlier are gone.
    EXPECT_FALSE(bounded.feed(QByteArray("{}\x1e")));
    EXPECT_TRUE(bounded.takeRecords().empty());
}

}  // namespace
}  // namespace sx::hub
