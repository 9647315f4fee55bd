#pragma once
// One canvas object: its kind, outline, ink strokes, text, picture, pen,
// rotation and page. Layers, page lists and undo mementos share a model, so
// it is held as std::shared_ptr. Its strokes are shared further still: a
// model, the lists recorded from it and undo snapshots of it hold the same
// immutable strokes by pointer (see StrokeModel.h), so recording or
// snapshotting ink costs a pointer per stroke, not a copy of its points.
//
// All coordinates are board points with y growing upward; angles are radians.
// An outline is 2 end points (lines and arrows, in the order start, end) or 4
// corners in the order (left, bottom), (right, bottom), (right, top),
// (left, top), which moving a side or a corner keeps.

#include <QImage>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/canvas/ArchivedImage.h"
#include "app/canvas/DrawingObjectType.h"
#include "app/canvas/StrokeModel.h"
#include "platform/Geometry.h"
#include "platform/KeyedArchive.h"

namespace sx {

class ScreenWindowDrawingModel final : public Archivable {
public:
    static constexpr const char* kClassName = "ScreenWindowDrawingModel";
    static constexpr double kNewFontSize = 24;

    std::vector<Point> initEdgePoints;  // the outline as the factory made it
    std::vector<Point> lastEdgePoints;  // the outline as last recorded
    std::vector<Point> edgePoints;      // the current outline
    StrokeModelList lastStrokeModels;   // the strokes as last recorded (shared)
    StrokeModelList strokeModels;
    std::string guid;  // pictures are cached and undo images named under it
    DrawingObjectType drawingObjectType = DrawingObjectType::None;
    double lastCurrentAngle = 0;                // currentAngle when the last rotation was recorded
    double currentAngle = 0;                    // the object's total rotation
    double thisAngle = 0;                       // the rotation step of the gesture in progress
    uint64_t touchPointIndex = kNotFoundIndex;  // the outline point the pointer holds
    uint64_t lastLayerIndex = 0;
    uint64_t curLayerIndex = 0;
    std::string lastDisplayString;
    std::string displayString;
    double displayStringFontSize = kNewFontSize;
    double penSize = 0;
    uint64_t penColor = 0;
    double lastPenSize = 0;
    uint64_t lastPenColor = 0;
    QImage contentImage;  // null while a picture is parked in the picture cache
    uint64_t pageIndex = 0;

    // A new object: a new GUID, empty lists, no grabbed point, font size 24.
    ScreenWindowDrawingModel();

    // Every new canvas object: the outline of the two points for the kind
    // (four floored corners, square for rectangles and circles when asked, or
    // the two points as they are), the corner or end at the first point
    // grabbed, and the width and colour settings in force.
    static std::shared_ptr<ScreenWindowDrawingModel> drawingModelFromFirstPoint(
        Point first, Point second, DrawingObjectType type, const QImage& image, bool square,
        uint64_t pageIndex);

    // An undo snapshot: copies of the three outlines and the very strokes
    // (shared, not copied) under the given identifier (empty stays empty);
    // everything else as new.
    static std::shared_ptr<ScreenWindowDrawingModel> screenWindowDrawingModelWithGuid(
        const std::string& guid, const std::vector<Point>& initEdgePoints,
        const std::vector<Point>& lastEdgePoints, const std::vector<Point>& edgePoints,
        const StrokeModelList& lastStrokeModels, const StrokeModelList& strokeModels);

    // A deep copy: the same fields, every stroke copied with copyStrokeModel.
    std::shared_ptr<ScreenWindowDrawingModel> copyDrawingModel() const;

    // ---- Outline -----------------------------------------------------------

    // The outline becomes exactly the two points.
    void updateEdgePointsFromFirstPoint(Point first, Point second);
    // Four floored corners of the box of the two points; for a rectangle or a
    // circle with `square`, the box is first made square on its longer side,
    // the second point keeping its side of the first.
    void updateRectEdgePointsFromFirstPoint(Point first, Point second, bool square);
    // The outline becomes a copy of the points (empty for none).
    void setLayerEdgePoints(std::vector<Point> points);
    // Every outline point moved by (dx, dy).
    void updateEdgePointsForDx(double dx, double dy);
    // A grabbed end of a line moved by (dx, dy); nothing for an index outside
    // the outline.
    void updateEdgePointsForIndex(uint64_t index, double dx, double dy);
    // Side `lineIndex` (from point i to point i+1) moved along its normal by
    // the step's part along that normal, each end sliding along its
    // neighbouring side. The reference point does not change the result.
    void movingEdgeFromLineIndex(uint64_t lineIndex, Point lastFirstTouchPoint, double dx,
                                 double dy);
    // The end point of a drag step turned to the nearer multiple of 45
    // degrees on the side the step turns to, when that multiple is less than
    // 22.5 degrees away. `second` is the answer only while no outline point
    // is grabbed.
    Point rotateStep45AngleForFirstPoint(Point first, Point second, double dx, double dy) const;

    // touchPointIndex becomes the first outline index whose floored point is
    // the floored given point; unchanged when none is.
    void findAndSaveFirstDownPoint(Point point);

    // (smallest x, largest y) and (largest x, smallest y) of the outline; for
    // an empty outline the extremes that any point would replace.
    Point topLeftPoint() const;
    Point bottomRightPoint() const;

    // ---- Recording changes -------------------------------------------------

    void recordCurEdgePoints();
    // Records the strokes as they are (the same strokes, shared) when the
    // stroke counts differ.
    void checkRecordStrokeModels();
    // Whether the outline differs from the last recorded one, or the number
    // of strokes does (strokes are only ever added or taken away, never
    // changed in place).
    bool hasChangeEdgeOrStroke() const;

    // ---- Hit testing -------------------------------------------------------

    // The last outline index whose 24-point square centred on it holds the
    // point; kNotFoundIndex when none does.
    uint64_t indexHitEdgeForTouchPoint(Point point) const;
    // The nearest side within 25 points (a later side wins a tie);
    // kNotFoundIndex when none is that near.
    uint64_t lineIndexForTouchPoint(Point point) const;
    static uint64_t lineIndexForPoints(const std::vector<Point>& points, Point touchPoint);

    // ---- Frames ------------------------------------------------------------

    Rect coverFrameBetweenInitPoins() const;
    Rect coverFrameBetweenPoins() const;
    Point centerOfPoints() const;
    Rect visibleStrokeFrame() const;  // of all points of all strokes

    // ---- Pictures ----------------------------------------------------------

    // A picture object (kind 10) parks its image in the picture cache under
    // its guid; board pictures and note ink keep theirs.
    void imageToLocal();
    // A picture object without an image takes it back from the cache (which
    // may have none).
    void loadImageFromLocal();

    // ---- Other -------------------------------------------------------------

    // Outlines times (scaleX, scaleY); handwriting scales its strokes too,
    // each replaced by a scaled copy from the cache (the strokes it had are
    // left as they were for whoever else holds them). Widths, font size and
    // angles stay. One screen change scales every page model and memento
    // with one cache, so strokes they shared stay shared; the two-argument
    // form uses a cache of its own.
    void scaleDataByScaleX(double scaleX, double scaleY);
    void scaleDataByScaleX(double scaleX, double scaleY, StrokeScaleCache& cache);
    void dumpData() const;
    // The bytes the object holds in memory besides its lists of strokes
    // (which other objects and snapshots may share): itself, its outlines,
    // texts and picture.
    size_t memoryCost() const;

    // ---- Keyed archive -----------------------------------------------------

    std::string archiveClassName() const override { return kClassName; }
    void encodeWithCoder(KeyedArchiver& coder) const override;
    static std::shared_ptr<Archivable> initWithCoder(KeyedUnarchiver& coder);
    static ArchiveClass archiveClass();
    // What a reader of drawing models must allow: the model, its strokes and
    // its picture. Each member is further held to the class it may hold.
    static std::vector<ArchiveClass> archiveClasses();

private:
    struct Empty {};
    // The archived picture, kept alive with the model so that the archiver,
    // which tells objects apart by address, never mistakes one picture for
    // another.
    mutable std::shared_ptr<const ArchivedImage> archivedImage_;

public:
    // Every field zero, false or empty: where reading an archive starts.
    explicit ScreenWindowDrawingModel(Empty);
};

using DrawingModelList = std::vector<std::shared_ptr<ScreenWindowDrawingModel>>;

}  // namespace sx
