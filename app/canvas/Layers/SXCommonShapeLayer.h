#pragma once
// The layer of one canvas object, a sublayer of the board's content layer.
// It turns its drawing model's outline, pen width and pen colour into a path,
// and owns the object's selection look: handles on the outline, the rotate
// and more buttons and, for some kinds, a grey selection rectangle. It also
// answers the selection code's hit tests for handles and buttons.
//
// The model's edge points are in content-layer coordinates (y up); every
// outline, handle and button position is computed from them converted into
// this layer. Until the layer sits in the content layer its superlayer space
// is the content space, so a fresh layer already draws in the right place;
// redraw() refits it whenever the outline changes.
//
// Nothing animates: every geometry, transform and path change shows at once.
// Main thread only.

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/canvas/Layers/SXPointShapeLayer.h"
#include "app/canvas/ScreenWindowDrawingModel.h"
#include "platform/Geometry.h"
#include "platform/layers/BezierPath.h"
#include "platform/layers/ShapeLayer.h"

namespace sx {

class SXCommonShapeLayer : public ShapeLayer {
public:
    using PointShapeLayerPtr = std::shared_ptr<SXPointShapeLayer>;
    using ShapeLayerPtr = std::shared_ptr<ShapeLayer>;

    // Button image states: a name plus one of these is a bundle image.
    static constexpr const char* kNormalState = "-Normal";
    static constexpr const char* kSelectedState = "-Selected";
    static constexpr const char* kRotateImageName = "SX_ButtonRotate";
    static constexpr const char* kMoreImageName = "ic_note-mode_more";
    // Handle fill and selection-rectangle stroke.
    static constexpr const char* kHandleColor = "#49C9AB";
    static constexpr const char* kSelectedRectColor = "#646464";

    // The rotate and more buttons, made hidden; no handles yet.
    SXCommonShapeLayer();
    ~SXCommonShapeLayer() override;

    // Subclasses build their own layer; the base makes none.
    static std::shared_ptr<SXCommonShapeLayer> shapeLayerForDrawingModel(
        const std::shared_ptr<ScreenWindowDrawingModel>& model);

    // ---- Overridden by the object kinds ----------------------------------

    // The outline of the given content-layer points in this layer's
    // coordinates; none for the base class.
    virtual std::optional<BezierPath> polygonsBezierPathForPoints(
        const std::vector<Point>& points) const;

    // Handles shown and coloured, rotate button shown, more button shown
    // except for a board picture.
    virtual void selected();
    // Handles coloured and hidden, both buttons hidden.
    virtual void unSelected();
    // Refits position, bounds and handles to the model's outline.
    virtual void redraw();
    // Places the rotate and more buttons; shows the rotate button and hides
    // the more button exactly for a board picture.
    virtual void updateChildrenLayerFrame();
    // Whether redraw() would leave position and bounds as they are: the
    // outline still covers what the layer covers.
    bool outlineFitsModel() const;

    // ---- Text ----------------------------------------------------------------

    // What a text object shows, and its font fitted to its frame. Only text
    // layers have text; the commands that change text call these on every
    // layer, and other kinds do nothing.
    virtual void setContentText(const std::string& text);
    virtual void updateFontSizeByFrame();

    // The note-ink buttons; the base has none and answers false.
    virtual bool hitToHandwritingShapeLayerWithTouchPoint(Point point);
    virtual bool hitToPenColorShapeLayerWithTouchPoint(Point point);
    virtual bool hitToPenSizeShapeLayerWithTouchPoint(Point point);

    // Turns the layer further by the angle about z; the model is untouched.
    void rotateToAngle(double radians) override;
    // Sets the rotation to the angle and stores the rotation read back from
    // the transform (single precision, in -pi..pi, reduced by 2 pi) as the
    // model's currentAngle.
    void setAngle(double radians);
    virtual void dumpEdgePointsWithAngle(double angle);

    // ---- Handles -----------------------------------------------------------

    // One handle per edge point, two for a rect-like object.
    virtual void setupPointEdgeLayers();
    // Rect-like: handle 2i round on corner i, handle 2i+1 square on the
    // middle of side i; others: handle i round on point i.
    virtual void updatePointEdgeLayers();
    void setPointEdgeLayerColor(const QColor& color);
    void setPointEdgeLayerHidden(bool hidden);
    void focusEdgeWithPointShapeLayer(const PointShapeLayerPtr& handle);
    // The first handle whose path holds the point (content-layer coordinates,
    // non-zero rule), hidden or not.
    PointShapeLayerPtr pointShapeLayerHitEdgeNodesForTouchPoint(Point point) const;
    uint64_t indexHitEdgePointFoPointShapeLayer(const PointShapeLayerPtr& handle) const;
    PointShapeLayerPtr pointShapeLayerAtIndex(uint64_t index) const;

    // ---- Buttons -----------------------------------------------------------

    // Whether the point (content-layer coordinates) lies in the button's
    // frame, hidden or not; the button shows its selected image on a hit and
    // its normal image otherwise.
    virtual bool hitRotateShapeLayerWithTouchPoint(Point point);
    bool hitMoreShapeLayerWithTouchPoint(Point point);
    void setRotateShapeLayerState(std::string_view state);
    void setMoreShapeLayerState(std::string_view state);

    // ---- Selection rectangle ----------------------------------------------

    // Made on first use beneath the handles and buttons: the box from edge
    // point 0 to edge point 2 (rectangles, circles, note ink) or to the last
    // edge point, stroked grey with the pen-width preference.
    virtual void updateSelectedRectLayer();
    void hideSelectedRectLayer();

    // ---- Other -------------------------------------------------------------

    // The position less the middle of the bounds.
    Point layerOrigin() const;
    // The model's dump, then every second handle's position in this layer
    // and in the superlayer, to the system log.
    void dumpData() const;

    // The model's edge points converted into this layer.
    std::vector<Point> edgePointsInLayer() const;
    // Between the content layer (the superlayer) and this layer.
    Point pointFromContentLayer(Point point) const;
    Point pointToContentLayer(Point point) const;
    // The pen colour of an index; clear for an index without colour.
    static QColor colorForPenColor(uint64_t penColor);
    // An interface colour from "#rrggbb"; clear for a malformed text.
    static QColor colorWithHex(std::string_view hex);
    // Whether the model's kind draws in a box of four corners.
    bool isRectLike() const;
    DrawingObjectType drawingObjectType() const;

    // ---- Properties --------------------------------------------------------

    const std::vector<PointShapeLayerPtr>& edgeShapeLayers() const { return edgeShapeLayers_; }
    void setEdgeShapeLayers(std::vector<PointShapeLayerPtr> layers) {
        edgeShapeLayers_ = std::move(layers);
    }
    // The board view whose layer holds this layer; not owned.
    QWidget* superContentView() const { return superContentView_.data(); }
    void setSuperContentView(QWidget* view) { superContentView_ = view; }
    const std::shared_ptr<ScreenWindowDrawingModel>& drawingModel() const { return drawingModel_; }
    void setDrawingModel(std::shared_ptr<ScreenWindowDrawingModel> model) {
        drawingModel_ = std::move(model);
    }
    // The outline last computed, in this layer's coordinates; none until then.
    const std::optional<BezierPath>& ownBezierPath() const { return ownBezierPath_; }
    std::optional<BezierPath>& ownBezierPath() { return ownBezierPath_; }
    void setOwnBezierPath(std::optional<BezierPath> path) { ownBezierPath_ = std::move(path); }
    const ShapeLayerPtr& rotateButtonLayer() const { return rotateButtonLayer_; }
    void setRotateButtonLayer(ShapeLayerPtr layer) { rotateButtonLayer_ = std::move(layer); }
    const ShapeLayerPtr& moreButtonLayer() const { return moreButtonLayer_; }
    void setMoreButtonLayer(ShapeLayerPtr layer) { moreButtonLayer_ = std::move(layer); }
    const ShapeLayerPtr& selectedRectLayer() const { return selectedRectLayer_; }

protected:
    // What a kind's factory sets besides model, frame, outline and handles.
    struct ShapeStyle {
        bool setsPath = true;    // the outline becomes the layer's path at once
        bool strokes = true;     // pen width and colour from the model
        bool roundCaps = false;  // round caps and joins (arrows)
    };
    // The common steps of every kind's factory, on a layer just made.
    void setUpShape(std::shared_ptr<ScreenWindowDrawingModel> model, const ShapeStyle& style);
    // A shape layer showing a bundle image at its own size, clear fill,
    // added as a sublayer at the origin.
    ShapeLayerPtr makeImageButton(const std::string& imageName);
    // The outline from the model's edge points, kept and set as the path.
    void rebuildOutlinePath();
    // A handle made by a kind that sets up its own.
    void appendEdgeShapeLayer(PointShapeLayerPtr handle);

private:
    std::vector<PointShapeLayerPtr> edgeShapeLayers_;
    QPointer<QWidget> superContentView_;
    std::shared_ptr<ScreenWindowDrawingModel> drawingModel_;
    std::optional<BezierPath> ownBezierPath_;
    ShapeLayerPtr rotateButtonLayer_;
    ShapeLayerPtr moreButtonLayer_;
    ShapeLayerPtr selectedRectLayer_;
};

}  // namespace sx
