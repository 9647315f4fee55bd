/*
 * Counts notes in memory and decides from that count whether another may be added. A new note
 * passes the limit check, raises the count, posts kChangedMemoCount at once and has its save
 * reported on a later turn. Ink strokes are not held here but in the shared
 * PostItNoteDrawingService.
 */
#include "app/shell/Neighbours/NoteServices.h"

#include <QString>
#include <QtGlobal>

#include <utility>

#include "app/foundation/PreferenceController.h"
#include "app/notes/PostItNoteDrawingService/PostItNoteDrawingService.h"
#include "app/shell/Neighbours/CaptureServices.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"

namespace sx {

bool NoteServices::addNote(const NewPostItNote& note) {
    qWarning("notes: this build has no note windows; \"%s\" is not added",
             note.windowTitle.c_str());
    return false;
}

bool NoteServices::addNoteAndEdit(const NewPostItNote& note) {
    // The call is virtual, so with StandInNoteServices the note is counted and its save reported;
    // true then means added, not opened for editing.
    if (!addNote(note)) return false;
    qWarning("notes: \"%s\" is added, but this build has no note editor to open it in",
             note.windowTitle.c_str());
    return true;
}

namespace {
NoteLimitInputs inputsFromSettings() {
    NoteLimitInputs inputs;
    inputs.maximumPostItNoteCount = PreferenceController::maximumPostItNoteCount();
    inputs.nowUseBoardType = PreferenceController::nowUseBoardType();
    inputs.screenAnnotationBoardChoice = PreferenceController::screenAnnotationBoardChoice();
    const CaptureServices& capture = captureServices();
    inputs.recordingRunsOrPaused = capture.isRecording() || capture.isPauseRecording();
    return inputs;
}
}  // namespace

// With no function given, the preferences and the capture service are read anew at each limit
// check, so a changed setting counts at once.
StandInNoteServices::StandInNoteServices(std::function<NoteLimitInputs()> inputs)
    : inputs_(inputs ? std::move(inputs) : inputsFromSettings) {}

bool StandInNoteServices::canAddPostItNoteForType(int64_t type) const {
    const NoteLimitInputs in = inputs_();
    // With 4 notes and a limit of 5, no recording means 5 are needed and the note fits; a running
    // or paused one means 6, and it is refused.
    const int64_t needed = count_ + (in.recordingRunsOrPaused ? 2 : 1);
    // Signed, because a limit of 0 can be lowered to -1 below; an unsigned one would wrap to a
    // huge limit.
    int64_t limit = static_cast<int64_t>(in.maximumPostItNoteCount);
    const bool boardNote = type >= kPostItNoteBoard && type <= kPostItNoteDiscussion;
    if (in.nowUseBoardType != 0 && !boardNote && in.screenAnnotationBoardChoice == 0) --limit;
    return limit >= needed;
}

bool StandInNoteServices::addNote(const NewPostItNote& note) {
    if (!canAddPostItNoteForType(note.postItNoteType)) {
        qWarning("notes: the note limit is reached; \"%s\" is not added", note.windowTitle.c_str());
        // The slot is emptied before the call, so the report fires once and may set a new one from
        // inside.
        if (auto report = std::exchange(nextSaveReport_, nullptr)) report(false);
        return false;
    }
    ++count_;
    ++serial_;
    // The serial takes at least two digits: 7 gives "07", 123 gives "123".
    const std::string title =
        note.windowTitle +
        QString::asprintf(" %.2lld", static_cast<long long>(serial_)).toStdString();
    qWarning("notes: \"%s\" lives in memory only; notes are not written to disk in this build",
             title.c_str());
    if (!note.moveMovieFilePath.empty()) movies_.push_back(note.moveMovieFilePath);
    NotificationCenter::defaultCenter().post(kChangedMemoCount);
    // The report is taken now, not on the later turn, so one set in between waits for the note
    // after this.
    runLater([report = std::exchange(nextSaveReport_, nullptr)] {
        NotificationCenter::defaultCenter().post(kFinishSavingDataToLocal);
        if (report) report(true);
    });
    return true;
}

bool StandInNoteServices::dragItemWindowControllerUpadteRealFile(const std::string& movPath,
                                                                 const std::string& mp4Path) {
    for (auto& movie : movies_) {
        if (movie == movPath) {
            movie = mp4Path;
            return true;
        }
    }
    qWarning("notes: no video note has the movie %s; its copy %s stays unclaimed", movPath.c_str(),
             mp4Path.c_str());
    return false;
}

namespace {
std::shared_ptr<NoteServices>& current() {
    static std::shared_ptr<NoteServices> services = std::make_shared<StandInNoteServices>();
    return services;
}
}  // namespace

NoteServices& noteServices() {
    Q_ASSERT(isMainThread());
    return *current();
}

void setNoteServices(std::shared_ptr<NoteServices> services) {
    Q_ASSERT(isMainThread());
    current() = services ? std::move(services) : std::make_shared<StandInNoteServices>();
}

uint64_t StandInNoteServices::collectedStrokeCount() const {
    return PostItNoteDrawingService::sharedPostItNoteDrawingService().strokeCount();
}

void StandInNoteServices::resetCollectedStrokes() {
    PostItNoteDrawingService::sharedPostItNoteDrawingService().resetStrokeModels();
}

}  // namespace sx
