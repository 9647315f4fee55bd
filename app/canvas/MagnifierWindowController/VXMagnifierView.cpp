#include "app/canvas/MagnifierWindowController/VXMagnifierView.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <cmath>

#include "platform/Screens.h"
#include "platform/windows/OverlayWindow.h"

namespace sx {
namespace {

constexpr double kDefaultSide = 120;
// Frames kept as "lately drawn": the one on the screen now, the one the
// window system may not have replaced yet, and one more for a slow compositor.
constexpr size_t kDrawnFramesKept = 3;

QRect primaryGeometry() {
    if (QScreen* primary = QGuiApplication::primaryScreen()) return primary->geometry();
    return {};
}

}  // namespace

VXMagnifierView::VXMagnifierView(const Rect& frame) {
    // The lens paints every pixel it covers; what lies outside its rounded
    // shape is left to the window beneath.
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
    setFrame(frame.isEmpty() ? Rect(frame.origin, Size{kDefaultSide, kDefaultSide}) : frame);
    grabber_ = [](const Rect& area, const std::vector<Rect>&) { return grabDesktop(area); };
}

VXMagnifierView::~VXMagnifierView() = default;

void VXMagnifierView::setStyle(int64_t style) {
    style_ = style;
    setFrame(frame_);
}

double VXMagnifierView::cornerRadius() const {
    return style_ == 0 ? frame_.width() / 2 : 5;
}

void VXMagnifierView::setFrame(const Rect& frame) {
    Rect f = frame.standardized();
    if (style_ == 0 && f.width() != f.height()) {
        const double side = std::min(f.width(), f.height());
        f.size = {side, side};
    }
    frame_ = f;
    applyGeometry();
}

void VXMagnifierView::applyGeometry() {
    const double parentHeight = parentWidget() ? parentWidget()->height() : frame_.maxY();
    setGeometry(QRect(int(std::lround(frame_.minX())),
                      int(std::lround(parentHeight - frame_.maxY())),
                      int(std::lround(frame_.width())), int(std::lround(frame_.height()))));
    update();
}

Rect VXMagnifierView::lensFrameForTargetPoint(Point point, Size lensSize, Point offset,
                                              double windowHeight) {
    Rect frame({point.x + offset.x - lensSize.width / 2, point.y - offset.y}, lensSize);
    if (frame.maxY() > windowHeight) frame.origin.y = point.y + offset.y - lensSize.height;
    return frame;
}

void VXMagnifierView::setTargetPoint(Point point) {
    targetPoint_ = point;
    // The lens is a child of its target view, so the point needs no
    // conversion; the target view fills its window.
    const double windowHeight = targetView_ ? targetView_->window()->height() : frame_.maxY() + 1;
    setFrame(lensFrameForTargetPoint(point, frame_.size, offset_, windowHeight));
}

void VXMagnifierView::setTargetView(QWidget* view) {
    if (view == targetView_) return;
    targetView_ = view;
    if (view) {
        setParent(view);
        applyGeometry();
        show();
        raise();
    } else {
        hide();
        setParent(nullptr);
        drawnFrames_.clear();
    }
}

Point VXMagnifierView::targetViewOriginOnScreen() const {
    if (!targetView_) return {};
    const QRect global(targetView_->mapToGlobal(QPoint(0, 0)), targetView_->size());
    return toScreenSpace(global, primaryGeometry()).origin;
}

Rect VXMagnifierView::screenShotArea() const {
    const Point origin = targetViewOriginOnScreen();
    const Point centre{origin.x + targetPoint_.x, origin.y + targetPoint_.y + offset_.y};
    const Rect area({centre.x - frame_.width() / 2, centre.y - frame_.height() / 2}, frame_.size);
    return area.insetBy(1, 1);
}

QImage VXMagnifierView::getScreenShotImage() {
    const Rect area = screenShotArea();
    if (area.isEmpty() || !grabber_) return {};
    QImage picture = grabber_(area, drawnFrames_);
    if (picture.isNull() && !grabFailureLogged_) {
        grabFailureLogged_ = true;
        qWarning(
            "magnifier: the screen under the lens could not be read; the lens shows its "
            "background");
    }
    return picture;
}

void VXMagnifierView::paintEvent(QPaintEvent* event) {
    if (!targetView_ || !parentWidget()) return;
    ++paintCount_;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const double radius = cornerRadius();
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    // Outside the lens's shape the window beneath shows, as it would
    // without the lens.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(event->rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setClipPath(shape);
    painter.fillRect(event->rect(), background_);

    const double w = frame_.width();
    const double h = frame_.height();
    if (screenMagnifier_) {
        const QImage picture = getScreenShotImage();
        if (!picture.isNull()) {
            const QSizeF points = picture.deviceIndependentSize();
            const double scaledW = std::ceil(float(points.width()) * float(magnifyRatio_));
            const double scaledH = std::ceil(float(points.height()) * float(magnifyRatio_));
            const QRectF target(-(scaledW - points.width()) / 2, -(scaledH - points.height()) / 2,
                                scaledW, scaledH);
            // Smooth scaling blurs the very edges a lens is used to read.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter.drawImage(target, picture);
        }
        // Where the lens was drawn, so that the next grab leaves it out.
        const Point origin = targetViewOriginOnScreen();
        drawnFrames_.push_back(frame_.offsetBy(origin.x, origin.y));
        if (drawnFrames_.size() > kDrawnFramesKept) drawnFrames_.erase(drawnFrames_.begin());
    } else {
        // The target view's own drawing, enlarged about the target point;
        // its children (this lens among them) stay out.
        painter.translate(w / 2, h / 2);
        painter.scale(magnifyRatio_, magnifyRatio_);
        const double viewHeight = targetView_->height();
        painter.translate(-targetPoint_.x, -(viewHeight - targetPoint_.y));
        targetView_->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    }
}

}  // namespace sx
