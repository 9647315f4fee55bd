// The hub client against the local test hub: opening, messages, pings both
// ways, the server's close, going away and coming back with the reconnect
// delays, and no token in any log line. Delays are scaled down so the
// sequences run in well under a second; their order and spacing are what
// the tests look at.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QtGlobal>

#include <chrono>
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

    test::TestSignalRHub hub;
    Recorder recorder;
};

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
