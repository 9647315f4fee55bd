// Pages, clearing, undo and the board image.

#include <QDebug>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>

#include "app/canvas/Layers/SXImageInkShapeLayer.h"
#include "app/canvas/SXToolController+Geometry.h"
#include "app/canvas/ScreenWindowController/ScreenWindowViewModel.h"
#include "app/canvas/Undo/Originator.h"
#include "app/foundation/PreferenceController.h"
#include "platform/MainLoop.h"
#include "platform/layers/LayerHostWidget.h"

namespace sx {

namespace {

// Keeps a board's pages as lists of drawing models, while the layers in commonShapeLayers stand
// for the one page on show. Turning, inserting or deleting a page moves mapPageIndex but draws
// nothing, so redrawOnCurPage has to follow before anything saves the live layers again.
// pageScreenWindowDrawingModels and pageIds_ run side by side and must change together; undo
// records name their page by id, because indexes shift. Clearing or deleting records its removals
// as one group, which undo takes back record by record, with afterUndo bringing layer list,
// selection and pages into line.
constexpr double kBoardImageMargin = 30;
constexpr uint64_t kScreenAnnotationBoard = 1;

// A null layer, or one without a model, is of no kind, so callers need not test for either first.
bool isKind(const std::shared_ptr<SXCommonShapeLayer>& layer, DrawingObjectType type) {
    return layer && layer->drawingModel() && layer->drawingModel()->drawingObjectType == type;
}

// A page insertion or deletion is recorded with a model that stands for
// the page, not for any object on it.
std::shared_ptr<ScreenWindowDrawingModel> pageModel(uint64_t pageIndex) {
    return ScreenWindowDrawingModel::drawingModelFromFirstPoint(
        {0, 0}, {0, 0}, DrawingObjectType::None, QImage(), false, pageIndex);
}

}  // namespace

// ---------------------------------------------------------------- pages

uint64_t ScreenWindowViewModel::totalPage() const {
    // Reports 1 even while the page list is still empty, so the result may exceed the list's size
    // and is no bound for indexing it.
    return std::max<uint64_t>(1, pageScreenWindowDrawingModels.size());
}

// Gives 0 for an index past the end instead of failing.
uint64_t ScreenWindowViewModel::pageIdAtIndex(uint64_t index) const {
    return index < pageIds_.size() ? pageIds_[index] : 0;
}

int64_t ScreenWindowViewModel::indexOfPageId(uint64_t pageId) const {
    const auto it = std::find(pageIds_.begin(), pageIds_.end(), pageId);
    return it == pageIds_.end() ? -1 : int64_t(it - pageIds_.begin());
}

// Saves under the old index before moving it, since the live layers still belong to the page being
// left. They stay on the board until redrawOnCurPage runs; a save before that would write the old
// page's objects into the new page's list.
void ScreenWindowViewModel::setCurPage(uint64_t index) {
    if (index == mapPageIndex) return;
    if (index >= pageScreenWindowDrawingModels.size()) {
        qWarning("Board: page %llu asked for, the board has %zu; staying on page %llu",
                 static_cast<unsigned long long>(index), pageScreenWindowDrawingModels.size(),
                 static_cast<unsigned long long>(mapPageIndex));
        return;
    }
    saveCurrentDrawingModelsOnPage(mapPageIndex);
    mapPageIndex = index;
}

void ScreenWindowViewModel::saveCurrentDrawingModelsOnPage(uint64_t index) {
    // An index past the end means the page was never stored: it is appended with a fresh id,
    // whatever the index asked for. On an empty board, saving page 0 creates the first entry.
    if (index >= pageScreenWindowDrawingModels.size()) {
        index = pageScreenWindowDrawingModels.size();
        pageScreenWindowDrawingModels.emplace_back();
        pageIds_.push_back(nextPageId_++);
    }
    DrawingModelList& list = pageScreenWindowDrawingModels[index];
    // Clearing loses no model of the page on show, because the layers hold them too. The list is
    // refilled from bottom to top, in the order of the layers.
    list.clear();
    list.reserve(commonShapeLayers.size());
    for (const LayerPtr& layer : commonShapeLayers) {
        if (!layer->drawingModel()) continue;
        layer->drawingModel()->pageIndex = index;
        list.push_back(layer->drawingModel());
    }
}

// Going from page A to B keeps A's layers; going back to A puts them up again and keeps B's
// instead. A kept set is used only if both the page id and the list of models still match, so an
// object added or removed meanwhile forces a new drawing.
void ScreenWindowViewModel::redrawOnCurPage() {
    if (mapPageIndex >= pageScreenWindowDrawingModels.size()) return;
    const uint64_t id = pageIds_[mapPageIndex];
    const DrawingModelList& page = pageScreenWindowDrawingModels[mapPageIndex];

    // The layers taken down are kept for the page they show, while its list
    // holds exactly their models: going back to the page just left (the
    // usual turn of a lesson) then shows them again without drawing a page
    // of ink anew.
    std::optional<ShownPage> leaving;
    const int64_t leftIndex = indexOfPageId(shownPageId_);
    // The page left must still exist and its stored list must equal the live one. If it was
    // deleted, or the layers changed without a save, nothing is kept for it.
    if (shownPageId_ != id && leftIndex >= 0 &&
        pageScreenWindowDrawingModels[size_t(leftIndex)] == curWindowDrawingModels()) {
        restoreMapState();
        leaving = ShownPage{shownPageId_, pageScreenWindowDrawingModels[size_t(leftIndex)],
                            commonShapeLayers};
    }
    if (keptPage_ && keptPage_->pageId == id && keptPage_->models == page) {
        for (const LayerPtr& layer : commonShapeLayers) layer->removeFromSuperlayer();
        commonShapeLayers = std::move(keptPage_->layers);
        // The selection is an index into the list just replaced and would now point at some other
        // object.
        selectedShapeLayerIndex = -1;
        if (auto content = contentLayer()) {
            for (const LayerPtr& layer : commonShapeLayers) content->addSublayer(layer);
        }
        renumberLayers();
    } else {
        redrawFromScreenWindowDrawingModels(page);
    }
    // At most one page is kept. Redrawing the page already on show leaves nothing to keep, so this
    // also drops the set held before.
    keptPage_ = std::move(leaving);
    shownPageId_ = id;
}

void ScreenWindowViewModel::redrawFromScreenWindowDrawingModels(const DrawingModelList& models) {
    restoreMapState();
    selectedShapeLayerIndex = -1;
    for (const LayerPtr& layer : commonShapeLayers) layer->removeFromSuperlayer();
    commonShapeLayers.clear();
    const DrawingModelList page = models;  // the list may be the one being shown
    for (const auto& model : page) {
        if (!model) continue;
        // Counts the layers listed so far, not the position in the page, so a null model leaves no
        // gap in the numbering.
        model->curLayerIndex = commonShapeLayers.size();
        Originator::doForAddForScreenModel(model, snapshotBgImage, superContentView_.data(),
                                           service_, [this](int flag, const LayerPtr& layer) {
                                               if (!layer) return;
                                               // Flag 0 delivers a layer that belongs in the list;
                                               // any other flag only has its selection taken off.
                                               if (flag == 0) {
                                                   commonShapeLayers.push_back(layer);
                                               } else {
                                                   layer->unSelected();
                                               }
                                           });
    }
    renumberLayers();
}

// Puts an empty page right after the one on show: with pages P, Q and P on show, the result is P,
// new, Q and mapPageIndex 1. The old page's layers stay up until the next redraw.
void ScreenWindowViewModel::insertPageAtIndex(uint64_t index) {
    if (index != mapPageIndex) return;
    saveCurrentDrawingModelsOnPage(mapPageIndex);
    mapPageIndex += 1;
    const uint64_t id = nextPageId_++;
    // The save above may have appended the current page at the end rather than at mapPageIndex.
    // With two pages and mapPageIndex 5 it becomes the third, and the clamp turns 6 into 3.
    const uint64_t at = std::min<uint64_t>(mapPageIndex, pageScreenWindowDrawingModels.size());
    pageScreenWindowDrawingModels.insert(pageScreenWindowDrawingModels.begin() + std::ptrdiff_t(at),
                                         DrawingModelList());
    pageIds_.insert(pageIds_.begin() + std::ptrdiff_t(at), id);
    mapPageIndex = at;
    // The id goes into the record so that undo still finds the page after others were inserted or
    // deleted before it.
    mementoController_->doThingsWithState(MementoState::PageInserted, pageModel(at), false, id);
}

void ScreenWindowViewModel::deletePageAtIndex(uint64_t index) {
    if (index != mapPageIndex || index >= pageScreenWindowDrawingModels.size()) return;
    // The last page stays: a board always has one.
    if (pageScreenWindowDrawingModels.size() < 2) return;
    // Read before the erase below, after which this index names another page or none.
    const uint64_t id = pageIdAtIndex(index);
    hideTextEditRectangleView();
    restoreMapState();
    selectedShapeLayerIndex = -1;
    // Every object goes, board pictures too, so that undo brings the whole
    // page back; the deletion and its removals are one step.
    mementoController_->beginGroup();
    // Recorded from the top down, because undo takes the last record first: the objects come back
    // bottom first, and each recorded index is right when its turn comes.
    for (size_t i = commonShapeLayers.size(); i-- > 0;) {
        const LayerPtr& layer = commonShapeLayers[i];
        if (!layer->drawingModel()) continue;
        layer->drawingModel()->curLayerIndex = i;
        requestContinueRecordMementoState(MementoState::Removed, layer->drawingModel());
        layer->removeFromSuperlayer();
    }
    commonShapeLayers.clear();
    // Recorded after the removals, so that undo meets it first and the page exists again before
    // its objects are put back.
    mementoController_->doThingsWithState(MementoState::PageDeleted, pageModel(index), true, id);
    mementoController_->endGroup();
    pageScreenWindowDrawingModels.erase(pageScreenWindowDrawingModels.begin() +
                                        std::ptrdiff_t(index));
    pageIds_.erase(pageIds_.begin() + std::ptrdiff_t(index));
    // Deleting page 2 shows page 1. Deleting page 0 leaves the index at 0, where the following
    // page has moved up.
    if (mapPageIndex > 0) mapPageIndex -= 1;
}

QImage ScreenWindowViewModel::bgImageAtIndex(uint64_t index) {
    if (index >= totalPage()) return QImage();
    // Drawn now from what the page holds, so that no picture of another
    // page or of an earlier state stands for it.
    QImage picture = index == mapPageIndex ? renderShownPage()
                                           : renderStoredPage(pageScreenWindowDrawingModels[index]);
    if (screenshotImages.size() <= index) screenshotImages.resize(index + 1);
    screenshotImages[index] = picture;
    return picture;
}

QImage ScreenWindowViewModel::renderShownPage() {
    // The picture shows the objects, not the selection drawn around one.
    const LayerPtr focused = focusedShapeLayer();
    if (focused) focused->unSelected();
    QImage picture = renderContent();
    if (focused) focused->selected();
    return picture;
}

QImage ScreenWindowViewModel::renderStoredPage(const DrawingModelList& models) {
    const auto content = contentLayer();
    if (!content || !superContentView_) return QImage();
    // The page is built as showing it builds it, on a host of its own that
    // is never shown: the board and the page on show are left as they are.
    LayerHostWidget host;
    host.resize(superContentView_->size());
    auto root = std::make_shared<Layer>();
    root->setFrame(content->frame());
    root->setBackgroundColor(content->backgroundColor());
    // The root is in place before the models are built, because the picture is taken from this
    // root.
    host.setRootLayer(root);
    for (const auto& model : models) {
        Originator::doForAddForScreenModel(model, snapshotBgImage, &host, service_,
                                           [](int flag, const LayerPtr& layer) {
                                               if (layer && flag != 0) layer->unSelected();
                                           });
    }
    return root->imageFromLayer();
}

// ---------------------------------------------------------------- clearing

void ScreenWindowViewModel::clearLayers(bool keepPictures) {
    hideTextEditRectangleView();
    restoreMapState();
    selectedShapeLayerIndex = -1;
    std::vector<LayerPtr> kept;
    bool recorded = false;
    for (size_t i = commonShapeLayers.size(); i-- > 0;) {
        const LayerPtr& layer = commonShapeLayers[i];
        // Board pictures stay whatever the caller asks; ordinary pictures stay only with
        // keepPictures.
        const bool keep = isKind(layer, DrawingObjectType::BoardImage) ||
                          (keepPictures && isKind(layer, DrawingObjectType::Image));
        // A layer without a model stays too, as there is nothing to record that undo could bring
        // it back from.
        if (keep || !layer->drawingModel()) {
            kept.push_back(layer);
            continue;
        }
        // The group opens at the first real removal, so clearing a board with nothing to clear
        // opens none.
        if (!recorded) {
            mementoController_->beginGroup();
            recorded = true;
        }
        // The index is the one in the full list, kept layers included. From A, K, B with K kept, B
        // is recorded at 2 and A at 0; undo puts A back at 0, then B at 2, which restores the
        // order.
        layer->drawingModel()->curLayerIndex = i;
        requestContinueRecordMementoState(MementoState::Removed, layer->drawingModel());
        layer->removeFromSuperlayer();
    }
    if (recorded) mementoController_->endGroup();
    // The loop ran from the top down, so the kept layers were gathered in reverse.
    std::reverse(kept.begin(), kept.end());
    commonShapeLayers = std::move(kept);
    renumberLayers();
}

void ScreenWindowViewModel::clearScreen() {
    clearLayers(false);
}

void ScreenWindowViewModel::clearAllObjectButImageInScreen() {
    clearLayers(true);
}

void ScreenWindowViewModel::resetAllData() {
    for (const LayerPtr& layer : commonShapeLayers) layer->removeFromSuperlayer();
    commonShapeLayers.clear();
    selectedShapeLayerIndex = -1;
    // A board that was reset is a new board of one empty page, shown.
    pageScreenWindowDrawingModels.assign(1, DrawingModelList());
    // The new page takes the next id instead of one used before, so nothing that remembers an old
    // page can match it.
    pageIds_.assign(1, nextPageId_++);
    mapPageIndex = 0;
    keptPage_.reset();
    // The empty page counts as shown without a redraw, as its layers are already down.
    shownPageId_ = pageIds_[0];
    mementoController_->clearMementos();
    hideTextEditRectangleView();
}

void ScreenWindowViewModel::removeUnuseLayers() {
    // Runs backwards so that an erase does not shift the layers still to be looked at.
    for (size_t i = commonShapeLayers.size(); i-- > 0;) {
        const auto& model = commonShapeLayers[i]->drawingModel();
        if (!model) continue;
        const bool emptyInk = model->drawingObjectType == DrawingObjectType::Handwriting &&
                              model->strokeModels.empty();
        const bool emptyText =
            model->drawingObjectType == DrawingObjectType::Text && model->displayString.empty();
        if (emptyInk || emptyText) {
            commonShapeLayers.erase(commonShapeLayers.begin() + std::ptrdiff_t(i));
        }
    }
    selectedShapeLayerIndex = -1;
    renumberLayers();
}

// ---------------------------------------------------------------- queries

uint64_t ScreenWindowViewModel::objectCountInDrawMap() const {
    uint64_t count = commonShapeLayers.size();
    if (count > 0) {
        const auto& bottom = commonShapeLayers.front()->drawingModel();
        // Only the bottom layer is tested: an empty handwriting layer there is not an object, so
        // empty ink under one picture counts as 1. An empty text box is still counted here, unlike
        // in objectInMap.
        if (std::dynamic_pointer_cast<SXHandwritingShaperLayer>(commonShapeLayers.front()) &&
            bottom && bottom->strokeModels.empty()) {
            count -= 1;
        }
    }
    return count;
}

// Handwriting counts once it has a stroke and text once it has a character; an object of another
// kind counts by being there.
bool ScreenWindowViewModel::objectInMap() const {
    for (const LayerPtr& layer : commonShapeLayers) {
        const auto& model = layer->drawingModel();
        if (!model) continue;
        if (model->drawingObjectType == DrawingObjectType::Handwriting) {
            if (!model->strokeModels.empty()) return true;
        } else if (model->drawingObjectType == DrawingObjectType::Text) {
            if (!model->displayString.empty()) return true;
        } else {
            return true;
        }
    }
    return false;
}

DrawingModelList ScreenWindowViewModel::curWindowDrawingModels() const {
    DrawingModelList models;
    for (const LayerPtr& layer : commonShapeLayers) {
        if (layer->drawingModel()) models.push_back(layer->drawingModel());
    }
    return models;
}

bool ScreenWindowViewModel::canUndo() const {
    return mementoController_->canUndo();
}

// ---------------------------------------------------------------- scaling

void ScreenWindowViewModel::scaleAllDataWithScaleX(double scaleX, double scaleY) {
    // A factor of zero, below zero, infinite or not a number would ruin the coordinates of every
    // page for good, so it is refused before anything is touched.
    if (!(std::isfinite(scaleX) && std::isfinite(scaleY) && scaleX > 0 && scaleY > 0)) {
        qWarning("Board: no rescale by %g x %g", scaleX, scaleY);
        return;
    }
    // The loop below scales the stored lists, so objects added since the last save have to be in
    // them first.
    saveCurrentDrawingModelsOnPage(mapPageIndex);
    keptPage_.reset();  // its layers show the old size
    // One cache for pages and undo steps alike keeps shared strokes shared.
    StrokeScaleCache cache;
    for (DrawingModelList& page : pageScreenWindowDrawingModels) {
        for (const auto& model : page) {
            if (model) model->scaleDataByScaleX(scaleX, scaleY, cache);
        }
    }
    mementoController_->scaleMemenosByScaleX(scaleX, scaleY, cache);
    redrawOnCurPage();
}

void ScreenWindowViewModel::scaleUndoDataWithScaleX(double scaleX, double scaleY) {
    StrokeScaleCache cache;
    mementoController_->scaleMemenosByScaleX(scaleX, scaleY, cache);
}

// ---------------------------------------------------------------- undo

void ScreenWindowViewModel::undo() {
    // A step of several records is taken back one record per turn of the
    // main loop; an undo asked for meanwhile waits for it to finish.
    if (undoChainRunning_) {
        // Counted rather than dropped: two requests during a running step are carried out one
        // after the other once it is done.
        ++pendingUserUndos_;
        return;
    }
    performUndo();
}

// Saves the live layers first when the page is on show, so that the list handed out matches the
// board. Null means that the page is gone. The pointer leads into the page vector and holds only
// until a page is inserted or erased.
DrawingModelList* ScreenWindowViewModel::modelsOfPage(uint64_t pageId) {
    const int64_t index = indexOfPageId(pageId);
    if (index < 0) return nullptr;
    if (uint64_t(index) == mapPageIndex) saveCurrentDrawingModelsOnPage(mapPageIndex);
    return &pageScreenWindowDrawingModels[size_t(index)];
}

// Takes back one record, then comes back through the main loop while the next one belongs to the
// same step. A step of three records takes three turns, and undoFinal_ runs once, after the third.
void ScreenWindowViewModel::performUndo() {
    // Cleared on each turn and set again below if the step goes on, so no way out leaves later
    // undos waiting.
    undoChainRunning_ = false;
    const bool undone = mementoController_->undoWithBgImage(
        snapshotBgImage, pageIdAtIndex(mapPageIndex),
        [this](uint64_t pageId) { return modelsOfPage(pageId); },
        [this](const std::shared_ptr<Memento>& m, const LayerPtr& layer) { afterUndo(m, layer); });
    if (!undone) {
        // With nothing undone, the waiting requests would fail as well, so they are dropped.
        pendingUserUndos_ = 0;
        return;
    }
    if (mementoController_->nextMementosIsAtomic()) {
        undoChainRunning_ = true;
        std::weak_ptr<bool> alive = alive_;
        runLater([this, alive] {
            // The view model may be gone before the main loop gets here; the token is tested
            // before any member is used.
            if (!alive.expired()) performUndo();
        });
        return;
    }
    if (!mementoController_->canUndo()) {
        NotificationCenter::defaultCenter().post("SX_NotificationKey_NoMementosCountCompletion");
    }
    if (undoFinal_) undoFinal_();
    if (pendingUserUndos_ > 0) {
        // Taken off the count before it is scheduled, so each waiting request runs once; going
        // through the main loop lets the board handle other events between steps.
        --pendingUserUndos_;
        std::weak_ptr<bool> alive = alive_;
        runLater([this, alive] {
            if (!alive.expired()) undo();
        });
    }
}

// Finds the selected layer again after the list changed, since its old index may now name another
// object. Null, or a layer no longer listed, leaves nothing selected.
void ScreenWindowViewModel::reselect(const LayerPtr& layer) {
    selectedShapeLayerIndex = -1;
    if (!layer) return;
    const auto it = std::find(commonShapeLayers.begin(), commonShapeLayers.end(), layer);
    if (it != commonShapeLayers.end()) selectedShapeLayerIndex = it - commonShapeLayers.begin();
}

// Runs after each record taken back, not once per step, and layer may be null. The live list is
// changed only if the record's page is on show; lists of other pages are reached through
// modelsOfPage.
void ScreenWindowViewModel::afterUndo(const std::shared_ptr<Memento>& m, const LayerPtr& layer) {
    if (layer && std::dynamic_pointer_cast<SXImageInkShapeLayer>(layer)) {
        hidePensizeSliderAndPenColorMenu();
    }
    if (layer && isKind(layer, DrawingObjectType::Text)) {
        layer->updateFontSizeByFrame();
        hideTextEditRectangleView();
    }
    const bool shown = m->pageId == pageIdAtIndex(mapPageIndex);
    switch (m->state) {
        case MementoState::Added:
            if (shown && layer) {
                // Held as a layer because the erase shifts indexes: with A, B, C and C selected at
                // 2, taking back the addition of A leaves C at 1.
                const LayerPtr focused = focusedShapeLayer();
                std::erase(commonShapeLayers, layer);
                renumberLayers();
                reselect(focused == layer ? nullptr : focused);
            }
            break;
        case MementoState::Removed:
            if (shown && layer) {
                restoreMapState();
                // The recorded place may lie beyond a list that has grown shorter since; the
                // object then goes on top.
                const size_t at = std::min<size_t>(m->curLayerIndex, commonShapeLayers.size());
                commonShapeLayers.insert(commonShapeLayers.begin() + std::ptrdiff_t(at), layer);
                renumberLayers();
                selectedShapeLayerIndex = int64_t(at);
                layer->selected();
            }
            break;
        case MementoState::MovedOrResized:
            // The selection is dropped only if it lies on an object other than the one that moved.
            if (shown && layer && layer != focusedShapeLayer()) restoreMapState();
            break;
        case MementoState::ReOrdered:
            if (shown && layer) {
                // The list follows the order the layers now have on the board.
                const LayerPtr focused = focusedShapeLayer();
                const auto content = contentLayer();
                if (content) {
                    // A layer not found on the board sorts as if at the bottom; the stable sort
                    // keeps such layers in their present order.
                    std::stable_sort(commonShapeLayers.begin(), commonShapeLayers.end(),
                                     [&](const LayerPtr& a, const LayerPtr& b) {
                                         return content->indexOfSublayer(*a).value_or(0) <
                                                content->indexOfSublayer(*b).value_or(0);
                                     });
                }
                renumberLayers();
                reselect(focused);
            }
            break;
        case MementoState::NoteInkColorOrWidth:
            // The cast of a null layer gives null, so this case needs no test of its own.
            if (auto noteInk = std::dynamic_pointer_cast<SXImageInkShapeLayer>(layer)) {
                noteInk->updatePenColorImage();
                noteInk->updatePenSizeImage();
            }
            break;
        case MementoState::PageInserted: {
            const int64_t index = indexOfPageId(m->pageId);
            if (index < 0) break;
            // Decided before the erase, after which the same index stands for a different page.
            const bool wasShown = uint64_t(index) == mapPageIndex;
            if (wasShown) {
                for (const LayerPtr& l : commonShapeLayers) l->removeFromSuperlayer();
                commonShapeLayers.clear();
                selectedShapeLayerIndex = -1;
            }
            pageScreenWindowDrawingModels.erase(pageScreenWindowDrawingModels.begin() + index);
            pageIds_.erase(pageIds_.begin() + index);
            // With pages A, N, B, taking back N moves a view of B from 2 to 1 and a view of N to
            // A, while a view of A stays at 0.
            if (mapPageIndex > 0 && mapPageIndex >= uint64_t(index)) mapPageIndex -= 1;
            // Called once both lists and the index agree again, so a listener reads a consistent
            // state.
            if (pageInfo_) pageInfo_();
            if (wasShown) redrawOnCurPage();
            break;
        }
        case MementoState::PageDeleted: {
            // The page comes back in its place, under its own identity; the page
            // on show moves up with the pages after it, and the removals chained
            // under this record refill the page that came back.
            const size_t at = std::min<size_t>(m->pageIndex, pageScreenWindowDrawingModels.size());
            pageScreenWindowDrawingModels.insert(
                pageScreenWindowDrawingModels.begin() + std::ptrdiff_t(at), DrawingModelList());
            pageIds_.insert(pageIds_.begin() + std::ptrdiff_t(at), m->pageId);
            // With A and C left and the lost page returning at 1, a view of C moves from 1 to 2,
            // while a view of A stays at 0. The page on show is thus the same one as before.
            if (at <= mapPageIndex) mapPageIndex += 1;
            if (pageInfo_) pageInfo_();
            break;
        }
        default:
            break;
    }
}

// ---------------------------------------------------------------- pictures

QImage ScreenWindowViewModel::handwritingImage() {
    auto ink = curHandwritingShaperLayer();
    return ink ? ink->imageFromLayer() : QImage();
}

// Cuts the part of the board that holds objects out of a full rendering, with a margin, and
// shrinks it if it is large for the given ratio. The selection is taken off for the picture and
// put back on each way out after that.
QImage ScreenWindowViewModel::boardImageWithRatio(double ratio,
                                                  const std::function<QImage()>& screenSnapshot) {
    bool any = false;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (const LayerPtr& layer : commonShapeLayers) {
        const auto& model = layer->drawingModel();
        if (!model) continue;
        Rect frame;
        if (model->drawingObjectType == DrawingObjectType::Handwriting) {
            // Ink without strokes would add a frame with nothing visible in it.
            if (model->strokeModels.empty()) continue;
            frame = model->visibleStrokeFrame();
        } else {
            frame = model->coverFrameBetweenPoins();
        }
        // The first frame sets the box outright; joining it to the zeros above would stretch the
        // box to the origin.
        if (!any) {
            minX = frame.minX(), minY = frame.minY(), maxX = frame.maxX(), maxY = frame.maxY();
            any = true;
        } else {
            minX = std::min(minX, frame.minX()), minY = std::min(minY, frame.minY());
            maxX = std::max(maxX, frame.maxX()), maxY = std::max(maxY, frame.maxY());
        }
    }
    const LayerPtr focused = focusedShapeLayer();
    if (focused) focused->unSelected();
    if (PreferenceController::nowUseBoardType() == kScreenAnnotationBoard) {
        // The caller's snapshot replaces the rendering here and the box goes unused; without a
        // supplier the result is a null image.
        QImage shot = screenSnapshot ? screenSnapshot() : QImage();
        if (focused) focused->selected();
        return shot;
    }
    // An object reaching from 100 to 200 on an axis gives a start of 70 and a length of 160.
    const Rect box(minX - kBoardImageMargin, minY - kBoardImageMargin,
                   maxX - minX + 2 * kBoardImageMargin, maxY - minY + 2 * kBoardImageMargin);
    const QImage rendering = renderContent();
    if (focused) focused->selected();
    const auto content = contentLayer();
    if (!any || rendering.isNull() || !content) return QImage();
    // Images run top down; the box is in board points, y up.
    const double height = content->bounds().height();
    // With a board 600 high and a box from 100 to 200, the top edge in the image is 600 - 200 =
    // 400.
    const QImage crop = SXToolControllerGeometry::cropImage(
        rendering, Rect(box.minX(), height - box.maxY(), box.width(), box.height()));
    // A ratio of zero or less asks for no shrinking and must not reach the divisions below.
    if (ratio <= 0) return crop;
    const Rect bounds = content->bounds();
    // With ratio 2 on a board 1000 wide, a box 600 wide exceeds 500 and comes out 300 wide; one of
    // 400 keeps its size if its height fits as well.
    if (box.width() > bounds.width() / ratio || box.height() > bounds.height() / ratio) {
        return SXToolControllerGeometry::resizeImage(
            crop, Rect(0, 0, box.width() / ratio, box.height() / ratio));
    }
    return crop;
}

}  // namespace sx
