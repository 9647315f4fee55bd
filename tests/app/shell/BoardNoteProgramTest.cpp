// Board notes of the real program under the private X display, driven with
// synthesized input as a person would:
// - a whiteboard of three pages, a stroke of its own on each, minimised from
//   the home button while page 2 is on show: the stored note holds every
//   page, and taken back from its edit button the board opens on the page
//   that was on show as page 1 of 3, the page bar turning through the others;
// - the screen-annotation board, a stroke on it and a menu of the toolbar
//   opened, closed with Escape and minimised with Escape: the note's picture
//   is the desktop and the stroke, without the toolbar or the menu.
//
// Nothing of the program's layout is guessed: the toolbar, the page bar and
// the note window are laid out here with the program's own classes and
// placed where the program places them, and the stored notes are decoded
// with the program's own code.

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QProcess>

#include <X11/keysym.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/canvas/DrawingObjectType.h"
#include "app/canvas/SXScreenToolBarWindowController/SXScreenToolBarWindowController.h"
#include "app/canvas/ScreenWindowDrawingModel.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/PreferenceKeys.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/notes/SXDragItemWindowController/SXDragItemWindowController.h"
#include "app/notes/SXDragItemWindowModel/NoteFiles.h"
#include "app/notes/SXDragItemWindowModel/SXDragItemWindowModel.h"
#include "app/shell/Buttons/SXButton1.h"
#include "app/shell/MainToolbarViewController/MainToolbarButton.h"
#include "app/shell/MainToolbarViewController/MainToolbarViewController.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/SettingsDomain.h"
#include "tests/support/ForeignX11Window.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/TestSupport.h"
#include "tests/support/X11Driver.h"

#ifndef SX_SCRIBBIX_PROGRAM
#error "SX_SCRIBBIX_PROGRAM names the program under test"
#endif

namespace sx {
namespace {

namespace fs = std::filesystem;

constexpr const char* kToolbarName = "Scribbix";

void shoot(test::X11Driver& driver, const std::string& name) {
    const char* shots = std::getenv("SX_SCREENSHOT_DIR");
    if (!shots) return;
    QDir().mkpath(shots);
    driver.grabRootWindow().save(QDir(shots).filePath(QString::fromStdString(name)));
}

bool white(const QColor& c) {
    return c.red() > 240 && c.green() > 240 && c.blue() > 240;
}

bool near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// A point of a widget laid out here, in screen space, for a window whose
// frame the program gave it.
Point onScreen(const Rect& frame, const QWidget* widget, QPointF inWidget) {
    const QPointF at = widget->mapTo(widget->window(), inWidget);
    return {frame.minX() + at.x(), frame.maxY() - at.y()};
}

Point centreOnScreen(const Rect& frame, const QWidget* widget) {
    return onScreen(frame, widget, QPointF(widget->width() / 2.0, widget->height() / 2.0));
}

// The page bar as the program lays it out, at the place the program gives
// it: centred on the board's bottom edge.
class PageBar {
public:
    explicit PageBar(const Rect& board) {
        QWidget* window = bar_.window();
        // Laid out as when shown, without a window on the screen.
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->show();
        const QSize size = window->size();
        frame_ = Rect(board.midX() - size.width() / 2.0, board.minY(), size.width(), size.height());
    }

    const Rect& frame() const { return frame_; }
    Point button(const char* name) const {
        return centreOnScreen(frame_, bar_.window()->findChild<QWidget*>(name));
    }

    // Which "page/total" the label on the screen shows, among the totals up
    // to `maxTotal`: the text drawn here that matches the screen's pixels
    // best, light text on the dark plate. None when no text matches well.
    std::optional<std::string> shownPage(const QImage& screen, uint64_t maxTotal) {
        std::optional<std::string> best;
        double bestScore = 0.2;  // at most a fifth of the text's pixels may differ
        for (uint64_t total = 1; total <= maxTotal; ++total) {
            for (uint64_t page = 0; page < total; ++page) {
                const double score = mismatch(screen, page, total);
                if (score < bestScore) {
                    bestScore = score;
                    best = std::to_string(page + 1) + "/" + std::to_string(total);
                }
            }
        }
        return best;
    }

private:
    // The share of the label's light pixels, here or on the screen, that
    // are not light in the other.
    double mismatch(const QImage& screen, uint64_t page, uint64_t total) {
        bar_.setCurPage(page);
        bar_.setTotalPage(total);
        bar_.updatePageInfoDisplay();
        QWidget* window = bar_.window();
        QImage drawn(window->size(), QImage::Format_RGB32);
        drawn.fill(Qt::white);  // the plate lies over the white board
        {
            QPainter painter(&drawn);
            painter.drawImage(0, 0, window->grab().toImage());
        }
        const QLabel* label = window->findChild<QLabel*>("pageNumberLabel");
        const QRect area(label->mapTo(window, QPoint(0, 0)), label->size());
        const auto light = [](const QColor& c) { return c.lightness() > 150; };
        int lit = 0, differ = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const bool here = light(drawn.pixelColor(x, y));
                const bool there = light(test::X11Driver::colorAt(
                    screen, {frame_.minX() + x + 0.5, frame_.maxY() - y - 0.5}));
                lit += here || there;
                differ += here != there;
            }
        }
        return lit == 0 ? 1.0 : double(differ) / lit;
    }

    SXScreenToolBarWindowController bar_;
    Rect frame_;
};

class BoardNoteProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = test::x11Unavailable()) GTEST_SKIP() << *why;
        ASSERT_TRUE(driver.isOpen()) << driver.error();
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        PreferenceController::setDefaultPreference();
        layout.viewWillAppear();
        folders = test::programFoldersIn(dir.path());
        board = Screens::shared().deepestScreen().visibleFrame;
        fs::create_directories(folders.settingsFile.parent_path());
        SettingsDomain stored(folders.settingsFile);
        // The post-it guide would wait for a person at start-up.
        ASSERT_TRUE(stored.set("SX_SettingKey_DisplayPostItNotes", PropertyValue(false)));
        // Leaving the screen-annotation board keeps it as a note.
        ASSERT_TRUE(stored.set(preference_keys::kScreenAnnotationBoardChoice, PropertyValue(0)));
    }
    void TearDown() override {
        if (program && program->state() != QProcess::NotRunning) {
            program->kill();
            program->waitForFinished(5000);
        }
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }

    void start() {
        program = std::make_unique<QProcess>();
        program->setProcessEnvironment(folders.environment);
        program->setProcessChannelMode(QProcess::ForwardedChannels);
        program->start(SX_SCRIBBIX_PROGRAM, {});
        ASSERT_TRUE(program->waitForStarted(10000)) << program->errorString().toStdString();
    }

    std::optional<Rect> window(const std::string& name) {
        return driver.findWindow(long(program->processId()), name);
    }

    // The toolbar's window once it has the height of a bar of `type`.
    std::optional<Rect> waitForToolbar(uint64_t type) {
        layout.updateToolBarWithType(type);
        const double height = layout.barHeight();
        std::optional<Rect> frame;
        const bool found = waitUntil(
            [&] {
                frame = window(kToolbarName);
                return frame && std::abs(frame->height() - height) < 1;
            },
            20);
        if (found) return frame;
        ADD_FAILURE() << "toolbar window "
                      << (frame ? "of height " + std::to_string(frame->height()) : "not found")
                      << ", expected the height of type " << type << ": " << height;
        return std::nullopt;
    }

    bool clickButton(uint64_t type, uint64_t tag, const Rect& bar) {
        layout.updateToolBarWithType(type);
        MainToolbarButton* button = layout.buttonForTag(tag);
        if (!button) {
            ADD_FAILURE() << "no button of tag " << tag << " on a bar of type " << type;
            return false;
        }
        const Rect centre = MainToolbarViewController::frameOf(layout.centerContentView());
        const Rect frame = MainToolbarViewController::frameOf(button);
        return driver.click(
            {bar.minX() + centre.minX() + frame.midX(), bar.minY() + centre.minY() + frame.midY()});
    }

    // A level stroke at screen height y, paced as a hand draws it.
    void drawStroke(double y) {
        const Point from{board.minX() + 450, y};
        driver.movePointer(from);
        driver.pressButton(1);
        constexpr int kSteps = 40;
        for (int i = 1; i <= kSteps; ++i) {
            driver.movePointer({from.x + 400.0 * i / kSteps, y});
            waitKeepingLoop(0.005);
        }
        driver.releaseButton(1);
    }

    // Whether ink (anything but white) lies on the stroke's row at y.
    bool inkAt(const QImage& screen, double y) {
        for (double x = board.minX() + 480; x <= board.minX() + 820; x += 20) {
            bool found = false;
            for (double dy = -3; dy <= 3 && !found; ++dy)
                found = !white(test::X11Driver::colorAt(screen, {x, y + dy}));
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

    std::vector<SavedNote> storedNotes() {
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(dir.path() / "home", error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            if (it->is_directory() && it->path().filename() == "ScribbixDocuments")
                return loadSavedNotes(it->path());
        }
        return {};
    }

    // The one note the program stored, waited for.
    std::shared_ptr<SXDragItemWindowModel> waitForStoredNote() {
        std::vector<SavedNote> saved;
        if (!waitUntil([&] { return (saved = storedNotes()).size() == 1; }, 20)) {
            ADD_FAILURE() << "the note was not stored (" << saved.size() << " archives)";
            return nullptr;
        }
        return saved.front().record;
    }

    test::TempDir dir;
    test::ProgramFolders folders;
    test::X11Driver driver;
    MainToolbarViewController layout;
    std::unique_ptr<QProcess> program;
    Rect board;
};

// The screen height of a handwriting object's first stroke, from its board
// coordinates.
double strokeRowOnScreen(const ScreenWindowDrawingModel& model, const Rect& board) {
    if (model.strokeModels.empty() || model.strokeModels.front()->strokePoints.empty()) return -1;
    return board.minY() + model.strokeModels.front()->strokePoints.front().y;
}

TEST_F(BoardNoteProgram, AWhiteboardOfThreePagesComesBackWholeOnThePageThatWasOnShow) {
    start();
    auto bar = waitForToolbar(ToolbarTypeMain);
    ASSERT_TRUE(bar) << "the toolbar did not show as the main bar";
    ASSERT_TRUE(clickButton(ToolbarTypeMain, ToolbarButtonTagBoard, *bar));
    bar = waitForToolbar(ToolbarTypeBoard);
    ASSERT_TRUE(bar) << "the whiteboard did not open";
    const Point middle{board.minX() + 650, board.minY() + 300};
    ASSERT_TRUE(waitUntil(
        [&] { return white(test::X11Driver::colorAt(driver.grabRootWindow(), middle)); }, 20))
        << "no whiteboard on the screen";
    ASSERT_TRUE(clickButton(ToolbarTypeBoard, ToolbarButtonTagPen, *bar));
    waitKeepingLoop(0.3);

    // A stroke of its own on each of three pages, page 2 on show at the end.
    PageBar pages(board);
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
    shoot(driver, "board-note-pages-before.png");

    // Home: the board becomes a note, which keeps every page, page 2 first.
    ASSERT_TRUE(clickButton(ToolbarTypeBoard, ToolbarButtonTagBackToMainToolbar, *bar));
    const std::string title = localized("MLS_WhiteBoard") + " 01";
    std::optional<Rect> note;
    ASSERT_TRUE(waitUntil([&] { return (note = window(title)).has_value(); }, 20))
        << "no note window titled " << title;
    const auto record = waitForStoredNote();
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
    bar = waitForToolbar(ToolbarTypeMain);
    ASSERT_TRUE(bar);
    ASSERT_TRUE(waitUntil([&] { return (note = window(title)).has_value(); }, 10));
    SXDragItemWindowController noteLayout(
        SXDragItemWindowModel::dragItemWindowModelWithStrokeModels({}, {}, title, {}, 0, 0,
                                                                   kPostItNoteTypeWhiteBoard),
        title, 0, "", dir.path() / "layout");
    const QWidget* edit = noteLayout.editButton();
    ASSERT_TRUE(driver.click(centreOnScreen(*note, edit)));
    bar = waitForToolbar(ToolbarTypeBoard);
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
        shoot(driver, "board-note-pages-reopened-" + std::to_string(page + 1) + ".png");
    }
}

TEST_F(BoardNoteProgram, TheScreenAnnotationNotesPictureLeavesOutTheToolbarAndItsMenu) {
    // A desktop of one colour below everything the program shows.
    const QColor desktop(46, 139, 87);
    const Rect screen = Screens::shared().mainScreen().frame;
    test::ForeignX11Window wallpaper(screen, desktop.rgb() & 0xffffff, "desktop", 1);
    start();
    auto bar = waitForToolbar(ToolbarTypeMain);
    ASSERT_TRUE(bar) << "the toolbar did not show as the main bar";
    ASSERT_TRUE(clickButton(ToolbarTypeMain, ToolbarButtonTagScreenAnnotation, *bar));
    bar = waitForToolbar(ToolbarTypeScreenAnnotation);
    ASSERT_TRUE(bar) << "the screen-annotation board did not open";
    waitKeepingLoop(0.5);

    // A stroke over the desktop, away from the toolbar.
    const double row = board.minY() + 400;
    // Ink along most of the stroke's row, in a picture read through `at`.
    const auto inkOnRow = [&](const std::function<QColor(Point)>& at) {
        int inked = 0;
        for (double x = board.minX() + 480; x <= board.minX() + 820; x += 10) {
            for (double dy = -3; dy <= 3; ++dy) {
                if (!near(at({x, row + dy}), desktop, 40)) {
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
    ASSERT_TRUE(clickButton(ToolbarTypeScreenAnnotation, ToolbarButtonTagPenSize, *bar));
    ASSERT_TRUE(waitUntil(
        [&] {
            const QImage open = driver.grabRootWindow();
            ours.resize(toolbarPoints);
            for (double y = toolbar.minY(); y < toolbar.maxY(); y += 2) {
                for (double x = toolbar.minX() - 400; x < toolbar.minX(); x += 2) {
                    if (!near(test::X11Driver::colorAt(open, {x, y}),
                              test::X11Driver::colorAt(closed, {x, y}), 12))
                        ours.push_back({x, y});
                }
            }
            return ours.size() > toolbarPoints + 50;
        },
        10))
        << "no menu opened beside the toolbar";
    shoot(driver, "board-note-annotation-before.png");

    // The first Escape closes the menu, the second minimises the board: the
    // picture must hold neither the toolbar nor what the menu left behind.
    ASSERT_TRUE(driver.pressKey(XK_Escape));
    ASSERT_TRUE(driver.releaseKey(XK_Escape));
    ASSERT_TRUE(waitUntil(
        [&] {
            const QImage now = driver.grabRootWindow();
            for (size_t i = toolbarPoints; i < ours.size(); ++i) {
                if (!near(test::X11Driver::colorAt(now, ours[i]),
                          test::X11Driver::colorAt(closed, ours[i]), 12))
                    return false;
            }
            return true;
        },
        10))
        << "the first Escape did not close the menu";
    ASSERT_TRUE(driver.pressKey(XK_Escape));
    ASSERT_TRUE(driver.releaseKey(XK_Escape));
    const auto record = waitForStoredNote();
    ASSERT_TRUE(record);
    const QImage cover =
        QImage::fromData(record->coverImageData.data(), int(record->coverImageData.size()), "PNG");
    ASSERT_FALSE(cover.isNull()) << "the note has no picture";
    if (const char* shots = std::getenv("SX_SCREENSHOT_DIR")) {
        cover.save(QDir(shots).filePath("board-note-annotation-cover.png"));
    }
    // The picture is of the board's screen, one point in from each edge.
    const auto inCover = [&](Point p) {
        return cover.pixelColor(int(std::floor(p.x - board.minX() - 1)),
                                int(std::floor(board.maxY() - 1 - p.y)));
    };
    EXPECT_TRUE(inkOnRow(inCover)) << "the stroke is not in the note's picture";
    size_t toolbarShown = 0, menuShown = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        if (near(inCover(ours[i]), desktop, 12)) continue;
        ++(i < toolbarPoints ? toolbarShown : menuShown);
    }
    EXPECT_EQ(toolbarShown, 0u) << "of " << toolbarPoints << " points where the toolbar stood "
                                << toString(toolbar) << ", these are not the desktop";
    EXPECT_EQ(menuShown, 0u) << "of " << ours.size() - toolbarPoints
                             << " points where the menu stood, these are not the desktop";
}

}  // namespace
}  // namespace sx
