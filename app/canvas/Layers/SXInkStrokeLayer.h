#pragma once
// One stroke of an ink layer: its centre path stroked with the stroke's width
// and round caps and joins, never filled. A pen stroke is drawn in its
// colour; an eraser stroke clears what lies beneath it inside the ink layer's
// image, whatever the stroke colour, so the board's background or the
// desktop shows through without any snapshot of them.
//
// The area a click hits is the stroke's outline under the even-odd rule,
// made only when a hit test first needs it and kept until the path changes.

#include <QPainterPath>

#include <optional>

#include "platform/layers/ShapeLayer.h"

namespace sx {

class SXInkStrokeLayer : public ShapeLayer {
public:
    enum class Kind { Pen, Eraser };

    // Round caps and joins, no fill; an eraser clears beneath it.
    SXInkStrokeLayer(Kind kind, const QColor& color, double width);

    bool isEraser() const { return kind_ == Kind::Eraser; }

    // Path changes that keep the hit outline in step.
    void setStrokePath(BezierPath path);
    void appendStrokeSegment(const BezierPath& segment);

    // Whether the point (own coordinates) lies on the stroke: inside the box
    // of its path grown by half the width, then inside the outline.
    bool hitsPoint(Point point) const;

private:
    const QPainterPath& hitOutline() const;

    Kind kind_;
    mutable std::optional<QPainterPath> hitOutline_;
    // What the outline was made from, in case the path was set past the
    // methods above.
    mutable size_t outlineElements_ = 0;
    mutable double outlineWidth_ = 0;
};

}  // namespace sx
