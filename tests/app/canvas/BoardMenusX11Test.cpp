// A board's menus and note-ink controls driven with synthesized pointer input
// on the test display (Xvfb with a compositing manager): a right click opens
// the menu, a click on a row reaches the board's delegate as the row's
// command.

#include <gtest/gtest.h>

#include <QDir>
#include <QMenu>
#include <QSlider>
#include <QTemporaryDir>

#include <vector>

#include "app/canvas/ScreenWindowController/ScreenWindowControllerKinds.h"
#include "app/canvas/Undo/UndoImageStore.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/shell/Buttons/SXToolBarButton.h"
#include "app/shell/MenuWindowController/MenuWindowController.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/SettingsDomain.h"
#include "tests/support/X11Driver.h"

namespace sx::test {
namespace {

// Drives a whiteboard through its menus and note-ink controls with real pointer events, then
// checks what reached the delegate, the object list or the drawing model. The fixture gives each
// test fresh settings, an undo folder and an X11 driver. Its helpers turn board points and widget
// rectangles into screen points for that driver. The application handles a click some time after
// the driver sends it, so the tests wait for the state each step needs before they take the next
// one. Menus are read from the view model, and their rows are found by localized title.
constexpr uint64_t kBlack = 23;

// With SX_SCREENSHOT_DIR set, the screen is also written there to look at.
void keepScreenshot(const QImage& screen, const char* name) {
    // An unset variable reads as an empty string, so ordinary runs leave here and write nothing. A
    // failed screen grab gives a null image and is skipped too.
    const QString dir = qEnvironmentVariable("SX_SCREENSHOT_DIR");
    if (dir.isEmpty() || screen.isNull()) return;
    QDir().mkpath(dir);
    screen.save(dir + "/" + name + ".png");
}

// Keeps every choice rather than the last one, so a test can tell a command sent once from one
// sent twice.
class ChoiceRecorder : public ScreenWindowControllerDelegate {
public:
    void screenWindowControllerDidChooseMenuCommand(ScreenWindowController&,
                                                    const BoardMenuChoice& choice) override {
        choices.push_back(choice);
    }
    std::vector<BoardMenuChoice> choices;
};

class BoardMenusX11 : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip comes before anything else is touched, so a machine without a usable display
        // reports the tests as skipped and not as failed.
        if (auto why = x11Unavailable()) GTEST_SKIP() << *why;
        // A new settings domain for each test keeps stored pens, keys and tools from leaking
        // between tests. It has to come first, because the preference calls below write to the
        // shared domain.
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        // The note-ink test waits for a width other than 3 and later compares the pen colour with
        // kBlack, so these values are its starting point.
        PreferenceController::setPenSize(3);
        PreferenceController::setPenColor(kBlack);
        PreferenceController::setPenType(0);
        // Two keys stored, so that the menu shows its key column.
        ASSERT_TRUE(PreferenceController::setHotkeys(std::vector<std::string>{"⌥", "1"}, 100003));
        // The "9" stored here is what the menu test expects to read back as "Alt+9" on its very
        // thick row.
        ASSERT_TRUE(PreferenceController::setHotkeys(std::vector<std::string>{"⌥", "9"}, 100033));
        PreferenceController::setContinueInsertingPolygon(false);
        PreferenceController::setNowUseBoardType(ScreenWindowController::kWhiteboard);
        ASSERT_TRUE(undoFolder.isValid());
        // Points the shared undo image store at this test's temporary folder, so its images don't
        // land in a folder used elsewhere.
        UndoImageStore::shared().setFolder(undoFolder.path().toStdString());
        ASSERT_TRUE(driver.isOpen()) << driver.error();
        screen = Screens::shared().deepestScreen().visibleFrame;
        ASSERT_GT(screen.width(), 0);
    }
    void TearDown() override {
        // Leaves an empty domain behind, so that whatever runs next in the process doesn't see
        // this test's preferences.
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }

    // Only adds the origin of the visible frame, so it is right only while the board's lower-left
    // corner lies there. With an origin of (0, 30), board point (400, 700) becomes (400, 730).
    Point onScreen(Point boardPoint) const {
        return {screen.minX() + boardPoint.x, screen.minY() + boardPoint.y};
    }
    // The rectangle is in the widget's own coordinates. Qt's global points count y downwards from
    // the top, so the main screen's height is needed to convert to the space the driver is given
    // here.
    static Point centreOf(const QWidget* widget, const QRect& rect) {
        return toScreenSpace(QPointF(widget->mapToGlobal(rect.center())),
                             Screens::shared().mainScreen().frame.height());
    }
    // A row's text may carry its key after a tab, so only the part before the tab is compared, and
    // as a whole: a search for "thick" can't match "Very thick". An untitled row splits into one
    // empty string, which keeps front() valid. Returns null when no row matches, so callers check
    // before use.
    static QAction* actionTitled(const QMenu* menu, const char* key) {
        for (QAction* a : menu->actions()) {
            if (a->text().split('\t').front() == QString::fromStdString(localized(key))) return a;
        }
        return nullptr;
    }
    // Accepts null because the tests poll it before any menu has been created.
    static bool menuShown(const QMenu* menu) { return menu && menu->isVisible(); }

    // Waits until the screen shows the widget: its point (widget
    // coordinates) is no longer the white board beneath it.
    bool screenShows(const QWidget* widget, QPoint at) {
        const Point p = centreOf(widget, QRect(at, QSize(1, 1)));
        // Qt can call a widget visible before its pixels reach the display, so the root window is
        // grabbed anew on each try, for up to five seconds. An invalid colour counts as not shown
        // yet. The chosen point must not be white in the widget itself, or the wait runs out.
        return waitUntil(
            [&] {
                const QColor c = X11Driver::colorAt(driver.grabRootWindow(), p);
                return c.isValid() && c != QColor(Qt::white);
            },
            5, 0.02);
    }

    // A press and release at a hand's pace, waited for by the board.
    bool clickBoard(ScreenWindowController& board, Point p) {
        // The count is read before the click. Read afterwards, it might already include this
        // gesture, and the wait would then look for a second one that never comes.
        const uint64_t ended = board.window()->contentView()->finishedGestures();
        if (!driver.click(p)) return false;
        return waitUntil([&] { return board.window()->contentView()->finishedGestures() > ended; },
                         5);
    }

    QTemporaryDir undoFolder;
    X11Driver driver;
    Rect screen;
};

TEST_F(BoardMenusX11, RightClickMenuChoosesTheRowsCommand) {
    PreferenceController::setToolState(tool::kPen);
    WhiteboardScreenWindowController board;
    ChoiceRecorder recorder;
    board.setDelegate(&recorder);
    board.showWindow();
    ASSERT_TRUE(showAndWaitExposed(board.window()));
    auto& vm = board.screenWindowViewModel();

    struct Case {
        const char* submenu;  // null: a row of the menu itself
        const char* row;
        BoardMenuCommand want;
    } cases[] = {
        // "Very thick" holds "thick": the row still chooses its own width.
        {"MLS_PenSize", "MLS_PenVeryThick", BoardMenuCommand::PenVeryThick},
        {nullptr, "MLS_DoubleArrow", BoardMenuCommand::DoubleArrow},
    };
    bool first = true;
    for (const Case& c : cases) {
        // Emptied for each case, so the size check below counts only the choices of this row.
        recorder.choices.clear();
        // Button 3 is the right button in X11.
        ASSERT_TRUE(driver.click(onScreen({400, 700}), 3));
        ASSERT_TRUE(waitUntil([&] { return menuShown(vm.openMenu()); }, 5)) << "no menu opened";
        QMenu* menu = vm.openMenu();
        if (first) {
            EXPECT_TRUE(screenShows(menu, {menu->width() - 1, menu->height() - 1}))
                << "the menu's frame, where nothing else lies";
            keepScreenshot(driver.grabRootWindow(), "board-context-menu");
        }
        if (c.submenu) {
            QAction* opener = actionTitled(menu, c.submenu);
            ASSERT_TRUE(opener && opener->menu()) << c.submenu;
            // Hovering over the row is enough to open its submenu, so no click is sent here.
            ASSERT_TRUE(driver.movePointer(centreOf(menu, menu->actionGeometry(opener))));
            ASSERT_TRUE(waitUntil([&] { return menuShown(opener->menu()); }, 5))
                << "the submenu opened under the pointer";
            // From here on the row is looked up, and its geometry taken, in the submenu instead of
            // the menu that opened it.
            menu = opener->menu();
            if (first) {
                EXPECT_TRUE(screenShows(menu, {menu->width() - 1, menu->height() - 1}))
                    << "the menu's frame, where nothing else lies";
                keepScreenshot(driver.grabRootWindow(), "board-context-menu-widths");
            }
        }
        QAction* row = actionTitled(menu, c.row);
        ASSERT_NE(row, nullptr) << c.row;
        if (c.want == BoardMenuCommand::PenVeryThick) {
            EXPECT_TRUE(row->text().endsWith(QString::fromUtf8("\tAlt+9")))
                << "the stored key shows: " << row->text().toStdString();
        }
        ASSERT_TRUE(driver.click(centreOf(menu, menu->actionGeometry(row))));
        ASSERT_TRUE(waitUntil([&] { return !recorder.choices.empty(); }, 5))
            << c.row << " reached the board's delegate";
        // Exactly one choice: a command delivered twice would otherwise pass the check on the
        // first entry.
        ASSERT_EQ(recorder.choices.size(), 1u);
        EXPECT_EQ(recorder.choices[0].command, c.want) << c.row;
        // The next case right-clicks and waits for an open menu, so the old one must be gone first
        // or it could be mistaken for the new one.
        ASSERT_TRUE(waitUntil([&] { return vm.openMenu() == nullptr; }, 5));
        first = false;
    }
    board.close();
}

TEST_F(BoardMenusX11, ObjectMenuOnARightClickDeletesTheObject) {
    PreferenceController::setInsertObjectType(4);
    PreferenceController::setToolState(tool::kInsertShape);
    WhiteboardScreenWindowController board;
    board.showWindow();
    ASSERT_TRUE(showAndWaitExposed(board.window()));
    auto& vm = board.screenWindowViewModel();

    ASSERT_TRUE(driver.drag({onScreen({600, 400}), onScreen({900, 600})}, 1, 20));
    ASSERT_TRUE(waitUntil([&] { return vm.commonShapeLayers.size() == 1; }, 5));
    // The object menu depends on the new shape being there and focused, so both are awaited before
    // the tool changes.
    ASSERT_TRUE(waitUntil([&] { return vm.hasFocusedObject(); }, 5));
    PreferenceController::setToolState(tool::kCursor);

    // The shape was dragged from (600, 400) to (900, 600), so (600, 500) lies halfway up its left
    // edge.
    ASSERT_TRUE(driver.click(onScreen({600, 500}), 3));  // on its left side
    ASSERT_TRUE(waitUntil([&] { return menuShown(vm.openMenu()); }, 5)) << "no object menu";
    QMenu* menu = vm.openMenu();
    QAction* reorder = actionTitled(menu, "MLS_ReOrder");
    ASSERT_TRUE(reorder && reorder->menu());
    ASSERT_TRUE(driver.movePointer(centreOf(menu, menu->actionGeometry(reorder))));
    ASSERT_TRUE(waitUntil([&] { return menuShown(reorder->menu()); }, 5));
    EXPECT_TRUE(screenShows(reorder->menu(),
                            {reorder->menu()->width() - 1, reorder->menu()->height() - 1}));
    keepScreenshot(driver.grabRootWindow(), "board-object-menu");
    for (QAction* a : reorder->menu()->actions()) {
        EXPECT_FALSE(a->isEnabled()) << "a lone object has nowhere to go";
    }

    // Looked up in the object menu itself, not in the reorder submenu that is still open beside
    // it.
    QAction* remove = actionTitled(menu, "MLS_Delete");
    ASSERT_NE(remove, nullptr);
    ASSERT_TRUE(driver.click(centreOf(menu, menu->actionGeometry(remove))));
    EXPECT_TRUE(waitUntil([&] { return vm.commonShapeLayers.empty(); }, 5))
        << "the object was deleted";
    board.close();
}

TEST_F(BoardMenusX11, NoteInkWidthSliderAndColourMenu) {
    PreferenceController::setToolState(tool::kCursor);
    WhiteboardScreenWindowController board;
    board.showWindow();
    ASSERT_TRUE(showAndWaitExposed(board.window()));
    auto& vm = board.screenWindowViewModel();

    QImage strokes(300, 200, QImage::Format_ARGB32_Premultiplied);
    strokes.fill(QColor(250, 230, 120));
    // The frame from (700, 300) to (1000, 500) is 300 by 200, the same size as the picture, so the
    // note is placed unscaled.
    auto model = ScreenWindowDrawingModel::drawingModelFromFirstPoint(
        {700, 300}, {1000, 500}, DrawingObjectType::NoteInk, strokes, false, 0);
    auto stroke = std::make_shared<StrokeModel>();
    // The stroke starts with the model's own pen, so the later checks show whether a change to the
    // object is carried on to its strokes.
    stroke->penColor = model->penColor;
    stroke->penSize = model->penSize;
    model->strokeModels.push_back(stroke);
    vm.redrawFromScreenWindowDrawingModels({model});
    ASSERT_EQ(vm.commonShapeLayers.size(), 1u);
    auto ink = std::dynamic_pointer_cast<SXImageInkShapeLayer>(vm.commonShapeLayers[0]);
    ASSERT_NE(ink, nullptr);
    // Selects the ink directly instead of by a click. The buttons used below belong to the
    // selected object.
    vm.selectedShapeLayerIndex = 0;
    ink->selected();
    // A button's position is relative to its layer, so it goes through the content layer's
    // coordinates before it becomes a screen point.
    const auto buttonOnScreen = [&](const SXCommonShapeLayer::ShapeLayerPtr& button) {
        return onScreen(ink->pointToContentLayer(button->position()));
    };

    // The width button shows the slider; a click on its track changes the
    // width when the button is let go.
    ASSERT_TRUE(clickBoard(board, buttonOnScreen(ink->penSizeButtonLayer())));
    ASSERT_TRUE(waitUntil([&] { return vm.penSizeSlider() && vm.penSizeSlider()->isVisible(); }, 5))
        << "the width button shows the slider";
    QSlider* slider = vm.penSizeSlider();
    EXPECT_TRUE(screenShows(slider, {3, slider->height() / 2})) << "the track";
    keepScreenshot(driver.grabRootWindow(), "note-ink-width-slider");
    // The rectangle is 4 wide and starts 8 from the right edge, so the click falls about 7 pixels
    // from the end of the track, far from a small starting width.
    ASSERT_TRUE(driver.click(centreOf(slider, QRect(slider->width() - 8, 0, 4, slider->height()))));
    ASSERT_TRUE(waitUntil([&] { return model->penSize != 3; }, 5)) << "the width changed";
    // The slider works in tenths: a value of 55 is passed on as 5.5. The expected width is
    // computed from where the slider really ended up, not from the pixel clicked.
    EXPECT_EQ(model->penSize, noteInkPenSizeForSliderValue(slider->value() / 10.0));
    EXPECT_EQ(model->strokeModels[0]->penSize, model->penSize);

    // The colour button opens the colour menu; a colour recolours the ink.
    ASSERT_TRUE(clickBoard(board, buttonOnScreen(ink->penColorButtonLayer())));
    ASSERT_TRUE(waitUntil(
        [&] {
            // The controller can be null until the menu is first needed, so it is tested before
            // its window is asked for.
            return vm.colorMenuWindowController() &&
                   vm.colorMenuWindowController()->window()->isVisible();
        },
        5))
        << "the colour button opens the colour menu";
    MenuWindowController* menu = vm.colorMenuWindowController();
    ASSERT_TRUE(showAndWaitExposed(menu->window()));
    // Guards the use of index 10 below.
    ASSERT_GT(menu->menuButtons().size(), 10u);
    EXPECT_TRUE(screenShows(menu->menuButtons()[0], menu->menuButtons()[0]->rect().center()));
    keepScreenshot(driver.grabRootWindow(), "note-ink-colour-menu");
    SXToolBarButton* choice = menu->menuButtons()[10];
    const uint64_t wanted = MenuWindowController::tagOfButton(choice);
    // If the ink already had this colour, the wait after the click would succeed at once and prove
    // nothing.
    ASSERT_NE(wanted, model->penColor);
    ASSERT_TRUE(driver.click(centreOf(choice, choice->rect())));
    ASSERT_TRUE(waitUntil([&] { return model->penColor == wanted; }, 5)) << "the ink took it";
    EXPECT_EQ(model->strokeModels[0]->penColor, wanted);
    EXPECT_TRUE(waitUntil([&] { return !menu->window()->isVisible(); }, 5))
        << "a choice closes the menu";
    EXPECT_EQ(PreferenceController::penColor(), kBlack) << "the toolbar's pen keeps its colour";
    board.close();
}

}  // namespace
}  // namespace sx::test
