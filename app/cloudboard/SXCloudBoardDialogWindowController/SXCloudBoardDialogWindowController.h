#pragma once
// The one-time notice before the invitation window: a message, a check box
// that stops it from showing again, and one button that stores the answer
// and closes the notice. Main thread only; closing it in any way ends its
// modal run, and only the button stores the check box's answer.

#include "app/cloudboard/SXCloudBoardEntryWindowController/CloudBoardWindow.h"

class QCheckBox;
class QLabel;

namespace sx {

class SXButton1;

class SXCloudBoardDialogWindowController final : public CloudBoardWindow<CloudBoardDialogWindow> {
public:
    explicit SXCloudBoardDialogWindowController(ModalRunner& runner = ModalRunner::shared());
    ~SXCloudBoardDialogWindowController() override;

    void onClickKnowButton();

    QLabel* messageLabel() const { return message_; }
    QCheckBox* checkBox() const { return checkBox_; }
    SXButton1* knowButton() const { return knowButton_; }

private:
    QLabel* message_ = nullptr;
    QCheckBox* checkBox_ = nullptr;
    SXButton1* knowButton_ = nullptr;
};

}  // namespace sx
