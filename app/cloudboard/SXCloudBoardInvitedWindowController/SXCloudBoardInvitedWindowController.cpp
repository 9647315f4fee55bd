/*
 * Shows the room's ID, password and link, builds the invitation text for the clipboard, and lets
 * the owner change or drop the room password. The labels are filled from PreferenceController when
 * the window is built; after a successful change the password label is read from there again.
 * Whether passwordField_ is hidden is the whole editing state: the change button opens the field
 * on the first click and sends the new password on the second. Ticking the no-password box alters
 * just the view, and the server is told when the close button is clicked. Each password request
 * runs under the busy state, which its finish method ends on the main thread.
 */
#include "app/cloudboard/SXCloudBoardInvitedWindowController/SXCloudBoardInvitedWindowController.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/cloudboard/SXCloudBoardInvitedWindowController/SXCloudBoardInvitedWindowViewModel.h"
#include "app/cloudboard/SXCloudBoardService/SXCloudBoardService.h"
#include "app/foundation/Extension/Button+Extension.h"
#include "app/foundation/Extension/Error+Scribbix.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSystemInfoController/VXSystemInfoController.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/BusyWindowController/View+Busy.h"
#include "app/shell/Buttons/SXButton1.h"
#include "platform/MainLoop.h"

namespace sx {

namespace {
constexpr const char* kDomain = "SXCloudBoardInvitedWindowController";
// Both limits are inclusive and count Unicode code points: 4 and 12 characters pass, 3 and 13 do
// not.
constexpr size_t kShortestPassword = 4;
constexpr size_t kLongestPassword = 12;

bool widerLanguage(int64_t language) {
    // Spanish, German, Italian and French take more room.
    return language == 4 || language == 5 || language == 7 || language == 10;
}
}  // namespace

std::string SXCloudBoardInvitedWindowController::invitationText(const std::string& link,
                                                                const std::string& roomID,
                                                                const std::string& passwordPart) {
    std::string text = stringWithArguments(localized("MLS_InviteYouToCloudBoardMeeting"),
                                           {link, roomID, passwordPart});
    // Without a password the last line is cut off together with its line break:
    // "Link\nID\nPassword: " becomes "Link\nID". This relies on every translation keeping the
    // password on the last line with no break after it; a text without any break stays whole.
    if (passwordPart.empty()) {
        if (const size_t lastBreak = text.rfind('\n'); lastBreak != std::string::npos) {
            text.erase(lastBreak);
        }
    }
    return text;
}

bool SXCloudBoardInvitedWindowController::legalPassord(const std::string& password, Error* error) {
    // Code points are counted instead of UTF-16 units, so a letter stored as a surrogate pair
    // counts once. The length is checked before the kind of character: "ab1" is refused for its
    // length, "ab 12" for its space.
    const QList<uint> characters = QString::fromStdString(password).toUcs4();
    if (size_t(characters.size()) < kShortestPassword ||
        size_t(characters.size()) > kLongestPassword) {
        setError(error,
                 errorWithDomain(kDomain, 0, __LINE__, localized("MLS_PasswordNeed4to12Digit")));
        return false;
    }
    for (uint c : characters) {
        // Letters of every script pass, not just A to Z. Digits must be decimal digits, so signs
        // such as "½" or "²" are refused, as are punctuation and spaces.
        const bool letter = QChar::isLetter(char32_t(c));
        const bool digit = QChar::category(char32_t(c)) == QChar::Number_DecimalDigit;
        if (!letter && !digit) {
            setError(error, errorWithDomain(kDomain, 0, __LINE__,
                                            localized("MLS_PasswordNeedAlphabetOrNumber")));
            return false;
        }
    }
    return true;
}

// Also called whenever a button changes its role, because the fixed width has to be worked out
// again for the new title.
void SXCloudBoardInvitedWindowController::setLinkTitle(QPushButton* button, std::string_view key) {
    customButtonTitle(button, cloudBoardText(key), QColor(kMintColor));
    QFont font = button->font();
    font.setUnderline(true);
    button->setFont(font);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // Measured with the underlined font and the title already in place; the 28 is room around the
    // text, so a title 80 wide gives a button 108 wide.
    button->setFixedWidth(QFontMetrics(font).horizontalAdvance(button->text()) + 28);
}

SXCloudBoardInvitedWindowController::SXCloudBoardInvitedWindowController(
    SXCloudBoardService& service, ModalRunner& runner)
    : CloudBoardWindow(runner), service_(service) {
    QWidget* w = window();
    w->setWindowTitle(cloudBoardText("MLS_CopyInvitedInformation"));
    w->setAutoFillBackground(true);
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, Qt::white);
    w->setPalette(palette);

    // Both values may be missing and then count as empty. An empty password decides the starting
    // state of the box, the change button and the password label below.
    const std::string link = PreferenceController::shareCloudBoardURL().value_or("");
    const std::string password = PreferenceController::cloudBoardPassword().value_or("");

    roomIDValue_ = makeCaption("", w);
    // The ID shown comes from the share link and not from the stored room ID, so the two values in
    // the window agree; a link with the path "/abc123" shows "abc123".
    roomIDValue_->setText(QString::fromStdString(roomIDFromShareURL(link)));
    passwordCaption_ = makeCaption("MLS_CloudBoardPassword", w);
    passwordValue_ = makeCaption("", w);
    passwordValue_->setText(QString::fromStdString(password));
    linkValue_ = makeCaption("", w);
    linkValue_->setText(QString::fromStdString(link));
    for (QLabel* value : {roomIDValue_, passwordValue_, linkValue_})
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Starts with the current password, masked and hidden. Hiding it here matters, since
    // isEditingPassword() would otherwise report editing from the start.
    passwordField_ = makeBorderedField("MLS_EnterCloudBoardPassword", w);
    passwordField_->setEchoMode(QLineEdit::Password);
    passwordField_->setText(passwordValue_->text());
    passwordField_->hide();

    linkCopyButton_ = makeMintButton("MLS_CopyInvitedILink", w);
    changePasswordButton_ = new QPushButton(w);
    setLinkTitle(changePasswordButton_, "MLS_ChangePassword");
    cancelButton_ = new QPushButton(w);
    setLinkTitle(cancelButton_, "MLS_Cancel");
    cancelButton_->hide();
    noPasswordCheckBox_ = new QCheckBox(cloudBoardText("MLS_DisablePassword"), w);
    QPalette boxPalette = noPasswordCheckBox_->palette();
    boxPalette.setColor(QPalette::WindowText, QColor(kCaptionColor));
    noPasswordCheckBox_->setPalette(boxPalette);
    // setChecked() does not emit clicked, so the button and the label are set by hand in the next
    // lines to match what onClickNotRequirePasswordButton does for a user's click.
    noPasswordCheckBox_->setChecked(password.empty());
    changePasswordButton_->setEnabled(!password.empty());
    passwordValue_->setVisible(!password.empty());
    copyInformationButton_ = makeBlackTitleButton("MLS_CopyInvitedInformation", w);
    closeButton_ = makeBlackTitleButton("MLS_Close", w);

    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(30, 24, 30, 20);
    column->setSpacing(12);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->addWidget(makeCaption("MLS_CloudBoardID", w), 0, 0);
    grid->addWidget(roomIDValue_, 0, 1, 1, 3);
    grid->addWidget(passwordCaption_, 1, 0);
    // The label and the field share cell (1, 1), so that the field appears in the label's place
    // while editing.
    grid->addWidget(passwordValue_, 1, 1);
    grid->addWidget(passwordField_, 1, 1);
    auto* passwordButtons = new QHBoxLayout;
    passwordButtons->addWidget(noPasswordCheckBox_);
    passwordButtons->addWidget(changePasswordButton_);
    passwordButtons->addWidget(cancelButton_);
    passwordButtons->addStretch();
    grid->addLayout(passwordButtons, 1, 2, 1, 2);
    grid->addWidget(makeCaption("MLS_CloudBoardLink", w), 2, 0);
    grid->addWidget(linkValue_, 2, 1, 1, 3);
    grid->addWidget(linkCopyButton_, 3, 1, Qt::AlignLeft);
    // Column 3 takes up the spare width, which keeps the captions and the password buttons
    // together on the left.
    grid->setColumnStretch(3, 1);
    column->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(copyInformationButton_);
    buttons->addSpacing(20);
    buttons->addWidget(closeButton_);
    column->addLayout(buttons);
    w->setMinimumWidth(460);
    w->adjustSize();
    // The window is fitted once before this, so the extra width is added to what the content
    // really needs and not to the minimum of 460.
    if (widerLanguage(int64_t(VXSystemInfoController::language()))) {
        w->setMinimumWidth(w->width() + kWiderForLanguages);
        w->adjustSize();
    }

    QObject::connect(copyInformationButton_, &QPushButton::clicked, w,
                     [this] { onClickCopyInformationButton(); });
    QObject::connect(linkCopyButton_, &QPushButton::clicked, w,
                     [this] { onClickLinkCopyButton(); });
    QObject::connect(changePasswordButton_, &QPushButton::clicked, w,
                     [this] { onClickChangePasswordButton(); });
    QObject::connect(cancelButton_, &QPushButton::clicked, w, [this] { onClickCancelButton(); });
    QObject::connect(noPasswordCheckBox_, &QCheckBox::clicked, w,
                     [this] { onClickNotRequirePasswordButton(); });
    QObject::connect(closeButton_, &QPushButton::clicked, w, [this] { onClickCloseButton(); });
}

SXCloudBoardInvitedWindowController::~SXCloudBoardInvitedWindowController() = default;

// With notChange set the password can be read but not altered. The caption then stays only if
// there is a password to show; for a room without one the whole password row is empty.
void SXCloudBoardInvitedWindowController::setNotChangePassword(bool notChange) {
    notChangePassword_ = notChange;
    changePasswordButton_->setVisible(!notChange);
    noPasswordCheckBox_->setVisible(!notChange);
    const bool hasPassword = !PreferenceController::cloudBoardPassword().value_or("").empty();
    passwordCaption_->setVisible(!notChange || hasPassword);
}

bool SXCloudBoardInvitedWindowController::isEditingPassword() const {
    // isHidden() reads the field's own flag. isVisible() would also be false while the window
    // itself is not shown and so would give the wrong state.
    return !passwordField_->isHidden();
}

void SXCloudBoardInvitedWindowController::onClickCopyInformationButton() {
    // A ticked box gives an empty part, which makes invitationText leave out the password line.
    // The label's text is kept while the label is hidden, so the box has to be asked and not the
    // label.
    const std::string passwordPart =
        noPasswordCheckBox_->isChecked() ? std::string() : passwordValue_->text().toStdString();
    copyTextToPasteboard(invitationText(PreferenceController::shareCloudBoardURL().value_or(""),
                                        roomIDValue_->text().toStdString(), passwordPart));
}

void SXCloudBoardInvitedWindowController::onClickLinkCopyButton() {
    cloudShardURLCopyToPasteboard();
}

// Nothing is sent or stored here, so unticking the box before closing brings the old password back
// into view unchanged.
void SXCloudBoardInvitedWindowController::onClickNotRequirePasswordButton() {
    const bool ticked = noPasswordCheckBox_->isChecked();
    passwordValue_->setVisible(!ticked);
    changePasswordButton_->setEnabled(!ticked);
}

void SXCloudBoardInvitedWindowController::onClickChangePasswordButton() {
    // First click: the button becomes the update button. Copying and the box are disabled, so that
    // no invitation goes out with a password about to change and the box cannot contradict the
    // field.
    if (!isEditingPassword()) {
        setLinkTitle(changePasswordButton_, "MLS_UpdatePassword");
        cancelButton_->show();
        passwordValue_->hide();
        passwordField_->show();
        passwordField_->setFocus();
        copyInformationButton_->setEnabled(false);
        noPasswordCheckBox_->setEnabled(false);
        return;
    }
    const std::string password = passwordField_->text().toStdString();
    Error refusal;
    // A refused password leaves the window in editing mode with the typed text, and no request is
    // sent.
    if (!legalPassord(password, &refusal)) {
        qInfo("cloud board: the new room password does not follow the rule");
        (void)AlertController::showAlertWithMessage(alertMessage(refusal));
        return;
    }
    // Set before the request goes out; finishChangingPasswordWithError takes it back on success
    // and failure alike.
    setBusy(window(), true);
    std::weak_ptr<bool> alive = aliveToken();
    SXCloudBoardInvitedWindowViewModel::changePassword(
        *service_.requests(), password, [this, alive](bool, std::optional<Error> error) {
            // The answer moves to the main thread before any widget is touched. The token is
            // tested there, and an answer for a destroyed window is dropped. Success is judged by
            // the absence of an error, which is why the bool has no name.
            runOnMain([this, alive, error] {
                if (!alive.expired()) finishChangingPasswordWithError(error);
            });
        });
}

void SXCloudBoardInvitedWindowController::finishChangingPasswordWithError(
    const std::optional<Error>& error) {
    setBusy(window(), false);
    // After a failure the field and its buttons are left alone, so the user can try again or
    // cancel.
    if (error) return showError(*error);
    passwordValue_->setText(
        QString::fromStdString(PreferenceController::cloudBoardPassword().value_or("")));
    // Leaving the editing mode after success takes the same steps as cancelling it.
    onClickCancelButton();
}

// Undoes each step of the first click on the change button. Showing the label is right without
// asking the box: the change button is enabled only while the box is unticked, and the box is
// locked during editing.
void SXCloudBoardInvitedWindowController::onClickCancelButton() {
    passwordValue_->show();
    passwordField_->hide();
    noPasswordCheckBox_->setEnabled(true);
    setLinkTitle(changePasswordButton_, "MLS_ChangePassword");
    cancelButton_->hide();
    copyInformationButton_->setEnabled(true);
}

void SXCloudBoardInvitedWindowController::onClickCloseButton() {
    // With the box unticked there is nothing to tell the server, and text typed but not sent is
    // dropped with the window.
    if (!noPasswordCheckBox_->isChecked()) {
        close();
        return;
    }
    // The room is to need no password: the server hears it before the
    // window goes.
    setBusy(window(), true);
    std::weak_ptr<bool> alive = aliveToken();
    // nullopt stands for no password and skips legalPassord, which would refuse an empty one for
    // its length.
    SXCloudBoardInvitedWindowViewModel::changePassword(
        *service_.requests(), std::nullopt, [this, alive](bool, std::optional<Error> error) {
            runOnMain([this, alive, error] {
                if (!alive.expired()) finishNoSetPasswordWithError(error);
            });
        });
}

void SXCloudBoardInvitedWindowController::finishNoSetPasswordWithError(
    const std::optional<Error>& error) {
    setBusy(window(), false);
    // The window stays open after a failure, with the box still ticked, so the user can close
    // again to retry or untick it to keep the password.
    if (error) return showError(*error);
    close();
}

// Both finish methods end the busy state before they come here, so the alert does not appear over
// a busy window. There is no test for a stopped request, unlike in the start window, as nothing in
// this class stops one.
void SXCloudBoardInvitedWindowController::showError(const Error& error) {
    const std::string message = service_.requests()->errorMessage(error);
    qWarning("cloud board: the room password was not changed: %s", message.c_str());
    (void)AlertController::showAlertWithMessage(message);
}

}  // namespace sx
