#pragma once
// The enter-existing-room window: any room by its ID. The user's own room
// is entered as its owner (the owner chain, then Enter); any other room as
// a guest (Vertify, then Join, through the password prompt when the room
// has a password). The window is the prompt's delegate.
//
// Rules:
// - Main thread only; request answers come back to it.
// - An empty name or room ID shows its red reminder and sends nothing. The
//   name is cut to 50 characters as in the owner's start window; it is
//   stored only when entering another's room.
// - Every failure is a plain alert with the error's user text, except in
//   the password prompt, which shows it in its reminder. A reply without a
//   room page address is error 1 "Operation Failed": shown, never silent.
// - Just before the room window opens, the typed room ID is stored as the
//   last entered room.

#include <optional>
#include <string>

#include "app/cloudboard/SXCloudBoardEntryWindowController/CloudBoardWindow.h"
#include "app/cloudboard/SXCloudBoardPasswordWindowController/SXCloudBoardPasswordWindowController.h"

class QLabel;
class QLineEdit;

namespace sx {

class SXButton1;
class SXCloudBoardService;
class SwitchButton;

class SXEnterExistedCloudBoardWindowController final
    : public CloudBoardWindow<CloudBoardDialogWindow>,
      public SXCloudBoardPasswordWindowControllerDelegate {
public:
    explicit SXEnterExistedCloudBoardWindowController(SXCloudBoardService& service,
                                                      ModalRunner& runner = ModalRunner::shared());
    ~SXEnterExistedCloudBoardWindowController() override;

    void setDefaultRoomID(const std::string& roomID) override;

    void onClickEnterBoardButton();
    void onClickCancelButton();

    bool cloudBoardPasswordWindowControllerJoinRoomWithPassword(const std::string& password,
                                                                JoinCompletion completion) override;

    QLineEdit* roomIDField() const { return roomIDField_; }
    QLineEdit* nameField() const { return nameField_; }
    QLabel* roomIDReminder() const { return roomIDReminder_; }
    QLabel* nameReminder() const { return nameReminder_; }
    SwitchButton* videoSwitch() const { return videoSwitch_; }
    SwitchButton* microphoneSwitch() const { return microphoneSwitch_; }
    SXButton1* startButton() const { return startButton_; }
    SXButton1* cancelButton() const { return cancelButton_; }

private:
    void requestJoimRoomWithPassword(const std::optional<std::string>& password);
    void requestOpenCloudWorkingBoardWithURL(const std::string& roomURL);
    void requestShowError(const Error& error);
    std::string roomID() const;
    std::string displayName() const;

    SXCloudBoardService& service_;
    QLineEdit* roomIDField_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    QLabel* roomIDReminder_ = nullptr;
    QLabel* nameReminder_ = nullptr;
    SwitchButton* videoSwitch_ = nullptr;
    SwitchButton* microphoneSwitch_ = nullptr;
    SXButton1* startButton_ = nullptr;
    SXButton1* cancelButton_ = nullptr;
};

}  // namespace sx
