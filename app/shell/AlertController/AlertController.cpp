/*
 * Builds a description for each kind of alert and sends them all through one run step, which shows
 * it modally through the presenter and returns a button code or the unanswered mark. The questions
 * then map that code to a bool, an optional or a raw number. Plain messages wait in a queue whose
 * front is the alert on screen; showing one blocks, and its successor is scheduled on the main
 * loop after it is dismissed. The queue has no lock and relies on being touched from the main
 * thread only.
 */
#include "app/shell/AlertController/AlertController.h"

#include <QtGlobal>

#include <any>
#include <optional>

#include "app/foundation/Extension/Error+Scribbix.h"
#include "app/foundation/Extension/String+Additions.h"
#include "platform/MainLoop.h"

namespace sx {
namespace {

AlertDescription alertWithMessage(const std::string& message, std::vector<AlertButton> buttons) {
    AlertDescription alert;
    alert.messageText = message;
    alert.buttons = std::move(buttons);
    return alert;
}

// An ok/cancel answer: none when nobody answered.
std::optional<bool> okOrCancel(int64_t response) {
    // Tested first because a plain comparison with the ok code would turn an unanswered alert into
    // a cancel, and the ask functions exist to tell the two apart.
    if (response == kAlertUnanswered) return std::nullopt;
    return response == kAlertFirstButtonReturn;
}

// A raw answer, the cancel button's when nobody answered.
int64_t orCancel(int64_t response, int64_t cancel) {
    return response == kAlertUnanswered ? cancel : response;
}

}  // namespace

AlertController::AlertController() : presenter_(std::make_shared<DialogAlertPresenter>()) {}

AlertController& AlertController::sharedController() {
    static AlertController controller;
    return controller;
}

void AlertController::setPresenterForTesting(std::shared_ptr<AlertPresenter> presenter) {
    AlertController& shared = sharedController();
    shared.presenter_ = presenter ? std::move(presenter) : std::make_shared<DialogAlertPresenter>();
    // An old alert may still be up at this point. Its showFirstAlert holds the former epoch, so on
    // return it neither pops an entry of the new queue nor schedules a successor.
    shared.alerts_.clear();
    ++shared.queueEpoch_;
}

int64_t AlertController::run(const AlertDescription& alert) {
    // A presenter replaced while this alert is up stays alive until it returns.
    std::shared_ptr<AlertPresenter> presenter = presenter_;
    const int64_t response = presenter->runModal(alert);
    if (response == kAlertUnanswered) {
        // Numbered alerts leave messageText empty, so the log takes the label's text for them.
        const std::string& text =
            alert.numberingLabel ? alert.numberingLabel->text : alert.messageText;
        qInfo("alert: \"%s\" ended without the user's answer", text.c_str());
    }
    return response;
}

// --- The plain-alert queue -------------------------------------------------

bool AlertController::showAlertWithMessage(const std::string& message) {
    if (!isMainThread()) {
        // The message is captured by value, so the closure does not depend on the caller's string.
        // The result of canShowAlert is dropped, as both paths return false.
        runOnMain([message] { sharedController().canShowAlert(message); });
        return false;
    }
    sharedController().canShowAlert(message);
    return false;
}

// An entry stays queued while its alert is up, so an empty queue means that nothing is shown or
// pending. The call that finds it empty blocks until its alert is dismissed; a call made meanwhile
// only appends. Only the last entry is compared: with "A" on screen, a second "A" is dropped, but
// "B" and then "A" are both queued.
bool AlertController::canShowAlert(const std::string& message) {
    if (alerts_.empty()) {
        alerts_.push_back(message);
        showFirstAlert();
        return true;
    }
    if (alerts_.back() == message) return false;
    alerts_.push_back(message);
    return true;
}

void AlertController::showFirstAlert() {
    const uint64_t epoch = queueEpoch_;
    // The description holds its own copy of the text, so clearing the queue while the alert is up
    // does not take the text away.
    run(alertWithMessage(alerts_.front(), {defaultOkButton()}));
    // The queue was reset while the alert was up: it is no longer ours.
    if (epoch != queueEpoch_ || alerts_.empty()) return;
    // Popped only after the alert has returned; popping earlier would let a message arriving
    // meanwhile find an empty queue and open a second alert on top.
    alerts_.pop_front();
    if (alerts_.empty()) return;
    // Going through the main loop lets the caller of the first message return before the next
    // alert opens, and keeps a long queue from nesting calls. The entries left in the queue make
    // messages arriving in between append rather than show at once. Capturing this holds because
    // the only instance is the static one.
    runLater([this, epoch] {
        if (epoch == queueEpoch_) nextShowAlert();
    });
}

void AlertController::nextShowAlert() {
    if (!alerts_.empty()) showFirstAlert();
}

// --- Alerts that answer ------------------------------------------------------

bool AlertController::showAlertWithMessage(const std::string& message, const std::string& okTitle) {
    const AlertDescription alert = alertWithMessage(message, {{okTitle, AlertKey::Return}});
    return sharedController().run(alert) == kAlertFirstButtonReturn;
}

bool AlertController::showConfirmAlert(const std::string& okTitle, const std::string& cancelTitle,
                                       const std::string& message) {
    // An unanswered question becomes false here, the same as cancel.
    return askConfirmAlert(okTitle, cancelTitle, message).value_or(false);
}

std::optional<bool> AlertController::askConfirmAlert(const std::string& okTitle,
                                                     const std::string& cancelTitle,
                                                     const std::string& message) {
    const AlertDescription alert =
        alertWithMessage(message, {{okTitle, AlertKey::Return}, {cancelTitle, AlertKey::Escape}});
    return okOrCancel(sharedController().run(alert));
}

int64_t AlertController::showConfirmAlert(const std::string& okTitle,
                                          const std::string& cancelTitle,
                                          const std::string& otherTitle,
                                          const std::string& message) {
    // Buttons answer by their place in this list, counting from 1000. Cancel is second, so the
    // fallback below is the second button's code; reordering the list means changing the fallback
    // and what callers compare with.
    const AlertDescription alert = alertWithMessage(message, {{okTitle, AlertKey::Return},
                                                              {cancelTitle, AlertKey::Escape},
                                                              {otherTitle, AlertKey::None}});
    return orCancel(sharedController().run(alert), kAlertSecondButtonReturn);
}

bool AlertController::showConfirmCheckBoxAlert(const std::string& okTitle,
                                               const std::string& cancelTitle,
                                               const std::string& message,
                                               std::function<void(bool checked)> onCheckBoxClick) {
    return askConfirmCheckBoxAlert(okTitle, cancelTitle, message, std::move(onCheckBoxClick))
        .value_or(false);
}

std::optional<bool> AlertController::askConfirmCheckBoxAlert(
    const std::string& okTitle, const std::string& cancelTitle, const std::string& message,
    std::function<void(bool checked)> onCheckBoxClick) {
    AlertDescription alert =
        alertWithMessage(message, {{okTitle, AlertKey::Return}, {cancelTitle, AlertKey::Escape}});
    // The box's state reaches the caller through the callback alone; the returned value tells only
    // ok from cancel, whatever the box shows.
    alert.checkBox =
        AlertCheckBox{localized("MLS_NoQueryAgain"), false, std::move(onCheckBoxClick)};
    return okOrCancel(sharedController().run(alert));
}

int64_t AlertController::showTextFieldAlert(const std::string& okTitle,
                                            const std::string& cancelTitle,
                                            const std::string& otherTitle,
                                            const std::string& message,
                                            const std::string& textFieldString,
                                            AlertTextFieldDelegate* textFieldDelegate) {
    // The cancel button comes last here, so it answers 1002.
    AlertDescription alert = alertWithMessage(message, {{okTitle, AlertKey::Return},
                                                        {otherTitle, AlertKey::None},
                                                        {cancelTitle, AlertKey::Escape}});
    // The delegate is passed as a plain pointer, so it must live until this call returns. The
    // edited text is not part of the result and is known only through the delegate.
    alert.textField = AlertTextField{textFieldString, textFieldDelegate};
    return orCancel(sharedController().run(alert), kAlertThirdButtonReturn);
}

void AlertController::showAlertWithNumberingMessage(const std::string& message) {
    AlertDescription alert = alertWithMessage(std::string(), {defaultOkButton()});
    alert.numberingLabel = AlertNumberingLabel{message};
    sharedController().run(alert);
}

void AlertController::showErrorIfNeeded(const Error* error) {
    if (!error) return;
    std::string text;
    auto nested = error->userInfo.find(kErrorCustomKeyObject);
    // The pointer form of any_cast gives null for a value of another type instead of throwing, so
    // a nested object that is no std::string falls back to alertMessage. A nested string that is
    // empty does not fall back: it is taken as the text, and no alert appears.
    const std::string* nestedText =
        nested == error->userInfo.end() ? nullptr : std::any_cast<std::string>(&nested->second);
    text = nestedText ? *nestedText : alertMessage(*error);
    if (text.empty()) return;
    AlertDescription alert = alertWithMessage(text, {defaultOkButton()});
    // Domain and code travel with the description beside the text, so the presenter receives them
    // too.
    alert.error = AlertError{error->domain, error->code};
    sharedController().run(alert);
}

}  // namespace sx
