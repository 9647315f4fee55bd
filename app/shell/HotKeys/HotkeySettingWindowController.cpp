/*
 * Builds the editor window, records a combination in it and stores the result for one hot key.
 * While recording, an event filter on the application hands key events to recorder_; a completed
 * list goes to keys_, which also supplies the button's text. Nothing reaches the settings before
 * onClickDone(), which checks keys_, settles a conflict with another hot key and then stores. Done
 * after a successful store, Cancel, Escape and the close box all meet in end(), which closes the
 * window and calls the completion.
 */
#include "app/shell/HotKeys/HotkeySettingWindowController.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QtDebug>

#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/HotKeys/HotkeySettingWindowViewModel.h"
#include "app/shell/MainToolbarViewModel/HotkeyDisplayText.h"

namespace sx {

using hotkeys::KeyList;
using VM = HotkeySettingWindowViewModel;

namespace {

constexpr const char* kBorderColor = "#B2D2CB";
constexpr const char* kLabelBackground = "#DCEFEB";
constexpr const char* kRecordingBackground = "#D0F2D0";
constexpr const char* kAlertColor = "#FF5454";

QString text(const char* key) {
    return QString::fromStdString(localized(key));
}

// An id without a name gives an empty string, so the window and the conflict message still work,
// only without the name.
std::string hotkeyName(uint64_t id) {
    return SXToolController::sharedInstance().nameForHotkeyDefine(id).value_or(std::string());
}

QString labelStyle() {
    return QStringLiteral("QLabel { border: 1px solid %1; background: %2; color: black; }")
        .arg(kBorderColor, kLabelBackground);
}

QString flatButtonStyle() {
    return QStringLiteral(
               "QPushButton { border: none; background: %1; border-radius: 5px; color: black;"
               " padding: 4px 12px; }")
        .arg(kLabelBackground);
}

QString hotkeyButtonStyle(bool recording) {
    return QStringLiteral(
               "QPushButton { border: 1px solid %1; background: %2; color: black;"
               " padding: 4px; text-align: left; }")
        .arg(kBorderColor, recording ? kRecordingBackground : "transparent");
}

}  // namespace

// The close box and Escape count as Cancel.
class HotkeySettingWindowController::Window : public QDialog {
public:
    explicit Window(HotkeySettingWindowController& owner) : owner_(owner) {}

protected:
    void closeEvent(QCloseEvent* event) override {
        // The event is refused so that Qt does not close the window by itself; end() closes it
        // through done(), and the completion is told on the way.
        event->ignore();
        owner_.onClickCancel();
    }
    // QDialog calls this for Escape. end() uses done(), which does not come back through reject(),
    // so the two do not call each other in a loop.
    void reject() override { owner_.onClickCancel(); }

private:
    // The owner holds this window in window_, so the reference outlives the window's use of it.
    HotkeySettingWindowController& owner_;
};

HotkeySettingWindowController::HotkeySettingWindowController(uint64_t hotkeyDefine,
                                                             Completion completion)
    : hotkeyDefine_(hotkeyDefine), completion_(std::move(completion)) {
    // Done without a new recording therefore submits the stored list again. A hot key with nothing
    // stored starts empty, the same as after Clear. This must come before build(), which puts
    // keys_ on the button.
    keys_ = PreferenceController::hotkeysForKey(hotkeyDefine_).value_or(KeyList{});
    build();
}

HotkeySettingWindowController::~HotkeySettingWindowController() {
    // Needed when the editor is destroyed while recording without having passed through end(): the
    // application must not go on calling a filter that is being taken down.
    if (recording_) qApp->removeEventFilter(this);
}

void HotkeySettingWindowController::openWindowForHotkeyDefine(uint64_t hotkeyDefine,
                                                              Completion completion) {
    // The editor can live on the stack because runModal() blocks until the window has closed; the
    // completion is called from inside that run, before this function returns.
    HotkeySettingWindowController editor(hotkeyDefine, std::move(completion));
    editor.runModal();
}

// The widgets belong to window_ through their Qt parents, so the public pointers to them are valid
// only as long as the window is.
void HotkeySettingWindowController::build() {
    window_ = std::make_unique<Window>(*this);
    window_->setWindowTitle(text("MLS_SetHotKey"));
    window_->setModal(true);
    auto* root = new QVBoxLayout(window_.get());

    customBgView = new QFrame(window_.get());
    customBgView->setObjectName(QStringLiteral("customBgView"));
    customBgView->setStyleSheet(
        QStringLiteral("#customBgView { border: 1px solid %1; }").arg(kBorderColor));
    auto* grid = new QGridLayout(customBgView);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    utilityToolLabel = new QLabel(QStringLiteral("  ") + text("MLS_Feature"), customBgView);
    hotkeyLabel = new QLabel(QStringLiteral("  ") + text("MLS_HotKey"), customBgView);
    for (QLabel* label : {utilityToolLabel, hotkeyLabel}) {
        label->setStyleSheet(labelStyle());
        label->setMinimumWidth(120);
    }
    hotkeyValueLabel = new QLabel(
        QStringLiteral("  ") + QString::fromStdString(hotkeyName(hotkeyDefine_)), customBgView);
    hotkeyValueLabel->setStyleSheet(
        QStringLiteral("QLabel { border: 1px solid %1; color: black; }").arg(kBorderColor));
    hotkeyValueLabel->setMinimumWidth(220);
    hotkeyButton = new QPushButton(customBgView);
    hotkeyButton->setFlat(true);
    hotkeyButton->setMinimumWidth(220);
    // Both rows alike, whatever height the window is given.
    for (QWidget* cell : std::initializer_list<QWidget*>{utilityToolLabel, hotkeyLabel,
                                                         hotkeyValueLabel, hotkeyButton}) {
        cell->setFixedHeight(34);
    }
    // In a dialog a push button is auto-default and would take Return from Done while it has the
    // focus. It is switched off for each button here, and Done is made the default explicitly.
    hotkeyButton->setAutoDefault(false);
    grid->addWidget(utilityToolLabel, 0, 0);
    grid->addWidget(hotkeyValueLabel, 0, 1);
    grid->addWidget(hotkeyLabel, 1, 0);
    grid->addWidget(hotkeyButton, 1, 1);
    customBgView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    root->addWidget(customBgView);

    statusButton = new QPushButton(text("MLS_PressHotKey"), window_.get());
    statusButton->setFlat(true);
    // This button only shows a message: no click is connected to it, and it must not draw the
    // keyboard focus.
    statusButton->setFocusPolicy(Qt::NoFocus);
    statusButton->setAutoDefault(false);
    statusButton->setStyleSheet(QStringLiteral("QPushButton { border: none; color: black; }"));
    statusButton->hide();
    alertLabel = new QLabel(text("MLS_illegalKeyAndChange"), window_.get());
    alertLabel->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(kAlertColor));
    alertLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    alertLabel->hide();
    auto* messages = new QHBoxLayout;
    messages->addWidget(statusButton);
    // The stretch keeps the alert at the right edge whether or not the recording message is
    // visible.
    messages->addStretch(1);
    messages->addWidget(alertLabel);
    root->addLayout(messages);

    auto* buttons = new QHBoxLayout;
    clearButton = new QPushButton(text("MLS_ClearHotkey"), window_.get());
    cancelButton = new QPushButton(text("MLS_Cancel"), window_.get());
    doneButton = new QPushButton(text("MLS_Done"), window_.get());
    for (QPushButton* button : {clearButton, cancelButton, doneButton}) {
        button->setFlat(true);
        button->setAutoDefault(false);
        button->setStyleSheet(flatButtonStyle());
    }
    // Clear is as wide as its title, whatever the language.
    clearButton->setFixedWidth(clearButton->sizeHint().width());
    doneButton->setDefault(true);
    buttons->addWidget(clearButton);
    buttons->addStretch(1);
    buttons->addWidget(cancelButton);
    buttons->addWidget(doneButton);
    root->addLayout(buttons);

    // Named as the window's parts are, so that a run can be driven by name.
    hotkeyButton->setObjectName(QStringLiteral("hotkeyButton"));
    statusButton->setObjectName(QStringLiteral("statusButton"));
    clearButton->setObjectName(QStringLiteral("clearButton"));
    doneButton->setObjectName(QStringLiteral("doneButton"));
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    alertLabel->setObjectName(QStringLiteral("alertLabel"));

    setButtonTitle(keys_);
    // Besides hiding the message, this gives the hot-key button its first style sheet.
    setRecordingLook(false);
    connect(hotkeyButton, &QPushButton::clicked, this, [this] { onClickHotkeyButton(); });
    connect(clearButton, &QPushButton::clicked, this, [this] { onClickClear(); });
    connect(doneButton, &QPushButton::clicked, this, [this] { onClickDone(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { onClickCancel(); });
}

void HotkeySettingWindowController::runModal() {
    // The size has to be settled before the frame is measured, or the window would be centred by
    // the wrong size.
    window_->adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window_->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window_->move(frame.topLeft());
    }
    // An editor that was ended before it ran must not be shown: end() returns at once the second
    // time, so no button could close the window again.
    if (ended_) return;
    window_->exec();
}

void HotkeySettingWindowController::setButtonTitle(const KeyList& keys) {
    hotkeyButton->setText(QString::fromStdString(valueStringForHotkeys(keys)));
}

void HotkeySettingWindowController::setRecordingLook(bool recording) {
    statusButton->setVisible(recording);
    hotkeyButton->setStyleSheet(hotkeyButtonStyle(recording));
}

void HotkeySettingWindowController::startRecording() {
    // The filter sits on the application because the focused widget would otherwise handle the
    // keys first. A second click while recording installs nothing and keeps the keys already held.
    if (!recording_) qApp->installEventFilter(this);
    recording_ = true;
    setRecordingLook(true);
}

// May be called when nothing is being recorded, as Clear and end() do.
void HotkeySettingWindowController::stopRecording() {
    if (recording_) qApp->removeEventFilter(this);
    recording_ = false;
    // The keys of a finished combination are usually still down here, and their releases no longer
    // reach the recorder. Without the reset, "k" from Ctrl+K would stay in its values; a following
    // Ctrl+J would make two values and never complete.
    recorder_.reset();
    setRecordingLook(false);
}

void HotkeySettingWindowController::onClickHotkeyButton() {
    alertLabel->hide();
    startRecording();
}

void HotkeySettingWindowController::onClickClear() {
    // Only the editor's copy is emptied; the stored hot key stays until Done.
    keys_.clear();
    setButtonTitle(keys_);
    stopRecording();
}

bool HotkeySettingWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    // Each key reaches the window first and then its widgets; the window's
    // copy is the one that counts.
    if (!watched->isWindowType()) return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    switch (recorder_.keyEvent(key)) {
        case HotkeyRecorder::Step::NotRecorded:
            // Letting the event through is what keeps Return working as Done and Escape as Cancel
            // during a recording.
            return false;
        case HotkeyRecorder::Step::Held:
            // Swallowing the event keeps the key from the widgets: Space, for example, would
            // otherwise click the focused button.
            return true;
        case HotkeyRecorder::Step::Complete:
            keys_ = *recorder_.combination();
            setButtonTitle(keys_);
            stopRecording();
            return true;
    }
    return false;
}

void HotkeySettingWindowController::onClickDone() {
    // The list that is checked is the one that is stored, even if keys_ changes while an alert is
    // up.
    const KeyList keys = keys_;
    // An empty list skips the checks, since it stands for clearing the hot key and would fail as
    // having too few keys.
    if (!keys.empty() && (!VM::hasEnoughKeys(keys) || !VM::canSetHotkeysInBoardHokeys(keys))) {
        qInfo("Hot-key editor: the combination for hot key %llu was refused",
              static_cast<unsigned long long>(hotkeyDefine_));
        alertLabel->show();
        AlertController::showAlertWithMessage(localized("MLS_illegalKeyAndChange"));
        return;
    }
    if (!keys.empty()) {
        // Despite its name, the call returns an id: that of the hot key already holding the
        // combination, or 0 when there is none.
        if (const uint64_t other = VM::canSetHotkeys(keys, hotkeyDefine_)) {
            std::string message = localized("MLS_HotkeyIsUsedAreYouContinueThisAction");
            // The first "%@" in the localized text is replaced by the other hot key's name; a
            // translation without the placeholder is shown as it is.
            if (const auto at = message.find("%@"); at != std::string::npos) {
                message.replace(at, 2, hotkeyName(other));
            }
            if (!AlertController::showConfirmAlert(localized("MLS_Done"), localized("MLS_Cancel"),
                                                   message)) {
                // keys_ is left alone, so the button still shows the declined combination and the
                // user can record another or press Done again.
                stopRecording();
                return;
            }
            // The other hot key gives up the combination before this one takes it. Matching stops
            // at the first id that fits, so of two tool hot keys with equal lists the higher id
            // would never be found.
            if (!VM::setHotkeys({}, other)) {
                qWarning("Hot-key editor: hot key %llu could not be cleared; nothing is stored",
                         static_cast<unsigned long long>(other));
                return;
            }
        }
    }
    if (!VM::setHotkeys(keys, hotkeyDefine_)) {
        qWarning("Hot-key editor: hot key %llu was not stored; the editor stays open",
                 static_cast<unsigned long long>(hotkeyDefine_));
        return;
    }
    end(true);
}

void HotkeySettingWindowController::onClickCancel() {
    end(false);
}

void HotkeySettingWindowController::end(bool saved) {
    if (ended_) return;
    // Set before the window is closed, so that a close or cancel arriving during done() returns at
    // once and the completion is not told twice.
    ended_ = true;
    // The filter is removed before the completion runs, so keys pressed from then on are not taken
    // for a recording.
    stopRecording();
    window_->done(saved ? QDialog::Accepted : QDialog::Rejected);
    // Calling an empty std::function would throw.
    if (!completion_) return;
    // Whoever closes the window hears false first; a stored edit then true.
    completion_(false);
    if (saved) completion_(true);
}

}  // namespace sx
