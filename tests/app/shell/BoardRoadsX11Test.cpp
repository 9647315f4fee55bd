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
//
// Where buttons are is not guessed: the test lays out a toolbar, a page bar
// and a note window of the same kinds with the program's own classes.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>

#include <X11/keysym.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/canvas/SXScreenToolBarWindowController/SXScreenToolBarWindowController.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/notes/SXDragItemWindowController/SXDragItemWindowController.h"
#include "app/notes/SXDragItemWindowModel/NoteFiles.h"
#include "app/shell/Buttons/SXButton1.h"
#include "app/shell/Buttons/SXTrackingAreaButton.h"
#include "app/shell/MainToolbarViewController/MainToolbarButton.h"
#include "app/shell/MainToolbarViewController/MainToolbarViewController.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "platform/MainLoop.h"
#include "platform/SettingsDomain.h"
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
// The test display's screen, in screen space (y up).
constexpr double kScreenWidth = 1920;
constexpr double kScreenHeight = 1080;

void shoot(test::X11Driver& driver, const std::string& name) {
    const char* shots = std::getenv("SX_SCREENSHOT_DIR");
    if (!shots) return;
    QDir().mkpath(shots);
    driver.grabRootWindow().save(QDir(shots).filePath(QString::fromStdString(name)));
}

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

class BoardRoadsX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = test::x11Unavailable()) GTEST_SKIP() << *why;
        ASSERT_TRUE(driver.isOpen()) << driver.error();
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        PreferenceController::setDefaultPreference();
        layout.viewWillAppear();
        folders = test::programFoldersIn(dir.path());
        // The post-it guide would wait for a person at start-up.
        fs::create_directories(folders.settingsFile.parent_path());
        SettingsDomain stored(folders.settingsFile);
        ASSERT_TRUE(stored.set("SX_SettingKey_DisplayPostItNotes", PropertyValue(false)));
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

    bool isBar(uint64_t type) {
        layout.updateToolBarWithType(type);
        const auto frame = window(kToolbarName);
        return frame && std::abs(frame->height() - layout.barHeight()) < 1;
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

    // The whiteboard from the main bar, with the pen it opens with.
    std::optional<Rect> openWhiteboard() {
        auto bar = waitForToolbar(ToolbarTypeMain);
        if (!bar || !clickButton(ToolbarTypeMain, ToolbarButtonTagBoard, *bar)) return std::nullopt;
        bar = waitForToolbar(ToolbarTypeBoard);
        // The bar changes before the board shows; strokes drawn before it
        // shows would fall on the desktop.
        if (!bar || !waitUntil([&] { return whiteAt({960, 540}); }, 20)) {
            ADD_FAILURE() << "no whiteboard on the screen";
            return std::nullopt;
        }
        waitKeepingLoop(0.3);
        return bar;
    }

    bool whiteAt(Point p) {
        const QColor c = test::X11Driver::colorAt(driver.grabRootWindow(), p);
        return c.red() > 240 && c.green() > 240 && c.blue() > 240;
    }

    // A zigzag filling the rectangle, paced as a hand draws it, so every
    // move reaches the board.
    void drawZigzag(const Rect& r, int legs) {
        driver.movePointer({r.minX(), r.minY()});
        driver.pressButton(1);
        constexpr int kStepsPerLeg = 8;
        for (int leg = 0; leg < legs; ++leg) {
            const double x0 = r.minX() + r.width() * leg / legs;
            const double x1 = r.minX() + r.width() * (leg + 1) / legs;
            const double y0 = leg % 2 ? r.maxY() : r.minY();
            const double y1 = leg % 2 ? r.minY() : r.maxY();
            for (int i = 1; i <= kStepsPerLeg; ++i) {
                driver.movePointer(
                    {x0 + (x1 - x0) * i / kStepsPerLeg, y0 + (y1 - y0) * i / kStepsPerLeg});
                waitKeepingLoop(0.004);
            }
        }
        driver.releaseButton(1);
    }

    bool inkShows(const Rect& r) { return inkIn(driver.grabRootWindow(), r) > 20; }

    // Escape typed on the keyboard.
    void typeEscape() {
        driver.pressKey(XK_Escape);
        driver.releaseKey(XK_Escape);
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

    std::string whiteboardNoteTitle(int serial) const {
        return localized("MLS_WhiteBoard") + (serial < 10 ? " 0" : " ") + std::to_string(serial);
    }

    test::TempDir dir;
    test::ProgramFolders folders;
    test::X11Driver driver;
    MainToolbarViewController layout;
    std::unique_ptr<QProcess> program;
};

// ---- Escape and the pop-ups ----------------------------------------------------------

struct PopupCase {
    const char* name;
    bool palette;  // the toolbar's colour palette; otherwise the board's context menu
};

class EscapeWithAPopup : public BoardRoadsX11, public ::testing::WithParamInterface<PopupCase> {};

TEST_P(EscapeWithAPopup, ClosesThePopupOnlyAndTheNextEscapeLeavesTheBoard) {
    start();
    auto bar = openWhiteboard();
    ASSERT_TRUE(bar);
    const Rect stroke(500, 400, 400, 120);
    drawZigzag(stroke, 6);
    ASSERT_TRUE(waitUntil([&] { return inkShows(stroke); }, 10)) << "the stroke does not show";
    waitKeepingLoop(0.3);
    const QImage before = driver.grabRootWindow();

    // Where the pop-up opens: the context menu below and right of the
    // pointer, the palette beside the toolbar.
    Rect area;
    if (GetParam().palette) {
        area = Rect(bar->minX() - 300, 0, 300, kScreenHeight);
        ASSERT_TRUE(clickButton(ToolbarTypeBoard, ToolbarButtonTagPenColor, *bar));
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
    shoot(driver, std::string("escape-") + GetParam().name + "-open.png");

    typeEscape();
    EXPECT_TRUE(
        waitUntil([&] { return changedIn(before, driver.grabRootWindow(), *popup) < 10; }, 10))
        << "the " << GetParam().name << " is still open, or the board under it changed";
    // Nothing else follows: no note comes, the board and its stroke stay.
    EXPECT_FALSE(waitUntil([&] { return window(whiteboardNoteTitle(1)).has_value(); }, 3))
        << "Escape also turned the board into a note";
    shoot(driver, std::string("escape-") + GetParam().name + "-closed.png");
    EXPECT_TRUE(isBar(ToolbarTypeBoard)) << "the toolbar left the board";
    EXPECT_TRUE(whiteAt({960, 700})) << "the whiteboard is gone";
    EXPECT_TRUE(inkShows(stroke)) << "the stroke is gone";
    EXPECT_TRUE(storedNotes().empty()) << "a note was stored";

    // With nothing open, Escape leaves the board as ever: into a note.
    typeEscape();
    EXPECT_TRUE(waitUntil([&] { return window(whiteboardNoteTitle(1)).has_value(); }, 20))
        << "the second Escape did not leave the board";
    EXPECT_TRUE(waitForToolbar(ToolbarTypeMain));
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
    start();
    const auto bar = openWhiteboard();
    ASSERT_TRUE(bar);
    // Where the page bar's buttons are: a bar of the same kind laid out here,
    // centred under the board like the program's.
    SXScreenToolBarWindowController pageBar;
    // Laid out as shown, without showing on the screen.
    pageBar.window()->setAttribute(Qt::WA_DontShowOnScreen);
    pageBar.window()->show();
    const QSize barSize = pageBar.window()->size();
    const auto pageButton = [&](QWidget* button) {
        const QPoint c = button->mapTo(pageBar.window(), button->rect().center());
        return Point{(kScreenWidth - barSize.width()) / 2 + c.x(),
                     double(barSize.height() - c.y())};
    };

    // Four pages, each with its block; the last drawn just after its page
    // was inserted.
    for (int page = 0; page < 4; ++page) {
        if (page > 0) {
            ASSERT_TRUE(driver.click(pageButton(pageBar.insertPageButton())));
            ASSERT_TRUE(waitUntil([&] { return !inkShows(pageMark(page - 1)); }, 10))
                << "page " << page + 1 << " did not come";
            waitKeepingLoop(0.2);
        }
        drawZigzag(pageMark(page), 24);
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
    shoot(driver, "page-list-open.png");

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
    shoot(driver, "page-list-scrolled.png");
    pictures = listPictures(root);
    ASSERT_FALSE(pictures.empty());
    EXPECT_EQ(pageInPicture(root, pictures.back()), 3) << "the picture of page 4";

    // Folded again, the board is on page 4 and the bar counts it: its
    // previous page is page 3.
    driver.movePointer({960, 300});
    ASSERT_TRUE(waitUntil([&] { return !listIsOpen(driver.grabRootWindow()); }, 10))
        << "the page list did not fold";
    EXPECT_TRUE(inkShows(pageMark(3))) << "page 4 is no longer on show";
    ASSERT_TRUE(driver.click(pageButton(pageBar.lastPageButton())));
    EXPECT_TRUE(waitUntil([&] { return inkShows(pageMark(2)); }, 10))
        << "the page before is not page 3";
    EXPECT_FALSE(inkShows(pageMark(1)));
}

// ---- A reopened note's objects ---------------------------------------------------------

TEST_F(BoardRoadsX11, AReopenedWhiteboardLeavesNoneOfItsObjectsToTheScreenAnnotation) {
    start();
    auto bar = openWhiteboard();
    ASSERT_TRUE(bar);
    const Rect stroke(500, 600, 400, 120);
    drawZigzag(stroke, 6);
    ASSERT_TRUE(waitUntil([&] { return inkShows(stroke); }, 10)) << "the stroke does not show";

    // Left for the main bar, the whiteboard becomes a note.
    ASSERT_TRUE(clickButton(ToolbarTypeBoard, ToolbarButtonTagBackToMainToolbar, *bar));
    bar = waitForToolbar(ToolbarTypeMain);
    ASSERT_TRUE(bar);
    std::optional<Rect> note;
    ASSERT_TRUE(waitUntil(
        [&] {
            note = window(whiteboardNoteTitle(1));
            return note && note->maxX() <= bar->minX();
        },
        20))
        << "no whiteboard note beside the toolbar";
    ASSERT_TRUE(waitUntil([&] { return storedNotes().size() == 1; }, 20)) << "no note stored";
    waitKeepingLoop(0.5);
    note = window(whiteboardNoteTitle(1));
    ASSERT_TRUE(note);

    // Reopened from the note's edit button.
    test::TempDir scratch;
    SXDragItemWindowController sample(std::make_shared<SXDragItemWindowModel>(),
                                      whiteboardNoteTitle(1), 0, "", scratch.path());
    const QPoint edit = sample.editButton()->mapTo(sample.window(), QPoint(0, 0)) +
                        sample.editButton()->rect().center();
    ASSERT_TRUE(driver.click({note->minX() + edit.x(), note->maxY() - edit.y()}));
    bar = waitForToolbar(ToolbarTypeBoard);
    shoot(driver, "reopened-note.png");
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
    typeEscape();
    ASSERT_TRUE(waitUntil(
        [&] {
            return isBar(ToolbarTypeMain) || changedIn(before, driver.grabRootWindow(), menu) < 10;
        },
        10))
        << "the context menu did not close";
    if (isBar(ToolbarTypeBoard)) typeEscape();
    bar = waitForToolbar(ToolbarTypeMain);
    ASSERT_TRUE(bar) << "the whiteboard was not left";

    // The screen annotation over the desktop: none of the whiteboard's ink.
    ASSERT_TRUE(clickButton(ToolbarTypeMain, ToolbarButtonTagScreenAnnotation, *bar));
    bar = waitForToolbar(ToolbarTypeScreenAnnotation);
    ASSERT_TRUE(bar);
    waitKeepingLoop(1);
    shoot(driver, "reopened-note-then-annotation.png");
    EXPECT_EQ(inkIn(driver.grabRootWindow(), stroke), 0)
        << "the whiteboard's stroke shows on the screen annotation";

    // Nor does the board hold it: left with nothing on it, it makes no note.
    ASSERT_TRUE(clickButton(ToolbarTypeScreenAnnotation, ToolbarButtonTagBackToMainToolbar, *bar));
    ASSERT_TRUE(waitForToolbar(ToolbarTypeMain));
    std::string madeNote;
    EXPECT_FALSE(waitUntil(
        [&] {
            for (const SavedNote& saved : storedNotes()) {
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
