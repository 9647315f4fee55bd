#pragma once
// The room-password prompt: the room's owner set a password, and the user
// types it. The delegate joins with it and answers; success closes the
// prompt, a failure shows its text in the red reminder.
//
// Rules:
// - Main thread only. The field hides what is typed; the typed password is
//   handed to the delegate and never logged or stored.
// - An empty field shows "MLS_PlzEnterPassword" and asks nothing.
// - A delegate that does not answer (none, or not of this protocol) ends
//   the attempt with error 1 "Operation Failed" in the reminder: the user
//   is never left waiting on a prompt that nobody answers.

#include <functional>
#include <string>

#include "app/cloudboard/SXCloudBoardEntryWindowController/CloudBoardWindow.h"

class QLabel;
class QLineEdit;

namespace sx {

class SXButton1;

class SXCloudBoardPasswordWindowControllerDelegate : public CloudBoardPasswordWindowDelegate {
public:
    // The completion runs once, on any thread, with the user's text for a
    // failure.
    using JoinCompletion = std::function<void(bool success, std::string errorMessage)>;
    // Joins with the password; false when this delegate does not join.
    virtual bool cloudBoardPasswordWindowControllerJoinRoomWithPassword(const std::string& password,
                                                                        JoinCompletion completion) {
        (void)password, (void)completion;
        return false;
    }
};

class SXCloudBoardPasswordWindowController final : public CloudBoardWindow<CloudBoardDialogWindow> {
public:
    explicit SXCloudBoardPasswordWindowController(ModalRunner& runner = ModalRunner::shared());
    ~SXCloudBoardPasswordWindowController() override;

    // Not owned; must outlive the prompt or be replaced first.
    void setDelegate(CloudBoardPasswordWindowDelegate* delegate) override { delegate_ = delegate; }

    void onClickEnterBoard();
    void onClickCancelButton();
    std::string inputPassword() const;
    void requestCloseWindow();
    void requestShowMsg(const std::string& text);

    QLineEdit* passwordField() const { return passwordField_; }
    QLabel* reminder() const { return reminder_; }
    SXButton1* enterButton() const { return enterButton_; }
    SXButton1* cancelButton() const { return cancelButton_; }

private:
    CloudBoardPasswordWindowDelegate* delegate_ = nullptr;  // not owned
    QLineEdit* passwordField_ = nullptr;
    QLabel* reminder_ = nullptr;
    SXButton1* enterButton_ = nullptr;
    SXButton1* cancelButton_ = nullptr;
};

}  // namespace sx
