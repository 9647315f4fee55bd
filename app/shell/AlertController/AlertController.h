#pragma once
// Modal alerts. Plain messages go through one queue that shows them one after
// another and drops a message equal to the last one queued; every other kind
// of alert runs modally at once and returns the user's answer. Every alert has
// an empty informative text. Main thread only, except that a plain message
// queued from another thread is handed to the main thread.
//
// A question that ends without the user's choice (the program quitting while
// it is up, or before it came up; its window closed by the window manager)
// is logged and answers as its cancel button; an alert of one button answers
// "not pressed". A caller whose cancel would itself throw work away asks
// with askConfirmAlert, which tells an unanswered question apart, and
// chooses the safe answer itself.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/AlertController/AlertPresenter.h"
#include "platform/Error.h"

namespace sx {

class AlertController {
public:
    static AlertController& sharedController();

    // Replaces the presenter of the shared controller (null restores the
    // dialogs). The plain-alert queue is emptied.
    static void setPresenterForTesting(std::shared_ptr<AlertPresenter> presenter);

    // Queues a plain alert with a single OK button (see canShowAlert). Always
    // false: the caller never learns the answer.
    static bool showAlertWithMessage(const std::string& message);

    // A single button with the title; true when it was pressed.
    static bool showAlertWithMessage(const std::string& message, const std::string& okTitle);

    // ok (Return), cancel (Escape); true for ok.
    static bool showConfirmAlert(const std::string& okTitle, const std::string& cancelTitle,
                                 const std::string& message);
    // The same alert; none when it ended without the user's choice.
    static std::optional<bool> askConfirmAlert(const std::string& okTitle,
                                               const std::string& cancelTitle,
                                               const std::string& message);

    // ok (Return), cancel (Escape), other: 1000 ok, 1001 cancel, 1002 other.
    static int64_t showConfirmAlert(const std::string& okTitle, const std::string& cancelTitle,
                                    const std::string& otherTitle, const std::string& message);

    // ok (Return), cancel (Escape) and a check box titled "MLS_NoQueryAgain";
    // every click on the box calls onCheckBoxClick with its new state. True
    // for ok.
    static bool showConfirmCheckBoxAlert(const std::string& okTitle, const std::string& cancelTitle,
                                         const std::string& message,
                                         std::function<void(bool checked)> onCheckBoxClick);
    // The same alert; none when it ended without the user's choice.
    static std::optional<bool> askConfirmCheckBoxAlert(
        const std::string& okTitle, const std::string& cancelTitle, const std::string& message,
        std::function<void(bool checked)> onCheckBoxClick);

    // ok (Return), other, cancel (Escape), with a text field holding
    // textFieldString that reports its edits to the delegate: 1000 ok,
    // 1001 other, 1002 cancel.
    static int64_t showTextFieldAlert(const std::string& okTitle, const std::string& cancelTitle,
                                      const std::string& otherTitle, const std::string& message,
                                      const std::string& textFieldString,
                                      AlertTextFieldDelegate* textFieldDelegate);

    // An OK alert whose only text is the numbered paragraphs in a label
    // 220 wide at most.
    static void showAlertWithNumberingMessage(const std::string& message);

    // The error's alert, when the error yields a text: its nested object
    // ("NSErrorCustom_Key_Object") when that is text, else its alert message.
    // Nothing for no error or an empty text.
    static void showErrorIfNeeded(const Error* error);

    // Queues a plain alert: true when queued, false when dropped because its
    // text equals the last queued one's (which may be the one on screen).
    // The first queued alert is run at once; each later one on a later turn
    // of the main loop after its predecessor was dismissed.
    bool canShowAlert(const std::string& message);

    // Alerts queued and not yet dismissed; the first is the one on screen.
    const std::deque<std::string>& alerts() const { return alerts_; }

private:
    AlertController();
    int64_t run(const AlertDescription& alert);
    void showFirstAlert();
    void nextShowAlert();

    std::shared_ptr<AlertPresenter> presenter_;
    std::deque<std::string> alerts_;
    // Starts at each queue reset, so that a successor scheduled before the
    // reset does not run the new queue early.
    uint64_t queueEpoch_ = 0;
};

}  // namespace sx
