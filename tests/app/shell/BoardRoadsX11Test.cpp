// Boards of the real program on the test display, driven as a person would
// with synthesized X input and checked on the screen and in the notes the
// program stored:
// - Escape with the board's context menu or the toolbar's colour palette
//   open closes that pop-up only: the board stays, no note is made; the next
//   Escape leaves the board.
// - The page list of a board of four pages, opened on page 4 by its handle,
//   leaves the board on page 4, and each picture shows its own page as it is,
//   the stroke just drawn on the new page included.
// - A whiteboard note reopened and left again leaves none of its objects to
//   the screen-annotation board opened next.

#include <gtest/gtest.h>

#include <QImage>

#include <X11/keysym.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/notes/SXDragItemWindowModel/NoteFiles.h"
#include "app/notes/SXDragItemWindowModel/SXDragItemWindowModel.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "platform/MainLoop.h"
#include "tests/support/ScribbixProgramTest.h"

namespace sx {
namespace {

// The test display's screen, in screen space (y up).
constexpr double kScreenWidth = 1920;
constexpr double kScreenHeight = 1080;

// The pen's ink (red by default) as it shows, also thinned out in a picture.
bool isInk(const QColor& c) {
    return c.red() > 150 && c.red() - c.green() > 40 && c.red() - c.blue() > 40;
}

// Pixels of the root picture in a screen-space rectangle: how many are ink,
// or how many differ from another picture.
int inkIn(const QImage& root, const Rect& r) {
    int count = 0;
    for (double x = r.minX(); x < r.maxX(); x += 2)
        for (double y = r.minY(); y < r.maxY(); y += 2)
            if (isInk(test::X11Driver::colorAt(root, {x, y}))) ++count;
    return count;
}

int changedIn(const QImage& before, const QImage& after, const Rect& r) {
    int count = 0;
    for (double x = r.minX(); x < r.maxX(); x += 2)
        for (double y = r.minY(); y < r.maxY(); y += 2)
            if (test::X11Driver::colorAt(before, {x, y}) != test::X11Driver::colorAt(after, {x, y}))
                ++count;
    return count;
}

// The box of the pixels that differ between two pictures in a rectangle.
std::optional<Rect> changedBox(const QImage& before, const QImage& after, const Rect& r) {
    std::optional<Rect> box;
    for (double x = r.minX(); x < r.maxX(); x += 2) {
        for (double y = r.minY(); y < r.maxY(); y += 2) {
            if (test::X11Driver::colorAt(before, {x, y}) == test::X11Driver::colorAt(after, {x, y}))
                continue;
            const Rect dot(x, y, 2, 2);
            box = box ? Rect(std::min(box->minX(), x), std::min(box->minY(), y),
                             std::max(box->maxX(), dot.maxX()) - std::min(box->minX(), x),
                             std::max(box->maxY(), dot.maxY()) - std::min(box->minY(), y))
                      : dot;
        }
    }
    return box;
}

class BoardRoadsX11 : public test::ScribbixProgramTest {
protected:
    // The whiteboard from the main bar, with the pen it opens with.
    std::optional<Rect> openWhiteboard() {
        auto bar = program->openWhiteboard();
        if (bar) waitKeepingLoop(0.3);
        return bar;
    }

    bool inkShows(const Rect& r) { return inkIn(driver.grabRootWindow(), r) > 20; }

    const std::string noteTitle = test::ScribbixProgram::noteTitle("MLS_WhiteBoard", 1);
};

// ---- Escape and the pop-ups ----------------------------------------------------------

struct PopupCase {
    const char* name;
    bool palette;  // the toolbar's colour palette; otherwise the board's context menu
};

class EscapeWithAPopup : public BoardRoadsX11, public ::testing::WithParamInterface<PopupCase> {};

TEST_P(EscapeWithAPopup, ClosesThePopupOnlyAndTheNextEscapeLeavesTheBoard) {
    ASSERT_TRUE(program->start());
    auto bar = openWhiteboard();
    ASSERT_TRUE(bar);
    const Rect stroke(500, 400, 400, 120);
    program->drawZigzag(stroke, 6);
    ASSERT_TRUE(waitUntil([&] { return inkShows(stroke); }, 10)) << "the stroke does not show";
    waitKeepingLoop(0.3);
    const QImage before = driver.grabRootWindow();

    // Where the pop-up opens: the context menu below and right of the
    // pointer, the palette beside the toolbar.
    Rect area;
    if (GetParam().palette) {
        area = Rect(bar->minX() - 300, 0, 300, kScreenHeight);
        ASSERT_TRUE(program->clickButton(ToolbarTypeBoard, ToolbarButtonTagPenColor, *bar));
    } else {
        const Point at{700, 900};
        area = Rect(at.x, at.y - 150, 200, 150);
        ASSERT_TRUE(driver.click(at, 3));
    }
    std::optional<Rect> popup;
    ASSERT_TRUE(waitUntil(
        [&] {
            popup = changedBox(before, driver.grabRootWindow(), area);
            return popup && popup->width() > 60 && popup->height() > 60;
        },
        10))
        << "the " << GetParam().name << " did not open";
    // The palette stays open while the pointer is in it.
    if (GetParam().palette) driver.movePointer({popup->midX(), popup->midY()});
    waitKeepingLoop(0.3);
    program->shoot(std::string("escape-") + GetParam().name + "-open.png");

    program->typeKey(XK_Escape);
    EXPECT_TRUE(
        waitUntil([&] { return changedIn(before, driver.grabRootWindow(), *popup) < 10; }, 10))
        << "the " << GetParam().name << " is still open, or the board under it changed";
    // Nothing else follows: no note comes, the board and its stroke stay.
    EXPECT_FALSE(waitUntil([&] { return program->window(noteTitle).has_value(); }, 3))
        << "Escape also turned the board into a note";
    program->shoot(std::string("escape-") + GetParam().name + "-closed.png");
    EXPECT_TRUE(program->showsToolbar(ToolbarTypeBoard)) << "the toolbar left the board";
    EXPECT_TRUE(program->whiteAt({960, 700})) << "the whiteboard is gone";
    EXPECT_TRUE(inkShows(stroke)) << "the stroke is gone";
    EXPECT_TRUE(program->storedNotes().empty()) << "a note was stored";

    // With nothing open, Escape leaves the board as ever: into a note.
    program->typeKey(XK_Escape);
    EXPECT_TRUE(waitUntil([&] { return program->window(noteTitle).has_value(); }, 20))
        << "the second Escape did not leave the board";
    EXPECT_TRUE(program->waitForToolbar(ToolbarTypeMain));
}

INSTANTIATE_TEST_SUITE_P(Popups, EscapeWithAPopup,
                         ::testing::Values(PopupCase{"menu", false}, PopupCase{"palette", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The page list -------------------------------------------------------------------

// Each page holds a block of ink in a column of its own, away from the
// page list and the page numbers.
Rect pageMark(int page) {
    return Rect(250 + 400 * page, 650, 200, 200);
}

// The page list, open: the window at the deepest screen's left edge,
// centred, 300 wide and 480 high; the handle's column, then the pictures.
constexpr double kListWidth = 300;
constexpr double kListHeight = 480;
constexpr double kHandleWidth = 24;

// Whether the list is open: its dark plate shows at its right edge, where
// the board shows while it is folded.
bool listIsOpen(const QImage& root) {
    const QColor c = root.pixelColor(int(kListWidth) - 3, int(kScreenHeight / 2));
    return c.red() < 90 && c.green() < 90 && c.blue() < 90;
}

// The pictures shown whole in the open list, top to bottom, as rectangles of
// the root picture (x right, y down).
std::vector<QRect> listPictures(const QImage& root) {
    const int top = int((kScreenHeight - kListHeight) / 2);
    const int bottom = top + int(kListHeight);
    const int middle = int(kHandleWidth + (kListWidth - kHandleWidth) / 2);
    const auto dark = [&](int x, int y) {
        const QColor c = root.pixelColor(x, y);
        return c.red() < 90 && c.green() < 90 && c.blue() < 90;
    };
    std::vector<QRect> pictures;
    int y = top;
    while (y < bottom) {
        while (y < bottom && dark(middle, y)) ++y;
        const int start = y;
        while (y < bottom && !dark(middle, y)) ++y;
        // One cut by the list's edge is not whole.
        if (start == top || y >= bottom || y - start < 60) continue;
        const int row = (start + y) / 2;
        int left = middle;
        int right = middle;
        while (left > int(kHandleWidth) && !dark(left - 1, row)) --left;
        while (right < int(kListWidth) - 1 && !dark(right + 1, row)) ++right;
        pictures.emplace_back(QPoint(left, start), QPoint(right, y - 1));
    }
    return pictures;
}

// The page whose block of ink a picture shows, from where its ink lies
// across the picture; -1 when it shows none or ink of no page.
int pageInPicture(const QImage& root, const QRect& picture) {
    double sum = 0;
    int count = 0;
    for (int x = picture.left(); x <= picture.right(); ++x)
        for (int y = picture.top(); y <= picture.bottom(); ++y)
            if (isInk(root.pixelColor(x, y))) sum += x, ++count;
    if (count < 5) return -1;
    const double across = (sum / count - picture.left()) / picture.width();
    for (int page = 0; page < 4; ++page) {
        if (std::abs(across - pageMark(page).midX() / kScreenWidth) < 0.05) return page;
    }
    return -1;
}

TEST_F(BoardRoadsX11, OpeningThePageListLeavesThePageAndPicturesEachPageAsItIs) {
    ASSERT_TRUE(program->start());
    const auto bar = openWhiteboard();
    ASSERT_TRUE(bar);
    test::ProgramPageBar pages(board);

    // Four pages, each with its block; the last drawn just after its page
    // was inserted.
    for (int page = 0; page < 4; ++page) {
        if (page > 0) {
            ASSERT_TRUE(driver.click(pages.button("insertPageButton")));
            ASSERT_TRUE(waitUntil([&] { return !inkShows(pageMark(page - 1)); }, 10))
                << "page " << page + 1 << " did not come";
            waitKeepingLoop(0.2);
        }
        program->drawZigzag(pageMark(page), 24);
        ASSERT_TRUE(waitUntil([&] { return inkShows(pageMark(page)); }, 10))
            << "the block of page " << page + 1 << " does not show";
    }

    // The list opened as a person does: the pointer to its handle, a click.
    const Point handle{kHandleWidth / 2, kScreenHeight / 2};
    driver.movePointer(handle);
    ASSERT_TRUE(driver.click(handle));
    ASSERT_TRUE(waitUntil([&] { return listIsOpen(driver.grabRootWindow()); }, 10))
        << "the page list did not open";
    waitKeepingLoop(0.5);
    QImage root = driver.grabRootWindow();
    program->shoot("page-list-open.png");

    // Still page 4.
    EXPECT_GT(inkIn(root, pageMark(3)), 20) << "page 4 is no longer on show";
    EXPECT_EQ(inkIn(root, pageMark(1)), 0) << "another page came on show";

    // The pictures from the top: pages 1 to 3, then, scrolled to the end,
    // page 4 with the block just drawn.
    std::vector<QRect> pictures = listPictures(root);
    ASSERT_GE(pictures.size(), 3u);
    for (int page = 0; page < 3; ++page)
        EXPECT_EQ(pageInPicture(root, pictures[size_t(page)]), page)
            << "the picture of page " << page + 1;
    for (int notch = 0; notch < 3; ++notch) driver.click({150, kScreenHeight / 2}, 5);
    waitKeepingLoop(0.5);
    root = driver.grabRootWindow();
    program->shoot("page-list-scrolled.png");
    pictures = listPictures(root);
    ASSERT_FALSE(pictures.empty());
    EXPECT_EQ(pageInPicture(root, pictures.back()), 3) << "the picture of page 4";

    // Folded again, the board is on page 4 and the bar counts it: its
    // previous page is page 3.
    driver.movePointer({960, 300});
    ASSERT_TRUE(waitUntil([&] { return !listIsOpen(driver.grabRootWindow()); }, 10))
        << "the page list did not fold";
    EXPECT_TRUE(inkShows(pageMark(3))) << "page 4 is no longer on show";
    ASSERT_TRUE(driver.click(pages.button("lastPageButton")));
    EXPECT_TRUE(waitUntil([&] { return inkShows(pageMark(2)); }, 10))
        << "the page before is not page 3";
    EXPECT_FALSE(inkShows(pageMark(1)));
}

// ---- A reopened note's objects ---------------------------------------------------------

TEST_F(BoardRoadsX11, AReopenedWhiteboardLeavesNoneOfItsObjectsToTheScreenAnnotation) {
    ASSERT_TRUE(program->start());
    auto bar = openWhiteboard();
    ASSERT_TRUE(bar);
    const Rect stroke(500, 600, 400, 120);
    program->drawZigzag(stroke, 6);
    ASSERT_TRUE(waitUntil([&] { return inkShows(stroke); }, 10)) << "the stroke does not show";

    // Left for the main bar, the whiteboard becomes a note.
    ASSERT_TRUE(program->clickButton(ToolbarTypeBoard, ToolbarButtonTagBackToMainToolbar, *bar));
    bar = program->waitForToolbar(ToolbarTypeMain);
    ASSERT_TRUE(bar);
    auto note = program->waitForNoteBeside(noteTitle, *bar);
    ASSERT_TRUE(note) << "no whiteboard note beside the toolbar";
    ASSERT_EQ(program->waitForStoredNotes(1).size(), 1u) << "no note stored";
    waitKeepingLoop(0.5);
    note = program->window(noteTitle);
    ASSERT_TRUE(note);

    // Reopened from the note's edit button.
    ASSERT_TRUE(driver.click(program->noteEditButton(*note)));
    bar = program->waitForToolbar(ToolbarTypeBoard);
    program->shoot("reopened-note.png");
    ASSERT_TRUE(bar) << "the note's edit button at " << toString(*note) << " reopened no board";
    ASSERT_TRUE(waitUntil([&] { return inkShows(stroke); }, 20)) << "the note did not reopen";
    waitKeepingLoop(0.3);

    // The context menu and Escape, then Escape again to leave the board.
    const QImage before = driver.grabRootWindow();
    const Rect menu(700, 750, 200, 150);
    ASSERT_TRUE(driver.click({700, 900}, 3));
    ASSERT_TRUE(
        waitUntil([&] { return changedIn(before, driver.grabRootWindow(), menu) > 50; }, 10))
        << "the context menu did not open";
    program->typeKey(XK_Escape);
    ASSERT_TRUE(waitUntil(
        [&] {
            return program->showsToolbar(ToolbarTypeMain) ||
                   changedIn(before, driver.grabRootWindow(), menu) < 10;
        },
        10))
        << "the context menu did not close";
    if (program->showsToolbar(ToolbarTypeBoard)) program->typeKey(XK_Escape);
    bar = program->waitForToolbar(ToolbarTypeMain);
    ASSERT_TRUE(bar) << "the whiteboard was not left";

    // The screen annotation over the desktop: none of the whiteboard's ink.
    ASSERT_TRUE(program->clickButton(ToolbarTypeMain, ToolbarButtonTagScreenAnnotation, *bar));
    bar = program->waitForToolbar(ToolbarTypeScreenAnnotation);
    ASSERT_TRUE(bar);
    waitKeepingLoop(1);
    program->shoot("reopened-note-then-annotation.png");
    EXPECT_EQ(inkIn(driver.grabRootWindow(), stroke), 0)
        << "the whiteboard's stroke shows on the screen annotation";

    // Nor does the board hold it: left with nothing on it, it makes no note.
    ASSERT_TRUE(
        program->clickButton(ToolbarTypeScreenAnnotation, ToolbarButtonTagBackToMainToolbar, *bar));
    ASSERT_TRUE(program->waitForToolbar(ToolbarTypeMain));
    std::string madeNote;
    EXPECT_FALSE(waitUntil(
        [&] {
            for (const SavedNote& saved : program->storedNotes()) {
                if (saved.record && saved.record->postItNoteType == kPostItNoteTypeDiscuss)
                    madeNote = saved.dataFilePath;
            }
            return !madeNote.empty();
        },
        5))
        << "the screen annotation held objects and became a note: " << madeNote;
}

}  // namespace
}  // namespace sx
