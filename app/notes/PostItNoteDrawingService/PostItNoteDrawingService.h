#pragma once
// The writing board's note collector: while the user writes a note on the
// board (tool state 9) the board reader hands every pen point here, in board
// units (x 0..42000 to the right, y 0..29600 DOWNWARD) with its raw
// pressure, instead of moving the pointer. Nothing is drawn while collecting;
// the toolbar turns the kept strokes into a note picture when the user sends.
//
// Rules:
// - Main thread only; one instance for the process (sharedPostItNoteDrawingService),
//   always in draw mode. Tests may make their own.
// - A move within 100 summed units (|dx| + |dy|) of lastPoint() is dropped with
//   its pressure. lastPoint() is the END OF THE LAST KEPT STROKE, not the
//   previous point of the stroke in progress, and the zero point while no
//   stroke is kept: the board reports a resting pen as a trickle of moves
//   around where it last lifted, and those must not start ink.
// - Pen up never adds its point. A stroke of more than two points is kept
//   with exactly the pressures of its points; a shorter one is dropped and
//   so are its pending pressures, so they never leak into the next stroke.
// - The base class's five-slot window (canDrawStroke, saveCurDrawPoints,
//   freeCurDrawPoints) may be used by the reader; it never changes the
//   collected points.
// - Kept strokes stay until resetStrokeModels(): leaving note writing or a
//   failed send keeps them, so no ink is lost.

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/canvas/SXToolController+BoardUnits.h"
#include "app/canvas/StrokeDrawingService.h"
#include "app/canvas/StrokeModel.h"
#include "platform/Geometry.h"

namespace sx {

class Layer;

class PostItNoteDrawingService final : public StrokeDrawingService {
public:
    // Moves closer than this (summed) to lastPoint() are dropped.
    static constexpr double kMinimumMoveDistance = 100;
    // The margin of the note picture around the ink, in points.
    static constexpr double kNoteInkInset = 10;

    PostItNoteDrawingService() = default;

    static PostItNoteDrawingService& sharedPostItNoteDrawingService();

    void addMouseDownPoint(Point point, double pressure);
    void addMouseMovePoint(Point point, double pressure);
    // The point, pressure and completion are not used (see the rules).
    void addMouseUpPoint(Point point, double pressure, const Completion& completion = {});

    Point lastPoint() const;
    uint64_t strokeCount() const { return strokeModels_.size(); }
    // A new list holding the very kept strokes (board units).
    StrokeModelList sourceStrokeModels() const { return strokeModels_; }
    const std::vector<double>& pendingPressures() const { return pressures_; }
    void resetStrokeModels();

    // The sticky-note JSON of the kept strokes; none when they cannot be
    // written (logged by the builder).
    std::optional<std::string> strokeJsonString() const;
    // The frame the kept strokes take when the board is mapped onto
    // `superViewBounds`, the insets added, centred in the bounds.
    Rect estimateQ9BoardStrokeFrameFromSuperView(const Rect& superViewBounds,
                                                 const StrokeEdgeInsets& edgeInset) const;
    // Copies of the kept strokes mapped onto `from`'s bounds (y turned over),
    // into `to`'s coordinates, their box starting kNoteInkInset in from
    // `to`'s origin on both axes.
    StrokeModelList fetchCurStrokeModelsFromLayer(const Layer& from, const Layer& to) const;

    // The note picture: the kept strokes drawn at the scale of a view of
    // `stagingSize` (half the annotation board), 10-point margins, as PNG
    // carrying strokeJsonString() as its "Description". None, logged, when
    // there is no stroke, nothing to draw, or the PNG or its text could not
    // be made.
    std::optional<QByteArray> notePictureData(Size stagingSize);

protected:
    bool collectsNoteStrokes() const override { return true; }

private:
    StrokeModelList strokeModels_;
    std::vector<double> pressures_;
};

}  // namespace sx
