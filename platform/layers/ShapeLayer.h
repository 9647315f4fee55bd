#pragma once
// A layer that draws a Bézier path given in its own coordinates: filled, then
// its centre line stroked with the line width.
//
// Defaults follow the usual shape-layer conventions, which ported drawing
// code relies on: opaque black fill, no stroke, width 1, butt caps, miter
// joins with limit 10, non-zero fill rule. The path is not clipped to the
// bounds; a stroke layer may have the whole page as its bounds and still
// cost only its path's box when culled.
//
// Ink is cheapest as round-capped strokes with a clear fill, one subpath per
// smoothed segment, marked live while drawn: each pointer move then costs
// one segment. Strokes without round caps are drawn by filling their
// outline, computed once per change of the path.

#include "platform/layers/BezierPath.h"
#include "platform/layers/Layer.h"
#include "platform/layers/SubpathIndex.h"

#include <QPen>

namespace sx {

class ShapeLayer : public Layer {
public:
    ShapeLayer() = default;

    // The stored path's winding rule follows fillRule().
    const BezierPath& path() const { return path_; }
    void setPath(BezierPath path);
    // Extends the path by `segment` (its own subpaths) and damages only the
    // segment's area grown by the stroke: live ink adds one segment per
    // pointer move. With a visible fill the whole path may change, so then
    // the whole path is damaged.
    void appendPath(const BezierPath& segment);
    // The path as the plain form closes it (quartzPath()).
    void updatePath(const BezierPath& path);
    // The outline of stroking the path with its width and round caps and
    // joins, closed as the plain form closes it. Costly for long paths;
    // drawing strokes the centre line and needs none of this.
    void updateStrokePath(const BezierPath& path);

    QColor strokeColor() const { return stroke_; }
    void setStrokeColor(const QColor& c);
    QColor fillColor() const { return fill_; }
    void setFillColor(const QColor& c);
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double w);
    LineCapStyle lineCap() const { return cap_; }
    void setLineCap(LineCapStyle c);
    LineJoinStyle lineJoin() const { return join_; }
    void setLineJoin(LineJoinStyle j);
    double miterLimit() const { return miterLimit_; }
    void setMiterLimit(double m);
    WindingRule fillRule() const { return path_.windingRule(); }
    void setFillRule(WindingRule r);

protected:
    // appendPath without the damage: extends the path and answers the area
    // the segment's stroke covers (own coordinates), for a subclass that
    // draws that growth itself; null with a visible fill, when the whole
    // path may have changed and has been damaged here.
    Rect extendPath(const BezierPath& segment);

    void drawInContext(QPainter& painter) override;
    Rect contentExtent() const override;
    bool drawsInContext() const override { return true; }
    bool clipsDrawingToBounds() const override { return false; }

private:
    bool strokes() const { return stroke_.alpha() > 0 && lineWidth_ > 0; }
    bool fills() const { return fill_.alpha() > 0; }

protected:
    // How far the stroke reaches beyond the centre line.
    double strokeReach() const;

private:
    template <class Change>
    void changeDrawing(Change change);
    QPen pen() const;
    bool needsFilledOutline(const QPainter& painter) const;
    const QPainterPath& filledOutline() const;

    BezierPath path_;
    QColor stroke_ = Qt::transparent;
    QColor fill_ = Qt::black;
    double lineWidth_ = 1;
    LineCapStyle cap_ = LineCapStyle::Butt;
    LineJoinStyle join_ = LineJoinStyle::Miter;
    double miterLimit_ = 10;
    mutable QPainterPath outline_;  // see needsFilledOutline()
    mutable bool outlineValid_ = false;
    mutable SubpathIndex subpaths_;  // for repainting small areas of long strokes
};

}  // namespace sx
