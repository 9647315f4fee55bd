#pragma once
// What the cloud board's offscreen tests share: a fresh preference domain
// and keyring, one test screen, scripted alerts, the fake requests and a
// shell delegate that records what the cloud board asks of the shell.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/cloudboard/SXCloudBoardService/SXCloudBoardService.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/shell/AlertController/AlertController.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/SettingsDomain.h"
#include "tests/support/FakeCloudBoardRequests.h"
#include "tests/support/MemorySecretStore.h"
#include "tests/support/ScriptedAlertPresenter.h"

namespace sx::test {

// Records every call as a word; the questions answer from its fields.
class RecordingShell final : public SXCloudBoardShellDelegate {
public:
    // The defaults describe a shell with nothing in the way and every permission given, so a test
    // sets only the fields that make its case differ.
    bool recording = false;
    bool paused = false;
    bool settingsOpen = false;
    bool cameraRunning = false;
    bool cameraPermission = true;
    bool microphonePermission = true;
    bool noticeLetsInvitationFollow = true;
    // Kept in call order, because tests compare the whole list. The const questions above the
    // actions add nothing to it.
    std::vector<std::string> actions;
    // Not owned; it holds the delegate of the latest password window request, or null if there was
    // none.
    CloudBoardPasswordWindowDelegate* passwordDelegate = nullptr;

    bool isRecording() const override { return recording; }
    bool isPauseRecording() const override { return paused; }
    bool videoRecordSettingsWindowIsOpen() const override { return settingsOpen; }
    bool cameraWindowIsRunning() const override { return cameraRunning; }
    // The word is the same whether the call would start or stop a recording, and the recording and
    // paused fields stay as the test set them.
    void startOrStopVideoRecording() override { actions.push_back("stopRecording"); }
    void closeVideoRecordRelatedWindow() override { actions.push_back("closeRecordWindows"); }
    void closeCameraWindow() override { actions.push_back("closeCamera"); }
    void restoreBoardTypeToNormal() override { actions.push_back("restoreBoard"); }
    void toolbarstateToCursor() override { actions.push_back("cursor"); }
    // The answer is given inside the call, after the word is recorded, so anything the completion
    // asks of the shell lands later in the list.
    void checkCameraPermission(std::function<void(bool)> completion) override {
        actions.push_back("cameraPermission");
        completion(cameraPermission);
    }
    void checkMicrophonePermission(std::function<void(bool)> completion) override {
        actions.push_back("microphonePermission");
        completion(microphonePermission);
    }
    void setMainToolbarHidden(bool hidden) override {
        actions.push_back(hidden ? "hideToolbar" : "showToolbar");
    }
    void hideNoteWindows() override { actions.push_back("hideNotes"); }
    void showNoteWindowsButVideo() override { actions.push_back("showNotes"); }
    void openCloudEntryBoardWindowWithAssignRoomID(const std::string& roomID) override {
        actions.push_back("entry:" + roomID);
    }
    void openCloudBoardAccountWindowWithCompletion(std::function<void()> completion) override {
        actions.push_back("account");
        // The account window counts as finished at once, so the step that follows a login runs
        // without further input.
        if (completion) completion();
    }
    void openCloudBoardEnterWindow() override { actions.push_back("enter"); }
    void openEnterExistedCloudBoardWindowForDefaultRoomID(const std::string& roomID) override {
        actions.push_back("enterExisted:" + roomID);
    }
    void openCloudBoardPasswordWindowWithDelegate(
        CloudBoardPasswordWindowDelegate* delegate) override {
        passwordDelegate = delegate;
        actions.push_back("password");
    }
    void openCloudBoardInvitedWindowWithNotChangePassword(bool notChange) override {
        actions.push_back(notChange ? "invited:fixed" : "invited:changeable");
    }
    bool canOpenNextWindowAfterOpenCloudBoardInvitedMsgWindow() override {
        actions.push_back("notice");
        return noticeLetsInvitationFollow;
    }
    void openCloudBoardWorkingWindowWithURL(const std::string& url) override {
        actions.push_back("room:" + url);
    }
    void openDownloadPage(const std::string& address) override {
        actions.push_back("download:" + address);
    }

    // Matches the whole word, not a beginning: did("entry:") is true for an empty room ID but
    // false after "entry:room-7".
    bool did(const std::string& action) const {
        return std::find(actions.begin(), actions.end(), action) != actions.end();
    }
};

class CloudBoardFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The domain must be in place before the preference setters below run, since they write
        // into the shared one.
        domain = std::make_shared<SettingsDomain>();
        VXSettingsController::setSharedDomainForTesting(domain);
        secrets = std::make_shared<MemorySecretStore>();
        PreferenceController::setSecretStoreForTesting(secrets);
        ASSERT_TRUE(PreferenceController::setCloudBoardMinimumAPIVersion("2.0.0"));
        // Tool 2 and board 0 are a state in which the gate finds nothing to ask about; conflict
        // tests change one or both.
        ASSERT_TRUE(PreferenceController::setToolState(2));
        ASSERT_TRUE(PreferenceController::setNowUseBoardType(0));
        ASSERT_TRUE(PreferenceController::setContinueInsertingPolygon(true));
        ScreenInfo s;
        s.name = "test";
        s.frame = s.visibleFrame = Rect(0, 0, 1440, 900);
        s.depth = 24;
        s.primary = true;
        Screens::shared().setScreensForTesting({s});
        presenter = std::make_shared<ScriptedAlertPresenter>();
        AlertController::setPresenterForTesting(presenter);
        requests = std::make_shared<FakeCloudBoardRequests>();
        service.setRequests(requests);
        service.setShellDelegate(&shell);
    }
    void TearDown() override {
        // Alerts still in the queue need the scripted presenter, so it is removed only after they
        // have gone or 2 seconds have passed.
        waitUntil([] { return AlertController::sharedController().alerts().empty(); }, 2);
        AlertController::setPresenterForTesting(nullptr);
        Screens::shared().clearScreensForTesting();
        PreferenceController::setSecretStoreForTesting(nullptr);
        // A new empty domain takes the place of the test's own, so values written here do not
        // reach later tests.
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }

    // Waits for the plain alerts queued so far to be shown.
    std::vector<std::string> shownAfterQueue() {
        waitUntil([] { return AlertController::sharedController().alerts().empty(); }, 5);
        return presenter->shownMessages();
    }

    std::shared_ptr<SettingsDomain> domain;
    std::shared_ptr<MemorySecretStore> secrets;
    std::shared_ptr<ScriptedAlertPresenter> presenter;
    std::shared_ptr<FakeCloudBoardRequests> requests;
    // The service gets this object's address. Members are destroyed in reverse order, so the
    // service, declared after the shell, goes first and the pointer stays valid for its whole
    // life.
    RecordingShell shell;
    SXCloudBoardService service;
};

}  // namespace sx::test
