#pragma once
// The invitation window: the own room's link, ID and password, copied as
// one invitation text, and the password's change (4 to 12 letters and
// digits) or removal.
//
// Rules:
// - Main thread only; SetPassword's answer comes back to it, while the
//   content is busy.
// - The password edit field hides what is typed. The password lives in the
//   keyring only; this window shows the stored one, since handing it to the
//   invited is what the window is for.
// - Without a password (the check box ticked) the invitation text loses
//   its last line, and closing the window removes the room's password on
//   the server first; a failure keeps the window open with an alert.
// - A refused password (the rule) or a failed request is a plain alert; the
//   window stays in the state it was in and the stored password is
//   unchanged.
// - notChangePassword (opened from the room window) hides the password
//   controls, and the password caption too when no password is stored.

#include <optional>
#include <string>

#include "app/cloudboard/SXCloudBoardEntryWindowController/CloudBoardWindow.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace sx {

class SXButton1;
class SXCloudBoardService;

class SXCloudBoardInvitedWindowController final : public CloudBoardWindow<CloudBoardDialogWindow> {
public:
    static constexpr int kWiderForLanguages = 50;

    explicit SXCloudBoardInvitedWindowController(SXCloudBoardService& service,
                                                 ModalRunner& runner = ModalRunner::shared());
    ~SXCloudBoardInvitedWindowController() override;

    void setNotChangePassword(bool notChange) override;
    bool notChangePassword() const { return notChangePassword_; }

    // The template "MLS_InviteYouToCloudBoardMeeting" filled with the link,
    // the room ID and the password part; without a password part the text
    // is cut at its last line break.
    static std::string invitationText(const std::string& link, const std::string& roomID,
                                      const std::string& passwordPart);
    // 4 to 12 characters, each a letter or a decimal digit.
    static bool legalPassord(const std::string& password, Error* error);

    void onClickCopyInformationButton();
    void onClickLinkCopyButton();
    void onClickChangePasswordButton();
    void onClickCancelButton();
    void onClickNotRequirePasswordButton();
    void onClickCloseButton();
    bool isEditingPassword() const;

    QLabel* roomIDValue() const { return roomIDValue_; }
    QLabel* passwordCaption() const { return passwordCaption_; }
    QLabel* passwordValue() const { return passwordValue_; }
    QLabel* linkValue() const { return linkValue_; }
    QLineEdit* passwordField() const { return passwordField_; }
    QCheckBox* noPasswordCheckBox() const { return noPasswordCheckBox_; }
    QPushButton* changePasswordButton() const { return changePasswordButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    SXButton1* copyInformationButton() const { return copyInformationButton_; }
    SXButton1* linkCopyButton() const { return linkCopyButton_; }
    SXButton1* closeButton() const { return closeButton_; }

private:
    void finishChangingPasswordWithError(const std::optional<Error>& error);
    void finishNoSetPasswordWithError(const std::optional<Error>& error);
    void setLinkTitle(QPushButton* button, std::string_view key);
    void showError(const Error& error);

    SXCloudBoardService& service_;
    bool notChangePassword_ = false;
    QLabel* roomIDValue_ = nullptr;
    QLabel* passwordCaption_ = nullptr;
    QLabel* passwordValue_ = nullptr;
    QLabel* linkValue_ = nullptr;
    QLineEdit* passwordField_ = nullptr;
    QCheckBox* noPasswordCheckBox_ = nullptr;
    QPushButton* changePasswordButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    SXButton1* copyInformationButton_ = nullptr;
    SXButton1* linkCopyButton_ = nullptr;
    SXButton1* closeButton_ = nullptr;
};

}  // namespace sx
