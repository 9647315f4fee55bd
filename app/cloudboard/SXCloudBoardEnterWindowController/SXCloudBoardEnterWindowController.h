#pragma once
// The owner's start window: the user's own room with its ID, password and
// link, a display name and the camera and microphone switches; Start sends
// Enter and opens the room window with the room page address.
//
// Rules:
// - Main thread only; request answers come back to it.
// - An empty name shows the red reminder and sends nothing. A name longer
//   than 50 characters is cut at the next text change (never inside a
//   character); the stored name is the cut one.
// - Each switch click is stored at once.
// - A failed Enter, or a reply without a room page address, is shown as a
//   plain alert (error 1 "Operation Failed" for the latter); the window
//   stays open.

#include <string>

#include "app/cloudboard/SXCloudBoardEntryWindowController/CloudBoardWindow.h"

class QLabel;
class QLineEdit;

namespace sx {

class SXButton1;
class SXCloudBoardService;
class SwitchButton;

class SXCloudBoardEnterWindowController final : public CloudBoardWindow<CloudBoardDialogWindow> {
public:
    explicit SXCloudBoardEnterWindowController(SXCloudBoardService& service,
                                               ModalRunner& runner = ModalRunner::shared());
    ~SXCloudBoardEnterWindowController() override;

    void onClickStartButton();
    void onClickCancelButton();
    void onClickLinkCopyButton();

    QLineEdit* nameField() const { return nameField_; }
    QLabel* nameReminder() const { return nameReminder_; }
    SwitchButton* videoSwitch() const { return videoSwitch_; }
    SwitchButton* microphoneSwitch() const { return microphoneSwitch_; }
    QLabel* roomIDValue() const { return roomIDValue_; }
    QLabel* passwordValue() const { return passwordValue_; }
    QLabel* linkValue() const { return linkValue_; }
    SXButton1* startButton() const { return startButton_; }
    SXButton1* cancelButton() const { return cancelButton_; }
    SXButton1* linkCopyButton() const { return linkCopyButton_; }

private:
    void requestEnterRoomWithURL(const std::string& roomURL);
    void requestShowError(const Error& error);

    SXCloudBoardService& service_;
    QLineEdit* nameField_ = nullptr;
    QLabel* nameReminder_ = nullptr;
    SwitchButton* videoSwitch_ = nullptr;
    SwitchButton* microphoneSwitch_ = nullptr;
    QLabel* roomIDValue_ = nullptr;
    QLabel* passwordValue_ = nullptr;
    QLabel* linkValue_ = nullptr;
    SXButton1* startButton_ = nullptr;
    SXButton1* cancelButton_ = nullptr;
    SXButton1* linkCopyButton_ = nullptr;
};

}  // namespace sx
