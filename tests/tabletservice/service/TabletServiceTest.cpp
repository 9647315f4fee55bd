// The service's message port over a real socket in a private runtime
// folder: registration, each request's answer, notifications to registered
// clients, a client that stops reading dropped without holding the service
// up, foreign peers and oversize messages refused, one service per user,
// the "DebugLevel" gate of the diagnostic lines, and the bounds that keep
// one client from taking the service: registrations, connections, idle
// connections and its share of the log.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/XmlPropertyList.h"
#include "tabletservice/service/ServiceClient.h"
#include "tabletservice/service/TabletService.h"
#include "tests/support/FakeTabletServiceDevices.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

using FakeDevices = test::FakeTabletServiceDevices;

// Checks the port from both ends: real clients see replies, notifications and lost connections,
// while the service shows its client names, open connections, warnings and diagnostic lines.
// start() replaces the service with one built from a test's own options, and connect() gives a
// client that records what it is told. Tablets are a fake that records the settings and report
// writes it is handed. What one end does shows at the other only after the main loop has run, so
// the tests wait for a state before they check the next.
class TabletServicePort : public ::testing::Test {
protected:
    test::TempDir runtime;
    test::ScopedEnv xdg{"XDG_RUNTIME_DIR", runtime.path().string()};
    std::vector<std::string> lines;
    // Collects the printed lines in order, whichever stream they were meant for. The lambda writes
    // to the lines member, which is declared above and so already exists.
    ServiceDiagnostics diagnostics{
        [this](ServiceDiagnostics::Stream, std::string_view text) { lines.emplace_back(text); }};
    FakeDevices devices;
    std::unique_ptr<TabletService> service;
    std::filesystem::path path;

    void SetUp() override {
        ::chmod(runtime.path().c_str(), 0700);
        // The path may come back empty, so that is checked before it is used. The parent check
        // shows that the test works in its temporary folder and not in the user's own.
        path = servicePortPath();
        ASSERT_FALSE(path.empty());
        ASSERT_EQ(path.parent_path(), runtime.path());
        start();
    }

    // Takes the old service down before the new one is built, so two never share the devices and
    // diagnostics, and the path is free when CreateHostPort asks for it. Options left out mean the
    // defaults.
    void start(TabletServiceOptions options = {}) {
        service.reset();
        service = std::make_unique<TabletService>(diagnostics, devices, std::move(options));
        ASSERT_EQ(service->CreateHostPort(path), TabletService::HostPortResult::Created);
    }

    // A client that records its notifications.
    struct Client {
        std::unique_ptr<ServiceClient> port;
        std::vector<int32_t> notifications;
        std::vector<std::optional<Bytes>> payloads;
    };
    // The handler keeps a plain pointer to the Client, which stays valid when the unique_ptr is
    // moved, because the object itself is on the heap. A port is no proof of being accepted: a
    // peer that the service refuses also gets one, and learns of it at its first request.
    std::unique_ptr<Client> connect() {
        auto c = std::make_unique<Client>();
        c->port = ServiceClient::connect(path);
        EXPECT_TRUE(c->port);
        if (!c->port) return c;
        c->port->setNotificationHandler([raw = c.get()](int32_t id, const std::optional<Bytes>& p) {
            raw->notifications.push_back(id);
            raw->payloads.push_back(p);
        });
        return c;
    }
};

TEST_F(TabletServicePort, TheSocketIsTheUsersAloneAndServesOneServicePerUser) {
    // lstat looks at the path itself, so a symbolic link to a socket would not pass for one.
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Asking for a path in use must leave the running service's socket in place, which the request
    // after it checks.
    TabletService second(diagnostics, devices);
    EXPECT_EQ(second.CreateHostPort(path), TabletService::HostPortResult::AnotherInstance);
    // The first still answers.
    auto c = connect();
    EXPECT_EQ(c->port->request(kMsgGetDeviceCount, std::nullopt, 5).data, encodeInt32(2));

    // Once it is gone, its socket is taken over by the next.
    c.reset();
    service.reset();
    TabletService third(diagnostics, devices);
    // The path of a service that has gone can be claimed again, so a restart needs no cleaning up
    // by hand.
    EXPECT_EQ(third.CreateHostPort(path), TabletService::HostPortResult::Created);
}

TEST_F(TabletServicePort, RegistrationListsTheClientAndTellsItAtOnce) {
    auto a = connect();
    ASSERT_TRUE(a->port->registerClient("Glimmerbar.1f", 5));
    // The notification came while the registration waited for its reply.
    EXPECT_EQ(a->notifications, (std::vector<int32_t>{kNotifyDevicesChanged}));
    EXPECT_EQ(service->clientNames(), (std::vector<std::string>{"Glimmerbar.1f"}));

    // A name is an identifier only: a path is refused with a zero handle.
    test::WarningCapture warnings;
    // Sent as a bare request and not through registerClient, so that the reply's bytes can be
    // seen. A refusal is still a reply, with 8 zero bytes where the handle would be.
    const auto refused =
        a->port->request(kMsgRegisterClient, *encodeAsciiString("../../run/other.sock"), 5);
    ASSERT_TRUE(refused.ok());
    EXPECT_EQ(refused.data, Bytes(8, 0));
    EXPECT_TRUE(warnings.contains("refused to register a client"));
    // The refusal adds no entry and leaves the connection's earlier registration listed.
    EXPECT_EQ(service->clientNames().size(), 1u);
    // Not ASCII: no reply at all.
    EXPECT_EQ(a->port->request(kMsgRegisterClient, Bytes{'G', 0xc3, 0xbc}, 5).status,
              ServiceAnswer::Status::NoReply);
}

TEST_F(TabletServicePort, EachRequestGetsItsAnswer) {
    auto c = connect();
    // Handle 100 belongs to a tablet of the fake and 7 to none. The second request asks for 9
    // bytes, one more than the 8 a report can carry.
    FeatureReportRequest read{100, 3, 4, {}};
    FeatureReportRequest tooLong{100, 3, 9, {}};
    FeatureReportRequest noTablet{7, 3, 4, {}};
    const Bytes info0 = encodeXmlPropertyList(*devices.deviceInfo(0));
    const auto xml = [](const PropertyValue& v) { return encodeXmlPropertyList(v); };
    using S = ServiceAnswer::Status;
    // For a request without an answer the expected bytes stay empty, and they are compared too, so
    // NoReply must not carry data.
    struct Case {
        const char* what;
        int32_t id;
        std::optional<Bytes> payload;
        S status;
        Bytes reply;
    };
    // The fake has two tablets, so -1 and 2 lie just outside the valid indexes 0 and 1. The short
    // feature report has 15 bytes, one fewer than the request needs. The read asks for 4 bytes,
    // and the other 4 come back as the zeros that were sent.
    const Case cases[] = {
        {"count without payload", kMsgGetDeviceCount, std::nullopt, S::Reply, encodeInt32(2)},
        {"count with payload", kMsgGetDeviceCount, Bytes{9}, S::Reply, encodeInt32(2)},
        {"eraser mode", kMsgGetEraserMode, std::nullopt, S::Reply, encodeInt32(1)},
        {"info of tablet 0", kMsgGetDeviceInfo, encodeInt32(0), S::Reply, info0},
        {"info without payload", kMsgGetDeviceInfo, std::nullopt, S::NoReply, {}},
        {"info with 3 bytes", kMsgGetDeviceInfo, Bytes{0, 0, 0}, S::NoReply, {}},
        {"info of index -1", kMsgGetDeviceInfo, encodeInt32(-1), S::NoReply, {}},
        {"info of index == count", kMsgGetDeviceInfo, encodeInt32(2), S::NoReply, {}},
        {"feature report read", kMsgGetFeatureReport, read.encode(), S::Reply,
         Bytes{0xa0, 0xa1, 0xa2, 0xa3, 0, 0, 0, 0}},
        {"feature report over 8 bytes", kMsgGetFeatureReport, tooLong.encode(), S::NoReply, {}},
        {"feature report of no tablet", kMsgGetFeatureReport, noTablet.encode(), S::NoReply, {}},
        {"feature report short", kMsgGetFeatureReport, Bytes(15, 0), S::NoReply, {}},
        {"feature report write", kMsgSetFeatureReport, read.encode(), S::NoReply, {}},
        {"settings",
         kMsgSetDeviceSettings,
         xml(PropertyValue::Dictionary{{"ioService", 101}, {"Speed", 3}}),
         S::NoReply,
         {}},
        {"preference path",
         kMsgPreferencePathA,
         xml(PropertyValue::Dictionary{{"PreferancePath", "/x"}, {"DeviceIndex", 0}}),
         S::NoReply,
         {}},
        {"id 5", 5, Bytes{1}, S::NoReply, {}},
        {"id 0 without payload", 0, std::nullopt, S::NoReply, {}},
    };
    // All rows use one connection, so a malformed request must neither close it nor disturb the
    // answer to the next.
    for (const auto& k : cases) {
        const auto answer = c->port->request(k.id, k.payload, 5);
        EXPECT_EQ(answer.status, k.status) << k.what;
        EXPECT_EQ(answer.data, k.reply) << k.what;
    }
    // Of all the rows just one settings request and one write may reach the tablets; reads and
    // malformed requests must not.
    ASSERT_EQ(devices.settingsSeen.size(), 1u);
    EXPECT_EQ(devices.settingsSeen[0].first, 101);
    ASSERT_EQ(devices.writes.size(), 1u);
    EXPECT_EQ(devices.writes[0].reportId, 3);
}

TEST_F(TabletServicePort, SettingsThatAreNotADictionaryOrFailValidationAreRefusedAndSaid) {
    auto c = connect();
    test::WarningCapture warnings;
    struct Case {
        const char* what;
        Bytes payload;
        const char* warning;
        // With 0 the service itself turns the payload away; with 1 it is a dictionary and is
        // handed on, and the refusal comes from the tablets.
        size_t reachesDevices;
    };
    // The last row leaves out the handle, which then counts as 0, and the warning names tablet 0.
    const Case cases[] = {
        {"not XML", Bytes{'x'}, "no property-list dictionary", 0},
        {"an array", encodeXmlPropertyList(PropertyValue::Array{1}), "another kind of value", 0},
        {"failing validation",
         encodeXmlPropertyList(
             PropertyValue::Dictionary{{"ioService", 100}, {"ControlPoints", 13}}),
         "refused settings for tablet 100: 13 control points", 1},
        {"naming no tablet", encodeXmlPropertyList(PropertyValue::Dictionary{{"Speed", 1}}),
         "settings for tablet 0 ignored: no such tablet", 1},
    };
    for (const auto& k : cases) {
        // Cleared for each row, so that a warning or a call from an earlier one cannot satisfy
        // this one.
        devices.settingsSeen.clear();
        warnings.clear();
        EXPECT_EQ(c->port->request(kMsgSetDeviceSettings, k.payload, 5).status,
                  ServiceAnswer::Status::NoReply)
            << k.what;
        EXPECT_TRUE(warnings.contains(k.warning)) << k.what;
        EXPECT_EQ(devices.settingsSeen.size(), k.reachesDevices) << k.what;
    }
}

TEST_F(TabletServicePort, NotificationsReachRegisteredClientsInOrderUntilTheyLeave) {
    auto a = connect();
    auto b = connect();
    auto listener = connect();  // connected, never registered
    ASSERT_TRUE(a->port->registerClient("A", 5));
    ASSERT_TRUE(b->port->registerClient("B", 5));
    ASSERT_TRUE(b->port->registerClient("B", 5));  // listed twice, hears twice
    // Drops what the registrations brought, so the totals below count only the notifications sent
    // from here on.
    a->notifications.clear();
    a->payloads.clear();
    b->notifications.clear();

    service->NotifyClients(std::nullopt, kNotifyEraserModeChanged);
    service->NotifyClients(std::nullopt, kNotifyShowText, encodeUtf16String("Ctrl+Z"));
    // Two notifications reach B through each of its two listings, which makes 4, while A is listed
    // once and gets 2.
    ASSERT_TRUE(waitUntil([&] { return b->notifications.size() == 4; }, 5));
    ASSERT_TRUE(waitUntil([&] { return a->notifications.size() == 2; }, 5));
    EXPECT_EQ(a->notifications, (std::vector<int32_t>{kNotifyEraserModeChanged, kNotifyShowText}));
    EXPECT_EQ(decodeUtf16String(*a->payloads[1]), std::string("Ctrl+Z"));
    EXPECT_TRUE(listener->notifications.empty());

    // A leaves: the list forgets it, the others still hear.
    lines.clear();
    // Raised only now, after the registrations, so the one line expected below is the one about A
    // leaving.
    diagnostics.setDebugLevel(2);
    a.reset();
    // Three listings go down to the two of B. The service learns of the departure through its main
    // loop, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return service->clientNames().size() == 2; }, 5));
    EXPECT_EQ(lines.size(), 1u);
    // Searching backwards from position 0 can only match at the start, so this tests the prefix
    // and leaves the rest of the line open.
    EXPECT_EQ(lines[0].rfind("CFMessagPort Invalidate callback : (", 0), 0u);
    service->NotifyClients(std::nullopt, kNotifyDisplaysChanged);
    EXPECT_TRUE(waitUntil([&] { return b->notifications.size() == 6; }, 5));
}

TEST_F(TabletServicePort, AClientThatStopsReadingIsDroppedWithoutHoldingTheServiceUp) {
    TabletServiceOptions options;
    // A small bound on what may wait for one client, so that the drop comes after few
    // notifications.
    options.maxQueuedBytes = 16 * 1024;
    start(options);
    auto reader = connect();
    ASSERT_TRUE(reader->port->registerClient("Reader", 5));

    // A client that registers and then never reads again: its registration
    // goes out by hand, so that nothing reads on its side afterwards.
    LocalMessageResult result;
    // A bare descriptor with no ServiceClient behind it, because a ServiceClient would go on
    // reading whenever the main loop runs.
    const int stalled = connectToLocalMessagePath(path, {}, &result);
    ASSERT_GE(stalled, 0);
    // The message is wrapped in a frame, as on the wire, since the service reads a length before
    // each message.
    const Bytes frame = encodeMessageFrame(encodeServiceMessage(
        {ServiceMessageKind::Request, kMsgRegisterClient, 1, *encodeAsciiString("Stalled")}));
    ASSERT_EQ(::write(stalled, frame.data(), frame.size()), ssize_t(frame.size()));
    // The stalled client has to be listed before the sending starts, or the loop below would end
    // at once.
    ASSERT_TRUE(waitUntil([&] { return service->clientNames().size() == 2; }, 5));

    // The main loop's beat while notifications pour out: it must not miss.
    QElapsedTimer clock;
    clock.start();
    qint64 longestGap = 0, last = 0;
    QTimer beat;
    // Each beat measures the time since the last one. Anything that blocks the main loop shows up
    // as a long gap.
    QObject::connect(&beat, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, clock.elapsed() - last);
        last = clock.elapsed();
    });
    beat.start(2);
    test::WarningCapture warnings;
    const std::string text(2000, 'x');
    // A text of 2000 letters takes 4002 bytes in UTF-16 with its mark. Four make 16008 bytes, so
    // the fifth one left waiting passes the bound of 16384, once the socket itself takes no more.
    const Bytes payload = encodeUtf16String(text);
    qint64 slowestSend = 0;
    // Counts the sends so the reader can be checked for completeness: it must end with one more
    // than this, as its registration brought a notification too.
    size_t sent = 0;
    // Ends when a client is dropped. The limit of 1000 makes a service that never drops one fail
    // the checks below instead of looping for ever.
    while (service->clientNames().size() == 2 && sent < 1000) {
        QElapsedTimer one;
        one.start();
        service->NotifyClients(std::nullopt, kNotifyShowText, payload);
        slowestSend = std::max(slowestSend, one.nsecsElapsed());
        ++sent;
        // Lets the main loop run between sends, so that the beat can fire and the reader can take
        // in its notifications. Without it the reader would fall behind as well.
        waitKeepingLoop(0.001);
    }
    // Only the stalled client may go; one that reads must survive the same flood.
    EXPECT_EQ(service->clientNames(), (std::vector<std::string>{"Reader"}));
    EXPECT_TRUE(warnings.contains("does not read its notifications"));
    // A send that waited for the stalled peer would take its whole time-out
    // (seconds); these bounds leave room for a loaded machine only.
    EXPECT_LT(slowestSend, 250'000'000) << "a notification took " << slowestSend << " ns";
    // The gap is in milliseconds, while the send time above is in nanoseconds: one second here, a
    // quarter of a second there.
    EXPECT_LT(longestGap, 1000) << "the main loop stalled for " << longestGap << " ms";
    std::printf(
        "[ measured ] %zu notifications until the drop; slowest send %.3f ms; longest "
        "main-loop gap %lld ms\n",
        sent, slowestSend / 1e6, static_cast<long long>(longestGap));

    // The reader heard them all, and still gets answers.
    EXPECT_TRUE(waitUntil([&] { return reader->notifications.size() == sent + 1; }, 10));
    EXPECT_EQ(reader->port->request(kMsgGetEraserMode, std::nullopt, 5).data, encodeInt32(1));
    ::close(stalled);
}

TEST_F(TabletServicePort, PeersOfAnotherUserAndOversizeMessagesAreRefused) {
    test::WarningCapture warnings;
    TabletServiceOptions foreign;
    // Replaces the credentials of every peer with those of another user id, as the test cannot
    // connect as another user.
    foreign.credentials = [](int) {
        return std::optional<PeerCredentials>(PeerCredentials{77, currentUserId() + 1, 0});
    };
    start(foreign);
    auto c = connect();
    // The connection itself succeeds, and the refusal shows as a failed request.
    EXPECT_EQ(c->port->request(kMsgGetDeviceCount, std::nullopt, 1).status,
              ServiceAnswer::Status::Failed);
    EXPECT_TRUE(warnings.contains("refused a peer of user"));
    EXPECT_EQ(service->openConnections(), 0u);
    // The rule by itself: the same user passes, another user does not, and neither does a peer
    // whose credentials could not be read.
    EXPECT_FALSE(isTrustedPeer(PeerCredentials{1, currentUserId() + 1, 0}, currentUserId()));
    EXPECT_FALSE(isTrustedPeer(std::nullopt, currentUserId()));
    EXPECT_TRUE(isTrustedPeer(PeerCredentials{1, currentUserId(), 0}, currentUserId()));

    start();
    // Our own client does not even send it.
    c = connect();
    EXPECT_EQ(
        c->port->request(kMsgSetDeviceSettings, Bytes(kMaxServiceMessageBytes + 1, 'x'), 5).status,
        ServiceAnswer::Status::Failed);
    EXPECT_TRUE(warnings.contains("not sending"));
    c.reset();
    // Waits for none to be open, so the one counted below is surely the bare connection.
    ASSERT_TRUE(waitUntil([&] { return service->openConnections() == 0; }, 5));

    // Another program's frame announcing more is refused before its body.
    warnings.clear();
    const int raw = connectToLocalMessagePath(path, {}, nullptr);
    ASSERT_GE(raw, 0);
    ASSERT_TRUE(waitUntil([&] { return service->openConnections() == 1; }, 5));
    // One more than the largest payload together with its header, so this is the smallest length
    // that is too long.
    const uint32_t length = kMaxServiceMessageBytes + kServiceMessageHeaderBytes + 1;
    // The frame's length goes out with its highest byte first: 0x00012345 would be 00 01 23 45.
    const uint8_t header[4] = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8),
                               uint8_t(length)};
    // Only the four length bytes are sent. The connection closes although no body follows, so the
    // refusal rests on the announced length and nothing is collected first.
    ASSERT_EQ(::write(raw, header, 4), 4);
    EXPECT_TRUE(waitUntil([&] { return service->openConnections() == 0; }, 5));
    EXPECT_TRUE(warnings.contains("refused a message of"));
    ::close(raw);
    EXPECT_TRUE(devices.settingsSeen.empty());
}

TEST_F(TabletServicePort, DebugLevelGatesTheDiagnosticLines) {
    struct Case {
        int32_t level;
        std::vector<std::string> expected;
    };
    // Levels 0 and 1 print nothing. Level 2 prints the events, and level 3 adds the client's name
    // to each. A refused name is printed escaped, with the slash as %2F and the space as %20, so
    // it cannot upset the output.
    const Case cases[] = {
        {0, {}},
        {1, {}},
        {2,
         {"Create Remote CFMessagePort : Client Port\n", "Unknown Message received\n",
          "Can't create Remote CFMessagePort : Client Port\n"}},
        {3,
         {"Create Remote CFMessagePort : Client Port\n", "Glimmerbar.7\n",
          "Unknown Message received\n", "Can't create Remote CFMessagePort : Client Port\n",
          "no%2Fsuch%20name\n"}},
    };
    for (const auto& k : cases) {
        diagnostics.setDebugLevel(k.level);
        lines.clear();
        auto c = connect();
        ASSERT_TRUE(c->port->registerClient("Glimmerbar.7", 5));
        (void)c->port->request(5, Bytes{1}, 5);
        (void)c->port->request(5, std::nullopt, 5);  // prints nothing at any level
        (void)c->port->request(kMsgGetDeviceInfo, std::nullopt, 5);
        (void)c->port->registerClient("no/such name", 5);
        // The order counts too: registration, unknown message, then the refused name. The request
        // for information without a payload adds no line.
        EXPECT_EQ(lines, k.expected) << "DebugLevel " << k.level;
        c.reset();
        // From level 2 on, a registered client that leaves prints a line as well. Waiting here
        // keeps it out of the next row, which clears the lines when it starts.
        ASSERT_TRUE(waitUntil([&] { return service->openConnections() == 0; }, 5));
    }
}

TEST_F(TabletServicePort, RegistrationsAreBoundedPerConnectionAndPerUser) {
    TabletServiceOptions options;
    // The two bounds are tested apart: A meets its own limit of 2 while the list still has room,
    // and B meets the list's limit of 3 with only one registration of its own.
    options.maxRegistrationsPerConnection = 2;
    options.maxClientsPerUser = 3;
    start(options);
    auto a = connect();
    auto b = connect();
    test::WarningCapture warnings;
    struct Step {
        // Plain pointers into the clients below, so the steps must not be used once a client has
        // been reset.
        Client* client;
        const char* name;
        bool listed;
        const char* warning;
    };
    // The same name may be listed twice. The limits count registrations, not different names.
    const Step steps[] = {
        {a.get(), "A", true, nullptr},
        {a.get(), "A", true, nullptr},
        {a.get(), "A", false, "the connection has registered 2 times already"},
        {b.get(), "B", true, nullptr},
        {b.get(), "B", false, " clients listed already"},
    };
    for (const auto& s : steps) {
        warnings.clear();
        const auto answer =
            s.client->port->request(kMsgRegisterClient, *encodeAsciiString(s.name), 5);
        ASSERT_TRUE(answer.ok()) << s.name;
        // A refusal is answered with 8 zero bytes, so any other reply means that the client was
        // listed.
        EXPECT_EQ(answer.data != Bytes(8, 0), s.listed) << s.name;
        if (s.warning) {
            EXPECT_EQ(warnings.count(s.warning), 1u) << s.name;
        } else {
            // A registration within the bounds must not write a warning.
            EXPECT_TRUE(warnings.lines().empty()) << s.name;
        }
    }
    EXPECT_EQ(service->clientNames(), (std::vector<std::string>{"A", "A", "B"}));
    // A refused registration hears nothing: one notification per listing.
    EXPECT_TRUE(waitUntil([&] { return b->notifications.size() == 1; }, 5));
    EXPECT_EQ(a->notifications.size(), 2u);

    // A client that leaves gives its places back.
    a.reset();
    ASSERT_TRUE(waitUntil([&] { return service->clientNames().size() == 1; }, 5));
    // A's departure frees two of the three places, and B has used one of its two, so its second
    // registration now fits.
    EXPECT_TRUE(b->port->registerClient("B", 5));
    EXPECT_EQ(service->clientNames(), (std::vector<std::string>{"B", "B"}));
}

TEST_F(TabletServicePort, OneProcessHoldsABoundedShareOfTheConnections) {
    TabletServiceOptions options;
    // All clients here are opened by the test's own process, so they count against one share.
    options.maxConnectionsPerProcess = 2;
    start(options);
    test::WarningCapture warnings;
    auto a = connect();
    auto b = connect();
    ASSERT_TRUE(a->port->registerClient("A", 5));
    ASSERT_TRUE(b->port->registerClient("B", 5));
    auto c = connect();
    // The third connection opens at the socket but is then turned away, so the request on it
    // fails.
    EXPECT_EQ(c->port->request(kMsgGetDeviceCount, std::nullopt, 5).status,
              ServiceAnswer::Status::Failed);
    EXPECT_TRUE(warnings.contains("it has 2 connections already"));
    // The refused connection is not counted, and the two already open keep their places.
    EXPECT_EQ(service->openConnections(), 2u);

    a.reset();
    // The place is free only once the service has noticed that A left. Connecting before that
    // could be refused again.
    ASSERT_TRUE(waitUntil([&] { return service->openConnections() == 1; }, 5));
    c = connect();
    EXPECT_EQ(c->port->request(kMsgGetDeviceCount, std::nullopt, 5).data, encodeInt32(2));
}

TEST_F(TabletServicePort, AnIdleConnectionIsClosedUnlessItListens) {
    TabletServiceOptions options;
    options.idleSeconds = 0.3;
    start(options);
    test::WarningCapture warnings;
    // The three clients differ in what keeps them connected: nothing, a registration, or steady
    // requests.
    auto idle = connect();
    std::string why;
    idle->port->setDisconnectedHandler([&](const std::string& w) { why = w; });
    auto listening = connect();
    ASSERT_TRUE(listening->port->registerClient("Glimmerbar.3", 5));
    auto asking = connect();

    // The asking one keeps asking past the idle time; the idle one goes.
    QElapsedTimer clock;
    clock.start();
    // Ends when the idle client is cut off. The 5000 ms limit keeps a service that never does so
    // from holding the test.
    while (idle->port->isConnected() && clock.elapsed() < 5000) {
        EXPECT_EQ(asking->port->request(kMsgGetEraserMode, std::nullopt, 5).data, encodeInt32(1));
        // A pause of 50 ms between requests is far below the 300 ms allowed, so the asking client
        // is not idle at any point.
        waitKeepingLoop(0.05);
    }
    EXPECT_FALSE(idle->port->isConnected());
    // The clock starts after the idle client has connected, so it can show a little less than 300
    // ms at the closing; 250 leaves room for that.
    EXPECT_GE(clock.elapsed(), 250) << "closed before its time";
    EXPECT_EQ(why, "the peer left");
    // Just one warning so far, so neither of the other two was cut off in the meantime.
    EXPECT_EQ(warnings.count("asked nothing for 300 ms"), 1u);

    // Once the asking one falls silent it goes as well; the registered one
    // stays and hears on.
    EXPECT_TRUE(waitUntil([&] { return !asking->port->isConnected(); }, 5));
    EXPECT_TRUE(listening->port->isConnected());
    service->NotifyClients(std::nullopt, kNotifyEraserModeChanged);
    // The first of the two came with the registration, the second is the one just sent.
    EXPECT_TRUE(waitUntil([&] { return listening->notifications.size() == 2; }, 5));
}

TEST_F(TabletServicePort, WhatOneClientMakesTheServiceLogIsHeldToItsShare) {
    TabletServiceOptions options;
    // Five lines in each half second, small enough for the loop below to pass the share within one
    // window.
    options.logLinesPerWindow = 5;
    options.logWindowSeconds = 0.5;
    start(options);
    test::WarningCapture warnings;
    auto c = connect();
    // Each request is still answered as usual: the limit holds back log lines and not the service
    // itself.
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(c->port->request(5, Bytes{1}, 5).status, ServiceAnswer::Status::NoReply);
    // The first five of the 50 lines are written, and the other 45 are counted instead.
    EXPECT_EQ(warnings.count("ignored message 5"), 5u);

    // When the window ends, one line counts what was left out, naming us.
    ASSERT_TRUE(waitUntil([&] { return warnings.contains("left out"); }, 5));
    // The time is matched loosely because it depends on the run. The process named is this one, as
    // the client lives in the test itself.
    const std::regex counted("TabletService: left out 45 lines about process " +
                             std::to_string(::getpid()) + " in the last [0-9.]+ s");
    size_t counts = 0;
    for (const auto& line : warnings.lines()) counts += std::regex_search(line, counted);
    // The left-out lines are summed up once for the window, so the summary cannot become a flood
    // of its own.
    EXPECT_EQ(counts, 1u) << "no line counts the 45 left out";

    // A new window writes again.
    EXPECT_EQ(c->port->request(5, Bytes{1}, 5).status, ServiceAnswer::Status::NoReply);
    // Five from the first window and one from the new one: the count starts afresh when a window
    // ends.
    EXPECT_EQ(warnings.count("ignored message 5"), 6u);
}

}  // namespace
}  // namespace sx
