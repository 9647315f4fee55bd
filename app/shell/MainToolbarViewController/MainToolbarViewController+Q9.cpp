// The bar's reactions to the writing board: its keys, the pen in note
// writing, and the board coming and going.

#include <QAbstractButton>
#include <QTimer>
#include <QtDebug>

#include <any>
#include <optional>

#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/shell/MainToolbarViewController/MainToolbarButton.h"
#include "app/shell/MainToolbarViewController/MainToolbarViewController.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "app/shell/Q9HardwareService/DataHandler.h"
#include "app/shell/Q9HardwareService/DeviceManager.h"
#include "app/shell/Q9HardwareService/Q9BoardReport.h"

namespace sx {

namespace {

constexpr const char* kNoteModeReminderImage = "ic_menu_note-mode-reminder";

// The button each board key lights.
std::optional<uint64_t> buttonTagForQ9Key(uint32_t key) {
    // The mask is compared whole, not bit by bit, so a report that is not exactly one of these
    // three values, such as two keys held together, has no button.
    switch (key) {
        case Q9BoardKeyA:
            return ToolbarButtonTagBackToMouseMode;
        case Q9BoardKeyB:
            return ToolbarButtonTagSendPostItNote;
        case Q9BoardKeyClear:
            return ToolbarButtonTagClearPostItNote;
        default:
            return std::nullopt;
    }
}

// The first value of a notification's user information as a whole number,
// whichever integer type the poster chose.
std::optional<uint64_t> firstNumber(const Notification& n) {
    // The pointer form of any_cast gives null on a type mismatch instead of throwing, so each type
    // is tried in turn. A negative value yields nothing, since converting it to unsigned would
    // turn -1 into a huge number.
    if (n.userInfo.empty()) return std::nullopt;
    const std::any& v = n.userInfo.begin()->second;
    if (const auto* x = std::any_cast<uint32_t>(&v)) return *x;
    if (const auto* x = std::any_cast<uint64_t>(&v)) return *x;
    if (const auto* x = std::any_cast<int>(&v); x && *x >= 0) return uint64_t(*x);
    if (const auto* x = std::any_cast<int64_t>(&v); x && *x >= 0) return uint64_t(*x);
    return std::nullopt;
}

}  // namespace

// The callbacks capture this, so the tokens are kept in observers_ with the controller.
void MainToolbarViewController::registerQ9Observers() {
    auto& center = NotificationCenter::defaultCenter();
    observers_.push_back(center.addObserver(
        kQ9KeyNotification, [this](const Notification& n) { receiveQ9KeyPressNotification(n); }));
    observers_.push_back(
        center.addObserver(kQ9PenActionNotification,
                           [this](const Notification& n) { receiveQ9PenActionNotification(n); }));
    observers_.push_back(center.addObserver(kQ9ConnectNotification, [this](const Notification&) {
        receiveQ9ConnectionNotification();
    }));
    observers_.push_back(center.addObserver(kQ9NotConnectNotification, [this](const Notification&) {
        receiveQ9NotConnectionNotification();
    }));
}

// Lights one key's button and clears the other two, so at most one of the three stays lit. A mask
// without a button returns early and leaves the present highlight as it is.
void MainToolbarViewController::lightQ9ButtonForKey(uint32_t key) {
    const std::optional<uint64_t> lit = buttonTagForQ9Key(key);
    if (!lit) return;
    for (uint32_t k : {Q9BoardKeyA, Q9BoardKeyB, Q9BoardKeyClear}) {
        MainToolbarButton* button = buttonForTag(*buttonTagForQ9Key(k));
        if (!button) continue;
        if (k == key) {
            button->showHoverColor();
        } else {
            button->unhoverColor();
        }
    }
}

// Commands run on release, found by comparing each report with the one before. From a stored 0,
// the reports A, A, 0 go like this: the first A is only stored, the second lights its button, and
// 0 runs A's command, lights the button again and lets the timer clear it. Going straight from A
// to B also runs A's command.
void MainToolbarViewController::receiveQ9KeyPressNotification(const Notification& notification) {
    const std::optional<uint64_t> number = firstNumber(notification);
    if (!number || *number > UINT32_MAX) {
        qWarning("Toolbar: a writing-board key report without a key mask is ignored");
        return;
    }
    const auto mask = static_cast<uint32_t>(*number);
    const uint32_t last = lastQ9KeyMask_;
    // Stored before the command runs, so a report that arrives during the command is compared with
    // this mask and does not release the same key twice.
    lastQ9KeyMask_ = mask;
    // An unchanged mask means the key is still held: it refreshes the highlight but runs no
    // command and starts no timer.
    if (mask == last) {
        lightQ9ButtonForKey(mask);
        return;
    }
    // The keys held before were let go: theirs is the command.
    if (buttonTagForQ9Key(last)) {
        if (commandHandler_) {
            commandHandler_->onReleaseQ9Key(this, last);
        } else {
            qWarning("Toolbar: no command handler; the writing board's key %#x is dropped", last);
        }
    }
    // The bar may have been rebuilt by the command; the buttons are looked
    // up again.
    if (mask == 0) lightQ9ButtonForKey(last);
    // Passing this as the context drops the call if the controller is destroyed before the delay
    // ends.
    QTimer::singleShot(kQ9UnhoverDelayMs, this, [this] { unHoverQ9ToolbarButton(); });
}

void MainToolbarViewController::receiveQ9PenActionNotification(const Notification& notification) {
    MainToolbarButton* button = buttonForTag(ToolbarButtonTagNoteModeReminder);
    if (!button) return;
    // An empty optional never equals 1, so a report without a usable number shows the normal
    // image, as any number other than 1 does.
    const bool down = firstNumber(notification) == uint64_t{1};
    const std::string name =
        std::string(kNoteModeReminderImage) + (down ? "-Highlighted" : "-Normal");
    const QImage image = imageWithName(name);
    if (image.isNull()) qWarning("Toolbar: image %s is missing", name.c_str());
    button->setImage(image);
}

void MainToolbarViewController::receiveQ9ConnectionNotification() {
    // The state is recorded before the button is looked up, so it is kept even when the present
    // bar has no such button.
    SXToolController::sharedInstance().setConnectQ9Board(SXToolController::kQ9BoardConnected);
    MainToolbarButton* button = buttonForTag(ToolbarButtonTagAddPostItNote);
    if (!button) return;
    const std::string name = button->imageName() + "-Normal";
    const QImage image = imageWithName(name);
    if (image.isNull()) qWarning("Toolbar: image %s is missing", name.c_str());
    button->setImage(image);
    button->addEnterAndExitAction();
    // One connection, however often the board comes back.
    QObject::disconnect(button, &QAbstractButton::clicked, this, nullptr);
    // With this as the receiver, the disconnect above also finds this lambda; without that step,
    // two connection reports would make one click run the action twice. The connection ends with
    // the button, so the captured pointer is not used after it.
    connect(button, &QAbstractButton::clicked, this, [this, button] { onClickButton(button); });
}

// Undoes the connected state: the stored flag, the image, the hover tracking and the click. The
// button stays in the bar, and the next connection report makes it work again.
void MainToolbarViewController::receiveQ9NotConnectionNotification() {
    SXToolController::sharedInstance().setConnectQ9Board(SXToolController::kQ9BoardNotConnected);
    MainToolbarButton* button = buttonForTag(ToolbarButtonTagAddPostItNote);
    if (!button) return;
    const std::string name = button->imageName() + "-Disabled";
    const QImage image = imageWithName(name);
    if (image.isNull()) qWarning("Toolbar: image %s is missing", name.c_str());
    button->setImage(image);
    button->removeEnterAndExitAction();
    // Without the board a click on the button does nothing.
    QObject::disconnect(button, &QAbstractButton::clicked, this, nullptr);
}

}  // namespace sx
