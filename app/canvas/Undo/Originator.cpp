/*
 * Turns models into snapshots and undone snapshots back into visible objects or stored models. For
 * the page on show, restoreMemento puts the earlier values into the live layer's model and then
 * runs the drawing command that makes the layer follow; a removed object is built anew by
 * doForAddForScreenModel. For another page, restoreMementoToDrawingModel changes only a fresh
 * model and touches no layer. Restores report through a completion with a flag and the layer, and
 * stay silent when nothing could be restored.
 */
#include "app/canvas/Undo/Originator.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/canvas/InkStyle.h"
#include "app/canvas/Layers/SXHandwritingShaperLayer.h"
#include "app/canvas/Layers/SXImageInkShapeLayer.h"
#include "app/canvas/Layers/ShapeLayerFactory.h"
#include "app/canvas/SXToolController+BoardUnits.h"
#include "app/canvas/Undo/DrawCommand.h"
#include "app/canvas/Undo/DrawCommandController.h"
#include "platform/layers/LayerHostWidget.h"

namespace sx {
namespace {

// Stored angles are reduced by this, keeping the dividend's sign.
constexpr double kTwoPi = 6.283185307179586;

using Units = SXToolControllerBoardUnits;

// Note ink is rendered this far in from every edge of its object.
constexpr double kNoteInkInset = 10;

// Kept in a function-local static, so one factory serves every Originator and exists from its
// first use. It is empty until setTextLayerFactory is called, and until then text objects cannot
// be shown.
Originator::TextLayerFactory& textLayerFactory() {
    static Originator::TextLayerFactory factory;
    return factory;
}

void run(const std::shared_ptr<DrawCommand>& command) {
    DrawCommandController::sharedCommadController().saveAndRunCommand(command);
}

uint64_t stateValue(MementoState state) {
    return static_cast<uint64_t>(state);
}

}  // namespace

Originator::Originator(StrokeDrawingService& service) : service_(service) {}

void Originator::setMementoState(MementoState newState) {
    state = newState;
}

void Originator::setTextLayerFactory(TextLayerFactory factory) {
    textLayerFactory() = std::move(factory);
}

std::shared_ptr<Memento> Originator::saveMementoFromScreenWindowDrawingModel(
    const ScreenWindowDrawingModel& model) {
    auto m = Memento::menento(model);
    // The stamp is whatever state was set last, and a restore sets it too, so setMementoState must
    // come right before each save.
    m->state = state;
    return m;
}

// ---- The page on show -------------------------------------------------------------

void Originator::restoreMemento(const Memento& m,
                                const std::shared_ptr<SXCommonShapeLayer>& targetLayer,
                                QWidget* superView, const QImage& bgImage,
                                const Completion& completion) {
    state = m.state;
    // Captures by value, so the callback holds its own reference to the layer even after a command
    // has taken it off the page.
    const auto finished = [completion, targetLayer] {
        if (completion) completion(kRestoreFinished, targetLayer);
    };
    // Handled before the check for a live model, because a removed object has no layer on the
    // page; everything needed comes from the snapshot.
    if (m.state == MementoState::Removed) {
        // Showing a model reports twice, at insertion and when drawn. Only the insertion is passed
        // on, so the caller hears of the restored layer once.
        doForAddForScreenModel(
            m.screenWindowDrawingModel(), bgImage, superView, service_,
            [completion](int flag, const std::shared_ptr<SXCommonShapeLayer>& l) {
                if (flag == kLayerInserted && completion) completion(flag, l);
            });
        return;
    }
    const auto& model = targetLayer ? targetLayer->drawingModel() : nullptr;
    if (!model) {
        qWarning(
            "Originator: the object of an undone change (state %llu) is no longer on its "
            "page; nothing was restored",
            static_cast<unsigned long long>(stateValue(m.state)));
        // The completion is not called here, which leaves the controller's restored layer null.
        return;
    }
    switch (m.state) {
        case MementoState::Added:
            run(RemoveLayerCommand::commadForCommonShapeLayer(targetLayer, finished));
            break;
        case MementoState::MovedOrResized:
            // The model has to hold the earlier outline before the command runs, since the command
            // is given only the layer. The other cases keep the same order.
            model->edgePoints = m.lastEdgePoints;
            run(LayerUpdateFrameCommand::commadForCommonShapeLayer(targetLayer, finished));
            break;
        case MementoState::Rotated: {
            // thisAngle is the turn from the live angle back to the earlier one, not the angle
            // itself: from 2.0 back to 0.5 it is -1.5. fmod keeps the sign, so the direction
            // survives, and a difference of 7 becomes about 0.717.
            model->thisAngle = std::fmod(m.lastCurrentAngle - model->currentAngle, kTwoPi);
            run(RotateCommand::commadForCommonShapeLayer(targetLayer, finished));
            break;
        }
        case MementoState::ReOrdered:
            model->curLayerIndex = m.lastLayerIndex;
            run(ReOrderCommand::commadForCommonShapeLayer(targetLayer, finished));
            break;
        case MementoState::TextChanged:
            // Both texts get the earlier value, so the model no longer holds the undone text in
            // either field.
            model->displayString = m.lastDisplayString;
            model->lastDisplayString = m.lastDisplayString;
            run(TextChangeDrawCommand::commadForCommonShapeLayer(targetLayer, finished));
            break;
        case MementoState::StrokesChanged:
        case MementoState::AreaErased: {
            // The sublayers drawn live learn their strokes while layer and
            // model are still in line, so the redraw below touches only what
            // the undo changes.
            if (auto* ink = dynamic_cast<SXHandwritingShaperLayer*>(targetLayer.get()))
                ink->adoptStrokeModels();
            // Compares the live stroke count with the snapshot's count after the change. Normally
            // they are equal and the earlier list is taken: a change from 4 to 5 strokes goes back
            // to 4, one from 5 to 3 goes back to 5. Only when the live model has fewer strokes
            // than the snapshot does the snapshot's later list come back.
            const bool shrink = model->strokeModels.size() >= m.strokeModels.size();
            model->strokeModels = shrink ? m.lastStrokeModels : m.strokeModels;
            auto draw = HandwritingDrawCommand::commadForCommonShapeLayer(targetLayer, finished);
            draw->completedDraw = true;
            // An area erase keeps the background too: without it the undo
            // would also empty what earlier erasers of the object uncovered.
            draw->bgImage = bgImage;
            run(draw);
            break;
        }
        case MementoState::ColorOrWidthChanged:
            model->penSize = m.lastPenSize;
            model->penColor = m.lastPenColor;
            run(ChangeColorAndPenSizeCommand::commadForCommonShapeLayer(targetLayer, finished));
            break;
        case MementoState::NoteInkColorOrWidth:
            // Note ink shows a rendered picture of its strokes, so new pen values alone would not
            // change what is seen; the picture has to be made again. restoreNoteInk calls the
            // completion itself.
            if (auto noteInk = std::dynamic_pointer_cast<SXImageInkShapeLayer>(targetLayer)) {
                restoreNoteInk(m, noteInk, superView, completion);
            } else {
                qWarning(
                    "Originator: the note-ink colour or width of an undone change was not "
                    "restored: its object is no note ink");
            }
            break;
        // Page insertions and deletions do not get this far from the controller, which leaves them
        // to its completion.
        default:
            qWarning("Originator: an undone change of unknown state %llu was not restored",
                     static_cast<unsigned long long>(stateValue(m.state)));
            break;
    }
}

void Originator::restoreNoteInk(const Memento& m,
                                const std::shared_ptr<SXImageInkShapeLayer>& noteInk,
                                QWidget* superView, const Completion& completion) {
    const auto& noteModel = noteInk->drawingModel();
    auto* board = qobject_cast<LayerHostWidget*>(superView);
    // Without a board widget the content layer around the note serves as the board. With neither
    // there is no area to render in, and the note is left as it was.
    const LayerPtr boardLayer = board ? board->rootLayer() : contentLayerOf(*noteInk);
    if (!noteModel || !boardLayer) {
        qWarning(
            "Originator: the note ink of an undone change was not rendered again: it has "
            "no board");
        return;
    }
    // The strokes are rendered by an ink layer of their own, in a view that
    // never shows, over the board's whole area so that its coordinates are
    // the board's; the view goes with this scope.
    LayerHostWidget scratch(superView);
    scratch.hide();
    const Rect area = boardLayer->bounds();
    scratch.setGeometry(superView ? superView->rect()
                                  : QRect(0, 0, qRound(area.width()), qRound(area.height())));
    scratch.setRootLayer(std::make_shared<Layer>());

    // The temporary ink object covers the note's frame, given by two opposite corners: a frame
    // with x from 10 to 110 and y from 20 to 80 yields (10, 80) and (110, 20).
    const Rect frame = noteInk->frame();
    auto inkModel = ScreenWindowDrawingModel::drawingModelFromFirstPoint(
        {frame.minX(), frame.maxY()}, {frame.maxX(), frame.minY()}, DrawingObjectType::Handwriting,
        QImage(), false, 0);
    inkModel->penColor = m.lastPenColor;
    inkModel->penSize = m.lastPenSize;
    // The snapshot's strokes are drawn with the earlier pen, so the result does not depend on the
    // colour or width the note has now.
    inkModel->strokeModels = strokesWithPen(m.strokeModels, m.lastPenColor, m.lastPenSize);
    auto ink = SXHandwritingShaperLayer::shapeLayerForDrawingModel(inkModel, service_,
                                                                   InkStyle::penInForce());
    ink->setSuperContentView(&scratch);
    // The ink layer joins the scratch view and gets its frame first, because the fitting of the
    // strokes below is handed this layer.
    run(AddLayerCommand::commadForCommonShapeLayer(ink));
    run(LayerUpdateFrameCommand::commadForCommonShapeLayer(ink));

    // Board proportions as at insertion, scaled by how much the object has
    // been resized since; an object without a size at insertion keeps them.
    const Rect now = noteModel->coverFrameBetweenPoins();
    // A note inserted at 200 by 100 and now 300 by 50 gives sx 1.5 and sy 0.5, and the inset of 10
    // becomes 15 across and 5 down. The test for a size above zero keeps the division from
    // yielding infinity or NaN.
    const Rect atInsertion = noteModel->coverFrameBetweenInitPoins();
    const double sx = atInsertion.width() > 0 ? now.width() / atInsertion.width() : 1;
    const double sy = atInsertion.height() > 0 ? now.height() / atInsertion.height() : 1;
    // Half the board in each direction, from its origin: a board of 1000 by 600 gives 500 by 300.
    const Rect from(0, 0, area.width() / 2, area.height() / 2);
    inkModel->strokeModels = Units::scaleStrokeModels(
        Units::fetchCurStrokeModels(inkModel->strokeModels, *boardLayer, from, *ink,
                                    StrokeEdgeInsets::all(kNoteInkInset), {}),
        sx, sy, {kNoteInkInset * sx, kNoteInkInset * sy});
    // The strokes were replaced after the layer was set up, so it has to be drawn once more before
    // the picture is taken.
    auto draw = HandwritingDrawCommand::commadForCommonShapeLayer(ink);
    draw->completedDraw = true;
    run(draw);

    // Only the ink goes into the picture, not the layer's buttons.
    ink->unSelected();
    const QImage image = ink->imageFromLayer();
    // The picture must be taken before this, while the layer is still in the scratch view.
    ink->removeFromSuperlayer();
    // Model and layer both get the new picture: the layer shows it, and the next snapshot saves it
    // from the model.
    noteModel->contentImage = image;
    noteInk->setContents(image);
    noteModel->penColor = inkModel->penColor;
    noteModel->penSize = inkModel->penSize;
    // The note keeps the positions of its own strokes and only their pen changes; the strokes
    // fitted above served the picture alone.
    noteModel->strokeModels =
        strokesWithPen(noteModel->strokeModels, noteModel->penColor, noteModel->penSize);
    if (completion) completion(kRestoreFinished, noteInk);
}

// ---- Another page ----------------------------------------------------------------------

std::shared_ptr<ScreenWindowDrawingModel> Originator::restoreMementoToDrawingModel(
    const Memento& m) {
    // Builds a model from the snapshot, which holds the object as it was after the change, and
    // then puts back just the values that the change touched. No layer exists for this page, so no
    // command runs.
    state = m.state;
    auto model = m.screenWindowDrawingModel();
    switch (m.state) {
        case MementoState::MovedOrResized:
            model->edgePoints = m.lastEdgePoints;
            break;
        case MementoState::Rotated:
            // Page display turns a stored object by its currentAngle, so the
            // rotation is taken back there.
            model->currentAngle = m.lastCurrentAngle;
            // The whole earlier angle is already in currentAngle, so no turn may be left over
            // here. The live restore does the opposite and puts the difference into thisAngle.
            model->thisAngle = 0;
            break;
        case MementoState::ReOrdered:
            model->curLayerIndex = m.lastLayerIndex;
            break;
        case MementoState::TextChanged:
            model->displayString = m.lastDisplayString;
            break;
        case MementoState::StrokesChanged:
        case MementoState::AreaErased:
            // No counts are compared here as on the page on show: the rebuilt model starts from
            // the snapshot itself, so the earlier list is the one to take.
            model->strokeModels = m.lastStrokeModels;
            break;
        case MementoState::ColorOrWidthChanged:
        case MementoState::NoteInkColorOrWidth:
            model->penSize = m.lastPenSize;
            model->penColor = m.lastPenColor;
            // The strokes of note ink are given the earlier pen as well, so that they agree with
            // the model's own pen fields.
            if (model->drawingObjectType == DrawingObjectType::NoteInk)
                model->strokeModels =
                    strokesWithPen(model->strokeModels, m.lastPenColor, m.lastPenSize);
            break;
        // Added and removed objects need no value put back; the controller takes the model out of
        // the page's list or inserts it.
        default:
            break;
    }
    return model;
}

// ---- Showing a stored model --------------------------------------------------------------

void Originator::doForAddForScreenModel(const std::shared_ptr<ScreenWindowDrawingModel>& model,
                                        const QImage& bgImage, QWidget* superView,
                                        StrokeDrawingService& service,
                                        const Completion& completion) {
    // A model that can be shown is reported twice, with kLayerInserted once its layer is in place
    // and with kRestoreFinished after the last command. A null model or one without a layer is not
    // reported at all.
    if (!model) return;
    std::shared_ptr<SXCommonShapeLayer> layer;
    switch (model->drawingObjectType) {
        case DrawingObjectType::Handwriting:
            layer = SXHandwritingShaperLayer::shapeLayerForDrawingModel(model, service,
                                                                        InkStyle::penInForce());
            break;
        case DrawingObjectType::Text:
            // Text takes a path of its own, because its layer comes from the registered factory
            // and its font has to be fitted to the frame.
            doForTextRetangleForScreenModel(model, superView, completion);
            return;
        default:
            layer = shapeLayerForObjectModel(model);
            break;
    }
    if (!layer) {
        qWarning("Originator: an object of kind %llu cannot be shown",
                 static_cast<unsigned long long>(model->drawingObjectType));
        return;
    }
    // The view has to be set before the layer is added, since the command receives the layer and
    // no view. The layer is also in place before any drawing command below.
    layer->setSuperContentView(superView);
    run(AddLayerCommand::commadForCommonShapeLayer(layer, [completion, layer] {
        if (completion) completion(kLayerInserted, layer);
    }));
    const auto done = [completion, layer] {
        if (completion) completion(kRestoreFinished, layer);
    };
    // Ink is drawn from its strokes and finishes here, so the turn and the frame update below do
    // not apply to it.
    if (model->drawingObjectType == DrawingObjectType::Handwriting) {
        auto draw = HandwritingDrawCommand::commadForCommonShapeLayer(layer, done);
        draw->bgImage = bgImage;
        draw->completedDraw = true;
        run(draw);
        return;
    }
    if (model->currentAngle != 0) {
        // A fresh layer has not been turned yet, so the whole stored angle is applied at once: 7
        // becomes about 0.717, and -7 becomes -0.717. isSetAngle marks this turn, unlike the undo
        // of a rotation, where thisAngle is a difference.
        model->thisAngle = std::fmod(model->currentAngle, kTwoPi);
        auto rotate = RotateCommand::commadForCommonShapeLayer(layer, [] {});
        rotate->isSetAngle = true;
        run(rotate);
    }
    // The finish is reported by the last command and the turn gets an empty callback, so the
    // caller hears it once, after both.
    run(LayerUpdateFrameCommand::commadForCommonShapeLayer(layer, done));
}

void Originator::doForTextRetangleForScreenModel(
    const std::shared_ptr<ScreenWindowDrawingModel>& model, QWidget* superView,
    const Completion& completion) {
    if (!model || model->drawingObjectType != DrawingObjectType::Text) return;
    const TextLayerFactory& factory = textLayerFactory();
    // The factory is tested first because calling an empty std::function throws; with none, or
    // with one that returns null, the warning below is the only result.
    std::shared_ptr<SXCommonShapeLayer> layer = factory ? factory(model) : nullptr;
    if (!layer) {
        qWarning(
            "Originator: a text rectangle cannot be shown: there is no text layer to show "
            "it with");
        return;
    }
    layer->setSuperContentView(superView);
    run(AddLayerCommand::commadForCommonShapeLayer(layer, [completion, layer] {
        if (completion) completion(kLayerInserted, layer);
    }));
    if (model->currentAngle != 0) {
        model->thisAngle = std::fmod(model->currentAngle, kTwoPi);
        auto rotate = RotateCommand::commadForCommonShapeLayer(layer, [] {});
        rotate->isSetAngle = true;
        run(rotate);
    }
    run(LayerUpdateFrameCommand::commadForCommonShapeLayer(layer));
    // The order matters: the font size is fitted to the frame, so the frame comes first, and the
    // text is drawn last to use that size. The finish is therefore reported by the text command.
    layer->updateFontSizeByFrame();
    run(TextChangeDrawCommand::commadForCommonShapeLayer(layer, [completion, layer] {
        if (completion) completion(kRestoreFinished, layer);
    }));
}

}  // namespace sx
