/*
 * Gathers pen points into strokes with one pressure for each point, and turns the kept strokes
 * into a PNG that carries their JSON. Pen down and move feed the base class and pressures_ in
 * step; pen up lets the base class decide whether the stroke is kept and, if so, joins the
 * pressures to it in strokeModels_. Making the picture maps copies of those strokes onto a hidden
 * view, runs the drawing commands on an ink layer and renders it. None of the reading methods
 * changes the kept strokes.
 */
#include "app/notes/PostItNoteDrawingService/PostItNoteDrawingService.h"

#include <QBuffer>
#include <QtGlobal>

#include <cmath>
#include <memory>

#include "app/canvas/DrawingObjectType.h"
#include "app/canvas/InkStyle.h"
#include "app/canvas/Layers/SXHandwritingShaperLayer.h"
#include "app/canvas/ScreenWindowDrawingModel.h"
#include "app/canvas/Undo/DrawCommand.h"
#include "app/canvas/Undo/DrawCommandController.h"
#include "app/foundation/Extension/Image+ExifMetadata.h"
#include "app/foundation/PreferenceController.h"
#include "platform/layers/Layer.h"
#include "platform/layers/LayerHostWidget.h"

namespace sx {

namespace {

using Units = SXToolControllerBoardUnits;

void run(const std::shared_ptr<DrawCommand>& command) {
    DrawCommandController::sharedCommadController().saveAndRunCommand(command);
}

}  // namespace

PostItNoteDrawingService& PostItNoteDrawingService::sharedPostItNoteDrawingService() {
    static PostItNoteDrawingService service;
    return service;
}

// Each point handed to the base class gets one entry in pressures_, so both lists stay the same
// length. The list is not emptied here: pen up or resetStrokeModels() does that.
void PostItNoteDrawingService::addMouseDownPoint(Point point, double pressure) {
    StrokeDrawingService::addMouseDownPoint(point);
    pressures_.push_back(pressure);
}

void PostItNoteDrawingService::addMouseMovePoint(Point point, double pressure) {
    const Point last = lastPoint();
    // With the last kept stroke ending at (1000, 1000), a move to (1060, 1040) sums to exactly 100
    // and is dropped, while (1060, 1041) is taken. The test stands before both additions, so a
    // point and its pressure are dropped together.
    if (std::abs(point.x - last.x) + std::abs(point.y - last.y) <= kMinimumMoveDistance) return;
    StrokeDrawingService::addMouseMovePoint(point);
    pressures_.push_back(pressure);
}

void PostItNoteDrawingService::addMouseUpPoint(Point point, double, const Completion&) {
    std::vector<double> pressures;
    // The member is emptied before the base class decides, so a dropped stroke leaves no pressures
    // behind. The callback holds the local list by reference and therefore has to run before the
    // base call returns.
    pressures.swap(pressures_);
    StrokeDrawingService::addMouseUpPoint(point,
                                          [this, &pressures](std::shared_ptr<StrokeModel> stroke) {
                                              stroke->smoothDraw = false;
                                              stroke->isErase = false;
                                              stroke->pressures = std::move(pressures);
                                              strokeModels_.push_back(std::move(stroke));
                                          });
}

Point PostItNoteDrawingService::lastPoint() const {
    if (strokeModels_.empty() || strokeModels_.back()->strokePoints.empty()) return {};
    return strokeModels_.back()->strokePoints.back();
}

void PostItNoteDrawingService::resetStrokeModels() {
    // This also puts lastPoint() back to the zero point, from which the next moves are measured.
    strokeModels_.clear();
    pressures_.clear();
}

std::optional<std::string> PostItNoteDrawingService::strokeJsonString() const {
    return stickyNoteJsonForStrokeModels(strokeModels_);
}

Rect PostItNoteDrawingService::estimateQ9BoardStrokeFrameFromSuperView(
    const Rect& superViewBounds, const StrokeEdgeInsets& edgeInset) const {
    return Units::estimateStrokeFrameFromStrokeModels(strokeModels_, superViewBounds, edgeInset);
}

StrokeModelList PostItNoteDrawingService::fetchCurStrokeModelsFromLayer(const Layer& from,
                                                                        const Layer& to) const {
    return Units::fetchCurStrokeModels(strokeModels_, from, from.bounds(), to,
                                       StrokeEdgeInsets::all(kNoteInkInset), Point{});
}

// Each failure returns early and leaves strokeModels_ as it was, so the caller can try again with
// the same ink.
std::optional<QByteArray> PostItNoteDrawingService::notePictureData(Size stagingSize) {
    if (strokeModels_.empty()) {
        qWarning("note collector: there is no stroke to make a note picture of");
        return std::nullopt;
    }
    // The staging view never shows: the ink is laid out in it at the scale
    // the note picture takes, and only the ink layer is rendered.
    LayerHostWidget staging;
    staging.hide();
    // The widget needs whole pixels and gets at least 1 by 1, while the root layer below keeps the
    // exact size, by which the strokes are mapped.
    staging.resize(std::max(1, int(stagingSize.width)), std::max(1, int(stagingSize.height)));
    auto stagingRoot = std::make_shared<Layer>();
    stagingRoot->setFrame(Rect(0, 0, stagingSize.width, stagingSize.height));
    staging.setRootLayer(stagingRoot);

    // The frame already includes the margin: ink that maps to 80 by 30 gives 100 by 50. Two
    // opposite corners of it then serve as the model's first and last point.
    const Rect f = estimateQ9BoardStrokeFrameFromSuperView(stagingRoot->bounds(),
                                                           StrokeEdgeInsets::all(kNoteInkInset));
    auto model = ScreenWindowDrawingModel::drawingModelFromFirstPoint(
        {f.minX(), f.maxY()}, {f.maxX(), f.minY()}, DrawingObjectType::Handwriting, QImage(), false,
        0);
    // The colour is the preference at the time the picture is made, not when the strokes were
    // written.
    model->penColor = PreferenceController::orZero(PreferenceController::postItNotePenColor());
    auto ink =
        SXHandwritingShaperLayer::shapeLayerForDrawingModel(model, *this, InkStyle::penInForce());
    if (!ink) {
        qWarning("note collector: no ink layer could be made for the note picture");
        return std::nullopt;
    }
    ink->setSuperContentView(&staging);
    run(AddLayerCommand::commadForCommonShapeLayer(ink));
    run(LayerUpdateFrameCommand::commadForCommonShapeLayer(ink));
    // The strokes are converted into the ink layer's own coordinates, so the layer must have been
    // added and given its frame by the two commands before this.
    model->strokeModels = fetchCurStrokeModelsFromLayer(*stagingRoot, *ink);
    auto draw = HandwritingDrawCommand::commadForCommonShapeLayer(ink);
    // Set before the command runs, because it is carried out with the value it has then.
    draw->completedDraw = true;
    run(draw);

    ink->unSelected();
    const QImage image = ink->imageFromLayer();
    // Done before the null check, so that the layer is taken out whether or not an image came of
    // it.
    ink->removeFromSuperlayer();
    if (image.isNull()) {
        qWarning("note collector: the note picture came out empty");
        return std::nullopt;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        qWarning("note collector: the note picture could not be encoded as PNG");
        return std::nullopt;
    }
    // The text is made from the kept strokes in board units, not from the mapped copies given to
    // the model.
    const std::optional<std::string> json = strokeJsonString();
    if (!json) {
        qWarning("note collector: the strokes could not be written as JSON for the picture");
        return std::nullopt;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(png.constData());
    // The span only views the bytes of png, which must stay unchanged until this call returns.
    const std::optional<Bytes> described =
        getAppendedDataForImageData(std::span(bytes, size_t(png.size())), *json);
    if (!described) {
        qWarning("note collector: the strokes could not be written into the note picture");
        return std::nullopt;
    }
    // This constructor copies the bytes, so the result outlives the local buffer.
    return QByteArray(reinterpret_cast<const char*>(described->data()),
                      qsizetype(described->size()));
}

}  // namespace sx
