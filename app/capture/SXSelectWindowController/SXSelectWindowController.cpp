/*
 * Lets the user pick a window on the screen by pointing at it under a dimming overlay. The overlay
 * passes its mouse and key events to the controller, which outlines the window under the pointer
 * on a move, reports the outlined frame on a left click and reports a cancel on Escape. Hit frames
 * and the reported frame are relative to the overlay with y counted up from its bottom edge, while
 * the outline itself is placed in Qt's top-down coordinates. The overlay closes before the
 * delegate is called, because the delegate may destroy the controller and the overlay with it.
 */
#include "app/capture/SXSelectWindowController/SXSelectWindowController.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "app/capture/SXRectangleWindowController/SXRectangleView.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/shell/SXAlertMsgWindowController/SXAlertMsgWindowController.h"
#include "platform/Screens.h"
#include "platform/windows/OverlayWindow.h"
#include "platform/windows/WindowLevels.h"

namespace sx {

namespace {

constexpr int kPickerLevel = 1000;

// Our windows that are never picked: the boards, the region window and the
// screenshot overlay.
constexpr const char* kUnpickableClasses[] = {"sx::ScreenWindow", "sx::VXSnapshotWindow",
                                              "sx::SXRectangleWindow"};

// Some calls arrive from a timer, by which time the window may be hidden again; a hidden window
// must not claim the keyboard.
void takeKeyboard(QWidget* window) {
    if (!window->isVisible()) return;
    window->raise();
    window->activateWindow();
    window->setFocus(Qt::ActiveWindowFocusReason);
}

Point screenPointOf(const QMouseEvent* event) {
    return toScreenSpace(event->globalPosition(), Screens::shared().mainScreen().frame.height());
}

// Our own top-level widget behind an entry of the window list: by X window
// id, else (a window manager's frame has an id of its own) by frame.
QWidget* ownWidgetFor(const ScreenWindowInfo& entry) {
    // A frame match is only remembered while the search goes on, so an id match later in the list
    // still wins; among equal frames the first is kept.
    QWidget* byFrame = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        if (w->internalWinId() == entry.id) return w;
        if (!byFrame && windowFrameInScreenSpace(w) == entry.bounds) byFrame = w;
    }
    return byFrame;
}

}  // namespace

SXSelectWindow::SXSelectWindow(SXSelectWindowController& controller) : controller_(controller) {
    setObjectName("SXSelectWindow");
    setWindowTitle("SXSelectWindow");
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, Qt sends moves only while a button is down, and nothing would be outlined
    // before the click.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

void SXSelectWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 128));
}

void SXSelectWindow::keyPressEvent(QKeyEvent* event) {
    QWidget::keyPressEvent(event);
    if (event->key() == Qt::Key_Escape) controller_.cancel();
}

void SXSelectWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window manager refuses the focus to a window it has not mapped
    // yet, so asking once in showWindow() is not enough; ask again once the
    // window is really on the screen.
    QTimer::singleShot(0, this, [this] { takeKeyboard(this); });
}

bool SXSelectWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowDeactivate) {
        // The new active window is known only once this event is over.
        QTimer::singleShot(0, this, [this] {
            // Focus is taken back only from one of this program's own click-through windows.
            // activeWindow() is null when another program has the focus, and that case is left
            // alone.
            QWidget* active = QApplication::activeWindow();
            if (isVisible() && active && active != this && isTransparentForInput(active))
                takeKeyboard(this);
        });
    }
    return QWidget::event(event);
}

void SXSelectWindow::mouseMoveEvent(QMouseEvent* event) {
    controller_.mouseMoved(screenPointOf(event));
}

void SXSelectWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) controller_.mouseDown();
}

void SXSelectWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    controller_.windowDidClose();
}

SXSelectWindowController::SXSelectWindowController(std::unique_ptr<ScreenGrabber> grabber)
    : grabber_(std::move(grabber)), window_(std::make_unique<SXSelectWindow>(*this)) {
    makeOverlayWindow(window_.get());
    setWindowLevel(window_.get(), kPickerLevel);
    setWindowFrameInScreenSpace(window_.get(), Screens::shared().deepestScreen().visibleFrame);
}

SXSelectWindowController::~SXSelectWindowController() {
    windowDidClose();
}

// Takes and returns coordinates relative to the overlay, but compares in screen space. The first
// entry that passes wins, so the order of the grabber's list decides between overlapping windows.
Rect SXSelectWindowController::hitWindowFrameByPoint(Point windowPoint) {
    if (!grabber_) return {};
    const Rect own = windowFrameInScreenSpace(window_.get());
    const Point p{windowPoint.x + own.minX(), windowPoint.y + own.minY()};
    const Rect screen = Screens::shared().deepestScreen().frame;
    const long pid = long(QCoreApplication::applicationPid());
    auto toWindow = [&](const Rect& r) { return r.offsetBy(-own.minX(), -own.minY()); };
    for (const ScreenWindowInfo& entry : grabber_->windows()) {
        if (entry.name == "Cursor" || entry.name == "Dock") continue;
        if (entry.pid == pid) {
            QWidget* widget = ownWidgetFor(entry);
            // The overlay lies under the pointer itself and would otherwise hide what is to be
            // picked. A widget that was not found is null, passes these exclusions and is judged
            // by its bounds alone.
            if (widget == window_.get() || (widget && isTransparentForInput(widget))) continue;
            bool unpickable = false;
            for (const char* name : kUnpickableClasses)
                unpickable |= widget && widget->inherits(name);
            if (unpickable) continue;
            if (entry.bounds.contains(p)) return toWindow(entry.bounds);
            continue;
        }
        if (!entry.bounds.contains(p)) continue;
        // A window as large as the screen is a desktop, not a window to record.
        if (entry.bounds.width() >= screen.width() && entry.bounds.height() >= screen.height())
            continue;
        return toWindow(entry.bounds);
    }
    return {};
}

void SXSelectWindowController::showRectangleViewForFrame(const Rect& frame) {
    if (!rectangleView_) {
        rectangleView_ = new SXRectangleView(window_.get());
        rectangleView_->show();
    }
    const int h = window_->height();
    // Qt wants the top edge: in an overlay 1080 high, a frame from y 200 to 500 goes to 1080 - 500
    // = 580. Fractions are cut off.
    rectangleView_->setGeometry(int(frame.minX()), int(h - frame.maxY()), int(frame.width()),
                                int(frame.height()));
}

// The null pointer left behind is what tells mouseDown() that there is nothing to pick.
void SXSelectWindowController::hidenRectangleView() {
    delete rectangleView_;
    rectangleView_ = nullptr;
}

void SXSelectWindowController::mouseMoved(Point screenPoint) {
    const Rect own = windowFrameInScreenSpace(window_.get());
    const Rect hit =
        hitWindowFrameByPoint({screenPoint.x - own.minX(), screenPoint.y - own.minY()});
    if (hit.width() > 0) {
        window_->setCursor(Qt::OpenHandCursor);
        showRectangleViewForFrame(hit);
    } else {
        window_->setCursor(Qt::ArrowCursor);
        hidenRectangleView();
    }
}

void SXSelectWindowController::mouseDown() {
    // The click takes what is already outlined, without a new hit test, so a click before the
    // first move does nothing.
    if (!rectangleView_) return;
    const QRect g = rectangleView_->geometry();
    // Undoes the flip of showRectangleViewForFrame(): with a height of 1080, a view at y 580 and
    // 300 high gives 1080 - 880 = 200.
    const Rect picked(g.x(), window_->height() - (g.y() + g.height()), g.width(), g.height());
    window_->close();
    auto* receiver = dynamic_cast<SXSelectWindowControllerDelegate*>(delegate_);
    if (!receiver) {
        qWarning("SXSelectWindowController: the window %s was picked, and no one takes it",
                 toString(picked).c_str());
        return;
    }
    // Last: the receiver may drop this controller.
    receiver->selectWindowControllerDidSelectFrame(*this, picked);
}

void SXSelectWindowController::cancel() {
    if (cancelled_) return;
    // Set before the close, so a further cancel is ignored until showWindow() clears the flag.
    cancelled_ = true;
    window_->close();
    auto* receiver = dynamic_cast<SXSelectWindowControllerDelegate*>(delegate_);
    if (!receiver) return;
    // Last: the receiver may drop this controller.
    receiver->selectWindowControllerDidCancel(*this);
}

void SXSelectWindowController::windowDidClose() {
    // Closing, orderOut() and the destructor can all lead here. The message window is shared, so
    // it is hidden only if this controller showed the hint, and only once for that showing.
    if (!hintShown_) return;
    hintShown_ = false;
    SXAlertMsgWindowController::sharedWindowController().hideCenterMsg();
}

void SXSelectWindowController::setFrame(const Rect& frame) {
    setWindowFrameInScreenSpace(window_.get(), frame);
}

void SXSelectWindowController::showWindow() {
    cancelled_ = false;
    window_->show();
    restackWindowLevels();
    if (!hintShown_) {
        hintShown_ = true;
        SXAlertMsgWindowController::sharedWindowController().showCenterMsg(
            localized("MLS_PickerAWindowAlertMsg"), 0);
    }
    // After the hint: showing the centre message must not leave it, or the
    // window that had the keyboard before, with the keyboard.
    takeKeyboard(window_.get());
}

void SXSelectWindowController::makeKeyAndOrderFront() {
    showWindow();
}
void SXSelectWindowController::orderOut() {
    window_->hide();
    // Hiding a widget sends no close event, so the hint has to be withdrawn here.
    windowDidClose();
}
void SXSelectWindowController::close() {
    window_->close();
}
bool SXSelectWindowController::isVisible() const {
    return window_->isVisible();
}

Rect SXSelectWindowController::frame() const {
    return window_->isVisible() ? windowFrameInScreenSpace(window_.get()) : Rect{};
}

void SXSelectWindowController::setFrameOrigin(Point origin) {
    // Reads the size from the window and not from frame(), which is empty while the overlay is
    // hidden.
    setFrame(Rect(origin, windowFrameInScreenSpace(window_.get()).size));
}

std::unique_ptr<SXSelectWindowController> makeSelectWindow(PickerWindowDelegate* delegate,
                                                           const PickerWindowOptions& options,
                                                           std::unique_ptr<ScreenGrabber> grabber) {
    if (!grabber) grabber = std::make_unique<X11ScreenGrabber>();
    auto controller = std::make_unique<SXSelectWindowController>(std::move(grabber));
    controller->setDelegate(delegate);
    // An empty frame keeps the one the constructor set, the visible part of the deepest screen.
    if (!options.frame.isEmpty()) controller->setFrame(options.frame);
    return controller;
}

}  // namespace sx
