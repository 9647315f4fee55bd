/*
 * Lets the user enter an existing room by its ID, with a display name and camera and microphone
 * switches. The start click picks a road: the user's own stored room is prepared and entered as
 * its owner, while another room is verified and then joined, with a password asked for when the
 * room needs one. The roads meet in requestOpenCloudWorkingBoardWithURL, which hands the page
 * address to the shell. Failures become an alert or go to the password window's completion.
 * Request results move to the main thread and test an alive token before they touch this window.
 */
#include "app/cloudboard/SXEnterExistedCloudBoardWindowController/SXEnterExistedCloudBoardWindowController.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/cloudboard/SXCloudBoardEnterWindowController/SXCloudBoardEnterWindowViewModel.h"
#include "app/cloudboard/SXCloudBoardEntryWindowController/SXCloudBoardEntryWindowController.h"
#include "app/cloudboard/SXCloudBoardService/SXCloudBoardService.h"
#include "app/cloudboard/SXEnterExistedCloudBoardWindowController/SXEnterExistedCloudBoardWindowViewModel.h"
#include "app/foundation/PreferenceController.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/Buttons/SXButton1.h"
#include "app/shell/Buttons/SwitchButton.h"
#include "platform/MainLoop.h"

namespace sx {

namespace {
constexpr const char* kDomain = "SXEnterExistedCloudBoardWindowController";

QLabel* switchCaption(std::string_view key, QWidget* parent) {
    QLabel* caption = makeCaption(key, parent);
    caption->setText(caption->text() + ":");
    // Measured after the colon is added, so a translated caption gets the room it needs: a text 40
    // wide makes a label 50 wide.
    caption->setFixedWidth(QFontMetrics(caption->font()).horizontalAdvance(caption->text()) + 10);
    return caption;
}
}  // namespace

SXEnterExistedCloudBoardWindowController::SXEnterExistedCloudBoardWindowController(
    SXCloudBoardService& service, ModalRunner& runner)
    : CloudBoardWindow(runner), service_(service) {
    QWidget* w = window();
    w->setWindowTitle(cloudBoardText("MLS_CloudBoard"));
    w->setAutoFillBackground(true);
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, Qt::white);
    w->setPalette(palette);

    QLabel* heading = makeCaption("MLS_EnterExitedBoard", w);
    heading->setAttribute(Qt::WA_TranslucentBackground);
    QFont headingFont = heading->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() + 3);
    headingFont.setBold(true);
    heading->setFont(headingFont);

    roomIDField_ = makeBorderedField("MLS_PlzInputRoomID", w);
    roomIDReminder_ = makeReminderLabel("MLS_PlzEnterCloudBoardID", w);
    followRequiredField(roomIDField_, roomIDReminder_);
    nameField_ = makeBorderedField("MLS_EnterYourDisplayName", w);
    nameField_->setText(
        QString::fromStdString(PreferenceController::cloudBoardAccountName().value_or("")));
    nameReminder_ = makeReminderLabel("MLS_PlzEnterUserName", w);
    followDisplayNameField(nameField_, nameReminder_);

    // The switch starts from the stored setting and its callback stores a change straight away, so
    // cancelling the window does not undo it.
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
    cancelButton_ = makeBlackTitleButton("MLS_Cancel", w);
    startButton_ = makeBlackTitleButton("MLS_Start", w);
    startButton_->setDefault(true);

    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(30, 24, 30, 20);
    column->setSpacing(10);
    column->addWidget(heading);
    column->addWidget(roomIDField_);
    column->addWidget(roomIDReminder_);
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
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancelButton_);
    buttons->addWidget(startButton_);
    column->addLayout(buttons);
    w->setMinimumWidth(400);

    // The window is the connections' context object, so they end with it and the captured this is
    // not called after the window has gone.
    QObject::connect(startButton_, &QPushButton::clicked, w, [this] { onClickEnterBoardButton(); });
    QObject::connect(cancelButton_, &QPushButton::clicked, w, [this] { onClickCancelButton(); });
    QObject::connect(nameField_, &QLineEdit::returnPressed, w,
                     [this] { onClickEnterBoardButton(); });
    w->adjustSize();
}

SXEnterExistedCloudBoardWindowController::~SXEnterExistedCloudBoardWindowController() = default;

void SXEnterExistedCloudBoardWindowController::setDefaultRoomID(const std::string& roomID) {
    roomIDField_->setText(QString::fromStdString(roomID));
}

// Spaces around a pasted ID do not count: " 1234 " gives "1234", and blanks alone give an empty
// ID, which the start click refuses.
std::string SXEnterExistedCloudBoardWindowController::roomID() const {
    return roomIDField_->text().trimmed().toStdString();
}

std::string SXEnterExistedCloudBoardWindowController::displayName() const {
    return cutDisplayName(nameField_->text().toStdString());
}

void SXEnterExistedCloudBoardWindowController::onClickEnterBoardButton() {
    const std::string name = displayName();
    const std::string room = roomID();
    // Both reminders are decided before the return, so a user who left both fields empty sees both
    // at once rather than one per click.
    if (name.empty()) nameReminder_->show();
    if (room.empty()) roomIDReminder_->show();
    if (name.empty() || room.empty()) return;

    // The callbacks capture a bare this, so the token tells them whether the window still lives.
    // It is tested inside runOnMain, just before use, because the window may go between the answer
    // and the main-thread step.
    std::weak_ptr<bool> alive = aliveToken();
    const bool video = videoSwitch_->isSelected();
    const bool audio = microphoneSwitch_->isSelected();
    if (room == PreferenceController::cloudBoardRoomID().value_or("")) {
        // The own room is entered as its owner, under the name typed now
        // but without keeping it.
        std::shared_ptr<CloudBoardRequests> requests = service_.requests();
        SXCloudBoardEntryWindowController::requestPrepareRoomWithCompleteHandler(
            requests,
            [this, alive, requests, name, video, audio](bool success, std::optional<Error> error) {
                if (!success) {
                    runOnMain([this, alive, error] {
                        if (!alive.expired()) requestShowError(*error);
                    });
                    return;
                }
                // This step uses captured values alone, so it needs neither the main thread nor a
                // token test; the shared pointer keeps requests valid until here.
                SXCloudBoardEnterWindowViewModel::enterRoomWithDisplayName(
                    *requests, name, audio, video,
                    [this, alive](CloudBoardResult<CloudBoardRoomPage> result) {
                        runOnMain([this, alive, result] {
                            if (alive.expired()) return;
                            if (result.error) return requestShowError(*result.error);
                            requestOpenCloudWorkingBoardWithURL(result.value->roomURL);
                        });
                    });
            });
        return;
    }
    // The name is kept before the server has answered, so it stays stored even if the room is then
    // refused. A failed store is logged and the entry goes on.
    if (!PreferenceController::setCloudBoardAccountName(name)) {
        qWarning("cloud board: the display name was not stored");
    }
    SXEnterExistedCloudBoardWindowViewModel::verifyRoomWithRoomID(
        *service_.requests(), room, [this, alive](CloudBoardResult<CloudBoardVerifiedRoom> result) {
            runOnMain([this, alive, result] {
                if (alive.expired()) return;
                if (result.error) return requestShowError(*result.error);
                // The password window gets this controller as its delegate and comes back through
                // cloudBoardPasswordWindowControllerJoinRoomWithPassword. A room without a
                // password is joined with nullopt, which is distinct from an empty string.
                if (result.value->isNeedPW) {
                    service_.shell().openCloudBoardPasswordWindowWithDelegate(this);
                } else {
                    requestJoimRoomWithPassword(std::nullopt);
                }
            });
        });
}

// Room ID, name and switches are read from the fields here, not carried over from the verify step,
// so the join uses what they hold at this moment.
void SXEnterExistedCloudBoardWindowController::requestJoimRoomWithPassword(
    const std::optional<std::string>& password) {
    std::weak_ptr<bool> alive = aliveToken();
    SXEnterExistedCloudBoardWindowViewModel::joimRoomWithID(
        *service_.requests(), roomID(), password, displayName(), videoSwitch_->isSelected(),
        microphoneSwitch_->isSelected(),
        [this, alive](CloudBoardResult<CloudBoardRoomPage> result) {
            runOnMain([this, alive, result] {
                if (alive.expired()) return;
                if (result.error) return requestShowError(*result.error);
                requestOpenCloudWorkingBoardWithURL(result.value->roomURL);
            });
        });
}

bool SXEnterExistedCloudBoardWindowController::
    cloudBoardPasswordWindowControllerJoinRoomWithPassword(const std::string& password,
                                                           JoinCompletion completion) {
    std::weak_ptr<bool> alive = aliveToken();
    std::shared_ptr<CloudBoardRequests> requests = service_.requests();
    SXEnterExistedCloudBoardWindowViewModel::joimRoomWithID(
        *requests, roomID(), password, displayName(), videoSwitch_->isSelected(),
        microphoneSwitch_->isSelected(),
        [this, alive, requests, completion](CloudBoardResult<CloudBoardRoomPage> result) {
            // The completion runs whether or not this window still lives, so the password window
            // hears the outcome. For that reason the error text comes from the captured requests
            // and not from service_.
            runOnMain([this, alive, requests, completion, result] {
                if (result.error) {
                    const std::string message = requests->errorMessage(*result.error);
                    qWarning("cloud board: joining with the password failed: %s", message.c_str());
                    if (completion) completion(false, message);
                    return;
                }
                // An empty page is caught before success is reported; otherwise the password
                // window would be told true and requestOpenCloudWorkingBoardWithURL would then
                // raise an error alert.
                const std::string page = roomPageURL(result.value->roomURL);
                if (page.empty()) {
                    qWarning("cloud board: Join answered without a room page");
                    if (completion)
                        completion(false,
                                   requests->errorMessage(operationFailedError(kDomain, __LINE__)));
                    return;
                }
                if (completion) completion(true, {});
                // The token is tested after the completion, since that call may itself end this
                // window.
                if (!alive.expired()) requestOpenCloudWorkingBoardWithURL(result.value->roomURL);
            });
        });
    return true;
}

void SXEnterExistedCloudBoardWindowController::requestOpenCloudWorkingBoardWithURL(
    const std::string& roomURL) {
    const std::string page = roomPageURL(roomURL);
    if (page.empty()) {
        qWarning("cloud board: the room answered without a room page");
        return requestShowError(operationFailedError(kDomain, __LINE__));
    }
    // Stored once a page address is known to exist, so a room that gave none does not replace the
    // last entered one. The own room is stored here too.
    if (!PreferenceController::setInviterCloudBoardRoomID(roomID())) {
        qWarning("cloud board: the last entered room was not stored");
    }
    service_.shell().openCloudBoardWorkingWindowWithURL(page);
}

void SXEnterExistedCloudBoardWindowController::requestShowError(const Error& error) {
    // The wording comes from the request object, as it does for password failures, so the same
    // error reads alike on both roads.
    const std::string message = service_.requests()->errorMessage(error);
    qWarning("cloud board: the room was not entered: %s", message.c_str());
    (void)AlertController::showAlertWithMessage(message);
}

void SXEnterExistedCloudBoardWindowController::onClickCancelButton() {
    close();
}

}  // namespace sx
