/*
 * Turns pen points into filled brush bands. Pen events fill a five-slot window; when it is full,
 * completeSegment buffers one cubic segment, and takeRecords later converts the buffer to
 * two-edged records and slides the window on. A full window takes in no further points until it is
 * read, so callers need to fetch records while the pen is still moving. The facade at the end
 * forwards to one shared engine, so only one stroke can be in progress.
 */
#include "app/canvas/HandwritingDrawingService.h"

#include <QDebug>
#include <QString>

#include <algorithm>
#include <cmath>

namespace sx {
namespace {

SDHPoint midpoint(SDHPoint a, SDHPoint b) {
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

// |dx| + |dy| cut to a whole number, as the engine measures steps.
int truncatedDistance(SDHPoint a, SDHPoint b) {
    // The cut makes penMove's limit of 1 turn away steps that sum to less than 2: 1.9 becomes 1
    // and is ignored, 2.0 is kept.
    return static_cast<int>(std::fabs(b.x - a.x) + std::fabs(b.y - a.y));
}

SDHPoint plus(SDHPoint a, SDHPoint b) {
    return {a.x + b.x, a.y + b.y};
}

SDHPoint minus(SDHPoint a, SDHPoint b) {
    return {a.x - b.x, a.y - b.y};
}

void logPoint(const char* method, Point point) {
    qDebug().noquote() << QString::fromStdString(std::string(method) + ", " + toString(point));
}

}  // namespace

BrushStrokeEngine& BrushStrokeEngine::shared() {
    static BrushStrokeEngine engine;
    return engine;
}

void BrushStrokeEngine::setStrokeLineWidth(uint64_t width) {
    // Zero leaves early because taking 1 from an unsigned 0 would wrap round to a huge factor.
    // Width 5 gives 0.28; 10 and above give 0.38.
    if (width < 1) {
        factor_ = 0.2f;
        return;
    }
    factor_ = 0.2f + 0.02f * static_cast<float>(std::min<uint64_t>(width, 10) - 1);
}

void BrushStrokeEngine::penDown(SDHPoint p) {
    index_ = 0;
    segments_.clear();
    slots_[0] = p;
    // Makes the previous stroke's end pair stale, so the new stroke starts from a point instead of
    // joining the old band.
    firstSegment_ = true;
    ended_ = false;
    last_ = p;
}

void BrushStrokeEngine::penMove(SDHPoint p) {
    if (truncatedDistance(last_, p) <= 1) return;
    last_ = p;
    if (index_ == 4) return;
    ++index_;
    slots_[index_] = p;
    if (index_ == 4) completeSegment();
}

void BrushStrokeEngine::penUp(SDHPoint p) {
    if (index_ == 4) {
        ended_ = true;
        return;
    }
    ++index_;
    // After a plain click the index is 1 here, so slots 1 to 4 all become the up point and still
    // make a segment.
    for (uint32_t i = index_; i < slots_.size(); ++i) slots_[i] = p;
    index_ = 4;
    completeSegment();
    ended_ = true;
}

void BrushStrokeEngine::completeSegment() {
    // The midpoint lies on the line between the control points on either side of the join, so
    // consecutive cubics meet without a kink. Slot 2 at (4, 0) and slot 4 at (8, 2) give (6, 1).
    slots_[3] = midpoint(slots_[2], slots_[4]);
    segments_.push_back({slots_[0], slots_[1], slots_[2], slots_[3]});
}

SDHStrokeRecord BrushStrokeEngine::recordForSegment(const Segment& s) {
    // The edges lie off the centre curve along its normal, further the
    // faster the pen moved (short steps are clamped so the band never
    // vanishes or explodes).
    const float factor = factor_;
    auto offset = [factor](SDHPoint v) {
        // At factor 0.2 a step of (10, 0) gives the offset (0, -1). The lower bound also keeps a
        // zero step from dividing by zero.
        const float lengthSquared = std::clamp(v.x * v.x + v.y * v.y, 0.01f, 1.0f);
        const float scale = factor / (2 * lengthSquared);
        return SDHPoint{v.y * scale, -v.x * scale};
    };
    const SDHPoint k1 = offset(minus(s[1], s[0]));
    const SDHPoint k2 = offset(minus(s[2], s[1]));
    const SDHPoint k3 = offset(minus(s[3], s[2]));
    SDHStrokeRecord r;
    if (firstSegment_) {
        r.startA = r.startB = s[0];
        firstSegment_ = false;
    } else {
        // Starting on the last band's end pair leaves no gap, which is why segments must be
        // converted in the order they were drawn.
        r.startA = previousEndA_;
        r.startB = previousEndB_;
    }
    r.control1A = plus(s[1], k1);
    r.control2Return = minus(s[1], k1);
    r.control2A = plus(s[2], k2);
    r.control1Return = minus(s[2], k2);
    if (truncatedDistance(s[0], s[3]) <= 5) {
        r.straight = 1;
        r.endA = r.endB = s[3];
    } else {
        r.endA = plus(s[3], k3);
        r.endB = minus(s[3], k3);
    }
    previousEndA_ = r.endA;
    previousEndB_ = r.endB;
    return r;
}

std::vector<SDHStrokeRecord> BrushStrokeEngine::takeRecords() {
    std::vector<SDHStrokeRecord> records;
    records.reserve(segments_.size());
    for (const Segment& s : segments_) records.push_back(recordForSegment(s));
    const bool hadSegment = !segments_.empty();
    segments_.clear();
    if (hadSegment) {
        // The join becomes the next start and slot 4 its first control point, so three more
        // accepted moves complete the next segment.
        slots_[0] = slots_[3];
        slots_[1] = slots_[4];
        index_ = 1;
    }
    if (ended_ && !records.empty()) {
        SDHStrokeRecord& lastRecord = records.back();
        lastRecord.endA = lastRecord.endB = midpoint(lastRecord.endA, lastRecord.endB);
    }
    return records;
}

// ---- HandwritingDrawingService ---------------------------------------------------

void HandwritingDrawingService::addMouseDownPoint(Point point) {
    logPoint("HandwritingDrawingService::addMouseDownPoint", point);
    BrushStrokeEngine::shared().penDown(SDHPointFromNSPoint(point));
}

void HandwritingDrawingService::addMouseMovePoint(Point point) {
    logPoint("HandwritingDrawingService::addMouseMovePoint", point);
    BrushStrokeEngine::shared().penMove(SDHPointFromNSPoint(point));
}

void HandwritingDrawingService::addMouseUpPoint(Point point) {
    logPoint("HandwritingDrawingService::addMouseUpPoint", point);
    BrushStrokeEngine::shared().penUp(SDHPointFromNSPoint(point));
}

bool HandwritingDrawingService::canDrawStroke() {
    return BrushStrokeEngine::shared().canDrawStroke();
}

void HandwritingDrawingService::setStrokeLineWidth(uint64_t width) {
    BrushStrokeEngine::shared().setStrokeLineWidth(width);
}

int32_t HandwritingDrawingService::getDrawStrokes(std::vector<SDHStrokeRecord>& strokes) {
    strokes = BrushStrokeEngine::shared().takeRecords();
    return static_cast<int32_t>(strokes.size());
}

void HandwritingDrawingService::freeDrawStrokes(std::vector<SDHStrokeRecord>& strokes) {
    // Swapping with an empty vector releases the storage, which clear() would keep.
    std::vector<SDHStrokeRecord>().swap(strokes);
}

SDHPoint HandwritingDrawingService::SDHPointFromNSPoint(Point point) {
    return {static_cast<float>(point.x), static_cast<float>(point.y)};
}

Point HandwritingDrawingService::NSPointFromSDHPoint(SDHPoint point) {
    return {point.x, point.y};
}

}  // namespace sx
