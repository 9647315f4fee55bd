// The room's hub wrapper: which stored server addresses give a hub, and
// what reaches the view model: every connection id, the first and each one
// after a reconnect, messages, and closes only when they carry an error.

#include <gtest/gtest.h>

#include <QJsonArray>

#include <memory>
#include <string>
#include <vector>

#include "app/cloudboard/SignalRWrapper/SignalRWrapper.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "platform/MainLoop.h"
#include "platform/SettingsDomain.h"
#include "tests/support/TestSignalRHub.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

using namespace std::chrono_literals;

// Turns each callback into one line of text, in order of arrival, so that a test can compare a
// whole course of events at once. The waits count these lines, so a callback that added two of
// them would upset the numbers.
class WrapperRecorder : public SignalRWrapperDelegate {
public:
    std::vector<std::string> events;
    void signalRWrapperPassWithConnectionID(const std::string& id) override {
        events.push_back("id " + id);
    }
    void signalRWrapperReceiveWithMessage(const std::string& message,
                                          const std::string& user) override {
        events.push_back("message " + message + " " + user);
    }
    void signalRWrapperFailToOpenWithError(const Error& error) override {
        events.push_back("fail " + std::to_string(error.code));
    }
    void signalRWrapperDidCloseWithError(const Error& error) override {
        events.push_back("close " + std::to_string(error.code));
    }
    // The error is left out on purpose of the comparison: the tests check only that and when a
    // reconnect is announced.
    void signalRWrapperWillReconnectWithError(const Error&) override {
        events.push_back("willReconnect");
    }
    void signalRWrapperDidReconnect() override { events.push_back("reconnected"); }
};

class SignalRWrapperTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty settings domain before and after each test keeps a stored server address from
        // reaching another test.
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }
    void TearDown() override {
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }
    static hub::HubConnectionOptions fast() {
        hub::HubConnectionOptions options;
        // The first retry comes at once and the later ones within fractions of a second, so a
        // reconnect fits well inside the 5 second waits of the tests.
        options.reconnectDelays = {0ms, 20ms, 100ms, 300ms};
        options.stepTimeout = 3s;
        return options;
    }
};

TEST_F(SignalRWrapperTest, TheHubIsTheStoredServerPlusChathub) {
    // The second row shows that a final slash isn't doubled. The last two show that the address is
    // still put together when no connection is made for it, so a well-formed hubAddress() doesn't
    // mean that there is a hub.
    struct Case {
        const char* server;
        const char* hub;
        bool connection;
    } cases[] = {
        {"https://cb.example.com", "https://cb.example.com/chathub", true},
        {"https://cb.example.com/", "https://cb.example.com/chathub", true},
        {"http://127.0.0.1:5000", "http://127.0.0.1:5000/chathub", true},
        // Plain http leaves the machine only over TLS.
        {"http://cb.example.com", "http://cb.example.com/chathub", false},
        {"not an address", "not an address/chathub", false},
    };
    for (const auto& c : cases) {
        // Stored first, because both hubAddress() and the wrapper without arguments work from this
        // setting.
        ASSERT_TRUE(PreferenceController::setConnectURLLink(std::string(c.server)));
        EXPECT_EQ(SignalRWrapper::hubAddress(), c.hub) << c.server;
        // Set up before the wrapper, as the warning is expected from its construction. A new
        // capture for each row keeps one row's warning out of the next.
        test::WarningCapture warnings;
        SignalRWrapper wrapper;
        EXPECT_EQ(wrapper.hasConnection(), c.connection) << c.server;
        EXPECT_EQ(warnings.contains("no hub connection"), !c.connection) << c.server;
        // Without a connection, starting is harmless and nothing ever comes.
        WrapperRecorder recorder;
        wrapper.setDelegate(&recorder);
        // Only rows without a connection are started; starting the others would try to reach their
        // servers.
        if (!c.connection) {
            wrapper.start();
            wrapper.stop();
            EXPECT_TRUE(recorder.events.empty());
        }
    }
}

TEST_F(SignalRWrapperTest, EveryConnectionIdReachesTheDelegateReconnectsIncluded) {
    test::TestSignalRHub hub;
    ASSERT_TRUE(hub.start());
    // Declared before the wrapper and so destroyed after it, which keeps the delegate valid for
    // the wrapper's whole life.
    WrapperRecorder recorder;
    // Given the address directly, the wrapper doesn't depend on the stored server.
    SignalRWrapper wrapper(hub.hubUrl().toString().toStdString(), fast());
    // Set before start(), or the first connection ID could pass with nobody to receive it.
    wrapper.setDelegate(&recorder);
    wrapper.start();
    ASSERT_TRUE(waitUntil([&] { return recorder.events.size() == 1; }, 5));

    hub.sendInvocation(QStringLiteral("ReceiveMessage"),
                       QJsonArray{QStringLiteral("hi"), QStringLiteral("bo")});
    ASSERT_TRUE(waitUntil([&] { return recorder.events.size() == 2; }, 5));
    // A close that allows a reconnect. It adds three events to the two already there: the
    // announcement, the new ID and the completed reconnect.
    hub.closeAll(QStringLiteral("restart"), true);
    ASSERT_TRUE(waitUntil([&] { return recorder.events.size() == 5; }, 5));
    ASSERT_EQ(hub.issuedConnectionIds().size(), 2u);
    const std::string first = hub.issuedConnectionIds()[0].toStdString();
    const std::string second = hub.issuedConnectionIds()[1].toStdString();
    // The order is part of the check: the new ID is delivered before "reconnected", so a delegate
    // that acts on the reconnect already has the ID that is valid now.
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"id " + first, "message hi bo", "willReconnect",
                                        "id " + second, "reconnected"}));

    // A clean close is no failure; a close with an error is.
    hub.closeAll(std::nullopt, false);
    // Nothing is expected, so there is no event to wait for; the pause gives a wrongly reported
    // close time to appear.
    waitKeepingLoop(0.2);
    EXPECT_EQ(recorder.events.size(), 5u);
    // The same wrapper can be stopped and started again with its delegate kept. The new connection
    // brings its ID as the sixth event.
    wrapper.stop();
    wrapper.start();
    ASSERT_TRUE(waitUntil([&] { return recorder.events.size() == 6; }, 5));
    // This close carries an error and allows no reconnect, so the seventh event is the close
    // itself and not "willReconnect".
    hub.closeAll(QStringLiteral("bye"), false);
    ASSERT_TRUE(waitUntil([&] { return recorder.events.size() == 7; }, 5));
    EXPECT_EQ(recorder.events.back(),
              "close " + std::to_string(int64_t(hub::HubErrorCode::ServerClosed)));
}

TEST_F(SignalRWrapperTest, FailingToOpenIsReported) {
    test::TestSignalRHub hub;
    ASSERT_TRUE(hub.start());
    // Has to be set before start(), so that the very first handshake is turned down.
    hub.setHandshakeError(QStringLiteral("no"));
    WrapperRecorder recorder;
    SignalRWrapper wrapper(hub.hubUrl().toString().toStdString(), fast());
    wrapper.setDelegate(&recorder);
    wrapper.start();
    ASSERT_TRUE(waitUntil([&] { return !recorder.events.empty(); }, 5));
    // The whole list is compared: a failed opening gives one event, with no connection ID before
    // it and no close beside it.
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{
                  "fail " + std::to_string(int64_t(hub::HubErrorCode::HandshakeFailed))}));
}

}  // namespace
}  // namespace sx
