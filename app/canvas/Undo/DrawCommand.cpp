/*
 * Applies single changes to a canvas object's layer. A factory fills in the layer and completion,
 * the caller sets options such as actionTitle or completedDraw on the returned command, and
 * execute then reads the layer's drawing model and pushes its values into the layer or moves the
 * layer within the board's root layer. The model is mostly input, but the ink and rotation
 * commands also write to it, so it must hold the wanted state before execute runs. Each execute
 * leaves through finish, even when it had nothing to act on.
 */
#include "app/canvas/Undo/DrawCommand.h"

#include <QDebug>

#include <algorithm>
#include <cstdint>

#include "app/canvas/Layers/SXHandwritingShaperLayer.h"
#include "app/foundation/Extension/String+Additions.h"
#include "platform/layers/LayerHostWidget.h"

namespace sx {
namespace {

// Shared by the factories: Command is default-constructed, so its options start at the values
// given in its class until the caller changes them.
template <class Command>
std::shared_ptr<Command> makeCommand(std::shared_ptr<SXCommonShapeLayer> layer,
                                     DrawCommand::Completion completion) {
    auto command = std::make_shared<Command>();
    command->shapeLayer = std::move(layer);
    command->commandFinishCompletion = std::move(completion);
    return command;
}

// The rotation handles are read back from: every corner of a rect-like
// object (handles 0, 2, 4, ...), every point of any other.
std::vector<Point> edgePointsFromHandles(const SXCommonShapeLayer& layer) {
    const auto& handles = layer.edgeShapeLayers();
    // Rect-like objects carry a handle between neighbouring corners too, so the odd indexes are
    // skipped: eight handles give the four points 0, 2, 4 and 6.
    const size_t step = layer.isRectLike() ? 2 : 1;
    // A handle is placed with its origin half its side below and left of
    // the point it marks.
    const double half = SXPointShapeLayer::kSide / 2;
    std::vector<Point> points;
    for (size_t i = 0; i < handles.size(); i += step) {
        const Point at = handles[i]->position();
        // Undoes the placement offset in the layer's own coordinates before converting. If kSide
        // were 10, a handle at (15, 25) would mark (20, 30), and that point is what gets
        // converted.
        points.push_back(layer.pointToContentLayer({at.x + half, at.y + half}));
    }
    return points;
}

}  // namespace

LayerPtr contentLayerOf(const SXCommonShapeLayer& layer) {
    // qobject_cast gives null both for a null view and for a view of another class, so either case
    // ends in a null content layer.
    const auto* board = qobject_cast<const LayerHostWidget*>(layer.superContentView());
    return board ? board->rootLayer() : nullptr;
}

// ---- Base --------------------------------------------------------------------------

DrawCommand::~DrawCommand() = default;

// Overrides do not call this version; they do their own work and call finish themselves, which is
// what keeps the completion to one run.
void DrawCommand::execute() {
    finish();
}

void DrawCommand::finish() {
    // Calling an empty std::function throws, and the completion is optional in the factories,
    // hence the test.
    if (commandFinishCompletion) commandFinishCompletion();
}

// ---- Insert and remove ------------------------------------------------------------

std::shared_ptr<AddLayerCommand> AddLayerCommand::commadForCommonShapeLayer(
    std::shared_ptr<SXCommonShapeLayer> layer, DrawCommand::Completion completion) {
    return makeCommand<AddLayerCommand>(std::move(layer), std::move(completion));
}

void AddLayerCommand::execute() {
    if (shapeLayer) {
        if (const LayerPtr content = contentLayerOf(*shapeLayer)) {
            const auto& model = shapeLayer->drawingModel();
            const size_t count = content->sublayers().size();
            // A layer without a model takes kNotFoundIndex through the same range test below. With
            // three sublayers, indexes 0 to 2 insert and 3 or more goes on top.
            const uint64_t index = model ? model->curLayerIndex : kNotFoundIndex;
            if (index < count) {
                content->insertSublayer(shapeLayer, static_cast<size_t>(index));
            } else {
                content->addSublayer(shapeLayer);
            }
            shapeLayer->updateChildrenLayerFrame();
        } else {
            qWarning(
                "AddLayerCommand: an object layer without a board view to show it in was "
                "not added");
        }
    }
    finish();
}

std::shared_ptr<RemoveLayerCommand> RemoveLayerCommand::commadForCommonShapeLayer(
    std::shared_ptr<SXCommonShapeLayer> layer, DrawCommand::Completion completion) {
    return makeCommand<RemoveLayerCommand>(std::move(layer), std::move(completion));
}

void RemoveLayerCommand::execute() {
    // The command's own shared_ptr keeps the layer alive once the superlayer lets go of it.
    if (shapeLayer) shapeLayer->removeFromSuperlayer();
    finish();
}

// ---- Order --------------------------------------------------------------------------

std::shared_ptr<ReOrderCommand> ReOrderCommand::commadForCommonShapeLayer(
    std::shared_ptr<SXCommonShapeLayer> layer, DrawCommand::Completion completion) {
    return makeCommand<ReOrderCommand>(std::move(layer), std::move(completion));
}

void ReOrderCommand::execute() {
    const LayerPtr content = shapeLayer ? contentLayerOf(*shapeLayer) : nullptr;
    if (!content) {
        finish();
        return;
    }
    // Its index among the content layer's sublayers; kAbsent when it is not one.
    constexpr size_t kAbsent = SIZE_MAX;
    // Read before any removal, because the index is lost once the layer is taken out. Checking the
    // superlayer first means a layer hosted elsewhere counts as absent, and the one-level moves
    // then leave it where it is.
    const size_t was = shapeLayer->superlayer() == content
                           ? content->indexOfSublayer(*shapeLayer).value_or(kAbsent)
                           : kAbsent;
    if (actionTitle == localized("MLS_MoveToTop")) {
        shapeLayer->removeFromSuperlayer();
        content->addSublayer(shapeLayer);
    } else if (actionTitle == localized("MLS_MoveToBottom")) {
        shapeLayer->removeFromSuperlayer();
        content->insertSublayer(shapeLayer, 0);
    } else if (actionTitle == localized("MLS_MoveUpOneLevel")) {
        if (was != kAbsent) {
            shapeLayer->removeFromSuperlayer();
            const size_t i = was;
            // The size is taken after the removal. In A, B, C, moving A (was 0) leaves two, so it
            // goes in at 1: B, A, C. Moving B (was 1) gives 2, which is not below 2, so it is
            // appended; C from the top is appended as well.
            if (i + 1 < content->sublayers().size()) {
                content->insertSublayer(shapeLayer, i + 1);
            } else {
                content->addSublayer(shapeLayer);
            }
        }
    } else if (actionTitle == localized("MLS_MoveDownOneLevel")) {
        if (was != kAbsent) {
            shapeLayer->removeFromSuperlayer();
            // The test for 0 stops the unsigned subtraction from wrapping round. In A, B, C,
            // moving C (was 2) inserts it at 1: A, C, B.
            content->insertSublayer(shapeLayer, was == 0 ? 0 : was - 1);
        }
    } else {
        const auto& model = shapeLayer->drawingModel();
        const uint64_t i = model ? model->curLayerIndex : kNotFoundIndex;
        // Counted while the layer may still be among the sublayers, unlike the move up. In A, B,
        // C, sending A to index 2 passes the test against 3 and inserts at 2 into the remaining B,
        // C, so the index can equal the number left.
        const size_t n = content->sublayers().size();
        shapeLayer->removeFromSuperlayer();
        if (i < n) {
            content->insertSublayer(shapeLayer, static_cast<size_t>(i));
        } else {
            content->addSublayer(shapeLayer);
        }
    }
    finish();
}

// ---- Text, outline, pen --------------------------------------------------------------

std::shared_ptr<TextChangeDrawCommand> TextChangeDrawCommand::commadForCommonShapeLayer(
    std::shared_ptr<SXCommonShapeLayer> layer, DrawCommand::Completion completion) {
    return makeCommand<TextChangeDrawCommand>(std::move(layer), std::move(completion));
}

void TextChangeDrawCommand::execute() {
    if (shapeLayer && shapeLayer->drawingModel())
        shapeLayer->setContentText(shapeLayer->drawingModel()->lastDisplayString);
    finish();
}

std::shared_ptr<LayerUpdateFrameCommand> LayerUpdateFrameCommand::commadForCommonShapeLayer(
    std::shared_ptr<SXCommonShapeLayer> layer, DrawCommand::Completion completion) {
    return makeCommand<LayerUpdateFrameCommand>(std::move(layer), std::move(completion));
}

void LayerUpdateFrameCommand::execute() {
    if (shapeLayer) {
        shapeLayer->redraw();
        shapeLayer->updateChildrenLayerFrame();
    }
    finish();
}

std::shared_ptr<ChangeColorAndPenSizeCommand>
ChangeColorAndPenSizeCommand::commadForCommonShapeLayer(std::shared_ptr<SXCommonShapeLayer> layer,
                                                        DrawCommand::Completion completion) {
    return makeCommand<ChangeColorAndPenSizeCommand>(std::move(layer), std::move(completion));
}

void ChangeColorAndPenSizeCommand::execute() {
    if (shapeLayer && shapeLayer->drawingModel()) {
        const ScreenWindowDrawingModel& model = *shapeLayer->drawingModel();
        // The model's type decides here, not the layer's class. Pen width and colour index are not
        // applied directly to a text object.
        if (model.drawingObjectType == DrawingObjectType::Text) {
            shapeLayer->setContentText(model.displayString);
        } else {
            shapeLayer->setLineWidth(model.penSize);
            shapeLayer->setStrokeColor(SXCommonShapeLayer::colorForPenColor(model.penColor));
        }
    }
    finish();
}

// ---- Ink ----------------------------------------------------------------------------

std::shared_ptr<HandwritingDrawCommand> HandwritingDrawCommand::commadForCommonShapeLayer(
    std::shared_ptr<SXCommonShapeLayer> layer, DrawCommand::Completion completion) {
    return makeCommand<HandwritingDrawCommand>(std::move(layer), std::move(completion));
}

void HandwritingDrawCommand::execute() {
    // The conditional yields a temporary whose life this reference extends to the end of the
    // function, so model can be tested even when there is no layer.
    const auto& model = shapeLayer ? shapeLayer->drawingModel() : nullptr;
    // Null when there is no layer or it is of another class; the live branches below then do
    // nothing.
    auto* ink = dynamic_cast<SXHandwritingShaperLayer*>(shapeLayer.get());
    if (!shapeLayer) {
        // Nothing to draw on.
    } else if (completedDraw) {
        // Set before the layer is refreshed, so the refresh finds the new picture in the model. A
        // layer without a model skips this but is still redrawn.
        if (model) model->contentImage = bgImage;
        if (ink && ink->drawingObjectType() == DrawingObjectType::Handwriting &&
            ink->outlineFitsModel()) {
            ink->syncStrokeLayersWithStrokeModels();
        } else {
            shapeLayer->redraw();
        }
    } else if (ink && model) {
        if (removeStrokeIndex != kNoStrokeIndex) {
            auto& strokes = model->strokeModels;
            // The sign is tested before the cast, since a negative index would turn into a huge
            // unsigned one. With four strokes, 0 to 3 are removed and 4 changes nothing.
            if (removeStrokeIndex >= 0 &&
                static_cast<uint64_t>(removeStrokeIndex) < strokes.size()) {
                // Layer and model are in line until this change: the
                // sublayers drawn live learn their strokes first.
                ink->adoptStrokeModels();
                strokes.erase(strokes.begin() + removeStrokeIndex);
                // The same index serves model and layer, which works only because both lists
                // matched before the erase.
                ink->removeStrokeAtIndex(removeStrokeIndex);
            }
        } else if (transparentStroke || !bgImage.isNull()) {
            // When only transparentStroke is set, the model keeps the picture it has.
            if (!bgImage.isNull()) model->contentImage = bgImage;
            ink->eraserByStrokePath();
        } else if (drawAddedStrokes) {
            // A non-null bgImage has already been taken by the branch above, so this clears the
            // model's picture.
            model->contentImage = bgImage;
            const size_t from = model->lastStrokeModels.size();
            // With three strokes in lastStrokeModels and five now, those at 3 and 4 are drawn. The
            // test also keeps the start iterator within the list when there are no more strokes
            // than before.
            if (model->strokeModels.size() > from) {
                ink->redrawAddedPenBezierPathFromStrokeModels(
                    StrokeModelList(model->strokeModels.begin() + static_cast<std::ptrdiff_t>(from),
                                    model->strokeModels.end()));
            }
        } else {
            ink->drawCurStrokePath();
        }
    }
    finish();
}

// ---- Rotation -------------------------------------------------------------------------

std::shared_ptr<RotateCommand> RotateCommand::commadForCommonShapeLayer(
    std::shared_ptr<SXCommonShapeLayer> layer, DrawCommand::Completion completion) {
    return makeCommand<RotateCommand>(std::move(layer), std::move(completion));
}

void RotateCommand::execute() {
    const auto& model = shapeLayer ? shapeLayer->drawingModel() : nullptr;
    if (model) {
        if (isSetAngle) {
            shapeLayer->setAngle(model->currentAngle);
        } else {
            // Relative turn: thisAngle is a step, so running the command twice turns the layer
            // twice, whereas the absolute branch can be repeated without further effect.
            shapeLayer->rotateToAngle(model->thisAngle);
            // Read back as the transform holds it, in single precision.
            model->currentAngle = static_cast<float>(shapeLayer->rotation());
            // A layer without handles (ink) keeps the outline it has.
            if (!shapeLayer->edgeShapeLayers().empty())
                model->setLayerEdgePoints(edgePointsFromHandles(*shapeLayer));
        }
    }
    finish();
}

}  // namespace sx
