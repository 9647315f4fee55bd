// The toolbar's tables as the bar reads them: orders, sizes, insets, menu
// columns, and titles and images that follow the settings at each call.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/shell/MainToolbarViewModel/HotkeyDisplayText.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "tests/app/shell/TablesTestSupport.h"

namespace sx {
namespace {

using P = PreferenceController;
using M = MainToolbarViewModel;
using Tags = std::vector<uint64_t>;

class ToolbarTables : public test::ToolbarSettings {};

// ---- Orders -------------------------------------------------------------------

struct OrderCase {
    // The type asked about. Types 0 and 7 lie just outside the range that has an order and must
    // give no value, which is different from an empty list.
    uint64_t type;
    std::optional<Tags> whenNotesHidden;  // written with 30 where N stands
};

TEST_F(ToolbarTables, OrdersHoldTheNotesButtonThatMatchesTheNoteWindows) {
    const std::vector<OrderCase> cases = {
        {0, std::nullopt},
        {1, Tags{16, 22}},
        {2, Tags{33, 0, 23, 24, 25, 0, 26}},
        {3, Tags{1, 30, 0, 32, 31, 11, 28, 16, 0, 18, 21}},
        {4, Tags{33, 1, 34, 30, 0, 3, 4, 5, 6, 7, 8, 19, 10, 9, 0, 15, 20, 17, 16}},
        {5, Tags{33, 1, 30, 0, 3, 4, 5, 6, 7, 8, 19, 0, 10, 9, 0, 15, 20, 17}},
        {6, Tags{33, 1, 31, 30, 0, 3, 4, 5, 6, 7, 8, 19, 10, 9, 0, 15, 20, 17, 16}},
        {7, std::nullopt},
    };
    bool hidden = true;
    // The flag is captured by reference, so flipping it changes the next answer without installing
    // the query again. An order remembered from an earlier call would fail the second comparison.
    M::setNotesHiddenQuery([&hidden] { return hidden; });
    for (const OrderCase& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        // The previous round left the flag false, so it is put back before the first comparison.
        hidden = true;
        EXPECT_EQ(M::buttonTagsOrderWithToolbarType(c.type), c.whenNotesHidden);
        // Asked again with a note on screen: the same order with 29.
        hidden = false;
        std::optional<Tags> visible = c.whenNotesHidden;
        // Only the notes button differs: type 3 starts 1, 30 with the notes hidden and 1, 29 with
        // one visible. Type 1 has no notes button, so its order stays the same.
        if (visible) std::replace(visible->begin(), visible->end(), uint64_t(30), uint64_t(29));
        EXPECT_EQ(M::buttonTagsOrderWithToolbarType(c.type), visible);
    }
}

TEST_F(ToolbarTables, WithoutTheNoteServiceNoNoteIsShown) {
    // The notes button is second on the main bar. No query is installed in this test, and 30 is
    // the tag used while notes are hidden.
    EXPECT_EQ(M::buttonTagsOrderWithMainToolbar()[1], 30u);
}

TEST(ToolbarGeometry, SizesInsetsAndMenuColumns) {
    // Types 2 to 6 have heights of their own; 0, 1 and 7 all get the fallback of 673.
    const std::map<uint64_t, double> heights = {{0, 673}, {1, 673}, {2, 234}, {3, 408},
                                                {4, 582}, {5, 535}, {6, 582}, {7, 673}};
    for (const auto& [type, height] : heights) {
        const Size size = M::toolbarSizeWithBoardType(type);
        EXPECT_EQ(size.width, 58) << "type " << type;
        EXPECT_EQ(size.height, height) << "type " << type;
    }

    struct InsetCase {
        uint64_t tag, type;
        EdgeInsets insets;
    };
    // The inset depends on the tag and the type together: tag 16 gets 4 on type 3 but 1 on type 4.
    // Added above and below a button 27 high, insets of 4, 2 and 1 give rows of 35, 31 and 29.
    for (const InsetCase& c : std::vector<InsetCase>{{16, 3, {4, 0, 4, 0}},
                                                     {32, 3, {4, 0, 4, 0}},
                                                     {28, 3, {4, 0, 4, 0}},
                                                     {18, 3, {2, 0, 2, 0}},
                                                     {1, 3, {2, 0, 2, 0}},
                                                     {16, 4, {1, 0, 1, 0}},
                                                     {32, 0, {1, 0, 1, 0}}}) {
        EXPECT_EQ(M::elementEdgeInsetWithButtonTag(c.tag, c.type), c.insets)
            << "tag " << c.tag << " type " << c.type;
    }

    // A count of 0 means that the tag has no menu with columns, as for 0, 2 and 35.
    const std::map<uint64_t, uint64_t> columns = {{1, 1},  {4, 1}, {14, 1}, {5, 2},
                                                  {6, 5},  {8, 5}, {11, 4}, {19, 3},
                                                  {28, 3}, {0, 0}, {2, 0},  {35, 0}};
    for (const auto& [menu, count] : columns) {
        EXPECT_EQ(M::onRowButtonCountForMWCType(menu), count) << "menu " << menu;
    }
}

// ---- Hot-key texts -------------------------------------------------------------

TEST(HotkeyDisplayText, LinuxNamesJoinedByPlus) {
    struct Case {
        std::vector<std::string> keys;
        std::string text;
    };
    // Each list is written as it is stored: modifier glyphs, then a key or a numeric code, the
    // code with or without the word Function before it. The word itself is not shown.
    const std::vector<Case> cases = {
        {{}, ""},
        {{"⌥", "1"}, "Alt+1"},
        // Glyphs name the keys the translator reads: ⌘ Ctrl, ⌃ Meta.
        {{"⌘", "z"}, "Ctrl+Z"},
        {{"⌃", "⇧", "a"}, "Shift+Meta+A"},
        // The display order is fixed, whatever order the list was stored in.
        {{"⇧", "⌘", "Function", "96"}, "Ctrl+Shift+F5"},
        {{"⇧", "Function", "96"}, "Shift+F5"},
        {{"⌥", "Function", "109"}, "Alt+F10"},
        {{"Function", "117"}, "Del"},
        // A code without a name shows only the modifiers.
        {{"⌘", "Function", "110"}, "Ctrl"},
        {{"⌘", "Function", "200"}, "Ctrl"},
        {{"⌘", "Function", "x"}, "Ctrl"},
        // Board keys are stored as a bare code and still show its name.
        {{"⇧", "96"}, "Shift+F5"},
        {{"⇧", "102"}, "Shift+102"},
        {{"q"}, "Q"},
        {{"⌥", ","}, "Alt+,"},
        // Backspace has its own code, never the keys "5" and "1".
        {{"⌘", "51"}, "Ctrl+Backspace"},
        {{"51"}, "Backspace"},
    };
    for (const Case& c : cases) EXPECT_EQ(valueStringForHotkeys(c.keys), c.text);
    EXPECT_EQ(functionKeyCharactersForCode(122), "F1");
    // An empty name is what separates two cases above: a bare 102 is shown as the number itself,
    // while an unnamed code after Function is dropped and leaves the modifiers.
    EXPECT_EQ(functionKeyCharactersForCode(102), "");
    EXPECT_EQ(functionKeyCharactersForCode(12), "");
}

// ---- Titles ------------------------------------------------------------------------

struct TitleCase {
    const char* name;
    // Run inside the test body, after the fixture has prepared the settings. Changing settings
    // while the case list is built would happen outside the test that needs them.
    std::function<void()> setUp;
    uint64_t tag;
    uint64_t type;
    // A function rather than a string, so that the localized text is looked up when the test runs
    // and not when the cases are registered.
    std::function<std::string()> expected;
};

// Builds the expected two-line title, with the localized name above and the hot key below. A title
// without a hot key has no second line, so those cases call localized() alone.
std::string line(const char* key, const std::string& keys) {
    return localized(key) + "\n" + keys;
}

void keysFor(uint64_t hotkey, std::vector<std::string> keys) {
    // A failed assertion in a helper returns from the helper only. The calling test carries on,
    // already marked as failed.
    ASSERT_TRUE(P::setHotkeys(keys, hotkey));
}

void connectBoard(bool connected) {
    SXToolController::sharedInstance().setConnectQ9Board(
        connected ? SXToolController::kQ9BoardConnected : SXToolController::kQ9BoardNotConnected);
}

class ToolbarTitles : public test::ToolbarSettings,
                      public ::testing::WithParamInterface<TitleCase> {};

TEST_P(ToolbarTitles, FollowTheSettingsAndTheirHotKeys) {
    const TitleCase& c = GetParam();
    // Cases that need no settings pass nullptr, and calling an empty function object would throw.
    if (c.setUp) c.setUp();
    EXPECT_EQ(M::titleForTag(c.tag, c.type), c.expected());
}

// Each case's name becomes part of its test's name, so names must be unique and hold only letters
// and digits. A setting or tag without a title is expected to give the literal NotFoud, spelled
// that way.
INSTANTIATE_TEST_SUITE_P(
    Tags, ToolbarTitles,
    ::testing::Values(
        TitleCase{"MarkerWithItsHotKey",
                  [] {
                      // The comma operator puts both calls in one statement, and the setter's
                      // result is not checked. The keys go into the slot of this pen type, and the
                      // glyphs come out in display order, as Shift+Meta+M.
                      P::setPenType(2), keysFor(100005, {"⌃", "⇧", "m"});
                  },
                  4, 3, [] { return line("MLS_Marker", "Shift+Meta+M"); }},
        TitleCase{"EraserMedium",
                  [] {
                      P::setEraserSize(1), keysFor(100010, {"⌥", "e"});
                  },
                  5, 4, [] { return line("MLS_EraserMedium", "Alt+E"); }},
        TitleCase{"ShapeRectangleTakesItsOwnHotKey",
                  [] {
                      // Hot keys belong to the single shape, not to the shape button, so the slot
                      // filled here has to be the one for shape 4.
                      P::setInsertObjectType(4), keysFor(100014, {"⌥", "r"});
                  },
                  6, 4, [] { return line("MLS_Rectangle", "Alt+R"); }},
        TitleCase{"PenSizeFourHasNoTitle", [] { P::setPenSize(4); }, 8, 4,
                  [] { return std::string("NotFoud"); }},
        TitleCase{"PenSizeNineWithAFunctionKey",
                  [] {
                      // The stored code 96 is shown by its key name, so the second line reads
                      // Shift+F5 and not the number.
                      P::setPenSize(9), keysFor(100033, {"⇧", "Function", "96"});
                  },
                  8, 4, [] { return line("MLS_PenVeryThick", "Shift+F5"); }},
        TitleCase{"EmptyHotKeyLeavesOneLine", [] { keysFor(100002, {}); }, 3, 4,
                  [] { return localized("MLS_Cursor"); }},
        TitleCase{"CloseBlackBoardAlwaysSaysEsc",
                  [] { P::setNowUseBoardType(3), keysFor(100020, {}); }, 12, 5,
                  [] { return line("MLS_CloseBlackBoard", "ESC"); }},
        TitleCase{"CloseOtherBoardKeepsEsc", [] { P::setNowUseBoardType(5); }, 12, 5,
                  [] { return std::string("NotFoud\nESC"); }},
        TitleCase{"HideMainToolbarWhenCollapsedFromTheMainBar",
                  [] {
                      // The collapsed type 0 does not tell which bar it came from, so the wording
                      // follows the remembered type: 3 gives the main toolbar's text, and 5 in the
                      // next case the general one.
                      M::setLastToolbarType(3), keysFor(100001, {"⌥", "0"});
                  },
                  1, 0, [] { return line("MLS_HideMainToolbar", "Alt+0"); }},
        TitleCase{"HideToolbarFromABoard",
                  [] {
                      M::setLastToolbarType(5), keysFor(100001, {"⌥", "0"});
                  },
                  1, 0, [] { return line("MLS_HideToolbar", "Alt+0"); }},
        TitleCase{"ShowMainToolbarForTheMainBar",
                  [] {
                      // For tag 2 the type passed in picks the wording, so no last type is set
                      // here.
                      keysFor(100001, {"⌥", "0"});
                  },
                  2, 3, [] { return line("MLS_ShowMainToolbar", "Alt+0"); }},
        TitleCase{"ShowToolbarOtherwise",
                  [] {
                      keysFor(100001, {"⌥", "0"});
                  },
                  2, 4, [] { return line("MLS_ShowToolbar", "Alt+0"); }},
        TitleCase{"AddNoteWithoutTheBoardIsAlwaysMedia",
                  [] { connectBoard(false), P::setToolBarPostItNoteType(1); }, 28, 3,
                  [] { return localized("MLS_AddMediaPostItNote"); }},
        TitleCase{"AddNoteWithTheBoardFollowsTheNoteKind",
                  [] { connectBoard(true), P::setToolBarPostItNoteType(1); }, 28, 3,
                  [] { return localized("MLS_AddStickyPostItNote"); }},
        TitleCase{"LeafnibIsNotLocalized", nullptr, 32, 3, [] { return std::string("Leafnib"); }},
        TitleCase{"WebcamHasNoHotKey", nullptr, 14, 3, [] { return localized("MLS_WebCam"); }},
        TitleCase{"TagOutsideTheTable", nullptr, 35, 3, [] { return std::string("NotFoud"); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolbarTables, TitleTableCoversTheBarsTags) {
    std::vector<uint64_t> tags;
    // Tags are collected in the table's own iteration order and compared with an ascending list,
    // so the order counts as well as the content.
    for (const auto& [tag, title] : M::buttonTitlesByTagsWithToolbarType(3)) {
        tags.push_back(tag);
        EXPECT_EQ(title, M::titleForTag(tag, 3));
    }
    // Tags 2 and 22 to 27 are left out of the table. Tag 2 still has a title when asked for
    // singly, so absence here does not mean that titleForTag knows nothing about it.
    const Tags expected = {1,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                           16, 17, 18, 19, 20, 21, 28, 29, 30, 31, 32, 33, 34};
    EXPECT_EQ(tags, expected);
}

// ---- Images ------------------------------------------------------------------------

struct ImageCase {
    // May be empty for a tag whose image does not depend on a setting under test.
    std::function<void()> setUp;
    uint64_t tag;
    std::string name;
};

TEST_F(ToolbarTables, ImagesFollowTheSettings) {
    // An empty name means no image, either because the tag has none, like 19, or because the
    // setting has an unknown value, like pen size 4. The cases share one test, so a setting made
    // in one stays in force for those after it.
    const std::vector<ImageCase> cases = {
        {[] { P::setPenType(0); }, 4, "ic_menu_pen"},
        {[] { P::setPenType(2); }, 4, "ic_menu_mark-pen"},
        {[] { P::setPenType(3); }, 4, "ic_menu_chinese-pen"},
        {[] { P::setPenType(4); }, 4, "ic_menu_chalk"},
        {[] { P::setEraserSize(0); }, 5, "ic_menu_eraserSmall"},
        {[] { P::setEraserSize(2); }, 5, "ic_menu_eraserLarge"},
        {[] { P::setInsertObjectType(5); }, 6, "ic_menu_circle"},
        {[] { P::setInsertObjectType(7); }, 6, "ic_menu_doubleArrow"},
        {[] { P::setPenSize(3); }, 8, "ic_menu_strokes02"},
        {[] { P::setPenSize(9); }, 8, "ic_menu_strokes05"},
        {[] { P::setPenSize(4); }, 8, ""},
        {[] { P::setBoardType(1); }, 11, "ic_menu_board-white"},
        {[] { P::setBoardType(3); }, 11, "ic_menu_board-black"},
        {[] { P::setBoardType(4); }, 11, "ic_menu_board-problem-solving"},
        {[] { P::setBoardType(5); }, 11, "ic_menu_cloud-board"},
        {[] { P::setBoardType(3); }, 12, "ic_menu_board-black_close"},
        {[] { P::setBoardType(2); }, 12, "ic_menu_board-white_close"},
        {[] { connectBoard(false), P::setToolBarPostItNoteType(1); }, 28,
         "ic_menu_multi-media-memo"},
        {[] { connectBoard(true), P::setToolBarPostItNoteType(1); }, 28, "ic_menu_penNote"},
        {[] { connectBoard(true), P::setToolBarPostItNoteType(0); }, 28,
         "ic_menu_multi-media-memo"},
        {[] { P::setBoardType(6); }, 11, ""},
        {nullptr, 19, ""},
        {nullptr, 17, "ic_menu_REC"},
        {nullptr, 34, "ic_menu_board-white"},
        {nullptr, 0, ""},
        {nullptr, 35, ""},
    };
    for (const ImageCase& c : cases) {
        if (c.setUp) c.setUp();
        EXPECT_EQ(M::imageNameForButtonTag(c.tag), c.name) << "tag " << c.tag;
    }
}

// ---- Tool choices ---------------------------------------------------------------------

TEST_F(ToolbarTables, InvisiblePenColoursBecomeRedExceptOnTheAnnotationBoard) {
    struct Case {
        uint64_t board, color;
        bool reset;
        uint64_t after;
    };
    // Each board hides one colour at most: 23 on board 3, and 19 on boards 2 and 4. Board 3 with
    // colour 23 reports true and ends on 9, while board 3 with colour 19 reports false and keeps
    // 19. Board 1 keeps both.
    const std::vector<Case> cases = {
        {3, 23, true, 9},   {3, 19, false, 19}, {2, 19, true, 9},   {4, 19, true, 9},
        {2, 23, false, 23}, {1, 19, false, 19}, {1, 23, false, 23}, {2, 4, false, 4},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(P::setNowUseBoardType(c.board));
        ASSERT_TRUE(P::setPenColor(c.color));
        // A list instead of a single flag, so that a completion called twice, or not at all, fails
        // too. It is read right after the call, so the completion has to run before the call
        // returns.
        std::vector<bool> heard;
        M::checkIfResetPenColorsWithCompletion([&heard](bool reset) { heard.push_back(reset); });
        EXPECT_EQ(heard, std::vector<bool>{c.reset})
            << "board " << c.board << " colour " << c.color;
        EXPECT_EQ(P::penColor(), c.after) << "board " << c.board << " colour " << c.color;
    }
    // Without a completion the colour still changes.
    ASSERT_TRUE(P::setNowUseBoardType(2));
    ASSERT_TRUE(P::setPenColor(19));
    M::checkIfResetPenColorsWithCompletion(nullptr);
    EXPECT_EQ(P::penColor(), 9u);
}

TEST_F(ToolbarTables, LastBoardIsRestoredToBothBoardSettings) {
    // The toolbar's board and the board now in use are separate settings. Setting the first to 4
    // and then copying it must bring the second to 4 as well.
    ASSERT_TRUE(M::setBoardType(4));
    ASSERT_TRUE(M::setNowUseBoardTypeFromToolBoardType());
    EXPECT_EQ(P::nowUseBoardType(), 4u);
    M::setLastBoardType(3);
    // Both settings are moved to 5 after 3 was remembered, so each has to change for the restore
    // to pass.
    ASSERT_TRUE(M::setBoardType(5));
    ASSERT_TRUE(M::setNowUseBoardType(5));
    EXPECT_TRUE(M::restoreLastBoardType());
    EXPECT_EQ(P::boardType(), 3u);
    EXPECT_EQ(P::nowUseBoardType(), 3u);
    M::setLastToolbarType(6);
    EXPECT_EQ(M::lastToolBarType(), 6u);
}

}  // namespace
}  // namespace sx
