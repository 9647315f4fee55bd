// The board as a note and back: every page's objects in one list, each
// carrying its page, and the pages rebuilt from such a list.

#include <QDebug>

#include <algorithm>
#include <optional>

#include "app/canvas/ScreenWindowController/ScreenWindowViewModel.h"

namespace sx {

namespace {

// What the user sees as nothing: ink without strokes, a text without text.
bool holdsSomething(const std::shared_ptr<ScreenWindowDrawingModel>& model) {
    if (!model) return false;
    switch (model->drawingObjectType) {
        case DrawingObjectType::Handwriting:
            return !model->strokeModels.empty();
        case DrawingObjectType::Text:
            return !model->displayString.empty();
        default:
            return true;
    }
}

bool anyHoldsSomething(const DrawingModelList& models) {
    return std::any_of(models.begin(), models.end(), holdsSomething);
}

// Whether the page numbers run as a note of several pages has them: from 0,
// each object on the page of the one before it or on the next.
bool numberedPageAfterPage(const DrawingModelList& models) {
    std::optional<uint64_t> previous;
    for (const auto& model : models) {
        if (!model) continue;
        const uint64_t page = model->pageIndex;
        const bool inOrder = previous ? page == *previous || page == *previous + 1 : page == 0;
        if (!inOrder) return false;
        previous = page;
    }
    return true;
}

}  // namespace

DrawingModelList ScreenWindowViewModel::boardNoteDrawingModels() const {
    // The page on show is its layers; its list is only the copy taken when
    // it was last left.
    std::vector<DrawingModelList> pages{curWindowDrawingModels()};
    for (size_t i = 0; i < pageScreenWindowDrawingModels.size(); ++i) {
        if (i != mapPageIndex) pages.push_back(pageScreenWindowDrawingModels[i]);
    }
    DrawingModelList note;
    uint64_t notePage = 0;
    for (const DrawingModelList& page : pages) {
        if (!anyHoldsSomething(page)) continue;
        for (const auto& model : page) {
            if (!holdsSomething(model)) continue;
            // The strokes are shared, as every copy of a model shares them.
            auto copy = std::make_shared<ScreenWindowDrawingModel>(*model);
            copy->pageIndex = notePage;
            note.push_back(std::move(copy));
        }
        ++notePage;
    }
    return note;
}

std::vector<DrawingModelList> ScreenWindowViewModel::pagesOfBoardNote(
    const DrawingModelList& models) {
    std::vector<DrawingModelList> pages;
    if (!numberedPageAfterPage(models)) {
        pages.emplace_back();
        for (const auto& model : models) {
            if (model) pages.back().push_back(model);
        }
        return pages;
    }
    for (const auto& model : models) {
        if (!model) continue;
        if (pages.size() <= model->pageIndex) pages.emplace_back();
        pages.back().push_back(model);
    }
    return pages;
}

void ScreenWindowViewModel::redrawPagesFromScreenWindowDrawingModels(
    const DrawingModelList& models) {
    std::vector<DrawingModelList> pages = pagesOfBoardNote(models);
    if (pages.empty() || pages.front().empty()) return;
    if (objectInBoard()) {
        // Nothing the board holds is given up for the note.
        saveCurrentDrawingModelsOnPage(mapPageIndex);
        qInfo("Board: the note's %zu pages follow the board's %zu", pages.size(),
              pageScreenWindowDrawingModels.size());
    } else {
        pageScreenWindowDrawingModels.clear();
        pageIds_.clear();
    }
    mapPageIndex = pageScreenWindowDrawingModels.size();
    for (DrawingModelList& page : pages) {
        const uint64_t index = pageScreenWindowDrawingModels.size();
        for (const auto& model : page) model->pageIndex = index;
        pageScreenWindowDrawingModels.push_back(std::move(page));
        pageIds_.push_back(nextPageId_++);
    }
    redrawOnCurPage();
}

bool ScreenWindowViewModel::objectInBoard() const {
    if (objectInMap()) return true;
    for (size_t i = 0; i < pageScreenWindowDrawingModels.size(); ++i) {
        if (i != mapPageIndex && anyHoldsSomething(pageScreenWindowDrawingModels[i])) return true;
    }
    return false;
}

bool ScreenWindowViewModel::showPageWithObjects() {
    if (objectInMap()) return true;
    for (size_t i = 0; i < pageScreenWindowDrawingModels.size(); ++i) {
        if (i == mapPageIndex || !anyHoldsSomething(pageScreenWindowDrawingModels[i])) continue;
        setCurPage(i);
        redrawOnCurPage();
        if (pageInfo_) pageInfo_();
        return true;
    }
    return false;
}

}  // namespace sx
