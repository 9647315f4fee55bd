#pragma once
// Board units and stroke sets: the tool controller's class methods that the
// canvas uses to place note ink.
//
// Board units are the space of the writing board and of every stroke a note
// stores: 42000 units wide and 29600 high, x to the right and y DOWNWARD.
// The canvas's y grows upward, so every conversion turns the vertical axis
// over. Notes travel between machines and programs, so the conversion back
// to board units is fixed to the bit: single precision, rounded to the
// nearest whole unit with halves away from zero.
//
// Ratio rules: a factor whose reference is zero (an object placed without a
// size, a stroke set that is one point or one straight line) is 1, never a
// division by zero; a zero size carries no proportion to keep.
//
// Functions that return strokes return new copies (copyStrokeModel) and leave
// their input as it was: stored strokes are shared and never change in place.
// Pure functions, callable from any thread; the ones that take layers read
// them, so they run where the layers live (the main thread).

#include <functional>

#include "app/canvas/StrokeModel.h"
#include "platform/Geometry.h"

namespace sx {

class Layer;

// Insets of a stroke set from the edges of the object it is drawn in: top,
// left, bottom, right.
struct StrokeEdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    static StrokeEdgeInsets all(double v) { return {v, v, v, v}; }
};

struct SXToolControllerBoardUnits {
    static constexpr double kBoardUnitsWide = 42000;
    static constexpr double kBoardUnitsHigh = 29600;

    // A board point mapped onto a rectangle of the given size (its origin
    // not added): x = X / 42000 * width; y = Y / 29600 * height, or
    // (1 - Y / 29600) * height when `upsideDown`.
    static Point pointFromBoardPoint(Point board, Size bounds, bool upsideDown);
    // A content-layer point of a content layer of the given size in board
    // units, rounded as the header says. A zero size gives the zero point.
    static Point boardPointFromPoint(Point content, Size contentSize);

    // Copies of board-unit strokes in `to`'s coordinates: each point mapped
    // onto `fromBounds` (pointFromBoardPoint), converted from `from` into
    // `to`, then the whole set moved by -d so that its smallest corner lands
    // at (shift.x + insets.left, shift.y + insets.top). `completion`, when
    // given, receives d.x and d.y before the copies are returned.
    static StrokeModelList fetchCurStrokeModels(
        const StrokeModelList& strokes, const Layer& from, const Rect& fromBounds, const Layer& to,
        const StrokeEdgeInsets& insets, Point shift, bool upsideDown,
        const std::function<void(double, double)>& completion = {});
    // The same, upside down, no completion.
    static StrokeModelList fetchCurStrokeModels(const StrokeModelList& strokes, const Layer& from,
                                                const Rect& fromBounds, const Layer& to,
                                                const StrokeEdgeInsets& insets, Point shift);
    // The same, not upside down, no completion.
    static StrokeModelList fetchSVGCurStrokeModels(const StrokeModelList& strokes,
                                                   const Layer& from, const Rect& fromBounds,
                                                   const Layer& to, const StrokeEdgeInsets& insets,
                                                   Point shift);

    // The rectangle covering every point of every stroke: origin the
    // smallest x and y, size the largest minus the smallest, not rounded.
    // The zero rectangle when there is no point at all.
    static Rect estimateStrokeFrameFromStrokeModels(const StrokeModelList& strokes);
    static Size estimateStrokeSizeFromStrokeModels(const StrokeModelList& strokes);
    // The frame board-unit strokes need when the board is mapped onto
    // `bounds`, insets added, centred in `bounds`.
    static Rect estimateStrokeFrameFromStrokeModels(const StrokeModelList& strokes,
                                                    const Rect& bounds,
                                                    const StrokeEdgeInsets& insets);

    // Copies with every point p made ((p.x - m.x) * sx + o.x, (p.y - m.y) *
    // sy + o.y), m the origin of the input's stroke frame.
    static StrokeModelList scaleStrokeModels(const StrokeModelList& strokes, double scaleX,
                                             double scaleY, Point origin);

    // A corner drag kept at the object's width-to-height ratio. Corners 0
    // and 2 (left-bottom, right-top) move along the rising diagonal, the
    // others along the falling one; the larger of |dx| and |dy| drives, dx
    // on a tie. Nothing changes when the width or height is zero.
    static void scaleRatioForDx(double& dx, double& dy, double width, double height,
                                uint64_t indexOfHitPoint);

    // now / reference, or 1 when the reference is zero or not finite.
    static double scaleFactor(double now, double reference);
};

}  // namespace sx
