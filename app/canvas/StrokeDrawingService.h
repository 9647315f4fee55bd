#pragma once
// Freehand ink capture. The service keeps the points of the stroke in
// progress and a five-point window g0..g4 from which the stroke is smoothed
// into cubic segments: once the window is full, a segment runs from g0 to
// m = (g2 + g4) / 2 with control points g1 and g2, and the window shifts to
// (m, g4), so every later segment takes three new points and joins the
// previous one at a midpoint, where the curve is smooth.
//
// Live drawing and replay of stored strokes draw through the same segment
// and tail routines (StrokeSmoother), so a replayed stroke is exactly the
// stroke that was on screen when it was drawn: its segments, then at pen up
// the tail (the points after the last full window) finished to the last
// point, or a dot for a stroke that never moved.
//
// One shared instance serves every board and the note ink editor; the note
// collector is a subclass with its own instance and window. Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/canvas/StrokeModel.h"
#include "platform/Geometry.h"
#include "platform/layers/BezierPath.h"

namespace sx {

using StrokeWindow = std::array<Point, 5>;

// The segment of a full window: a move to g0, then a cubic to the midpoint of
// g2 and g4 through g1 and g2, or a straight line to that midpoint for an
// unsmoothed stroke.
BezierPath strokeWindowSegment(const StrokeWindow& g, bool smooth);

// What follows the last full window of a stroke, from g0 through the
// `pointIndex` pending points g1..g[pointIndex] to the last of them: a line to
// g1, a curve through g1 to g2, or a cubic through g1 and g2 to g3; straight
// to the last point for an unsmoothed stroke. None without pending points.
std::optional<BezierPath> strokeTailSegment(const StrokeWindow& g, uint64_t pointIndex,
                                            bool smooth);

// A round dot at p as wide as the stroke: a zero-length line draws nothing,
// so the line is a hair long (far below a pixel, long enough for the stroker
// to give it caps), which round caps turn into a disc.
inline constexpr double kStrokeDotLength = 1e-3;
BezierPath strokeDotSegment(Point p);

// A finished stroke's path. While a stroke grows, each segment is a subpath
// of its own, so that drawing it touches nothing drawn before; finished, the
// segments are joined end to end in runs of kSegmentsPerSubpath. Every
// round-capped subpath costs its two caps: a page of one-segment subpaths
// takes about twice as long to draw as one subpath per stroke, while a
// single subpath per stroke is stroked whole whenever a small part of it is
// drawn again (an eraser passing over a crowded page). Runs of four keep
// most of both gains.
//
// An area-eraser stroke is never joined: each of its segments is a subpath
// of its own that clears on its own, so that every move clears its segment
// straight into the ink layer's image and a replay clears the same pixels
// by the same amounts.
inline constexpr size_t kSegmentsPerSubpath = 4;
BezierPath joinedStrokePath(const BezierPath& segments);
inline size_t strokeSegmentsPerSubpath(bool eraser) {
    return eraser ? 1 : kSegmentsPerSubpath;
}

// Traces a stored stroke's centre path into `sink` without building one
// segment at a time: the very elements, to the last bit, that replaying its
// points through StrokeSmoother and joining the segments (joinedStrokePath)
// gives, so a stroke can be drawn straight from its points. The sink takes
// moveTo(p), lineTo(p) and curveTo(end, control1, control2), and
// endSubpath() after each subpath's last element, where a subpath may be
// drawn on its own. Segments are joined in runs of `segmentsPerSubpath`
// (strokeSegmentsPerSubpath). Nothing for no points.
template <class Sink>
void traceStrokePoints(const std::vector<Point>& points, bool smooth, Sink& sink,
                       size_t segmentsPerSubpath = kSegmentsPerSubpath);
// The same as a BezierPath (default width and styles).
BezierPath tracedStrokePath(const std::vector<Point>& points, bool smooth,
                            size_t segmentsPerSubpath);

// The points of one stroke and its smoothing window.
class StrokeSmoother {
public:
    // Pen down: the points become {p}, the window starts at g0 = p.
    void start(Point p);
    // A move: the point is kept and fills the next window slot. The caller
    // draws and shifts whenever the window is full; a move arriving while it
    // is still full (nobody drew) takes the last slot, so the window keeps
    // following the pen.
    void add(Point p);
    // Pen up or a dropped stroke: idle again.
    void finish();

    bool isCapturing() const { return points_.has_value(); }
    // Whether the stroke has a point away from its first: the pen moved.
    bool moved() const { return points_ && !allSame_; }
    // Counts the strokes started, telling one capture from the next.
    uint64_t serial() const { return serial_; }
    bool canDraw() const { return index_ == 4; }
    // The full window's segment, after which the window is shifted: g3 <- m,
    // then g0 <- g3, g1 <- g4, index 1. None unless the window is full.
    std::optional<BezierPath> takeSegment(bool smooth);
    // The end of the stroke in progress (see strokeTailSegment); a dot when
    // all its points are one point. None when idle.
    std::optional<BezierPath> tail(bool smooth) const;

    const std::optional<std::vector<Point>>& points() const { return points_; }
    std::optional<std::vector<Point>>& points() { return points_; }
    const StrokeWindow& window() const { return window_; }
    StrokeWindow& window() { return window_; }
    uint64_t index() const { return index_; }
    void setIndex(uint64_t index) { index_ = index; }

private:
    std::optional<std::vector<Point>> points_;
    StrokeWindow window_{};
    uint64_t index_ = 0;
    bool allSame_ = true;  // every point so far equals the first
    uint64_t serial_ = 0;
};

class StrokeDrawingService {
public:
    static constexpr int64_t kModeDraw = 0;
    static constexpr int64_t kModeRemove = 1;  // the whole-stroke eraser: no capture
    static constexpr int64_t kModeErase = 2;   // an area-eraser stroke

    using Completion = std::function<void(std::shared_ptr<StrokeModel>)>;

    StrokeDrawingService();
    virtual ~StrokeDrawingService();
    StrokeDrawingService(const StrokeDrawingService&) = delete;
    StrokeDrawingService& operator=(const StrokeDrawingService&) = delete;

    // The one service of the boards and the note ink editor, made on first use.
    static StrokeDrawingService& sharedService();

    int64_t mode() const { return mode_; }
    void setMode(int64_t mode) { mode_ = mode; }

    // Modes 0 and 2 start or continue the stroke; mode 1 asks
    // removeStrokeWithPoint, which does nothing.
    void addMouseDownPoint(Point point);
    void addMouseMovePoint(Point point);
    // Ends the stroke in modes 0 and 2 (nothing at all in any other mode).
    // The up point itself is not added. A stroke of more than 2 points, or of
    // 2 on which the pen moved (not for the note collector), becomes a
    // StrokeModel handed to the completion, when one is given; a click makes
    // none.
    void addMouseUpPoint(Point point, const Completion& completion);

    // The window is full: a segment can be drawn.
    bool canDrawStroke() const { return stroke_.canDraw(); }
    // A copy of the window g0..g4.
    StrokeWindow curDrawPoints() const { return stroke_.window(); }
    // Copies the first values (at most 5) into slots 0..n-1; none changes nothing.
    void saveCurDrawPoints(const std::vector<Point>& points);
    // The shift after a segment: g0 <- g3, g1 <- g4, pointIndex 1.
    void freeCurDrawPoints();
    // Drops the stroke in progress.
    void clearDrawPoints() { finishAddStroke(); }
    // The points of the stroke in progress; none between strokes.
    const std::optional<std::vector<Point>>& curTempPoints() const { return stroke_.points(); }

    // For live drawing: the segment of the full window with the shift done
    // (none unless canDrawStroke), and the end of the stroke in progress.
    std::optional<BezierPath> takeCurSegment(bool smooth) { return stroke_.takeSegment(smooth); }
    std::optional<BezierPath> curStrokeTail(bool smooth) const { return stroke_.tail(smooth); }
    // Whether pen up would make a StrokeModel of the stroke in progress.
    bool curStrokeMakesModel() const;
    // Which stroke is in progress: a new number at every pen down.
    uint64_t curStrokeSerial() const { return stroke_.serial(); }
    // Whether the stroke in progress shows the polyline preview that an ink
    // layer draws until the stroke's first full window (or its pen up)
    // replaces it. It belongs to the stroke: every pen down starts without
    // one, and it goes when the stroke ends. Set only while a stroke is in
    // progress.
    bool curStrokeShowsPreview() const { return curStrokeShowsPreview_; }
    void setCurStrokeShowsPreview(bool shows) {
        curStrokeShowsPreview_ = shows && stroke_.isCapturing();
    }

    // The centre path of a stored stroke, line width = its penSize, as live
    // drawing left it at pen up: every point enters the window, every full
    // window gives a segment, then the tail, joined (joinedStrokePath) unless
    // it is an eraser's. None for a stroke without points. The stroke in progress is left as it
    // was.
    std::optional<BezierPath> strokeBezierPathFromStrokeModel(const StrokeModel& stroke) const;

    void startAddStrokeWithPoint(Point point) {
        stroke_.start(point);
        curStrokeShowsPreview_ = false;
    }
    void continueAddStrokeWithPoint(Point point) { stroke_.add(point); }
    void finishAddStroke() {
        stroke_.finish();
        curStrokeShowsPreview_ = false;
    }
    bool removeStrokeWithPoint(Point) { return false; }
    int64_t strokeIndexWithPoint(Point) const { return -1; }
    void drawStrokeWithPaths(const std::vector<BezierPath>&) {}

    const std::optional<std::vector<Point>>& tempPoints() const { return stroke_.points(); }
    const StrokeWindow& globalPoints() const { return stroke_.window(); }
    uint64_t pointIndex() const { return stroke_.index(); }

protected:
    // The note collector answers true: its strokes take the post-it pen
    // colour and width 1; other strokes take the board pen in force
    // (InkStyle::penInForce), which a board replaces by the style the stroke
    // was drawn with.
    virtual bool collectsNoteStrokes() const { return false; }

private:
    std::shared_ptr<StrokeModel> strokeModelForCurStroke() const;

    int64_t mode_ = kModeDraw;
    StrokeSmoother stroke_;
    bool curStrokeShowsPreview_ = false;
};

// ---- The smoothing window's geometry, for capture and replay alike ------------------

namespace detail {

inline Point strokeMidpoint(Point a, Point b) {
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

// A point entering the window: the next slot, or the last while it is full.
inline void enterWindow(StrokeWindow& g, uint64_t& index, Point p) {
    if (index < 4) ++index;
    g[index] = p;
}

// After a full window's segment: g3 <- m, then g0 <- g3, g1 <- g4, index 1.
inline void shiftWindow(StrokeWindow& g, uint64_t& index) {
    g[3] = strokeMidpoint(g[2], g[4]);
    g[0] = g[3];
    g[1] = g[4];
    index = 1;
}

// The path calls below are those of BezierPath (moveTo, lineTo,
// curveTo(end, c1, c2), quadTo(end, control)), which the segment builders
// and the replay tracer both take.
template <class Out>
void emitWindowSegment(const StrokeWindow& g, bool smooth, Out& out) {
    const Point m = strokeMidpoint(g[2], g[4]);
    out.moveTo(g[0]);
    if (smooth) {
        out.curveTo(m, g[1], g[2]);
    } else {
        out.lineTo(m);
    }
}

template <class Out>
bool emitTail(const StrokeWindow& g, uint64_t index, bool smooth, Out& out) {
    if (index < 1 || index > 3) return false;
    out.moveTo(g[0]);
    if (!smooth || index == 1) {
        out.lineTo(g[index]);
    } else if (index == 2) {
        out.quadTo(g[2], g[1]);
    } else {
        out.curveTo(g[3], g[1], g[2]);
    }
    return true;
}

template <class Out>
void emitDot(Point p, Out& out) {
    out.moveTo(p);
    out.lineTo({p.x + kStrokeDotLength, p.y});
}

}  // namespace detail

// ---- traceStrokePoints ---------------------------------------------------------------

namespace detail {

// Joins segments as joinedStrokePath does, feeding the sink directly.
template <class Sink>
class StrokeJoiner {
public:
    StrokeJoiner(Sink& sink, size_t run) : sink_(sink), run_(run) {}

    void moveTo(Point p) {
        if (pieces_ > 0 && pieces_ < run_ && current_ == p) return;
        if (pieces_ > 0) sink_.endSubpath();
        sink_.moveTo(p);
        current_ = p;
        pieces_ = 0;
    }
    void lineTo(Point p) {
        sink_.lineTo(p);
        current_ = p;
        ++pieces_;
    }
    void curveTo(Point end, Point c1, Point c2) {
        sink_.curveTo(end, c1, c2);
        current_ = end;
        ++pieces_;
    }
    // The cubic BezierPath::quadTo keeps, from the current point.
    void quadTo(Point end, Point control) {
        const auto [c1, c2] = BezierPath::cubicControlsOfQuad(current_, control, end);
        curveTo(end, c1, c2);
    }
    void finish() {
        if (pieces_ > 0) sink_.endSubpath();
    }

private:
    Sink& sink_;
    size_t run_;
    Point current_;
    size_t pieces_ = 0;
};

}  // namespace detail

template <class Sink>
void traceStrokePoints(const std::vector<Point>& points, bool smooth, Sink& sink,
                       size_t segmentsPerSubpath) {
    if (points.empty()) return;
    detail::StrokeJoiner<Sink> out(sink, segmentsPerSubpath);
    StrokeWindow g{};
    g[0] = points.front();
    uint64_t index = 0;
    bool allSame = true;
    for (size_t i = 1; i < points.size(); ++i) {
        allSame = allSame && points[i] == points.front();
        detail::enterWindow(g, index, points[i]);
        if (index < 4) continue;
        detail::emitWindowSegment(g, smooth, out);
        detail::shiftWindow(g, index);
    }
    if (allSame) {
        detail::emitDot(points.front(), out);
    } else {
        detail::emitTail(g, index, smooth, out);
    }
    out.finish();
}

}  // namespace sx
