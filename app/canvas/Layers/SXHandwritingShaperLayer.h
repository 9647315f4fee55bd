#pragma once
// The ink of a canvas page: one handwriting object covering the whole view,
// with one layer per stroke (SXInkStrokeLayer, listed in strokeShapeLayers
// in stroke order, so that entry i draws the model's stroke i).
//
// The strokes live in a rasterized layer beneath the buttons: finished
// strokes are kept in its image, so drawing costs the same however many
// strokes the page holds. While the pen moves, the stroke in progress is a
// live layer drawn over that image and grows by one segment per full
// smoothing window, repainting only that segment's area; at pen up
// (finishCurStrokePath) its tail is drawn and it joins the image. An eraser
// stroke is drawn inside the image in the clearing mode and punches through
// the ink beneath it. Replayed strokes come in batches (a plain layer each),
// so that a page of thousands of strokes is one change, not thousands.
//
// The layer learns nothing from settings or shared instances: it is fed by
// the stroke service handed in when it is made (not owned; the service must
// outlive the layer), and draws live strokes with the InkStyle it was given,
// at creation or since by setInkStyle (a board sets the pen in force at pen
// down). Stored strokes are drawn with their own pen.
//
// Points are in this layer's coordinates; the stroke sublayers share them.
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/canvas/InkStyle.h"
#include "app/canvas/Layers/SXCommonShapeLayer.h"
#include "app/canvas/Layers/SXInkStrokeLayer.h"
#include "app/canvas/StrokeDrawingService.h"
#include "app/canvas/StrokeModel.h"

namespace sx {

class SXHandwritingShaperLayer : public SXCommonShapeLayer {
public:
    using StrokeLayerPtr = std::shared_ptr<SXInkStrokeLayer>;

    // What drawCurPenPolygonsBezierPath did to ownBezierPath.
    struct PathChange {
        enum class Kind { None, Replaced, Appended };
        Kind kind = Kind::None;
        BezierPath segment;  // for Appended: what was added
    };

    // A rasterized ink layer over the model's outline, fed by `service` and
    // drawing live strokes with `style`; no path, no handles, no strokes yet.
    static std::shared_ptr<SXHandwritingShaperLayer> shapeLayerForDrawingModel(
        const std::shared_ptr<ScreenWindowDrawingModel>& model, StrokeDrawingService& service,
        const InkStyle& style);

    // Use shapeLayerForDrawingModel, which also sets the layer up.
    SXHandwritingShaperLayer(StrokeDrawingService& service, const InkStyle& style);
    ~SXHandwritingShaperLayer() override;

    // The style the next live stroke is drawn with; a stroke in progress
    // keeps the one it started with. A style without a width draws with the
    // default width (InkStyle::withDrawableWidth): a stroke of width 0 would
    // show nothing, live or stored.
    const InkStyle& inkStyle() const { return inkStyle_; }
    void setInkStyle(const InkStyle& style) { inkStyle_ = style.withDrawableWidth(); }

    // ---- Live drawing, fed by the service -------------------------------------

    // The next piece of the pen stroke in progress: its sublayer is made on
    // the first call of a stroke (in the ink style's colour and width), then
    // grows from the service's window. Nothing when the service captures no
    // stroke.
    void drawCurStrokePath();
    // The same for an area-eraser stroke, 2 wider than the ink style.
    void eraserByStrokePath();
    // Pen up: call before the service's addMouseUpPoint. The polyline preview
    // gives way to the stroke's final shape (its tail finished to the last
    // point, or a dot) and the stroke joins the layer's image; a stroke that
    // will not be stored (a click) is taken away, so the page shows
    // what its model holds.
    void finishCurStrokePath();

    // Extends ownBezierPath from the service's window: with the window full,
    // its segment (replacing a polyline preview that was showing); otherwise,
    // while the stroke has at most 4 points, the preview line to the newest
    // point (a dot for the first point). The caller applies the change.
    PathChange drawCurPenPolygonsBezierPath();

    // ---- Stored strokes -----------------------------------------------------

    // One sublayer per stroke, replayed as live drawing drew it: pen strokes
    // in their colour and width, eraser strokes 2 wider, clearing. A stroke
    // without points gets an empty layer (keeping entry i on stroke i)
    // and the rest are drawn all the same.
    void redrawAddedPenBezierPathFromStrokeModels(const StrokeModelList& strokes);
    // Every stroke sublayer rebuilt from the model's strokes.
    void redrawPenBezierPath();
    // The base refit, then the strokes again for a handwriting model.
    void redraw() override;

    // Brings the stroke sublayers in line with the model's strokes without
    // drawing the page again: sublayers are matched to strokes by identity
    // (SXInkStrokeLayer::shownStroke), the common first and last runs stay,
    // and only the differing middle is taken away and drawn anew, in its
    // place in the stacking order, so an eraser stroke still clears exactly
    // what lies beneath it. Only the middle's area is repainted: undoing one
    // stroke on a page of thousands costs about one stroke. A middle that is
    // most of the page is replayed whole instead (redrawPenBezierPath), which
    // then costs no more. The pixels are those of a full replay. The outline
    // is not refitted: use redraw() when it changed.
    void syncStrokeLayersWithStrokeModels();
    // Sublayers of strokes drawn live learn which model stroke they show:
    // entry i shows stroke i. Call while layer and model are in line (every
    // pen-up stored, nothing else changed), before the model's strokes are
    // replaced; nothing happens while they are not, or a stroke is in
    // progress. Live drawing does it at each pen down.
    void adoptStrokeModels();

    // Takes stroke `index`'s sublayer away; nothing outside 0..count-1.
    void removeStrokeAtIndex(int64_t index);
    // The highest index of a pen stroke whose outline holds the point (this
    // layer's coordinates, even-odd rule); kNotFoundIndex when none does.
    uint64_t indexForHitStrokeLayerWithPoint(Point point) const;
    // The centre paths of all stroke sublayers, one after the other.
    BezierPath totalStrokeBezierPath() const;

    // A new layer for the stroke in progress, in the ink style's colour and
    // width (an eraser 2 wider), already added on top of the strokes (the
    // caller adds it to strokeShapeLayers).
    StrokeLayerPtr newStrokeLayer();
    StrokeLayerPtr newEraserLayer();

    // ---- Selection look -------------------------------------------------------

    void selected() override;
    void unSelected() override;
    void updateChildrenLayerFrame() override;

    // ---- Brush ------------------------------------------------------------------

    // The brush engine's polygons, in this layer's coordinates; none unless
    // the engine can draw. Sets the engine's width to the ink style's width
    // (whole points) and consumes its records.
    std::optional<BezierPath> polygonsBezierPathForBrushPoints();

    // ---- Properties -------------------------------------------------------------

    const std::vector<StrokeLayerPtr>& strokeShapeLayers() const { return strokeShapeLayers_; }
    // The rasterized layer holding every stroke.
    const LayerPtr& strokesLayer() const { return strokesLayer_; }
    const std::optional<BezierPath>& lastStrokeBezierPath() const { return lastStrokeBezierPath_; }
    void setLastStrokeBezierPath(std::optional<BezierPath> path) {
        lastStrokeBezierPath_ = std::move(path);
    }

private:
    void drawLiveStroke(SXInkStrokeLayer::Kind kind);
    // A stroke whose pen-up was never reported: it stays as it is and joins
    // the image, or goes when its model never came.
    void settleStaleLiveStroke();
    LayerPtr newStrokesLayer() const;
    StrokeLayerPtr makeStrokeLayer(SXInkStrokeLayer::Kind kind, const QColor& color,
                                   double width) const;
    // The sublayer that draws a stored stroke (null: an empty one).
    StrokeLayerPtr makeStoredStrokeLayer(const std::shared_ptr<StrokeModel>& stroke) const;
    // One layer holding the strokes' sublayers, so that they join the page as
    // one change; the sublayers are also appended to `made`.
    LayerPtr makeStrokeBatch(StrokeModelList::const_iterator first,
                             StrokeModelList::const_iterator last,
                             std::vector<StrokeLayerPtr>& made) const;
    // Takes the sublayer out of the tree, and batches left empty with it.
    void detachStrokeLayer(const StrokeLayerPtr& layer);
    void addStrokeLayer(const StrokeLayerPtr& layer);
    void removeStrokeLayer(const StrokeLayerPtr& layer);
    void removeAllStrokeLayers();
    size_t storedStrokeCount() const;

    StrokeDrawingService& service_;  // not owned: outlives the layer
    InkStyle inkStyle_;
    LayerPtr strokesLayer_;
    std::vector<StrokeLayerPtr> strokeShapeLayers_;
    std::optional<BezierPath> lastStrokeBezierPath_;
    StrokeLayerPtr liveStroke_;      // the stroke in progress
    uint64_t liveStrokeSerial_ = 0;  // which capture of the service it belongs to
};

}  // namespace sx
