/*
 * Copies a drawing model into an undo snapshot and builds a model back from it. The two directions
 * mirror each other field by field, so a field added to one has to be added to the other or undo
 * loses it. The picture travels apart: saveImageToLocal writes it to a file and the rebuild reads
 * it back through imageName, so that file must still exist when screenWindowDrawingModel runs.
 */
#include "app/canvas/Undo/Memento.h"

#include <QString>
#include <QtGlobal>

#include "app/canvas/Undo/UndoImageStore.h"

namespace sx {
namespace {

void scalePoints(std::vector<Point>& points, double sx, double sy) {
    for (Point& p : points) p = {p.x * sx, p.y * sy};
}

}  // namespace

std::shared_ptr<Memento> Memento::mementoWithGuid(const std::string& guid,
                                                  const std::vector<Point>& initEdgePoints,
                                                  const std::vector<Point>& lastEdgePoints,
                                                  const std::vector<Point>& edgePoints,
                                                  const StrokeModelList& lastStrokeModels,
                                                  const StrokeModelList& strokeModels) {
    auto m = std::make_shared<Memento>();
    m->initEdgePoints = initEdgePoints;
    m->lastEdgePoints = lastEdgePoints;
    m->edgePoints = edgePoints;
    m->lastStrokeModels = lastStrokeModels;
    m->strokeModels = strokeModels;
    m->guid = guid;
    return m;
}

std::shared_ptr<Memento> Memento::menento(const ScreenWindowDrawingModel& model) {
    // The identifier and the lists go through mementoWithGuid, the single values follow here.
    // contentImage is left out on purpose: whoever pushes the snapshot has to call
    // saveImageToLocal for it.
    auto m = mementoWithGuid(model.guid, model.initEdgePoints, model.lastEdgePoints,
                             model.edgePoints, model.lastStrokeModels, model.strokeModels);
    m->lastCurrentAngle = model.lastCurrentAngle;
    m->currentAngle = model.currentAngle;
    m->thisAngle = model.thisAngle;
    m->drawingObjectType = model.drawingObjectType;
    m->touchPointIndex = model.touchPointIndex;
    m->lastLayerIndex = model.lastLayerIndex;
    m->curLayerIndex = model.curLayerIndex;
    m->displayString = model.displayString;
    m->lastDisplayString = model.lastDisplayString;
    m->penSize = model.penSize;
    m->penColor = model.penColor;
    m->lastPenSize = model.lastPenSize;
    m->lastPenColor = model.lastPenColor;
    m->pageIndex = model.pageIndex;
    m->displayStringFontSize = model.displayStringFontSize;
    return m;
}

std::shared_ptr<ScreenWindowDrawingModel> Memento::screenWindowDrawingModel() const {
    auto model = ScreenWindowDrawingModel::screenWindowDrawingModelWithGuid(
        guid, initEdgePoints, lastEdgePoints, edgePoints, lastStrokeModels, strokeModels);
    model->lastCurrentAngle = lastCurrentAngle;
    model->currentAngle = currentAngle;
    model->thisAngle = thisAngle;
    model->drawingObjectType = drawingObjectType;
    model->touchPointIndex = touchPointIndex;
    model->lastLayerIndex = lastLayerIndex;
    model->curLayerIndex = curLayerIndex;
    model->displayString = displayString;
    model->lastDisplayString = lastDisplayString;
    model->penSize = penSize;
    model->penColor = penColor;
    model->lastPenSize = lastPenSize;
    model->lastPenColor = lastPenColor;
    model->pageIndex = pageIndex;
    model->displayStringFontSize = displayStringFontSize;
    // The snapshot's file is read first, so the model's own loadImageFromLocal runs with
    // contentImage already settled, be it a picture or null.
    model->contentImage = loadImageFromLocal();
    model->loadImageFromLocal();
    return model;
}

bool Memento::saveImageToLocal(const QImage& image) {
    if (image.isNull()) return false;
    // The new file is written before the old one is removed, so a failed write leaves imageName
    // and its file as they were.
    std::optional<std::string> name = UndoImageStore::shared().writeImage(image);
    if (!name) return false;
    // A snapshot pushed twice keeps only its newest picture.
    removeImageFromLocal();
    imageName = std::move(*name);
    return true;
}

QImage Memento::loadImageFromLocal() const {
    if (imageName.empty()) return {};
    return UndoImageStore::shared().readImage(imageName);
}

void Memento::removeImageFromLocal() {
    if (imageName.empty()) return;
    UndoImageStore::shared().removeImage(imageName);
    // With the name gone, a second call does nothing, and a later load returns a null picture
    // instead of asking for a removed file.
    imageName.clear();
}

// Outlines are scaled for every kind of object, strokes for handwriting alone; angles and pen
// widths stay as they are. With sx 2 and sy 0.5 the point (10, 20) becomes (20, 10).
void Memento::scaleDataByScaleX(double sx, double sy, StrokeScaleCache& cache) {
    scalePoints(initEdgePoints, sx, sy);
    scalePoints(lastEdgePoints, sx, sy);
    scalePoints(edgePoints, sx, sy);
    if (drawingObjectType != DrawingObjectType::Handwriting) return;
    cache.scaleStrokes(lastStrokeModels, sx, sy);
    cache.scaleStrokes(strokeModels, sx, sy);
}

std::string Memento::description() const {
    return QString::asprintf("%s, lastCurrentAngle:%f\n, currentAngle:%f\n, thisAngle:%f",
                             Q_FUNC_INFO, lastCurrentAngle, currentAngle, thisAngle)
        .toStdString();
}

}  // namespace sx
