// How the real program stores its notes, on the test display with
// synthesized X input, checked on the screen, in the program's log and in
// the working folder:
// - a screenshot kept as a note that cannot be stored (the working folder is
//   read-only): no "saved" message, an alert, the note stays; once the
//   folder can be written again, a press on the note stores it, and a note
//   still not stored at Exit is stored by the quit; both come back after a
//   restart;
// - a screenshot note edited and left for the main bar is stored once: a
//   restart shows the notes shown at quit, under the same titles, one
//   folder each;
// - the leftovers of saves killed part-way (temporary archives, empty note
//   folders) are tidied at start: a complete temporary archive alone in its
//   folder becomes that note, the rest goes, and nothing else is touched;
// - a note whose pictures need more memory than start-up may hold stays
//   closed and on disk as it was, the other notes open, and the user is
//   told which file was not opened.

#include <gtest/gtest.h>

#include <QImage>

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/canvas/ScreenWindowDrawingModel.h"
#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/notes/SXDragItemWindowModel/NoteFiles.h"
#include "app/notes/SXDragItemWindowModel/SXDragItemWindowModel.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "tests/support/ScribbixProgramTest.h"

namespace sx {
namespace {

namespace fs = std::filesystem;

std::string screenshotTitle(int serial) {
    return test::ScribbixProgram::noteTitle("MLS_WhiteBoardForDiscuss", serial);
}

void writeBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes noteArchive(QColor colour) {
    QImage cover(160, 120, QImage::Format_ARGB32);
    cover.fill(colour);
    return SXDragItemWindowModel::dragItemWindowModelWithStrokeModels(
               {}, {}, localized("MLS_PostItNotes"), pngRepresentation(cover), 0, 0,
               kPostItNoteTypePostIt)
        ->archivedData();
}

// A discussion-board note holding `count` plain pictures of `side` by
// `side` pixels, and a small cover.
Bytes boardOfPictures(int count, int side) {
    QImage picture(side, side, QImage::Format_ARGB32);
    picture.fill(QColor(40, 120, 200));
    DrawingModelList board;
    for (int i = 0; i < count; ++i) {
        auto model = std::make_shared<ScreenWindowDrawingModel>();
        model->drawingObjectType = DrawingObjectType::Image;
        model->guid = "5a1f0c2e-0000-4000-8000-00000000000" + std::to_string(i);
        model->edgePoints = {{10, 10}, {210, 10}, {210, 210}, {10, 210}};
        model->contentImage = picture;
        board.push_back(std::move(model));
    }
    QImage cover(160, 120, QImage::Format_ARGB32);
    cover.fill(QColor(40, 120, 200));
    return SXDragItemWindowModel::dragItemWindowModelWithStrokeModels(
               {}, std::move(board), localized("MLS_WhiteBoardForDiscuss"),
               pngRepresentation(cover), 1920, 1080, kPostItNoteTypeDiscuss)
        ->archivedData();
}

// Everything below the folder, as paths relative to it, in order.
std::vector<std::string> entriesBelow(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        names.push_back(it->path().lexically_relative(folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class NoteStoringProgram : public test::ScribbixProgramTest {
protected:
    void SetUp() override {
        test::ScribbixProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The log is read for what the program said.
        program->keepLog();
        work = program->workingFolder();
    }

    // A plain file where the working folder should be: no note folder can
    // be made (a read-only folder would not stop a test run as root).
    // The folder and the notes in it wait aside meanwhile.
    void blockWorkingFolder() {
        fs::create_directories(work);
        fs::rename(work, aside());
        writeBytes(work, {'x'});
    }
    void unblockWorkingFolder() {
        fs::remove(work);
        fs::rename(aside(), work);
    }
    fs::path aside() const { return work.string() + ".aside"; }

    // The window once it shows: notes are hidden for a moment around a
    // screenshot and a board.
    std::optional<Rect> shownWindow(const std::string& name) {
        return program->waitForWindow(name, 10);
    }

    // The titles of the note windows on the screen, in order.
    std::vector<std::string> noteTitles() {
        std::vector<std::string> titles;
        for (const auto& w : program->windows()) {
            for (const char* kind : {"MLS_WhiteBoardForDiscuss", "MLS_PostItNotes"}) {
                if (w.name.rfind(localized(kind) + " ", 0) == 0) titles.push_back(w.name);
            }
        }
        std::sort(titles.begin(), titles.end());
        return titles;
    }

    // A modal alert of the program on the screen.
    std::optional<Rect> alertFrame() {
        for (const auto& w : program->windows())
            if (w.dialog) return w.frame;
        return std::nullopt;
    }
    bool alertShown() { return alertFrame().has_value(); }

    // Answers the alert with Return, once it has the keyboard.
    bool dismissAlert() {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const auto alert = alertFrame();
            if (!alert) return true;
            driver.click({alert->minX() + 24, alert->maxY() - 24});
            program->typeKey(XK_Return);
            if (waitUntil([&] { return !alertShown(); }, 5)) return true;
        }
        return false;
    }

    // The centre message: a window of the program over the whole visible
    // screen (no board is in use in these tests).
    bool centreMessageShown() {
        const Rect visible = Screens::shared().deepestScreen().visibleFrame;
        for (const auto& w : program->windows()) {
            if (w.dialog || w.name == "Snapshot") continue;
            if (std::abs(w.frame.width() - visible.width()) < 2 &&
                std::abs(w.frame.height() - visible.height()) < 2)
                return true;
        }
        return false;
    }

    // A shot of a region taken from the main bar's screenshot button and
    // kept as a note; true once the note's window, titled for `serial`, shows.
    bool screenshotToNote(int serial) {
        auto bar = program->waitForToolbar(ToolbarTypeMain);
        if (!bar || !program->clickButton(ToolbarTypeMain, ToolbarButtonTagScreenshot, *bar))
            return false;
        if (!program->waitForWindow("Snapshot")) {
            ADD_FAILURE() << "the screenshot overlay did not open";
            return false;
        }
        waitKeepingLoop(0.3);
        // Dragged up and to the right, the overlay puts its buttons below
        // the point of release, the confirm button first: 36 points square
        // and 20 points down (VXSnapshotWindowController's toolbar).
        const Point from{200, 200};
        const Point to{500, 400};
        if (!driver.drag({from, to}, 1, 8)) return false;
        waitKeepingLoop(0.3);
        if (!driver.click({to.x + 18, to.y - 20 - 18})) return false;
        const std::string title = screenshotTitle(serial);
        if (!program->waitForWindow(title)) {
            ADD_FAILURE() << "no note window titled " << title;
            return false;
        }
        return true;
    }

    size_t noteFolderCount() {
        size_t count = 0;
        std::error_code error;
        for (auto it = fs::directory_iterator(work, error);
             !error && it != fs::directory_iterator(); it.increment(error)) {
            if (it->is_directory()) ++count;
        }
        return count;
    }

    // The working folder.
    fs::path work;
};

TEST_F(NoteStoringProgram, ANoteThatCannotBeStoredSaysSoStaysAndIsStoredOnceItCan) {
    ASSERT_TRUE(program->start());
    ASSERT_TRUE(program->waitForToolbar(ToolbarTypeMain));
    blockWorkingFolder();

    ASSERT_TRUE(screenshotToNote(1));
    const bool alerted = waitUntil([&] { return alertShown(); }, 20);
    program->shoot("notes-storing-alert.png");
    EXPECT_TRUE(alerted) << "no alert said that the note was not stored";
    // The message would stand for seconds from the moment the note showed;
    // the overlay's own hint and the busy window are gone by now.
    waitKeepingLoop(0.3);
    EXPECT_FALSE(waitUntil([&] { return centreMessageShown(); }, 1))
        << "a note that is not on disk was announced as saved";
    const std::string told = localized("MLS_PostItNoteNotSaved");
    EXPECT_TRUE(program->logged(told.substr(0, told.find("%@"))))
        << "the alert was not in the program's words";
    EXPECT_TRUE(dismissAlert()) << "the alert did not go";
    EXPECT_TRUE(shownWindow(screenshotTitle(1))) << "the note left the screen";
    EXPECT_TRUE(program->storedNotes().empty());

    // The folder can be made again: the next press on the note stores it.
    unblockWorkingFolder();
    const auto note = shownWindow(screenshotTitle(1));
    ASSERT_TRUE(note);
    ASSERT_TRUE(driver.click({note->minX() + 30, note->maxY() - 16}));
    EXPECT_EQ(program->waitForStoredNotes(1).size(), 1u)
        << "the note was not stored when it was pressed";

    // A second one that cannot be stored either, stored by the quit.
    blockWorkingFolder();
    ASSERT_TRUE(screenshotToNote(2));
    ASSERT_TRUE(waitUntil([&] { return alertShown(); }, 20)) << "no alert for the second note";
    ASSERT_TRUE(dismissAlert()) << "the second alert did not go";
    unblockWorkingFolder();
    const auto shown = noteTitles();
    ASSERT_TRUE(program->exitFromToolbar());
    EXPECT_EQ(program->storedNotes().size(), 2u) << "the quit did not store the note";

    ASSERT_TRUE(program->start());
    ASSERT_TRUE(waitUntil([&] { return noteTitles() == shown; }, 30))
        << "after the restart: " << ::testing::PrintToString(noteTitles()) << ", at quit "
        << ::testing::PrintToString(shown);
}

TEST_F(NoteStoringProgram, AnEditedScreenshotNoteIsStoredOnceAndKeepsItsTitleAfterARestart) {
    ASSERT_TRUE(program->start());
    ASSERT_TRUE(program->waitForToolbar(ToolbarTypeMain));
    for (int serial = 1; serial <= 3; ++serial) ASSERT_TRUE(screenshotToNote(serial));
    ASSERT_EQ(program->waitForStoredNotes(3).size(), 3u);

    // The middle note's edit button.
    const auto note = shownWindow(screenshotTitle(2));
    ASSERT_TRUE(note);
    ASSERT_TRUE(driver.click(program->noteEditButton(*note)));
    auto bar = program->waitForToolbar(ToolbarTypeBoard);
    ASSERT_TRUE(bar) << "editing the screenshot note did not open its board";
    waitKeepingLoop(1);
    program->shoot("notes-storing-edit.png");
    ASSERT_TRUE(program->clickButton(ToolbarTypeBoard, ToolbarButtonTagBackToMainToolbar, *bar));
    ASSERT_TRUE(program->waitForToolbar(ToolbarTypeMain));
    ASSERT_TRUE(waitUntil([&] { return noteTitles().size() == 3; }, 20))
        << ::testing::PrintToString(noteTitles());
    waitKeepingLoop(1);
    const auto shown = noteTitles();
    ASSERT_TRUE(program->exitFromToolbar());
    EXPECT_EQ(program->storedNotes().size(), 3u);
    EXPECT_EQ(noteFolderCount(), 3u) << ::testing::PrintToString(entriesBelow(work));

    ASSERT_TRUE(program->start());
    ASSERT_TRUE(program->waitForToolbar(ToolbarTypeMain));
    EXPECT_TRUE(waitUntil([&] { return noteTitles() == shown; }, 30))
        << "after the restart: " << ::testing::PrintToString(noteTitles()) << ", at quit "
        << ::testing::PrintToString(shown);
    program->shoot("notes-storing-edit-restarted.png");
}

TEST_F(NoteStoringProgram, LeftoversOfKilledSavesAreTidiedAtStartAndNothingElseIsTouched) {
    // What saves killed part-way leave, beside a recording and files of the
    // user's. Old enough that no running save can own them.
    fs::create_directories(work);
    const Bytes archive = noteArchive(QColor(250, 220, 90));
    const fs::path alone = work / "2024-01-020930000000";    // only a whole temporary archive
    const fs::path half = work / "2024-01-020931000000";     // only a cut one
    const fs::path empty = work / "2024-01-020932000000";    // nothing at all
    const fs::path rewrite = work / "2024-01-020933000000";  // an archive and a whole rewrite
    const fs::path recording = work / "2024-01-020934000000";
    for (const auto& folder : {alone, half, empty, rewrite, recording})
        fs::create_directories(folder);
    writeBytes(alone / ".2024-01-02.scribbix.0123456789abcdef.tmp", archive);
    writeBytes(half / ".2024-01-02.scribbix.00000000deadbeef.tmp",
               Bytes(archive.begin(), archive.begin() + archive.size() / 2));
    writeBytes(rewrite / "2024-01-02.scribbix", archive);
    writeBytes(rewrite / ".2024-01-02.scribbix.fedcba9876543210.tmp", archive);
    writeBytes(rewrite / "notes.txt", {'k', 'e', 'e', 'p'});
    writeBytes(recording / "2024-01-02.mov", Bytes(4096, 0));
    writeBytes(work / "readme.txt", {'k', 'e', 'e', 'p'});
    for (const auto& entry : fs::recursive_directory_iterator(work))
        fs::last_write_time(entry.path(), fs::file_time_type::clock::now() - std::chrono::hours(1));
    for (const auto& folder : {alone, half, empty, rewrite, recording})
        fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::hours(1));

    ASSERT_TRUE(program->start());
    ASSERT_TRUE(program->waitForToolbar(ToolbarTypeMain));
    EXPECT_TRUE(waitUntil([&] { return noteTitles().size() == 2; }, 30))
        << ::testing::PrintToString(noteTitles());
    program->shoot("notes-storing-leftovers.png");
    EXPECT_EQ(entriesBelow(work),
              (std::vector<std::string>{
                  "2024-01-020930000000", "2024-01-020930000000/2024-01-02.scribbix",
                  "2024-01-020933000000", "2024-01-020933000000/2024-01-02.scribbix",
                  "2024-01-020933000000/notes.txt", "2024-01-020934000000",
                  "2024-01-020934000000/2024-01-02.mov", "readme.txt"}));
    std::ifstream kept(alone / "2024-01-02.scribbix", std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(kept), {}), archive);
    EXPECT_TRUE(program->logged("recovered")) << "the recovered note was not logged";
    EXPECT_TRUE(program->logged("removed")) << "the removed leftovers were not logged";
}

// Five pictures of 5000 by 5000 pixels (each within what the picture
// decoder takes) need more than start-up may hold while the notes reopen:
// that note stays closed and its file as it was, the note beside it opens,
// and an alert names the file that was not opened.
TEST_F(NoteStoringProgram, ANoteTooLargeToReopenStaysOnDiskAndTheUserIsTold) {
    const fs::path small = work / "2024-01-020930000000" / "2024-01-02.scribbix";
    const fs::path large = work / "2024-01-020931000000" / "2024-01-02.scribbix";
    fs::create_directories(small.parent_path());
    fs::create_directories(large.parent_path());
    writeBytes(small, noteArchive(QColor(250, 220, 90)));
    const Bytes board = boardOfPictures(5, 5000);
    writeBytes(large, board);

    ASSERT_TRUE(program->start());
    ASSERT_TRUE(program->waitForToolbar(ToolbarTypeMain));
    EXPECT_TRUE(waitUntil([&] { return alertShown(); }, 60)) << "no alert told of the note";
    EXPECT_TRUE(waitUntil([&] { return !noteTitles().empty(); }, 20));
    program->shoot("notes-storing-too-large.png");
    const auto titles = noteTitles();
    ASSERT_EQ(titles.size(), 1u) << ::testing::PrintToString(titles);
    EXPECT_EQ(titles[0].rfind(localized("MLS_PostItNotes") + " ", 0), 0u) << titles[0];
    EXPECT_TRUE(program->logged("the user is told")) << "the alert was not logged";
    EXPECT_TRUE(program->logged(large.string() + " is not reopened"));
    std::ifstream kept(large, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(kept), {}), board);
    EXPECT_TRUE(dismissAlert());
}

}  // namespace
}  // namespace sx
