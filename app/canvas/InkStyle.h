#pragma once
// What a live ink stroke is drawn with: the pen's colour, its width and its
// kind. The ink layer never reads a setting to learn them; whoever feeds it
// (a board, at pen down) decides the style and hands it in, so the same
// layer draws whatever pen a test or a benchmark names.
//
// An eraser stroke takes the style of the pen it stands in for: the ink layer
// widens it and its colour never shows. Stored strokes carry their own pen
// and are replayed with it, not with a style.

#include <QColor>

#include <cstdint>

namespace sx {

struct InkStyle {
    QColor color = Qt::transparent;
    double width = 0;      // line width in points
    uint64_t penType = 0;  // as StrokeModel keeps it; every kind is drawn as the same round line

    // The board pen in force, as a board stroke stores it at pen up: the pen
    // colour in force (the post-it pen colour while note inking is on
    // screen; transparent for an index without a colour), the pen width and
    // pen kind settings, 0 for a setting never stored.
    static InkStyle penInForce();

    friend bool operator==(const InkStyle&, const InkStyle&) = default;
};

}  // namespace sx
