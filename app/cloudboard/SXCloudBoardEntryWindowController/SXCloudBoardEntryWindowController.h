#pragma once
// The cloud board's start window: open the own room now, invite others to
// it, or enter an existing room by its ID. Behind the first two stands the
// owner chain (requestPrepareRoomWithCompleteHandler), which makes sure the
// user's own room exists and its login token and password are held.
//
// Rules:
// - Main thread only, except the owner chain's completion (see there).
// - Every request failure is shown as a plain alert with the error's user
//   text; nothing fails silently. While the owner chain runs, the window's
//   busy cover says that the server is awaited and its Cancel stops the
//   requests (no alert follows the user's own cancel).
// - A room link's room (assignRoomID) opens the owner's start window when
//   it is the own room, else the enter-existing window prefilled with it,
//   on the main loop's next turn after the start window shows.
// - Closing the window while canOpenToolBar is set brings the toolbar and
//   the notes (video notes left out) back.

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "app/cloudboard/SXCloudBoardEntryWindowController/CloudBoardWindow.h"
#include "app/cloudboard/SXCloudBoardService/CloudBoardRequests.h"

class QLabel;
class QToolButton;

namespace sx {

class CloudBoardWaiting;
class SXCloudBoardService;

class SXCloudBoardEntryWindowController final : public CloudBoardWindow<CloudBoardEntryWindow> {
public:
    using PrepareCompletion = std::function<void(bool success, std::optional<Error> error)>;

    // The service gives the requests and the shell; it must outlive the window.
    explicit SXCloudBoardEntryWindowController(SXCloudBoardService& service,
                                               ModalRunner& runner = ModalRunner::shared());
    ~SXCloudBoardEntryWindowController() override;

    // The owner chain. Without a stored room: Create (keeps the room ID and
    // share link), GetLoginToken, GetPassword. With one: GetLoginToken,
    // GetPassword; a stored room the server no longer knows (status 404) is
    // forgotten and the chain starts again, once, from the main loop. The
    // completion runs exactly once, on the requests' thread.
    static void requestPrepareRoomWithCompleteHandler(std::shared_ptr<CloudBoardRequests> requests,
                                                      PrepareCompletion completion);

    void setAssignRoomID(const std::string& roomID) override { assignRoomID_ = roomID; }
    const std::string& assignRoomID() const { return assignRoomID_; }
    void setCanOpenToolBar(bool can) override { canOpenToolBar_ = can; }
    bool canOpenToolBar() const { return canOpenToolBar_; }
    void showWindow() override;

    void onClickOpenBoardButton();
    void onClickInviteButton();
    void onClickEnterExitBoardButton();

    QToolButton* openBoardButton() const { return openBoardButton_; }
    QToolButton* inviteButton() const { return inviteButton_; }
    QToolButton* enterExistedButton() const { return enterExistedButton_; }

protected:
    void windowWillClose() override;

private:
    // The busy cover with its Cancel while the owner chain runs.
    void startWaiting();
    void showError(const Error& error);

    SXCloudBoardService& service_;
    std::string assignRoomID_;
    bool canOpenToolBar_ = false;
    bool assignedRoomHandled_ = false;
    QToolButton* openBoardButton_ = nullptr;
    QToolButton* inviteButton_ = nullptr;
    QToolButton* enterExistedButton_ = nullptr;
    std::unique_ptr<CloudBoardWaiting> waiting_;
};

}  // namespace sx
