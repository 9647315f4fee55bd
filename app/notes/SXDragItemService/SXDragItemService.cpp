#include "app/notes/SXDragItemService/SXDragItemService.h"

#include <QGuiApplication>
#include <QString>
#include <QWidget>
#include <QWindow>
#include <QtDebug>

#include <algorithm>
#include <cmath>

#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXMatomoController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/notes/SXDragItemService/SXCoverImageWindowController.h"
#include "app/notes/SXDragItemWindowModel/NoteFiles.h"
#include "app/notes/SXDragItemWindowModel/PostItNoteType.h"
#include "app/shell/AlertController/AlertController.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"

namespace sx {

namespace {

constexpr double kGap = 20;

Rect deepestVisibleFrame() {
    return Screens::shared().deepestScreen().visibleFrame;
}

// The visible frame of the screen under the focused window. Without one
// (the notes and the toolbar take no focus on some window managers) the
// deepest screen stands in, so that the columns' side is judged against a
// real screen rather than against the origin.
Rect keyWindowVisibleFrame() {
    const QWindow* key = QGuiApplication::focusWindow();
    if (!key) return deepestVisibleFrame();
    const QRect g = key->geometry();
    const Rect primary = Screens::shared().mainScreen().frame;
    const Point centre = toScreenSpace(QPointF(g.center()), primary.height());
    if (auto screen = Screens::shared().screenContaining(centre)) return screen->visibleFrame;
    return deepestVisibleFrame();
}

std::string serialTitle(const std::string& title, uint64_t serial) {
    return title +
           QString::asprintf(" %.2llu", static_cast<unsigned long long>(serial)).toStdString();
}

}  // namespace

SXDragItemService& SXDragItemService::sharedService() {
    Q_ASSERT(isMainThread());
    // Lives for the whole run: note windows call back into it until the end.
    static auto* service = new SXDragItemService;
    return *service;
}

SXDragItemService::SXDragItemService() {
    auto& center = NotificationCenter::defaultCenter();
    // A dragged note must not drop onto its own neighbours.
    mouseDownToken_ = center.addObserver(kMouseDownInPostItNoteNotification,
                                         [this](const Notification&) { hideWindows(); });
    mouseUpToken_ =
        center.addObserver(kMouseUpInPostItNoteNotification, [this](const Notification&) {
            if (!enterHideMemoMode_) showAllWindowsButVideo();
        });
}

SXDragItemService::~SXDragItemService() = default;

void SXDragItemService::setHooks(Hooks hooks) {
    hooks_ = std::move(hooks);
}

std::filesystem::path SXDragItemService::workingFolder() const {
    if (hooks_.workingFolder) return hooks_.workingFolder();
    return SXToolController::workingFolder();
}

bool SXDragItemService::cloudBoardWindowVisible() const {
    return hooks_.cloudBoardWindowVisible && hooks_.cloudBoardWindowVisible();
}

// ---- Adding -------------------------------------------------------------------------------

SXDragItemWindowController* SXDragItemService::addWindowWithImageData(
    Bytes imageData, StrokeModelList strokes, DrawingModelList drawingModels,
    const std::string& windowTitle, const std::string& dataFilePath,
    std::optional<std::filesystem::path> moveMovieFilePath, PostItNoteType type, double screenWidth,
    double screenHeight) {
    return addWindow(std::move(imageData), std::move(strokes), std::move(drawingModels),
                     windowTitle, dataFilePath, std::move(moveMovieFilePath), type, screenWidth,
                     screenHeight, 0);
}

SXDragItemWindowController* SXDragItemService::addWindow(
    Bytes imageData, StrokeModelList strokes, DrawingModelList drawingModels,
    const std::string& windowTitle, const std::string& dataFilePath,
    std::optional<std::filesystem::path> moveMovieFilePath, PostItNoteType type, double screenWidth,
    double screenHeight, uint64_t storedSerial) {
    Q_ASSERT(isMainThread());
    auto record = SXDragItemWindowModel::dragItemWindowModelWithStrokeModels(
        std::move(strokes), std::move(drawingModels), windowTitle, std::move(imageData),
        screenWidth, screenHeight, type);
    // A reopened note keeps the serial it was shown with, and the next new
    // note follows it as it would have in the run that stored it.
    if (storedSerial != 0)
        serialNumber_ = storedSerial;
    else
        curSerialNumber();
    record->serialNumber = serialNumber_;
    auto controller = std::make_unique<SXDragItemWindowController>(
        record, serialTitle(windowTitle, serialNumber_), kWindowLevel, dataFilePath,
        workingFolder());
    SXDragItemWindowController* added = controller.get();
    // The window system and the tests know a note by its title.
    if (QWidget* window = added->window())
        window->setWindowTitle(QString::fromStdString(added->displayWindowTitle()));
    added->setDelegate(this);
    windowControllers_.push_back(std::move(controller));
    added->makeKeyAndOrderFront();
    if (!dataFilePath.empty()) {
        // Reopened from its archive: nothing to write, only its pictures
        // leave memory until the board takes them back.
        added->imageToCache();
        // A video note stored before its picture was made shows it now.
        added->updateCoverImageFromMovieWhenMissing();
    } else {
        if (moveMovieFilePath && !moveMovieFilePath->empty())
            moviesAsGiven_[added] = *moveMovieFilePath;
        added->saveDataAndMoveFileToLocal(std::move(moveMovieFilePath));
    }
    if (!reopening_) layoutAllWindow();
    postChangedMemoCount();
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

void SXDragItemService::loadDataFromLocal() {
    Q_ASSERT(isMainThread());
    const std::filesystem::path folder = workingFolder();
    if (folder.empty()) {
        qWarning("notes: there is no working folder; no saved note is reopened");
        return;
    }
    // Saves cut short in the last run leave what would otherwise stay for
    // good, and may hold the only copy of a note.
    tidyNoteFolders(folder);
    // Each window is made as soon as its note is decoded, while the notes
    // after it are still being decoded on other threads.
    size_t reopened = 0;
    reopening_ = true;
    const auto overBudget = loadSavedNotes(folder, {}, [this, &reopened](SavedNote note) {
        const auto& r = *note.record;
        addWindow(r.coverImageData, r.strokeModels, r.drawingModels,
                  localizedTitleForPostItNoteType(r.postItNoteType), note.dataFilePath,
                  std::nullopt, r.postItNoteType, r.screenWidth, r.screenHeight, r.serialNumber);
        ++reopened;
    });
    reopening_ = false;
    if (reopened > 0) layoutAllWindow();
    qInfo("notes: %zu saved notes reopened", reopened);
    if (!overBudget.empty()) tellNotesNotReopened(overBudget);
}

void SXDragItemService::tellNotesNotReopened(const std::vector<std::filesystem::path>& archives) {
    // A broken archive is no note, but these are notes the user made and
    // does not see: they must hear why, and that the files are still there.
    std::string files;
    for (const auto& archive : archives) files += (files.empty() ? "" : ", ") + archive.string();
    const std::string message =
        stringWithArguments(localized("MLS_PostItNotesNotReopened"), {files});
    qWarning("notes: the user is told: %s", message.c_str());
    // On a later turn, so that start-up goes on to show the notes that
    // did open before the alert holds the main loop.
    runLater([message] { AlertController::showAlertWithMessage(message); });
}

bool SXDragItemService::canAddPostItNoteForType(PostItNoteType type) const {
    const bool recording = hooks_.recordingRunsOrPaused && hooks_.recordingRunsOrPaused();
    // A recording's video note is on its way and needs a place too.
    const uint64_t needed = windowControllers_.size() + (recording ? 2 : 1);
    uint64_t allowed = PreferenceController::maximumPostItNoteCount();
    const bool boardNote = type == kPostItNoteTypeWhiteBoard || type == kPostItNoteTypeBlackBoard ||
                           type == kPostItNoteTypeDiscuss;
    // Leaving the board in use will store it as a note as well.
    if (PreferenceController::nowUseBoardType() != 0 &&
        PreferenceController::screenAnnotationBoardChoice() == 0 && !boardNote && allowed > 0) {
        --allowed;
    }
    return needed <= allowed;
}

uint64_t SXDragItemService::curSerialNumber() {
    serialNumber_ = (serialNumber_ + 1) % 100;
    if (serialNumber_ == 0) serialNumber_ = 1;
    return serialNumber_;
}

// ---- Showing, hiding, counting ------------------------------------------------------------

void SXDragItemService::showWindows() {
    for (auto& c : windowControllers_) {
        c->setDelegate(this);
        c->showWindow();
        c->updateToolbarButtons();
    }
}

void SXDragItemService::showAllWindowsButVideo() {
    const bool boardInUse = PreferenceController::nowUseBoardType() != 0;
    for (auto& c : windowControllers_) {
        c->setDelegate(nullptr);
        // The kind as stored: fitting the record to the screen here would
        // scale its board objects every time the notes are shown.
        if (!boardInUse || !c->isVideo()) {
            c->setDelegate(this);
            c->showWindow();
        }
        c->updateToolbarButtons();
    }
}

void SXDragItemService::hideWindows() {
    for (auto& c : windowControllers_) {
        c->setDelegate(nullptr);
        c->close();
    }
    closeCoverImageWindow();
}

void SXDragItemService::layoutAllWindow() {
    for (size_t i = 0; i < windowControllers_.size(); ++i) layoutCurWindow(i);
}

void SXDragItemService::layoutCurWindow(size_t index) {
    SXDragItemWindowController& w = *windowControllers_[index];
    const SXDragItemWindowController* basis = nullptr;
    for (size_t i = index; i-- > 0;) {
        if (windowControllers_[i]->delegate() != nullptr) {
            basis = windowControllers_[i].get();
            break;
        }
    }
    const Rect s = deepestVisibleFrame();
    Rect f = w.frame();
    if (basis) {
        const Rect b = basis->frame();
        f.origin.x = b.minX();
        f.origin.y = b.minY() - f.height() - kGap;
        if (f.origin.y < s.minY()) {
            f.origin.x = nextWindowFrameOriginX(f, b);
            f.origin.y = s.maxY() - f.height();
        }
    } else {
        const double anchor = cloudBoardWindowVisible() ? s.maxX() - targetToolbarFrame_.width()
                                                        : targetToolbarFrame_.minX();
        Rect b = targetToolbarFrame_;
        b.origin.x = anchor;
        f.origin.x = nextWindowFrameOriginX(f, b);
        f.origin.y = s.maxY() - f.height();
    }
    w.setFrame(f);
}

double SXDragItemService::nextWindowFrameOriginX(const Rect& frame, const Rect& basis) const {
    const Rect k = keyWindowVisibleFrame();
    const double anchor = cloudBoardWindowVisible() ? k.maxX() - targetToolbarFrame_.width()
                                                    : targetToolbarFrame_.minX();
    if (anchor - totalWindowWidth() > k.minX()) {
        return std::min(anchor, basis.minX()) - frame.width() - kGap;
    }
    return basis.maxX() + kGap;
}

double SXDragItemService::totalWindowWidth() const {
    Size cell{kGap, kGap};
    if (!windowControllers_.empty()) {
        const Rect first = windowControllers_.front()->frame();
        cell = {first.width() + kGap, first.height() + kGap};
    }
    const double rows = std::floor(deepestVisibleFrame().height() / cell.height);
    // A note taller than the screen still takes a column of its own.
    const double rowsPerColumn = std::max(1.0, rows);
    const float columns = std::ceil(static_cast<float>(windowControllers_.size()) /
                                    static_cast<float>(rowsPerColumn));
    return static_cast<double>(columns) * cell.width;
}

bool SXDragItemService::isHideWindows() const {
    return std::none_of(windowControllers_.begin(), windowControllers_.end(),
                        [](const auto& c) { return c->isVisible(); });
}

int64_t SXDragItemService::postItNoteWindowVisibleCount() const {
    return std::count_if(windowControllers_.begin(), windowControllers_.end(),
                         [](const auto& c) { return c->delegate() != nullptr; });
}

int64_t SXDragItemService::postItNoteWindowValidCount() const {
    if (PreferenceController::nowUseBoardType() == 0)
        return static_cast<int64_t>(windowControllers_.size());
    return std::count_if(windowControllers_.begin(), windowControllers_.end(),
                         [](const auto& c) { return !c->isVideo(); });
}

void SXDragItemService::updateWindowControllerToolbarButtons() {
    for (auto& c : windowControllers_) c->updateToolbarButtons();
}

SXDragItemWindowController* SXDragItemService::dragItemWindowControllerByIndex(size_t index) const {
    return index < windowControllers_.size() ? windowControllers_[index].get() : nullptr;
}

void SXDragItemService::hideBusyForAllWindows() {
    for (auto& c : windowControllers_) {
        if (!c->isBusy()) continue;
        c->hideBusy();
        c->updateCoverImageFromMovie();
    }
}

bool SXDragItemService::dragItemWindowControllerUpadteRealFile(
    const std::filesystem::path& movPath, const std::filesystem::path& mp4Path) {
    // The recording's note is found by its own movie, not by being last: a
    // note added while the copy was made would otherwise take the movie.
    const std::string movURL = fileURLTextForPath(movPath);
    const std::string mp4URL = fileURLTextForPath(mp4Path);
    for (auto it = windowControllers_.rbegin(); it != windowControllers_.rend(); ++it) {
        const std::optional<std::string> movie = (*it)->storage().movieFileURL();
        const auto given = moviesAsGiven_.find(it->get());
        const bool mine = (movie && (*movie == movURL || *movie == mp4URL)) ||
                          (given != moviesAsGiven_.end() &&
                           (given->second == movPath || given->second == mp4Path));
        if (!mine) continue;
        (*it)->addAttachedFile();
        // A recording's note is made before its movie is finished: now the
        // movie can give it its picture.
        (*it)->updateCoverImageFromMovieWhenMissing();
        return true;
    }
    qWarning("notes: no note has the movie %s; its copy %s is not attached",
             movPath.string().c_str(), mp4Path.string().c_str());
    return false;
}

void SXDragItemService::removeAllWindows() {
    auto all = std::move(windowControllers_);
    windowControllers_.clear();
    hoverWindowIndex_.reset();
    moviesAsGiven_.clear();
    for (auto& c : all) {
        c->setDelegate(nullptr);
        c->close();
    }
}

void SXDragItemService::storeNotesNotOnDisk(
    std::function<void(size_t notOnDisk, std::string failure)> done) {
    struct Tally {
        size_t waiting = 1;  // the loop's own share, so no note can end it early
        size_t notOnDisk = 0;
        std::string failure;
        std::function<void(size_t, std::string)> done;
    };
    auto tally = std::make_shared<Tally>();
    tally->done = std::move(done);
    const auto settled = [tally](bool onDisk, const std::string& failure) {
        if (!onDisk && tally->notOnDisk++ == 0) tally->failure = failure;
        if (--tally->waiting == 0 && tally->done) tally->done(tally->notOnDisk, tally->failure);
    };
    tally->waiting += windowControllers_.size();
    for (auto& c : windowControllers_) c->storeIfNotOnDisk(settled);
    settled(true, {});
}

void SXDragItemService::postChangedMemoCount() {
    NotificationCenter::defaultCenter().post(kChangedMemoCountNotification);
}

void SXDragItemService::closeCoverImageWindow() {
    SXCoverImageWindowController::closeWindow();
}

// ---- SXDragItemWindowControllerDelegate ---------------------------------------------------

void SXDragItemService::dragItemWindowControllerClosed(SXDragItemWindowController& controller) {
    auto it = std::find_if(windowControllers_.begin(), windowControllers_.end(),
                           [&](const auto& c) { return c.get() == &controller; });
    if (it != windowControllers_.end()) {
        std::unique_ptr<SXDragItemWindowController> closing = std::move(*it);
        windowControllers_.erase(it);
        closing->setDelegate(nullptr);
        moviesAsGiven_.erase(closing.get());
        // Called from inside the closing window's own event: it goes on a
        // later turn, owned by Qt until then.
        closing.release()->deleteLater();
    }
    hoverWindowIndex_.reset();
    layoutAllWindow();
    closeCoverImageWindow();
    postChangedMemoCount();
}

void SXDragItemService::dragItemWindowControllerRequestMaxmize(
    SXDragItemWindowController& controller) {
    closeCoverImageWindow();
    SXDragItemStorage& storage = controller.storage();
    MaximizeBoardRequest request{storage.curDragItemWindowModel(), storage.localDataFilePath()};
    NotificationCenter::defaultCenter().post(kMaximizeBoardNotification, std::move(request));
}

void SXDragItemService::dragItemWindowControllerRequestNewPostItNote(
    SXDragItemWindowController&, std::shared_ptr<SXDragItemWindowModel> record,
    std::optional<std::filesystem::path> moveFilePath) {
    if (!record) {
        qWarning("notes: an edit asked for a new note without a record; none is made");
        return;
    }
    SXMatomoController::sendLogWithFeature(SXMatomoFeatureNoteFromInkEditor);
    const std::string title = localized(
        record->postItNoteType != kPostItNoteTypePostIt ? "MLS_MultipleVideo" : "MLS_PostItNotes");
    addWindowWithImageData(record->coverImageData, record->strokeModels, record->drawingModels,
                           title, {}, std::move(moveFilePath), record->postItNoteType,
                           record->screenWidth, record->screenHeight);
}

void SXDragItemService::dragItemWindowControllerDidEnter(SXDragItemWindowController& controller) {
    auto it = std::find_if(windowControllers_.begin(), windowControllers_.end(),
                           [&](const auto& c) { return c.get() == &controller; });
    if (it == windowControllers_.end()) return;
    QImage image;
    if (auto* view = controller.draggingImageView()) image = view->image();
    const Size size =
        coverImageSizeForImageSize(image.isNull() ? Size{0, 0}
                                                  : Size{static_cast<double>(image.width()),
                                                         static_cast<double>(image.height())});
    const Rect frame = coverImageFrameForNoteFrame(controller.frame(), size);
    SXCoverImageWindowController::openWindowWithImage(imageResize(image, size), frame);
    hoverWindowIndex_ = static_cast<size_t>(it - windowControllers_.begin());
}

void SXDragItemService::dragItemWindowControllerDidOut(SXDragItemWindowController& controller) {
    const SXDragItemWindowController* hovered =
        hoverWindowIndex_ ? dragItemWindowControllerByIndex(*hoverWindowIndex_) : nullptr;
    if (hovered == &controller) closeCoverImageWindow();
}

}  // namespace sx
