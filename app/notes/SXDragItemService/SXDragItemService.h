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

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/notes/SXDragItemWindowController/SXDragItemWindowController.h"
#include "platform/Geometry.h"

namespace sx {

inline constexpr const char* kChangedMemoCountNotification = "SX_NotificationKey_ChangedMemoCount";
inline constexpr const char* kMaximizeBoardNotification = "SX_NotificationKey_MaximizeBoard";
inline constexpr const char* kMouseDownInPostItNoteNotification =
    "SX_NotificationKey_MouseDownInPostItNote";
inline constexpr const char* kMouseUpInPostItNoteNotification =
    "SX_NotificationKey_MouseUpInPostItNote";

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
    // Reopens every note saved in the working folder.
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
    std::filesystem::path workingFolder() const;

    Hooks hooks_;
    std::vector<std::unique_ptr<SXDragItemWindowController>> windowControllers_;
    uint64_t serialNumber_ = 0;
    bool enterHideMemoMode_ = false;
    Rect targetToolbarFrame_;
};

}  // namespace sx
