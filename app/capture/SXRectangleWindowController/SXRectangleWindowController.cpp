/*
 * Runs the window that frames a recording region and lets the user move or resize it. The window
 * turns Qt mouse events into screen points and hands them to the controller, where mouseDown picks
 * a state, mouseDragged acts on it and mouseUp clears it. The frame arithmetic sits in pure
 * functions, and the controller applies their results to the window and brings the stored region,
 * the label and the mask into line. appropriateRectFromRect only records a region and computes its
 * frame; updateWindowFrame is what puts a frame on the window.
 */
#include "app/capture/SXRectangleWindowController/SXRectangleWindowController.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <cmath>

#include "app/canvas/SXToolController+Geometry.h"
#include "app/capture/SXRectangleWindowController/SXRectangleView.h"
#include "platform/Screens.h"
#include "platform/windows/OverlayWindow.h"
#include "platform/windows/WindowLevels.h"

namespace sx {

namespace {

constexpr int kRegionWindowLevel = 101;
constexpr double kInitialCircleSide = 100;
constexpr int kLabelInset = 4;
constexpr int kLabelTop = 24;

using G = RectangleRegionGeometry;

// Uses the corner numbering of SXRectangleView, y up. Corner 3 falls to the default case, so
// callers must rule out other numbers first, as resizedWindowFrame does.
Point cornerOf(const Rect& r, int64_t corner) {
    switch (corner) {
        case 0:
            return {r.minX(), r.minY()};
        case 1:
            return {r.maxX(), r.minY()};
        case 2:
            return {r.maxX(), r.maxY()};
        default:
            return {r.minX(), r.maxY()};
    }
}

// Qt counts global positions downwards from the top of the main screen, so that screen's height is
// what the flip to y up needs, even when the window is on another screen.
Point screenPointOf(const QMouseEvent* event) {
    return toScreenSpace(event->globalPosition(), Screens::shared().mainScreen().frame.height());
}

// The handle that moves the window: a translucent red disc with four
// arrows, drawn here so that it scales with the circle.
class CenterCircleView : public QWidget {
public:
    explicit CenterCircleView(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName("ic_rec_cusor");
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 0, 0, 128));
        p.drawEllipse(r);
        const QPointF c = r.center();
        // Every measure follows the width: a disc 50 wide gets arms of 15, heads of 4 and a pen 2
        // wide. The pen stops shrinking at 1.5 so that the arrows stay visible on a small disc.
        const double arm = r.width() * 0.3, head = r.width() * 0.08;
        QPen pen(Qt::white);
        pen.setWidthF(std::max(1.5, r.width() * 0.04));
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(QPointF(c.x() - arm, c.y()), QPointF(c.x() + arm, c.y()));
        p.drawLine(QPointF(c.x(), c.y() - arm), QPointF(c.x(), c.y() + arm));
        for (const QPointF d : {QPointF(1, 0), QPointF(-1, 0), QPointF(0, 1), QPointF(0, -1)}) {
            const QPointF tip = c + d * arm;
            // Swapping the coordinates of a unit vector along an axis gives one across it, which
            // is all the two strokes of a head need. On a disc 50 wide the right tip is (40, 25)
            // and its strokes end at (36, 29) and (36, 21).
            const QPointF side(d.y(), d.x());
            p.drawLine(tip, tip - d * head + side * head);
            p.drawLine(tip, tip - d * head - side * head);
        }
    }
};

}  // namespace

// A region of 300 by 200 at (100, 100) gives a window of 316 by 216 at (92, 92), provided the
// screen has room for it.
Rect RectangleRegionGeometry::windowFrameForRegion(const Rect& region, const Rect& screenFrame) {
    return SXToolControllerGeometry::validRectForSuperRect(
        region.insetBy(-kRegionInset, -kRegionInset), screenFrame);
}

Rect RectangleRegionGeometry::movedWindowFrame(const Rect& windowFrame, Point origin,
                                               const Rect& screenFrame) {
    return SXToolControllerGeometry::validRectForSuperRect(Rect(origin, windowFrame.size),
                                                           screenFrame);
}

std::optional<Rect> RectangleRegionGeometry::resizedWindowFrame(const Rect& windowFrame,
                                                                int64_t corner, Point grabPoint,
                                                                Point pointer,
                                                                const Rect& visibleFrame) {
    if (corner < 0 || corner > 3) return std::nullopt;
    if (!visibleFrame.contains(pointer)) return std::nullopt;
    // The opposite corner is two steps round the numbering, 0 with 2 and 1 with 3. It is the
    // anchor that stays put during the resize.
    const Point a = cornerOf(windowFrame, (corner + 2) % 4);
    const Point& l = grabPoint;
    const Point& p = pointer;
    Rect r = SXToolControllerGeometry::coverFrameBetweenPoins({p, a});
    // The grab point tells on which side of the anchor the corner lies; a
    // pointer that crossed the anchor leaves the minimum on that side.
    if (a.x > l.x && p.x > a.x - kMinimumSide) {
        r.origin.x = a.x - kMinimumSide;
        r.size.width = kMinimumSide;
    } else if (a.x < l.x && p.x < a.x + kMinimumSide) {
        r.origin.x = a.x;
        r.size.width = kMinimumSide;
    }
    // The same rule on the other axis, applied on its own. With the anchor at (100, 100), a grab
    // at (398, 298) and the pointer at (150, 400), the width is raised to 100 while the height
    // stays 300.
    if (a.y > l.y && p.y > a.y - kMinimumSide) {
        r.origin.y = a.y - kMinimumSide;
        r.size.height = kMinimumSide;
    } else if (a.y < l.y && p.y < a.y + kMinimumSide) {
        r.origin.y = a.y;
        r.size.height = kMinimumSide;
    }
    return r;
}

std::string RectangleRegionGeometry::sizeLabelText(Size region, double scale) {
    return toString(Size{region.width * scale, region.height * scale});
}

// A side above 50 allows the full 50, a smaller one leaves 10 points free: 316 by 216 gives 50, 30
// by 200 gives 20. Below 10 the result is negative, which layOut turns into 0.
double RectangleRegionGeometry::centerCircleSide(Size window) {
    const double w = window.width <= 50 ? window.width - 10 : 50;
    const double h = window.height <= 50 ? window.height - 10 : 50;
    return std::min(w, h);
}

SXRectangleWindow::SXRectangleWindow(SXRectangleWindowController& controller)
    : controller_(controller) {
    setObjectName("SXRectangleWindow");
    setWindowTitle("SXRectangleWindow");
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking Qt sends moves only while a button is down, and the cursor could not change
    // as the pointer passes over a handle.
    setMouseTracking(true);
}

void SXRectangleWindow::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton)
        controller_.mouseDragged(screenPointOf(event));
    else
        controller_.mouseMoved(screenPointOf(event));
}

void SXRectangleWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) controller_.mouseDown(screenPointOf(event));
}

void SXRectangleWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) controller_.mouseUp();
}

// The window keeps a reference to this controller, so the controller must outlive it; owning it
// through window_ sees to that. The sizes set here are provisional, and the first
// updateWindowFrame lays the children out again.
SXRectangleWindowController::SXRectangleWindowController()
    : selectedEdgePointIndex_(SXRectangleView::kNoEdgePoint),
      window_(std::make_unique<SXRectangleWindow>(*this)) {
    makeOverlayWindow(window_.get());
    setWindowLevel(window_.get(), kRegionWindowLevel);
    rectangleView_ = new SXRectangleView(window_.get());
    centerCircleView_ = new CenterCircleView(window_.get());
    coordinatelabel_ = new QLabel(window_.get());
    coordinatelabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    coordinatelabel_->setAutoFillBackground(true);
    coordinatelabel_->setStyleSheet(
        "QLabel { color: white; background-color: rgb(128, 128, 128); "
        "padding: 0px 2px; }");
    const double side = kInitialCircleSide;
    centerCircleView_->setGeometry(int((window_->width() - side) / 2),
                                   int((window_->height() - side) / 2), int(side), int(side));
    coordinatelabel_->setGeometry(kLabelInset, kLabelInset, 100, kLabelTop - kLabelInset);
    rectangleView_->setGeometry(window_->rect());
    rectangleView_->lower();
}

SXRectangleWindowController::~SXRectangleWindowController() = default;

// Const towards the caller, yet it replaces the stored region and refreshes the label and the
// mask. The window itself does not move.
Rect SXRectangleWindowController::appropriateRectFromRect(const Rect& rect) const {
    assignFrame_ = rect;
    updateCoordinateLabelDisplay();
    return G::windowFrameForRegion(rect, Screens::shared().deepestScreen().frame);
}

// Stores the region and nothing else; the label shows the new size only after
// updateCoordinateLabelDisplay.
void SXRectangleWindowController::setAssignFrame(const Rect& frame) {
    assignFrame_ = frame;
}

// The region is kept in points and the label shows pixels: 300 by 200 at a scale of 2 reads as 600
// by 400. A scale of zero or less counts as 1.
void SXRectangleWindowController::updateCoordinateLabelDisplay() const {
    const double scale = Screens::shared().deepestScreen().scale;
    coordinatelabel_->setText(
        QString::fromStdString(G::sizeLabelText(assignFrame_.size, scale > 0 ? scale : 1)));
    coordinatelabel_->adjustSize();
    // The new text may have changed the label's size, and the mask is cut to the label's
    // rectangle.
    updateInputShape();
}

// The children have no Qt layout, so a change of size must go through here to place them again.
// The stored region is left to the caller.
void SXRectangleWindowController::updateWindowFrame(const Rect& frame) {
    setWindowFrameInScreenSpace(window_.get(), frame);
    layOut();
}

void SXRectangleWindowController::layOut() {
    const int w = window_->width(), h = window_->height();
    const double side = G::centerCircleSide(Size{double(w), double(h)});
    const int s = std::max(0, int(side));
    centerCircleView_->setGeometry((w - s) / 2, (h - s) / 2, s, s);
    // 24 points below the top edge, y up: in Qt's y-down terms, 4 from the top.
    coordinatelabel_->setGeometry(kLabelInset, kLabelInset, 100, kLabelTop - kLabelInset);
    coordinatelabel_->adjustSize();
    rectangleView_->setGeometry(0, 0, w, h);
    updateInputShape();
}

// A mask limits what the window shows as well as where it takes the pointer, so every visible part
// must be included. Call this after any change to the window's size, the label's size or the lock.
void SXRectangleWindowController::updateInputShape() const {
    const QRect all = window_->rect();
    // The outline's line and the corner handles; the inside passes the
    // pointer on to the windows beneath.
    QRegion shape = QRegion(all).subtracted(QRegion(all.adjusted(6, 6, -6, -6)));
    // A handle is 10 wide with one point outside the view, which leaves 9 inside the window to
    // cover.
    const int handle = int(SXRectangleView::kHandleSide) - 1;
    shape += QRegion(0, 0, handle, handle);
    shape += QRegion(all.width() - handle, 0, handle, handle);
    shape += QRegion(0, all.height() - handle, handle, handle);
    shape += QRegion(all.width() - handle, all.height() - handle, handle, handle);
    // A locked window has hidden its circle and label, so their areas are left out of the mask.
    if (!forbidEdit_) {
        shape += QRegion(centerCircleView_->geometry(), QRegion::Ellipse);
        shape += QRegion(coordinatelabel_->geometry());
    }
    window_->setMask(shape);
}

void SXRectangleWindowController::setForbidEdit(bool forbid) {
    if (forbidEdit_ && !forbid) {
        qWarning("SXRectangleWindowController: a locked region window stays locked");
        return;
    }
    forbidEdit_ = forbid;
    coordinatelabel_->setVisible(!forbid);
    centerCircleView_->setVisible(!forbid);
    // Going back to Idle ends a drag that is under way when the lock comes, and the hand cursor it
    // may have left is taken off.
    if (forbid) {
        state_ = SXRectangleWindow::State::Idle;
        window_->unsetCursor();
        setTransparentForInput(window_.get(), true);
    }
    updateInputShape();
}

void SXRectangleWindowController::showWindow() {
    window_->show();
    restackWindowLevels();
}

void SXRectangleWindowController::makeKeyAndOrderFront() {
    window_->show();
    window_->raise();
    window_->activateWindow();
    restackWindowLevels();
}

void SXRectangleWindowController::orderOut() {
    window_->hide();
}
void SXRectangleWindowController::close() {
    window_->close();
}
bool SXRectangleWindowController::isVisible() const {
    return window_->isVisible();
}

// A hidden window reports an empty frame, so the methods here that need the real one ask
// windowFrameInScreenSpace directly.
Rect SXRectangleWindowController::frame() const {
    return window_->isVisible() ? windowFrameInScreenSpace(window_.get()) : Rect{};
}

void SXRectangleWindowController::setFrameOrigin(Point origin) {
    setWindowFrameInScreenSpace(window_.get(),
                                Rect(origin, windowFrameInScreenSpace(window_.get()).size));
}

// The view fills the window, so the result also serves as a point in the view's own y-up
// coordinates for hit testing.
Point SXRectangleWindowController::toWindow(Point screenPoint) const {
    const Rect f = windowFrameInScreenSpace(window_.get());
    return {screenPoint.x - f.minX(), screenPoint.y - f.minY()};
}

bool SXRectangleWindowController::inCenterCircle(Point windowPoint) const {
    const QRect g = centerCircleView_->geometry();
    const int h = window_->height();
    // The geometry is in Qt's y down and is flipped to meet the point. This tests the square
    // around the circle; the elliptical part of the mask is what leaves the square's corners out.
    return Rect(g.x(), h - (g.y() + g.height()), g.width(), g.height()).contains(windowPoint);
}

void SXRectangleWindowController::mouseMoved(Point screenPoint) {
    if (forbidEdit_) return;
    const Point p = toWindow(screenPoint);
    if (inCenterCircle(p))
        window_->setCursor(Qt::OpenHandCursor);
    else if (rectangleView_->hitEdgePointForHitPoint(p) != SXRectangleView::kNoEdgePoint)
        window_->setCursor(Qt::PointingHandCursor);
    else
        window_->setCursor(Qt::ArrowCursor);
}

void SXRectangleWindowController::mouseDown(Point screenPoint) {
    if (forbidEdit_) return;
    // Kept relative to the window and not updated during the drag, since mouseDragged measures
    // from the place first grabbed.
    lastTouchPoint_ = toWindow(screenPoint);
    selectedEdgePointIndex_ = rectangleView_->hitEdgePointForHitPoint(lastTouchPoint_);
    // The circle is asked before the corners, in the same order as in mouseMoved, so the press
    // does what the cursor promised. The corner index has a meaning only in the Resizing state.
    if (inCenterCircle(lastTouchPoint_))
        state_ = SXRectangleWindow::State::Moving;
    else if (selectedEdgePointIndex_ != SXRectangleView::kNoEdgePoint)
        state_ = SXRectangleWindow::State::Resizing;
    else
        state_ = SXRectangleWindow::State::Idle;
}

void SXRectangleWindowController::mouseUp() {
    state_ = SXRectangleWindow::State::Idle;
}

void SXRectangleWindowController::mouseDragged(Point screenPoint) {
    if (forbidEdit_) return;
    const Rect current = windowFrameInScreenSpace(window_.get());
    const ScreenInfo screen = Screens::shared().deepestScreen();
    if (state_ == SXRectangleWindow::State::Moving) {
        // Keeps the grabbed spot under the pointer: grabbed at (158, 108) and dragged to (500,
        // 400), the window goes to (342, 292) and the region to (350, 300).
        const Point origin{screenPoint.x - lastTouchPoint_.x, screenPoint.y - lastTouchPoint_.y};
        const Rect moved = G::movedWindowFrame(current, origin, screen.frame);
        setWindowFrameInScreenSpace(window_.get(), moved);
        // Taken from the frame after it was kept inside the screen, not from the pointer. The size
        // is unchanged, so the label needs no refresh.
        assignFrame_.origin = {moved.minX() + G::kRegionInset, moved.minY() + G::kRegionInset};
        return;
    }
    if (state_ != SXRectangleWindow::State::Resizing) return;
    // Only the side of the anchor on which this point lies matters, so it may drift from the real
    // corner as the window changes size.
    const Point grab{current.minX() + lastTouchPoint_.x, current.minY() + lastTouchPoint_.y};
    const auto resized = G::resizedWindowFrame(current, selectedEdgePointIndex_, grab, screenPoint,
                                               screen.visibleFrame);
    // The opposite corner is fixed, so an equal size means an equal frame and there is nothing to
    // do.
    if (!resized || resized->size == current.size) return;
    updateWindowFrame(*resized);
    // The region follows only a frame that the window really took; otherwise the old frame is put
    // back and the region stays as it was. A window of 100 by 300 holds a region of 84 by 284.
    if (windowFrameInScreenSpace(window_.get()) == *resized) {
        assignFrame_ = resized->insetBy(G::kRegionInset, G::kRegionInset);
        updateCoordinateLabelDisplay();
    } else {
        qWarning("SXRectangleWindowController: the window system did not take the frame %s",
                 toString(*resized).c_str());
        updateWindowFrame(current);
    }
}

std::unique_ptr<RectangleWindow> makeRectangleWindow() {
    return std::make_unique<SXRectangleWindowController>();
}

}  // namespace sx
