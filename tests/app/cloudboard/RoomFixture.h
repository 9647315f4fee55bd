/*
 * Sets up a room controller whose surroundings a test can script and read back. Building the
 * fixture swaps the process-wide settings, secret store, alert presenter and usage server, starts
 * the hub and stores its address and an account; make() then builds a controller wired to the
 * fixture's own members. What the controller does afterwards lands in the recorders, in the hub's
 * wire log and in the request fake, where tests read it. The controller has to go before the
 * shared pieces are put back, and the destructor keeps that order.
 */
#pragma once
// A room window over the local test hub, with the server requests, the shell,
// the alerts, the centre message and the browser replaced by recorders.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/cloudboard/SXCloudBoardWorkingWindowController/SXCloudBoardWorkingWindowController.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXMatomoController/VXMatomoController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/shell/AlertController/AlertController.h"
#include "platform/MainLoop.h"
#include "platform/SettingsDomain.h"
#include "tests/support/FakeRoomRequests.h"
#include "tests/support/MemorySecretStore.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TestSignalRHub.h"

namespace sx::test {

// Actions are appended to one list in the order they arrive, so a test can compare whole
// sequences. The public flags are the answers given to the controller's questions; the recorded
// calls do not change them, so hideNotes leaves notesHidden as the test set it.
class RecordingRoomShell : public SXCloudBoardWorkingWindowShell {
public:
    std::vector<std::string> calls;
    std::function<void()> screenshotReady;
    bool recording = false;
    bool settingsOpen = false;
    uint64_t visibleNotes = 0;
    bool notesHidden = true;

    void requestScreenshotFromCloudBoard(std::function<void()> ready) override {
        calls.push_back("screenshot");
        // The callback is kept and not run, so a test can take the window away first and then call
        // screenshotReady itself.
        screenshotReady = std::move(ready);
    }
    bool isRecordingOrPaused() const override { return recording; }
    bool isRecordSettingsOpen() const override { return settingsOpen; }
    void startOrStopVideoRecording() override { calls.push_back("stopRecording"); }
    void closeVideoRecordRelatedWindow() override { calls.push_back("closeRecordWindows"); }
    bool checkRecordingPermissions() override { return true; }
    void requestVideoRecordFlow() override { calls.push_back("recordFlow"); }
    void openCloudBoardInvitedWindowWithNotChangePassword(bool notChange) override {
        // The argument becomes part of the entry, so the two kinds of invitation are counted
        // apart.
        calls.push_back(notChange ? "invite(notChange)" : "invite");
    }
    void runAccountLoginWindow() override { calls.push_back("accountLogin"); }
    void cloudBoardWorkingWindowDidClose() override { calls.push_back("didClose"); }
    uint64_t postItNoteWindowVisibleCount() const override { return visibleNotes; }
    bool isHideWindows() const override { return notesHidden; }
    void setHideMemoMode(bool hide) override { calls.push_back(hide ? "hideMemo" : "showMemo"); }
    void showNotesExceptVideo() override { calls.push_back("showNotes"); }
    void hideNoteWindows() override { calls.push_back("hideNotes"); }

    size_t count(const std::string& call) const {
        // Whole entries are compared: counting "invite" does not include "invite(notChange)".
        return size_t(std::count(calls.begin(), calls.end(), call));
    }
};

// Builds the body through the JSON classes, so quotes or backslashes in the message are escaped
// properly.
inline std::string scriptMessage(const std::string& action, const std::string& message) {
    QJsonObject object{{QStringLiteral("action"), QString::fromStdString(action)},
                       {QStringLiteral("message"), QString::fromStdString(message)}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

class RoomFixture {
public:
    static constexpr const char* kAccountID = "account-7";

    RoomFixture() {
        // A fresh settings domain comes first, because the preferences written further down must
        // not land in one that an earlier test used.
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        // The account token is a secret: kept here, not in the session's
        // keyring, which tests running beside this one write too.
        PreferenceController::setSecretStoreForTesting(std::make_shared<MemorySecretStore>());
        presenter = std::make_shared<ScriptedAlertPresenter>();
        AlertController::setPresenterForTesting(presenter);
        // Usage events go to a port where nobody listens.
        VXMatomoController::setTestServerWithAddress("http://127.0.0.1:9/", 0);
        // The hub starts before its address is stored as the server link. The result is only kept,
        // since a fatal assertion cannot be used in a constructor; the test class checks it in
        // SetUp.
        hubStarted = hub.start();
        (void)PreferenceController::setConnectURLLink(hub.baseUrl().toString().toStdString());
        (void)PreferenceController::setCloudBoardAccountID(std::string(kAccountID));
    }
    ~RoomFixture() {
        // The controller goes while the presenter and stores it was given are still in place;
        // resetting those first would leave its closing work to talk to the wrong ones.
        controller.reset();
        AlertController::setPresenterForTesting(nullptr);
        VXMatomoController::setTestServerWithAddress("", 0);
        PreferenceController::setSecretStoreForTesting(nullptr);
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }

    // A controller for the room, not yet shown. pageURL empty: no page.
    SXCloudBoardWorkingWindowController& make(const std::string& roomID,
                                              const std::string& pageURL = {}) {
        SXCloudBoardWorkingWindowController::Services services;
        services.requests = requests;
        // A plain pointer: the shell is a member of the fixture and outlives the controller, which
        // the destructor resets first.
        services.shell = &shell;
        // The address is copied into the factory as text, so making a connection later does not
        // have to reach back into the hub object.
        const std::string hubAddress = hub.hubUrl().toString().toStdString();
        services.makeSignalR = [hubAddress] {
            hub::HubConnectionOptions options;
            // Short delays let a dropped connection come back well within the waits of the tests.
            options.reconnectDelays = {std::chrono::milliseconds(0), std::chrono::milliseconds(30),
                                       std::chrono::milliseconds(100)};
            return std::make_unique<SignalRWrapper>(hubAddress, options);
        };
        services.showCenterMessage = [this](const std::string& text) {
            centreMessages.push_back(text);
        };
        services.openInBrowser = [this](const QUrl& url) { browserOpened.push_back(url); };
        // A second call replaces the earlier controller, so a reference returned before is dead
        // from then on. The same holds after controller.reset().
        controller = std::make_unique<SXCloudBoardWorkingWindowController>(std::move(services));
        controller->setCurRoomID(roomID);
        controller->setCloudBoardURL(pageURL);
        return *controller;
    }

    // The room's first hub socket ended as a goodbye the server can tell
    // from a lost connection: the close message, then the close frame, and
    // TCP held until the hub had answered it.
    ::testing::AssertionResult hubSaidGoodbye() {
        // Either side ending the socket stops the wait; which side it was, and in what order, is
        // judged afterwards from the log.
        const auto ended = [this] {
            for (const auto& event : hub.wire())
                if (event.connection == 0 && (event.kind == WireEvent::Kind::ClientEnded ||
                                              event.kind == WireEvent::Kind::HubEnded))
                    return true;
            return false;
        };
        if (!waitUntil(ended, 6)) return ::testing::AssertionFailure() << "the socket stays";
        std::vector<std::string> wire;
        for (const auto& event : hub.wire())
            if (event.connection == 0) wire.push_back(event.describe().toStdString());
        // Only the tail of the log is compared, as the traffic before it differs between tests.
        // The last entry must be the hub's own end: a client that dropped TCP early would leave a
        // different one there.
        const std::vector<std::string> goodbye{R"(in text {"type":7})", "in close 1000",
                                               "out close 1000", "hub ended"};
        // The size is checked first because stepping back four entries in a shorter log would
        // leave the vector.
        if (wire.size() >= goodbye.size() &&
            std::equal(goodbye.begin(), goodbye.end(), wire.end() - goodbye.size()))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the wire ends " << ::testing::PrintToString(wire);
    }

    TestSignalRHub hub;
    bool hubStarted = false;
    std::shared_ptr<FakeRoomRequests> requests = std::make_shared<FakeRoomRequests>();
    RecordingRoomShell shell;
    std::shared_ptr<ScriptedAlertPresenter> presenter;
    std::vector<std::string> centreMessages;
    std::vector<QUrl> browserOpened;
    std::unique_ptr<SXCloudBoardWorkingWindowController> controller;
};

}  // namespace sx::test
