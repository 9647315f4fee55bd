/*
 * Turns an AlertDescription into a modal Qt dialog and gives back one number for the answer.
 * runModal builds an AlertDialog on the stack, sizes and centres it, then blocks in exec until
 * something ends it. Button clicks and answering keys both go through finish, which stores the
 * response and closes the dialog; a dialog closed another way leaves the response empty, and
 * runModal reports that as kAlertUnanswered. Answers count up from kAlertFirstButtonReturn in the
 * order of the buttons, so reordering them changes what callers receive.
 */
#include "app/shell/AlertController/AlertPresenter.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/foundation/Extension/Font+Pixel.h"
#include "app/foundation/Extension/TextField+Additions.h"
#include "app/shell/WindowController+Additions.h"
#include "platform/Screens.h"

namespace sx {

std::optional<int64_t> AlertDescription::responseForKey(AlertKey key) const {
    // Buttons without a shortcut carry None too, so without this test None would match the first
    // of them.
    if (key == AlertKey::None) return std::nullopt;
    for (size_t i = 0; i < buttons.size(); ++i) {
        // The answer follows from the position: a key on the second button, i = 1, gives 1000 + 1
        // = 1001.
        if (buttons[i].key == key) return kAlertFirstButtonReturn + int64_t(i);
    }
    return std::nullopt;
}

AlertButton defaultOkButton() {
    // The system's own title for an OK button.
    return {QCoreApplication::translate("QPlatformTheme", "OK").toStdString(), AlertKey::Return};
}

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

class AlertDialog : public QDialog {
public:
    explicit AlertDialog(const AlertDescription& alert) : alert_(alert) {
        setWindowTitle(QString());
        setModal(true);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(10);

        if (!alert.messageText.empty()) {
            auto* message = new QLabel(qs(alert.messageText), this);
            QFont bold = systemFontOfSize(kSystemFontSize);
            bold.setBold(true);
            message->setFont(bold);
            message->setWordWrap(true);
            // Shows markup characters as typed; by default QLabel guesses whether a text is rich
            // text.
            message->setTextFormat(Qt::PlainText);
            column->addWidget(message);
        }
        if (!alert.informativeText.empty()) {
            auto* informative = new QLabel(qs(alert.informativeText), this);
            informative->setWordWrap(true);
            informative->setTextFormat(Qt::PlainText);
            column->addWidget(informative);
        }
        addAccessories(column);
        addButtons(column);
    }

    // None until a button or its key answered.
    std::optional<int64_t> response() const { return response_; }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        AlertKey key = AlertKey::None;
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) key = AlertKey::Return;
        if (event->key() == Qt::Key_Escape) key = AlertKey::Escape;
        if (key == AlertKey::None) {
            QDialog::keyPressEvent(event);
            return;
        }
        // Only the buttons that carry the key answer it; QDialog's own
        // default-button and reject handling would answer for any alert.
        event->accept();
        // An alert whose one button carries Return ignores Escape: the lookup gives nullopt and
        // the dialog stays up.
        if (auto response = alert_.responseForKey(key)) finish(*response);
    }

private:
    void addAccessories(QVBoxLayout* column) {
        if (alert_.checkBox) {
            auto* box = new QCheckBox(qs(alert_.checkBox->title), this);
            box->setChecked(alert_.checkBox->checked);
            auto onClick = alert_.checkBox->onClick;
            // setChecked does not emit clicked, so the initial state set above is not reported to
            // onClick.
            connect(box, &QCheckBox::clicked, this, [onClick](bool checked) {
                if (onClick) onClick(checked);
            });
            column->addWidget(box);
        }
        if (alert_.textField) {
            auto* field = new QLineEdit(qs(alert_.textField->text), this);
            // The lambda keeps this raw pointer, so a delegate must outlive the dialog.
            AlertTextFieldDelegate* delegate = alert_.textField->delegate;
            connect(field, &QLineEdit::textEdited, this, [delegate](const QString& text) {
                if (delegate) delegate->controlTextDidChange(text.toStdString());
            });
            column->addWidget(field);
        }
        if (alert_.numberingLabel) {
            const AlertNumberingLabel& numbering = *alert_.numberingLabel;
            auto* label = new QLabel(this);
            label->setFont(systemFontOfSize(numbering.fontSize));
            label->setWordWrap(true);
            label->setTextInteractionFlags(Qt::NoTextInteraction);
            label->setAutoFillBackground(false);
            setNumberingText(label, qs(numbering.text), numbering.leftInset, numbering.lineSpacing);
            // Comes after setNumberingText because the measuring function gets its text from the
            // label.
            label->setFixedSize(sizeOfNumberingTextWithMaxWidth(label, numbering.maxWidth));
            column->addWidget(label);
        }
    }

    void addButtons(QVBoxLayout* column) {
        auto* row = new QHBoxLayout();
        row->addStretch(1);
        // The first button sits at the right end, the others to its left.
        for (size_t i = alert_.buttons.size(); i-- > 0;) {
            // The loop tests i before counting it down, so the unsigned index stops at 0 without
            // wrapping and an empty list adds no button. Three buttons are added as 2, 1, 0, which
            // puts button 0 rightmost.
            const AlertButton& info = alert_.buttons[i];
            auto* button = new QPushButton(qs(info.title), this);
            // Push buttons inside a QDialog are auto-default unless told otherwise, and a focused
            // one would then take Return for itself whatever key it carries.
            button->setAutoDefault(false);
            button->setDefault(info.key == AlertKey::Return);
            const int64_t response = kAlertFirstButtonReturn + int64_t(i);
            connect(button, &QPushButton::clicked, this, [this, response] { finish(response); });
            row->addWidget(button);
        }
        column->addLayout(row);
    }

    // Stores the answer before done() ends exec(), since runModal reads response() and ignores the
    // dialog's result code.
    void finish(int64_t response) {
        response_ = response;
        done(QDialog::Accepted);
    }

    // A reference, not a copy: the description must live until the dialog is gone, which holds in
    // runModal because exec blocks there.
    const AlertDescription& alert_;
    std::optional<int64_t> response_;
};

// Centres the dialog on the screen the user is working on: the one holding
// the middle of the active window, else the main screen. With no screen at
// all it stays where the window system puts it.
void centreOnWorkingScreen(QDialog& dialog) {
    const Screens& screens = Screens::shared();
    ScreenInfo screen = screens.mainScreen();
    if (const QWidget* active = QApplication::activeWindow()) {
        if (auto holding = screens.screenContaining(screenFrameOfWindow(active).center()))
            screen = *holding;
    }
    const Rect& visible = screen.visibleFrame;
    if (visible.isEmpty()) return;
    const QRect frame = dialog.frameGeometry();
    // Half the dialog's size is taken off the middle: a visible frame with its middle at x = 960
    // and a dialog 400 wide give a left edge of 760.
    setScreenOriginOfWindow(
        &dialog, {visible.midX() - frame.width() / 2.0, visible.midY() - frame.height() / 2.0});
}

}  // namespace

int64_t DialogAlertPresenter::runModal(const AlertDescription& alert) {
    AlertDialog dialog(alert);
    // Sizing comes first because the centring works from the dialog's current width and height.
    dialog.adjustSize();
    centreOnWorkingScreen(dialog);
    dialog.exec();
    return dialog.response().value_or(kAlertUnanswered);
}

}  // namespace sx
