// The pen on a board of the real program, driven through the X server as a
// hand drives it:
// - strokes made one after the other, each a press, five moves and a
//   release in a cell of its own: at a hand's pace, and queued back to back
//   as the program finds them after it was busy for a moment. Every one of
//   them is on the screen, in its cell, and in the note the board becomes.
// - a stroke whose width changes while it is drawn (the pen-size hot key)
//   keeps the width it was drawn with, on the screen and in what the board
//   stores, also once the board is drawn again from what it stored.

#include <gtest/gtest.h>

#include <QImage>

#include <X11/keysym.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/canvas/DrawingObjectType.h"
#include "app/canvas/ScreenWindowDrawingModel.h"
#include "app/canvas/StrokeModel.h"
#include "app/foundation/PreferenceKeys.h"
#include "app/notes/SXDragItemWindowModel/SXDragItemWindowModel.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "platform/BinaryPropertyList.h"
#include "platform/MainLoop.h"
#include "tests/support/ScribbixProgramTest.h"

namespace sx {
namespace {

bool isWhite(const QColor& c) {
    return c.red() > 230 && c.green() > 230 && c.blue() > 230;
}

// The strokes of a board note: every pen stroke of its handwriting objects.
std::vector<std::shared_ptr<StrokeModel>> penStrokes(const SXDragItemWindowModel& note) {
    std::vector<std::shared_ptr<StrokeModel>> strokes;
    for (const auto& object : note.drawingModels) {
        if (!object || object->drawingObjectType != DrawingObjectType::Handwriting) continue;
        for (const auto& stroke : object->strokeModels) {
            if (stroke && !stroke->isErase) strokes.push_back(stroke);
        }
    }
    return strokes;
}

// The cells strokes are drawn in, row by row from the top left, in screen
// space, clear of the toolbar on the right and of the whiteboard's page bar
// at the bottom and page list on the left. The last row holds pairs of
// strokes made quickly on one spot, which the window system reports as
// double clicks.
struct Grid {
    static constexpr int kColumns = 20;
    static constexpr int kRows = 21;
    static constexpr double kWidth = 40;
    static constexpr double kHeight = 28;
    static constexpr double kLeft = 560;
    static constexpr double kTop = 840;
    // A stroke: a press at the cell's corner, five moves of this much, a
    // release where the last move ended.
    static constexpr double kStepX = 5;
    static constexpr double kStepY = -2;
    static constexpr int kMoves = 5;

    static Rect frame() {
        return Rect(kLeft, kTop - kRows * kHeight, kColumns * kWidth, kRows * kHeight);
    }
    static Point start(int cell) {
        return {kLeft + (cell % kColumns) * kWidth + 6, kTop - (cell / kColumns) * kHeight - 8};
    }
    static Point point(int cell, int move) {
        const Point p = start(cell);
        return {p.x + move * kStepX, p.y + move * kStepY};
    }
    // The cell a point of the board falls in (the board covers the screen),
    // or -1.
    static int cellOf(Point p) {
        const int column = int(std::floor((p.x - kLeft) / kWidth));
        const int row = int(std::floor((kTop - p.y) / kHeight));
        if (column < 0 || column >= kColumns || row < 0 || row >= kRows) return -1;
        return row * kColumns + column;
    }
};

// The cells, in order, that `has` is false for.
template <class Has>
std::string missingCells(int first, int count, Has has) {
    std::string missing;
    int n = 0;
    for (int cell = first; cell < first + count; ++cell) {
        if (has(cell)) continue;
        if (++n <= 40) missing += " " + std::to_string(cell);
    }
    if (n == 0) return {};
    return std::to_string(n) + " of " + std::to_string(count) + ":" + missing +
           (n > 40 ? " ..." : "");
}

class BoardPenProgramX11 : public test::ScribbixProgramTest {
protected:
    // The whiteboard shown with the pen chosen; the board bar's frame.
    std::optional<Rect> openWhiteboardWithThePen() {
        const auto bar = program->openWhiteboard();
        if (!bar || !program->clickButton(ToolbarTypeBoard, ToolbarButtonTagPen, *bar))
            return std::nullopt;
        return bar;
    }

    // A press, the moves and a release, each sent when the X server has
    // acted on the one before; with `pause`, that long between them, as a
    // hand makes them.
    void sendStroke(int cell, double pause) {
        driver.movePointer(Grid::point(cell, 0));
        driver.pressButton(1);
        for (int move = 1; move <= Grid::kMoves; ++move) {
            if (pause > 0) waitKeepingLoop(pause);
            driver.movePointer(Grid::point(cell, move));
        }
        if (pause > 0) waitKeepingLoop(pause);
        driver.releaseButton(1);
    }

    // Two short strokes from one spot of `cell`, the second pressed right
    // after the first, close enough in time and place to make a double
    // click: one goes right, one down.
    void sendStrokePair(int cell) {
        const Point spot = Grid::start(cell);
        driver.movePointer(spot);
        driver.pressButton(1);
        for (int move = 1; move <= Grid::kMoves; ++move)
            driver.movePointer({spot.x + move, spot.y});
        driver.releaseButton(1);
        driver.movePointer(spot);
        driver.pressButton(1);
        for (int move = 1; move <= Grid::kMoves; ++move)
            driver.movePointer({spot.x, spot.y - move});
        driver.releaseButton(1);
    }

    // Whether the program's process is stopped (or gone).
    bool programStopped() {
        std::ifstream stat("/proc/" + std::to_string(program->process().processId()) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t close = text.rfind(')');
        return close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'T';
    }

    // Whether the screen shows ink along the stroke of `cell`.
    static bool inkInCell(const QImage& screen, int cell) {
        const Point from = Grid::point(cell, 0);
        const Point to = Grid::point(cell, Grid::kMoves);
        for (double t = 0; t <= 1; t += 0.1) {
            const Point p{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
            for (double dy = -1; dy <= 1; ++dy) {
                if (!isWhite(test::X11Driver::colorAt(screen, {p.x, p.y + dy}))) return true;
            }
        }
        return false;
    }

    // Leaves the board for the main bar, which minimises a board with
    // writing into a note, and reads the note's archive from the working
    // folder with the program's own decoder.
    std::shared_ptr<SXDragItemWindowModel> minimiseToNote(const Rect& bar) {
        if (!program->clickButton(ToolbarTypeBoard, ToolbarButtonTagBackToMainToolbar, bar))
            return nullptr;
        return program->waitForStoredNote(30);
    }

    // The pen width in the program's settings file, read without touching
    // the file the program writes.
    std::optional<int64_t> storedPenSize() {
        std::ifstream file(program->settingsFile(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
        const auto list = decodeBinaryPropertyList(
            std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        const auto* settings = list ? list->asDictionary() : nullptr;
        if (!settings) return std::nullopt;
        const auto width = settings->find(preference_keys::kPenSize);
        if (width == settings->end()) return std::nullopt;
        return width->second.asInteger();
    }

    // A hot key as a hand plays it: "⌃" (the Super key) and Shift held, the
    // key pressed and let go, then Shift and Super.
    void hotKey(unsigned long key) {
        driver.pressKey(XK_Super_L);
        driver.pressKey(XK_Shift_L);
        driver.pressKey(key);
        driver.releaseKey(key);
        driver.releaseKey(XK_Shift_L);
        driver.releaseKey(XK_Super_L);
    }

    // How many pixels of ink the column at x holds around y.
    static int inkThickness(const QImage& screen, double x, double y) {
        int n = 0;
        for (double dy = -12; dy <= 12; ++dy) {
            const QColor c = test::X11Driver::colorAt(screen, {x, y + dy});
            if (c.red() < 200 || c.green() < 200 || c.blue() < 200) ++n;
        }
        return n;
    }
};

TEST_F(BoardPenProgramX11, EveryPressMoveReleaseIsAStrokeAtAHandsPaceAndQueuedBackToBack) {
    constexpr int kStrokes = 200;
    constexpr int kPairs = Grid::kColumns;
    constexpr int kCells = 2 * kStrokes + kPairs;
    ASSERT_TRUE(program->start());
    const auto bar = openWhiteboardWithThePen();
    ASSERT_TRUE(bar);
    ASSERT_FALSE(bar->intersects(Grid::frame())) << "the strokes would fall on the toolbar";

    // At a hand's pace: the first right after the pen was chosen.
    for (int cell = 0; cell < kStrokes; ++cell) sendStroke(cell, 0.003);

    // Back to back: the program is busy (stopped) while the hand goes on,
    // and finds every event queued when it goes on.
    const pid_t pid = pid_t(program->process().processId());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    ASSERT_TRUE(waitUntil([&] { return programStopped(); }, 5)) << "the program did not stop";
    for (int cell = kStrokes; cell < 2 * kStrokes; ++cell) sendStroke(cell, 0);
    ASSERT_EQ(::kill(pid, SIGCONT), 0);

    // Pairs that make double clicks.
    for (int cell = 2 * kStrokes; cell < kCells; ++cell) sendStrokePair(cell);

    QImage screen;
    const auto inked = [&](int cell) { return inkInCell(screen, cell); };
    const bool allShow = waitUntil(
        [&] {
            screen = driver.grabRootWindow();
            return missingCells(0, kCells, inked).empty();
        },
        20, 0.1);
    test::savePicture("board-pen-strokes.png", screen);
    EXPECT_TRUE(allShow) << "strokes missing from the screen at a hand's pace: "
                         << missingCells(0, kStrokes, inked)
                         << "\nsent back to back: " << missingCells(kStrokes, kStrokes, inked)
                         << "\nas double clicks: " << missingCells(2 * kStrokes, kPairs, inked);

    const auto note = minimiseToNote(*bar);
    ASSERT_TRUE(note) << "the board was not stored as a note";
    std::vector<int> strokesInCell(kCells, 0);
    int elsewhere = 0;
    for (const auto& stroke : penStrokes(*note)) {
        const int cell = stroke->strokePoints.empty() ? -1 : Grid::cellOf(stroke->strokePoints[0]);
        if (cell < 0) {
            ++elsewhere;
        } else {
            ++strokesInCell[size_t(cell)];
        }
    }
    const auto stored = [&](int cell) {
        return strokesInCell[size_t(cell)] == (cell < 2 * kStrokes ? 1 : 2);
    };
    EXPECT_EQ(missingCells(0, kStrokes, stored), "")
        << "cells without exactly one stored stroke at a hand's pace";
    EXPECT_EQ(missingCells(kStrokes, kStrokes, stored), "")
        << "cells without exactly one stored stroke, sent back to back";
    EXPECT_EQ(missingCells(2 * kStrokes, kPairs, stored), "")
        << "cells without both strokes of a double click";
    EXPECT_EQ(elsewhere, 0) << "strokes stored outside every cell";
}

TEST_F(BoardPenProgramX11, AStrokeKeepsTheWidthItWasDrawnWithWhenAHotKeyChangesIt) {
    ASSERT_TRUE(program->start());
    const auto bar = openWhiteboardWithThePen();
    ASSERT_TRUE(bar);
    // The pen-size hot keys: "⌃⇧3" is 5 points, "⌃⇧5" is 9.
    hotKey(XK_3);
    ASSERT_TRUE(waitUntil([&] { return storedPenSize() == 5; }, 10)) << "the hot key was not heard";

    // Halfway through the stroke, the hot key for a wider pen.
    const double y = 560;
    const Point from{500, y};
    const Point to{1300, y};
    constexpr int kMoves = 80;
    driver.movePointer(from);
    driver.pressButton(1);
    for (int i = 1; i <= kMoves; ++i) {
        driver.movePointer({from.x + (to.x - from.x) * i / kMoves, y});
        waitKeepingLoop(0.003);
        if (i == kMoves / 2) {
            hotKey(XK_5);
            ASSERT_TRUE(waitUntil([&] { return storedPenSize() == 9; }, 10))
                << "the hot key was not heard while drawing";
        }
    }
    driver.releaseButton(1);

    // The widths along the stroke, before and after the hot key.
    const std::vector<double> xs = {600, 800, 1000, 1200};
    const auto widths = [&](const QImage& screen) {
        std::vector<int> out;
        for (double x : xs) out.push_back(inkThickness(screen, x, y));
        return out;
    };
    std::vector<int> drawn;
    ASSERT_TRUE(waitUntil(
        [&] {
            drawn = widths(driver.grabRootWindow());
            return std::all_of(drawn.begin(), drawn.end(), [](int w) { return w > 0; });
        },
        10))
        << "the stroke does not show";
    program->shoot("board-pen-width-drawn.png");
    for (size_t i = 1; i < drawn.size(); ++i) {
        EXPECT_NEAR(drawn[i], drawn[0], 1)
            << "the stroke changed width while drawn, at x " << xs[i];
    }

    // Cleared and brought back by undo, the board draws the stroke again
    // from what it stored.
    ASSERT_TRUE(program->clickButton(ToolbarTypeBoard, ToolbarButtonTagClear, *bar));
    ASSERT_TRUE(waitUntil(
        [&] { return widths(driver.grabRootWindow()) == std::vector<int>(xs.size(), 0); }, 10))
        << "the board was not cleared";
    ASSERT_TRUE(program->clickButton(ToolbarTypeBoard, ToolbarButtonTagUndo, *bar));
    std::vector<int> again;
    const bool same = waitUntil(
        [&] {
            again = widths(driver.grabRootWindow());
            return again == drawn;
        },
        10);
    program->shoot("board-pen-width-redrawn.png");
    EXPECT_TRUE(same) << "drawn again, the stroke is " << ::testing::PrintToString(again)
                      << " pixels wide, drawn it was " << ::testing::PrintToString(drawn);

    const auto note = minimiseToNote(*bar);
    ASSERT_TRUE(note) << "the board was not stored as a note";
    const auto strokes = penStrokes(*note);
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_EQ(strokes.front()->penSize, 5)
        << "the stroke is stored with the width it was drawn with";
}

}  // namespace
}  // namespace sx
