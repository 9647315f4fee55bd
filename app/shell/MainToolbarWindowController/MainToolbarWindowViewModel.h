#pragma once
// Where the floating toolbar sits: its place at start, against the right
// edge of the deepest screen and centred on it, and the snap to the
// screen's edges at the end of each move. A bar dropped near a side tucks 7
// points beyond it (its rounded end shows, its edge hides), near the top 12
// points below the top, near the bottom 12 points beyond it.
//
// The rules are plain functions of frames in screen space (y up), so that
// they can be checked without a window; the view model applies them to the
// toolbar's window. Main thread only.

#include <QPointer>
#include <QWidget>

#include <cstdint>

#include "platform/Geometry.h"

namespace sx {

class MainToolbarWindowViewModel {
public:
    // How far beyond a side, and below the top, a snapped bar sits.
    static constexpr double kSideTuck = 7;
    static constexpr double kTopAndBottomTuck = 12;
    // The bar's height at start while the writing board has never been seen.
    static constexpr double kDefaultHeight = 642;

    // The bar's frame at start: against the right edge of the screen frame
    // (not its visible frame), centred vertically; 642 high while the
    // writing board was never seen (q9Flag 0), its own height otherwise.
    static Rect defaultFrame(Size window, const Rect& screen, uint64_t q9Flag);

    // The origin after a move ends with the bar's frame at `frame`: the
    // edge snap first, then, when the pointer was let go beyond the left or
    // right edge of the screen, the bar is brought back onto the screen at
    // that edge (its right edge on the screen's right edge: a bar dropped
    // past the right edge must not end off the screen).
    static Point snappedOrigin(const Rect& frame, const Rect& screen);
    static Point originAfterRelease(Point snapped, double width, Point release, const Rect& screen);

    // The snapping tests, for a frame against a screen.
    static bool isMoveToScreenTop(const Rect& frame, const Rect& screen);
    static bool isMoveToScreenDown(const Rect& frame, const Rect& screen);
    static bool isMoveToScreenLeft(const Rect& frame, const Rect& screen);
    static bool isMoveToScreenRight(const Rect& frame, const Rect& screen);

    // What a display change means for the screen frame last seen: the new
    // frame is kept whenever it differs (height alone included), and the
    // user is told to restart only when the width changed.
    struct ResolutionChange {
        bool storeFrame = false;
        bool tellUser = false;
    };
    static ResolutionChange resolutionChange(const Rect& lastSeen, const Rect& now);

    MainToolbarWindowViewModel() = default;
    ~MainToolbarWindowViewModel();

    // Follows `window` (not owned): its origin now is the last snapped one.
    void registerWindowDidMovedNotificationWithSuperWindow(QWidget* window);
    void unRegisterWindowDidMovedNotification();
    // Snaps the window to the deepest screen's edges.
    void receiveWindowDidMovedNotification();

    QWidget* superWindow() const { return superWindow_.data(); }
    Point lastSuperWindowPoint() const { return lastSuperWindowPoint_; }

private:
    QPointer<QWidget> superWindow_;
    Point lastSuperWindowPoint_;
};

}  // namespace sx
