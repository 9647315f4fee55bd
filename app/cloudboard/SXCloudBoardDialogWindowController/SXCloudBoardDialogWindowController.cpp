/*
 * Builds the notice as a white column whose height follows its text, then waits for its one
 * button. The widgets are made as children of the window, so Qt deletes them with it. A click runs
 * onClickKnowButton, which turns the check box into a stored preference before it closes the
 * window.
 */
#include "app/cloudboard/SXCloudBoardDialogWindowController/SXCloudBoardDialogWindowController.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/foundation/PreferenceController.h"
#include "app/shell/Buttons/SXButton1.h"

namespace sx {

SXCloudBoardDialogWindowController::SXCloudBoardDialogWindowController(ModalRunner& runner)
    : CloudBoardWindow(runner) {
    QWidget* w = window();
    w->setWindowTitle(cloudBoardText("MLS_CloudBoard"));
    w->setAutoFillBackground(true);
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, Qt::white);
    w->setPalette(palette);

    message_ = makeCaption("MLS_CloudBoardMsg", w);
    // Wrapped text needs a width to wrap at. With 340 fixed, the closing adjustSize can work out
    // the height the message takes.
    message_->setWordWrap(true);
    message_->setFixedWidth(340);
    checkBox_ = new QCheckBox(cloudBoardText("MLS_DoesntDisplayAnymore"), w);
    QPalette boxPalette = checkBox_->palette();
    boxPalette.setColor(QPalette::WindowText, QColor(kCaptionColor));
    checkBox_->setPalette(boxPalette);
    knowButton_ = makeBlackTitleButton("MLS_YesIKnow", w);
    knowButton_->setDefault(true);

    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(30, 24, 30, 20);
    column->setSpacing(14);
    column->addWidget(message_);
    auto* row = new QHBoxLayout;
    row->addWidget(checkBox_);
    row->addStretch();
    row->addWidget(knowButton_);
    column->addLayout(row);
    QObject::connect(knowButton_, &QPushButton::clicked, w, [this] { onClickKnowButton(); });
    w->adjustSize();
}

SXCloudBoardDialogWindowController::~SXCloudBoardDialogWindowController() = default;

void SXCloudBoardDialogWindowController::onClickKnowButton() {
    // The preference says whether to show the notice, so the box is inverted: ticked stores false,
    // unticked stores true. A failed store is only logged and the window still closes.
    if (!PreferenceController::setDisplayCloudBoardInvitedMsg(!checkBox_->isChecked())) {
        qWarning("cloud board: the notice's answer was not stored");
    }
    close();
}

}  // namespace sx
