#pragma once
// What the coordinator asks of the main toolbar window. The toolbar window
// controller implements it and hands itself in once launch has finished;
// until then, and in tests, the do-nothing defaults answer. Main thread only.

#include <functional>

#include "platform/Geometry.h"

namespace sx {

class CoordinatorToolbarWindow {
public:
    virtual ~CoordinatorToolbarWindow() = default;

    // The toolbar window's frame in screen space (y up).
    virtual Rect windowFrame() const { return {}; }
    virtual void setWindowFrameOrigin(Point origin) { (void)origin; }

    // Hidden: the current board's window closes and the buttons hide. Shown:
    // the current board's window comes up key and front, with the buttons.
    virtual void setMainToolbarHidden(bool hidden) { (void)hidden; }
    virtual void showToolbarButtons() {}

    // Turns the writing board's collected strokes into a note; the
    // completion runs when that is done, at once when there are none.
    virtual void sendPostItNoteWithCompletion(std::function<void()> completion) {
        if (completion) completion();
    }
    // The screenshot minibar, and back to the current bar.
    virtual void requestOnlyScreenshot() {}
    virtual void requestDefaultBar() {}
};

}  // namespace sx
