/*
 * Runs a screenshot overlay from the first press to the finished picture. It owns the window,
 * whose content view reports pointer input here, and turns that input into the selection, the
 * coordinate tag and the toolbar. A press starts a selection, a drag moves its end, and a release
 * enforces the minimum size, shows the toolbar and thins the mask. Confirming saves the selection,
 * makes the window invisible, grabs the picture and passes it to the delegate, while Esc cancels.
 * Positions have y up, and placeInView() converts them for child widgets.
 */
#include "app/capture/VXSnapshotWindowController/VXSnapshotWindowController.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QtGlobal>

#include <cmath>
#include <cstdio>

#include "platform/NotificationCenter.h"
#include "platform/Screens.h"
#include "platform/capture/ScreenGrabber.h"
#include "platform/windows/OverlayWindow.h"

namespace sx {

namespace {

constexpr int kPointViewWidth = 96;
constexpr int kPointViewHeight = 22;
const QColor kMaskWaiting(0, 0, 0, 128);
// Almost clear, yet the window still takes every click: a fully clear
// pixel lets the compositor hand clicks on to what lies beneath.
const QColor kMaskSelected(0, 0, 0, 3);

}  // namespace

VXSnapshotToolButton::VXSnapshotToolButton(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(kSide, kSide);
    setCursor(Qt::ArrowCursor);
}

void VXSnapshotToolButton::setImageName(const std::string& name) {
    imageName_ = name;
    update();
}

// The icons are strokes chosen by name; a name other than the four handled here leaves the plate
// bare.
void VXSnapshotToolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plate = QRectF(rect()).adjusted(3, 3, -3, -3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isDown() ? QColor(90, 90, 90) : QColor(40, 40, 40));
    painter.drawRoundedRect(plate, 6, 6);
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // The icon's box is the button less 11 on each side: 3 for the plate's margin and 8 more
    // inside it.
    const QRectF g = plate.adjusted(8, 8, -8, -8);
    if (imageName_ == "ic_screenExit") {
        painter.drawLine(g.topLeft(), g.bottomRight());
        painter.drawLine(g.topRight(), g.bottomLeft());
    } else if (imageName_ == "ic_ok") {
        QPainterPath tick;
        tick.moveTo(g.left(), g.center().y());
        tick.lineTo(g.left() + g.width() * 0.4, g.bottom());
        tick.lineTo(g.right(), g.top());
        painter.drawPath(tick);
    } else if (imageName_ == "ic_save") {
        painter.drawLine(QPointF(g.center().x(), g.top()), QPointF(g.center().x(), g.bottom() - 3));
        painter.drawLine(QPointF(g.left() + 3, g.bottom() - 7),
                         QPointF(g.center().x(), g.bottom() - 3));
        painter.drawLine(QPointF(g.right() - 3, g.bottom() - 7),
                         QPointF(g.center().x(), g.bottom() - 3));
        painter.drawLine(g.bottomLeft(), g.bottomRight());
    } else if (imageName_ == "ic_copy") {
        painter.drawRect(g.adjusted(0, 0, -5, -5));
        painter.drawRect(g.adjusted(5, 5, 0, 0));
    }
}

VXSnapshotWindowController::VXSnapshotWindowController(ScreenGrabber& grabber,
                                                       const QColor& lineColor)
    : grabber_(grabber), window_(std::make_unique<VXSnapshotWindow>()) {
    window_->setSnapshotWindowDelegate(this);
    // Lets eventFilter() see the window's activation, which is what posts the start notification.
    window_->installEventFilter(this);
    window_->setMaskColor(kMaskWaiting);

    // Only the screen's size is used here; setFrame() or setFrameOrigin() gives the window its
    // place.
    const Rect screen = Screens::shared().deepestScreen().frame;
    window_->resize(static_cast<int>(screen.width()), static_cast<int>(screen.height()));
    view_ = new VXSnapshotContentView(Rect{0, 0, screen.width(), screen.height()}, lineColor,
                                      window_.get());
    view_->setDelegate(this);

    pointView_ = new QWidget(view_);
    pointView_->setObjectName("pointView");
    pointView_->setFixedSize(kPointViewWidth, kPointViewHeight);
    // The tag sits right at the pointer, so without this it would take presses and moves meant for
    // the view.
    pointView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    pointLabel_ = new QLabel(pointView_);
    pointLabel_->setGeometry(0, 0, kPointViewWidth, kPointViewHeight);
    pointLabel_->setAlignment(Qt::AlignCenter);
    pointLabel_->setStyleSheet(
        "QLabel { background: rgba(0,0,0,180); color: white; border-radius: 4px; }");

    toolBarView_ = new QWidget(view_);
    toolBarView_->setObjectName("toolBarView");
    toolBarView_->setCursor(Qt::ArrowCursor);
    cancelButton_ = new VXSnapshotToolButton(toolBarView_);
    cancelButton_->setObjectName("cancelButton");
    cancelButton_->setImageName("ic_screenExit");
    snapshotButton_ = new VXSnapshotToolButton(toolBarView_);
    snapshotButton_->setObjectName("snapshotButton");
    snapshotButton_->setImageName("ic_ok");
    clipboardButton_ = new VXSnapshotToolButton(toolBarView_);
    clipboardButton_->setObjectName("clipboardButton");
    clipboardButton_->setImageName("ic_copy");
    connect(cancelButton_, &QAbstractButton::clicked, this, [this] { onClickCancelButton(); });
    connect(snapshotButton_, &QAbstractButton::clicked, this, [this] { useSnapshotButton(); });

    pointView_->show();
    // Parks the tag outside the view until the first pointer move: its right edge is at -104 and
    // its top 178 below the view's bottom.
    placeInView(pointView_, Point{-200, -200});
    clipboardButton_->hide();
    layoutToolBar();
    toolBarView_->hide();
}

VXSnapshotWindowController::~VXSnapshotWindowController() {
    // The window's children report to this controller: they go first.
    if (window_) window_->removeEventFilter(this);
    view_->setDelegate(nullptr);
    window_.reset();
}

// Packs the shown buttons from the left and fits the bar to them. It must run again after a button
// is shown or hidden, because resetToolBarViewOrigin() relies on the bar's width.
void VXSnapshotWindowController::layoutToolBar() {
    int x = 0;
    for (QWidget* button :
         {static_cast<QWidget*>(clipboardButton_), static_cast<QWidget*>(snapshotButton_),
          static_cast<QWidget*>(cancelButton_)}) {
        // isHidden() is about the button's own state, so buttons still count while the whole bar
        // is hidden; isVisible() would be false for all of them then.
        if (button->isHidden()) continue;
        button->move(x, 0);
        x += button->width();
    }
    toolBarView_->resize(x, VXSnapshotToolButton::kSide);
}

// In a view 900 high, a widget 22 high with its bottom at 100 gets Qt's y of 778; originInView()
// turns that back into 100.
void VXSnapshotWindowController::placeInView(QWidget* widget, Point origin) const {
    widget->move(static_cast<int>(origin.x),
                 static_cast<int>(view_->height() - origin.y - widget->height()));
}

Point VXSnapshotWindowController::originInView(const QWidget* widget) const {
    return {static_cast<double>(widget->x()),
            static_cast<double>(view_->height() - widget->y() - widget->height())};
}

void VXSnapshotWindowController::useSnapshotButton() {
    // Saved first, because resetContentView() unsets the points it is computed from.
    snapshotRect_ = view_->getShotViewRect();
    resetContentView();
    // The window turns invisible but stays shown, so frame() can still place the selection on the
    // screen during the grab. The repaint is immediate instead of waiting for the event loop.
    window_->setWindowOpacity(0);
    window_->repaint();
    // Without a delegate nothing is grabbed, yet the end notification is still posted and the
    // window closes. With one, the image may be null, after an empty selection or a failed grab.
    if (delegate_) {
        const QImage image = getScreenShotImage();
        delegate_->snapshotWindowControllerTakeShotImage(*this, image);
    }
    NotificationCenter::defaultCenter().post(kVXSnapshotDidEndNotification);
    orderOut();
    // Restored once the window is hidden, so the overlay does not flash up again, and the next
    // showing starts opaque.
    window_->setWindowOpacity(1);
}

// The delegate hears of the cancel last, when the overlay is already reset and hidden.
void VXSnapshotWindowController::cancelAndCloseSnapshot() {
    NotificationCenter::defaultCenter().post(kVXSnapshotDidEndNotification);
    resetContentView();
    orderOut();
    if (delegate_) delegate_->snapshotWindowControllerCancel(*this);
}

void VXSnapshotWindowController::resetContentView() {
    view_->beginPoint = VXSnapshotContentView::kUnset;
    view_->endPoint = VXSnapshotContentView::kUnset;
    view_->movePoint = VXSnapshotContentView::kUnset;
    view_->update();
    view_->setShowingCursor(Qt::CrossCursor);
    pointView_->show();
    toolBarView_->hide();
    setMaskColor(kMaskWaiting);
}

QImage VXSnapshotWindowController::getScreenShotImage() {
    if (snapshotRect_.isEmpty()) {
        qWarning("The screenshot has no picture: the selection is empty");
        return {};
    }
    // The grabber leaves this program's windows out, the overlay among them,
    // and takes one point off every edge of the rectangle, so that the
    // selection's outline is not in the picture.
    const Rect window = frame();
    // Adding the window's origin turns view coordinates into screen ones: with the window at
    // (1440, 100), a selection at (100, 200) lies at (1540, 300).
    const Rect onScreen{window.minX() + snapshotRect_.minX(), window.minY() + snapshotRect_.minY(),
                        snapshotRect_.width(), snapshotRect_.height()};
    QImage image = grabber_.grab(onScreen);
    if (image.isNull()) {
        qWarning("The screenshot has no picture: the screen could not be read at %s",
                 toString(onScreen).c_str());
    }
    return image;
}

void VXSnapshotWindowController::setMaskColor(const QColor& color) {
    if (!color.isValid()) return;
    window_->setMaskColor(color);
    // The view paints the mask, so it has to be redrawn as well as the window.
    view_->update();
}

// The tag hangs below and to the right of the pointer, and flips to the other side where it would
// reach the right or bottom edge. In a view 1000 wide, a pointer at (950, 10) puts the 96 by 22
// tag at (854, 10).
void VXSnapshotWindowController::resetPointViewOrigin(Point p) {
    const double w = pointView_->width();
    const double h = pointView_->height();
    Point origin{p.x, p.y - h};
    if (p.x + w >= view_->width()) origin.x = p.x - w;
    if (origin.y <= 0) origin.y = p.y;
    placeInView(pointView_, origin);
    char text[64];
    std::snprintf(text, sizeof text, "(%.0f,%.0f)", p.x, p.y);
    pointLabel_->setText(QString::fromLatin1(text));
}

void VXSnapshotWindowController::resetToolBarViewOrigin(Point p) {
    const Rect s = view_->getShotViewRect();
    const double tw = toolBarView_->width();
    const double th = toolBarView_->height();
    // A positive visibleWidth_ takes the place of the main screen's visible width.
    const double vw =
        visibleWidth_ > 0 ? visibleWidth_ : Screens::shared().mainScreen().visibleFrame.width();
    Point t{p.x, p.y - th - 20};
    // Near the right limit the bar goes left of the selection. With a limit of 1440, a bar 80 wide
    // and a selection from 1000 to 1400 released at 1400, x is 1400 - 80 - 400 = 920. Otherwise it
    // starts at the selection's right edge, or moves to its left if it would not fit there.
    if (p.x + tw >= vw) {
        t.x = p.x - tw - s.width();
    } else if (s.minX() + s.width() >= p.x) {
        t.x = s.minX() + s.width();
        if (t.x + tw >= vw) t.x = s.minX() - tw;
    }
    if (t.y <= 0) t.y = 0;
    // A selection that starts near the left edge leaves no room beside it: from 0 to 1400, x comes
    // out as -80, so the bar goes to 1440 - 80 = 1360, over the selection.
    if (t.x <= 0) t.x = vw - tw;
    placeInView(toolBarView_, t);
}

void VXSnapshotWindowController::mouseDown(Point p) {
    view_->beginPoint = p;
    view_->movePoint = p;
    // Unsetting the end empties any earlier selection at once, so a press can start over while one
    // stands.
    view_->endPoint = VXSnapshotContentView::kUnset;
    view_->update();
    pointView_->show();
    toolBarView_->hide();
    setMaskColor(kMaskWaiting);
}

void VXSnapshotWindowController::mouseDragged(Point p) {
    view_->endPoint = p;
    view_->movePoint = p;
    view_->update();
    resetPointViewOrigin(p);
}

void VXSnapshotWindowController::mouseMoved(Point p) {
    // The cross-hair follows the pointer while nothing is selected; an unset point keeps it off a
    // standing selection.
    view_->movePoint = view_->getShotViewRect().isEmpty() ? p : VXSnapshotContentView::kUnset;
    view_->update();
    resetPointViewOrigin(p);
}

void VXSnapshotWindowController::mouseUp(Point p) {
    // A click or a straight line ends here, leaving the state set by the press: no toolbar and the
    // waiting mask.
    if (view_->getShotViewRect().isEmpty()) return;
    const Point begin = view_->beginPoint;
    Point& end = view_->endPoint;
    // Grown away from the start, in the direction the user dragged.
    const double dx = end.x - begin.x;
    // The difference is not zero here, as an empty selection has already returned, so its sign is
    // the drag's direction. With a minimum of 50, a drag from 300 to 280 adds -30 and ends at 250.
    if (std::abs(dx) < minSnapshotSize.width)
        end.x += std::copysign(minSnapshotSize.width - std::abs(dx), dx);
    const double dy = end.y - begin.y;
    if (std::abs(dy) < minSnapshotSize.height)
        end.y += std::copysign(minSnapshotSize.height - std::abs(dy), dy);

    // Comes after the growth, since it reads the selection's final edges; p is still the point
    // where the button was released.
    resetToolBarViewOrigin(p);
    pointView_->hide();
    toolBarView_->show();
    toolBarView_->raise();
    view_->movePoint = VXSnapshotContentView::kUnset;
    view_->setShowingCursor(Qt::ArrowCursor);
    view_->update();
    setMaskColor(kMaskSelected);
}

void VXSnapshotWindowController::snapshotContentViewRightMouseDown(VXSnapshotContentView&,
                                                                   Point p) {
    // Every delegate in the program answers with a menu that can leave; an
    // overlay without one would have no way out but Esc, so it ends here.
    if (delegate_) {
        delegate_->snapshotWindowControllerDidClickRightButton(*this, p);
    } else {
        cancelAndCloseSnapshot();
    }
}

void VXSnapshotWindowController::snapshotWindowPressEscKey(VXSnapshotWindow&) {
    cancelAndCloseSnapshot();
}

// Activation reaches eventFilter(), which posts the start notification.
void VXSnapshotWindowController::showWindow() {
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void VXSnapshotWindowController::orderOut() {
    window_->hide();
}

bool VXSnapshotWindowController::isVisible() const {
    return window_->isVisible();
}

Rect VXSnapshotWindowController::frame() const {
    return windowFrameInScreenSpace(window_.get());
}

void VXSnapshotWindowController::setFrameOrigin(Point origin) {
    Rect f = frame();
    setFrame(Rect{origin.x, origin.y, f.width(), f.height()});
}

// No layout ties the view to the window, so it is resized by hand; its height is the base of every
// y conversion.
void VXSnapshotWindowController::setFrame(const Rect& frame) {
    setWindowFrameInScreenSpace(window_.get(), frame);
    view_->setGeometry(0, 0, static_cast<int>(frame.width()), static_cast<int>(frame.height()));
}

// Runs on each activation, so an overlay that loses focus and regains it posts the start
// notification again.
void VXSnapshotWindowController::windowDidBecomeKey() {
    NotificationCenter::defaultCenter().post(kVXSnapshotWillStartNotification);
}

bool VXSnapshotWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_.get() && event->type() == QEvent::WindowActivate) windowDidBecomeKey();
    // The base filter returns false, so the window still handles the activation itself.
    return QObject::eventFilter(watched, event);
}

}  // namespace sx
