/*
 * Delays the waiting cover with a one-shot timer that starts on construction. If end() comes
 * first, nothing appears; otherwise show() puts up one of two covers, and shown_ and onScreen_
 * tell end() which one to take down.
 */
#include "app/cloudboard/SXCloudBoardService/CloudBoardWaiting.h"

#include <QtGlobal>

#include "app/foundation/Extension/String+Additions.h"
#include "app/shell/BusyWindowController/BusyWindowController.h"
#include "app/shell/BusyWindowController/View+Busy.h"

namespace sx {

// onScreen_ is settled here because view_ turns null when its widget is destroyed, which must not
// later look like a wait without a window.
CloudBoardWaiting::CloudBoardWaiting(QWidget* view, std::function<void()> cancel)
    : view_(view), onScreen_(view == nullptr), cancel_(std::move(cancel)) {
    timer_.setSingleShot(true);
    timer_.setInterval(kDelayMilliseconds);
    QObject::connect(&timer_, &QTimer::timeout, [this] { show(); });
    timer_.start();
}

CloudBoardWaiting::~CloudBoardWaiting() {
    end();
}

void CloudBoardWaiting::show() {
    if (ended_ || shown_) return;
    // The button may be pressed again before the requests have ended; the
    // caller is asked to stop them once.
    auto cancel = [this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired() || !cancel_) return;
        // Moved out before the call, since the callback may end or destroy this object.
        auto once = std::move(cancel_);
        cancel_ = nullptr;
        once();
    };
    const std::string message = localized("MLS_CloudBoardWaiting");
    if (onScreen_) {
        BusyWindowController::startBusy(message, localized("MLS_Cancel"), cancel);
    } else {
        // The view went away during the delay; shown_ stays false, so end() has nothing to take
        // down.
        if (!view_) return;
        setBusy(view_, true);
        showBusyMessage(view_, message);
        showBusyCancel(view_, localized("MLS_Cancel"), cancel);
    }
    shown_ = true;
    qInfo("cloud board: waiting for the server is shown");
}

void CloudBoardWaiting::end() {
    if (ended_) return;
    ended_ = true;
    timer_.stop();
    cancel_ = nullptr;
    if (!shown_) return;
    if (onScreen_)
        BusyWindowController::endBusy();
    else if (view_ && isBusy(view_))
        setBusy(view_, false);
}

}  // namespace sx
