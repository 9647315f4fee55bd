#pragma once
// Whether a point of the screen lies on one of the program's own windows,
// so that a window covering the screen (the magnifier's) can let clicks
// through to them.
//
// The windows that count are the program's visible top-level windows other
// than the asking window, the boards ("ScreenWindow"), the screenshot
// overlay ("VXSnapshotWindow"), the recording region ("SXRectangleWindow"),
// windows named "Cursor" and the dock's: those cover the screen or follow
// the pointer, and passing clicks to them would make the asking window
// useless. Classes are told by their Qt class name, so that the canvas
// needs no knowledge of the subsystems above it.
//
// Main thread only.

#include <string>
#include <vector>

#include "platform/Geometry.h"

class QWidget;

namespace sx {

// One on-screen window as the rule sees it.
struct OnScreenWindow {
    std::string ownerName;  // the owning program's name
    bool ownProcess = false;
    std::string className;   // without its namespace
    std::string windowName;  // the title
    Rect frame;              // screen space
    const QWidget* window = nullptr;
};

struct SXToolControllerWindowHit {
    // The rule over the program's visible top-level windows.
    static bool hitAppWindowByPoint(Point screenPoint, const QWidget* currentWindow);
    // The rule over a list of windows, front to back.
    static bool hitAppWindowInList(const std::vector<OnScreenWindow>& windows, Point screenPoint,
                                   const QWidget* currentWindow);
    // The program's visible top-level windows, front to back as far as Qt
    // knows (it keeps no stacking order of its own: the order is the
    // application's list, which the answer does not depend on).
    static std::vector<OnScreenWindow> onScreenWindows();
};

}  // namespace sx
