#pragma once
// Strokes ink: a centre path drawn with round caps and round joins, by the
// distance of each pixel's centre from the path. A pixel is covered by
// clamp(r + 1/2 - d, 0, 1), r half the width and d its distance from the
// nearest piece of the path, which is the round-capped, round-joined shape
// with a one-pixel soft edge; curves are first cut into straight pieces a
// tenth of a pixel from the curve. Several times faster than general path
// stroking for the thin, short strokes of handwriting, and the coverage of a
// pixel does not depend on which part of the view is being drawn, so partial
// repaints, bands drawn on several threads and full repaints agree to the
// bit.
//
// The stroke is gathered into a small image of its own and laid down with
// the painter (its clip, its composition mode; the clearing mode clears by
// the coverage), so the painter may draw on anything. Only transforms that
// keep the axes and scale both alike are handled, and only strokes whose
// pieces do not each cover much of the stroke's box (a pen far wider than
// handwriting); for any other the caller strokes the path as usual.
//
// Safe to call from several threads at once, each with its own painter.

#include <QColor>
#include <QPainter>
#include <QPainterPath>

namespace sx {

// Draws `centre` (its subpaths together, as one stroke) `width` wide in
// `color`. False, having drawn nothing, when the painter's transform or the
// stroke is not one the rasterizer handles.
bool strokeInk(QPainter& painter, const QPainterPath& centre, const QColor& color, double width);

}  // namespace sx
