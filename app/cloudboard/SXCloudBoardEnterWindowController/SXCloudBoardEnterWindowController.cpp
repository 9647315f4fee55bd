/*
 * Shows the stored room details and turns Start into an Enter request and then a room window. The
 * constructor reads the preferences once to fill the fields, switches and labels.
 * onClickStartButton checks and stores the name, then passes it with both switch states to the
 * view model. The answer is moved to the main thread, where it ends in requestEnterRoomWithURL or
 * requestShowError. Since the controller may be gone by then, a weak token is tested before
 * anything of it is used.
 */
#include "app/cloudboard/SXCloudBoardEnterWindowController/SXCloudBoardEnterWindowController.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/cloudboard/SXCloudBoardEnterWindowController/SXCloudBoardEnterWindowViewModel.h"
#include "app/cloudboard/SXCloudBoardService/SXCloudBoardService.h"
#include "app/foundation/PreferenceController.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/Buttons/SXButton1.h"
#include "app/shell/Buttons/SwitchButton.h"
#include "platform/MainLoop.h"

namespace sx {

namespace {
// The colon is added before measuring, so the fixed width covers it. A text 40 pixels wide gives a
// 50-pixel label, which keeps the switch close to its caption.
QLabel* switchCaption(std::string_view key, QWidget* parent) {
    QLabel* caption = makeCaption(key, parent);
    caption->setText(caption->text() + ":");
    caption->setFixedWidth(QFontMetrics(caption->font()).horizontalAdvance(caption->text()) + 10);
    return caption;
}
}  // namespace

SXCloudBoardEnterWindowController::SXCloudBoardEnterWindowController(SXCloudBoardService& service,
                                                                     ModalRunner& runner)
    : CloudBoardWindow(runner), service_(service) {
    QWidget* w = window();
    w->setWindowTitle(cloudBoardText("MLS_CloudBoard"));
    w->setAutoFillBackground(true);
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, Qt::white);
    w->setPalette(palette);

    nameField_ = makeBorderedField("MLS_EnterYourDisplayName", w);
    // The stored name goes in before followDisplayNameField connects, so filling the field does
    // not trigger the cut. An overlong stored name stays whole on screen until the next edit.
    nameField_->setText(
        QString::fromStdString(PreferenceController::cloudBoardAccountName().value_or("")));
    nameReminder_ = makeReminderLabel("MLS_PlzEnterUserName", w);
    followDisplayNameField(nameField_, nameReminder_);

    // makeSwitch sets the starting state before it connects the callback, so opening the window
    // writes nothing back to the preferences.
    videoSwitch_ = makeSwitch(
        PreferenceController::cloudBoardCameraEnable(),
        [](bool on) {
            if (!PreferenceController::setCloudBoardCameraEnable(on))
                qWarning("cloud board: the camera switch was not stored");
        },
        w);
    microphoneSwitch_ = makeSwitch(
        PreferenceController::cloudBoardMicrophoneEnable(),
        [](bool on) {
            if (!PreferenceController::setCloudBoardMicrophoneEnable(on))
                qWarning("cloud board: the microphone switch was not stored");
        },
        w);

    // One read of the link feeds two labels: the room ID shown is cut out of its path, and the
    // link itself is shown whole. Enter does not use either label; the view model reads the stored
    // room ID by itself.
    const std::string link = PreferenceController::shareCloudBoardURL().value_or("");
    roomIDValue_ = makeCaption("", w);
    roomIDValue_->setText(QString::fromStdString(roomIDFromShareURL(link)));
    passwordValue_ = makeCaption("", w);
    passwordValue_->setText(
        QString::fromStdString(PreferenceController::cloudBoardPassword().value_or("")));
    linkValue_ = makeCaption("", w);
    linkValue_->setText(QString::fromStdString(link));
    // Plain labels cannot be selected, so this lets the user pick out the ID, password or link
    // with the mouse.
    for (QLabel* value : {roomIDValue_, passwordValue_, linkValue_})
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);

    linkCopyButton_ = makeMintButton("MLS_CopyInvitedILink", w);
    cancelButton_ = makeBlackTitleButton("MLS_Cancel", w);
    startButton_ = makeBlackTitleButton("MLS_Start", w);
    startButton_->setDefault(true);

    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(30, 24, 30, 20);
    column->setSpacing(10);
    column->addWidget(nameField_);
    column->addWidget(nameReminder_);
    auto* switches = new QHBoxLayout;
    switches->addWidget(switchCaption("MLS_Video", w));
    switches->addWidget(videoSwitch_);
    switches->addSpacing(20);
    switches->addWidget(switchCaption("MLS_AudioMic", w));
    switches->addWidget(microphoneSwitch_);
    switches->addStretch();
    column->addLayout(switches);
    auto* meeting = new QGridLayout;
    meeting->setHorizontalSpacing(10);
    meeting->addWidget(makeCaption("MLS_CloudBoardID", w), 0, 0);
    meeting->addWidget(roomIDValue_, 0, 1);
    meeting->addWidget(makeCaption("MLS_CloudBoardPassword", w), 1, 0);
    meeting->addWidget(passwordValue_, 1, 1);
    meeting->addWidget(makeCaption("MLS_CloudBoardLink", w), 2, 0);
    meeting->addWidget(linkValue_, 2, 1);
    meeting->addWidget(linkCopyButton_, 3, 1, Qt::AlignLeft);
    // Spare width goes to the value column, so the captions stay next to their values when the
    // window is widened.
    meeting->setColumnStretch(1, 1);
    column->addLayout(meeting);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancelButton_);
    buttons->addWidget(startButton_);
    column->addLayout(buttons);
    w->setMinimumWidth(420);

    // The window is the context object of these connections, so they end with it and no click can
    // reach the captured controller through a deleted window.
    QObject::connect(startButton_, &QPushButton::clicked, w, [this] { onClickStartButton(); });
    QObject::connect(cancelButton_, &QPushButton::clicked, w, [this] { onClickCancelButton(); });
    QObject::connect(linkCopyButton_, &QPushButton::clicked, w,
                     [this] { onClickLinkCopyButton(); });
    QObject::connect(nameField_, &QLineEdit::returnPressed, w, [this] { onClickStartButton(); });
    w->adjustSize();
}

SXCloudBoardEnterWindowController::~SXCloudBoardEnterWindowController() = default;

void SXCloudBoardEnterWindowController::onClickStartButton() {
    // Cut here as well, because a name that was filled in and never edited has not been through
    // the text-change handler. A stored name of 60 characters is sent and stored as its first 50.
    const std::string name = cutDisplayName(nameField_->text().toStdString());
    if (name.empty()) {
        nameReminder_->show();
        return;
    }
    // Failing to store the name does not stop the start; the name in hand is still sent.
    if (!PreferenceController::setCloudBoardAccountName(name)) {
        qWarning("cloud board: the display name was not stored");
    }
    // Holds no ownership, so a pending request does not keep the token alive. It is taken before
    // the request because the completion may run before enterRoomWithDisplayName returns.
    std::weak_ptr<bool> alive = aliveToken();
    SXCloudBoardEnterWindowViewModel::enterRoomWithDisplayName(
        *service_.requests(), name, microphoneSwitch_->isSelected(), videoSwitch_->isSelected(),
        [this, alive](CloudBoardResult<CloudBoardRoomPage> result) {
            // The completion may run on another thread, so it touches nothing of the controller
            // and only posts. The token is tested inside the posted call: tested earlier, the
            // controller could still go away while the call waits its turn.
            runOnMain([this, alive, result] {
                if (alive.expired()) return;
                // The error is looked at first, since the value is read only when there is none.
                if (result.error) return requestShowError(*result.error);
                requestEnterRoomWithURL(result.value->roomURL);
            });
        });
}

// roomPageURL returns an empty string only for an empty address, so the check on the page also
// covers a reply that lacks one. This method does not close the start window itself.
void SXCloudBoardEnterWindowController::requestEnterRoomWithURL(const std::string& roomURL) {
    const std::string page = roomPageURL(roomURL);
    if (page.empty()) {
        qWarning("cloud board: Enter answered without a room page");
        return requestShowError(
            operationFailedError("SXCloudBoardEnterWindowController", __LINE__));
    }
    service_.shell().openCloudBoardWorkingWindowWithURL(page);
}

// The requests object words the error, and the same text goes to the log and to the alert.
void SXCloudBoardEnterWindowController::requestShowError(const Error& error) {
    const std::string message = service_.requests()->errorMessage(error);
    qWarning("cloud board: the own room was not entered: %s", message.c_str());
    (void)AlertController::showAlertWithMessage(message);
}

void SXCloudBoardEnterWindowController::onClickCancelButton() {
    close();
}

void SXCloudBoardEnterWindowController::onClickLinkCopyButton() {
    // Copies the link as stored at the time of the click, not the text of the label.
    cloudShardURLCopyToPasteboard();
}

}  // namespace sx
