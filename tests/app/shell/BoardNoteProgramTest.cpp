// Board notes of the real program under the private X display, driven with
// synthesized input as a person would:
// - a whiteboard of three pages, a stroke of its own on each, minimised from
//   the home button while page 2 is on show: the stored note holds every
//   page, and taken back from its edit button the board opens on the page
//   that was on show as page 1 of 3, the page bar turning through the others;
// - the screen-annotation board, a stroke on it and a menu of the toolbar
//   opened, closed with Escape and minimised with Escape: the note's picture
//   is the desktop and the stroke, without the toolbar or the menu.

#include <gtest/gtest.h>

#include <QImage>

#include <X11/keysym.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/canvas/DrawingObjectType.h"
#include "app/canvas/ScreenWindowDrawingModel.h"
#include "app/foundation/PreferenceKeys.h"
#include "app/notes/SXDragItemWindowModel/SXDragItemWindowModel.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/SettingsDomain.h"
#include "tests/support/ForeignX11Window.h"
#include "tests/support/ScribbixProgramTest.h"

namespace sx {
namespace {

class BoardNoteProgram : public test::ScribbixProgramTest {
protected:
    void SetUp() override {
        test::ScribbixProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Leaving the screen-annotation board keeps it as a note.
        SettingsDomain stored(program->settingsFile());
        ASSERT_TRUE(stored.set(preference_keys::kScreenAnnotationBoardChoice, PropertyValue(0)));
    }

    // A level stroke at screen height y, paced as a hand draws it.
    void drawStroke(double y) {
        program->drawStroke({board.minX() + 450, y}, {board.minX() + 850, y});
    }

    // Whether ink (anything but white) lies on the stroke's row at y.
    bool inkAt(const QImage& screen, double y) {
        for (double x = board.minX() + 480; x <= board.minX() + 820; x += 20) {
            bool found = false;
            for (double dy = -3; dy <= 3 && !found; ++dy)
                found = program->inkNear(screen, {x, y + dy}, 0);
            if (!found) return false;
        }
        return true;
    }

    // Whether exactly the stroke at `shown` of the strokes at `rows` is on
    // the screen.
    bool onlyStrokeShown(double shown, const std::vector<double>& rows) {
        const QImage screen = driver.grabRootWindow();
        if (screen.isNull()) return false;
        for (double row : rows) {
            if (inkAt(screen, row) != (row == shown)) return false;
        }
        return true;
    }
};

// The screen height of a handwriting object's first stroke, from its board
// coordinates.
double strokeRowOnScreen(const ScreenWindowDrawingModel& model, const Rect& board) {
    if (model.strokeModels.empty() || model.strokeModels.front()->strokePoints.empty()) return -1;
    return board.minY() + model.strokeModels.front()->strokePoints.front().y;
}

TEST_F(BoardNoteProgram, AWhiteboardOfThreePagesComesBackWholeOnThePageThatWasOnShow) {
    ASSERT_TRUE(program->start());
    auto bar = program->openWhiteboard();
    ASSERT_TRUE(bar);
    ASSERT_TRUE(program->clickButton(ToolbarTypeBoard, ToolbarButtonTagPen, *bar));
    waitKeepingLoop(0.3);

    // A stroke of its own on each of three pages, page 2 on show at the end.
    test::ProgramPageBar pages(board);
    const std::vector<double> rows{board.minY() + 650, board.minY() + 550, board.minY() + 450};
    for (size_t page = 0; page < rows.size(); ++page) {
        if (page > 0) {
            ASSERT_TRUE(driver.click(pages.button("insertPageButton")));
            ASSERT_TRUE(waitUntil([&] { return onlyStrokeShown(-1, rows); }, 10))
                << "page " << page + 1 << " is not a new, empty page";
        }
        drawStroke(rows[page]);
        ASSERT_TRUE(waitUntil([&] { return onlyStrokeShown(rows[page], rows); }, 10))
            << "the stroke of page " << page + 1 << " does not show alone";
    }
    ASSERT_TRUE(driver.click(pages.button("lastPageButton")));
    ASSERT_TRUE(waitUntil([&] { return onlyStrokeShown(rows[1], rows); }, 10))
        << "page 2 is not on show";
    program->shoot("board-note-pages-before.png");

    // Home: the board becomes a note, which keeps every page, page 2 first.
    ASSERT_TRUE(program->clickButton(ToolbarTypeBoard, ToolbarButtonTagBackToMainToolbar, *bar));
    const std::string title = test::ScribbixProgram::noteTitle("MLS_WhiteBoard", 1);
    auto note = program->waitForWindow(title);
    ASSERT_TRUE(note) << "no note window titled " << title;
    const auto record = program->waitForStoredNote();
    ASSERT_TRUE(record);
    std::vector<std::pair<uint64_t, double>> stored;
    for (const auto& object : record->drawingModels) {
        if (object->drawingObjectType == DrawingObjectType::Handwriting)
            stored.emplace_back(object->pageIndex, strokeRowOnScreen(*object, board));
    }
    ASSERT_EQ(stored.size(), 3u) << "the note does not hold the ink of the three pages";
    const std::vector<double> noteRows{rows[1], rows[0], rows[2]};
    for (size_t page = 0; page < noteRows.size(); ++page) {
        EXPECT_EQ(stored[page].first, page);
        EXPECT_NEAR(stored[page].second, noteRows[page], 2) << "page " << page;
    }

    // The note taken back from its edit button, as the user does.
    bar = program->waitForToolbar(ToolbarTypeMain);
    ASSERT_TRUE(bar);
    note = program->waitForSettledWindow(title, 10);
    ASSERT_TRUE(note);
    ASSERT_TRUE(driver.click(program->noteEditButton(*note)));
    bar = program->waitForToolbar(ToolbarTypeBoard);
    ASSERT_TRUE(bar) << "the board did not open from the note";

    // Page 1 of 3 shows what page 2 showed; the next pages bring pages 1
    // and 3 in their order.
    for (size_t page = 0; page < noteRows.size(); ++page) {
        SCOPED_TRACE("page " + std::to_string(page + 1) + " of the reopened board");
        if (page > 0) {
            ASSERT_TRUE(driver.click(pages.button("nextPageButton")));
        }
        const std::string label = std::to_string(page + 1) + "/3";
        std::optional<std::string> shown;
        EXPECT_TRUE(waitUntil(
            [&] {
                const QImage screen = driver.grabRootWindow();
                shown = pages.shownPage(screen, 3);
                return shown == label && onlyStrokeShown(noteRows[page], rows);
            },
            10))
            << "the page bar shows " << shown.value_or("nothing readable") << ", not " << label
            << ", or the page's own stroke is not alone on the board";
        program->shoot("board-note-pages-reopened-" + std::to_string(page + 1) + ".png");
    }
}

TEST_F(BoardNoteProgram, TheScreenAnnotationNotesPictureLeavesOutTheToolbarAndItsMenu) {
    // A desktop of one colour below everything the program shows.
    const QColor desktop(46, 139, 87);
    const Rect screen = Screens::shared().mainScreen().frame;
    test::ForeignX11Window wallpaper(screen, desktop.rgb() & 0xffffff, "desktop", 1);
    ASSERT_TRUE(program->start());
    auto bar = program->waitForToolbar(ToolbarTypeMain);
    ASSERT_TRUE(bar) << "the toolbar did not show as the main bar";
    ASSERT_TRUE(program->clickButton(ToolbarTypeMain, ToolbarButtonTagScreenAnnotation, *bar));
    bar = program->waitForToolbar(ToolbarTypeScreenAnnotation);
    ASSERT_TRUE(bar) << "the screen-annotation board did not open";
    waitKeepingLoop(0.5);

    // A stroke over the desktop, away from the toolbar.
    const double row = board.minY() + 400;
    // Ink along most of the stroke's row, in a picture read through `at`.
    const auto inkOnRow = [&](const std::function<QColor(Point)>& at) {
        int inked = 0;
        for (double x = board.minX() + 480; x <= board.minX() + 820; x += 10) {
            for (double dy = -3; dy <= 3; ++dy) {
                if (!test::nearColour(at({x, row + dy}), desktop, 40)) {
                    ++inked;
                    break;
                }
            }
        }
        return inked >= 30;
    };
    drawStroke(row);
    ASSERT_TRUE(waitUntil(
        [&] {
            const QImage shot = driver.grabRootWindow();
            return inkOnRow([&](Point p) { return test::X11Driver::colorAt(shot, p); });
        },
        10))
        << "the stroke does not show on the desktop";

    // Where our windows stand: the toolbar, and the pen-width menu opened
    // beside it (the points that changed left of the bar when it opened).
    const Rect toolbar = *bar;
    std::vector<Point> ours;
    for (double y = toolbar.minY() + 2; y < toolbar.maxY() - 2; y += 2) {
        for (double x = toolbar.minX() + 2; x < toolbar.maxX() - 2; x += 2) ours.push_back({x, y});
    }
    const size_t toolbarPoints = ours.size();
    const QImage closed = driver.grabRootWindow();
    ASSERT_TRUE(program->clickButton(ToolbarTypeScreenAnnotation, ToolbarButtonTagPenSize, *bar));
    ASSERT_TRUE(waitUntil(
        [&] {
            const QImage open = driver.grabRootWindow();
            ours.resize(toolbarPoints);
            for (double y = toolbar.minY(); y < toolbar.maxY(); y += 2) {
                for (double x = toolbar.minX() - 400; x < toolbar.minX(); x += 2) {
                    if (!test::nearColour(test::X11Driver::colorAt(open, {x, y}),
                                          test::X11Driver::colorAt(closed, {x, y}), 12))
                        ours.push_back({x, y});
                }
            }
            return ours.size() > toolbarPoints + 50;
        },
        10))
        << "no menu opened beside the toolbar";
    program->shoot("board-note-annotation-before.png");

    // The first Escape closes the menu, the second minimises the board: the
    // picture must hold neither the toolbar nor what the menu left behind.
    ASSERT_TRUE(program->typeKey(XK_Escape));
    ASSERT_TRUE(waitUntil(
        [&] {
            const QImage now = driver.grabRootWindow();
            for (size_t i = toolbarPoints; i < ours.size(); ++i) {
                if (!test::nearColour(test::X11Driver::colorAt(now, ours[i]),
                                      test::X11Driver::colorAt(closed, ours[i]), 12))
                    return false;
            }
            return true;
        },
        10))
        << "the first Escape did not close the menu";
    ASSERT_TRUE(program->typeKey(XK_Escape));
    const auto record = program->waitForStoredNote();
    ASSERT_TRUE(record);
    const QImage cover =
        QImage::fromData(record->coverImageData.data(), int(record->coverImageData.size()), "PNG");
    ASSERT_FALSE(cover.isNull()) << "the note has no picture";
    test::savePicture("board-note-annotation-cover.png", cover);
    // The picture is of the board's screen, one point in from each edge.
    const auto inCover = [&](Point p) {
        return cover.pixelColor(int(std::floor(p.x - board.minX() - 1)),
                                int(std::floor(board.maxY() - 1 - p.y)));
    };
    EXPECT_TRUE(inkOnRow(inCover)) << "the stroke is not in the note's picture";
    size_t toolbarShown = 0, menuShown = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        if (test::nearColour(inCover(ours[i]), desktop, 12)) continue;
        ++(i < toolbarPoints ? toolbarShown : menuShown);
    }
    EXPECT_EQ(toolbarShown, 0u) << "of " << toolbarPoints << " points where the toolbar stood "
                                << toString(toolbar) << ", these are not the desktop";
    EXPECT_EQ(menuShown, 0u) << "of " << ours.size() - toolbarPoints
                             << " points where the menu stood, these are not the desktop";
}

}  // namespace
}  // namespace sx
