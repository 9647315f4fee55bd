/*
 * Shows a model's text in a sublayer and ties its font size to the frame. The model holds the
 * state: updateFontSizeByFrame writes the new size there, and setContentText then reads font size
 * and pen colour back from it. fitTextLayer sizes the sublayer when the layer is made and at each
 * redraw, and the font fitting measures against those bounds, so they must be up to date before
 * the size is worked out.
 */
#include "app/canvas/Layers/SXTextShapeLayer.h"

#include <QDebug>
#include <QFontDatabase>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

#include "app/canvas/Layers/SXRectangleShapeLayer.h"

namespace sx {

SXTextLayer::SXTextLayer() {
    setWrapped(true);
}

// The size is rounded to a whole pixel and held at 1 or more, as Qt rejects a pixel size of zero:
// 23.6 becomes 24.
QFont SXTextShapeLayer::textFontOfSize(double size) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Pixels are board points here: the layer host draws one unit per point.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    return font;
}

double SXTextShapeLayer::fontSizeForFrame(double area, double initialArea, const QString& text,
                                          double textArea, double currentSize) {
    // The negated test also catches a NaN initial area, which a plain comparison with zero would
    // let through.
    if (!(initialArea > 0) || !std::isfinite(area)) return currentSize;
    // An area of 25000 over an initial 10000 floors to 2 and starts at 32; any smaller frame than
    // the initial one floors to 0 and starts at 16.
    const double start = (std::floor(area / initialArea) - 1) * 8 + 24;
    // A frame smaller than the one the text was made in starts below the
    // floor; fitting must not push such a text up to the floor.
    const double floor = std::min(kFittingFloor, start);
    double size = start;
    auto needed = [&](double s) {
        // Without flags Qt breaks lines only at newlines, so this is the widest line's width by
        // the height of all lines.
        const QSizeF t = QFontMetricsF(textFontOfSize(s)).size(0, text);
        return t.width() * t.height();
    };
    while (size > floor && needed(size) > textArea - kFittingSlack) {
        size = std::max(floor, size - 1);
    }
    return size;
}

SXTextShapeLayer::SXTextShapeLayer() : textLayer_(std::make_shared<SXTextLayer>()) {
    addSublayer(textLayer_);
}

SXTextShapeLayer::~SXTextShapeLayer() {
    // textLayer() hands out the shared pointer, so the sublayer may outlive this object and is
    // detached here.
    textLayer_->removeFromSuperlayer();
}

std::shared_ptr<SXTextShapeLayer> SXTextShapeLayer::shapeLayerForDrawingModel(
    const std::shared_ptr<ScreenWindowDrawingModel>& model) {
    if (!model || model->drawingObjectType != DrawingObjectType::Text) return nullptr;
    auto layer = std::make_shared<SXTextShapeLayer>();
    layer->setUpShape(model, {.setsPath = true, .strokes = false, .roundCaps = false});
    layer->setLineWidth(kOutlineWidth);
    layer->setStrokeColor(colorWithHex(kOutlineColor));
    layer->fitTextLayer();
    return layer;
}

std::optional<BezierPath> SXTextShapeLayer::polygonsBezierPathForPoints(
    const std::vector<Point>& points) const {
    return SXRectangleShapeLayer::polygonPath(*this, points);
}

void SXTextShapeLayer::redraw() {
    SXCommonShapeLayer::redraw();
    rebuildOutlinePath();
    fitTextLayer();
}

void SXTextShapeLayer::fitTextLayer() {
    const Rect b = bounds();
    // A frame narrower than both insets together gets a width of zero, not a negative one.
    textLayer_->setFrame(Rect(b.minX() + kTextInset, b.minY(),
                              std::max(0.0, b.width() - 2 * kTextInset), b.height()));
}

void SXTextShapeLayer::selected() {
    SXCommonShapeLayer::selected();
    setStrokeColor(colorWithHex(kOutlineColor));
    // Comes after the base call so that the button ends up hidden whatever that call did.
    if (rotateButtonLayer()) rotateButtonLayer()->setHidden(true);
}

void SXTextShapeLayer::unSelected() {
    SXCommonShapeLayer::unSelected();
    if (drawingModel()) setContentText(drawingModel()->displayString);
    setStrokeColor(Qt::transparent);
}

void SXTextShapeLayer::updateChildrenLayerFrame() {
    SXCommonShapeLayer::updateChildrenLayerFrame();
    if (moreButtonLayer()) moreButtonLayer()->setHidden(textLayer_->string().empty());
    if (rotateButtonLayer()) rotateButtonLayer()->setHidden(true);
}

void SXTextShapeLayer::setContentText(const std::string& text) {
    if (text.empty() || !drawingModel()) {
        textLayer_->setString({});
        if (moreButtonLayer()) moreButtonLayer()->setHidden(true);
        return;
    }
    // This branch leaves the more button as it is; updateChildrenLayerFrame sets its visibility
    // from the text layer's string.
    textLayer_->setFont(textFontOfSize(drawingModel()->displayStringFontSize));
    textLayer_->setForegroundColor(colorForPenColor(drawingModel()->penColor));
    textLayer_->setString(text);
}

void SXTextShapeLayer::updateFontSizeByFrame() {
    if (!drawingModel()) return;
    auto& model = *drawingModel();
    const Rect now = model.coverFrameBetweenPoins();
    const Rect made = model.coverFrameBetweenInitPoins();
    // The insets are already off: a 100 by 50 frame leaves 88 by 50, or 4400, and the font shrinks
    // while the text needs over 4370.
    const Rect room = textLayer_->bounds();
    const double initialArea = made.width() * made.height();
    if (!(initialArea > 0)) {
        qWarning("SXTextShapeLayer: a text rectangle made with no area keeps its font size %g",
                 model.displayStringFontSize);
    }
    model.displayStringFontSize = fontSizeForFrame(
        now.width() * now.height(), initialArea, QString::fromStdString(model.displayString),
        room.width() * room.height(), model.displayStringFontSize);
    setContentText(model.displayString);
}

}  // namespace sx
