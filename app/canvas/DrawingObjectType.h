#pragma once
// The kinds of canvas object, as stored in drawing models and archives, and
// the canvas's not-found index.

#include <cstdint>
#include <limits>

namespace sx {

// Stored values; a value read from an archive may be none of these.
enum class DrawingObjectType : uint64_t {
    None = 0,
    Handwriting = 1,  // a group of ink strokes
    Text = 2,         // a text rectangle
    Line = 3,
    Arrow = 4,
    Rectangle = 5,
    Circle = 6,  // an ellipse in the corners' box
    DoubleArrow = 7,
    BoardImage = 8,  // a picture inserted into the discussion board
    NoteInk = 9,     // a dropped post-it note's strokes
    Image = 10,      // a dropped picture
};

// "No index": what a search that finds nothing gives. Archives store it as
// the 32-bit -1, which widens back to this value.
inline constexpr uint64_t kNotFoundIndex = std::numeric_limits<uint64_t>::max();

}  // namespace sx
