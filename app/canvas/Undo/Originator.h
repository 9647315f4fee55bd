#pragma once
// Makes undo snapshots of objects and turns them back into the objects'
// earlier states.
//
// Rules:
// - On the page on show, a restore runs drawing commands on the object's
//   layer; every command runs at once, so a restore has finished when
//   restoreMemento returns. Its completion gets flag kLayerInserted (0) with
//   a layer just inserted and kRestoreFinished (1) with the target layer when
//   the last command has run. A restore that cannot be made (no target layer
//   for a change that needs one, a note-ink change whose target is no note
//   ink, a state it does not know) changes nothing, is logged, and calls no
//   completion.
// - On another page a restore only builds the model (restoreMementoToDrawingModel);
//   putting it in that page's list is left to the undo stack.
// - Stored strokes are never changed in place: a restore that recolours
//   strokes puts recoloured copies in the model.
// - Ink layers are made with the stroke service handed in and the pen in
//   force (InkStyle::penInForce()). Text layers are made by the factory set
//   with setTextLayerFactory; until one is set, text rectangles cannot be
//   shown, and the log says so when one is asked for.
//
// Main thread only.

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

#include "app/canvas/Layers/SXCommonShapeLayer.h"
#include "app/canvas/ScreenWindowDrawingModel.h"
#include "app/canvas/StrokeDrawingService.h"
#include "app/canvas/Undo/Memento.h"

namespace sx {

class SXImageInkShapeLayer;

class Originator {
public:
    // flag 0 inserted, 1 finished
    using Completion =
        std::function<void(int flag, const std::shared_ptr<SXCommonShapeLayer>& layer)>;
    using TextLayerFactory = std::function<std::shared_ptr<SXCommonShapeLayer>(
        const std::shared_ptr<ScreenWindowDrawingModel>& model)>;
    static constexpr int kLayerInserted = 0;
    static constexpr int kRestoreFinished = 1;

    // `service` feeds the ink layers a restore makes; it must outlive them.
    explicit Originator(StrokeDrawingService& service);

    MementoState state = MementoState::None;  // of the memento being made or restored
    void setMementoState(MementoState state);

    // The model's memento with this originator's state.
    std::shared_ptr<Memento> saveMementoFromScreenWindowDrawingModel(
        const ScreenWindowDrawingModel& model);

    // Restores an object of the page on show (see the rules above):
    //   1 added            the target layer is removed
    //   2 removed          the snapshot's model is shown again; only the
    //                      insertion (flag 0, the new layer) is reported
    //   3 moved, resized   the outline goes back to lastEdgePoints, refitted
    //   4 rotated          turned back to lastCurrentAngle
    //   5 re-ordered       moved back to lastLayerIndex
    //   6 text             lastDisplayString shown again (text hook)
    //   7, 9 strokes       the strokes before the change, drawn with bgImage
    //   8 colour, width    lastPenSize and lastPenColor
    //   10 note ink        lastPenSize and lastPenColor, the note re-rendered
    void restoreMemento(const Memento& m, const std::shared_ptr<SXCommonShapeLayer>& targetLayer,
                        QWidget* superView, const QImage& bgImage, const Completion& completion);
    // The model of an object of a page not on show, as it was before the
    // change: 3 the outline back to lastEdgePoints; 4 currentAngle back to
    // lastCurrentAngle (thisAngle 0); 5 curLayerIndex back to lastLayerIndex;
    // 6 displayString back to lastDisplayString; 7 and 9 the strokes back to
    // lastStrokeModels; 8 and 10 penSize and penColor back to lastPenSize and
    // lastPenColor (note-ink strokes take them, as copies); 1 and 2 as they are.
    std::shared_ptr<ScreenWindowDrawingModel> restoreMementoToDrawingModel(const Memento& m);

    // Makes and shows the layer of a stored model in the board view: the
    // layer of its kind, hosted by `superView`, inserted (flag 0), turned to
    // its angle and fitted, or for ink drawn with `bgImage` (flag 1 once
    // done). Nothing for no model; a kind without a layer is logged.
    static void doForAddForScreenModel(const std::shared_ptr<ScreenWindowDrawingModel>& model,
                                       const QImage& bgImage, QWidget* superView,
                                       StrokeDrawingService& service, const Completion& completion);
    // The same for a text rectangle (kind 2): made by the text-layer factory,
    // inserted, turned, fitted, its font fitted to its frame and its text set.
    static void doForTextRetangleForScreenModel(
        const std::shared_ptr<ScreenWindowDrawingModel>& model, QWidget* superView,
        const Completion& completion);

    // Where text layers come from; none (the default) leaves text rectangles
    // unshown.
    static void setTextLayerFactory(TextLayerFactory factory);

private:
    void restoreNoteInk(const Memento& m, const std::shared_ptr<SXImageInkShapeLayer>& noteInk,
                        QWidget* superView, const Completion& completion);

    StrokeDrawingService& service_;  // not owned
};

}  // namespace sx
