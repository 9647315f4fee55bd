#pragma once
// The post-it notes of the process: every note is added here, which makes
// its window, stores it, numbers its title and lays the windows out in
// columns beside the toolbar; the service shows and hides them, counts
// them, checks the limit on their number, shows the hover preview, and is
// the delegate of every shown note window.
//
// Rules:
// - Main thread only.
// - The service owns the note windows, in the order they were added.
// - The limit is advisory: canAddPostItNoteForType answers and callers
//   refuse; the add operations never refuse.
// - What the service needs of the rest of the program (whether a
//   recording runs, whether the room window is visible, the working
//   folder) comes through Hooks, set by the program at start-up.
// - Frames are in screen space (y up). Notes are laid out in columns of
//   20-point gaps from the toolbar's frame (targetToolbarFrame) towards
//   the side with room; the first note's size sets the column width, and a
//   note taller than the screen makes a column of its own, never a
//   division by zero.
// - A note is shown while the service is its delegate. Showing reads a
//   note's kind from its record as stored and never fits its board objects
//   to the screen; only taking a board note back does that.
// - Every added note posts kChangedMemoCountNotification, and so does every
//   shown note that closes. kMaximizeBoardNotification carries a
//   MaximizeBoardRequest.

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/notes/SXDragItemWindowController/SXDragItemWindowController.h"
#include "platform/Geometry.h"
#include "platform/NotificationCenter.h"
#include "platform/ProgramLauncher.h"

namespace sx {

inline constexpr const char* kChangedMemoCountNotification = "SX_NotificationKey_ChangedMemoCount";
inline constexpr const char* kMaximizeBoardNotification = "SX_NotificationKey_MaximizeBoard";
inline constexpr const char* kMouseDownInPostItNoteNotification =
    "SX_NotificationKey_MouseDownInPostItNote";
inline constexpr const char* kMouseUpInPostItNoteNotification =
    "SX_NotificationKey_MouseUpInPostItNote";

// The object of kMaximizeBoardNotification: the note's record fitted to the
// current screen and the note's archive (URL text), which the taker deletes
// once the board holds the objects again.
struct MaximizeBoardRequest {
    std::shared_ptr<SXDragItemWindowModel> model;
    std::string dataPath;
};

class SXDragItemService final : public QObject, public SXDragItemWindowControllerDelegate {
    Q_OBJECT
public:
    static constexpr int kWindowLevel = 8;

    struct Hooks {
        // A screen recording runs or is paused (its video note is on the way).
        std::function<bool()> recordingRunsOrPaused;
        // The cloud-board room window is visible.
        std::function<bool()> cloudBoardWindowVisible;
        // The working folder notes are stored in; the tool controller's
        // when not set.
        std::function<std::filesystem::path()> workingFolder;
        // Opens the note ink editor modally over `payload`; the completion
        // hears the edited payload (null when there was no ink) and whether
        // the user saved. Without it, editing is refused and logged.
        std::function<void(
            std::shared_ptr<VXCustomDragModel> payload, const std::string& windowTitle,
            std::function<void(std::shared_ptr<VXCustomDragModel> edited, bool saved)> completion)>
            openImageInkEditWindow;
        // Presses the toolbar's hide-notes button (a video note's movie
        // was opened in the player).
        std::function<void()> clickUnDisplayNoteButton;
        // Opens a video note's movie in the user's movie player; not owned,
        // it outlives the notes. Without it a movie is not played, and the
        // user is told so.
        ProgramLauncher* programLauncher = nullptr;
    };
    const Hooks& hooks() const { return hooks_; }

    static SXDragItemService& sharedService();
    void setHooks(Hooks hooks);

    // ---- Adding -------------------------------------------------------------------------------
    // Adds, shows and (without dataFilePath) stores a note; returns its
    // window, or null when none could be made.
    SXDragItemWindowController* addWindowWithImageData(
        Bytes imageData, StrokeModelList strokes, DrawingModelList drawingModels,
        const std::string& windowTitle, const std::string& dataFilePath,
        std::optional<std::filesystem::path> moveMovieFilePath, PostItNoteType type,
        double screenWidth, double screenHeight);
    SXDragItemWindowController* addWindowWithImageData(Bytes imageData, StrokeModelList strokes,
                                                       DrawingModelList drawingModels,
                                                       const std::string& windowTitle,
                                                       const std::string& dataFilePath,
                                                       PostItNoteType type, double screenWidth,
                                                       double screenHeight);
    SXDragItemWindowController* addWindowWithImageData(
        Bytes imageData, const std::string& windowTitle,
        std::optional<std::filesystem::path> moveMovieFilePath, PostItNoteType type);
    // Reopens every note saved in the working folder, each under the title
    // serial it was stored with (notes stored without one are numbered on),
    // after tidying what saves cut short left there (NoteFiles.h). Notes
    // that do not fit in reopening's memory stay closed, their files
    // untouched, and the user is told which.
    void loadDataFromLocal();

    bool canAddPostItNoteForType(PostItNoteType type) const;
    uint64_t curSerialNumber();
    uint64_t serialNumber() const { return serialNumber_; }

    // ---- Showing, hiding, counting ------------------------------------------------------
    void showWindows();
    void showAllWindowsButVideo();
    void hideWindows();
    void layoutAllWindow();
    bool isHideWindows() const;
    size_t windowCount() const { return windowControllers_.size(); }
    int64_t postItNoteWindowVisibleCount() const;
    int64_t postItNoteWindowValidCount() const;
    void updateWindowControllerToolbarButtons();
    SXDragItemWindowController* dragItemWindowControllerByIndex(size_t index) const;
    const std::vector<std::unique_ptr<SXDragItemWindowController>>& windowControllers() const {
        return windowControllers_;
    }
    void hideBusyForAllWindows();
    // The width all columns of notes take: columns of the first note's
    // width plus 20, as many as the notes need with as many rows as fit in
    // the deepest screen's visible height (at least one).
    double totalWindowWidth() const;
    // The note whose preview was opened last, if any.
    std::optional<size_t> hoverWindowIndex() const { return hoverWindowIndex_; }
    // The note whose movie is `movPath` takes `mp4Path`; false, logged,
    // when no note has that movie.
    bool dragItemWindowControllerUpadteRealFile(const std::filesystem::path& movPath,
                                                const std::filesystem::path& mp4Path);

    bool enterHideMemoMode() const { return enterHideMemoMode_; }
    void setEnterHideMemoMode(bool on) { enterHideMemoMode_ = on; }
    const Rect& targetToolbarFrame() const { return targetToolbarFrame_; }
    void setTargetToolbarFrame(const Rect& frame) { targetToolbarFrame_ = frame; }

    // Closes and forgets every note (their files stay); for tests and quit.
    void removeAllWindows();

    // ---- Keeping the notes on disk -----------------------------------------------------
    // Whether a note whose save failed says so in an alert (true at first);
    // the quit holds these alerts back and tells the user once.
    bool tellsFailedSaves() const { return tellsFailedSaves_; }
    void setTellsFailedSaves(bool tell) { tellsFailedSaves_ = tell; }
    // Saves again every note whose last save failed, and waits for every
    // save under way; `done` hears, on the main thread, how many notes are
    // not on disk and why the first of them is not.
    void storeNotesNotOnDisk(std::function<void(size_t notOnDisk, std::string failure)> done);

    // ---- SXDragItemWindowControllerDelegate -------------------------------------------
    void dragItemWindowControllerClosed(SXDragItemWindowController& controller) override;
    void dragItemWindowControllerRequestMaxmize(SXDragItemWindowController& controller) override;
    void dragItemWindowControllerRequestNewPostItNote(
        SXDragItemWindowController& controller, std::shared_ptr<SXDragItemWindowModel> record,
        std::optional<std::filesystem::path> moveFilePath) override;
    void dragItemWindowControllerDidEnter(SXDragItemWindowController& controller) override;
    void dragItemWindowControllerDidOut(SXDragItemWindowController& controller) override;

private:
    SXDragItemService();
    ~SXDragItemService() override;
    // The full add, with the title serial a reopened note was stored with
    // (0: the next one).
    SXDragItemWindowController* addWindow(Bytes imageData, StrokeModelList strokes,
                                          DrawingModelList drawingModels,
                                          const std::string& windowTitle,
                                          const std::string& dataFilePath,
                                          std::optional<std::filesystem::path> moveMovieFilePath,
                                          PostItNoteType type, double screenWidth,
                                          double screenHeight, uint64_t storedSerial);
    std::filesystem::path workingFolder() const;
    bool cloudBoardWindowVisible() const;
    void layoutCurWindow(size_t index);
    double nextWindowFrameOriginX(const Rect& frame, const Rect& basis) const;
    void postChangedMemoCount();
    // Archives that start-up left closed for want of memory: logged, and
    // the user is told in an alert.
    void tellNotesNotReopened(const std::vector<std::filesystem::path>& archives);
    void closeCoverImageWindow();

    Hooks hooks_;
    std::vector<std::unique_ptr<SXDragItemWindowController>> windowControllers_;
    uint64_t serialNumber_ = 0;
    bool enterHideMemoMode_ = false;
    Rect targetToolbarFrame_;
    std::optional<size_t> hoverWindowIndex_;
    // The movie each video note was made with, until its save has found it
    // a place: a finished recording's copy is matched against either.
    std::map<const SXDragItemWindowController*, std::filesystem::path> moviesAsGiven_;
    // Set while saved notes are reopened: they are laid out once, at the end.
    bool reopening_ = false;
    bool tellsFailedSaves_ = true;
    ObserverToken mouseDownToken_;
    ObserverToken mouseUpToken_;
};

}  // namespace sx
