#pragma once
// The layer of a text rectangle: an outline of four corners (grey while the
// object is selected, clear otherwise) and a sublayer, the text layer, that
// shows the object's text in its pen colour and font size. The text layer
// sits inside the object layer, so it turns with the object.
//
// Rules:
// - The text layer wraps lines and fills the object's bounds less 6 points
//   on the left and on the right; it is refitted at every redraw.
// - While the in-place editor is open the text layer is empty: the editor
//   shows the text. Unselecting shows the model's text again.
// - Font sizes are in board points (layer units), whatever the screen.
// - The font size follows the frame's area against the area the object was
//   made with (fontSizeForFrame); fitting only ever lowers that size, down
//   to 24 points at most, and never raises it for a text that does not fit.
//
// Main thread only.

#include <QFont>
#include <QString>

#include <memory>
#include <string>

#include "app/canvas/Layers/SXCommonShapeLayer.h"
#include "platform/layers/TextLayer.h"

namespace sx {

// The text layer of a text rectangle: a wrapping text layer.
class SXTextLayer : public TextLayer {
public:
    SXTextLayer();
};

class SXTextShapeLayer : public SXCommonShapeLayer {
public:
    static constexpr double kTextInset = 6;  // left and right, inside the bounds
    static constexpr double kOutlineWidth = 2;
    static constexpr const char* kOutlineColor = "#646464";
    static constexpr double kFittingFloor = 24;  // fitting stops here
    static constexpr double kFittingSlack = 30;  // square points the text may lack

    // The system label font at `size` board points; the editor uses it too.
    static QFont textFontOfSize(double size);

    // The font size for a frame of `area` square points of an object made
    // with `initialArea`: (floor(area / initialArea) - 1) x 8 + 24, lowered a
    // point at a time while the text's unwrapped size exceeds `textArea`
    // less the slack, never below the floor nor above the starting size.
    // An initial area that is not positive leaves `currentSize`.
    static double fontSizeForFrame(double area, double initialArea, const QString& text,
                                   double textArea, double currentSize);

    SXTextShapeLayer();
    ~SXTextShapeLayer() override;

    // Null without a model or for a model that is no text rectangle.
    static std::shared_ptr<SXTextShapeLayer> shapeLayerForDrawingModel(
        const std::shared_ptr<ScreenWindowDrawingModel>& model);

    std::optional<BezierPath> polygonsBezierPathForPoints(
        const std::vector<Point>& points) const override;
    void redraw() override;
    // Grey outline, rotate button hidden.
    void selected() override;
    // The text shown again, outline clear.
    void unSelected() override;
    // The more button only while there is text to act on; never the rotate button.
    void updateChildrenLayerFrame() override;
    // The text in the model's font size and pen colour; the empty text
    // empties the text layer and hides the more button.
    void setContentText(const std::string& text) override;
    void updateFontSizeByFrame() override;

    const std::shared_ptr<SXTextLayer>& textLayer() const { return textLayer_; }

private:
    void fitTextLayer();

    std::shared_ptr<SXTextLayer> textLayer_;
};

}  // namespace sx
