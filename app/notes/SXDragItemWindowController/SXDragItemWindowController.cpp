// Placeholder body: the window, its frame and its delegate; the note
// window's own look and buttons replace it.
#include "app/notes/SXDragItemWindowController/SXDragItemWindowController.h"

#include <QCloseEvent>
#include <QWidget>

#include "app/canvas/VXCustomDragModel.h"
#include "platform/windows/OverlayWindow.h"
#include "platform/windows/WindowLevels.h"

namespace sx {

namespace {

class NoteWindow final : public QWidget {
public:
    explicit NoteWindow(SXDragItemWindowController& owner)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), owner_(owner) {}

protected:
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        if (auto* d = owner_.delegate()) d->dragItemWindowControllerClosed(owner_);
    }

private:
    SXDragItemWindowController& owner_;
};

}  // namespace

struct SXDragItemWindowController::Parts {
    std::unique_ptr<NoteWindow> window;
    SXDraggingImageView* thumbnail = nullptr;
    std::shared_ptr<SXDragItemStorage> storage;
};

SXDragItemWindowController::SXDragItemWindowController(
    std::shared_ptr<SXDragItemWindowModel> record, std::string displayTitle, int windowLevel,
    std::string dataFilePath, std::filesystem::path workingFolder)
    : displayWindowTitle_(std::move(displayTitle)), parts_(std::make_unique<Parts>()) {
    parts_->storage = SXDragItemStorage::storageWithRecord(
        std::move(record), std::move(workingFolder), std::move(dataFilePath));
    parts_->window = std::make_unique<NoteWindow>(*this);
    parts_->window->resize(200, 180);
    parts_->thumbnail = new SXDraggingImageView(parts_->window.get());
    parts_->thumbnail->setGeometry(0, 32, 200, 148);
    parts_->thumbnail->setImageData(parts_->storage->record()->coverImageData);
    setWindowLevel(parts_->window.get(), windowLevel);
}

SXDragItemWindowController::~SXDragItemWindowController() {
    delegate_ = nullptr;
}

QWidget* SXDragItemWindowController::window() const {
    return parts_->window.get();
}
SXDraggingImageView* SXDragItemWindowController::draggingImageView() const {
    return parts_->thumbnail;
}
const std::shared_ptr<SXDragItemWindowModel>& SXDragItemWindowController::dragItemWindowModel()
    const {
    return parts_->storage->record();
}
SXDragItemStorage& SXDragItemWindowController::storage() const {
    return *parts_->storage;
}
std::string SXDragItemWindowController::dataFilePath() const {
    return parts_->storage->localDataFilePath();
}
void SXDragItemWindowController::setDisplayWindowTitle(const std::string& title) {
    displayWindowTitle_ = title;
}

void SXDragItemWindowController::showWindow() {
    parts_->window->show();
}
void SXDragItemWindowController::makeKeyAndOrderFront() {
    parts_->window->show();
    parts_->window->raise();
    parts_->window->activateWindow();
}
void SXDragItemWindowController::close() {
    parts_->window->close();
}
bool SXDragItemWindowController::isVisible() const {
    return parts_->window->isVisible();
}
Rect SXDragItemWindowController::frame() const {
    return windowFrameInScreenSpace(parts_->window.get());
}
void SXDragItemWindowController::setFrame(const Rect& frame) {
    setWindowFrameInScreenSpace(parts_->window.get(), frame);
}

bool SXDragItemWindowController::isBoard() const {
    return dragItemWindowModel()->isBoardNote();
}
bool SXDragItemWindowController::isVideo() const {
    return dragItemWindowModel()->isVideoNote();
}
bool SXDragItemWindowController::isVideoBoard() const {
    return false;
}

void SXDragItemWindowController::saveDataAndMoveFileToLocal(
    std::optional<std::filesystem::path> moviePath) {
    parts_->storage->saveDataAndMoveFileToLocal(std::move(moviePath));
}
void SXDragItemWindowController::removeDataFromLocal() {
    parts_->storage->removeDataFromLocal();
}
void SXDragItemWindowController::imageToCache() {
    dragItemWindowModel()->imageToCache();
}
void SXDragItemWindowController::restoreImage() {
    dragItemWindowModel()->restoreImage();
}

void SXDragItemWindowController::updateToolbarButtons() {}
void SXDragItemWindowController::updateLabelFont() {}
void SXDragItemWindowController::showBusy() {}
void SXDragItemWindowController::hideBusy() {}
bool SXDragItemWindowController::isBusy() const {
    return false;
}

void SXDragItemWindowController::checkTransformFileWithCompletion(
    std::function<void(bool ok)> completion) {
    if (completion) completion(true);
}
void SXDragItemWindowController::addAttachedFile() {}
void SXDragItemWindowController::updateCoverImageFromMovie() {}

std::shared_ptr<VXCustomDragModel> SXDragItemWindowController::curDragModel() const {
    auto payload = std::make_shared<VXCustomDragModel>();
    payload->imageData = dragItemWindowModel()->coverImageData;
    return payload;
}

}  // namespace sx
