#pragma once
// The shell's NoteServices over the note service of the notes subsystem:
// what the toolbar, the boards, the recording and the quit steps ask of the
// notes goes to SXDragItemService, and the service's answers come back in
// the shell's terms (kinds as the shell numbers them, the board note to
// reopen as a ReopenBoardNote).
//
// Rules:
// - Main thread only.
// - Adding never refuses: callers ask canAddPostItNoteForType first and
//   tell the user themselves. A note is reported added once its window is
//   up; its save reports later, and only that note's save reaches the
//   report asked for with reportNextNoteSave.
// - installProgramNoteServices sets the service's hooks from the program's
//   own objects and makes this the shell's noteServices().

#include <memory>

#include "app/shell/Neighbours/NoteServices.h"
#include "platform/NotificationCenter.h"

namespace sx {

class MainWindowCoordinator;
class SXDragItemService;
class SXDragItemWindowController;

class ProgramNoteServices final : public NoteServices {
public:
    explicit ProgramNoteServices(SXDragItemService& service);
    ~ProgramNoteServices() override;

    void setTargetToolbarFrame(const Rect& frame) override;
    void loadDataFromLocal() override;
    void showWindows() override;
    void showAllWindowsButVideo() override;
    void hideWindows() override;
    void layoutAllWindow() override;
    void updateWindowControllerToolbarButtons() override;
    bool isHideWindows() const override;
    bool enterHideMemoMode() const override;
    void setEnterHideMemoMode(bool hidden) override;
    int64_t postItNoteWindowCount() const override;
    int64_t postItNoteWindowValidCount() const override;
    int64_t postItNoteWindowVisibleCount() const override;
    void removeDataFromLocalPath(const std::string& dataPath) override;
    void requestFinishGuide() override;
    bool canAddPostItNoteForType(int64_t type) const override;
    bool dragItemWindowControllerUpadteRealFile(const std::string& movPath,
                                                const std::string& mp4Path) override;
    [[nodiscard]] bool addNote(const NewPostItNote& note) override;
    // Edits exactly the note it added, once that note's own save reports.
    [[nodiscard]] bool addNoteAndEdit(const NewPostItNote& note) override;
    uint64_t collectedStrokeCount() const override;
    void resetCollectedStrokes() override;
    void reportNextNoteSave(std::function<void(bool saved)> report) override;
    bool replaceStoredNoteWithNextNote(const std::string& dataPath) override;
    bool withdrawNoteReplacement() override;
    void setNotesTellFailedSaves(bool tell) override;
    void storeNotesNotOnDisk(
        std::function<void(size_t notOnDisk, const std::string& failure)> done) override;
    void hideBusyForAllWindows() override;
    std::optional<ReopenBoardNote> reopenBoardNoteFromObject(const std::any& object) const override;

private:
    SXDragItemWindowController* addWindow(const NewPostItNote& note);
    // Runs `then` once the storage of `note` reports its save.
    void watchSaveOf(const SXDragItemWindowController& note, std::function<void(bool saved)> then);

    SXDragItemService& service_;
    std::function<void(bool saved)> nextSaveReport_;
    std::string nextReplaces_;  // the archive the next note added replaces
    // One per note whose save is reported; each removes itself once heard.
    std::vector<std::shared_ptr<ObserverToken>> saveWatches_;
};

// Sets the note service's hooks (a recording running or paused from the
// capture services, the room window from the coordinator, the working
// folder from the tool controller) and installs ProgramNoteServices.
void installProgramNoteServices(MainWindowCoordinator& coordinator);

}  // namespace sx
