// What the stand-ins of the capture, note and cloud-board services answer
// until those subsystems exist: nothing runs, nothing is claimed saved, and
// the note limit holds.

#include <gtest/gtest.h>

#include "app/shell/Neighbours/CaptureServices.h"
#include "app/shell/Neighbours/CloudBoardServices.h"
#include "app/shell/Neighbours/NoteServices.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

// A refused start has to show in three ways: the false return for the caller, the warning for the
// log, and an unchanged state when asked again. The last check matters because a start that failed
// halfway could return false and still leave a recording marked as running.
TEST(CaptureStandIn, NoRecordingRunsAndAStartIsRefusedAloud) {
    test::WarningCapture warnings;
    CaptureServices& capture = captureServices();
    EXPECT_FALSE(capture.isRecording());
    EXPECT_FALSE(capture.isPauseRecording());
    EXPECT_FALSE(capture.isFinishingRecording());
    EXPECT_FALSE(capture.startOrStopRecording());
    EXPECT_FALSE(capture.isRecording()) << "a refused start leaves nothing running";
    EXPECT_TRUE(warnings.contains("no recording was started"));
}

// The two entries refuse differently. prepareToOpenCloudBoard answers false, while the request by
// room ID gives the caller nothing to check here, so its warning must name the room that was asked
// for. The room state is read again at the end to show that neither call opened one.
TEST(CloudBoardStandIn, NoRoomIsOpenAndNoneCanBe) {
    test::WarningCapture warnings;
    CloudBoardServices& cloud = cloudBoardServices();
    EXPECT_FALSE(cloud.isRoomOpen());
    EXPECT_FALSE(cloud.hasOwnerToken());
    EXPECT_FALSE(cloud.prepareToOpenCloudBoard());
    EXPECT_TRUE(warnings.contains("no room can be opened"));
    cloud.requestOpenCloudEntryWindowWithRoomID("123456");
    EXPECT_TRUE(warnings.contains("room \"123456\" is not opened"));
    EXPECT_FALSE(cloud.isRoomOpen());
}

TEST(NeighbourAccessors, ASetServiceAnswersAndNullBringsTheStandInBack) {
    struct Recording final : CaptureServices {
        bool isRecording() const override { return true; }
    };
    setCaptureServices(std::make_shared<Recording>());
    EXPECT_TRUE(captureServices().isRecording());
    setCaptureServices(nullptr);
    EXPECT_FALSE(captureServices().isRecording());

    struct Open final : CloudBoardServices {
        bool isRoomOpen() const override { return true; }
    };
    setCloudBoardServices(std::make_shared<Open>());
    EXPECT_TRUE(cloudBoardServices().isRoomOpen());
    setCloudBoardServices(nullptr);
    EXPECT_FALSE(cloudBoardServices().isRoomOpen());

    struct Full final : NoteServices {};
    setNoteServices(std::make_shared<Full>());
    EXPECT_FALSE(noteServices().canAddPostItNoteForType(kPostItNoteBoard));
    setNoteServices(nullptr);
    EXPECT_EQ(noteServices().postItNoteWindowCount(), 0);
}

// The expected answers all fit one sum: the notes added, plus one for a running recording, plus
// one for a board in use, must stay below the limit. The board's place is not counted when the new
// note is the board's own kind or when the third input is 1. With limit 2, one note and board 2, a
// writing note gives 1 + 1, which is not below 2, so it is refused; a board note gives 1 and fits.
TEST(NoteStandIn, AnswersTheLimitByCountRecordingBoardAndChoice) {
    const struct {
        const char* what;
        int64_t notes;  // already added
        NoteLimitInputs in;
        int64_t type;
        bool can;
    } cases[] = {
        {"room for one", 0, {1, 0, 0, false}, kPostItNoteWriting, true},
        {"limit zero", 0, {0, 0, 0, false}, kPostItNoteWriting, false},
        {"at the limit", 2, {2, 0, 0, false}, kPostItNoteWriting, false},
        {"one below the limit", 1, {2, 0, 0, false}, kPostItNoteWriting, true},
        {"a running recording's note is counted", 1, {3, 0, 0, true}, kPostItNoteWriting, true},
        {"and can take the last place", 2, {3, 0, 0, true}, kPostItNoteWriting, false},
        {"a board in use keeps a place for itself", 1, {2, 2, 0, false}, kPostItNoteWriting, false},
        {"but not for a board note", 1, {2, 2, 0, false}, kPostItNoteBoard, true},
        {"nor for a blackboard note", 1, {2, 3, 0, false}, kPostItNoteBlackboard, true},
        {"nor for a discussion note", 1, {2, 4, 0, false}, kPostItNoteDiscussion, true},
        {"a video note is no board note", 1, {2, 2, 0, false}, kPostItNoteVideo, false},
        {"nor when leaving the board drops it", 1, {2, 2, 1, false}, kPostItNoteWriting, true},
        {"recording and board together", 0, {2, 2, 0, true}, kPostItNoteWriting, false},
        {"recording and board note", 0, {2, 2, 0, true}, kPostItNoteBoard, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NoteLimitInputs inputs{100, 0, 0, false};
        // The lambda refers to the local inputs instead of copying them, so the service sees the
        // values assigned later. The notes are added under a limit of 100 and the case's own
        // inputs come in afterwards, which keeps the setup from being refused by the very limit
        // the case is about.
        StandInNoteServices notes([&inputs] { return inputs; });
        for (int64_t i = 0; i < c.notes; ++i) ASSERT_TRUE(notes.addNote({{}, "Note", 0}));
        inputs = c.in;
        EXPECT_EQ(notes.canAddPostItNoteForType(c.type), c.can);
    }
}

TEST(NoteStandIn, AddedNoteIsReportedStoredOnALaterTurnAndSaysItIsNotOnDisk) {
    test::WarningCapture warnings;
    // Reports of notes added by earlier tests arrive first.
    waitKeepingLoop(0.05);
    StandInNoteServices notes([] { return NoteLimitInputs{1, 0, 0, false}; });
    int reports = 0;
    int countChanges = 0;
    // Both tokens are declared after the counters their callbacks write to, so they are destroyed
    // before those counters go out of scope.
    ObserverToken token = NotificationCenter::defaultCenter().addObserver(
        kFinishSavingDataToLocal, [&reports](const Notification&) { ++reports; });
    ObserverToken counted = NotificationCenter::defaultCenter().addObserver(
        kChangedMemoCount, [&countChanges](const Notification&) { ++countChanges; });

    // One note draws two notifications at different times: the count change arrives during the
    // call, the stored report on a later turn of the loop. Checking reports before the loop turns
    // is what tells the two apart. The title gains a number on the way, so "Whiteboard" is logged
    // as "Whiteboard 01".
    ASSERT_TRUE(notes.addNote({{}, "Whiteboard", kPostItNoteBoard}));
    EXPECT_EQ(reports, 0) << "stored on a later turn, not during the call";
    EXPECT_EQ(countChanges, 1) << "the toolbar's notes buttons follow the count at once";
    EXPECT_TRUE(waitUntil([&] { return reports == 1; }, 5));
    EXPECT_EQ(notes.postItNoteWindowCount(), 1);
    EXPECT_TRUE(warnings.contains("\"Whiteboard 01\" lives in memory only"));

    // The limit is 1 and the whiteboard note fills it.
    EXPECT_FALSE(notes.addNote({{}, "Second", kPostItNoteWriting})) << "past the limit";
    EXPECT_TRUE(warnings.contains("\"Second\" is not added"));
    // A wrongly sent report would also come on a later turn, so the loop has to run for a moment
    // before an unchanged count proves anything.
    waitKeepingLoop(0.05);
    EXPECT_EQ(reports, 1) << "a refused note is never reported stored";
    EXPECT_EQ(countChanges, 1);
    EXPECT_EQ(notes.postItNoteWindowCount(), 1);
}

// Both movies have the same file name and differ only in their directory, so the note must be
// found by its whole path. Matching by name, or taking the newest video note, would put the first
// recording's copy on the second note.
TEST(NoteStandIn, AVideoNoteTakesTheCopyOfItsOwnMovieOnly) {
    test::WarningCapture warnings;
    StandInNoteServices notes([] { return NoteLimitInputs{5, 0, 0, false}; });
    NewPostItNote first{{}, "Video", kPostItNoteVideo};
    first.moveMovieFilePath = "/w/a/2026-01-01.mov";
    NewPostItNote second = first;
    second.moveMovieFilePath = "/w/b/2026-01-01.mov";
    ASSERT_TRUE(notes.addNote(first));
    ASSERT_TRUE(notes.addNote(second));
    // The older recording's copy arrives after the newer note was added.
    EXPECT_TRUE(
        notes.dragItemWindowControllerUpadteRealFile("/w/a/2026-01-01.mov", "/w/a/2026-01-01.mp4"));
    // The replaced path keeps its place in the list, and the newer note still has its own .mov.
    EXPECT_EQ(notes.movieFilePaths(),
              (std::vector<std::string>{"/w/a/2026-01-01.mp4", "/w/b/2026-01-01.mov"}));
    EXPECT_FALSE(
        notes.dragItemWindowControllerUpadteRealFile("/w/c/2026-01-01.mov", "/w/c/2026-01-01.mp4"));
    EXPECT_TRUE(warnings.contains("no video note has the movie /w/c/2026-01-01.mov"));
}

// The plain base class can be instantiated and used as it is. It says no to a note even with none
// added, and logs the title so that the lost note can be traced.
TEST(NoteStandIn, ABaseServiceWithoutWindowsRefusesEveryNoteAloud) {
    test::WarningCapture warnings;
    NoteServices none;
    EXPECT_FALSE(none.canAddPostItNoteForType(kPostItNoteWriting));
    EXPECT_FALSE(none.addNote({{}, "Note", 0}));
    EXPECT_TRUE(warnings.contains("\"Note\" is not added"));
}

}  // namespace
}  // namespace sx
