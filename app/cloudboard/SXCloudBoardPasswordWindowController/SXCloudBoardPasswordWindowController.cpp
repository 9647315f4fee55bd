/*
 * Shows the prompt and carries the typed password to the delegate and the delegate's answer back
 * to the window. The Enter button and the Return key both lead to onClickEnterBoard, which stops
 * at an empty field or asks the delegate. The answer is moved to the main thread and ends in
 * requestCloseWindow or requestShowMsg; one reminder label serves both the empty field and
 * failures.
 */
#include "app/cloudboard/SXCloudBoardPasswordWindowController/SXCloudBoardPasswordWindowController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/foundation/Extension/String+Additions.h"
#include "app/shell/Buttons/SXButton1.h"
#include "platform/MainLoop.h"

namespace sx {

SXCloudBoardPasswordWindowController::SXCloudBoardPasswordWindowController(ModalRunner& runner)
    : CloudBoardWindow(runner) {
    QWidget* w = window();
    w->setWindowTitle(cloudBoardText("MLS_CloudBoard"));
    w->setAutoFillBackground(true);
    // palette() gives a read-only reference, so a copy is changed and set back; the other colours
    // stay as they were.
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, Qt::white);
    w->setPalette(palette);

    QLabel* message = makeCaption("MLS_OwnerAlreadySetPassword", w);
    message->setWordWrap(true);
    passwordField_ = makeBorderedField("MLS_EnterCloudBoardPassword", w);
    passwordField_->setEchoMode(QLineEdit::Password);
    reminder_ = makeReminderLabel("MLS_PlzEnterPassword", w);
    followRequiredField(passwordField_, reminder_);
    cancelButton_ = makeBlackTitleButton("MLS_Cancel", w);
    enterButton_ = makeBlackTitleButton("MLS_EnterWhiteBoard", w);
    enterButton_->setDefault(true);

    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(30, 24, 30, 20);
    column->setSpacing(10);
    column->addWidget(message);
    column->addWidget(passwordField_);
    column->addWidget(reminder_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancelButton_);
    buttons->addWidget(enterButton_);
    column->addLayout(buttons);
    w->setMinimumWidth(360);

    // The window is the context object of these connections, so they end when it is destroyed.
    QObject::connect(enterButton_, &QPushButton::clicked, w, [this] { onClickEnterBoard(); });
    QObject::connect(cancelButton_, &QPushButton::clicked, w, [this] { onClickCancelButton(); });
    QObject::connect(passwordField_, &QLineEdit::returnPressed, w, [this] { onClickEnterBoard(); });
    // Comes after the layout is filled, because the size is worked out from its contents.
    w->adjustSize();
}

SXCloudBoardPasswordWindowController::~SXCloudBoardPasswordWindowController() = default;

// Returns the text as UTF-8 and untrimmed, so a single blank is not empty for onClickEnterBoard.
std::string SXCloudBoardPasswordWindowController::inputPassword() const {
    return passwordField_->text().toStdString();
}

void SXCloudBoardPasswordWindowController::onClickEnterBoard() {
    const std::string password = inputPassword();
    if (password.empty()) {
        // The text is set again because an earlier failure may have left its own message in the
        // label.
        reminder_->setText(cloudBoardText("MLS_PlzEnterPassword"));
        reminder_->show();
        return;
    }
    // A dynamic_cast of null gives null, so the one test below covers both a missing delegate and
    // one of another type.
    auto* joiner = dynamic_cast<SXCloudBoardPasswordWindowControllerDelegate*>(delegate_);
    std::weak_ptr<bool> alive = aliveToken();
    auto answer = [this, alive](bool success, std::string errorMessage) {
        runOnMain([this, alive, success, errorMessage] {
            // Tested inside the main-thread task, right before the window is used: the answer may
            // arrive after the prompt is gone, and an earlier test could be out of date by now.
            if (alive.expired()) return;
            success ? requestCloseWindow() : requestShowMsg(errorMessage);
        });
    };
    // The order matters: the delegate is called only when the cast succeeded. A false return means
    // that it does not join, so the message is shown from here.
    if (!joiner ||
        !joiner->cloudBoardPasswordWindowControllerJoinRoomWithPassword(password, answer)) {
        qWarning("cloud board: nobody joins with the room password");
        requestShowMsg("Operation Failed");
    }
}

void SXCloudBoardPasswordWindowController::onClickCancelButton() {
    close();
}

void SXCloudBoardPasswordWindowController::requestCloseWindow() {
    close();
}

void SXCloudBoardPasswordWindowController::requestShowMsg(const std::string& text) {
    reminder_->setText(QString::fromStdString(text));
    reminder_->show();
}

}  // namespace sx
