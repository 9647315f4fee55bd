// A lesson with the real program on the test display, driven as a teacher
// drives it with synthesized X input, and checked on the screen and in the
// notes the program stored:
// a whiteboard of three pages with strokes, a line, a text and an undone
// stroke; the page list opened and folded; a shape menu, the typing of the
// text and the board's context menu each ended with Escape; the board minimised into a note on
// its second page; the note taken back whole, written on and minimised
// again; Exit, and a start on the same folders. At every step nothing the
// teacher made is lost, doubled or changed.

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/canvas/DrawingObjectType.h"
#include "app/canvas/ScreenWindowDrawingModel.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "platform/MainLoop.h"
#include "tests/support/ScribbixProgramTest.h"

namespace sx {
namespace {

using Type = DrawingObjectType;

// What a page holds, as the stored note and the screen tell it: the rows of
// its strokes (one stroke a row, lowest first), whether it has the line and
// the text.
struct PageContent {
    std::vector<double> strokeRows;
    bool line = false;
    std::string text;
    friend bool operator==(const PageContent&, const PageContent&) = default;
};

std::string describe(const PageContent& page) {
    std::string out = "strokes at rows";
    for (double row : page.strokeRows) out += " " + std::to_string(int(row));
    if (page.line) out += ", the line";
    if (!page.text.empty()) out += ", the text \"" + page.text + "\"";
    return out;
}

// A stored board note's pages, from its objects' page numbers. Rows are in
// board coordinates (y up), rounded to the row the test drew on.
std::map<uint64_t, PageContent> pagesOf(const SXDragItemWindowModel& record) {
    std::map<uint64_t, PageContent> pages;
    for (const auto& object : record.drawingModels) {
        if (!object) continue;
        PageContent& page = pages[object->pageIndex];
        switch (object->drawingObjectType) {
            case Type::Handwriting:
                for (const auto& stroke : object->strokeModels) {
                    if (stroke && !stroke->strokePoints.empty())
                        page.strokeRows.push_back(std::round(stroke->strokePoints.front().y));
                }
                break;
            case Type::Line:
                page.line = true;
                break;
            case Type::Text:
                page.text = object->displayString;
                break;
            default:
                ADD_FAILURE() << "an object of kind " << int(object->drawingObjectType)
                              << " nobody made";
        }
    }
    for (auto& [index, page] : pages) std::sort(page.strokeRows.begin(), page.strokeRows.end());
    return pages;
}

class LessonProgram : public test::ScribbixProgramTest {
protected:
    // A level stroke at a board row, from the left third of the board.
    void strokeAt(double row) {
        program->drawStroke({board.minX() + 400, board.minY() + row},
                            {board.minX() + 800, board.minY() + row});
    }
    bool inkOnRow(const QImage& screen, double row) {
        for (double x = 480; x <= 720; x += 40) {
            if (!program->inkNear(screen, {board.minX() + x, board.minY() + row})) return false;
        }
        return true;
    }
    // What the screen shows of the objects the lesson makes.
    PageContent shown() {
        const QImage screen = driver.grabRootWindow();
        PageContent page;
        for (double row : kRows) {
            if (inkOnRow(screen, row)) page.strokeRows.push_back(row);
        }
        std::sort(page.strokeRows.begin(), page.strokeRows.end());
        page.line = inkOnRow(screen, kLineRow);
        // The text's letters, drawn in the pen's colour in its box.
        int inked = 0;
        for (double x = kText.x + 4; x < kText.x + 60; x += 2) {
            for (double y = kText.y - 40; y < kText.y - 4; y += 2) {
                inked += program->inkNear(screen, {board.minX() + x, board.minY() + y}, 0);
            }
        }
        if (inked > 10) page.text = "hi";
        return page;
    }
    bool shows(const PageContent& want) { return shown() == want; }
    void expectShown(const PageContent& want, const std::string& where) {
        EXPECT_TRUE(waitUntil([&] { return shows(want); }, 10))
            << where << ": the board shows " << describe(shown()) << ", not " << describe(want);
    }
    void expectPageLabel(test::ProgramPageBar& pages, const std::string& label) {
        std::optional<std::string> read;
        EXPECT_TRUE(waitUntil(
            [&] { return (read = pages.shownPage(driver.grabRootWindow(), 3)) == label; }, 10))
            << "the page bar shows " << read.value_or("nothing readable") << ", not " << label;
    }

    // Takes the board back from its note's edit button and walks its three
    // pages with the page bar, expecting `want` in the order they show.
    void takeBackAndWalk(const std::string& title, test::ProgramPageBar& pages,
                         const std::array<PageContent, 3>& want, const std::string& when) {
        const auto note = program->waitForSettledWindow(title);
        ASSERT_TRUE(note) << when << ": no note " << title;
        ASSERT_TRUE(driver.click(program->noteEditButton(*note)));
        ASSERT_TRUE(program->waitForToolbar(ToolbarTypeBoard))
            << when << ": the board did not open from its note";
        expectPageLabel(pages, "1/3");
        for (size_t i = 0; i < want.size(); ++i) {
            if (i > 0) {
                ASSERT_TRUE(driver.click(pages.button("nextPageButton")));
            }
            expectShown(want[i], when + ", page " + std::to_string(i + 1));
        }
    }

    // The rows of the strokes: page 1's, the undone one's, page 2's, page 3's
    // and the one written after the note was taken back.
    static constexpr double kRows[] = {800, 600, 500, 400, 300};
    static constexpr double kLineRow = 700;
    static constexpr Point kText{1000, 800};  // where the text tool is clicked
};

TEST_F(LessonProgram, NothingMadeIsLostDoubledOrChangedFromTheBoardToANoteAndAfterARestart) {
    ASSERT_TRUE(program->start());
    auto bar = program->openWhiteboard();
    ASSERT_TRUE(bar);
    test::ProgramPageBar pages(board);

    // Page 1: a stroke, a line from the shape menu (closed with Escape), a
    // text, and a stroke taken back with undo.
    ASSERT_TRUE(program->clickButton(ToolbarTypeBoard, ToolbarButtonTagPen, *bar));
    waitKeepingLoop(0.3);
    strokeAt(kRows[0]);
    expectShown({{kRows[0]}}, "page 1, its stroke");

    ASSERT_TRUE(program->clickButton(ToolbarTypeBoard, ToolbarButtonTagInsertShape, *bar));
    waitKeepingLoop(0.5);
    ASSERT_TRUE(program->typeKey(XK_Escape));
    waitKeepingLoop(0.5);
    EXPECT_TRUE(program->waitForToolbar(ToolbarTypeBoard, 2))
        << "Escape on the shape menu left the board";
    program->drawStroke({board.minX() + 400, board.minY() + kLineRow},
                        {board.minX() + 800, board.minY() + kLineRow}, 10);
    expectShown({{kRows[0]}, true}, "page 1, the line");

    ASSERT_TRUE(program->clickButton(ToolbarTypeBoard, ToolbarButtonTagTextRectangle, *bar));
    waitKeepingLoop(0.3);
    ASSERT_TRUE(driver.click({board.minX() + kText.x, board.minY() + kText.y}));
    waitKeepingLoop(0.5);
    ASSERT_TRUE(program->typeKey(XK_h));
    ASSERT_TRUE(program->typeKey(XK_i));
    // Escape ends the typing, as in any text field, and does only that.
    ASSERT_TRUE(program->typeKey(XK_Escape));
    const PageContent page1{{kRows[0]}, true, "hi"};
    expectShown(page1, "page 1, the text");
    EXPECT_TRUE(program->waitForToolbar(ToolbarTypeBoard, 2))
        << "Escape in the text left the board";
    EXPECT_TRUE(program->storedNotes().empty()) << "Escape in the text made a note";
    ASSERT_TRUE(program->clickButton(ToolbarTypeBoard, ToolbarButtonTagPen, *bar));

    strokeAt(kRows[1]);
    expectShown({{kRows[1], kRows[0]}, true, "hi"}, "page 1, the stroke to undo");
    ASSERT_TRUE(program->clickButton(ToolbarTypeBoard, ToolbarButtonTagUndo, *bar));
    expectShown(page1, "page 1 after undo");

    // Pages 2 and 3, a stroke each, inserted from the page bar.
    ASSERT_TRUE(driver.click(pages.button("insertPageButton")));
    expectShown({}, "the new page 2");
    strokeAt(kRows[2]);
    const PageContent page2{{kRows[2]}};
    expectShown(page2, "page 2");
    ASSERT_TRUE(driver.click(pages.button("insertPageButton")));
    expectShown({}, "the new page 3");
    strokeAt(kRows[3]);
    const PageContent page3{{kRows[3]}};
    expectShown(page3, "page 3");
    expectPageLabel(pages, "3/3");

    // Back to page 2; the page list opened and folded changes nothing.
    ASSERT_TRUE(driver.click(pages.button("lastPageButton")));
    expectShown(page2, "back on page 2");
    const Point handle{board.minX() + 12, board.midY()};
    driver.movePointer(handle);
    ASSERT_TRUE(driver.click(handle));
    waitKeepingLoop(1);
    program->shoot("lesson-page-list.png");
    driver.movePointer({board.midX(), board.minY() + 200});
    waitKeepingLoop(1);
    expectShown(page2, "page 2 after the page list");
    expectPageLabel(pages, "2/3");

    // The context menu, closed with Escape: the board stays.
    ASSERT_TRUE(driver.click({board.minX() + 1300, board.minY() + 300}, 3));
    waitKeepingLoop(0.5);
    program->shoot("lesson-context-menu.png");
    ASSERT_TRUE(program->typeKey(XK_Escape));
    waitKeepingLoop(1);
    EXPECT_TRUE(program->storedNotes().empty()) << "Escape on the menu made a note";
    EXPECT_TRUE(program->waitForToolbar(ToolbarTypeBoard, 2))
        << "Escape on the menu left the board";
    expectShown(page2, "page 2 after the context menu");

    // Home: the board becomes one note holding every page, page 2 first.
    ASSERT_TRUE(program->clickButton(ToolbarTypeBoard, ToolbarButtonTagBackToMainToolbar, *bar));
    const std::string title = localized("MLS_WhiteBoard") + " 01";
    auto note = program->waitForWindow(title);
    ASSERT_TRUE(note) << "no note window titled " << title;
    auto saved = program->waitForStoredNotes(1);
    ASSERT_EQ(saved.size(), 1u);
    std::string why;
    auto record = test::ScribbixProgram::decodeArchive(saved.front().dataFilePath, &why);
    ASSERT_TRUE(record) << why;
    const std::map<uint64_t, PageContent> stored{{0, page2}, {1, page1}, {2, page3}};
    const auto storedPages = pagesOf(*record);
    EXPECT_EQ(storedPages.size(), 3u);
    for (const auto& [index, want] : stored) {
        const auto it = storedPages.find(index);
        EXPECT_TRUE(it != storedPages.end() && it->second == want)
            << "stored page " << index + 1 << ": "
            << (it == storedPages.end() ? "missing" : describe(it->second)) << ", not "
            << describe(want);
    }

    // Taken back from its edit button: every page, page 2 first; then a
    // stroke more on the last page and home again.
    bar = program->waitForToolbar(ToolbarTypeMain);
    ASSERT_TRUE(bar);
    takeBackAndWalk(title, pages, {page2, page1, page3}, "taken back");
    if (HasFatalFailure()) return;
    bar = program->waitForToolbar(ToolbarTypeBoard);
    ASSERT_TRUE(bar);
    expectPageLabel(pages, "3/3");
    strokeAt(kRows[4]);
    const PageContent page3More{{kRows[4], kRows[3]}};
    expectShown(page3More, "the note's page 3 written on");

    ASSERT_TRUE(program->clickButton(ToolbarTypeBoard, ToolbarButtonTagBackToMainToolbar, *bar));
    bar = program->waitForToolbar(ToolbarTypeMain);
    ASSERT_TRUE(bar);
    // One note, the board as it was left: the page on show first.
    const std::map<uint64_t, PageContent> again{{0, page3More}, {1, page2}, {2, page1}};
    std::vector<SavedNote> notes;
    std::map<uint64_t, PageContent> againPages;
    EXPECT_TRUE(waitUntil(
        [&] {
            notes = program->storedNotes();
            if (notes.size() != 1) return false;
            auto decoded = test::ScribbixProgram::decodeArchive(notes.front().dataFilePath, &why);
            return decoded && (againPages = pagesOf(*decoded)) == again;
        },
        20))
        << notes.size() << " notes stored; the note's pages are not the board as it was left";
    std::string shownTitle;
    for (const auto& candidate : {title, localized("MLS_WhiteBoard") + " 02"}) {
        if (program->waitForWindow(candidate, 2)) shownTitle = candidate;
    }
    ASSERT_FALSE(shownTitle.empty()) << "no whiteboard note on the screen";
    program->shoot("lesson-before-exit.png");

    // Exit and start again: the same one note under the same title, and
    // taken back it holds the same pages.
    ASSERT_TRUE(program->clickButton(ToolbarTypeMain, ToolbarButtonTagExit, *bar));
    EXPECT_TRUE(program->waitForCleanExit()) << "Exit did not end the program cleanly";
    ASSERT_TRUE(program->start());
    note = program->waitForWindow(shownTitle, 30);
    ASSERT_TRUE(note) << "the note " << shownTitle << " did not come back";
    bar = program->waitForToolbar(ToolbarTypeMain);
    ASSERT_TRUE(bar);
    waitKeepingLoop(1);
    EXPECT_EQ(program->storedNotes().size(), 1u) << "the note was doubled or lost by the restart";
    // Where the note stands once the notes are laid out beside the toolbar.
    takeBackAndWalk(shownTitle, pages, {page3More, page2, page1}, "after the restart");
    if (HasFatalFailure()) return;
    program->shoot("lesson-after-restart.png");
}

// The session ends (logout, shutdown) while a board of two pages is in use:
// the termination signal ends the program, and the board is a note all the
// same, back after the next start.
TEST_F(LessonProgram, TheBoardInUseIsKeptAsANoteWhenTheSessionEnds) {
    ASSERT_TRUE(program->start());
    auto bar = program->waitForToolbar(ToolbarTypeMain);
    ASSERT_TRUE(bar);
    ASSERT_TRUE(program->clickButton(ToolbarTypeMain, ToolbarButtonTagBoard, *bar));
    bar = program->waitForToolbar(ToolbarTypeBoard);
    ASSERT_TRUE(bar) << "the whiteboard did not open";
    ASSERT_TRUE(waitUntil(
        [&] {
            return program->whiteAt({board.midX(), board.midY()});
        },
        20))
        << "no whiteboard on the screen";
    test::ProgramPageBar pages(board);
    ASSERT_TRUE(program->clickButton(ToolbarTypeBoard, ToolbarButtonTagPen, *bar));
    waitKeepingLoop(0.3);
    strokeAt(kRows[0]);
    expectShown({{kRows[0]}}, "page 1");
    ASSERT_TRUE(driver.click(pages.button("insertPageButton")));
    expectShown({}, "the new page 2");
    strokeAt(kRows[2]);
    expectShown({{kRows[2]}}, "page 2");

    program->process().terminate();
    EXPECT_TRUE(program->waitForCleanExit()) << "the program did not end cleanly on the signal";
    const auto saved = program->storedNotes();
    ASSERT_EQ(saved.size(), 1u) << "the board was not kept as a note";
    std::string why;
    auto record = test::ScribbixProgram::decodeArchive(saved.front().dataFilePath, &why);
    ASSERT_TRUE(record) << why;
    const std::map<uint64_t, PageContent> want{{0, {{kRows[2]}}}, {1, {{kRows[0]}}}};
    EXPECT_TRUE(pagesOf(*record) == want) << "the note does not hold both pages";

    ASSERT_TRUE(program->start());
    EXPECT_TRUE(program->waitForWindow(localized("MLS_WhiteBoard") + " 01", 30))
        << "the note did not come back after the restart";
}

}  // namespace
}  // namespace sx
