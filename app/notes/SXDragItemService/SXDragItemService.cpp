// Placeholder body: adds, counts and shows notes; the note service's own
// layout, limits and preview replace it.
#include "app/notes/SXDragItemService/SXDragItemService.h"

#include <QtDebug>

#include <algorithm>

#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/SXToolController.h"

namespace sx {

SXDragItemService& SXDragItemService::sharedService() {
    static auto* service = new SXDragItemService;
    return *service;
}

SXDragItemService::SXDragItemService() = default;
SXDragItemService::~SXDragItemService() = default;

void SXDragItemService::setHooks(Hooks hooks) {
    hooks_ = std::move(hooks);
}

std::filesystem::path SXDragItemService::workingFolder() const {
    if (hooks_.workingFolder) return hooks_.workingFolder();
    return SXToolController::workingFolder();
}

SXDragItemWindowController* SXDragItemService::addWindowWithImageData(
    Bytes imageData, StrokeModelList strokes, DrawingModelList drawingModels,
    const std::string& windowTitle, const std::string& dataFilePath,
    std::optional<std::filesystem::path> moveMovieFilePath, PostItNoteType type, double screenWidth,
    double screenHeight) {
    auto record = SXDragItemWindowModel::dragItemWindowModelWithStrokeModels(
        std::move(strokes), std::move(drawingModels), windowTitle, std::move(imageData),
        screenWidth, screenHeight, type);
    auto controller = std::make_unique<SXDragItemWindowController>(
        record, windowTitle, kWindowLevel, dataFilePath, workingFolder());
    SXDragItemWindowController* added = controller.get();
    controller->setDelegate(this);
    windowControllers_.push_back(std::move(controller));
    added->makeKeyAndOrderFront();
    if (dataFilePath.empty()) added->saveDataAndMoveFileToLocal(std::move(moveMovieFilePath));
    return added;
}

SXDragItemWindowController* SXDragItemService::addWindowWithImageData(
    Bytes imageData, StrokeModelList strokes, DrawingModelList drawingModels,
    const std::string& windowTitle, const std::string& dataFilePath, PostItNoteType type,
    double screenWidth, double screenHeight) {
    return addWindowWithImageData(std::move(imageData), std::move(strokes),
                                  std::move(drawingModels), windowTitle, dataFilePath, std::nullopt,
                                  type, screenWidth, screenHeight);
}

SXDragItemWindowController* SXDragItemService::addWindowWithImageData(
    Bytes imageData, const std::string& windowTitle,
    std::optional<std::filesystem::path> moveMovieFilePath, PostItNoteType type) {
    return addWindowWithImageData(std::move(imageData), {}, {}, windowTitle, {},
                                  std::move(moveMovieFilePath), type, 0, 0);
}

void SXDragItemService::loadDataFromLocal() {}

bool SXDragItemService::canAddPostItNoteForType(PostItNoteType) const {
    return windowControllers_.size() + 1 <= PreferenceController::maximumPostItNoteCount();
}

uint64_t SXDragItemService::curSerialNumber() {
    serialNumber_ = (serialNumber_ + 1) % 100;
    if (serialNumber_ == 0) serialNumber_ = 1;
    return serialNumber_;
}

void SXDragItemService::showWindows() {
    for (auto& c : windowControllers_) {
        c->setDelegate(this);
        c->showWindow();
    }
}
void SXDragItemService::showAllWindowsButVideo() {
    showWindows();
}
void SXDragItemService::hideWindows() {
    for (auto& c : windowControllers_) {
        c->setDelegate(nullptr);
        c->close();
    }
}
void SXDragItemService::layoutAllWindow() {}
bool SXDragItemService::isHideWindows() const {
    return std::none_of(windowControllers_.begin(), windowControllers_.end(),
                        [](const auto& c) { return c->isVisible(); });
}
int64_t SXDragItemService::postItNoteWindowVisibleCount() const {
    return std::count_if(windowControllers_.begin(), windowControllers_.end(),
                         [](const auto& c) { return c->delegate() != nullptr; });
}
int64_t SXDragItemService::postItNoteWindowValidCount() const {
    return static_cast<int64_t>(windowControllers_.size());
}
void SXDragItemService::updateWindowControllerToolbarButtons() {}
SXDragItemWindowController* SXDragItemService::dragItemWindowControllerByIndex(size_t index) const {
    return index < windowControllers_.size() ? windowControllers_[index].get() : nullptr;
}
void SXDragItemService::hideBusyForAllWindows() {}
bool SXDragItemService::dragItemWindowControllerUpadteRealFile(const std::filesystem::path&,
                                                               const std::filesystem::path&) {
    return false;
}

void SXDragItemService::removeAllWindows() {
    auto all = std::move(windowControllers_);
    windowControllers_.clear();
    for (auto& c : all) {
        c->setDelegate(nullptr);
        c->close();
    }
}

void SXDragItemService::dragItemWindowControllerClosed(SXDragItemWindowController& controller) {
    auto it = std::find_if(windowControllers_.begin(), windowControllers_.end(),
                           [&](const auto& c) { return c.get() == &controller; });
    if (it == windowControllers_.end()) return;
    std::unique_ptr<SXDragItemWindowController> closing = std::move(*it);
    windowControllers_.erase(it);
    closing.release()->deleteLater();
}
void SXDragItemService::dragItemWindowControllerRequestMaxmize(SXDragItemWindowController&) {}
void SXDragItemService::dragItemWindowControllerRequestNewPostItNote(
    SXDragItemWindowController&, std::shared_ptr<SXDragItemWindowModel>,
    std::optional<std::filesystem::path>) {}
void SXDragItemService::dragItemWindowControllerDidEnter(SXDragItemWindowController&) {}
void SXDragItemService::dragItemWindowControllerDidOut(SXDragItemWindowController&) {}

}  // namespace sx
