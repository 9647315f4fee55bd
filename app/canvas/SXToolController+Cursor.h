#pragma once
// The pointer's picture over a board, by the tool in use and the board in
// use:
//
//   tool state      picture                          hot spot (from the top left)
//   5 eraser        "ic_cusor_eraser-Normal"          (0, height - 1)
//   7 laser         "laser_red-light"                 the centre
//   3 pen           "ic_cursor_pen"                   (0, 0)
//   6 magnifier     "ic_menu_zoom-Highlighted", or    a quarter of the width and
//                   "-Normal" on the whiteboard (2)   of the height
//                   and the discussion board (4)
//   any other       the system's arrow
//
// Pictures come from the program's images at their point size; hot spots are
// in the picture's points. A picture that is missing gives the arrow and a
// warning naming it, never a failure.
//
// Choosing the cursor sets it at once, except the arrow of a tool without a
// picture, which is set on a later turn of the main loop; a cursor chosen for
// the same widget meanwhile wins over that arrow. Choosing the magnifier also
// posts kSetMagnifierCursorNotification (no object) to the default
// notification centre.
//
// Main thread only.

#include <QCursor>

#include <QImage>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Geometry.h"

class QWidget;

namespace sx {

inline constexpr const char* kSetMagnifierCursorNotification =
    "SX_NotificationKey_SetMagnifierCursor";

// The tool states and boards the cursor table tells apart.
inline constexpr uint64_t kToolStatePen = 3;
inline constexpr uint64_t kToolStateEraser = 5;
inline constexpr uint64_t kToolStateMagnifier = 6;
inline constexpr uint64_t kToolStateLaser = 7;
inline constexpr uint64_t kBoardTypeWhiteboard = 2;
inline constexpr uint64_t kBoardTypeDiscussion = 4;

struct ToolCursor {
    // The picture wanted; empty for a tool that has none.
    std::string imageName;
    // In the picture's points, from its top-left corner.
    Point hotSpot;
    // The system's arrow stands in: the tool has no picture, or its picture
    // is missing.
    bool systemArrow = false;
};

// The table above for the given tool state and board in use, with the
// pictures from `images` (the program's images unless given).
using ToolImageLookup = std::function<QImage(const std::string& name)>;
ToolCursor toolCursorFor(uint64_t toolState, uint64_t boardType);
ToolCursor toolCursorFor(uint64_t toolState, uint64_t boardType, const ToolImageLookup& images);
// The same for PreferenceController's toolState() and nowUseBoardType().
ToolCursor toolCursorForPreference();

// Sets the target's cursor from the preferences. A null target sets nothing
// and says so; the magnifier's notification is posted all the same.
void setCustomCursorImageByPreference(QWidget* target);

// The scale handle's cursor: "ic_dot02" scaled down so that its longer side
// is half its width, with the hot spot at a quarter of the scaled width and
// height. The arrow, with a warning, when the picture is missing.
QCursor hitScaleCursor();

}  // namespace sx
