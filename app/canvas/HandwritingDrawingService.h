#pragma once
// A self-contained brush engine: the same five-point window as ink capture,
// turned into filled brush polygons whose width follows the pen's speed (a
// fast move spreads the two edges further apart). One process-wide state
// behind the class facade HandwritingDrawingService; the ink layer offers the
// polygons as a path. Main thread only.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/Geometry.h"

namespace sx {

// A point as the engine keeps it, in single precision.
struct SDHPoint {
    float x = 0;
    float y = 0;
    friend bool operator==(const SDHPoint&, const SDHPoint&) = default;
};

// One brush segment: a band from the start pair to the end pair, edge A on
// one side of the centre curve and the return edge on the other. The fields
// in this order are the record's stored layout.
struct SDHStrokeRecord {
    uint8_t straight = 0;  // 1: a straight segment from start A to end A
    SDHPoint startA;
    SDHPoint startB;
    SDHPoint control1A;       // first control point of edge A
    SDHPoint control2Return;  // second control point of the return edge (end B to start B)
    SDHPoint control2A;       // second control point of edge A
    SDHPoint control1Return;  // first control point of the return edge
    SDHPoint endA;
    SDHPoint endB;
};

class BrushStrokeEngine {
public:
    // The engine behind HandwritingDrawingService.
    static BrushStrokeEngine& shared();

    // The spread of the edges: 0.2 + 0.02 (min(w, 10) - 1) for w >= 1, else 0.2.
    void setStrokeLineWidth(uint64_t width);
    float widthFactor() const { return factor_; }

    void penDown(SDHPoint p);
    // Ignored when it lies at most 1 (truncated |dx| + |dy|) from the last
    // accepted point; a move while the window is full and unread moves the
    // last accepted point only.
    void penMove(SDHPoint p);
    // Completes the last segment with the up point (filling the window with
    // it); when the window is full and unread, only marks the end.
    void penUp(SDHPoint p);

    // A segment is buffered and the window is full.
    bool canDrawStroke() const { return !segments_.empty() && index_ == 4; }
    // Every buffered segment as a record, the buffer emptied; after a segment
    // the window restarts from its last two slots.
    std::vector<SDHStrokeRecord> takeRecords();

    // For inspection.
    size_t bufferedSegmentCount() const { return segments_.size(); }
    uint32_t windowIndex() const { return index_; }
    const std::array<SDHPoint, 5>& window() const { return slots_; }
    bool hasEnded() const { return ended_; }

private:
    using Segment = std::array<SDHPoint, 4>;
    void completeSegment();
    SDHStrokeRecord recordForSegment(const Segment& s);

    std::array<SDHPoint, 5> slots_{};
    uint32_t index_ = 0;
    std::vector<Segment> segments_;
    bool firstSegment_ = true;
    bool ended_ = false;
    SDHPoint last_;
    float factor_ = 0.2f;
    SDHPoint previousEndA_;
    SDHPoint previousEndB_;
};

// Class methods over the shared engine. The three pointer methods first write
// their name and the point to the system log.
class HandwritingDrawingService {
public:
    HandwritingDrawingService() = delete;

    static void addMouseDownPoint(Point point);
    static void addMouseMovePoint(Point point);
    static void addMouseUpPoint(Point point);
    static bool canDrawStroke();
    static void setStrokeLineWidth(uint64_t width);
    // Fills `strokes` with the buffered segments' records; their count.
    static int32_t getDrawStrokes(std::vector<SDHStrokeRecord>& strokes);
    // Lets go of records from getDrawStrokes; `strokes` is left empty.
    static void freeDrawStrokes(std::vector<SDHStrokeRecord>& strokes);

    static SDHPoint SDHPointFromNSPoint(Point point);
    static Point NSPointFromSDHPoint(SDHPoint point);
};

}  // namespace sx
