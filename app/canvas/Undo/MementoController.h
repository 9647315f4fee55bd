#pragma once
// A board's undo stack: snapshots (Memento) of the objects its changes
// touched, newest last, grouped into user steps.
//
// Rules:
// - Steps. Every push outside a group is a user step of its own; pushes
//   between beginGroup() and endGroup() (nestable, counted) share one step,
//   however many there are. After an undo took a memento of step s,
//   nextMementosIsAtomic() answers whether the new top memento belongs to s
//   too: the caller then undoes again (one memento per turn of the main
//   loop), so a step always comes back whole. The continue flag a caller
//   passes is stored on the memento but chains nothing.
// - Bound. The stack holds at most kMaxSteps steps: when a push opens one
//   more, the whole oldest step leaves, with its files, and the log says so.
//   A group is never cut in two by the bound.
// - Files. A pushed model with a picture gets an undo image file of the
//   memento's own; the file goes when its memento leaves the stack (undone,
//   dropped by the bound, cleared, or the controller destroyed). A file that
//   cannot be written is logged and the memento is pushed without it.
// - "SX_NotificationKey_HasMementosCountCompletion" is posted on the default
//   centre, with no object, for a push onto an empty stack, before the
//   memento is on it.
// - Undo never jams. An undo takes the newest memento off the stack in
//   every case and calls its completion exactly once: with the layer the
//   restore reported on the page on show (null when it reported none: an
//   object no longer there, a change that could not be restored, both
//   logged), null for another page (whose model list it changed) and for a
//   page insertion or deletion (which the completion's owner puts back).
//   A page that is gone (pageModels answers null) is logged and changes
//   nothing. The page on show is told apart by the memento's pageId.
//
// Main thread only.

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/canvas/Layers/SXCommonShapeLayer.h"
#include "app/canvas/ScreenWindowDrawingModel.h"
#include "app/canvas/StrokeDrawingService.h"
#include "app/canvas/StrokeModel.h"
#include "app/canvas/Undo/Memento.h"
#include "app/canvas/Undo/Originator.h"

namespace sx {

class MementoController {
public:
    static constexpr size_t kMaxSteps = 21;
    static constexpr const char* kHasMementosNotification =
        "SX_NotificationKey_HasMementosCountCompletion";

    using LayerLookup = std::function<std::shared_ptr<SXCommonShapeLayer>(const std::string& guid)>;
    // null for a page that does not exist
    using PageModels = std::function<DrawingModelList*(uint64_t pageId)>;
    using UndoCompletion = std::function<void(const std::shared_ptr<Memento>& m,
                                              const std::shared_ptr<SXCommonShapeLayer>& restored)>;

    // `service` feeds the ink layers restores make; it must outlive them.
    explicit MementoController(StrokeDrawingService& service);
    ~MementoController();  // removes the image files of its mementos
    MementoController(const MementoController&) = delete;
    MementoController& operator=(const MementoController&) = delete;

    // Answers the layer of the page on show whose model has the identifier.
    void setReturnCommonShapeLayerCompletion(LayerLookup lookup);
    // The view the board draws into; not owned.
    void setSuperView(QWidget* view);

    // Pushes a memento of the model with the state, on the page `pageId`.
    // Nothing for no model (logged).
    void doThingsWithState(MementoState state,
                           const std::shared_ptr<ScreenWindowDrawingModel>& model,
                           bool continueUndo, uint64_t pageId);
    // pushes until endGroup() form one user step (nestable; counted)
    void beginGroup();
    void endGroup();

    // One memento; false (nothing done, no completion) when the lookup is
    // unset or the stack is empty.
    bool undoWithBgImage(const QImage& bgImage, uint64_t shownPageId, const PageModels& pageModels,
                         const UndoCompletion& completion);
    bool canUndo() const;
    // the top memento belongs to the step the last undo took from
    bool nextMementosIsAtomic() const;
    // also removes their image files
    void clearMementos();
    // Every memento scaled with the cache the page models are scaled with.
    void scaleMemenosByScaleX(double sx, double sy, StrokeScaleCache& cache);
    // The index of the first model with the identifier; kNotFoundIndex when
    // none has it.
    static uint64_t indexForModels(const DrawingModelList& models, const std::string& guid);

    size_t count() const;
    size_t stepCount() const;
    const std::vector<std::shared_ptr<Memento>>& mementos() const;
    Originator& originator() { return originator_; }
    void dumpData() const;

private:
    // Puts the undone memento's model back in the list of a page not on show.
    void restoreOnOtherPage(const Memento& m, DrawingModelList& models);
    void dropOldestStep();

    Originator originator_;
    std::vector<std::shared_ptr<Memento>> mementos_;
    LayerLookup lookup_;
    QPointer<QWidget> superView_;
    size_t groupDepth_ = 0;
    std::optional<uint64_t> groupStep_;  // the step of the open group, once it has a push
    uint64_t lastStep_ = 0;
    std::optional<uint64_t> undoneStep_;  // the step the last undo took from
};

}  // namespace sx
