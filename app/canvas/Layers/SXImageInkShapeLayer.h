#pragma once
// The layer of note ink: a post-it note's strokes placed on a board, shown as
// one rendered image (the layer's contents). It has four square corner
// handles, no rotate button, and while selected a row of buttons beside the
// object, kept on the board: from right to left the more button, "to
// handwriting", a pen-colour button holding a swatch of the object's colour
// and a pen-width button holding a dot as wide as the pen plus 5.

#include "app/canvas/Layers/SXCommonShapeLayer.h"

namespace sx {

class SXImageInkShapeLayer : public SXCommonShapeLayer {
public:
    static constexpr const char* kToHandwritingImageName = "ic_note-mode_change-to-handwriting";
    static constexpr const char* kButtonOutlineColor = "#6DD2BA";
    static constexpr const char* kButtonSelectedFill = "#DCEFEB";
    static constexpr double kSwatchSide = 15;

    static std::shared_ptr<SXImageInkShapeLayer> shapeLayerForDrawingModel(
        const std::shared_ptr<ScreenWindowDrawingModel>& model);

    // The closed polygon through the corners, as for pictures; kept, never drawn.
    std::optional<BezierPath> polygonsBezierPathForPoints(
        const std::vector<Point>& points) const override;
    // The base, then the rotate button hidden and the three extra buttons
    // shown, with the selection rectangle.
    void selected() override;
    // The base, then the three extra buttons and the selection rectangle
    // hidden.
    void unSelected() override;
    // The base placement, then the button row kept on the board.
    void updateChildrenLayerFrame() override;
    // The base rectangle from corner 0 to corner 2, stroked "#49C9AB", 1 wide.
    void updateSelectedRectLayer() override;
    // One square handle per corner.
    void setupPointEdgeLayers() override;
    void updatePointEdgeLayers() override;

    // Never: note ink cannot be turned.
    bool hitRotateShapeLayerWithTouchPoint(Point point) override;
    // Whether the point (content-layer coordinates) lies in the button's
    // frame, hidden or not; the button shows its selected state on a hit.
    bool hitToHandwritingShapeLayerWithTouchPoint(Point point) override;
    bool hitToPenColorShapeLayerWithTouchPoint(Point point) override;
    bool hitToPenSizeShapeLayerWithTouchPoint(Point point) override;

    void setToHandwritingShapeLayerState(std::string_view state);
    // Clear fill for "-Normal", "#DCEFEB" for any other state.
    void setPenColorShapeLayerState(std::string_view state);
    void setPenSizeShapeLayerState(std::string_view state);

    // A 15 by 15 image of the model's pen colour; null when it has none.
    QImage penColorImage() const;
    // The swatch shows the model's pen colour again.
    void updatePenColorImage();
    // The dot and its rim resized to the model's pen width, the dot in the
    // model's pen colour; the rim keeps the colour it was made with.
    void updatePenSizeImage();

    const ShapeLayerPtr& toHandwritingButtonLayer() const { return toHandwritingButtonLayer_; }
    const ShapeLayerPtr& penColorButtonLayer() const { return penColorButtonLayer_; }
    const ShapeLayerPtr& penSizeButtonLayer() const { return penSizeButtonLayer_; }
    const LayerPtr& colorImageLayer() const { return colorImageLayer_; }
    const ShapeLayerPtr& sizeImageLayer() const { return sizeImageLayer_; }
    const ShapeLayerPtr& sizeImageBorderLayer() const { return sizeImageBorderLayer_; }

private:
    void makeButtons();
    ShapeLayerPtr makeRoundButton() const;
    // Steps 1-3 of the row: the more button kept on the board.
    void keepMoreButtonOnBoard();
    // Step 4: the other buttons leftwards from the more button.
    void lineUpButtonsLeftOfMore();
    void setExtraButtonsHidden(bool hidden);
    bool hitButton(const ShapeLayerPtr& button, Point point) const;

    ShapeLayerPtr toHandwritingButtonLayer_;
    ShapeLayerPtr penColorButtonLayer_;
    ShapeLayerPtr penSizeButtonLayer_;
    LayerPtr colorImageLayer_;
    ShapeLayerPtr sizeImageLayer_;
    ShapeLayerPtr sizeImageBorderLayer_;
};

}  // namespace sx
