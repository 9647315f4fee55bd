#include "app/shell/SXAlertMsgWindowController/SXAlertMsgWindowController.h"

#include <QCoreApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "app/shell/WindowController+Additions.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/SerialQueue.h"

namespace sx {

// --- Window ---------------------------------------------------------------------

SXAlertMsgWindow::SXAlertMsgWindow()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint) {
    setObjectName("SXAlertMsgWindow");
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    // Closing it never ends the program, even when it is the last window up.
    setAttribute(Qt::WA_QuitOnClose, false);
}

void SXAlertMsgWindow::setBackgroundAlpha(double alpha) {
    alpha_ = std::isfinite(alpha) ? std::clamp(alpha, 0.0, 1.0) : 0.0;
    update();
}

void SXAlertMsgWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, float(alpha_)));
}

// --- Controller -----------------------------------------------------------------

namespace {

std::unique_ptr<SXAlertMsgWindowController> gShared;

// Runs while the application object is going, when widgets may still be
// destroyed.
void destroyShared() {
    gShared.reset();
}

}  // namespace

SXAlertMsgWindowController::SXAlertMsgWindowController()
    : window_(std::make_unique<SXAlertMsgWindow>()),
      wait_(std::make_shared<Wait>()),
      alive_(std::make_shared<bool>(true)),
      operationQueue_(std::make_unique<SerialQueue>("SXAlertMsgWindowController")) {
    // The frame is read once: a later change of screens does not move it.
    setScreenFrameOfWindow(window_.get(), Screens::shared().deepestScreen().visibleFrame);
}

SXAlertMsgWindowController::~SXAlertMsgWindowController() {
    {
        std::lock_guard lock(wait_->mutex);
        wait_->stopping = true;
    }
    wait_->wake.notify_all();
    operationQueue_->cancelAll();
    operationQueue_.reset();
    *alive_ = false;
}

SXAlertMsgWindowController& SXAlertMsgWindowController::sharedWindowController() {
    if (!gShared) {
        gShared = std::make_unique<SXAlertMsgWindowController>();
        qAddPostRoutine(destroyShared);
    }
    return *gShared;
}

void SXAlertMsgWindowController::showCenterMsg(const std::string& text, double backgroundColorAlpha,
                                               double duration, std::function<void()> completion) {
    showCenterMsg(text, backgroundColorAlpha);
    scheduleHide(text.empty() ? 0 : messageNumber_, duration, std::move(completion));
}

void SXAlertMsgWindowController::showCenterMsg(const std::string& text,
                                               double backgroundColorAlpha) {
    if (text.empty()) return;
    ++messageNumber_;
    window_->setBackgroundAlpha(backgroundColorAlpha);
    // A borderless hint never takes the keyboard: the window under it (an
    // overlay waiting for Escape, say) keeps it.
    window_->setAttribute(Qt::WA_ShowWithoutActivating);
    window_->show();
    window_->raise();
    showCenterMessage(window_.get(), text);
}

void SXAlertMsgWindowController::hideCenterMsg() {
    hideCenterMessage(window_.get());
    window_->hide();
    window_->close();
}

void SXAlertMsgWindowController::scheduleHide(uint64_t shownMessage, double duration,
                                              std::function<void()> completion) {
    const double seconds = std::isfinite(duration) ? std::max(0.0, duration) : 0.0;
    // The time is counted from the call, not from the end of the step before:
    // a message that replaced an earlier one still gets its own full time.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds));
    operationQueue_->async([this, wait = wait_, alive = alive_, deadline, shownMessage,
                            completion = std::move(completion)]() mutable {
        {
            std::unique_lock lock(wait->mutex);
            wait->wake.wait_until(lock, deadline, [&] { return wait->stopping; });
            if (wait->stopping) return;
        }
        runOnMain([this, alive, shownMessage, completion = std::move(completion)] {
            if (!*alive) return;
            // Only the message this call showed is taken down.
            if (shownMessage != 0 && shownMessage == messageNumber_) hideCenterMsg();
            if (completion) completion();
        });
    });
}

}  // namespace sx
