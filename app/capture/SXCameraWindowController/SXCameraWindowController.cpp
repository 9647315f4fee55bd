/*
 * Makes the floating webcam window, its two buttons, and its moving and resizing by mouse. An
 * event filter on the window turns Qt events into y-up points and passes them to mouseDown,
 * mouseDragged or the cursor update. The press fixes the mode in state_, the grabbed corner and
 * the starting frame; later moves read these until the release resets state_. Accepted resizes go
 * through updateWindowFrame, which keeps window, picture and buttons in step.
 */
#include "app/capture/SXCameraWindowController/SXCameraWindowController.h"

#include <QCursor>
#include <QEnterEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/shell/Buttons/ButtonImage.h"
#include "app/shell/WindowController+Additions.h"
#include "platform/Screens.h"
#include "platform/windows/WindowLevels.h"

namespace sx {
namespace {

constexpr double kButtonSide = 15;
// Times a circle's radius, this is the coordinate of the circle's point at 45° up and right,
// measured from the lower left of its bounding square: the radius to the centre plus cos 45° of
// it.
constexpr double kDiagonal = 1.7071067811865475;  // 1 + cos 45°

// A borderless button showing one image.
class ImageButton final : public QAbstractButton {
public:
    ImageButton(const std::string& imageName, QWidget* parent)
        : QAbstractButton(parent), image_(stateImage(imageName, kNormalSuffix)) {
        // The button has its own cursor because Qt shows a child's cursor, where set, instead of
        // the window's.
        setCursor(Qt::PointingHandCursor);
        resize(int(kButtonSide), int(kButtonSide));
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        (void)event;
        QPainter painter(this);
        paintButtonImage(painter, rect(), image_, isEnabled());
    }

private:
    QImage image_;
};

}  // namespace

SXCameraWindowController::SXCameraWindowController(VXCameraView::CameraFactory cameraFactory)
    : BaseCameraWindowController(std::move(cameraFactory)) {
    // Any stored value but 1 becomes the circle. The shape is set before customLayout, which
    // places the buttons by it.
    setMoviewViewShape(PreferenceController::movieViewShape() == 1 ? 1 : 0);
    QWidget* w = window();
    w->setWindowTitle("SXCameraWindowController");
    w->resize(int(kCameraWindowInitialSide), int(kCameraWindowInitialSide));
    // Without tracking, Qt sends moves only while a button is held, and the cursor could not
    // follow a resting pointer.
    w->setMouseTracking(true);
    w->installEventFilter(this);
    setWindowLevel(w, kCameraWindowLevel);

    closeCameraButton_ = new ImageButton("ic_exit_webcam", w);  // the window owns them
    closeCameraButton_->setToolTip(QString::fromStdString(localized("MLS_Close")));
    connect(closeCameraButton_, &QAbstractButton::clicked, this,
            [this] { onClickStopCameraButton(); });
    flipButton_ = new ImageButton("ic_flip-horizontal", w);
    flipButton_->setToolTip(QString::fromStdString(localized("MLS_Mirror")));
    connect(flipButton_, &QAbstractButton::clicked, this, [this] { onClickClipButton(); });
    setButtonsVisible(false);
    // Comes last, since it needs the window's size, the shape and both buttons.
    customLayout();
}

SXCameraWindowController::~SXCameraWindowController() = default;

// Corners here run 0 top left, 1 top right, 2 bottom left, 3 bottom right, unlike the resize
// corners set in mouseDown. With a visible frame of 1920 by 1040 at the origin and a window of
// 240, corner 1 gives (1680, 800).
std::optional<Point> SXCameraWindowController::originForCorner(uint64_t corner, const Rect& v,
                                                               Size size) {
    switch (corner) {
        case 0:
            return Point{v.minX(), v.maxY() - size.height};
        case 1:
            return Point{v.maxX() - size.width, v.maxY() - size.height};
        case 2:
            return Point{v.minX(), v.minY()};
        case 3:
            return Point{v.maxX() - size.width, v.minY()};
        default:
            return std::nullopt;
    }
}

void SXCameraWindowController::startCameraView() {
    QWidget* w = window();
    const Size size{double(w->width()), double(w->height())};
    const Rect visible = Screens::shared().deepestScreen().visibleFrame;
    // A setting that names no corner leaves the window where it is.
    if (auto origin = originForCorner(PreferenceController::deviceLocation(), visible, size))
        setScreenOriginOfWindow(w, *origin);
    // The picture is a square as high as the window, centred across its width; in a square window
    // the offset is 0.
    const double side = size.height;
    startCameraViewWithFrame(Rect{(size.width - side) / 2, 0, side, side});
    // The new view is a later child and would otherwise lie over the buttons.
    closeCameraButton_->raise();
    flipButton_->raise();
    customLayout();
}

void SXCameraWindowController::stopCameraView() {
    BaseCameraWindowController::stopCameraView();
}

void SXCameraWindowController::customLayout() {
    const QWidget* w = window();
    const double W = w->width();
    const double H = w->height();
    Point close;
    Point flip;
    if (moviewViewShape() == 1) {
        // In a window of 240 the close button sits at (220, 220) and the mirror button 20 below
        // it, which gives Qt tops of 5 and 25.
        close = {W - 20, H - 20};
        flip = {close.x, close.y - 20};
    } else {
        // Places the buttons along the circle's upper right, on a circle inset by 12. For 240 the
        // radius is 114, and 114 * 1.7071 is about 194.6, so close lands at (180, 193) and flip at
        // (195, 178); their Qt tops are 32 and 47.
        const double cw = W - 12;
        const double ch = H - 12;
        close = {std::ceil(cw / 2 * kDiagonal - kButtonSide), std::ceil(ch / 2 * kDiagonal) - 2};
        flip = {close.x + kButtonSide, close.y - kButtonSide};
    }
    // y up: a button's Qt top is the height less its top edge.
    closeCameraButton_->move(int(close.x), int(H - (close.y + kButtonSide)));
    flipButton_->move(int(flip.x), int(H - (flip.y + kButtonSide)));
}

// The window takes its frame first, because toQtContentRect and customLayout read its current
// size. For the circle, the radius has to follow the new height.
void SXCameraWindowController::updateWindowFrame(const Rect& frame) {
    setScreenFrameOfWindow(window(), frame);
    const double W = frame.width();
    const double H = frame.height();
    if (VXCameraView* view = cameraView()) {
        view->setGeometry(toQtContentRect(Rect{(W - H) / 2, 0, H, H}));
        if (moviewViewShape() == 0) view->setCornerRadius(H / 2);
    }
    customLayout();
}

// Moves the grabbed corner by the pointer's travel and spans a square from the opposite corner.
// Take a frame at (100, 100) of side 240, grabbed top right: a pointer going from (330, 330) to
// (380, 350) moves the corner to (390, 360). The distances from the anchor are 290 and 260, the
// larger wins, and the result is (100, 100) with side 290.
std::optional<Rect> SXCameraWindowController::resizedFrame(const Rect& mouseDownFrame,
                                                           const Rect& currentFrame, int64_t corner,
                                                           Point mouseDown, Point location,
                                                           const Rect& screen) {
    if (!screen.contains(location)) return std::nullopt;
    const Point grabbed = pointForIndex(corner, mouseDownFrame);
    const Point moved{grabbed.x + location.x - mouseDown.x, grabbed.y + location.y - mouseDown.y};
    // Corners are numbered around the frame, so two steps on is the opposite one: 0 pairs with 2,
    // and 1 with 3.
    const Point anchor = pointForIndex((corner + 2) % 4, currentFrame);
    if (!screen.contains(moved)) return std::nullopt;
    const double side = std::max(std::abs(moved.x - anchor.x), std::abs(moved.y - anchor.y));
    const Point far{anchor.x + (moved.x >= anchor.x ? side : -side),
                    anchor.y + (moved.y >= anchor.y ? side : -side)};
    // Edges are floored to whole units, as the caller later compares this frame exactly with the
    // one the window reports.
    const double x0 = std::floor(std::min(anchor.x, far.x));
    const double y0 = std::floor(std::min(anchor.y, far.y));
    const double x1 = std::floor(std::max(anchor.x, far.x));
    const double y1 = std::floor(std::max(anchor.y, far.y));
    const Rect frame{x0, y0, x1 - x0, y1 - y0};
    // Too small a frame is refused, not clamped: the window keeps its last accepted size.
    if (frame.width() < kCameraWindowMinimumSide || frame.height() < kCameraWindowMinimumSide)
        return std::nullopt;
    // Checked again for the whole square, because stretching the shorter side can push it off the
    // screen even when the moved corner is on it.
    if (!screen.contains(frame)) return std::nullopt;
    return frame;
}

Point SXCameraWindowController::windowPoint(const QPointF& qtPoint) const {
    return {qtPoint.x(), window()->height() - qtPoint.y()};
}

void SXCameraWindowController::setButtonsVisible(bool visible) {
    closeCameraButton_->setVisible(visible);
    flipButton_->setVisible(visible);
}

Qt::CursorShape SXCameraWindowController::moveCursorForPoint(Point p) const {
    const QWidget* w = window();
    const QPoint qt(int(p.x), int(w->height() - p.y));
    // Buttons are tested before the circle, since they win wherever they overlap it; hidden ones
    // do not count.
    for (const QAbstractButton* button : {closeCameraButton_, flipButton_})
        if (button->isVisible() && button->geometry().contains(qt)) return Qt::PointingHandCursor;
    const double cx = w->width() / 2.0;
    const double cy = w->height() / 2.0;
    // The same circle that decides between moving and resizing on a press.
    if (std::hypot(p.x - cx, p.y - cy) <= 0.8 * cx) return Qt::OpenHandCursor;
    return dragCursorForPoint(p, Size{double(w->width()), double(w->height())});
}

void SXCameraWindowController::updateMouseMoveCursorFromPoint(Point windowPoint) {
    window()->setCursor(moveCursorForPoint(windowPoint));
}

// The press is kept in window coordinates and the frame in screen space; mouseDragged combines the
// two. In a window of 240 the move circle has a radius of 0.8 * 120 = 96.
void SXCameraWindowController::mouseDown(Point location) {
    lastMousePoint_ = location;
    mouseDownFrame_ = screenFrameOfWindow(window());
    const double cx = window()->width() / 2.0;
    const double cy = window()->height() / 2.0;
    const double d = std::hypot(location.x - cx, location.y - cy);
    if (d <= 0.8 * cx) {
        state_ = 1;
        return;
    }
    state_ = 3;
    // Counts counterclockwise from the bottom left: 0 bottom left, 1 bottom right, 2 top right, 3
    // top left. A press at (230, 230) in a window of 240 picks 2. resizedFrame relies on this
    // order to find the opposite corner.
    const bool left = location.x < cx;
    const bool below = location.y < cy;
    selectedEdgePointIndex_ = below ? (left ? 0 : 1) : (left ? 3 : 2);
}

void SXCameraWindowController::mouseDragged(Point location) {
    mouseDrag_ = true;
    const Rect screen = Screens::shared().deepestScreen().frame;
    const Rect current = screenFrameOfWindow(window());
    if (state_ == 1) {
        // lastMousePoint_ stays the press point for the whole drag. Locations are relative to the
        // window, so once the window has followed, the pointer is back over that point and the
        // difference is only the new travel: pressed at x 100 and now at 110 moves the window by
        // 10.
        Rect moved{current.minX() + location.x - lastMousePoint_.x,
                   current.minY() + location.y - lastMousePoint_.y, current.width(),
                   current.height()};
        // std::clamp needs its lower bound not above the upper one, so the window must fit on the
        // screen.
        const double x = std::clamp(moved.minX(), screen.minX(), screen.maxX() - moved.width());
        const double y = std::clamp(moved.minY(), screen.minY(), screen.maxY() - moved.height());
        setScreenOriginOfWindow(window(), {x, y});
        return;
    }
    // With state_ at 0, moves that no press here began are ignored.
    if (state_ != 3) return;
    updateMouseDragCursorFromPoint(location);
    // Screen space, from the window's own origin.
    const Point p{current.minX() + location.x, current.minY() + location.y};
    // The press point was measured in the frame of that moment, so it is converted with
    // mouseDownFrame_, while the current location uses the current frame.
    const Point l{mouseDownFrame_.minX() + lastMousePoint_.x,
                  mouseDownFrame_.minY() + lastMousePoint_.y};
    const auto frame =
        resizedFrame(mouseDownFrame_, current, selectedEdgePointIndex_, l, p, screen);
    if (!frame) return;
    updateWindowFrame(*frame);
    // The system may not grant the requested frame. Going back to the previous one keeps picture
    // and buttons matched to the window.
    if (screenFrameOfWindow(window()) != *frame) {
        qWarning("The webcam window could not take the frame it was dragged to");
        updateWindowFrame(current);
    }
}

bool SXCameraWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window()) return false;
    switch (event->type()) {
        case QEvent::Enter:
            setButtonsVisible(true);
            updateMouseMoveCursorFromPoint(
                windowPoint(static_cast<QEnterEvent*>(event)->position()));
            break;
        case QEvent::Leave:
            // During a drag the buttons stay shown, and a resize sets its own cursor again with
            // the next move.
            if (mouseDrag_) {
                window()->setCursor(Qt::ArrowCursor);
            } else {
                setButtonsVisible(false);
                // Outside, the pointer shows the cursor of what lies beneath.
                window()->unsetCursor();
            }
            break;
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) break;
            mouseDown(windowPoint(mouse->position()));
            // Returning true consumes the press and the drag moves; the other events go on to the
            // window's normal handling.
            return true;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (!(mouse->buttons() & Qt::LeftButton)) {
                updateMouseMoveCursorFromPoint(windowPoint(mouse->position()));
                break;
            }
            mouseDragged(windowPoint(mouse->position()));
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            mouseDrag_ = false;
            // Ends the move or resize, so mouseDragged changes nothing until the next press.
            state_ = 0;
            updateMouseMoveCursorFromPoint(windowPoint(mouse->position()));
            break;
        }
        default:
            break;
    }
    return false;
}

std::unique_ptr<CameraWindow> makeCameraWindow(VXCameraView::CameraFactory cameraFactory) {
    return std::make_unique<SXCameraWindowController>(std::move(cameraFactory));
}

}  // namespace sx
