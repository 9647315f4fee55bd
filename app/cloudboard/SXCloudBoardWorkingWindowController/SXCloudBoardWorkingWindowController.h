#pragma once
// The room window: the server's room page under a 50-point bar of four
// buttons (invite, end or leave, record, show or hide notes). It keeps the
// room's hub through its view model, answers the page's script messages and
// leaves the room with the server's Leave request.
//
// Rules:
// - Main thread only. Results from the hub and the request queue come back
//   on later turns of the main loop.
// - The page and its scripts obey RoomWebPage's rules: only the configured
//   server's host loads, other addresses open in the browser, no new
//   windows, script messages only from the room's own main frame.
// - A failure while the window is on screen hides the page, shows the text
//   and leaves; while the window is ordered out (the screenshot road) the
//   text waits in lastErrorMessages and the last one is acted on when
//   checkErrorDisplayAndLeave comes.
// - Leaving always ends with the window closed. When the server did not
//   confirm the Leave, the user is told with a centre message and the
//   failure is logged.
// - Closing gives the desktop back: board in use 0, then the shell's
//   cloudBoardWorkingWindowDidClose.
// - Room addresses are logged without their query.

#include <QPointer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineView>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/cloudboard/SXCloudBoardWorkingWindowController/RoomWebPage.h"
#include "app/cloudboard/SXCloudBoardWorkingWindowController/SXCloudBoardRoomRequests.h"
#include "app/cloudboard/SXCloudBoardWorkingWindowController/SXCloudBoardWorkingWindowShell.h"
#include "app/cloudboard/SXCloudBoardWorkingWindowController/SXCloudBoardWorkingWindowViewModel.h"
#include "app/shell/Buttons/SXBadgeButton.h"
#include "app/shell/Buttons/SXButton1.h"
#include "app/shell/MainWindowCoordinator/CoordinatorWindowFactories.h"
#include "platform/NotificationCenter.h"

namespace sx {

// The top-level window; closing it by any road runs the controller's
// windowWillClose once.
class SXCloudBoardWorkingWindow : public QWidget {
public:
    explicit SXCloudBoardWorkingWindow(std::function<void()> willClose);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<void()> willClose_;
};

class SXCloudBoardWorkingWindowController final
    : public CloudBoardWorkingWindow,
      private SXCloudBoardWorkingWindowViewModelDelegate {
public:
    struct Services {
        // The server requests; null: the cloud board's request queue.
        std::shared_ptr<SXCloudBoardRoomRequests> requests;
        SXCloudBoardWorkingWindowShell* shell = nullptr;  // not owned; null: do nothing
        // The room's hub; null: the hub of the stored server address.
        std::function<std::unique_ptr<SignalRWrapper>()> makeSignalR;
        // The centre message; null: the program's shared one.
        std::function<void(const std::string& text)> showCenterMessage;
        // The system browser; null: QDesktopServices.
        std::function<void(const QUrl& url)> openInBrowser;
    };

    explicit SXCloudBoardWorkingWindowController(Services services);
    ~SXCloudBoardWorkingWindowController() override;
    SXCloudBoardWorkingWindowController(const SXCloudBoardWorkingWindowController&) = delete;
    SXCloudBoardWorkingWindowController& operator=(const SXCloudBoardWorkingWindowController&) =
        delete;

    // The room page language code of an interface language (VXSystemLanguage).
    static std::string apiLanguage(int language);
    // The page address loaded: the entry flow's address, the shape-drawing
    // parameter when it lacks one, then "&lang=" and the language code.
    static std::string roomPageAddress(const std::string& cloudBoardURL, int language,
                                       bool continueInsertingPolygon);
    // What the user is told when the room page did not load, by the web
    // engine's error: the server not found, no answer in time, refused, an
    // untrusted certificate, no internet..., else the page's error code.
    static std::string roomPageLoadFailureMessage(QWebEngineLoadingInfo::ErrorDomain domain,
                                                  int code);

    // CloudBoardWorkingWindow.
    void setCloudBoardURL(const std::string& url) override { cloudBoardURL_ = url; }
    void setCurRoomID(const std::string& roomID) override { curRoomID_ = roomID; }
    void requestShowPostItNote() override;
    void requestDisconnectAndCloseWindowWithCompletion(std::function<void()> completion) override;
    void enablePostItNoteButton() override;
    void checkErrorDisplayAndLeave() override;
    void showWindow() override;
    void makeKeyAndOrderFront() override;
    void center() override;
    void orderOut() override;
    void close() override;
    bool isVisible() const override;
    Rect frame() const override;
    void setFrameOrigin(Point origin) override;

    const std::string& cloudBoardURL() const { return cloudBoardURL_; }
    const std::string& curRoomID() const { return curRoomID_; }

    // The steps of a room, as the page, the buttons and the coordinator
    // trigger them.
    void windowDidLoad();
    void userContentControllerDidReceiveScriptMessage(const std::string& name,
                                                      const std::string& body);
    void onClickEndMeetingButton();
    void onClickDisplayMeetingInformationButton();
    void onClickVideoRecordButton();
    void onClickShowHidePostItNote();
    void requestSreenshotFlow();
    void requestShowMessageAndFinish(const std::string& message);
    void prepareToLeaveRoom();
    void requestLeaveRoom();
    void requestFinishLeaveRoom(bool leftOnServer);
    void requestOpenAccountLoginWindow();
    void requestCloseWindow();

    // What the window shows, for its tests and the coordinator.
    SXCloudBoardWorkingWindow* window() const { return window_.get(); }
    QWebEngineView* webView() const { return webView_; }
    RoomWebPage* page() const { return page_; }
    SXButton1* invitedButton() const { return invitedButton_; }
    SXButton1* endMeetingButton() const { return endMeetingButton_; }
    SXButton1* screenRecordButton() const { return screenRecordButton_; }
    SXBadgeButton* showHidePostItNoteButton() const { return showHidePostItNoteButton_; }
    SXCloudBoardWorkingWindowViewModel& viewModel() { return *viewModel_; }
    const std::vector<std::string>& lastErrorMessages() const { return lastErrorMessages_; }
    bool isLeaving() const { return leaving_; }

private:
    void cloudBoardWorkingWindowViewModelUpdateSignalRConnectionIDWithError(
        const Error& error) override;
    void cloudBoardWorkingWindowViewModelFailToConnectWithError(const Error& error) override;

    void ensureLoaded();
    void buildBar();
    void buildWebView();
    void windowWillClose();
    void setNotesButtonLook(const char* image, bool enabled);
    void memoCountChanged();
    void togglePostItNoteMode();
    void playVideoRecord();
    SXCloudBoardWorkingWindowShell& shell();

    Services services_;
    SXCloudBoardWorkingWindowShell noShell_;
    std::unique_ptr<SXCloudBoardWorkingWindowViewModel> viewModel_;
    std::unique_ptr<SXCloudBoardWorkingWindow> window_;
    QPointer<QWebEngineView> webView_;   // child of the window
    QPointer<RoomWebPage> page_;         // child of the web view
    QPointer<SXButton1> invitedButton_;  // children of the window
    QPointer<SXButton1> endMeetingButton_;
    QPointer<SXButton1> screenRecordButton_;
    QPointer<SXBadgeButton> showHidePostItNoteButton_;
    std::string cloudBoardURL_;
    std::string curRoomID_;
    std::vector<std::string> lastErrorMessages_;
    // The last failed load's error, as the web engine told it.
    QWebEngineLoadingInfo::ErrorDomain loadErrorDomain_ = QWebEngineLoadingInfo::NoErrorDomain;
    int loadErrorCode_ = 0;
    std::vector<std::function<void()>> afterClose_;
    std::vector<ObserverToken> observers_;
    bool loaded_ = false;
    bool leaving_ = false;
    bool closed_ = false;
    // Results queued to later turns check that the controller still lives.
    std::shared_ptr<SXCloudBoardWorkingWindowController*> self_;
};

}  // namespace sx
