// The record bar as the program makes it: the factory hands it the toolbar's
// delegate only when that delegate can hear a finished recording, and the
// bar's requests reach the note service, the notifications and the window
// registry as the program means them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/capture/SXCountDownWindowController/SXCountDownWindowController.h"
#include "app/capture/SXVideoRecordPlayWindowController/SXVideoRecordPlayWindowController.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"
#include "app/shell/Neighbours/CaptureServices.h"
#include "app/shell/Neighbours/NoteServices.h"
#include "app/shell/ProgramWindowFactories/ProgramVideoRecordPlayCoordinator.h"
#include "app/shell/ProgramWindowFactories/ProgramWindowFactories.h"
#include "app/shell/SXAlertMsgWindowController/SXAlertMsgWindowController.h"
#include "app/shell/WindowController+Additions.h"
#include "platform/NotificationCenter.h"
#include "tests/support/WarningCapture.h"

namespace sx::test {
namespace {

// Note service double that keeps what it is given and lets the test decide two things: whether a
// note is accepted, through accept, and when and how its save ends, by calling nextSaveReport
// itself.
class NoteLog final : public NoteServices {
public:
    // The note is recorded even when accept is false, so the size of notes counts attempts, not
    // accepted notes.
    bool addNote(const NewPostItNote& note) override {
        notes.push_back(note);
        return accept;
    }
    void hideWindows() override { hidden = true; }
    // There is one slot: a later call replaces the earlier report, and an empty function clears
    // it.
    void reportNextNoteSave(std::function<void(bool saved)> report) override {
        nextSaveReport = std::move(report);
    }
    std::function<void(bool saved)> nextSaveReport;
    std::vector<NewPostItNote> notes;
    bool accept = true;
    bool hidden = false;
};

class ProgramRecordBar : public ::testing::Test {
protected:
    void SetUp() override { setNoteServices(notes); }
    void TearDown() override { setNoteServices(nullptr); }

    std::shared_ptr<NoteLog> notes = std::make_shared<NoteLog>();
    MainWindowCoordinator coordinator;
};

// Other lacks the recording delegate interface that Toolbar implements. The factory must still
// return a bar for it, but with a warning, because the end of a recording could not be passed on.
// Each half has its own WarningCapture so that the warning of the second cannot be mistaken for
// one of the first.
TEST_F(ProgramRecordBar, TheFactoryMakesTheBarAndTheCountDown) {
    struct Toolbar final : SXVideoRecordPlayWindowControllerDelegate {};
    struct Other final : VideoRecordWindowDelegate {};
    ProgramWindowFactories factories;
    factories.setCoordinator(&coordinator);
    Toolbar toolbar;
    Other other;
    {
        WarningCapture warnings;
        // Released before its first turn: no recording starts.
        auto bar = factories.makeVideoRecordPlayWindow(&toolbar);
        EXPECT_NE(dynamic_cast<SXVideoRecordPlayWindowController*>(bar.get()), nullptr);
        EXPECT_FALSE(warnings.contains("delegate"));
    }
    {
        WarningCapture warnings;
        auto bar = factories.makeVideoRecordPlayWindow(&other);
        EXPECT_NE(bar, nullptr);
        EXPECT_TRUE(warnings.contains("delegate cannot hear"));
    }
    auto countDown = factories.makeCountDownWindow();
    EXPECT_NE(dynamic_cast<SXCountDownWindowController*>(countDown.get()), nullptr);
}

TEST_F(ProgramRecordBar, AVideoNoteTakesTheQuickTimeFileAndARefusalIsLogged) {
    ProgramVideoRecordPlayCoordinator program(coordinator);
    const std::filesystem::path mov = "/work/ScribbixDocuments/2026-12-17120000000/2026-12-17.mov";
    const SXVideoRecordPlayWindowCoordinator::CenterMessage saved{"Video saved", 0.2, 3};
    EXPECT_TRUE(program.addVideoNote(mov, saved));
    ASSERT_EQ(notes->notes.size(), 1u);
    // This reference is good only until the next addVideoNote, which appends to the same vector
    // even when refused and may move its elements.
    const NewPostItNote& note = notes->notes[0];
    EXPECT_EQ(note.moveMovieFilePath, mov.string());
    EXPECT_EQ(note.postItNoteType, kPostItNoteVideo);
    EXPECT_EQ(note.windowTitle, localized("MLS_MultipleVideo"));
    EXPECT_TRUE(note.imageData.isEmpty());

    notes->accept = false;
    WarningCapture warnings;
    EXPECT_FALSE(program.addVideoNote(mov, saved));
    EXPECT_TRUE(warnings.contains("did not add the video note"));
    // The accepted note above left its report in the slot, so this holds only if a refusal empties
    // it. Otherwise the next note to be saved would announce this video.
    EXPECT_FALSE(notes->nextSaveReport) << "a refused note leaves no message to a later one";

    program.hideNoteWindows();
    EXPECT_TRUE(notes->hidden);
}

// Runs the same request twice, with the save failing and then succeeding. The message must stay
// hidden until the report is called, and then appear only for true; no loop turn lies between the
// report and the check, so it has to be shown during the call.
TEST_F(ProgramRecordBar, TheVideoNoteIsAnnouncedOnlyOnceItIsOnDisk) {
    ProgramVideoRecordPlayCoordinator program(coordinator);
    auto& centre = SXAlertMsgWindowController::sharedWindowController();
    const auto shown = [&] { return centerMessageText(centre.window()).value_or(""); };
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "stored" : "not stored");
        // The message window is shared by the whole process, so a message still up from an earlier
        // round or test would spoil the visibility checks. It is hidden again at the end for the
        // same reason.
        centre.hideCenterMsg();
        ASSERT_TRUE(
            program.addVideoNote("/work/ScribbixDocuments/a/a.mov", {"Video saved", 0.2, 3}));
        EXPECT_FALSE(centre.window()->isVisible()) << "announced before the save ended";
        ASSERT_TRUE(notes->nextSaveReport);
        notes->nextSaveReport(stored);
        EXPECT_EQ(centre.window()->isVisible(), stored);
        if (stored) {
            EXPECT_EQ(shown(), "Video saved");
        }
    }
    centre.hideCenterMsg();
}

TEST_F(ProgramRecordBar, AskingAboutTheRoomAndTheToolbarAndPostingTheStart) {
    ProgramVideoRecordPlayCoordinator program(coordinator);
    EXPECT_FALSE(program.enterCloudWorkingBoard());
    // The same program object has to give the new answer, so it must ask the coordinator on each
    // call and not keep the value from its construction.
    coordinator.setEnterCloudWorkingBoard(true);
    EXPECT_TRUE(program.enterCloudWorkingBoard());
    // No toolbar yet: the main bar.
    EXPECT_EQ(program.currentToolbarType(), 0u);
    // Without a toolbar there is no frame to report, and the answer is an empty rectangle.
    EXPECT_EQ(program.videoRecordRectangleWindowFrame(), Rect{});

    int posted = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(
        kPlayVideoRecordNotification, [&](const Notification&) { ++posted; });
    program.postPlayVideoRecordNotification();
    // No loop turn is needed: the observer has run by the time the post returns.
    EXPECT_EQ(posted, 1);
}

}  // namespace
}  // namespace sx::test
