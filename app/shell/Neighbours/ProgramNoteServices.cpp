/*
 * Forwards what the shell asks of the notes to SXDragItemService, turning the shell's numbers,
 * strings and note descriptions into the service's own types on the way. Adding is the part with
 * state: reportNextNoteSave and replaceStoredNoteWithNextNote leave a report and a path behind,
 * and the next addWindow picks them up, so both have to be called before addNote or
 * addNoteAndEdit. A save is followed through NotificationCenter, with a token kept in saveWatches_
 * until the report comes. installProgramNoteServices fills the service's hooks first and then puts
 * this object in place for the shell.
 */
#include "app/shell/Neighbours/ProgramNoteServices.h"

#include <QtDebug>

#include <algorithm>
#include <utility>

#include "app/foundation/SXToolController/SXToolController.h"
#include "app/notes/PostItNoteDrawingService/PostItNoteDrawingService.h"
#include "app/notes/SXDragItemService/SXDragItemService.h"
#include "app/notes/SXPostItNotesGuideWindowController/SXPostItNotesGuideWindowController.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"
#include "app/shell/Neighbours/CaptureServices.h"
#include "platform/MainLoop.h"

namespace sx {

ProgramNoteServices::ProgramNoteServices(SXDragItemService& service) : service_(service) {}

ProgramNoteServices::~ProgramNoteServices() = default;

void ProgramNoteServices::setTargetToolbarFrame(const Rect& frame) {
    service_.setTargetToolbarFrame(frame);
}
void ProgramNoteServices::loadDataFromLocal() {
    service_.loadDataFromLocal();
}
void ProgramNoteServices::showWindows() {
    service_.showWindows();
}
void ProgramNoteServices::showAllWindowsButVideo() {
    service_.showAllWindowsButVideo();
}
void ProgramNoteServices::hideWindows() {
    service_.hideWindows();
}
void ProgramNoteServices::layoutAllWindow() {
    service_.layoutAllWindow();
}
void ProgramNoteServices::updateWindowControllerToolbarButtons() {
    service_.updateWindowControllerToolbarButtons();
}
bool ProgramNoteServices::isHideWindows() const {
    return service_.isHideWindows();
}
bool ProgramNoteServices::enterHideMemoMode() const {
    return service_.enterHideMemoMode();
}
void ProgramNoteServices::setEnterHideMemoMode(bool hidden) {
    service_.setEnterHideMemoMode(hidden);
}
int64_t ProgramNoteServices::postItNoteWindowCount() const {
    return static_cast<int64_t>(service_.windowCount());
}
int64_t ProgramNoteServices::postItNoteWindowValidCount() const {
    return service_.postItNoteWindowValidCount();
}
int64_t ProgramNoteServices::postItNoteWindowVisibleCount() const {
    return service_.postItNoteWindowVisibleCount();
}

void ProgramNoteServices::removeDataFromLocalPath(const std::string& dataPath) {
    const auto& hooks = service_.hooks();
    // The hook is used when it is set; otherwise the tool controller is asked directly, so removal
    // does not depend on installProgramNoteServices having filled the hooks. A failed removal is
    // only logged, and the caller is not told.
    const std::filesystem::path folder =
        hooks.workingFolder ? hooks.workingFolder()
                            : std::filesystem::path(SXToolController::workingFolder());
    if (!SXDragItemStorage::removeDataFromLocalPath(dataPath, folder)) {
        qWarning("notes: the taken-back note's files at %s stay on disk", dataPath.c_str());
    }
}

void ProgramNoteServices::requestFinishGuide() {
    SXPostItNotesGuideWindowController::requestFinishGuide();
}

// Negative types are raised to 0 before the cast: -1 is asked about as 0, while 3 stays 3.
// addWindow clamps the same way, so the question and the adding agree on the type.
bool ProgramNoteServices::canAddPostItNoteForType(int64_t type) const {
    return service_.canAddPostItNoteForType(
        static_cast<PostItNoteType>(std::max<int64_t>(0, type)));
}

bool ProgramNoteServices::dragItemWindowControllerUpadteRealFile(const std::string& movPath,
                                                                 const std::string& mp4Path) {
    return service_.dragItemWindowControllerUpadteRealFile(movPath, mp4Path);
}

// Shared by addNote and addNoteAndEdit. Null means that the service added nothing. The pointer is
// meant for use at once; addNoteAndEdit looks the note up again later instead of keeping it.
SXDragItemWindowController* ProgramNoteServices::addWindow(const NewPostItNote& note) {
    // The note is const, so its picture is copied here and the copy is moved on to the service.
    Bytes image(note.imageData.begin(), note.imageData.end());
    std::optional<std::filesystem::path> movie;
    // A note without a movie passes no path at all, rather than an empty one.
    if (!note.moveMovieFilePath.empty()) movie = note.moveMovieFilePath;
    const auto type = static_cast<PostItNoteType>(std::max<int64_t>(0, note.postItNoteType));
    SXDragItemWindowController* added = service_.addWindowWithImageData(
        std::move(image), note.strokes, note.drawingModels, note.windowTitle, {}, std::move(movie),
        type, note.screenSize.width, note.screenSize.height);
    if (!added) {
        qWarning("notes: \"%s\" was not added", note.windowTitle.c_str());
        // The report leaves the member before it runs, so a new one that it may set for a
        // following note is not wiped. It hears false within the add call itself. A waiting
        // replacement path stays, for withdrawNoteReplacement or the next note that is added.
        if (auto report = std::exchange(nextSaveReport_, nullptr)) report(false);
        return nullptr;
    }
    if (auto report = std::exchange(nextSaveReport_, nullptr)) watchSaveOf(*added, report);
    // The exchange empties the member, so one note takes over the archive and a second note added
    // after it finds no path.
    if (!nextReplaces_.empty()) added->setReplacedDataFilePath(std::exchange(nextReplaces_, {}));
    return added;
}

bool ProgramNoteServices::addNote(const NewPostItNote& note) {
    return addWindow(note) != nullptr;
}

// True means that the window is up; the editing starts later, from the save report, and may still
// not happen if the save fails or the note closes first.
bool ProgramNoteServices::addNoteAndEdit(const NewPostItNote& note) {
    SXDragItemWindowController* added = addWindow(note);
    if (!added) return false;
    // Kept only as an identity to compare with; the callback never reads through it, since the
    // note may be gone by then.
    const SXDragItemStorage* storage = &added->storage();
    // This watch stands beside the one addWindow may have set for the caller's report. Both hear
    // the same save, each through its own token.
    watchSaveOf(*added, [this, storage](bool saved) {
        if (!saved) {
            qWarning("notes: the new note was not stored, so it is not opened for editing");
            return;
        }
        // Found again by its storage: the note may have closed meanwhile,
        // and other notes may have come and gone.
        for (const auto& controller : service_.windowControllers()) {
            if (&controller->storage() == storage) return controller->editBoard();
        }
        qWarning("notes: the new note closed before it could be opened for editing");
    });
    return true;
}

uint64_t ProgramNoteServices::collectedStrokeCount() const {
    return PostItNoteDrawingService::sharedPostItNoteDrawingService().strokeCount();
}

void ProgramNoteServices::resetCollectedStrokes() {
    PostItNoteDrawingService::sharedPostItNoteDrawingService().resetStrokeModels();
}

void ProgramNoteServices::watchSaveOf(const SXDragItemWindowController& note,
                                      std::function<void(bool saved)> then) {
    // The storage posts its report on a later turn, so watching now misses
    // nothing; the storage itself, not the window, tells this note's report
    // from the others'.
    const SXDragItemStorage* storage = &note.storage();
    auto watch = std::make_shared<ObserverToken>();
    // The callback holds its own token weakly; a strong hold would let the callback keep alive the
    // very token that stands for it.
    std::weak_ptr<ObserverToken> weak = watch;
    *watch = NotificationCenter::defaultCenter().addObserver(
        SXDragItemStorage::kFinishSavingNotification,
        [this, storage, then, weak](const Notification& n) {
            const auto* sender = std::any_cast<std::shared_ptr<SXDragItemStorage>>(&n.object);
            // Saves of other notes arrive under the same name. They are passed over and the watch
            // stays in place for its own storage.
            if (!sender || sender->get() != storage) return;
            // A report without the key, or with a value that is not a bool, counts as a failed
            // save.
            bool saved = false;
            if (auto it = n.userInfo.find(SXDragItemStorage::kSavedKey); it != n.userInfo.end()) {
                if (const bool* value = std::any_cast<bool>(&it->second)) saved = *value;
            }
            if (!saved) qWarning("notes: a note's save failed; it is not on disk");
            // Forgotten first: the report may quit the program.
            if (auto self = weak.lock()) {
                // The locked copy keeps the token alive after it leaves the list, so that reset
                // still has a token to work on.
                std::erase(saveWatches_, self);
                self->reset();
            }
            then(saved);
        });
    saveWatches_.push_back(std::move(watch));
}

// A second call before a note is added replaces the first report, and null withdraws it.
void ProgramNoteServices::reportNextNoteSave(std::function<void(bool saved)> report) {
    nextSaveReport_ = std::move(report);
}

// Only remembers the path; addWindow hands it to the next note that is added. An empty path
// amounts to no replacement.
bool ProgramNoteServices::replaceStoredNoteWithNextNote(const std::string& dataPath) {
    nextReplaces_ = dataPath;
    return true;
}

// True when a replacement was still waiting; false once an added note has taken the path, or when
// none was asked for.
bool ProgramNoteServices::withdrawNoteReplacement() {
    return !std::exchange(nextReplaces_, {}).empty();
}

void ProgramNoteServices::setNotesTellFailedSaves(bool tell) {
    service_.setTellsFailedSaves(tell);
}

void ProgramNoteServices::storeNotesNotOnDisk(
    std::function<void(size_t notOnDisk, const std::string& failure)> done) {
    // The wrapper lets callers pass a null done without the service having to know.
    service_.storeNotesNotOnDisk([done = std::move(done)](size_t notOnDisk, std::string failure) {
        if (done) done(notOnDisk, failure);
    });
}

void ProgramNoteServices::hideBusyForAllWindows() {
    service_.hideBusyForAllWindows();
}

std::optional<ReopenBoardNote> ProgramNoteServices::reopenBoardNoteFromObject(
    const std::any& object) const {
    // The pointer form of any_cast gives null for another type instead of throwing, so a foreign
    // object yields nullopt, as does a request without a model.
    const auto* request = std::any_cast<MaximizeBoardRequest>(&object);
    if (!request || !request->model) return std::nullopt;
    ReopenBoardNote note;
    note.drawingModels = request->model->drawingModels;
    note.postItNoteType = static_cast<int64_t>(request->model->postItNoteType);
    note.dataPath = request->dataPath;
    return note;
}

void installProgramNoteServices(MainWindowCoordinator& coordinator) {
    SXDragItemService& service = SXDragItemService::sharedService();
    // Starts from the hooks already set, so that those not named below keep their values.
    SXDragItemService::Hooks hooks = service.hooks();
    // The capture services are looked up at each question, not once here, so the answer comes from
    // whichever are installed at that time. A paused recording counts as well as a running one.
    hooks.recordingRunsOrPaused = [] {
        const CaptureServices& capture = captureServices();
        return capture.isRecording() || capture.isPauseRecording();
    };
    // Holds the coordinator by reference, so the coordinator must outlive the service's use of
    // this hook.
    hooks.cloudBoardWindowVisible = [&coordinator] {
        return coordinator.cloudBoardWorkingWindowIsVisible();
    };
    hooks.workingFolder = [] { return std::filesystem::path(SXToolController::workingFolder()); };
    service.setHooks(std::move(hooks));
    setNoteServices(std::make_shared<ProgramNoteServices>(service));
    // The toolbar's order lists offer "show" or "hide" by what is on screen.
    MainToolbarViewModel::setNotesHiddenQuery([] { return noteServices().isHideWindows(); });
}

}  // namespace sx
