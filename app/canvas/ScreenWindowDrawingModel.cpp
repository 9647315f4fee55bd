/*
 * Holds and edits the data of one drawn canvas object: outline points, ink strokes, text, picture
 * and pen. The factory builds the outline for the kind and copies it into the initial and the
 * recorded outline. In a gesture the hit tests yield a point or side index that the moving methods
 * take, and these write the current outline alone. Recording copies the current state over the
 * recorded one, and the change test compares the two. The archive methods write and read the same
 * keys, so a field added to one must be added to the other.
 */
#include "app/canvas/ScreenWindowDrawingModel.h"

#include <QDebug>
#include <QString>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "app/canvas/ModelArchiveSupport.h"
#include "app/canvas/SXImageCacheController/SXImageCacheController.h"
#include "app/canvas/SXToolController+Geometry.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/SXToolController.h"

namespace sx {

using namespace model_archive;
using Geometry = SXToolControllerGeometry;

namespace {

constexpr double kDegree = std::numbers::pi / 180;
constexpr double kSnapStep = 45 * kDegree;
// Half of kSnapStep and compared with a strict less-than, so an angle exactly halfway between two
// multiples is left as it is.
constexpr double kSnapReach = 22.5 * kDegree;
constexpr double kHitHalfSide = 12;  // half the side of a grab square
constexpr float kSideReach = 25;     // how near a side must be to count
constexpr double kMaxDouble = std::numeric_limits<double>::max();

Point operator+(Point a, Point b) {
    return {a.x + b.x, a.y + b.y};
}
Point operator-(Point a, Point b) {
    return {a.x - b.x, a.y - b.y};
}
Point operator*(Point a, double k) {
    return {a.x * k, a.y * k};
}
double dot(Point a, Point b) {
    return a.x * b.x + a.y * b.y;
}

// Rounds toward minus infinity, so (3.7, -0.2) becomes (3, -1). findAndSaveFirstDownPoint takes
// two points for the same place when they share such a unit cell.
Point floored(Point p) {
    return {std::floor(p.x), std::floor(p.y)};
}

// The pen colour in force for new objects: the post-it pen colour while
// note inking is on screen, else the board pen colour.
uint64_t penColorInForce() {
    return PreferenceController::orZero(SXToolController::sharedInstance().systemSXPenColor());
}

// Null entries are dropped, so the result can be shorter than the list it came from.
StrokeModelList copiesOf(const StrokeModelList& strokes) {
    StrokeModelList out;
    out.reserve(strokes.size());
    for (const auto& stroke : strokes)
        if (stroke) out.push_back(stroke->copyStrokeModel());
    return out;
}

void scalePoints(std::vector<Point>& points, double scaleX, double scaleY) {
    for (Point& p : points) p = {p.x * scaleX, p.y * scaleY};
}

// The distance from the touch point to the side from a to b, in single
// precision: to the side's line when the point lies between the normals at
// its ends, else to the nearer end.
float distanceToSide(Point a, Point b, Point touch) {
    const float ax = static_cast<float>(a.x), ay = static_cast<float>(a.y);
    const float bx = static_cast<float>(b.x), by = static_cast<float>(b.y);
    const float tx = static_cast<float>(touch.x), ty = static_cast<float>(touch.y);
    const float sx = bx - ax, sy = by - ay;
    const float toA = std::hypot(tx - ax, ty - ay);
    const float toB = std::hypot(tx - bx, ty - by);
    // Both products are non-negative when the touch projects onto the side itself. For the side
    // (0,0) to (10,0) the touch (5,3) passes both and is 3 away; (13,4) fails the second, so the
    // nearer end counts, 5 away.
    const bool withinA = sx * (tx - ax) + sy * (ty - ay) >= 0;
    const bool withinB = -sx * (tx - bx) - sy * (ty - by) >= 0;
    // A side of no length passes both tests. Without the last condition it would be taken for a
    // vertical side below, and the distance in y would be lost.
    if (!withinA || !withinB || (sx == 0 && sy == 0)) return std::min(toA, toB);
    if (sx == 0) return std::fabs(tx - ax);  // a vertical side
    // The cross product is the side's length times the distance to its line, so dividing by the
    // length leaves the distance.
    return std::fabs(sx * (ty - ay) - sy * (tx - ax)) / std::hypot(sx, sy);
}

}  // namespace

// ---------------------------------------------------------------- creation

ScreenWindowDrawingModel::ScreenWindowDrawingModel() : guid(GUID()) {}

// Overrides the two in-class defaults that would otherwise show through, the not-found grab index
// and font size 24. No GUID is generated, since initWithCoder fills in the guid.
ScreenWindowDrawingModel::ScreenWindowDrawingModel(Empty)
    : touchPointIndex(0), displayStringFontSize(0) {}

std::shared_ptr<ScreenWindowDrawingModel> ScreenWindowDrawingModel::drawingModelFromFirstPoint(
    Point first, Point second, DrawingObjectType type, const QImage& image, bool square,
    uint64_t pageIndex) {
    auto model = std::make_shared<ScreenWindowDrawingModel>();
    // The kind has to be set before the outline is built, because
    // updateRectEdgePointsFromFirstPoint reads it to decide whether the square option applies.
    model->drawingObjectType = type;
    model->contentImage = image;
    if (Geometry::hasRectangleForDrawingObjectType(type))
        model->updateRectEdgePointsFromFirstPoint(first, second, square);
    else
        model->updateEdgePointsFromFirstPoint(first, second);
    model->initEdgePoints = model->edgePoints;
    // Recorded equal to the current outline, so hasChangeEdgeOrStroke is false until something is
    // moved or added.
    model->lastEdgePoints = model->edgePoints;
    // Needs the finished outline. Making a box square shifts only the second point, so the corner
    // at first is still there to be found.
    model->findAndSaveFirstDownPoint(first);
    model->penSize =
        static_cast<double>(PreferenceController::orZero(PreferenceController::penSize()));
    model->lastPenSize = model->penSize;
    model->penColor = penColorInForce();
    model->lastPenColor = model->penColor;
    model->pageIndex = pageIndex;
    return model;
}

std::shared_ptr<ScreenWindowDrawingModel>
ScreenWindowDrawingModel::screenWindowDrawingModelWithGuid(const std::string& guid,
                                                           const std::vector<Point>& initEdgePoints,
                                                           const std::vector<Point>& lastEdgePoints,
                                                           const std::vector<Point>& edgePoints,
                                                           const StrokeModelList& lastStrokeModels,
                                                           const StrokeModelList& strokeModels) {
    auto model = std::make_shared<ScreenWindowDrawingModel>();
    model->initEdgePoints = initEdgePoints;
    model->lastEdgePoints = lastEdgePoints;
    model->edgePoints = edgePoints;
    model->lastStrokeModels = lastStrokeModels;
    model->strokeModels = strokeModels;
    model->guid = guid;
    return model;
}

// The copy constructor shares the strokes by pointer, so both lists are then replaced by copies.
// They are copied separately: a stroke held in both lists becomes two strokes in the copy. The
// guid is copied too, so original and copy use the same picture cache entry until one gets another
// guid.
std::shared_ptr<ScreenWindowDrawingModel> ScreenWindowDrawingModel::copyDrawingModel() const {
    auto copy = std::make_shared<ScreenWindowDrawingModel>(*this);
    copy->lastStrokeModels = copiesOf(lastStrokeModels);
    copy->strokeModels = copiesOf(strokeModels);
    return copy;
}

// ---------------------------------------------------------------- outline

void ScreenWindowDrawingModel::updateEdgePointsFromFirstPoint(Point first, Point second) {
    edgePoints = {first, second};
}

void ScreenWindowDrawingModel::updateRectEdgePointsFromFirstPoint(Point first, Point second,
                                                                  bool square) {
    // The longer side wins and the shorter one is stretched to it. From (0,0) to (10,4) the second
    // point becomes (10,10); from (0,0) to (-3,-8) it becomes (-8,-8). A second point level with
    // the first grows upward or to the right.
    if (square && (drawingObjectType == DrawingObjectType::Rectangle ||
                   drawingObjectType == DrawingObjectType::Circle)) {
        const double w = std::fabs(second.x - first.x);
        const double h = std::fabs(second.y - first.y);
        if (w >= h)
            second.y = second.y >= first.y ? first.y + w : first.y - w;
        else
            second.x = second.x >= first.x ? first.x + h : first.x - h;
    }
    edgePoints = Geometry::rectEdgePointsFromFirstPoint(first, second);
}

void ScreenWindowDrawingModel::setLayerEdgePoints(std::vector<Point> points) {
    edgePoints = std::move(points);
}

void ScreenWindowDrawingModel::updateEdgePointsForDx(double dx, double dy) {
    for (Point& p : edgePoints) p = {p.x + dx, p.y + dy};
}

// The neighbours stay where they are, which suits the end of a line. Moving one corner of a box
// this way would leave its sides no longer at right angles.
void ScreenWindowDrawingModel::updateEdgePointsForIndex(uint64_t index, double dx, double dy) {
    if (index >= edgePoints.size()) return;
    edgePoints[index] = edgePoints[index] + Point{dx, dy};
}

// Both ends are worked out from the old outline and written back together at the end. Each
// neighbouring side keeps its direction because its end slides along it, so a box stays a box,
// rotated or not. An index outside the outline, such as kNotFoundIndex from a missed hit test,
// changes nothing.
void ScreenWindowDrawingModel::movingEdgeFromLineIndex(uint64_t lineIndex, Point, double dx,
                                                       double dy) {
    const size_t n = edgePoints.size();
    if (lineIndex >= n || (dx == 0 && dy == 0)) return;
    const size_t i = lineIndex;
    const size_t j = (i + 1) % n;
    const Point a = edgePoints[i];
    const Point b = edgePoints[j];
    const Point before = edgePoints[i == 0 ? n - 1 : i - 1];
    const Point after = edgePoints[(i + 2) % n];
    const Point sideA = a - before;                      // the neighbouring side at a
    // With three points the same point neighbours both ends. With two, the point before a is b
    // itself, so sideB comes out as zero and b gets no sliding part.
    const Point sideB = n < 4 ? b - before : b - after;  // the neighbouring side at b

    Point moveA, moveB;
    // A vertical side takes only dx. In the box (0,0), (10,0), (10,5), (0,5), moving side 1 by
    // (3,2) gives both ends (3,0) and ignores the 2. If a neighbour is vertical too, the guard
    // avoids dividing by zero and that end moves straight across.
    if (b.x == a.x) {
        moveA = {dx, sideA.x != 0 ? sideA.y * dx / sideA.x : 0};
        moveB = {dx, sideB.x != 0 ? sideB.y * dx / sideB.x : 0};
    } else if (b.y == a.y) {
        moveA = {sideA.y != 0 ? sideA.x * dy / sideA.y : 0, dy};
        moveB = {sideB.y != 0 ? sideB.x * dy / sideB.y : 0, dy};
    } else {
        // The normal's direction does not depend on the step, so a step
        // straight up or down moves a slanted side too.
        const double slope = (b.y - a.y) / (b.x - a.x);
        const Point step{dx, dy};
        Point normal{1, -1 / slope};
        // Makes the distance non-negative. The resulting moves do not depend on it, since distance
        // and across change sign together.
        if (dot(normal, step) < 0) normal = normal * -1;
        const double normalLength = std::hypot(normal.x, normal.y);
        const double distance = dot(step, normal) / normalLength;
        // Sliding along side s by t·s moves the side by t·(s·N)/|N| along
        // the normal; t is chosen to make that the step's distance.
        auto along = [&](Point side) {
            const double across = dot(side, normal);
            // A neighbour parallel to the moving side can never carry its end along the normal, so
            // that end stays put instead of dividing by zero.
            if (across == 0 || (side.x == 0 && side.y == 0)) return Point{};
            return side * (distance * normalLength / across);
        };
        moveA = along(sideA);
        moveB = along(sideB);
    }
    edgePoints[i] = a + moveA;
    edgePoints[j] = b + moveB;
}

Point ScreenWindowDrawingModel::rotateStep45AngleForFirstPoint(Point first, Point second, double dx,
                                                               double dy) const {
    const size_t n = edgePoints.size();
    // Without a grabbed point there is no end to constrain.
    if (touchPointIndex >= n) return second;
    // On a two-point outline this is the end that touchPointIndex does not name, taken where the
    // step would put it.
    const Point end = edgePoints[(touchPointIndex + 1) % n] + Point{dx, dy};
    const Point v = end - first;
    const double angle = std::atan2(v.y, v.x);
    // Worked out on the absolute angle: r is how far it lies past the multiple nearer zero, s how
    // far it is from the next one out. That is why r and s swap roles below for negative angles:
    // at -50 degrees r is 5, and adding it gives -45.
    const double r = std::fmod(std::fabs(angle), kSnapStep);
    const double s = kSnapStep - r;

    // Tells whether the step increases the angle, judged by the quadrant of v: right of first,
    // moving up increases it, and left of first, moving down does. Either component is enough, so
    // a mixed step counts as upward. On an axis the angle is already a multiple, so the choice
    // makes no real difference.
    bool upward;
    if (v.x > 0 && v.y > 0)
        upward = dx < 0 || dy > 0;
    else if (v.x > 0 && v.y < 0)
        upward = dx > 0 || dy > 0;
    else if (v.x < 0 && v.y > 0)
        upward = dx < 0 || dy < 0;
    else
        upward = dx > 0 || dy < 0;

    double snapped = angle;
    if (upward) {
        if (angle >= 0 && s < kSnapReach) snapped = angle + s;
        if (angle < 0 && r < kSnapReach) snapped = angle + r;
    } else {
        if (angle >= 0 && r < kSnapReach) snapped = angle - r;
        if (angle < 0 && s < kSnapReach) snapped = angle - s;
    }
    return first + Geometry::rotatedMatrixWithAngle(snapped - angle).apply(v);
}

// When corners coincide, as in a box of no size, the lowest index wins. Without a match the
// earlier grab stays in force, so a caller that needs a fresh answer has to reset touchPointIndex
// first.
void ScreenWindowDrawingModel::findAndSaveFirstDownPoint(Point point) {
    const Point target = floored(point);
    for (size_t i = 0; i < edgePoints.size(); ++i) {
        if (floored(edgePoints[i]) == target) {
            touchPointIndex = i;
            return;
        }
    }
}

Point ScreenWindowDrawingModel::topLeftPoint() const {
    // Starts from the worst value in each direction, so the first point replaces both coordinates.
    // The top is the largest y because y grows upward.
    Point out{kMaxDouble, -kMaxDouble};
    for (const Point& p : edgePoints) out = {std::min(out.x, p.x), std::max(out.y, p.y)};
    return out;
}

Point ScreenWindowDrawingModel::bottomRightPoint() const {
    Point out{-kMaxDouble, kMaxDouble};
    for (const Point& p : edgePoints) out = {std::max(out.x, p.x), std::min(out.y, p.y)};
    return out;
}

// ---------------------------------------------------------------- recording

void ScreenWindowDrawingModel::recordCurEdgePoints() {
    // Makes the outline half of hasChangeEdgeOrStroke false, so ask for changes before recording
    // them.
    lastEdgePoints = edgePoints;
}

void ScreenWindowDrawingModel::checkRecordStrokeModels() {
    // Copies pointers only. Swapping one stroke for another leaves the count equal and is not
    // recorded here.
    if (lastStrokeModels.size() != strokeModels.size()) lastStrokeModels = strokeModels;
}

bool ScreenWindowDrawingModel::hasChangeEdgeOrStroke() const {
    return edgePoints != lastEdgePoints || strokeModels.size() != lastStrokeModels.size();
}

// ---------------------------------------------------------------- hit testing

uint64_t ScreenWindowDrawingModel::indexHitEdgeForTouchPoint(Point point) const {
    uint64_t hit = kNotFoundIndex;
    for (size_t i = 0; i < edgePoints.size(); ++i) {
        const Rect square(edgePoints[i].x - kHitHalfSide, edgePoints[i].y - kHitHalfSide,
                          2 * kHitHalfSide, 2 * kHitHalfSide);
        if (square.contains(point)) hit = i;
    }
    return hit;
}

uint64_t ScreenWindowDrawingModel::lineIndexForTouchPoint(Point point) const {
    return lineIndexForPoints(edgePoints, point);
}

// The limit shrinks to the best distance so far, so one pass finds the nearest side, and a side
// exactly 25 away still counts. The last point joins back to the first; on a two-point outline
// that closing side covers the same line, so index 1 can come back as well as 0.
uint64_t ScreenWindowDrawingModel::lineIndexForPoints(const std::vector<Point>& points,
                                                      Point touchPoint) {
    uint64_t nearest = kNotFoundIndex;
    float nearestDistance = kSideReach;
    for (size_t k = 0; k < points.size(); ++k) {
        const float d = distanceToSide(points[k], points[(k + 1) % points.size()], touchPoint);
        if (d <= nearestDistance) {
            nearest = k;
            nearestDistance = d;
        }
    }
    return nearest;
}

// ---------------------------------------------------------------- frames

Rect ScreenWindowDrawingModel::coverFrameBetweenInitPoins() const {
    return Geometry::coverFrameBetweenPoins(initEdgePoints);
}

Rect ScreenWindowDrawingModel::coverFrameBetweenPoins() const {
    return Geometry::coverFrameBetweenPoins(edgePoints);
}

Point ScreenWindowDrawingModel::centerOfPoints() const {
    return Geometry::centerOfPoints(edgePoints);
}

// Only the points are measured, so the drawn ink can reach beyond this frame by about half the pen
// width.
Rect ScreenWindowDrawingModel::visibleStrokeFrame() const {
    std::vector<Point> all;
    for (const auto& stroke : strokeModels)
        if (stroke) all.insert(all.end(), stroke->strokePoints.begin(), stroke->strokePoints.end());
    return Geometry::coverFrameBetweenPoins(all);
}

// ---------------------------------------------------------------- pictures

void ScreenWindowDrawingModel::imageToLocal() {
    if (drawingObjectType != DrawingObjectType::Image || contentImage.isNull()) return;
    // The picture must be in the cache before the member is cleared. It is filed under the current
    // guid, so the guid must not change until loadImageFromLocal has fetched it back.
    SXImageCacheController::shareImageCacheController().setCachedImage(contentImage, guid);
    contentImage = QImage();
}

void ScreenWindowDrawingModel::loadImageFromLocal() {
    if (drawingObjectType != DrawingObjectType::Image || !contentImage.isNull()) return;
    // If the cache has no such picture the member stays null, and the next call asks again.
    contentImage = SXImageCacheController::shareImageCacheController().imageWithGuid(guid);
}

// ---------------------------------------------------------------- other

void ScreenWindowDrawingModel::scaleDataByScaleX(double scaleX, double scaleY) {
    StrokeScaleCache cache;
    scaleDataByScaleX(scaleX, scaleY, cache);
}

void ScreenWindowDrawingModel::scaleDataByScaleX(double scaleX, double scaleY,
                                                 StrokeScaleCache& cache) {
    // All three outlines get the same factors, so an unchanged outline still equals its recorded
    // one, and the ratio of the current outline to the initial one is kept.
    scalePoints(initEdgePoints, scaleX, scaleY);
    scalePoints(lastEdgePoints, scaleX, scaleY);
    scalePoints(edgePoints, scaleX, scaleY);
    if (drawingObjectType != DrawingObjectType::Handwriting) return;
    // Both lists go through one cache, so that a stroke they share is not split into two scaled
    // copies.
    cache.scaleStrokes(lastStrokeModels, scaleX, scaleY);
    cache.scaleStrokes(strokeModels, scaleX, scaleY);
}

// An estimate: capacities are counted instead of sizes, because reserved room takes memory too,
// and a short text kept inside its string object can be counted twice. A parked picture adds
// nothing here.
size_t ScreenWindowDrawingModel::memoryCost() const {
    const size_t outlines =
        initEdgePoints.capacity() + lastEdgePoints.capacity() + edgePoints.capacity();
    return sizeof(*this) + outlines * sizeof(Point) + guid.capacity() +
           lastDisplayString.capacity() + displayString.capacity() +
           static_cast<size_t>(contentImage.sizeInBytes());
}

void ScreenWindowDrawingModel::dumpData() const {
    for (const auto& stroke : strokeModels) {
        if (!stroke) continue;
        for (const Point& p : stroke->strokePoints)
            qDebug().noquote() << QString::fromStdString(toString(p));
    }
}

// ---------------------------------------------------------------- archive

namespace {

// The items are built from raw pointers, so the model's strokes must stay alive until the list is
// encoded. Null entries are left out of the archive.
EncodeItem::List strokeItems(const StrokeModelList& strokes) {
    EncodeItem::List items;
    items.reserve(strokes.size());
    for (const auto& stroke : strokes)
        if (stroke) items.emplace_back(static_cast<const Archivable*>(stroke.get()));
    return items;
}

// A key that yields no list reads as no strokes, so the caller needs no check of its own.
StrokeModelList decodeStrokes(KeyedUnarchiver& coder, std::string_view key) {
    auto strokes = coder.decodeArrayOf<StrokeModel>(key);
    return strokes ? std::move(*strokes) : StrokeModelList();
}

std::string decodeText(KeyedUnarchiver& coder, std::string_view key) {
    return coder.decodeString(key).value_or(std::string());
}

}  // namespace

// Angles, widths and the font size are written as floats, and indices and colours as 32-bit
// integers, so an archive round trip keeps them only to that precision.
void ScreenWindowDrawingModel::encodeWithCoder(KeyedArchiver& coder) const {
    coder.encodeArray(pointItems(initEdgePoints), "initEdgePoints");
    coder.encodeArray(pointItems(lastEdgePoints), "lastEdgePoints");
    coder.encodeArray(pointItems(edgePoints), "edgePoints");
    coder.encodeArray(strokeItems(lastStrokeModels), "lastStrokeModels");
    coder.encodeArray(strokeItems(strokeModels), "strokeModels");
    coder.encodeString(guid, "guid");
    coder.encodeInt32(narrowInt32(static_cast<uint64_t>(drawingObjectType)), "drawingObjectType");
    coder.encodeFloat(narrowFloat(lastCurrentAngle), "lastCurrentAngle");
    coder.encodeFloat(narrowFloat(currentAngle), "currentAngle");
    coder.encodeFloat(narrowFloat(thisAngle), "thisAngle");
    coder.encodeInt32(narrowInt32(touchPointIndex), "touchPointIndex");
    coder.encodeInt32(narrowInt32(lastLayerIndex), "lastLayerIndex");
    coder.encodeInt32(narrowInt32(curLayerIndex), "curLayerIndex");
    coder.encodeString(lastDisplayString, "lastDisplayString");
    coder.encodeString(displayString, "displayString");
    coder.encodeFloat(narrowFloat(penSize), "penSize");
    coder.encodeInt32(narrowInt32(penColor), "penColor");
    coder.encodeFloat(narrowFloat(lastPenSize), "lastPenSize");
    coder.encodeInt32(narrowInt32(lastPenColor), "lastPenColor");
    // A picture parked by imageToLocal is null here and is written as such. Call
    // loadImageFromLocal first when the archive has to contain it.
    if (contentImage.isNull()) {
        coder.encodeObject(nullptr, "contentImage");
    } else {
        // QImage gives changed contents a new cacheKey, so comparing keys detects a replaced
        // picture without comparing pixels. While the key is the same, repeated encoding hands the
        // archiver the same wrapper object.
        if (!archivedImage_ || archivedImage_->image().cacheKey() != contentImage.cacheKey())
            archivedImage_ = std::make_shared<const ArchivedImage>(contentImage);
        coder.encodeObject(archivedImage_.get(), "contentImage");
    }
    coder.encodeInt32(narrowInt32(pageIndex), "pageIndex");
    coder.encodeFloat(narrowFloat(displayStringFontSize), "displayStringFontSize");
}

// Starts from the Empty constructor, so defaults meant for new objects do not mix with what was
// read.
std::shared_ptr<Archivable> ScreenWindowDrawingModel::initWithCoder(KeyedUnarchiver& coder) {
    auto model = std::make_shared<ScreenWindowDrawingModel>(Empty{});
    model->initEdgePoints = decodePoints(coder, "initEdgePoints");
    model->lastEdgePoints = decodePoints(coder, "lastEdgePoints");
    model->edgePoints = decodePoints(coder, "edgePoints");
    model->lastStrokeModels = decodeStrokes(coder, "lastStrokeModels");
    model->strokeModels = decodeStrokes(coder, "strokeModels");
    model->guid = decodeGuid(coder, "guid");
    model->drawingObjectType =
        static_cast<DrawingObjectType>(widenInt32(coder.decodeInt32("drawingObjectType")));
    model->lastCurrentAngle = coder.decodeFloat("lastCurrentAngle");
    model->currentAngle = coder.decodeFloat("currentAngle");
    model->thisAngle = coder.decodeFloat("thisAngle");
    model->touchPointIndex = widenInt32(coder.decodeInt32("touchPointIndex"));
    model->lastLayerIndex = widenInt32(coder.decodeInt32("lastLayerIndex"));
    model->curLayerIndex = widenInt32(coder.decodeInt32("curLayerIndex"));
    model->lastDisplayString = decodeText(coder, "lastDisplayString");
    model->displayString = decodeText(coder, "displayString");
    model->penSize = coder.decodeFloat("penSize");
    model->penColor = widenInt32(coder.decodeInt32("penColor"));
    model->lastPenSize = coder.decodeFloat("lastPenSize");
    model->lastPenColor = widenInt32(coder.decodeInt32("lastPenColor"));
    if (auto image = coder.decodeObject<ArchivedImage>("contentImage")) {
        model->contentImage = image->image();
        // Keeping the wrapper lets a later encode reuse it, since its image has the same cacheKey.
        // The move comes last because the line above still reads from image.
        model->archivedImage_ = std::move(image);
    }
    model->pageIndex = widenInt32(coder.decodeInt32("pageIndex"));
    model->displayStringFontSize = coder.decodeFloat("displayStringFontSize");
    // Note ink is scaled by how its outline compares with the outline it
    // was placed with. Without that first outline there is nothing to
    // compare with: the object counts as placed as it is now, so it shows
    // unscaled instead of scaled by a division by zero.
    const Rect placed = model->coverFrameBetweenInitPoins();
    // The sizes are compared with !(x > 0) so that a NaN is caught along with zero and negative
    // values. After a failed read nothing is patched, as the fields may be incomplete.
    if (model->drawingObjectType == DrawingObjectType::NoteInk && !coder.failed() &&
        (model->initEdgePoints.size() != model->edgePoints.size() || !(placed.width() > 0) ||
         !(placed.height() > 0))) {
        qWarning(
            "Drawing model: note ink %s was stored without the outline it was placed with; "
            "its present outline stands in",
            model->guid.c_str());
        model->initEdgePoints = model->edgePoints;
    }
    return model;
}

ArchiveClass ScreenWindowDrawingModel::archiveClass() {
    return {kClassName, &ScreenWindowDrawingModel::initWithCoder};
}

std::vector<ArchiveClass> ScreenWindowDrawingModel::archiveClasses() {
    return {archiveClass(), StrokeModel::archiveClass(), ArchivedImage::archiveClass()};
}

}  // namespace sx
