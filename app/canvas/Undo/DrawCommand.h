#pragma once
// The changes the canvas makes to an object layer, each packaged as a
// command: insert, remove, re-order, refit to a new outline, rotate, recolour,
// new text, and ink drawn, erased or replayed. A command acts at once when
// run (DrawCommandController) and keeps nothing afterwards: it has no inverse.
// Undo works on snapshots instead (Memento), and turns one back into the
// object's earlier state by running commands on its layer (Originator).
//
// Rules every command follows:
// - It acts on its shapeLayer and that layer's drawing model; with no layer
//   it acts on nothing, and its completion still runs, so a chain of
//   commands built on completions always reaches its end.
// - The completion runs once, at the end of execute(), synchronously.
// - The content layer a command inserts into is the root layer of the board
//   view the layer is hosted by (its superContentView, a LayerHostWidget);
//   a layer without one is not inserted, and the log says so.
// - Text layers plug in through SXCommonShapeLayer's text hooks; other kinds
//   ignore text.
//
// Main thread only.

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/canvas/Layers/SXCommonShapeLayer.h"
#include "platform/layers/Layer.h"

namespace sx {

// The board's content layer: the root layer of the LayerHostWidget that is
// the layer's superContentView (null when none).
LayerPtr contentLayerOf(const SXCommonShapeLayer& layer);

class DrawCommand {
public:
    using Completion = std::function<void()>;

    virtual ~DrawCommand();

    std::shared_ptr<SXCommonShapeLayer> shapeLayer;
    Completion commandFinishCompletion;  // run at the end of execute when set

    // The base does nothing but finish.
    virtual void execute();

protected:
    // Runs the completion, when set.
    void finish();
};

// Inserts the layer into the content layer at its model's curLayerIndex, or
// on top when that index is at or beyond the number of sublayers; then places
// its buttons.
class AddLayerCommand : public DrawCommand {
public:
    static std::shared_ptr<AddLayerCommand> commadForCommonShapeLayer(
        std::shared_ptr<SXCommonShapeLayer> layer, DrawCommand::Completion completion = {});
    void execute() override;
};

// Takes the layer out of its superlayer.
class RemoveLayerCommand : public DrawCommand {
public:
    static std::shared_ptr<RemoveLayerCommand> commadForCommonShapeLayer(
        std::shared_ptr<SXCommonShapeLayer> layer, DrawCommand::Completion completion = {});
    void execute() override;
};

// Moves the layer among the content layer's sublayers. The title is compared
// with the localized texts of "MLS_MoveToTop", "MLS_MoveToBottom",
// "MLS_MoveUpOneLevel" and "MLS_MoveDownOneLevel" (the object menu's items);
// any other title, or none, moves the layer to its model's curLayerIndex.
// Up from the top stays on top, down from the bottom stays at the bottom.
class ReOrderCommand : public DrawCommand {
public:
    static std::shared_ptr<ReOrderCommand> commadForCommonShapeLayer(
        std::shared_ptr<SXCommonShapeLayer> layer, DrawCommand::Completion completion = {});
    void execute() override;

    std::string actionTitle;
};

// The layer shows its model's lastDisplayString (setContentText; only text
// layers show text).
class TextChangeDrawCommand : public DrawCommand {
public:
    static std::shared_ptr<TextChangeDrawCommand> commadForCommonShapeLayer(
        std::shared_ptr<SXCommonShapeLayer> layer, DrawCommand::Completion completion = {});
    void execute() override;
};

// Refits the layer to its model's outline (redraw), then places its buttons.
class LayerUpdateFrameCommand : public DrawCommand {
public:
    static std::shared_ptr<LayerUpdateFrameCommand> commadForCommonShapeLayer(
        std::shared_ptr<SXCommonShapeLayer> layer, DrawCommand::Completion completion = {});
    void execute() override;
};

// A text rectangle shows its model's displayString again (its layer takes
// colour and size from the model); any other object is stroked with the
// model's pen width and the colour of its pen-colour index.
class ChangeColorAndPenSizeCommand : public DrawCommand {
public:
    static std::shared_ptr<ChangeColorAndPenSizeCommand> commadForCommonShapeLayer(
        std::shared_ptr<SXCommonShapeLayer> layer, DrawCommand::Completion completion = {});
    void execute() override;
};

// Draws, erases or replays ink, by the first that applies:
// - completedDraw: the model's contentImage becomes bgImage (also when that
//   is null) and the layer shows the model's strokes. An ink layer whose
//   outline did not change is brought in line with its strokes in place
//   (SXHandwritingShaperLayer::syncStrokeLayersWithStrokeModels), so an undo
//   costs what changed; any other layer is redrawn whole.
// - on an ink layer only, removeStrokeIndex set: the whole-stroke eraser takes
//   that stroke from the model and its sublayer (nothing outside the strokes);
// - bgImage set, or transparentStroke: the live area eraser (the model's
//   contentImage becomes bgImage when there is one). The flag carries the
//   eraser when the board has no background picture to hand over, which is
//   always: without it an eraser stroke would be drawn as ink;
// - drawAddedStrokes: the strokes the model has beyond lastStrokeModels are
//   drawn on top;
// - otherwise the live pen draws the service's stroke in progress.
class HandwritingDrawCommand : public DrawCommand {
public:
    static constexpr int64_t kNoStrokeIndex = -1;

    static std::shared_ptr<HandwritingDrawCommand> commadForCommonShapeLayer(
        std::shared_ptr<SXCommonShapeLayer> layer, DrawCommand::Completion completion = {});
    void execute() override;

    bool completedDraw = false;
    int64_t removeStrokeIndex = kNoStrokeIndex;
    QImage bgImage;
    bool drawAddedStrokes = false;
    bool transparentStroke = false;
};

// Turns the layer. isSetAngle: to its model's currentAngle, absolutely (the
// model keeps the angle read back). Otherwise further by the model's
// thisAngle; the model's currentAngle becomes the layer's rotation and its
// outline is read back from the corner handles, in content coordinates.
class RotateCommand : public DrawCommand {
public:
    static std::shared_ptr<RotateCommand> commadForCommonShapeLayer(
        std::shared_ptr<SXCommonShapeLayer> layer, DrawCommand::Completion completion = {});
    void execute() override;

    bool isSetAngle = false;
};

}  // namespace sx
