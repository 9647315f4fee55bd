#pragma once
// What a live ink stroke is drawn with: the pen's colour, its width and its
// kind. The ink layer never reads a setting to learn them; whoever feeds it
// (a board, at pen down) decides the style and hands it in, so the same
// layer draws whatever pen a test or a benchmark names.
//
// An eraser stroke takes the style of the pen it stands in for: the ink layer
// widens it and its colour never shows. Stored strokes carry their own pen
// and are replayed with it, not with a style.
//
// A stroke is stored with the style it was drawn with (applyTo), read once
// at pen down: a setting changed while the pen is down (a hot key) takes
// effect at the next stroke, so what is stored is what was on screen.

#include <QColor>

#include <cstdint>

#include "app/canvas/StrokeModel.h"

namespace sx {

struct InkStyle {
    // The width a pen draws with when the width setting gives none: the
    // setting's own default. A stroke of width 0 would show nothing.
    static constexpr double kDefaultWidth = 3;

    QColor color = Qt::transparent;
    double width = 0;       // line width in points
    uint64_t penType = 0;   // as StrokeModel keeps it; every kind is drawn as the same round line
    uint64_t penColor = 0;  // the index `color` comes from, as StrokeModel keeps it

    // The board pen in force: the pen colour in force (the post-it pen colour
    // while note inking is on screen; transparent for an index without a
    // colour), the pen width setting (kDefaultWidth when it gives none) and
    // the pen kind setting, 0 for a colour or kind never stored.
    static InkStyle penInForce();

    // This style, with kDefaultWidth for a width that is not above 0.
    InkStyle withDrawableWidth() const;

    // The stroke takes this style's width, colour index and pen kind.
    void applyTo(StrokeModel& stroke) const;

    friend bool operator==(const InkStyle&, const InkStyle&) = default;
};

}  // namespace sx
