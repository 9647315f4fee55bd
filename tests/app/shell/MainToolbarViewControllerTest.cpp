// The toolbar's content: the bar of each type laid out to fill its window,
// the selected and enabled buttons, the popup menus opened on hover and
// placed beside the bar, and every press leaving as a tag.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QMenu>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/shell/MainToolbarViewController/MainToolbarButton.h"
#include "app/shell/MainToolbarViewController/MainToolbarViewController.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "app/shell/MenuWindowController/MenuWindowController.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Screens.h"
#include "tests/app/shell/TablesTestSupport.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

using P = PreferenceController;
using VM = MainToolbarViewModel;

// Stands in for the command handler and stores what the bar sends, one list per kind of message.
// Tests compare whole lists, so a doubled, missing or reordered message fails as surely as a wrong
// tag. The order between two kinds is not kept.
class RecordingHandler final : public MainToolbarCommandHandler {
public:
    void onClickButtonTag(MainToolbarViewController*, uint64_t tag) override {
        tags.push_back(tag);
    }
    void onChooseMenuItem(MainToolbarViewController*, uint64_t menuTag, uint64_t choice) override {
        choices.emplace_back(menuTag, choice);
    }
    void onClickSettingMenuItem(MainToolbarViewController*, SettingMenuItemTag item) override {
        // The item converts to a plain number here, which lets a test compare this list with the
        // numbers stored in the menu's actions.
        items.push_back(item);
    }
    std::vector<uint64_t> tags;
    std::vector<std::pair<uint64_t, uint64_t>> choices;
    std::vector<uint64_t> items;
};

// Gives the bar a fixed answer about undo. The flag is read at the moment the bar asks, so a test
// sets it before building or refreshing the bar.
class AnsweringDelegate final : public MainToolbarViewControllerDelegate {
public:
    bool mainToolbarViewControllerCanUndo(MainToolbarViewController*) override { return canUndo; }
    bool canUndo = false;
};

// Gives each toolbar test one known screen, a known tool state and a bar wired to the recording
// handler and the answering delegate. The body calls make() to get a bar; none exists before that,
// and menuOpen() needs one.
class Toolbar : public test::ToolbarSettings {
protected:
    void SetUp() override {
        test::ToolbarSettings::SetUp();
        // Menu placement depends on the screen, so a fixed 1920 by 1080 one replaces whatever the
        // machine has.
        Screens::shared().setScreensForTesting({screen(Rect(0, 0, 1920, 1080))});
        SXToolController::sharedInstance().setConnectQ9Board(0);
        // The cursor button is selected in state 2 only, so a bar made in state 4 starts with it
        // unselected. A failed assertion here keeps the test body from running.
        ASSERT_TRUE(P::setToolState(4));
    }
    void TearDown() override {
        // The bar goes first, while the screens and settings it was built on are still in place.
        // The base class, set up first, is torn down last.
        bar.reset();
        SXToolController::sharedInstance().setConnectQ9Board(0);
        Screens::shared().clearScreensForTesting();
        test::ToolbarSettings::TearDown();
    }
    static ScreenInfo screen(Rect frame) {
        ScreenInfo info;
        info.name = "test";
        info.frame = frame;
        // The visible frame equals the full frame, as if no panel took up space, so the expected
        // menu positions can be worked out from the bare screen width.
        info.visibleFrame = frame;
        info.depth = 24;
        info.primary = true;
        return info;
    }
    // A bar at the origin, shown, on the type asked for.
    MainToolbarViewController& make(uint64_t type = ToolbarTypeMain, Point origin = {100, 100}) {
        // A second call replaces the bar and destroys the earlier one, so a reference from the
        // previous call must not be used afterwards. The new controller is constructed before the
        // old one is deleted.
        bar = std::make_unique<MainToolbarViewController>();
        bar->setCommandHandler(&handler);
        bar->setDelegate(&delegate);
        bar->setLastDefaultWindowOrigin(origin);
        bar->view()->show();
        bar->createUI();
        // Given again after createUI, so that the requested origin is the one in force when the
        // type is applied below.
        bar->setLastDefaultWindowOrigin(origin);
        // The enter and leave events that tests send to the view itself reach the controller
        // through this delegate link.
        bar->view()->setDelegate(bar.get());
        bar->view()->addEnterAndExitAction();
        // Comes last because applying the type already settles button states: Undo, for instance,
        // takes its enabled state from the delegate, which must be set by now.
        bar->updateToolBarWithType(type);
        return *bar;
    }
    static void enter(QWidget* widget) {
        // The event is made by hand and sendEvent delivers it before returning, so a test can
        // check the result on its next line. The real pointer does not move, and no leave event is
        // sent to the widget entered before.
        QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(widget, &event);
    }
    static void leave(QWidget* widget) {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(widget, &event);
    }
    bool menuOpen(uint64_t type) const {
        // There is no menu controller until a menu has been needed, hence the null check. False
        // can mean no controller, a hidden window or a menu of another type, so a negative check
        // says only that this one menu is not showing.
        MenuWindowController* menu = bar->menuWindowController();
        return menu && menu->type() == type && menu->window()->isVisible();
    }

    // The bar holds plain pointers to the handler and the delegate. Both are declared before it,
    // so that even without TearDown they would outlive it, members being destroyed in reverse
    // order.
    RecordingHandler handler;
    AnsweringDelegate delegate;
    std::unique_ptr<MainToolbarViewController> bar;
};

// ---- Layout ----------------------------------------------------------------------

struct LayoutCase {
    // The bar type, 1 to 6; these are the types that have a button order.
    uint64_t type;
    double height;  // the window, from the size table
};

class ToolbarLayout : public Toolbar, public ::testing::WithParamInterface<LayoutCase> {};

// Every type: the caps and the centre fill the window exactly, the buttons
// stand in the table's order from top to bottom without overlapping, one
// separator between each pair the order separates, all centred.
TEST_P(ToolbarLayout, FillsItsWindowInTheTablesOrder) {
    const LayoutCase c = GetParam();
    auto& b = make(c.type);
    EXPECT_EQ(b.windowFrame(), Rect(100, 100, 58, c.height));
    // Frames are measured upward from the bottom edge, so the bottom cap starts at 0 and the top
    // cap ends at the window's height. In a bar 582 high the caps take 31 and 36 and leave 515 for
    // the centre.
    EXPECT_EQ(MainToolbarViewController::frameOf(b.bottomContentView()), Rect(0, 0, 58, 31));
    const Rect top = MainToolbarViewController::frameOf(b.topContentView());
    EXPECT_EQ(top.maxY(), c.height) << "the top cap must end at the window's top";
    EXPECT_EQ(top.height(), 36);

    // value() throws for a type without an order, which would fail the test at once.
    const auto order = VM::buttonTagsOrderWithToolbarType(c.type).value();
    const Rect centre = MainToolbarViewController::frameOf(b.centerContentView());
    std::vector<Rect> frames;  // in order, buttons and separators
    size_t separators = 0;
    for (uint64_t entry : order) {
        // A 0 in the order stands for a separator. Separators have no tag, so they are taken from
        // their own list in sequence; at() throws if the bar made too few, and the count after the
        // loop catches too many.
        const QWidget* w = entry == 0 ? b.seperatorViews().at(separators++) : b.buttonForTag(entry);
        ASSERT_NE(w, nullptr) << "tag " << entry;
        EXPECT_TRUE(w->isVisible()) << "tag " << entry;
        const Rect f = MainToolbarViewController::frameOf(w);
        // Centred in the bar: (58 - 32) / 2 = 13, for buttons and separators alike, as both are 32
        // wide.
        EXPECT_EQ(f.minX(), 13) << "tag " << entry;
        EXPECT_EQ(f.size, entry == 0 ? Size(32, 1) : Size(32, 27)) << "tag " << entry;
        EXPECT_GE(f.minY(), 0);
        EXPECT_LE(f.maxY(), centre.height());
        frames.push_back(f);
    }
    EXPECT_EQ(separators, b.seperatorViews().size());
    for (size_t i = 1; i < frames.size(); ++i) {
        // The order runs downward while y grows upward, so each entry has to end at or below the
        // lower edge of the one before it. Touching is allowed.
        EXPECT_LE(frames[i].maxY(), frames[i - 1].minY()) << "entry " << i << " overlaps";
    }
}

// Type 1 holds two buttons, each in a row 29 high, so its window is 31 + 58 + 36 = 125. That is
// written out because the size table answers 673 for this type. Types 3 and 4 are pinned as plain
// numbers, while 2, 5 and 6 follow the table.
INSTANTIATE_TEST_SUITE_P(EveryType, ToolbarLayout,
                         ::testing::Values(LayoutCase{1, 31 + 2 * 29 + 36},
                                           LayoutCase{2, VM::toolbarSizeWithBoardType(2).height},
                                           LayoutCase{3, 408}, LayoutCase{4, 582},
                                           LayoutCase{5, VM::toolbarSizeWithBoardType(5).height},
                                           LayoutCase{6, VM::toolbarSizeWithBoardType(6).height}));

TEST_F(Toolbar, MainBarSpacesItsMiddleGroupAndHighlightsIt) {
    auto& b = make(ToolbarTypeMain);
    const std::set<uint64_t> middle = {32, 31, 11, 28, 16};
    const auto order = VM::buttonTagsOrderWithMainToolbar();
    for (size_t i = 1; i < order.size(); ++i) {
        // A pair with a separator between or beside it has a different distance, so only direct
        // neighbours are measured.
        if (order[i] == 0 || order[i - 1] == 0) continue;
        const double step =
            MainToolbarViewController::frameOf(b.buttonForTag(order[i - 1])).minY() -
            MainToolbarViewController::frameOf(b.buttonForTag(order[i])).minY();
        const bool inMiddle = middle.count(order[i]) && middle.count(order[i - 1]);
        // A button is 27 high and its insets add to that: 27 + 4 + 4 = 35 inside the middle group,
        // 27 + 2 + 2 = 31 elsewhere on the main bar.
        EXPECT_EQ(step, inMiddle ? 35 : 31) << order[i - 1] << " above " << order[i];
    }
    const Rect p = MainToolbarViewController::frameOf(b.buttonForTag(32));
    const Rect q = MainToolbarViewController::frameOf(b.buttonForTag(16));
    ASSERT_TRUE(b.centerBgView()->isVisible());
    // The highlight reaches 4 beyond the group at both ends. Five buttons at steps of 35 span 4 *
    // 35 + 27 = 167, which makes the highlight 175 high.
    EXPECT_EQ(MainToolbarViewController::frameOf(b.centerBgView()),
              Rect(p.minX(), q.minY() - 4, 32, p.maxY() + 4 - (q.minY() - 4)));
    b.updateToolBarWithType(ToolbarTypeBoard);
    EXPECT_FALSE(b.centerBgView()->isVisible()) << "only the main bar has the highlight";
}

TEST_F(Toolbar, CollapsedBarShowsOnlyTheShowButton) {
    auto& b = make(ToolbarTypeMain);
    // The type is set directly below and only the layout is run, so the test swaps the tag itself.
    // The layout then finds the one button to keep by its Show tag.
    b.buttonForTag(ToolbarButtonTagHideToolbar)->setTag(ToolbarButtonTagShowToolbar);
    b.setToolBarType(ToolbarTypeCollapsed);
    b.layoutSubviews();
    for (MainToolbarButton* button : b.toolBarButtons()) {
        EXPECT_EQ(button->isVisible(), button->tag() == ToolbarButtonTagShowToolbar)
            << button->tag();
    }
    // The button has an inset of 1 above and below, so it starts at y = 1 and the centre shrinks
    // to 1 + 27 + 1 = 29.
    EXPECT_EQ(MainToolbarViewController::frameOf(b.buttonForTag(ToolbarButtonTagShowToolbar)),
              Rect(13, 1, 32, 27));
    EXPECT_EQ(MainToolbarViewController::frameOf(b.centerContentView()).height(), 29);
}

// ---- Button states -----------------------------------------------------------------

TEST_F(Toolbar, CursorButtonIsSelectedOnlyInTheCursorState) {
    for (const uint64_t state : {2, 4, 1}) {
        SCOPED_TRACE(state);
        ASSERT_TRUE(P::setToolState(state));
        std::vector<uint64_t> posted;
        // Registered before the bar is made, because the selection is announced while the bar is
        // being built. any_cast throws if the notification carries anything but a 64-bit tag.
        auto token = NotificationCenter::defaultCenter().addObserver(
            kClickedToolBarButtonNotification,
            [&](const Notification& n) { posted.push_back(std::any_cast<uint64_t>(n.object)); });
        auto& b = make(ToolbarTypeBoard);
        const bool cursor = state == 2;
        // Comparing the whole list also proves that building the bar announces the cursor once,
        // not once per setup step.
        EXPECT_EQ(posted, cursor ? std::vector<uint64_t>{3} : std::vector<uint64_t>{});
        EXPECT_EQ(b.buttonForTag(3)->hasLayerBackgroundImage(), cursor);
    }
}

TEST_F(Toolbar, ClickingAnotherButtonLeavesOnlyItSelected) {
    // State 2 makes the cursor button start out selected, so the checks below see a highlight
    // being removed rather than one that was not there.
    ASSERT_TRUE(P::setToolState(2));
    auto& b = make(ToolbarTypeBoard);
    MainToolbarButton* pen = b.buttonForTag(ToolbarButtonTagPen);
    ASSERT_NE(pen, nullptr);
    b.resetStateAfterClickingButton(pen);
    b.setButtonSelected(pen);
    EXPECT_TRUE(pen->hasLayerBackgroundImage());
    MainToolbarButton* cursor = b.buttonForTag(ToolbarButtonTagCursor);
    EXPECT_FALSE(cursor->hasLayerBackgroundImage());
    EXPECT_EQ(cursor->layerBackgroundColor(), QColor("#E5E5E5")) << "the cursor rests grey";
}

TEST_F(Toolbar, UndoFollowsTheDelegateAndTheUndoStack) {
    struct Case {
        bool withDelegate, canUndo, enabled;
    };
    for (const Case c :
         {Case{false, true, false}, Case{true, false, false}, Case{true, true, true}}) {
        SCOPED_TRACE(testing::Message() << c.withDelegate << c.canUndo);
        delegate.canUndo = c.canUndo;
        auto& b = make(ToolbarTypeBoard);
        if (!c.withDelegate) {
            // make() installs the delegate, so this case takes it away and refreshes the bar. Undo
            // must then be disabled although the delegate object would answer yes.
            b.setDelegate(nullptr);
            b.updateToolBarByType();
        }
        EXPECT_EQ(b.buttonForTag(ToolbarButtonTagUndo)->isEnabled(), c.enabled);
    }
    auto& b = make(ToolbarTypeBoard);
    NotificationCenter::defaultCenter().post("SX_NotificationKey_HasMementosCountCompletion");
    EXPECT_TRUE(b.buttonForTag(ToolbarButtonTagUndo)->isEnabled());
    // The delegate still answers yes from the last case of the loop, so it is the notification
    // alone that disables the button.
    NotificationCenter::defaultCenter().post(kNoMementosNotification);
    EXPECT_FALSE(b.buttonForTag(ToolbarButtonTagUndo)->isEnabled());
}

TEST_F(Toolbar, NotesButtonsWorkOnlyWithNoteWindows) {
    for (const std::optional<uint64_t> count : {std::optional<uint64_t>{}, {0}, {2}}) {
        for (const uint64_t type :
             {ToolbarTypeMain, ToolbarTypeBoard, ToolbarTypeScreenAnnotation}) {
            // Built without make(), so that the note count can be installed before the buttons are
            // created. Having no count at all is expected to act like a count of zero.
            bar = std::make_unique<MainToolbarViewController>();
            if (count) bar->setNoteWindowCount([n = *count] { return n; });
            bar->createUI();
            bar->updateToolBarWithType(type);
            MainToolbarButton* notes = bar->buttonForTag(ToolbarButtonTagShowPostItNotes);
            // The same button carries the Show or the Hide tag depending on whether notes are
            // visible, so both are tried before the type is passed over.
            if (!notes) notes = bar->buttonForTag(ToolbarButtonTagHidePostItNotes);
            if (!notes) continue;
            EXPECT_EQ(notes->isEnabled(), count.value_or(0) != 0) << "type " << type;
        }
    }
}

TEST_F(Toolbar, PenColourButtonShowsTheCurrentColour) {
    ASSERT_TRUE(P::setPenColor(9));
    auto& b = make(ToolbarTypeBoard);
    MainToolbarButton* colour = b.buttonForTag(ToolbarButtonTagPenColor);
    ASSERT_NE(colour, nullptr);
    const QColor expected = *SXToolController::sharedInstance().systemPenColor();
    // A single pixel inside the image is enough to read the fill. QColor::rgb() returns an opaque
    // value, so transparency plays no part in the comparison.
    EXPECT_EQ(colour->image().pixelColor(5, 5).rgb(), expected.rgb());
    EXPECT_TRUE(colour->hasBorder());
    ASSERT_TRUE(P::setPenColor(1));
    // This is the refresh for a closed menu, and it reads the pen colour anew. The expected value
    // is therefore fetched again too, as the one kept above belongs to colour 9.
    b.updateButtonImageAfterClosingMenuForButtonTag(ToolbarButtonTagPenColor);
    EXPECT_EQ(colour->image().pixelColor(5, 5).rgb(),
              SXToolController::sharedInstance().systemPenColor()->rgb());
}

TEST_F(Toolbar, BoardButtonTurnsIntoMinimiseAndBack) {
    ASSERT_TRUE(P::setNowUseBoardType(3));
    auto& b = make(ToolbarTypeMain);
    MainToolbarButton* board = b.buttonForTag(ToolbarButtonTagBoard);
    ASSERT_NE(board, nullptr);
    b.updateButtonImageAfterClosingMenuForButtonTag(ToolbarButtonTagBoard);
    EXPECT_EQ(board->tag(), uint64_t(ToolbarButtonTagMinimizeBoard));
    EXPECT_EQ(board->imageName(), "ic_menu_minimize");
    // The first call changed the button's tag, so the way back has to be asked for under the
    // Minimise tag. The widget stays the same throughout, which is why the board pointer remains
    // usable.
    b.updateButtonImageAfterClosingMenuForButtonTag(ToolbarButtonTagMinimizeBoard);
    EXPECT_EQ(board->tag(), uint64_t(ToolbarButtonTagBoard));
    EXPECT_EQ(board->imageName(), VM::imageNameForButtonTag(ToolbarButtonTagBoard));
    board->click();
    EXPECT_EQ(handler.tags, std::vector<uint64_t>{ToolbarButtonTagBoard})
        << "a swapped button presses its new tag";
}

TEST_F(Toolbar, ShapeMenuClosingInTheShapeStateSelectsTheShapeButton) {
    auto& b = make(ToolbarTypeBoard);
    // Set only after the bar was built in state 4, so the selection checked below comes from the
    // menu-closing call and not from the build.
    ASSERT_TRUE(P::setToolState(1));
    std::vector<uint64_t> posted;
    auto token = NotificationCenter::defaultCenter().addObserver(
        kClickedToolBarButtonNotification,
        [&](const Notification& n) { posted.push_back(std::any_cast<uint64_t>(n.object)); });
    b.updateButtonImageAfterClosingMenuForButtonTag(ToolbarButtonTagInsertShape);
    EXPECT_TRUE(b.buttonForTag(ToolbarButtonTagInsertShape)->hasLayerBackgroundImage());
    EXPECT_EQ(posted, std::vector<uint64_t>{ToolbarButtonTagInsertShape});
}

// ---- Presses -------------------------------------------------------------------------

TEST_F(Toolbar, EveryClickReachesTheHandlerWithItsTag) {
    for (const uint64_t type : {1, 2, 3, 4, 5, 6}) {
        handler.tags.clear();
        auto& b = make(type);
        std::vector<uint64_t> expected;
        for (MainToolbarButton* button : b.toolBarButtons()) {
            // click() does nothing on a disabled button, and some start disabled, such as Undo
            // while the delegate answers no.
            button->setEnabled(true);
            button->click();
            expected.push_back(button->tag());
        }
        EXPECT_EQ(handler.tags, expected) << "type " << type;
    }
}

// A click, a menu choice and a settings item with nobody to take them each
// leave a line saying what was dropped.
TEST_F(Toolbar, PressWithoutHandlerIsReportedNotLost) {
    auto& b = make(ToolbarTypeBoard);
    b.setCommandHandler(nullptr);
    // Capturing starts after the bar is built, so the lines searched come from the presses that
    // follow.
    test::WarningCapture warnings;
    b.buttonForTag(ToolbarButtonTagCursor)->click();
    EXPECT_TRUE(warnings.contains("press of tag 3 is dropped"));

    b.openMenuWindowWithType(ToolbarButtonTagInsertShape);
    // The menu is opened directly, with no hover, and any of its buttons would do: the expected
    // text is put together from the button's own tag.
    QAbstractButton* shape = b.menuWindowController()->menuButtons().at(0);
    shape->click();
    EXPECT_TRUE(warnings.contains(
        "choice " + std::to_string(MenuWindowController::tagOfButton(shape)) + " of menu 6"));

    // This replaces the first bar, so b is not used from here on. The new bar gets the recording
    // handler from make() and must lose it again.
    auto& main = make(ToolbarTypeMain);
    main.setCommandHandler(nullptr);
    main.showSettingMenu();
    // Index 1 is the second entry, whose tag is 2; the message names the tag, not the index.
    main.settingMenu()->actions().at(1)->trigger();
    EXPECT_TRUE(warnings.contains("settings item 2 is dropped"));
    main.settingMenu()->close();
}

TEST_F(Toolbar, HiddenBarClosesItsMenuAndStopsTracking) {
    auto& b = make(ToolbarTypeBoard);
    // Opened first so that hiding the bar has a menu to close.
    b.openMenuWindowWithType(ToolbarButtonTagPenSize);
    b.setToolbarButtonHidden(true);
    EXPECT_FALSE(menuOpen(ToolbarButtonTagPenSize));
    EXPECT_FALSE(b.centerContentView()->isVisible());
    EXPECT_TRUE(b.view()->testAttribute(Qt::WA_TransparentForMouseEvents));
    enter(b.buttonForTag(ToolbarButtonTagPenSize));
    // The menu controller survives the hiding, so its window is asked directly. That catches a
    // menu of whatever type, where menuOpen() would look for one only.
    EXPECT_EQ(b.menuWindowController()->window()->isVisible(), false) << "no hover while hidden";

    b.setToolbarButtonHidden(false);
    EXPECT_TRUE(b.centerContentView()->isVisible());
    EXPECT_FALSE(b.view()->testAttribute(Qt::WA_TransparentForMouseEvents));
    enter(b.buttonForTag(ToolbarButtonTagPenSize));
    EXPECT_TRUE(menuOpen(ToolbarButtonTagPenSize));
}

TEST_F(Toolbar, SettingsMenuItemsCarryTheirTags) {
    auto& b = make(ToolbarTypeMain);
    b.showSettingMenu();
    ASSERT_NE(b.settingMenu(), nullptr);
    std::vector<uint64_t> carried;
    for (QAction* action : b.settingMenu()->actions()) {
        // Checks the number stored in the action apart from the one delivered by triggering it, so
        // a mistake in either shows. toULongLong() gives 0 when the action holds no number.
        carried.push_back(action->data().toULongLong());
        action->trigger();
    }
    const std::vector<uint64_t> expected = {SettingMenuItemTagSettings, SettingMenuItemTagFAQ,
                                            SettingMenuItemTagProblemReport};
    EXPECT_EQ(carried, expected);
    EXPECT_EQ(handler.items, expected);
    b.settingMenu()->close();
}

// ---- Popup menus ---------------------------------------------------------------------

struct PlacementCase {
    // The left edge of the bar, the button whose menu is placed, and the left edge expected for
    // that menu, all in screen coordinates.
    double barX;
    uint64_t tag;
    double menuX;
};

class MenuPlacement : public Toolbar, public ::testing::WithParamInterface<PlacementCase> {};

// Right of the bar, overlapping its edge by 9; left of it when the menu
// would pass the screen's right edge, the colour menu 16 further out.
TEST_P(MenuPlacement, OpensBesideTheBarInsideTheScreen) {
    const PlacementCase c = GetParam();
    ASSERT_TRUE(P::setToolState(4));
    auto& b = make(ToolbarTypeBoard, {c.barX, 200});
    MainToolbarButton* button = b.buttonForTag(c.tag);
    ASSERT_NE(button, nullptr);
    const Point origin = b.menuWindowFrameOriginForType(c.tag);
    EXPECT_EQ(origin.x, c.menuX);
    // The button's frame is relative to the centre view, which sits on the bottom cap. Adding the
    // cap's 31 gives the height within the window, and the bar's own y of 200 then gives the
    // screen position.
    const double buttonBottom = MainToolbarViewController::frameOf(button).minY() + 31;
    EXPECT_EQ(origin.y, 200 + buttonBottom) << "level with the button's bottom";
}

// The colour menu counts as 96 wide. With the bar at 1766 its right edge is 1824, and 1824 + 96 =
// 1920 just fits, so the menu opens at 1815. One unit further right it would reach 1921, so it
// goes left to 1767 - 104 = 1663. The pen size menu counts as 160 and turns at its own limit in
// the same way, but is moved left by 152.
INSTANTIATE_TEST_SUITE_P(
    NearTheEdges, MenuPlacement,
    ::testing::Values(PlacementCase{100, ToolbarButtonTagPenColor, 100 + 58 - 9},
                      PlacementCase{1920 - 58 - 96, ToolbarButtonTagPenColor, 1920 - 96 - 9},
                      PlacementCase{1920 - 58 - 95, ToolbarButtonTagPenColor, 1920 - 58 - 95 - 104},
                      PlacementCase{1900, ToolbarButtonTagPenColor, 1900 - 104},
                      PlacementCase{1920 - 58 - 160, ToolbarButtonTagPenSize, 1920 - 160 - 9},
                      PlacementCase{1920 - 58 - 159, ToolbarButtonTagPenSize,
                                    1920 - 58 - 159 - 160 + 8}));

TEST_F(Toolbar, MenuPlacementFollowsTheDeepestScreen) {
    // On this wider primary screen the menu would fit to the right, at 1900 + 58 - 9 = 1949. The
    // expected 1796 can only come from the narrower screen, so depth outweighs both the primary
    // flag and the list order.
    ScreenInfo shallow = screen(Rect(0, 0, 3000, 1080));
    shallow.depth = 16;
    ScreenInfo deep = screen(Rect(0, 0, 1920, 1080));
    deep.primary = false;
    deep.depth = 30;
    Screens::shared().setScreensForTesting({shallow, deep});
    auto& b = make(ToolbarTypeBoard, {1900, 200});
    EXPECT_EQ(b.menuWindowFrameOriginForType(ToolbarButtonTagPenColor).x, 1900 - 104);
}

TEST_F(Toolbar, HoverOpensTheButtonsMenuAndAnotherButtonClosesIt) {
    auto& b = make(ToolbarTypeBoard);
    enter(b.buttonForTag(ToolbarButtonTagInsertShape));
    ASSERT_TRUE(menuOpen(ToolbarButtonTagInsertShape));
    enter(b.buttonForTag(ToolbarButtonTagPenSize));
    ASSERT_TRUE(menuOpen(ToolbarButtonTagPenSize)) << "the next menu replaces the first";
    // Tells the menu that the pointer is inside it, which must protect it from the hover on the
    // next line.
    b.menuWindowController()->mouseEntered();
    enter(b.buttonForTag(ToolbarButtonTagPen));
    EXPECT_TRUE(menuOpen(ToolbarButtonTagPenSize)) << "a menu with the pointer in it stays";
    b.menuWindowController()->mouseExited();
    // Opened again after the pointer has left, so the last step starts from an open menu whatever
    // the exit did to it.
    b.openMenuWindowWithType(ToolbarButtonTagPenSize);
    enter(b.buttonForTag(ToolbarButtonTagPen));
    EXPECT_FALSE(menuOpen(ToolbarButtonTagPenSize));
}

TEST_F(Toolbar, AddNoteMenuOpensOnlyWithTheWritingBoard) {
    struct Case {
        int64_t q9;
        uint64_t type;
        bool tracked, opens;
    };
    for (const Case c :
         {Case{0, ToolbarTypeMain, false, false}, Case{1, ToolbarTypeMain, true, true},
          Case{2, ToolbarTypeMain, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.q9 << " " << c.type);
        // Must come before make(), since whether the add-note button is tracked is settled while
        // the bar is built. Only the value 1 turns tracking on; 2 behaves like 0.
        SXToolController::sharedInstance().setConnectQ9Board(c.q9);
        auto& b = make(c.type);
        MainToolbarButton* addNote = b.buttonForTag(ToolbarButtonTagAddPostItNote);
        ASSERT_NE(addNote, nullptr);
        EXPECT_EQ(addNote->hasEnterAndExitAction(), c.tracked);
        // The event is sent in the untracked cases as well, to show that a stray enter opens
        // nothing.
        enter(addNote);
        EXPECT_EQ(menuOpen(ToolbarButtonTagAddPostItNote), c.opens);
    }
}

TEST_F(Toolbar, LeavingTheBarClosesTheMenuUnlessThePointerReturns) {
    auto& b = make(ToolbarTypeBoard);
    enter(b.buttonForTag(ToolbarButtonTagInsertShape));
    ASSERT_TRUE(menuOpen(ToolbarButtonTagInsertShape));

    leave(b.view());
    // Leaving only schedules the close. The menu stays open for the moment, which gives the
    // pointer time to come back.
    EXPECT_TRUE(b.menuCloseIsPending());
    enter(b.view());
    EXPECT_FALSE(b.menuCloseIsPending());
    EXPECT_TRUE(waitUntil([&] { return b.view()->cursor().shape() == Qt::PointingHandCursor; }, 2));
    // Waits past the half-second delay and expects the wait to run out: a cancelled close must not
    // take effect later.
    EXPECT_FALSE(waitUntil([&] { return !menuOpen(ToolbarButtonTagInsertShape); }, 0.8))
        << "returning within half a second keeps the menu";

    leave(b.view());
    EXPECT_TRUE(waitUntil([&] { return !menuOpen(ToolbarButtonTagInsertShape); }, 3));
}

TEST_F(Toolbar, MenuChoiceRefreshesTheButtonAndReachesTheHandler) {
    auto& b = make(ToolbarTypeBoard);
    b.openMenuWindowWithType(ToolbarButtonTagPenSize);
    MenuWindowController* menu = b.menuWindowController();
    ASSERT_NE(menu, nullptr);
    ASSERT_FALSE(menu->menuButtons().empty());
    QAbstractButton* choice = menu->menuButtons().front();
    // Read before the click, so the expected tag does not depend on what the click does to the
    // menu and its buttons.
    const uint64_t tag = MenuWindowController::tagOfButton(choice);
    choice->click();
    ASSERT_EQ(handler.choices.size(), 1u);
    EXPECT_EQ(handler.choices[0], std::make_pair(uint64_t(ToolbarButtonTagPenSize), tag));
    EXPECT_EQ(b.buttonForTag(ToolbarButtonTagPenSize)->imageName(),
              VM::imageNameForButtonTag(ToolbarButtonTagPenSize));
}

TEST_F(Toolbar, MissingImagesAreReportedNotHidden) {
    test::WarningCapture warnings;
    for (const uint64_t type : {1, 2, 3, 4, 5, 6}) make(type);
    // The text after the comparison is evaluated only when it fails, so the captured lines are
    // joined just for the report.
    EXPECT_EQ(warnings.count("is missing"), 0u) << [&] {
        std::string all;
        for (const auto& line : warnings.lines()) all += line + "\n";
        return all;
    }();
}

// ---- Screenshots ---------------------------------------------------------------------

TEST_F(Toolbar, Screenshots) {
    const char* dir = std::getenv("SX_SCREENSHOT_DIR");
    // An unset and an empty variable are treated alike, and the skip leaves the test before a
    // directory is created.
    if (!dir || !*dir) GTEST_SKIP() << "set SX_SCREENSHOT_DIR to write the screenshots";
    QDir().mkpath(QString::fromLocal8Bit(dir));
    ASSERT_TRUE(P::setToolState(2));
    for (const uint64_t type : {1, 2, 3, 4, 5, 6}) {
        auto& b = make(type);
        QImage shot(b.view()->size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(QColor("#7A8A99"));
        // Drawing the children alone leaves out the window's own background, so the grey fill
        // shows wherever no child paints.
        b.view()->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
        const QString path =
            QDir(QString::fromLocal8Bit(dir)).filePath(QString("toolbar-type-%1.png").arg(type));
        EXPECT_TRUE(shot.save(path)) << path.toStdString();
    }
}

}  // namespace
}  // namespace sx
