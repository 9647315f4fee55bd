// The hub client against the local test hub: opening, messages, pings both
// ways, the server's close, going away and coming back with the reconnect
// delays, the frames on the wire when either side closes, completions of
// the server's invocations, and no token in any log line. Delays are scaled
// down so the sequences run in well under a second; their order and
// spacing are what the tests look at.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtGlobal>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/hub/HubConnection.h"
#include "tests/support/AllLogLines.h"
#include "tests/support/TestSignalRHub.h"
#include "tests/support/WarningCapture.h"

namespace sx::hub {
namespace {

using namespace std::chrono_literals;

struct Event {
    std::string kind;  // open, fail, close, willReconnect, reconnect, message
    std::string text;  // connection id, message arguments
    int64_t code = 0;  // error code; -1 for a close without error
    std::string reason;
};

class Recorder : public HubConnectionDelegate {
public:
    std::vector<Event> events;
    bool has(const std::string& kind) const { return count(kind) > 0; }
    size_t count(const std::string& kind) const {
        size_t n = 0;
        for (const auto& e : events) n += e.kind == kind;
        return n;
    }
    const Event& last(const std::string& kind) const {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->kind == kind) return *it;
        static const Event none;
        return none;
    }

    void hubConnectionDidOpen(HubConnection&, const std::string& id) override {
        events.push_back({"open", id});
    }
    void hubConnectionDidFailToOpen(HubConnection&, const Error& error) override {
        events.push_back({"fail", "", error.code, error.failureReason()});
    }
    void hubConnectionDidClose(HubConnection&, const Error* error) override {
        events.push_back(
            {"close", "", error ? error->code : -1, error ? error->failureReason() : ""});
    }
    void hubConnectionWillReconnect(HubConnection&, const Error& error) override {
        events.push_back({"willReconnect", "", error.code, error.failureReason()});
    }
    void hubConnectionDidReconnect(HubConnection&, const std::string& id) override {
        events.push_back({"reconnect", id});
    }
};

int64_t code(HubErrorCode c) {
    return int64_t(c);
}

class HubConnectionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(hub.start()); }

    // A connection to the test hub with the delays scaled down.
    std::unique_ptr<HubConnection> makeConnection(HubConnectionOptions options = fast()) {
        auto connection = std::make_unique<HubConnection>(hub.hubUrl(), options);
        connection->setDelegate(&recorder);
        connection->on("ReceiveMessage", 2, [this](const std::vector<std::string>& args) {
            recorder.events.push_back({"message", args[0] + "|" + args[1]});
        });
        return connection;
    }
    static HubConnectionOptions fast() {
        HubConnectionOptions options;
        options.reconnectDelays = {0ms, 20ms, 100ms, 300ms};
        options.keepAliveInterval = 50ms;
        options.serverTimeout = 3s;
        options.stepTimeout = 3s;
        return options;
    }
    bool waitFor(const std::string& kind, size_t n = 1, double seconds = 5) {
        return waitUntil([&] { return recorder.count(kind) >= n; }, seconds);
    }

    // The frames of one WebSocket and its end, as the hub saw them, without
    // the keep-alive pings either way.
    std::vector<std::string> wireOf(int connection) const {
        std::vector<std::string> out;
        for (const auto& event : hub.wire()) {
            if (event.connection != connection) continue;
            const std::string text = event.describe().toStdString();
            if (text.find(R"({"type":6})") == std::string::npos) out.push_back(text);
        }
        return out;
    }
    bool waitForTcpEnd(int connection, double seconds = 6) {
        return waitUntil(
            [&] {
                for (const auto& event : hub.wire())
                    if (event.connection == connection &&
                        (event.kind == test::WireEvent::Kind::ClientEnded ||
                         event.kind == test::WireEvent::Kind::HubEnded))
                        return true;
                return false;
            },
            seconds);
    }
    const test::WireEvent* firstOf(int connection, test::WireEvent::Kind kind,
                                   bool fromClient) const {
        for (const auto& event : hub.wire())
            if (event.connection == connection && event.kind == kind &&
                event.fromClient == fromClient)
                return &event;
        return nullptr;
    }

    test::TestSignalRHub hub;
    Recorder recorder;
};

const std::string kHandshakeIn = R"(in text {"protocol":"json","version":1})";
const std::string kHandshakeOut = "out text {}";

TEST_F(HubConnectionTest, OpensWithTheNegotiatedIdAndReceivesMessages) {
    auto connection = makeConnection();
    connection->start();
    ASSERT_TRUE(waitFor("open"));
    ASSERT_EQ(hub.issuedConnectionIds().size(), 1u);
    EXPECT_EQ(recorder.last("open").text, hub.issuedConnectionIds()[0].toStdString());
    EXPECT_EQ(connection->connectionId(), hub.issuedConnectionIds()[0].toStdString());
    EXPECT_EQ(connection->state(), HubConnectionState::Connected);
    ASSERT_FALSE(hub.requests().empty());
    EXPECT_EQ(hub.requests()[0], QStringLiteral("/chathub/negotiate?negotiateVersion=1"));
    EXPECT_EQ(hub.requests()[1], QStringLiteral("/chathub?id=") + hub.issuedTokens()[0])
        << "the socket opens with the token, not the shared id";

    hub.sendInvocation(QStringLiteral("ReceiveMessage"),
                       QJsonArray{QStringLiteral("hello"), QStringLiteral("ann")});
    // Several records in one frame, and one record split over two frames.
    hub.sendRaw(
        QByteArray("{\"type\":6}\x1e"
                   "{\"type\":1,\"target\":\"ReceiveMessage\",\"arguments\":[\"a\",\"b\"]}"
                   "\x1e{\"type\":1,\"target\":\"Recei"));
    hub.sendRaw(QByteArray("veMessage\",\"arguments\":[\"c\",\"d\"]}\x1e"));
    ASSERT_TRUE(waitFor("message", 3));
    std::vector<std::string> messages;
    for (const auto& e : recorder.events)
        if (e.kind == "message") messages.push_back(e.text);
    EXPECT_EQ(messages, (std::vector<std::string>{"hello|ann", "a|b", "c|d"}));
}

TEST_F(HubConnectionTest, DropsInvocationsItCannotHandleAndSaysSo) {
    auto connection = makeConnection();
    connection->start();
    ASSERT_TRUE(waitFor("open"));
    test::WarningCapture warnings;
    hub.sendInvocation(QStringLiteral("ReceiveMessage"), QJsonArray{QStringLiteral("only one")});
    hub.sendInvocation(QStringLiteral("ReceiveMessage"), QJsonArray{1, QStringLiteral("x")});
    hub.sendInvocation(QStringLiteral("SomethingElse"), QJsonArray{});
    hub.sendRaw(QByteArray("not json\x1e"));
    hub.sendInvocation(QStringLiteral("ReceiveMessage"),
                       QJsonArray{QStringLiteral("after"), QStringLiteral("all")});
    ASSERT_TRUE(waitFor("message"));
    EXPECT_EQ(recorder.last("message").text, "after|all");
    EXPECT_EQ(recorder.count("message"), 1u);
    EXPECT_EQ(warnings.count("ReceiveMessage"), 2u);
    EXPECT_TRUE(warnings.contains("SomethingElse"));
    EXPECT_TRUE(warnings.contains("record from"));
    EXPECT_EQ(connection->state(), HubConnectionState::Connected);
}

struct OpenFailure {
    const char* name;
    int negotiateStatus;
    const char* handshakeError;
    bool hubDown;
    HubErrorCode code;
    const char* reasonHolds;
};

class HubOpenFailure : public HubConnectionTest,
                       public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(HubOpenFailure, FailsToOpenOnceAndDoesNotRetry) {
    const OpenFailure& c = GetParam();
    hub.setNegotiateStatus(c.negotiateStatus);
    if (c.handshakeError) hub.setHandshakeError(QString::fromUtf8(c.handshakeError));
    if (c.hubDown) hub.stop();
    test::WarningCapture warnings;
    auto connection = makeConnection();
    connection->start();
    ASSERT_TRUE(waitFor("fail"));
    EXPECT_EQ(recorder.last("fail").code, code(c.code));
    EXPECT_NE(recorder.last("fail").reason.find(c.reasonHolds), std::string::npos)
        << recorder.last("fail").reason;
    EXPECT_TRUE(warnings.contains("connecting to http://127.0.0.1"));
    waitKeepingLoop(0.2);
    EXPECT_EQ(recorder.events.size(), 1u) << "opening is not retried";
    EXPECT_EQ(connection->state(), HubConnectionState::Disconnected);
    EXPECT_LE(hub.negotiateCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HubOpenFailure,
    ::testing::Values(OpenFailure{"negotiateRefused", 500, nullptr, false,
                                  HubErrorCode::NegotiateFailed, "HTTP 500"},
                      OpenFailure{"handshakeRefused", 200, "The protocol 'json' is not supported.",
                                  false, HubErrorCode::HandshakeFailed, "'json' is not supported"},
                      OpenFailure{"hubNotThere", 200, nullptr, true, HubErrorCode::NegotiateFailed,
                                  "negotiate failed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HubAddress, OnlyHttpsOrLoopbackHttpIsAccepted) {
    struct Case {
        const char* url;
        bool accepted;
    } cases[] = {
        {"https://cb.example.com/chathub", true},
        {"http://127.0.0.1:5000/chathub", true},
        {"http://localhost/chathub", true},
        {"http://[::1]:8/chathub", true},
        {"http://cb.example.com/chathub", false},
        {"ws://cb.example.com/chathub", false},
        {"file:///tmp/chathub", false},
        {"/chathub", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HubConnection::isAcceptableAddress(QUrl(QString::fromUtf8(c.url))), c.accepted)
            << c.url;

    Recorder recorder;
    HubConnection connection(QUrl(QStringLiteral("http://cb.example.com/chathub")));
    connection.setDelegate(&recorder);
    connection.start();
    ASSERT_EQ(recorder.events.size(), 1u) << "refused before any network";
    EXPECT_EQ(recorder.events[0].code, code(HubErrorCode::AddressRefused));
}

TEST_F(HubConnectionTest, PingsTheServerAtTheKeepAliveInterval) {
    auto connection = makeConnection();
    connection->start();
    ASSERT_TRUE(waitFor("open"));
    ASSERT_TRUE(waitUntil([&] { return hub.pingsReceived() >= 3; }, 5));
}

TEST_F(HubConnectionTest, ServerPingsKeepItOpenAndSilenceTimesOutIntoAReconnect) {
    HubConnectionOptions options = fast();
    options.serverTimeout = 200ms;
    hub.setKeepAliveInterval(40ms);
    auto connection = makeConnection(options);
    connection->start();
    ASSERT_TRUE(waitFor("open"));
    waitKeepingLoop(0.8);
    EXPECT_FALSE(recorder.has("willReconnect")) << "pings keep the time-out from running out";

    hub.setKeepAliveInterval(0ms);
    ASSERT_TRUE(waitFor("willReconnect"));
    EXPECT_EQ(recorder.last("willReconnect").code, code(HubErrorCode::ServerTimeout));
    ASSERT_TRUE(waitFor("reconnect"));
    EXPECT_EQ(hub.negotiateCount(), 2);
    EXPECT_EQ(recorder.last("reconnect").text, hub.issuedConnectionIds()[1].toStdString());
    EXPECT_NE(recorder.last("reconnect").text, recorder.last("open").text);
}

struct ServerClose {
    const char* name;
    const char* error;
    bool allowReconnect;
    int64_t closeCode;  // expected close event's code; 0: no close event
};

class HubServerClose : public HubConnectionTest,
                       public ::testing::WithParamInterface<ServerClose> {};

TEST_P(HubServerClose, EndsOrReconnectsAsTheServerSays) {
    const ServerClose& c = GetParam();
    auto connection = makeConnection();
    connection->start();
    ASSERT_TRUE(waitFor("open"));
    hub.closeAll(c.error ? std::optional(QString::fromUtf8(c.error)) : std::nullopt,
                 c.allowReconnect);
    if (c.allowReconnect) {
        ASSERT_TRUE(waitFor("reconnect"));
        EXPECT_EQ(recorder.count("willReconnect"), 1u);
        if (c.error) {
            EXPECT_EQ(recorder.last("willReconnect").reason, c.error);
        }
        EXPECT_EQ(hub.negotiateCount(), 2) << "a reconnect negotiates anew";
        EXPECT_FALSE(recorder.has("close"));
        return;
    }
    ASSERT_TRUE(waitFor("close"));
    EXPECT_EQ(recorder.last("close").code, c.closeCode);
    if (c.error) {
        EXPECT_EQ(recorder.last("close").reason, c.error);
    }
    waitKeepingLoop(0.2);
    EXPECT_FALSE(recorder.has("willReconnect"));
    EXPECT_EQ(hub.negotiateCount(), 1);
    EXPECT_EQ(connection->state(), HubConnectionState::Disconnected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HubServerClose,
    ::testing::Values(ServerClose{"errorNoReconnect", "Connection closed with an error.", false,
                                  code(HubErrorCode::ServerClosed)},
                      ServerClose{"cleanNoReconnect", nullptr, false, -1},
                      ServerClose{"errorAllowsReconnect", "Server is restarting.", true, 0},
                      ServerClose{"cleanAllowsReconnect", nullptr, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HubConnectionTest, HubGoneAndBackOnTheSamePortReconnectsWithANewId) {
    HubConnectionOptions options = fast();
    options.reconnectDelays = {0ms, 50ms, 150ms, 3000ms};
    auto connection = makeConnection(options);
    connection->start();
    ASSERT_TRUE(waitFor("open"));
    const quint16 port = hub.port();

    hub.stop();
    ASSERT_TRUE(waitFor("willReconnect"));
    EXPECT_EQ(recorder.last("willReconnect").code, code(HubErrorCode::TransportFailed));
    waitKeepingLoop(0.1);
    ASSERT_TRUE(hub.start(port));
    ASSERT_TRUE(waitFor("reconnect"));
    EXPECT_EQ(recorder.last("reconnect").text, hub.issuedConnectionIds().back().toStdString());
    EXPECT_NE(recorder.last("reconnect").text, recorder.last("open").text);
    EXPECT_EQ(connection->connectionId(), recorder.last("reconnect").text);

    // Still a working connection afterwards.
    hub.sendInvocation(QStringLiteral("ReceiveMessage"),
                       QJsonArray{QStringLiteral("back"), QStringLiteral("again")});
    ASSERT_TRUE(waitFor("message"));
}

TEST_F(HubConnectionTest, RetriesAfterEachDelayInTurnThenGivesUp) {
    HubConnectionOptions options = fast();
    // 0, 2, 10 and 30 seconds at a scale of 1 to 100.
    options.reconnectDelays = {0ms, 20ms, 100ms, 300ms};
    auto connection = makeConnection(options);
    connection->start();
    ASSERT_TRUE(waitFor("open"));

    hub.setNegotiateStatus(503);
    hub.closeAll(QStringLiteral("going down"), true);
    ASSERT_TRUE(waitFor("close", 1, 10));
    EXPECT_FALSE(recorder.has("reconnect"));
    EXPECT_EQ(recorder.last("close").code, code(HubErrorCode::ReconnectGaveUp));
    EXPECT_EQ(connection->state(), HubConnectionState::Disconnected);

    const auto& times = hub.negotiateTimes();
    ASSERT_EQ(times.size(), 5u) << "the first open and one attempt per delay";
    const std::chrono::milliseconds delays[] = {0ms, 20ms, 100ms, 300ms};
    for (size_t i = 1; i < 4; ++i) {
        const auto gap =
            std::chrono::duration_cast<std::chrono::milliseconds>(times[i + 1] - times[i]);
        EXPECT_GE(gap, delays[i] - 2ms) << "attempt " << i + 1 << " came early";
        EXPECT_LT(gap, delays[i] + 400ms) << "attempt " << i + 1 << " came late";
    }
    waitKeepingLoop(0.4);
    EXPECT_EQ(hub.negotiateTimes().size(), 5u) << "nothing after giving up";
}

TEST_F(HubConnectionTest, StopEndsQuietlyAndForGood) {
    auto connection = makeConnection();
    connection->start();
    ASSERT_TRUE(waitFor("open"));
    connection->stop();
    ASSERT_TRUE(waitUntil([&] { return hub.openConnections() == 0; }, 5));
    waitKeepingLoop(0.2);
    EXPECT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(hub.negotiateCount(), 1);
}

struct StopCase {
    const char* name;
    std::optional<std::chrono::milliseconds> hubReply;  // nullopt: the hub never answers
    bool destroyAfterStop;
    std::vector<std::string> tail;  // the wire after the handshake
};

class HubStop : public HubConnectionTest, public ::testing::WithParamInterface<StopCase> {};

// A leaving room must look like a goodbye to the server, not a dropped
// connection: the close message, then the close frame, and TCP only ends
// once the server has answered (or a bound has passed).
TEST_P(HubStop, SaysGoodbyeAndWaitsForTheHubsCloseFrame) {
    const StopCase& c = GetParam();
    hub.setCloseReply(c.hubReply);
    HubConnectionOptions options = fast();
    options.keepAliveInterval = 10s;
    auto connection = makeConnection(options);
    connection->start();
    ASSERT_TRUE(waitFor("open"));
    connection->stop();
    EXPECT_EQ(connection->state(), HubConnectionState::Disconnected);
    if (c.destroyAfterStop) connection.reset();
    ASSERT_TRUE(waitForTcpEnd(0));

    std::vector<std::string> expected{kHandshakeIn, kHandshakeOut};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(wireOf(0), expected);
    EXPECT_EQ(recorder.events.size(), 1u) << "stop tells the delegate nothing";
    if (!c.hubReply) {
        const auto* closeFrame = firstOf(0, test::WireEvent::Kind::Close, true);
        const auto* end = firstOf(0, test::WireEvent::Kind::ClientEnded, true);
        ASSERT_TRUE(closeFrame && end);
        const auto waited = end->at - closeFrame->at;
        EXPECT_GE(waited, 1800ms) << "the client gave up on the hub's answer too soon";
        EXPECT_LT(waited, 4s);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HubStop,
    ::testing::Values(
        StopCase{"hubAnswersAtOnce",
                 0ms,
                 false,
                 {R"(in text {"type":7})", "in close 1000", "out close 1000", "hub ended"}},
        StopCase{"hubAnswersLate",
                 300ms,
                 false,
                 {R"(in text {"type":7})", "in close 1000", "out close 1000", "hub ended"}},
        StopCase{"connectionGoneRightAfterStop",
                 300ms,
                 true,
                 {R"(in text {"type":7})", "in close 1000", "out close 1000", "hub ended"}},
        StopCase{"hubNeverAnswers",
                 std::nullopt,
                 false,
                 {R"(in text {"type":7})", "in close 1000", "client ended"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct HubCloseCase {
    const char* name;
    std::optional<const char*> closeMessage;  // sent before the close frame, when set
    bool allowReconnect;
    uint16_t code;
    const char* delegateHears;
    std::vector<std::string> tail;  // the first socket's wire after the handshake
};

class HubClosesTheSocket : public HubConnectionTest,
                           public ::testing::WithParamInterface<HubCloseCase> {};

TEST_P(HubClosesTheSocket, TheClientAnswersWithItsCloseFrame) {
    const HubCloseCase& c = GetParam();
    HubConnectionOptions options = fast();
    options.keepAliveInterval = 10s;
    auto connection = makeConnection(options);
    connection->start();
    ASSERT_TRUE(waitFor("open"));
    if (c.closeMessage)
        hub.closeAll(
            **c.closeMessage ? std::optional(QString::fromUtf8(*c.closeMessage)) : std::nullopt,
            c.allowReconnect);
    else
        hub.closeWebSockets(c.code);
    ASSERT_TRUE(waitForTcpEnd(0));
    ASSERT_TRUE(waitFor(c.delegateHears));

    std::vector<std::string> expected{kHandshakeIn, kHandshakeOut};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(wireOf(0), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HubClosesTheSocket,
    ::testing::Values(
        HubCloseCase{"closeMessageForGood",
                     "",
                     false,
                     1000,
                     "close",
                     {R"(out text {"type":7})", "out close 1000", "in close 1000", "hub ended"}},
        HubCloseCase{"closeMessageAllowingReconnect",
                     "restarting",
                     true,
                     1000,
                     "reconnect",
                     {R"(out text {"allowReconnect":true,"error":"restarting","type":7})",
                      "out close 1000", "in close 1000", "hub ended"}},
        HubCloseCase{"closeFrameAlone",
                     std::nullopt,
                     false,
                     1001,
                     "reconnect",
                     {"out close 1001", "in close 1001", "hub ended"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HubConnectionTest, AHandshakeTimeOutClosesTheWebSocketCleanly) {
    hub.setAnswersHandshake(false);
    HubConnectionOptions options = fast();
    options.stepTimeout = 300ms;
    auto connection = makeConnection(options);
    connection->start();
    ASSERT_TRUE(waitFor("fail"));
    EXPECT_EQ(recorder.last("fail").code, code(HubErrorCode::HandshakeFailed));
    ASSERT_TRUE(waitForTcpEnd(0));
    EXPECT_EQ(wireOf(0), (std::vector<std::string>{kHandshakeIn, "in close 1000", "out close 1000",
                                                   "hub ended"}));
}

// A server that calls a client method with an invocation id waits for its
// completion; one without an id waits for nothing.
TEST_F(HubConnectionTest, CompletesEveryInvocationThatCarriesAnId) {
    struct Case {
        const char* record;
        const char* completes;  // the id of the completion it gets; null: none
        bool error;
    } cases[] = {
        {R"({"type":1,"invocationId":"1","target":"ReceiveMessage","arguments":["a","b"]})", "1",
         false},
        {R"({"type":1,"invocationId":"2","target":"NoSuchMethod","arguments":[]})", "2", true},
        {R"({"type":1,"invocationId":"3","target":"ReceiveMessage","arguments":["only one"]})", "3",
         true},
        {R"({"type":1,"invocationId":"4","target":"ReceiveMessage","arguments":[1,"x"]})", "4",
         true},
        {R"({"type":1,"target":"ReceiveMessage","arguments":["c","d"]})", nullptr, false},
        {R"({"type":1,"target":"NoSuchMethod","arguments":[]})", nullptr, false},
        {R"({"type":1,"invocationId":"last","target":"ReceiveMessage","arguments":["e","f"]})",
         "last", false},
    };
    auto connection = makeConnection();
    connection->start();
    ASSERT_TRUE(waitFor("open"));
    for (const auto& c : cases) hub.sendRaw(QByteArray(c.record) + '');

    auto completions = [&] {
        std::vector<QJsonObject> out;
        for (const auto& message : hub.receivedMessages())
            if (message.value(QStringLiteral("type")).toInt() == 3) out.push_back(message);
        return out;
    };
    // The last invocation is answered after all the others were read.
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto all = completions();
            return !all.empty() &&
                   all.back().value(QStringLiteral("invocationId")) == QStringLiteral("last");
        },
        5));
    const auto all = completions();
    size_t next = 0;
    for (const auto& c : cases) {
        if (!c.completes) continue;
        ASSERT_LT(next, all.size()) << "no completion for " << c.record;
        const QJsonObject& completion = all[next++];
        EXPECT_EQ(completion.value(QStringLiteral("invocationId")).toString().toStdString(),
                  c.completes);
        EXPECT_EQ(completion.contains(QStringLiteral("error")), c.error) << c.record;
        if (c.error) {
            EXPECT_FALSE(completion.value(QStringLiteral("error")).toString().isEmpty());
        }
        EXPECT_FALSE(completion.contains(QStringLiteral("result")))
            << "the client's methods return nothing";
    }
    EXPECT_EQ(next, all.size()) << "a completion for an invocation without an id";
    std::vector<std::string> messages;
    for (const auto& e : recorder.events)
        if (e.kind == "message") messages.push_back(e.text);
    EXPECT_EQ(messages, (std::vector<std::string>{"a|b", "c|d", "e|f"}));
}

TEST_F(HubConnectionTest, NoConnectionTokenReachesALogOrAnError) {
    test::AllLogLines log;
    HubConnectionOptions options = fast();
    options.reconnectDelays = {0ms, 20ms};
    auto connection = makeConnection(options);
    connection->start();
    ASSERT_TRUE(waitFor("open"));
    hub.sendRaw(QByteArray("garbage\x1e"));
    hub.closeAll(QStringLiteral("restart"), true);
    ASSERT_TRUE(waitFor("reconnect"));
    hub.setNegotiateStatus(500);
    hub.stop();
    ASSERT_TRUE(waitFor("close", 1, 10));

    const auto lines = log.lines();
    EXPECT_FALSE(lines.empty()) << "the failures were logged";
    for (const QString& token : hub.issuedTokens())
        for (const auto& line : lines)
            EXPECT_EQ(line.find(token.toStdString()), std::string::npos) << line;
    for (const auto& e : recorder.events)
        for (const QString& token : hub.issuedTokens())
            EXPECT_EQ(e.reason.find(token.toStdString()), std::string::npos) << e.reason;
    EXPECT_EQ(HubConnection::loggableUrl(QUrl(QStringLiteral("https://u:p@h/chathub?id=tok#f"))),
              QStringLiteral("https://h/chathub"));
}

}  // namespace
}  // namespace sx::hub
