#pragma once
// The small pictures on the page bar's and the page list's buttons, drawn
// here rather than taken from the program's images: plain triangles, bars
// and strokes in one light colour, sharp at any device pixel ratio.

#include <QIcon>

namespace sx {

enum class PageGlyph {
    First,     // a bar and a triangle pointing left
    Previous,  // a triangle pointing left
    Next,      // a triangle pointing right
    Last,      // a triangle pointing right and a bar
    Insert,    // a plus
    Delete,    // a minus
    Unfold,    // a narrow triangle pointing right, for the folded page list
};

QIcon pageGlyph(PageGlyph glyph);

}  // namespace sx
