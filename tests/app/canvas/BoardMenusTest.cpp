// A board's menus and controls: the rows of the context and object menus as
// data, what a chosen row carries to the program, re-ordering within the
// z-order bands, note ink's colour menu, width slider and to-handwriting
// question, the toolbar's colour on a selection, and the tooltip.

#include <gtest/gtest.h>

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTest>

#include <functional>

#include <map>
#include <string>
#include <vector>

#include "app/canvas/ScreenWindowController/BoardMenus.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/MenuWindowController/MenuWindowController.h"
#include "platform/Screens.h"
#include "tests/app/canvas/BoardTestSupport.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/WarningCapture.h"

namespace sx::test {
namespace {

using C = BoardMenuCommand;
using A = ObjectMenuAction;
using B = LayerBand;
using Type = DrawingObjectType;

// A key text that names its hot key, so each row shows whose key it got.
std::string keyOf(uint64_t hotkey) {
    // Hot key 100019 gives "k100019". The rows ask this function for their key text, so a row
    // wired to another row's hot key shows up as a wrong string.
    return "k" + std::to_string(hotkey);
}

// Flattens the top level only: a separator becomes "-" and a submenu's own rows are left out. It
// serves both as failure output and as the list that the recording test compares.
std::vector<std::string> titlesOf(const std::vector<BoardMenuRow>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.separator ? "-" : row.title);
    return out;
}

// Takes a message key, not a shown title, and looks through the top level only. The pointer goes
// into the caller's vector, so that vector has to outlive it and must not be changed meanwhile.
// Null means no such row.
const BoardMenuRow* rowTitled(const std::vector<BoardMenuRow>& rows, const std::string& key) {
    for (const auto& row : rows) {
        if (!row.separator && row.title == localized(key)) return &row;
    }
    return nullptr;
}

// ---------------------------------------------------------------- context menu

TEST(BoardContextMenu, EveryRowCarriesItsCommandAndItsHotKey) {
    // Board type 1 is what makes the board row open a submenu, and canUndo is needed because the
    // loop below expects each row that is not a separator to be enabled. The recording fields keep
    // their defaults, which leaves out the start and pause rows.
    BoardMenuContext context;
    context.nowUseBoardType = 1;
    context.canUndo = true;
    const auto rows = boardContextMenuRows(context, keyOf);

    struct Expected {
        const char* key;
        std::optional<C> command;  // none: opens a submenu
        uint64_t hotkey;           // 0: no key text
    };
    // Two levels of "none" are in use here: an empty entry is a separator, while an entry with an
    // empty command is a row that opens a submenu and so has no choice of its own.
    const std::vector<std::optional<Expected>> expected = {
        Expected{"MLS_BackToMainToolbar", C::BackToMainToolbar, 100036},
        Expected{"MLS_HideToolbar", C::HideToolbar, 100001},
        Expected{"MLS_EnableCursor", C::EnableCursor, 100002},
        std::nullopt,
        Expected{"MLS_EnablePencil", C::EnablePencil, 100003},
        Expected{"MLS_PenSize", std::nullopt, 0},
        Expected{"MLS_RecentColor", std::nullopt, 0},
        Expected{"MLS_Eraser", C::Eraser, 0},
        std::nullopt,
        Expected{"MLS_Line", C::Line, 100012},
        Expected{"MLS_Circle", C::Circle, 100013},
        Expected{"MLS_Rectangle", C::Rectangle, 100014},
        Expected{"MLS_Arrow", C::Arrow, 100015},
        Expected{"MLS_DoubleArrow", C::DoubleArrow, 100016},
        Expected{"MLS_TextRectangle", C::TextRectangle, 100017},
        std::nullopt,
        Expected{"MLS_ClearScreen", C::ClearScreen, 100018},
        Expected{"MLS_Undo", C::Undo, 100019},
        Expected{"MLS_WhiteBoardMode", std::nullopt, 0},
        Expected{"MLS_CloudBoard", C::CloudBoard, 100035},
        Expected{"MLS_Lazer", C::Lazer, 100023},
        Expected{"MLS_Screenshots", C::Screenshots, 100024},
        Expected{"MLS_Magnifier", C::Magnifier, 100025},
        Expected{"MLS_ScreenRecordSetting", C::ScreenRecordSetting, 100026},
        std::nullopt,
        Expected{"MLS_Settings", C::Settings, 100034},
    };
    // The loop indexes both lists with one counter, so a difference in length has to stop the test
    // here. The printed titles then show which row is missing or extra.
    ASSERT_EQ(rows.size(), expected.size()) << ::testing::PrintToString(titlesOf(rows));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        if (!expected[i]) {
            EXPECT_TRUE(rows[i].separator);
            // A separator has no expected entry to read, so the dereference below must not be
            // reached for it.
            continue;
        }
        const Expected& e = *expected[i];
        EXPECT_EQ(rows[i].title, localized(e.key));
        // Fatal on purpose: the next check dereferences the row's choice, which is sound only once
        // both sides agree that there is one.
        ASSERT_EQ(rows[i].choice.has_value(), e.command.has_value()) << e.key;
        if (e.command) {
            EXPECT_EQ(rows[i].choice->command, *e.command) << e.key;
        }
        // A hot key of 0 stands for an empty key text and is not passed to keyOf, which would give
        // "k0".
        EXPECT_EQ(rows[i].keyText, e.hotkey ? keyOf(e.hotkey) : "") << e.key;
        EXPECT_TRUE(rows[i].enabled) << e.key;
    }

    // The submenus: widths and boards, each with its command and key.
    struct Sub {
        const char* menu;
        std::vector<std::pair<C, uint64_t>> rows;
    } subs[] = {
        {"MLS_PenSize",
         {{C::PenVeryThin, 100029},
          {C::PenThin, 100030},
          {C::PenNormal, 100031},
          {C::PenThick, 100032},
          {C::PenVeryThick, 100033}}},
        {"MLS_WhiteBoardMode",
         {{C::WhiteBoard, 100020}, {C::BlackBoard, 100021}, {C::DiscussionBoard, 100022}}},
    };
    // Submenu rows are compared by position, command and key text. Their titles are not compared
    // here.
    for (const Sub& sub : subs) {
        const BoardMenuRow* row = rowTitled(rows, sub.menu);
        ASSERT_NE(row, nullptr) << sub.menu;
        ASSERT_EQ(row->submenu.size(), sub.rows.size()) << sub.menu;
        for (size_t i = 0; i < sub.rows.size(); ++i) {
            ASSERT_TRUE(row->submenu[i].choice) << sub.menu << " row " << i;
            EXPECT_EQ(row->submenu[i].choice->command, sub.rows[i].first) << sub.menu << " " << i;
            EXPECT_EQ(row->submenu[i].keyText, keyOf(sub.rows[i].second)) << sub.menu << " " << i;
            EXPECT_TRUE(row->submenu[i].imageName.ends_with("-Normal"));
        }
    }
}

// The same place in the menu either offers the three boards or closes the one in use. Type 1 gives
// the submenu, and types 2, 3 and 4 each give a single closing command.
TEST(BoardContextMenu, BoardRowFollowsTheBoardInUse) {
    struct Case {
        uint64_t board;
        const char* key;
        std::optional<C> command;  // none: the board submenu
    } cases[] = {
        {1, "MLS_WhiteBoardMode", std::nullopt},
        {2, "MLS_CloseWhiteBoard", C::CloseWhiteBoard},
        {3, "MLS_CloseBlackBoard", C::CloseBlackBoard},
        {4, "MLS_CloseWhiteBoardForDiscuss", C::CloseDiscussionBoard},
    };
    for (const Case& c : cases) {
        BoardMenuContext context;
        context.nowUseBoardType = c.board;
        const auto rows = boardContextMenuRows(context, keyOf);
        // Row 18 is read directly, so at least 19 rows are needed. Counting separators, undo is
        // row 17 in the full list checked above, and the board row comes right after it.
        ASSERT_GT(rows.size(), 18u);
        const BoardMenuRow& row = rows[18];  // after undo
        EXPECT_EQ(row.title, localized(c.key)) << "board " << c.board;
        // A row has either a submenu or a choice. For type 1 that means three submenu rows and no
        // command, for type 3 no submenu and CloseBlackBoard.
        EXPECT_EQ(row.submenu.size(), c.command ? 0u : 3u) << "board " << c.board;
        EXPECT_EQ(row.choice.has_value(), c.command.has_value()) << "board " << c.board;
        if (c.command) {
            EXPECT_EQ(row.choice->command, *c.command);
        }
        EXPECT_EQ(row.keyText, "") << "the board row has no hot key";
    }
}

// The start/stop row appears when the settings window is open or a recording is running or paused.
// The pause/resume row needs a running or paused recording and a closed settings window, so
// opening the settings while recording takes it away again.
TEST(BoardContextMenu, RecordingRowsFollowTheRecording) {
    struct Case {
        const char* name;
        bool settingsOpen, recording, paused;
        std::vector<std::string> tail;  // the last rows' keys; "-" a separator
    } cases[] = {
        {"no recording", false, false, false, {"MLS_ScreenRecordSetting", "-", "MLS_Settings"}},
        {"paused",
         false,
         false,
         true,
         {"MLS_ScreenRecordSetting", "MLS_StartOrStopRecording", "MLS_PauseOrResumeRecording", "-",
          "MLS_Settings"}},
        {"recording",
         false,
         true,
         false,
         {"MLS_ScreenRecordSetting", "MLS_StartOrStopRecording", "MLS_PauseOrResumeRecording", "-",
          "MLS_Settings"}},
        {"settings window open",
         true,
         false,
         false,
         {"MLS_ScreenRecordSetting", "MLS_StartOrStopRecording", "-", "MLS_Settings"}},
        {"settings open while recording",
         true,
         true,
         false,
         {"MLS_ScreenRecordSetting", "MLS_StartOrStopRecording", "-", "MLS_Settings"}},
    };
    for (const Case& c : cases) {
        BoardMenuContext context;
        context.recordSettingsWindowOpen = c.settingsOpen;
        context.videoRecording = c.recording;
        context.videoRecordingPaused = c.paused;
        const auto rows = boardContextMenuRows(context, keyOf);
        const auto titles = titlesOf(rows);
        // Guards the iterator arithmetic below: with fewer titles than expected tail rows, the
        // start would lie before the beginning of the vector.
        ASSERT_GE(titles.size(), c.tail.size());
        // Cuts off as many titles as the case lists. For "paused" that is the last five, so the
        // rows before the recording part do not matter here.
        std::vector<std::string> tail(titles.end() - std::ptrdiff_t(c.tail.size()), titles.end());
        std::vector<std::string> want;
        // The separator mark is kept as it is, because titlesOf writes it without localizing it.
        for (const std::string& key : c.tail) want.push_back(key == "-" ? "-" : localized(key));
        EXPECT_EQ(tail, want) << c.name;
        // The row's absence is already covered by the tail comparison, so its command and key are
        // checked only in the cases that have it.
        if (const BoardMenuRow* pause = rowTitled(rows, "MLS_PauseOrResumeRecording")) {
            EXPECT_EQ(pause->choice->command, C::PauseOrResumeRecording);
            EXPECT_EQ(pause->keyText, keyOf(100027));
        }
    }
}

// The row stays in the menu in both cases and only its enabled state changes. If it were dropped
// instead, the board row would no longer be row 18.
TEST(BoardContextMenu, UndoRowIsDisabledWithNothingToUndo) {
    for (bool canUndo : {false, true}) {
        BoardMenuContext context;
        context.canUndo = canUndo;
        const auto rows = boardContextMenuRows(context, keyOf);
        const BoardMenuRow* undo = rowTitled(rows, "MLS_Undo");
        ASSERT_NE(undo, nullptr);
        EXPECT_EQ(undo->enabled, canUndo);
    }
}

TEST(BoardContextMenu, RecentColoursWithoutANameGetNoRow) {
    BoardMenuContext context;
    // Colours 25 and 27 have no name and are skipped, so four recent colours give two rows: 7,
    // then 2. The order of the recent list is kept.
    context.recentColors = {7, 25, 2, 27};
    const auto rows = boardContextMenuRows(context, keyOf);
    const BoardMenuRow* recent = rowTitled(rows, "MLS_RecentColor");
    ASSERT_NE(recent, nullptr);
    ASSERT_EQ(recent->submenu.size(), 2u);
    const SXToolController& tools = SXToolController::sharedInstance();
    for (size_t i = 0; i < 2; ++i) {
        // The row's position and the colour's index differ (row 1 is colour 2), which is why the
        // choice has to carry penColor and not the place in the submenu.
        const uint64_t index = i == 0 ? 7 : 2;
        const BoardMenuRow& row = recent->submenu[i];
        EXPECT_EQ(row.title, *tools.titleForPenColor(index));
        ASSERT_TRUE(row.choice);
        EXPECT_EQ(row.choice->command, C::PenColor);
        EXPECT_EQ(row.choice->penColor, index);
        EXPECT_EQ(row.swatch, tools.colorForPenColor(index));
        EXPECT_EQ(row.keyText, "");
    }
}

// ---------------------------------------------------------------- object menu

TEST(ObjectMenu, RowsByObjectKind) {
    // Takes the place of the board's own test of whether a move is possible. Exactly one action is
    // allowed, so a submenu row that asked about the wrong action would have the wrong enabled
    // state.
    const auto movesUpOnly = [](A a) { return a == A::MoveUpOneLevel; };
    for (Type type : {Type::Rectangle, Type::NoteInk, Type::Image, Type::BoardImage}) {
        const auto rows = objectMenuRows(type, movesUpOnly);
        const bool boardPicture = type == Type::BoardImage;
        // A board picture gets no delete row, only re-ordering. The re-order row comes last in
        // either case, which lets back() find it below.
        ASSERT_EQ(rows.size(), boardPicture ? 1u : 2u);
        if (!boardPicture) {
            EXPECT_EQ(rows[0].title, localized("MLS_Delete"));
            EXPECT_EQ(rows[0].action, A::Delete);
        }
        const ObjectMenuRow& reorder = rows.back();
        EXPECT_EQ(reorder.title, localized("MLS_ReOrder"));
        // A row that opens a submenu carries no action itself; the actions sit on its four
        // sub-rows.
        EXPECT_FALSE(reorder.action);
        ASSERT_EQ(reorder.submenu.size(), 4u);
        const std::pair<const char*, A> sub[] = {{"MLS_MoveToTop", A::MoveToTop},
                                                 {"MLS_MoveUpOneLevel", A::MoveUpOneLevel},
                                                 {"MLS_MoveDownOneLevel", A::MoveDownOneLevel},
                                                 {"MLS_MoveToBottom", A::MoveToBottom}};
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(reorder.submenu[i].title, localized(sub[i].first));
            EXPECT_EQ(reorder.submenu[i].action, sub[i].second);
            EXPECT_EQ(reorder.submenu[i].enabled, sub[i].second == A::MoveUpOneLevel);
        }
    }
}

// Bands are listed from the bottom up, and the wanted value is the object's index after the move.
// In {O, O, N, I}, moving index 0 to the top gives 1: it passes the other object and stops under
// the note ink. A result equal to the starting index means that the object stays where it is.
TEST(ObjectMenu, CandidateIndexKeepsTheInkBandsOnTop) {
    const B O = B::Other, I = B::Ink, N = B::NoteInk;
    struct Case {
        const char* name;
        std::vector<B> bands;
        uint64_t index;
        A action;
        uint64_t want;
    } cases[] = {
        // Another object stops below ink and note ink.
        {"top: just below the note ink", {O, O, N, I}, 0, A::MoveToTop, 1},
        {"top: already highest other", {O, O, N, I}, 1, A::MoveToTop, 1},
        {"top: no ink, the very top", {O, O, O}, 0, A::MoveToTop, 2},
        {"bottom: always 0", {O, O, N, I}, 1, A::MoveToBottom, 0},
        {"up: past another", {O, O, N, I}, 0, A::MoveUpOneLevel, 1},
        {"up: not past note ink", {O, O, N, I}, 1, A::MoveUpOneLevel, 1},
        {"up: not past ink", {O, I}, 0, A::MoveUpOneLevel, 0},
        {"up: from the top", {O, O}, 1, A::MoveUpOneLevel, 1},
        {"down: past another", {O, O, N}, 1, A::MoveDownOneLevel, 0},
        {"down: from the bottom", {O, O}, 0, A::MoveDownOneLevel, 0},
        {"down: not below ink beneath", {I, O}, 1, A::MoveDownOneLevel, 1},
        // Note ink stays among the ink layers, never above ink.
        {"note top: below the top ink", {O, N, N, I}, 1, A::MoveToTop, 2},
        {"note top: the top without ink there", {O, N, N}, 1, A::MoveToTop, 2},
        {"note bottom: above the first other", {O, N, I, N}, 3, A::MoveToBottom, 1},
        {"note bottom: lowest note ink at 0", {N, I, N}, 2, A::MoveToBottom, 0},
        {"note bottom: alone over ink", {I, N}, 1, A::MoveToBottom, 1},
        {"note up: past note ink", {N, N}, 0, A::MoveUpOneLevel, 1},
        {"note up: not past ink", {N, I}, 0, A::MoveUpOneLevel, 0},
        {"note down: past note ink", {N, N}, 1, A::MoveDownOneLevel, 0},
        {"note down: not below a rectangle", {O, N}, 1, A::MoveDownOneLevel, 1},
        {"delete moves nothing", {O, O}, 1, A::Delete, 1},
        {"an index off the page moves nothing", {O}, 3, A::MoveToBottom, 3},
    };
    for (const Case& c : cases) {
        // Note ink may pass ink on its way down to a lower note ink. In {O, N, I, N}, moving index
        // 3 to the bottom gives 1, just above the other object. In {I, N} there is no lower note
        // ink to reach, so index 1 stays at 1.
        EXPECT_EQ(candidateIndexForAction(c.action, c.bands, c.index), c.want) << c.name;
    }
}

TEST(NoteInkSlider, ReleasedValueRoundsUpToAHalfPoint) {
    // Values go up to the next half and are held between 0.5 and 10: 2.2 doubles to 4.4, rises to
    // 5 and halves to 2.5, while 12 becomes 10 and -1 becomes 0.5. The product 0.1 * 3 * 10 comes
    // out a hair above 3 in binary doubles; a bare round-up would make it 3.5, so the rounding has
    // to tolerate such an error. Not-a-number falls to the lower limit.
    const std::pair<double, double> cases[] = {
        {2.2, 2.5},  {2.5, 2.5}, {2.0, 2.0}, {2.51, 3.0},         {0.1 * 3 * 10, 3.0},
        {0.5, 0.5},  {0.2, 0.5}, {10, 10},   {9.9, 10},           {12, 10},
        {-1.0, 0.5}, {0.6, 1.0}, {4.9, 5.0}, {std::nan(""), 0.5},
    };
    for (const auto& [value, want] : cases) {
        // Exact comparison works here because whole and half numbers of this size have exact
        // binary forms.
        EXPECT_EQ(noteInkPenSizeForSliderValue(value), want) << value;
    }
}

// ---------------------------------------------------------------- on a board

class BoardMenus : public BoardViewModelFixture {
protected:
    void SetUp() override {
        // The base set-up has to run first, as the completion below is registered on its board.
        // From then on a chosen row ends up in the chosen list, in the order of choosing.
        BoardViewModelFixture::SetUp();
        board->registerRightMouseMenuItemCompletion(
            [this](const BoardMenuChoice& choice) { chosen.push_back(choice); });
    }
    void TearDown() override {
        // The presenter and the screens are shared by the whole process. Resetting them here and
        // not at the end of a test matters, because TearDown also runs after a failed ASSERT has
        // left the test body early.
        AlertController::setPresenterForTesting(nullptr);
        Screens::shared().clearScreensForTesting();
        BoardViewModelFixture::TearDown();
    }

    static std::shared_ptr<ScreenWindowDrawingModel> model(Type type, Point a, Point b) {
        QImage picture;
        // Only the picture kinds need an image. Its size is the box between the two points, so
        // {40, 200} and {160, 320} give 120 by 120. The absolute values let the corners come in
        // either order, since a negative size would make a null image.
        if (type == Type::NoteInk || type == Type::BoardImage || type == Type::Image) {
            picture = QImage(int(std::abs(b.x - a.x)), int(std::abs(b.y - a.y)),
                             QImage::Format_ARGB32_Premultiplied);
            // A new QImage of a given size has undefined pixels, so it is cleared before use.
            picture.fill(Qt::transparent);
        }
        return ScreenWindowDrawingModel::drawingModelFromFirstPoint(a, b, type, picture, false, 0);
    }
    // A page of the kinds, from the bottom, each in its own place.
    void page(const std::vector<Type>& types) {
        DrawingModelList models;
        for (size_t i = 0; i < types.size(); ++i) {
            // Objects are 120 wide and start 150 apart: 40, 190, 340 and so on. The 30 points
            // between them keep them from overlapping, so the stacking order is the only relation
            // between them.
            const double x = 40 + 150 * double(i);
            auto m = model(types[i], {x, 200}, {x + 120, 320});
            // Note ink gets one stroke with the model's own pen, so that tests which change the
            // width have a stroke in which to see it.
            if (types[i] == Type::NoteInk) {
                auto stroke = std::make_shared<StrokeModel>();
                stroke->penColor = m->penColor;
                stroke->penSize = m->penSize;
                m->strokeModels.push_back(stroke);
            }
            models.push_back(m);
        }
        board->redrawFromScreenWindowDrawingModels(models);
        // A failed ASSERT returns from this helper only; the calling test goes on. The check is
        // here because tests index the layers by the position of the type they passed in.
        ASSERT_EQ(board->commonShapeLayers.size(), types.size());
    }
    void select(size_t index) {
        // The index is what makes the layer the board's focused one, and the call below puts the
        // layer itself into its selected state. The index must be within the page, because the
        // layer list is read without a check.
        board->selectedShapeLayerIndex = int64_t(index);
        board->commonShapeLayers[index]->selected();
    }
    std::shared_ptr<SXImageInkShapeLayer> noteInkAt(size_t index) const {
        // Gives null when the layer at that index is not note ink, which is also how a converted
        // object can be told apart.
        return std::dynamic_pointer_cast<SXImageInkShapeLayer>(board->commonShapeLayers[index]);
    }
    // The page list and the board's layers in the same order, and each
    // model knowing its index.
    void expectListInLineWithBoard() const {
        const auto content = view->rootLayer();
        // The order is kept in three places: the board's vector, the sublayers of the root layer
        // and the index stored in the model. A re-order or its undo that missed one of them would
        // be caught here.
        for (size_t i = 0; i < board->commonShapeLayers.size(); ++i) {
            const auto& layer = board->commonShapeLayers[i];
            EXPECT_EQ(content->indexOfSublayer(*layer), std::optional<size_t>(i)) << i;
            EXPECT_EQ(layer->drawingModel()->curLayerIndex, i) << i;
        }
    }
    // Searches depth first, so a menu's own title is tried before the rows under it. Null is
    // accepted and simply finds nothing, which lets callers pass openMenu() directly.
    QAction* actionTitled(QMenu* menu, const std::string& key) {
        if (!menu) return nullptr;
        for (QAction* a : menu->actions()) {
            // The text before the tab is the title and the text after it is the key, so only the
            // first part is compared. It has to match in full; a search for a contained text could
            // take "Very thick" for "Thick".
            if (a->text().split('\t').front() == QString::fromStdString(localized(key))) return a;
            if (QMenu* sub = a->menu()) {
                if (QAction* found = actionTitled(sub, key)) return found;
            }
        }
        return nullptr;
    }
    bool waitMenuGone() {
        // The board is not expected to forget its menu the moment it is closed, so this polls for
        // it. Without the wait, the next openMenu() could still return the old menu.
        return waitUntil([&] { return board->openMenu() == nullptr; }, 5);
    }

    // Collects over the whole test, so a loop has to clear it before it can expect exactly one
    // choice.
    std::vector<BoardMenuChoice> chosen;
};

TEST_F(BoardMenus, ChosenRowReachesTheCompletionAsItsCommand) {
    // Titles that hold other titles ("Very thick", "Double arrow") must
    // still choose their own command.
    PreferenceController::setRecentColors(std::vector<uint64_t>{5, 9});
    struct Case {
        const char* key;
        BoardMenuChoice want;
    } cases[] = {
        {"MLS_PenVeryThick", {C::PenVeryThick, 0}}, {"MLS_PenThick", {C::PenThick, 0}},
        {"MLS_DoubleArrow", {C::DoubleArrow, 0}},   {"MLS_Arrow", {C::Arrow, 0}},
        {"MLS_Settings", {C::Settings, 0}},
    };
    for (const Case& c : cases) {
        chosen.clear();
        board->showMouseRightMenuAtPoint({100, 500});
        QAction* action = actionTitled(board->openMenu(), c.key);
        ASSERT_NE(action, nullptr) << c.key;
        // Triggering the action from code does not close the menu as a click would, which is why
        // the menu is closed by hand further down.
        action->trigger();
        ASSERT_EQ(chosen.size(), 1u) << c.key;
        EXPECT_EQ(chosen[0].command, c.want.command) << c.key;
        board->openMenu()->close();
        ASSERT_TRUE(waitMenuGone());
    }
    // A recent colour carries its index, not its name.
    chosen.clear();
    board->showMouseRightMenuAtPoint({100, 500});
    QAction* recent = actionTitled(board->openMenu(), "MLS_RecentColor");
    ASSERT_TRUE(recent && recent->menu());
    ASSERT_EQ(recent->menu()->actions().size(), 2);
    // The second row stands for the second recent colour. With 5 and 9 set above, the choice must
    // carry 9, not the row number 1.
    recent->menu()->actions()[1]->trigger();
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].command, C::PenColor);
    EXPECT_EQ(chosen[0].penColor, 9u);
    board->openMenu()->close();
    ASSERT_TRUE(waitMenuGone());
}

TEST_F(BoardMenus, UndoRowOfTheShownMenuFollowsTheUndoStack) {
    board->showMouseRightMenuAtPoint({100, 500});
    QAction* undo = actionTitled(board->openMenu(), "MLS_Undo");
    ASSERT_NE(undo, nullptr);
    EXPECT_FALSE(undo->isEnabled()) << "nothing to undo";
    // Qt emits nothing when a disabled action is triggered, so the completion must not be reached.
    undo->trigger();
    EXPECT_TRUE(chosen.empty()) << "a disabled row chooses nothing";
    board->openMenu()->close();
    ASSERT_TRUE(waitMenuGone());

    // Drawing a rectangle puts something on the undo stack. The menu is then shown anew and the
    // action looked up again, as the old pointer belongs to the closed menu.
    rectangle({100, 100}, {200, 200});
    ASSERT_TRUE(board->canUndo());
    board->showMouseRightMenuAtPoint({100, 500});
    undo = actionTitled(board->openMenu(), "MLS_Undo");
    ASSERT_NE(undo, nullptr);
    EXPECT_TRUE(undo->isEnabled());
    board->openMenu()->close();
    ASSERT_TRUE(waitMenuGone());
}

TEST_F(BoardMenus, ChoiceWithoutACompletionIsReported) {
    // Takes back what SetUp registered, so that the choice below has no receiver and has to end in
    // a warning. The capture starts before the call, or the warning would be missed.
    board->unRightMouseMenuItemCompletion();
    WarningCapture warnings;
    board->onClickRightMouseMenu({C::Settings, 0});
    EXPECT_TRUE(warnings.contains("reached no one"));
}

TEST_F(BoardMenus, MoveToTopStopsBelowTheInkBandAndUndoes) {
    // From the bottom: two objects of the lower band, then note ink, then ink. The rectangle at 0
    // can therefore rise only to 1, which moves the circle down to 0.
    page({Type::Rectangle, Type::Circle, Type::NoteInk, Type::Handwriting});
    // Held as a pointer because the index changes with the move. It shows later that the focus is
    // still on the same layer and not on whatever now lies at index 0.
    const auto rect = board->commonShapeLayers[0];
    select(0);
    EXPECT_FALSE(board->reorderSubItemEnable(A::MoveToBottom));
    EXPECT_TRUE(board->reorderSubItemEnable(A::MoveToTop));

    board->showMoreMenuForDrawObjectType(Type::Rectangle, {100, 300});
    QMenu* menu = board->openMenu();
    ASSERT_NE(menu, nullptr);
    QAction* bottom = actionTitled(menu, "MLS_MoveToBottom");
    QAction* top = actionTitled(menu, "MLS_MoveToTop");
    ASSERT_TRUE(bottom && top);
    EXPECT_FALSE(bottom->isEnabled());
    EXPECT_TRUE(top->isEnabled());
    top->trigger();
    menu->close();
    ASSERT_TRUE(waitMenuGone());

    EXPECT_EQ(kinds(),
              (std::vector<Type>{Type::Circle, Type::Rectangle, Type::NoteInk, Type::Handwriting}));
    EXPECT_EQ(board->focusedShapeLayer(), rect) << "the selection follows the object";
    expectListInLineWithBoard();
    // Has to be fatal, since back() on an empty list is undefined.
    ASSERT_FALSE(board->mementoController().mementos().empty());
    EXPECT_EQ(board->mementoController().mementos().back()->state, MementoState::ReOrdered);

    undo();
    EXPECT_EQ(kinds(),
              (std::vector<Type>{Type::Rectangle, Type::Circle, Type::NoteInk, Type::Handwriting}));
    expectListInLineWithBoard();
}

TEST_F(BoardMenus, ReorderThatWouldNotMoveIsIgnored) {
    page({Type::Rectangle, Type::NoteInk});
    select(1);
    EXPECT_FALSE(board->reorderSubItemEnable(A::MoveDownOneLevel))
        << "note ink does not go below a rectangle";
    // The count is compared with the one before, not with 0, so it does not matter what building
    // the page may have recorded.
    const size_t before = board->mementoController().mementos().size();
    board->onClickMoreMenu(A::MoveDownOneLevel);
    EXPECT_EQ(kinds(), (std::vector<Type>{Type::Rectangle, Type::NoteInk}));
    EXPECT_EQ(board->mementoController().mementos().size(), before);
}

TEST_F(BoardMenus, DeleteRowDeletesAndHidesTheNoteInkControls) {
    page({Type::Rectangle, Type::NoteInk});
    select(1);
    // The slider is opened first so that the deletion has a control to take away. Its object is
    // gone afterwards, and a slider left behind would have nothing to act on.
    board->showPensizeSliderView();
    ASSERT_NE(board->penSizeSlider(), nullptr);
    board->onClickMoreMenu(A::Delete);
    EXPECT_EQ(kinds(), std::vector<Type>{Type::Rectangle});
    EXPECT_TRUE(waitUntil([&] { return board->penSizeSlider() == nullptr; }, 5));
}

TEST_F(BoardMenus, SliderReleaseSetsTheRoundedWidthOnce) {
    page({Type::NoteInk});
    select(0);
    auto ink = noteInkAt(0);
    const auto m = ink->drawingModel();
    // The state tells the board which of the note ink's buttons was pressed, so it has to be set
    // before the handler is called.
    board->focusObjectState = FocusObjectState::PenSize;
    board->onNoteInkButtonForFocusState();
    QSlider* slider = board->penSizeSlider();
    ASSERT_NE(slider, nullptr);
    // Left of the width button, centred on it.
    const auto content = view->rootLayer();
    // The button's frame is relative to its own layer and has to be brought into the root layer's
    // coordinates, where y runs upward.
    const Rect button = ink->convertRectTo(ink->penSizeButtonLayer()->frame(), content.get());
    // The slider is 150 wide and ends 10 points left of the button, hence 160. Its top is half its
    // height of 40 above the button's middle, turned to Qt's downward y: on a board 600 high with
    // the middle at 240, the top is at 340 and the slider's centre at 360, which is 600 - 240.
    EXPECT_EQ(slider->geometry(),
              QRect(qRound(button.minX() - 160), qRound(kHeight - (button.midY() + 20)), 150, 40));

    const size_t before = board->mementoController().mementos().size();
    // Slider steps are tenths of a point. 22 is 2.2 and rounds up to 2.5 on release; the single
    // new memento shows that moving and releasing together count as one change.
    slider->setValue(22);  // 2.2 points
    QTest::mouseRelease(slider, Qt::LeftButton);
    EXPECT_EQ(m->penSize, 2.5);
    // The width from before the change is kept next to the new one, and the strokes take the new
    // width along with the model.
    EXPECT_EQ(m->lastPenSize, 3);
    for (const auto& stroke : m->strokeModels) EXPECT_EQ(stroke->penSize, 2.5);
    ASSERT_EQ(board->mementoController().mementos().size(), before + 1);
    EXPECT_EQ(board->mementoController().mementos().back()->state,
              MementoState::NoteInkColorOrWidth);

    // 25 is 2.5, the width already set, so this release must not add an undo step that would seem
    // to do nothing.
    slider->setValue(25);
    QTest::mouseRelease(slider, Qt::LeftButton);
    EXPECT_EQ(board->mementoController().mementos().size(), before + 1)
        << "the same width again records nothing";

    undo();
    EXPECT_EQ(m->penSize, 3);
    EXPECT_EQ(board->penSizeSlider(), nullptr) << "undo takes the slider away";

    // The width button shows the slider, and a second press takes it away.
    board->focusObjectState = FocusObjectState::PenSize;
    board->onNoteInkButtonForFocusState();
    ASSERT_NE(board->penSizeSlider(), nullptr);
    board->focusObjectState = FocusObjectState::PenSize;
    board->onNoteInkButtonForFocusState();
    EXPECT_EQ(board->penSizeSlider(), nullptr);
}

TEST_F(BoardMenus, ColourMenuRecolorsTheNoteInkAlone) {
    // The screen's usable part ends 350 points above the board's bottom
    // edge (a tall panel), so that a menu can run off it without the board
    // being moved.
    view->move(0, 0);
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    const double primaryHeight = primary.height();
    // Qt counts y downward from the top of the primary screen, while the board's screen geometry
    // counts upward from its bottom. The primary screen's height is needed for each conversion
    // between the two.
    const Rect screenFrame = toScreenSpace(primary, primaryHeight);
    const double boardBottom =
        toScreenSpace(QPointF(view->mapToGlobal(QPoint(0, int(kHeight)))), primaryHeight).y;
    // The usable area keeps the screen's full width and its top edge but begins 350 above the
    // board's bottom. With the board's bottom at 200 and the screen's top at 1000, it runs from
    // 550 and is 450 high.
    Screens::shared().setScreensForTesting(
        {{"test", screenFrame,
          Rect(screenFrame.minX(), boardBottom + 350, screenFrame.width(),
               screenFrame.maxY() - boardBottom - 350),
          24, 1, true}});
    struct Case {
        const char* name;
        double y;          // the object's lower edge on the board
        bool opensUpward;  // near the bottom of the usable screen
    } cases[] = {{"room below", 450, false}, {"near the bottom", 300, true}};
    for (const Case& c : cases) {
        DrawingModelList models{model(Type::NoteInk, {300, c.y}, {450, c.y + 100})};
        // One stroke is added so that the recolouring can be seen on the strokes as well as on the
        // model.
        models[0]->strokeModels.push_back(std::make_shared<StrokeModel>());
        board->redrawFromScreenWindowDrawingModels(models);
        select(0);
        auto ink = noteInkAt(0);
        const auto m = ink->drawingModel();
        board->focusObjectState = FocusObjectState::PenColor;
        board->onNoteInkButtonForFocusState();
        MenuWindowController* menu = board->colorMenuWindowController();
        ASSERT_NE(menu, nullptr) << c.name;
        EXPECT_TRUE(menu->window()->isVisible()) << c.name;
        EXPECT_FALSE(menu->writeToUserDefault()) << "the toolbar's pen keeps its colour";

        // The button's centre is first brought into board coordinates. The next step turns y
        // downward for the widget, maps the point to the whole screen and turns y upward again, to
        // be comparable with the window's frame.
        const Point b = ink->pointToContentLayer(ink->penColorButtonLayer()->position());
        const Point p =
            toScreenSpace(QPointF(view->mapToGlobal(QPointF(b.x, kHeight - b.y))), primaryHeight);
        const Rect frame = toScreenSpace(menu->window()->geometry(), primaryHeight);
        // A tolerance of one point is left because the window's geometry is in whole numbers while
        // the button's centre need not be.
        EXPECT_NEAR(frame.minX(), p.x, 1) << c.name;
        if (c.opensUpward) {
            // With y upward, minY is the lower edge. An upward menu rests its lower edge on the
            // button's centre; a hanging one has its upper edge there.
            EXPECT_NEAR(frame.minY(), p.y, 1) << c.name;
        } else {
            EXPECT_NEAR(frame.maxY(), p.y, 1) << c.name << ": hangs below the button";
        }

        // Read before the choice, to show that a colour chosen for note ink does not become the
        // toolbar's pen colour.
        const uint64_t toolbarColour = PreferenceController::penColor();
        const size_t before = board->mementoController().mementos().size();
        board->onChoosePenColorForNoteInk(9);
        EXPECT_EQ(m->penColor, 9u) << c.name;
        EXPECT_EQ(m->strokeModels[0]->penColor, 9u) << c.name;
        EXPECT_EQ(PreferenceController::penColor(), toolbarColour);
        EXPECT_FALSE(menu->window()->isVisible()) << "a choice closes the menu";
        ASSERT_EQ(board->mementoController().mementos().size(), before + 1);
        EXPECT_EQ(board->mementoController().mementos().back()->state,
                  MementoState::NoteInkColorOrWidth);
    }
}

TEST_F(BoardMenus, ToHandwritingAsksFirstAndRemembersTheCheckBox) {
    auto alerts = std::make_shared<ScriptedAlertPresenter>();
    AlertController::setPresenterForTesting(alerts);
    // Plays the user's click on the check box. Both the box and its handler may be missing, so
    // both are tested before the call.
    const auto tick = [](const AlertDescription& a) {
        if (a.checkBox && a.checkBox->onClick) a.checkBox->onClick(true);
    };
    struct Case {
        const char* name;
        bool askBefore;
        std::optional<ScriptedAlertPresenter::Answer> answer;  // none: no question
        bool askAfter;
        bool converts;
    } cases[] = {
        {"cancelled", true, ScriptedAlertPresenter::Answer{kAlertFirstButtonReturn + 1, {}}, true,
         false},
        {"ticked, then cancelled: asked again", true,
         ScriptedAlertPresenter::Answer{kAlertFirstButtonReturn + 1, tick}, true, false},
        {"ticked and done", true, ScriptedAlertPresenter::Answer{kAlertFirstButtonReturn, tick},
         false, true},
        {"not asked any more", false, std::nullopt, false, true},
    };
    // Counts by layer class, because a conversion replaces the note ink layer. The count falls
    // from 1 to 0 when it happens.
    const auto noteInkCount = [this] {
        return std::count_if(board->commonShapeLayers.begin(), board->commonShapeLayers.end(),
                             [](const auto& layer) {
                                 return std::dynamic_pointer_cast<SXImageInkShapeLayer>(layer) !=
                                        nullptr;
                             });
    };
    for (const Case& c : cases) {
        // The page is built afresh for each case, since a case that converts leaves no note ink
        // for the next one.
        page({Type::NoteInk});
        select(0);
        ASSERT_EQ(noteInkCount(), 1) << c.name;
        ASSERT_TRUE(PreferenceController::setQueryImageinkToHandwriting(c.askBefore));
        // The presenter keeps the alerts of earlier cases too, so only the growth counts: one more
        // if the case has an answer, none if the question is turned off.
        const size_t shownBefore = alerts->shown().size();
        // The answer has to be in place before the button is pressed, because the alert is
        // answered during that call.
        if (c.answer) alerts->script(*c.answer);
        board->onClickToHandwritingButton();
        ASSERT_EQ(alerts->shown().size(), shownBefore + (c.answer ? 1 : 0)) << c.name;
        if (c.answer) {
            const AlertDescription& a = alerts->shown().back();
            EXPECT_EQ(a.messageText, localized("MLS_DoUWantToTransformItToHandwriting"));
            ASSERT_EQ(a.buttons.size(), 2u);
            EXPECT_EQ(a.buttons[0].title, localized("MLS_Done"));
            EXPECT_EQ(a.buttons[1].title, localized("MLS_Cancel"));
            EXPECT_TRUE(a.checkBox.has_value());
        }
        // A tick takes effect only together with Done. Ticked and then cancelled, the preference
        // still says to ask, so the user is not bound by a box in a dialog they left.
        EXPECT_EQ(PreferenceController::queryImageinkToHandwriting(), c.askAfter) << c.name;
        EXPECT_EQ(noteInkCount(), c.converts ? 0 : 1) << c.name << ": note ink turned to ink";
    }
}

TEST_F(BoardMenus, ToolbarColourAndWidthByObjectKind) {
    struct Case {
        Type type;
        bool changes;
    } cases[] = {
        {Type::Rectangle, true},
        {Type::Line, true},
        {Type::NoteInk, true},
    };
    for (const Case& c : cases) {
        // Pen 4 and width 3 have to be set before the page is made, as they are the values the
        // object must start from and return to on undo. Only then does the toolbar change to 9 and
        // 7.
        PreferenceController::setPenColor(4);
        PreferenceController::setPenSize(3);
        page({c.type});
        select(0);
        const auto m = board->commonShapeLayers[0]->drawingModel();
        const auto strokesBefore = m->strokeModels;
        PreferenceController::setPenColor(9);
        PreferenceController::setPenSize(7);
        board->changeFocusObjectColorAndPenSize();
        EXPECT_EQ(m->penColor, c.changes ? 9u : 4u);
        EXPECT_EQ(m->penSize, c.changes ? 7 : 3);
        EXPECT_EQ(m->strokeModels, strokesBefore) << "note ink's strokes keep their pen";
        ASSERT_FALSE(board->mementoController().mementos().empty());
        EXPECT_EQ(board->mementoController().mementos().back()->state,
                  MementoState::ColorOrWidthChanged);
        undo();
        EXPECT_EQ(m->penColor, 4u);
        EXPECT_EQ(m->penSize, 3);
    }
    // Ink keeps its own pens: the toolbar's choice is for the next stroke.
    stroke({100, 100}, {300, 100});
    // The stroke just drawn lies last in the list. Setting the index alone is enough here, because
    // the focused layer is looked up through it.
    board->selectedShapeLayerIndex = int64_t(board->commonShapeLayers.size() - 1);
    const auto ink = board->focusedShapeLayer()->drawingModel();
    const uint64_t before = ink->penColor;
    PreferenceController::setPenColor(12);
    board->changeFocusObjectColorAndPenSize();
    EXPECT_EQ(ink->penColor, before);
}

TEST_F(BoardMenus, TooltipSitsBelowThePointerAndIsReplaced) {
    // A child widget does not count as visible until its window is shown, so without this the
    // visibility checks below would fail.
    view->show();
    board->showTooltipWithText("first", {200, 400});
    // A QPointer turns null when the label is deleted. The check after the second tooltip may
    // therefore ask safely whether the first is gone or just hidden.
    QPointer<QLabel> first = board->tooltipLabel();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(), "first");
    EXPECT_TRUE(first->isVisible());
    const int h = first->height();
    // Its lower edge, y up, lies 2 heights below the pointer.
    EXPECT_EQ(first->geometry().topLeft(), QPoint(200, int(kHeight) - 400 + h));

    board->showTooltipWithText("second", {300, 300});
    ASSERT_NE(board->tooltipLabel(), nullptr);
    EXPECT_EQ(board->tooltipLabel()->text(), "second");
    EXPECT_TRUE(!first || !first->isVisible()) << "one tooltip at a time";

    board->hideTooltip();
    EXPECT_TRUE(!board->tooltipLabel() || !board->tooltipLabel()->isVisible());
    view->hide();
}

// Escape closes the board's own pop-ups through closePopups, which says
// whether there was one, so that the same key does not also leave the board.
TEST_F(BoardMenus, ClosePopupsClosesEachOpenOneAndSaysSo) {
    view->show();
    page({Type::NoteInk});
    select(0);
    // Opening and checking are kept as functions so that one loop can put the pop-ups of different
    // classes through the same steps. The check looks the pop-up up again at each call, since
    // closing may delete it.
    struct Case {
        const char* name;
        std::function<void()> open;
        std::function<bool()> isOpen;
    };
    // Deleted and merely hidden both count as closed.
    const auto shown = [](const QWidget* widget) { return widget && widget->isVisible(); };
    const Case cases[] = {
        {"context menu",
         [&] {
             board->showMouseRightMenuAtPoint({100, 500});
         },
         [&] { return shown(board->openMenu()); }},
        {"colour menu", [&] { board->showPenColorMenu(); },
         [&] {
             // The controller can still exist after its window has been hidden, so the window's
             // visibility decides, not the pointer.
             auto* menu = board->colorMenuWindowController();
             return menu && shown(menu->window());
         }},
        {"width slider", [&] { board->showPensizeSliderView(); },
         [&] { return shown(board->penSizeSlider()); }},
        {"tooltip",
         [&] {
             board->showTooltipWithText("tip", {200, 400});
         },
         [&] { return shown(board->tooltipLabel()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only one pop-up is open per round, so the first call must report true because of that
        // one. The second call must report false, which is what lets Escape go on to leave the
        // board.
        c.open();
        ASSERT_TRUE(waitUntil(c.isOpen, 5)) << "it did not open";
        EXPECT_TRUE(board->closePopups());
        EXPECT_TRUE(waitUntil([&] { return !c.isOpen(); }, 5)) << "it is still open";
        EXPECT_FALSE(board->closePopups()) << "nothing was open";
    }
    view->hide();
}

TEST_F(BoardMenus, HoverOverAButtonShowsItsTooltip) {
    view->show();
    page({Type::NoteInk});
    select(0);
    auto ink = noteInkAt(0);
    PreferenceController::setToolState(tool::kCursor);
    const std::pair<SXCommonShapeLayer::ShapeLayerPtr, const char*> buttons[] = {
        {ink->moreButtonLayer(), "MLS_More"},
        {ink->toHandwritingButtonLayer(), "MLS_ConvertToHandwriting"},
        {ink->penSizeButtonLayer(), "MLS_PenSize"},
        {ink->penColorButtonLayer(), "MLS_PenColor"},
    };
    for (const auto& [button, key] : buttons) {
        // The button's centre is given in its note ink layer and has to be converted to board
        // coordinates, which is what the mouse handler takes.
        board->onMouseMoveForPoint(ink->pointToContentLayer(button->position()));
        ASSERT_NE(board->tooltipLabel(), nullptr) << key;
        EXPECT_EQ(board->tooltipLabel()->text().toStdString(), localized(key));
        EXPECT_TRUE(board->tooltipLabel()->isVisible()) << key;
    }
    // The note ink covers 40 to 160 across and 200 to 320 up, so this point is well clear of it
    // and its buttons.
    board->onMouseMoveForPoint({780, 20});
    EXPECT_TRUE(!board->tooltipLabel() || !board->tooltipLabel()->isVisible())
        << "away from the buttons the tooltip goes";
    view->hide();
}

}  // namespace
}  // namespace sx::test
