/*
 * Records changes to a board's objects as snapshots on a stack and takes them back one at a time.
 * A push has the originator make the snapshot, then adds page, step number and picture file. An
 * undo pops the newest snapshot and either has the originator restore it on the layers of the page
 * on show, or edits the model list of another page directly. Step numbers only grow, and snapshots
 * of one step lie next to each other; counting, dropping and chaining all rely on that.
 */
#include "app/canvas/Undo/MementoController.h"

#include <QtGlobal>

#include <algorithm>
#include <utility>

#include "platform/NotificationCenter.h"

namespace sx {

MementoController::MementoController(StrokeDrawingService& service) : originator_(service) {}

MementoController::~MementoController() {
    // Snapshots are shared and may outlive the stack, so their files are removed here and not left
    // to the snapshots.
    for (const auto& m : mementos_) m->removeImageFromLocal();
}

void MementoController::setReturnCommonShapeLayerCompletion(LayerLookup lookup) {
    lookup_ = std::move(lookup);
}

void MementoController::setSuperView(QWidget* view) {
    // Held in a QPointer, which turns null once the widget is destroyed, so a later undo passes
    // null and not a dangling pointer.
    superView_ = view;
}

// ---- Pushing ---------------------------------------------------------------------------

void MementoController::doThingsWithState(MementoState state,
                                          const std::shared_ptr<ScreenWindowDrawingModel>& model,
                                          bool continueUndo, uint64_t pageId) {
    if (!model) {
        qWarning("MementoController: a change (state %llu) without an object was not recorded",
                 static_cast<unsigned long long>(state));
        return;
    }
    // The state has to be set before the snapshot is made, because the originator stamps its
    // current state on it.
    originator_.setMementoState(state);
    std::shared_ptr<Memento> m = originator_.saveMementoFromScreenWindowDrawingModel(*model);
    if (!m) return;
    m->pageId = pageId;
    m->continueUndoMemento = continueUndo;
    if (groupDepth_ == 0) {
        m->step = ++lastStep_;
    } else {
        // A group takes its number at its first push, so an empty group uses none. With lastStep_
        // at 4, a lone push gets 5, three pushes in a group all get 6, and the next lone push gets
        // 7.
        if (!groupStep_) groupStep_ = ++lastStep_;
        m->step = *groupStep_;
    }
    // A failed write is logged by the store; the change is recorded all the
    // same, without its picture.
    (void)m->saveImageToLocal(model->contentImage);

    if (mementos_.empty()) NotificationCenter::defaultCenter().post(kHasMementosNotification);
    mementos_.push_back(std::move(m));
    // A new change ends any chain of undos in progress.
    undoneStep_.reset();
    while (stepCount() > kMaxSteps) dropOldestStep();
}

void MementoController::dropOldestStep() {
    if (mementos_.empty()) return;
    const uint64_t oldest = mementos_.front()->step;
    // The oldest step is the run of equal numbers at the front: for steps 3, 3, 4 the search stops
    // at the third snapshot and two are dropped.
    const auto end = std::find_if(mementos_.begin(), mementos_.end(),
                                  [oldest](const auto& m) { return m->step != oldest; });
    const auto dropped = static_cast<size_t>(end - mementos_.begin());
    for (auto it = mementos_.begin(); it != end; ++it) (*it)->removeImageFromLocal();
    mementos_.erase(mementos_.begin(), end);
    qWarning(
        "MementoController: the oldest undo step (%zu change%s) can no longer be undone: "
        "only the last %zu steps are kept",
        dropped, dropped == 1 ? "" : "s", kMaxSteps);
}

void MementoController::beginGroup() {
    ++groupDepth_;
}

void MementoController::endGroup() {
    if (groupDepth_ == 0) {
        qWarning("MementoController: a group of changes was ended that was never begun");
        return;
    }
    // Only the outermost end closes the step; an inner group shares the number of the one around
    // it.
    if (--groupDepth_ == 0) groupStep_.reset();
}

// ---- Undoing -----------------------------------------------------------------------------

bool MementoController::undoWithBgImage(const QImage& bgImage, uint64_t shownPageId,
                                        const PageModels& pageModels,
                                        const UndoCompletion& completion) {
    // Checked before anything is popped, so an undo refused here leaves the stack whole.
    if (!lookup_ || mementos_.empty()) return false;
    // Off the stack first: whatever the restore finds, the undo moves on.
    std::shared_ptr<Memento> m = std::move(mementos_.back());
    mementos_.pop_back();
    // Set before the completion runs, so that the completion can already ask
    // nextMementosIsAtomic().
    undoneStep_ = m->step;

    std::shared_ptr<SXCommonShapeLayer> restored;
    const bool pageChange =
        m->state == MementoState::PageInserted || m->state == MementoState::PageDeleted;
    if (pageChange) {
        // The completion's owner puts the page back.
    } else if (m->pageId == shownPageId) {
        // The callback writes to a local variable by reference, so it has to run before
        // restoreMemento returns.
        originator_.restoreMemento(
            *m, lookup_(m->guid), superView_.data(), bgImage,
            [&restored](int, const std::shared_ptr<SXCommonShapeLayer>& layer) {
                restored = layer;
            });
    } else if (DrawingModelList* models = pageModels ? pageModels(m->pageId) : nullptr) {
        restoreOnOtherPage(*m, *models);
    } else {
        qWarning(
            "MementoController: an undone change (state %llu) was not restored: its page "
            "is gone",
            static_cast<unsigned long long>(m->state));
    }
    // Only now may the file go, since both ways of restoring read the picture from it.
    m->removeImageFromLocal();
    if (completion) completion(m, restored);
    return true;
}

void MementoController::restoreOnOtherPage(const Memento& m, DrawingModelList& models) {
    std::shared_ptr<ScreenWindowDrawingModel> model = originator_.restoreMementoToDrawingModel(m);
    const uint64_t found = indexForModels(models, m.guid);
    const auto at = [&models](uint64_t index) {
        return models.begin() + static_cast<std::ptrdiff_t>(index);
    };
    switch (m.state) {
        case MementoState::Removed:
            // The list may have become shorter since, so the index is capped: 5 in a list of three
            // models appends at 3.
            models.insert(at(std::min<uint64_t>(model->curLayerIndex, models.size())),
                          std::move(model));
            return;
        case MementoState::Added:
            if (found != kNotFoundIndex) {
                models.erase(at(found));
                return;
            }
            break;
        case MementoState::ReOrdered:
            if (found != kNotFoundIndex) {
                // Taking the object out first makes lastLayerIndex count positions without it. If
                // C moved from 2 to 0, C A B D becomes A B D, and inserting at 2 gives A B C D.
                models.erase(at(found));
                models.insert(at(std::min<uint64_t>(m.lastLayerIndex, models.size())),
                              std::move(model));
                return;
            }
            break;
        default:
            if (found != kNotFoundIndex) {
                // The other changes leave the order alone, so the rebuilt model takes the very
                // place of the present one.
                models[found] = std::move(model);
                return;
            }
            break;
    }
    qWarning(
        "MementoController: an undone change (state %llu) was not restored: its object is "
        "no longer on its page",
        static_cast<unsigned long long>(m.state));
}

bool MementoController::canUndo() const {
    return !mementos_.empty();
}

bool MementoController::nextMementosIsAtomic() const {
    // With steps 5, 6, 6 on the stack, the first undo takes a 6 and this answers true; after the
    // second the top is 5 and it answers false.
    return undoneStep_ && !mementos_.empty() && mementos_.back()->step == *undoneStep_;
}

void MementoController::clearMementos() {
    for (const auto& m : mementos_) m->removeImageFromLocal();
    mementos_.clear();
    // lastStep_ and an open group are left alone, so numbers are not reused and a group under way
    // goes on.
    undoneStep_.reset();
}

void MementoController::scaleMemenosByScaleX(double sx, double sy, StrokeScaleCache& cache) {
    for (const auto& m : mementos_) m->scaleDataByScaleX(sx, sy, cache);
}

uint64_t MementoController::indexForModels(const DrawingModelList& models,
                                           const std::string& guid) {
    // Empty entries in the list are skipped, not treated as an end or a match.
    for (size_t i = 0; i < models.size(); ++i)
        if (models[i] && models[i]->guid == guid) return i;
    return kNotFoundIndex;
}

size_t MementoController::count() const {
    return mementos_.size();
}

size_t MementoController::stepCount() const {
    size_t steps = 0;
    // Counts the places where the number changes: steps 5, 6, 6, 6, 7 give 3.
    for (size_t i = 0; i < mementos_.size(); ++i)
        if (i == 0 || mementos_[i]->step != mementos_[i - 1]->step) ++steps;
    return steps;
}

const std::vector<std::shared_ptr<Memento>>& MementoController::mementos() const {
    return mementos_;
}

void MementoController::dumpData() const {
    qDebug("%s", Q_FUNC_INFO);
    for (const auto& m : mementos_) qDebug("%s", m->description().c_str());
}

}  // namespace sx
