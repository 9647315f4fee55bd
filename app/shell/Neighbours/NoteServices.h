#pragma once
// What the shell needs of the post-it note subsystem, in one place, and the
// stand-in that serves until that subsystem hands in its own.
//
// The stand-in keeps notes in memory only: it counts them, refuses one past
// the limit (logged), and "stores" a new note by posting kChangedMemoCount
// at once and kFinishSavingDataToLocal on a later turn of the main loop, as
// the real note window does once its archive is written. It writes nothing to disk
// and says so in the log each time, so no one mistakes a note for saved work.
//
// Rules:
// - Main thread only.
// - noteServices() is made on first use and lives for the process; the
//   setter replaces it. Null brings a fresh stand-in back.
// - Every method of NoteServices has a default for a service without note
//   windows; an implementation overrides what it has.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>

#include "app/canvas/StrokeModel.h"
#include "platform/Geometry.h"

namespace sx {

class ScreenWindowDrawingModel;

// Posted on the main thread when a new note is stored.
inline constexpr const char* kFinishSavingDataToLocal =
    "SX_NotificationKey_FinishSavingDataToLocal";
// Posted when the number of note windows changed.
inline constexpr const char* kChangedMemoCount = "SX_NotificationKey_ChangedMemoCount";
// Posted by a board note that asks to be opened again as a board; the object
// is a ReopenBoardNote.
inline constexpr const char* kMaximizeBoard = "SX_NotificationKey_MaximizeBoard";
// Posted while a note window is pressed and when it is let go.
inline constexpr const char* kMouseDownInPostItNote = "SX_NotificationKey_MouseDownInPostItNote";
inline constexpr const char* kMouseUpInPostItNote = "SX_NotificationKey_MouseUpInPostItNote";
// Posted, without object or user info, when note writing starts or ends.
inline constexpr const char* kTogglePostItNoteModeNotification =
    "SX_NotificationKey_TogglePostItNoteMode";

// The note kinds the shell makes, as the notes' own PostItNoteType numbers
// them; unnamed, so that the notes' type name stays free beside it.
enum : int64_t {
    kPostItNoteWriting = 0,
    kPostItNoteBoard = 1,  // a whiteboard turned into a note
    kPostItNoteBlackboard = 2,
    kPostItNoteDiscussion = 3,
    kPostItNoteVideo = 4,
};

struct NewPostItNote {
    QByteArray imageData;  // PNG
    std::string windowTitle;
    int64_t postItNoteType = kPostItNoteWriting;
    // The board's objects, for a board note that can be opened again.
    std::vector<std::shared_ptr<ScreenWindowDrawingModel>> drawingModels;
    // The visible frame's size the objects were laid out on.
    Size screenSize;
    // A video note's movie.
    std::string moveMovieFilePath;
    // A written note's ink, in writing-board units.
    StrokeModelList strokes;
};

// The object of kMaximizeBoard.
struct ReopenBoardNote {
    std::vector<std::shared_ptr<ScreenWindowDrawingModel>> drawingModels;
    int64_t postItNoteType = kPostItNoteBoard;
    std::string dataPath;  // the note's archive
};

class NoteServices {
public:
    virtual ~NoteServices() = default;

    virtual void setTargetToolbarFrame(const Rect& frame) { (void)frame; }
    virtual void loadDataFromLocal() {}
    virtual void showWindows() {}
    // Shows every note but the video notes while a board is in use.
    virtual void showAllWindowsButVideo() { showWindows(); }
    virtual void hideWindows() {}
    virtual void layoutAllWindow() {}
    // The notes' buttons follow whether a board is in use (edit and save
    // are hidden while one is).
    virtual void updateWindowControllerToolbarButtons() {}
    virtual bool isHideWindows() const { return true; }
    // Set while the user keeps the notes hidden; nothing then shows them
    // after a move or a screenshot.
    virtual bool enterHideMemoMode() const { return false; }
    virtual void setEnterHideMemoMode(bool hidden) { (void)hidden; }
    virtual int64_t postItNoteWindowCount() const { return 0; }
    // The notes that count for the buttons: all of them with no board in
    // use, else all but the video notes.
    virtual int64_t postItNoteWindowValidCount() const { return postItNoteWindowCount(); }
    virtual int64_t postItNoteWindowVisibleCount() const { return 0; }
    // Deletes a stored note's folder (the path up to its last "/").
    virtual void removeDataFromLocalPath(const std::string& dataPath) { (void)dataPath; }
    // Ends the post-it guide when it is open.
    virtual void requestFinishGuide() {}
    // The writing board's strokes collected for a note.
    virtual uint64_t collectedStrokeCount() const { return 0; }
    virtual void resetCollectedStrokes() {}
    virtual bool canAddPostItNoteForType(int64_t type) const {
        (void)type;
        return false;
    }
    // A recording's MPEG-4 copy is whole and checked: the video note whose
    // movie is `movPath` takes `mp4Path` instead. False, logged, when no
    // note has that movie.
    virtual bool dragItemWindowControllerUpadteRealFile(const std::string& movPath,
                                                        const std::string& mp4Path) {
        (void)movPath;
        (void)mp4Path;
        return false;
    }
    // Adds and shows a note window and stores the note; kFinishSavingDataToLocal
    // follows when it is stored. False, logged, when the note was not added.
    [[nodiscard]] virtual bool addNote(const NewPostItNote& note);
    // Adds the note as addNote does and, once THAT note's storage reports it
    // stored, opens it for editing (the ink editor for a video note). The
    // note is named by the one just added, never found again by a count of
    // windows, which another note added meanwhile would change. The default
    // adds the note and logs that nothing here can edit it.
    [[nodiscard]] virtual bool addNoteAndEdit(const NewPostItNote& note);
    // The next note added reports the end of its own save here, once, on the
    // main thread: true when it is on disk. Other notes' saves never reach
    // it. Null withdraws a report not yet given. A service that adds no note
    // answers false at once.
    virtual void reportNextNoteSave(std::function<void(bool saved)> report) {
        if (report) report(false);
    }
    // The next note added takes the place of the stored note whose archive
    // is `dataPath` (a board note taken back and stored again): the old
    // note's folder is deleted once the new note is on disk, and stays when
    // its save fails. False when this service cannot; the caller then deals
    // with the old note itself.
    virtual bool replaceStoredNoteWithNextNote(const std::string& dataPath) {
        (void)dataPath;
        return false;
    }
    // Withdraws a place no note took; true when one was still waiting.
    virtual bool withdrawNoteReplacement() { return false; }
    // Whether a note whose save failed says so in an alert itself; the quit
    // turns this off and tells the user once, at its end.
    virtual void setNotesTellFailedSaves(bool tell) { (void)tell; }
    // Saves again every note whose last save failed and waits for every save
    // under way; `done` hears, on the main thread, how many notes are not on
    // disk and why the first of them is not. A service that stores nothing
    // answers 0 at once.
    virtual void storeNotesNotOnDisk(
        std::function<void(size_t notOnDisk, const std::string& failure)> done) {
        if (done) done(0, {});
    }
    // A recording ended: the notes waiting for its movie end their busy look.
    virtual void hideBusyForAllWindows() {}
    // The ReopenBoardNote a kMaximizeBoard object from the note windows
    // stands for; none for an object the service does not know.
    virtual std::optional<ReopenBoardNote> reopenBoardNoteFromObject(const std::any& object) const {
        (void)object;
        return std::nullopt;
    }
};

// What the note limit depends on.
struct NoteLimitInputs {
    uint64_t maximumPostItNoteCount = 0;
    uint64_t nowUseBoardType = 0;
    uint64_t screenAnnotationBoardChoice = 0;
    bool recordingRunsOrPaused = false;
};

class StandInNoteServices final : public NoteServices {
public:
    // Null inputs read the preferences and the capture services.
    explicit StandInNoteServices(std::function<NoteLimitInputs()> inputs = nullptr);

    int64_t postItNoteWindowCount() const override { return count_; }
    int64_t postItNoteWindowVisibleCount() const override { return hidden_ ? 0 : count_; }
    bool isHideWindows() const override { return count_ == 0 || hidden_; }
    void showWindows() override { hidden_ = false; }
    void hideWindows() override { hidden_ = true; }
    bool enterHideMemoMode() const override { return hideMemoMode_; }
    void setEnterHideMemoMode(bool hidden) override { hideMemoMode_ = hidden; }
    // With n the notes plus 2 while a recording runs or is paused (its video
    // note is on the way) and plus 1 otherwise, and L the limit, one lower
    // when a board is in use, the note is no board note and leaving the
    // board stores it as a note: true when L is at least n.
    bool canAddPostItNoteForType(int64_t type) const override;
    [[nodiscard]] bool addNote(const NewPostItNote& note) override;
    // The writing board's collector (PostItNoteDrawingService) is real even
    // here: its strokes are counted and reset there.
    uint64_t collectedStrokeCount() const override;
    void resetCollectedStrokes() override;
    // Reported true on the later turn that posts kFinishSavingDataToLocal.
    void reportNextNoteSave(std::function<void(bool saved)> report) override {
        nextSaveReport_ = std::move(report);
    }
    // The video notes keep their movie's path, and take the MPEG-4 copy's.
    bool dragItemWindowControllerUpadteRealFile(const std::string& movPath,
                                                const std::string& mp4Path) override;
    const std::vector<std::string>& movieFilePaths() const { return movies_; }

private:
    std::function<NoteLimitInputs()> inputs_;
    int64_t count_ = 0;
    int64_t serial_ = 0;
    bool hidden_ = false;
    bool hideMemoMode_ = false;
    std::vector<std::string> movies_;
    std::function<void(bool saved)> nextSaveReport_;
};

NoteServices& noteServices();
void setNoteServices(std::shared_ptr<NoteServices> services);

}  // namespace sx
