#pragma once
// One undo snapshot of one canvas object: its drawing model's fields as they
// were, what happened to the object (MementoState), the page it is on and the
// user step it belongs to.
//
// Rules:
// - The strokes are the model's own, shared by pointer: finished strokes
//   never change in place (StrokeModel.h), so a snapshot holds a pointer per
//   stroke instead of a copy of its points. Outlines and texts are copies.
// - The model's picture is no field: it lives in an undo image file of this
//   snapshot's own (imageName, UndoImageStore), written when the snapshot is
//   pushed. A snapshot without a picture has no file and restores none from
//   one; a picture object (kind 10) then finds its picture in the picture
//   cache.
// - The file goes when the snapshot leaves the undo stack: the stack removes
//   it (removeImageFromLocal); the snapshot alone never does, since whoever
//   is handed an undone snapshot may still hold it.
//
// Main thread only.

#include <QImage>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/canvas/DrawingObjectType.h"
#include "app/canvas/ScreenWindowDrawingModel.h"
#include "app/canvas/StrokeModel.h"
#include "platform/Geometry.h"

namespace sx {

// What happened to an object; stored values.
enum class MementoState : uint64_t {
    None = 0,
    Added = 1,           // a shape drawn, a picture or a note inserted
    Removed = 2,         // an object deleted, a page cleared, note ink turned into ink
    MovedOrResized = 3,  // the outline changed
    Rotated = 4,
    ReOrdered = 5,  // a z-order change
    TextChanged = 6,
    StrokesChanged = 7,  // strokes drawn or erased whole, note ink turned into ink
    ColorOrWidthChanged = 8,
    AreaErased = 9,  // an area-eraser stroke
    NoteInkColorOrWidth = 10,
    PageInserted = 11,
    PageDeleted = 12,
};

class Memento {
public:
    bool continueUndoMemento = false;  // as the caller recorded it; steps decide chaining
    MementoState state = MementoState::None;
    std::vector<Point> initEdgePoints;
    std::vector<Point> lastEdgePoints;
    std::vector<Point> edgePoints;
    StrokeModelList lastStrokeModels;  // shared with the model
    StrokeModelList strokeModels;      // shared with the model
    std::string guid;                  // the object's identifier, or empty
    double lastCurrentAngle = 0;
    double currentAngle = 0;
    double thisAngle = 0;
    DrawingObjectType drawingObjectType = DrawingObjectType::None;
    uint64_t touchPointIndex = 0;
    uint64_t lastLayerIndex = 0;
    uint64_t curLayerIndex = 0;
    std::string displayString;
    std::string lastDisplayString;
    double penSize = 0;
    uint64_t penColor = 0;
    double lastPenSize = 0;
    uint64_t lastPenColor = 0;
    uint64_t pageIndex = 0;
    double displayStringFontSize = 0;

    uint64_t pageId = 0;    // stable identity of the page the object is on
    uint64_t step = 0;      // the user step it belongs to; set by MementoController on push
    std::string imageName;  // this memento's own undo image file, empty when none

    // A snapshot of the identifier and lists: the outlines copied, the
    // strokes shared; everything else zero.
    static std::shared_ptr<Memento> mementoWithGuid(const std::string& guid,
                                                    const std::vector<Point>& initEdgePoints,
                                                    const std::vector<Point>& lastEdgePoints,
                                                    const std::vector<Point>& edgePoints,
                                                    const StrokeModelList& lastStrokeModels,
                                                    const StrokeModelList& strokeModels);
    // The model's memento (state 0, no page, no step, no file): every field
    // of the table above taken from the model.
    static std::shared_ptr<Memento> menento(const ScreenWindowDrawingModel& model);

    // A new model holding the snapshot: its identifier, lists and fields,
    // and its picture from this snapshot's file; a picture object without one
    // takes it from the picture cache.
    std::shared_ptr<ScreenWindowDrawingModel> screenWindowDrawingModel() const;

    // Writes the picture to a new undo image file and names it here; false
    // (nothing written) for a null picture or a failed write (logged).
    [[nodiscard]] bool saveImageToLocal(const QImage& image);
    // The picture of this snapshot's file; null when it has none or the file
    // cannot be read (logged).
    QImage loadImageFromLocal() const;
    // Removes this snapshot's file, if any, and forgets its name.
    void removeImageFromLocal();

    // Outlines times (sx, sy); an ink object's strokes replaced by their
    // scaled copies from the cache that scales the page models too, so they
    // stay shared.
    void scaleDataByScaleX(double sx, double sy, StrokeScaleCache& cache);

    // "<function>, lastCurrentAngle:%f\n, currentAngle:%f\n, thisAngle:%f".
    std::string description() const;
};

}  // namespace sx
