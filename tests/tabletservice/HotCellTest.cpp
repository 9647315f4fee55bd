/*
 * Exercises hot cells from the code that names a cell down to the calls its actions make. Tests
 * build a LaidOutTablet, put actions into cells of its lists, run them by cell, by list index or
 * directly, and compare the lines that a RecordingHost collected with the expected ones. The hit
 * test goes the other way, from a pen sample to a code for the drawing area, an edge cell or a
 * button. The last group stores cell lists as property-list arrays and loads them into another
 * tablet. Cases that add actions or change selections use a tablet of their own where leftovers
 * would distort the next case.
 */
#include "tabletservice/hotcells/CHotCell.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "tests/support/TestSupport.h"
#include "tests/support/WarningCapture.h"
#include "tests/tabletservice/LaidOutTablet.h"

namespace {

using sx::test::LaidOutTablet;
using sx::test::TabletParameters;

// Everything a cell asks of the outside, as one line per call.
struct RecordingHost final : HotCellHost {
    // The device argument is dropped, so these lines show which key went which way but not which
    // tablet it was posted to.
    void postKey(CTabletDevice&, int32_t keyCode, bool down) override {
        calls.push_back("key " + std::to_string(keyCode) + (down ? " down" : " up"));
    }
    void scrollWheel(CTabletDevice&, int32_t ticks) override {
        calls.push_back("wheel " + std::to_string(ticks));
    }
    void launchProgram(const std::string& path) override { calls.push_back("launch " + path); }
    void openUrl(const std::string& url) override { calls.push_back("url " + url); }
    void openDefaultApplication(const DefaultApplicationTarget& t) override {
        calls.push_back(std::string("default ") + t.value);
    }
    void showText(const std::string& text) override { calls.push_back("text " + text); }
    // Saving leaves a line in the same list as the other calls, which lets the stepper cases check
    // that the text comes before the save.
    void saveSettings(CTabletDevice&) override { calls.push_back("save"); }
    // Lines stay in call order. Tests that reuse one host must clear this between runs, or the
    // next comparison sees the earlier lines too.
    std::vector<std::string> calls;
};

// A null description leaves the action's Description as constructed, which serves the cases where
// the action is not expected to run or its name does not matter.
std::unique_ptr<CAction> hotKey(int32_t key, int32_t modifiers, const char* description = nullptr) {
    auto a = std::make_unique<CHotKeyAction>();
    a->HotKey = key;
    a->Modifier = modifiers;
    if (description) a->Description = description;
    return a;
}

// Uses a wheel action because one run leaves exactly one line, "wheel 1". The number of such lines
// then tells how many actions ran, while the description tells which one named the cell.
std::unique_ptr<CAction> described(const std::string& description) {
    auto a = std::make_unique<CMouseWheel>();
    a->HTick = 1;
    a->Description = description;
    return a;
}

// ---------------------------------------------------------------------------
// Naming cells

struct CodeCase {
    // The list kind sits above the low 16 bits and the index within them: 0x3000B is kind 3, index
    // 11, so Right cell 11.
    int32_t code;
    const char* list;  // null: names no cell
    int index;
};

// The refused codes sit on the borders: 0xFFFF has kind 0, 0x70000 has a kind past the last list,
// and 0x10012 asks for index 18 of the 18 Top cells, whose last index is 17. Negative codes and
// the largest positive one must also give null instead of reaching into a list.
TEST(HotCellCode, NamesTheCellOfItsListKindAndIndex) {
    LaidOutTablet t;  // 18 Top, 12 Left, 12 Right, 18 Bottom, 4 Switches, 8 Scroller
    const CodeCase cases[] = {
        {0xFFFF, nullptr, 0},     {0x10000, "Top", 0},      {0x10005, "Top", 5},
        {0x20001, "Left", 1},     {0x3000B, "Right", 11},   {0x40011, "Bottom", 17},
        {0x50003, "Switches", 3}, {0x60007, "Scroller", 7}, {0x70000, nullptr, 0},
        {0x6FFFF, nullptr, 0},    {0x10012, nullptr, 0},    {0x50004, nullptr, 0},
        {-0x10000, nullptr, 0},   {0x7FFFFFFF, nullptr, 0},
    };
    const std::pair<const char*, HotCellList*> lists[] = {
        {"Top", &t->Top},       {"Left", &t->Left},         {"Right", &t->Right},
        {"Bottom", &t->Bottom}, {"Switches", &t->Switches}, {"Scroller", &t->Scroller}};
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.code);
        CHotCell* expected = nullptr;
        // Finds the expected cell by list name. With a null name nothing matches and expected
        // stays null; the null check has to come first because a std::string cannot be built from
        // a null pointer.
        for (const auto& [name, list] : lists)
            if (c.list && std::string(c.list) == name) expected = (*list)[size_t(c.index)].get();
        EXPECT_EQ(FindCellByCode(*t, c.code), expected);
    }
    // The opposite direction, from kind and index to code, so both functions are held to the same
    // layout of the number.
    EXPECT_EQ(HotCellCode(CellListKind::Scroller, 1), 0x60001);
    EXPECT_EQ(HotCellCode(CellListKind::Left, 3), 0x20003);
}

// ---------------------------------------------------------------------------
// Hit test

struct HitCase {
    const char* what;
    // Here buttons is the state after the event and changed holds the bits that differ from
    // before. A release therefore has its bit set in changed and clear in buttons.
    int32_t x, y, buttons, changed;
    int32_t expected;
    // HitTest edits the sample it is given, so each case also states which button bits must be
    // left for the pointer input that follows.
    int32_t buttonsAfter;
};

// Cells along the top are 1200 wide with gaps of 21, a step of 1221, so Top cell 1 starts at 21 +
// 1221 = 1242, and x = 20 falls in the gap before cell 0. A changed button wins over the position:
// the button cases all use (5000, 5000), which otherwise is the drawing area. A button mapped to a
// cell is reported when it changes, but while held it is masked out, which turns 0b101 into 0b001.
TEST(HotCellHitTest, FindsButtonsThenTheDrawingAreaThenEdgeCellsInOrder) {
    LaidOutTablet t;  // c = 666, d = 1200, top gap 21, side gap 20
    t->ButtonMap[1] = kButtonFunctionEraserToggle;
    t->ButtonMap[2] = kButtonFunctionCell;
    t->AvalibleRect = {666, 666, 22000 - 666, 16000 - 666};
    const HitCase cases[] = {
        {"drawing area", 5000, 5000, 0, 0, kHitDrawingArea, 0},
        {"Top cell 0", 21, 0, 0, 0, kHitTop + 0, 0},
        {"before Top cell 0", 20, 0, 0, 0, kHitNothing, 0},
        {"Top cell 1", 21 + 1221, 665, 0, 0, kHitTop + 1, 0},
        {"Left cell 2 wins over nothing", 0, 666 + 20 + 2 * 1220, 0, 0, kHitLeft + 2, 0},
        {"Right cell 0", 21999, 700, 0, 0, kHitRight + 0, 0},
        {"Bottom cell 17", 21 + 17 * 1221, 15999, 0, 0, kHitBottom + 17, 0},
        {"corner outside every cell", 0, 0, 0, 0, kHitNothing, 0},
        {"eraser toggle pressed", 5000, 5000, 0b010, 0b010, kHitEraserToggle + 1, 0b010},
        {"eraser toggle released", 5000, 5000, 0, 0b010, kHitEraserToggle + 1, 0},
        {"cell button pressed", 5000, 5000, 0b100, 0b100, kHitButtonCell + 2, 0b100},
        {"cell button held is hidden from pointer input", 5000, 5000, 0b101, 0, kHitDrawingArea,
         0b001},
    };
    for (const HitCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case because HitTest may clear bits in it.
        PenSample sample{1, c.buttons, c.x, c.y, 0, 0};
        EXPECT_EQ(HitTest(*t, sample, c.changed), c.expected);
        EXPECT_EQ(sample.buttons, c.buttonsAfter);
    }
}

// Button 1 is mapped and its bit changes, yet with one button the code falls through to the
// position. The point (100, 100) also lies inside Top cell 0, which covers x 21 to 1221 and y 0 to
// 666. The enlarged drawing area is looked at before the edge cells, so it wins.
TEST(HotCellHitTest, ASingleButtonTabletHasNoButtonCodes) {
    LaidOutTablet t({.numberOfButtons = 1});
    t->ButtonMap[1] = kButtonFunctionEraserToggle;
    t->AvalibleRect = {0, 0, 22000, 16000};
    PenSample sample{1, 0b010, 100, 100, 0, 0};
    EXPECT_EQ(HitTest(*t, sample, 0b010), kHitDrawingArea);
}

// ---------------------------------------------------------------------------
// Running cells

TEST(RunHotCell, RunsEveryActionOnPressReleaseAndClickAndShowsTheCellText) {
    // Pressing posts the modifiers before the key, and releasing lifts the key before the
    // modifiers. The modifiers go up in the same order as they went down, 56 then 55, not in
    // reverse. A click does both halves in one run but shows the text once, while a separate press
    // and release show it once each.
    LaidOutTablet t;
    CHotCell& cell = *t->Switches[0];
    cell.actions.push_back(hotKey(6, 0x2 | 0x10, "Undo"));  // shift + command + Z
    const struct {
        int32_t state;
        std::vector<std::string> calls;
    } cases[] = {
        {kRunPress, {"key 56 down", "key 55 down", "key 6 down", "text Undo"}},
        {kRunRelease, {"key 6 up", "key 56 up", "key 55 up", "text Undo"}},
        {kRunClick,
         {"key 56 down", "key 55 down", "key 6 down", "key 6 up", "key 56 up", "key 55 up",
          "text Undo"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        RecordingHost host;
        // Goes through the list and index, not the cell itself, so the lookup is covered together
        // with the run.
        RunCellInList(t->Switches, 0, c.state, host);
        EXPECT_EQ(host.calls, c.calls);
    }
}

// The name is looked up in two steps, first the cell's Alias and then the Description of its first
// action. With neither there is no text call at all, not a call with an empty string.
TEST(RunHotCell, TheAliasNamesACellBeforeItsFirstActionAndAnUnnamedCellShowsNothing) {
    LaidOutTablet t;
    CHotCell& cell = *t->Top[0];
    RecordingHost host;
    RunHotCell(cell, kRunClick, host);
    EXPECT_TRUE(host.calls.empty()) << "no alias, no actions: no text";

    // Both actions run, giving two wheel lines, but "Second" is not shown because the first action
    // names the cell.
    cell.actions.push_back(described("Scroll"));
    cell.actions.push_back(described("Second"));
    host.calls.clear();
    RunHotCell(cell, kRunClick, host);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"wheel 1", "wheel 1", "text Scroll"}));

    // The two wheel lines still come first, so the check looks at the last line alone.
    cell.Alias = "Corner";
    host.calls.clear();
    RunHotCell(cell, kRunClick, host);
    EXPECT_EQ(host.calls.back(), "text Corner");
}

// Verb is a selection that counts from 1: value 2 runs the second action, "Brush", and that action
// also supplies the text. Value 0 means no selection. A release neither runs nor names anything,
// unlike a release on an ordinary cell.
TEST(RunHotCell, ASelectingCellRunsOnlyItsSelectionAndNeverOnRelease) {
    LaidOutTablet t;
    CHotCell& ring = *t->Scroller[0];  // Type 16 by default
    ring.actions.push_back(described("Zoom"));
    ring.actions.push_back(described("Brush"));
    const struct {
        int32_t verb, state;
        std::vector<std::string> calls;
    } cases[] = {
        {2, kRunClick, {"wheel 1", "text Brush"}},
        {1, kRunPress, {"wheel 1", "text Zoom"}},
        {2, kRunRelease, {}},
        {0, kRunClick, {}},
        {3, kRunClick, {}},  // beyond the list: nothing runs, nothing to name
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verb * 10 + c.state);
        // One ring serves all the cases, since running it does not change its actions and Verb is
        // set again each time.
        ring.Verb = c.verb;
        RecordingHost host;
        RunHotCell(ring, c.state, host);
        EXPECT_EQ(host.calls, c.calls);
    }
}

struct StepCase {
    const char* what;
    // For a cell that steps, Verb is a direction and not a selection: 2 goes forward, 3 goes back,
    // and 1 does nothing.
    int32_t verb;  // of the stepping cell
    int32_t state;
    int32_t selection;  // of the target before
    // The partner gets as many actions as the target, but at most three.
    int actions;        // of the target
    int32_t expected;   // the target's selection after
    std::vector<std::string> calls;
};

// Selections run from 1 to the number of the target's actions and wrap at both ends: 3 of 3
// forward gives 1, and 1 of 4 back gives 4. The text joins the newly selected names of target and
// partner, then the settings are saved. An empty target moves from 0 to 1 and is saved, though
// there is no action to name.
TEST(RunHotCell, AStepperMovesItsTargetsSelectionKeepsThePartnerAndSaves) {
    const StepCase cases[] = {
        {"forward wraps to the first", 2, kRunClick, 3, 3, 1, {"text A1 / B1", "save"}},
        {"forward", 2, kRunPress, 1, 3, 2, {"text A2 / B2", "save"}},
        {"back wraps to the last", 3, kRunClick, 1, 4, 4, {"text A4", "save"}},
        {"back", 3, kRunClick, 3, 4, 2, {"text A2 / B2", "save"}},
        {"release does nothing", 2, kRunRelease, 3, 3, 3, {}},
        {"another verb does nothing", 1, kRunClick, 2, 3, 2, {}},
        {"an empty target takes selection 1, which names nothing", 2, kRunClick, 0, 0, 1, {"save"}},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.what);
        LaidOutTablet t;
        CHotCell& target = *t->Scroller[0];  // partner: Scroller 1 (0x60001)
        CHotCell& partner = *t->Scroller[1];
        for (int i = 1; i <= c.actions; ++i) {
            target.actions.push_back(described("A" + std::to_string(i)));
            // Stopping at three leaves the partner without a fourth action. When the target wraps
            // back to 4, the text is "A4" alone instead of "A4 / B4".
            if (i <= 3) partner.actions.push_back(described("B" + std::to_string(i)));
        }
        // Both start at the same selection. In the cases where nothing happens, the partner check
        // below therefore holds only if the partner was left alone as well.
        target.Verb = c.selection;
        partner.Verb = c.selection;
        CHotCell& stepper = *t->Switches[0];
        stepper.Type = kCellStepsSelection;
        stepper.Verb = c.verb;
        // On the stepper this field names the target. On the target the same field names the
        // partner, which the default layout has already filled in.
        stepper.MirrorHotCell = HotCellCode(CellListKind::Scroller, 0);
        stepper.actions.push_back(hotKey(1, 0));  // never runs

        RecordingHost host;
        RunHotCell(stepper, c.state, host);
        EXPECT_EQ(host.calls, c.calls);
        // Checked on the cells themselves, since the recorded text would not reveal a wrong number
        // in the case where nothing is named.
        EXPECT_EQ(target.Verb, c.expected);
        EXPECT_EQ(partner.Verb, c.expected);
    }
}

// One host gathers the calls of all five runs, so the single check at the end also proves that
// nothing was saved.
TEST(RunHotCell, AStepperWhoseTargetDoesNotExistDoesNothing) {
    LaidOutTablet t;
    CHotCell& stepper = *t->Switches[0];
    stepper.Type = kCellStepsSelection;
    stepper.Verb = 2;
    RecordingHost host;
    // Three ways to miss: kind 0, a kind past the last list, and index 9 in the Scroller list,
    // which has 8 cells.
    for (int32_t code : {0, 0x70000, 0x60009}) {
        stepper.MirrorHotCell = code;
        RunHotCell(stepper, kRunClick, host);
    }
    // An index past the end or below zero must be ignored before a cell is touched.
    RunCellInList(t->Switches, 99, kRunClick, host);
    RunCellInList(t->Switches, -1, kRunClick, host);
    EXPECT_TRUE(host.calls.empty());
}

// ---------------------------------------------------------------------------
// Actions

TEST(HotKeyAction, PostsModifiersInTheirFixedOrderAndSkipsANoneKey) {
    LaidOutTablet t;
    CHotCell& cell = *t->Switches[0];
    // The value 0x1E1E sets eight modifier bits and posts eight codes ahead of key 12; code 55
    // appears twice because two of the bits share it. The order is fixed by a table and not by bit
    // value: 0x800 posts 61 before 0x10 posts 55, although its bit is higher. A key of -1 means
    // modifiers alone, and with no modifiers either, nothing is posted.
    const struct {
        int32_t key, modifiers, state;
        std::vector<std::string> calls;
    } cases[] = {
        {-1, 0x2, kRunClick, {"key 56 down", "key 56 up"}},
        {-1, 0, kRunClick, {}},
        {12,
         0x1E1E,
         kRunPress,
         {"key 56 down", "key 60 down", "key 59 down", "key 62 down", "key 58 down", "key 61 down",
          "key 55 down", "key 55 down", "key 12 down"}},
        {12, 0x1, kRunClick, {"key 12 down", "key 12 up"}},  // bit 0 is no modifier
        {-1, 0x800, kRunRelease, {"key 61 up"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.modifiers);
        RecordingHost host;
        CHotKeyAction action;
        action.HotKey = c.key;
        action.Modifier = c.modifiers;
        // Run directly and not through RunHotCell, so no text line is expected.
        action.Run(cell, c.state, host);
        EXPECT_EQ(host.calls, c.calls);
    }
}

// A link is judged by what it points to, so the one leading to the tool starts while a folder and
// a device are refused. A refusal makes no host call but leaves a warning with its reason.
TEST(LaunchAction, StartsOnlyAnAbsolutePathToAnExecutableRegularFile) {
    sx::test::TempDir dir;
    const auto program = dir / "tool";
    sx::test::writeFile(program, "#!/bin/true\n");
    ::chmod(program.c_str(), 0755);
    const auto document = dir / "notes.txt";
    sx::test::writeFile(document, "words");
    ::chmod(document.c_str(), 0644);
    std::filesystem::create_symlink(program, dir / "link");

    // Each refused path fails for a different reason or reaches the same one by another route. The
    // notes file passes the earlier checks and fails on its 0644 mode alone.
    struct {
        std::optional<std::string> path;
        const char* refusal;  // null: launched
    } cases[] = {
        {program.string(), nullptr},
        {(dir / "link").string(), nullptr},
        {std::nullopt, "no path is set"},
        {"tool", "not absolute"},
        {"../bin/true", "not absolute"},
        {(dir / "missing").string(), "cannot be found"},
        {dir.path().string(), "not a regular file"},
        {"/dev/null", "not a regular file"},
        {document.string(), "not executable"},
    };
    LaidOutTablet t;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.value_or("(none)"));
        sx::test::WarningCapture warnings;
        RecordingHost host;
        CLaunchAction action;
        action.Path = c.path;
        // Set in every case, yet the expected line is the path alone: the parameter does not
        // travel to the host.
        action.Parameter = "--ignored";
        action.Run(*t->Top[0], kRunClick, host);
        if (c.refusal) {
            EXPECT_TRUE(host.calls.empty());
            EXPECT_TRUE(warnings.contains("launch refused")) << "a refusal is reported";
            EXPECT_TRUE(warnings.contains(c.refusal));
        } else {
            // The path is handed on as it was stored. For the link that is the link's own path,
            // not the tool's.
            EXPECT_EQ(host.calls, std::vector<std::string>{"launch " + *c.path});
            EXPECT_TRUE(warnings.lines().empty());
        }
    }
    // Only a press or a click starts a program.
    RecordingHost host;
    CLaunchAction action;
    action.Path = program.string();
    action.Run(*t->Top[0], kRunRelease, host);
    EXPECT_TRUE(host.calls.empty());
}

TEST(InternetAction, OpensOnlyWebAndMailAddressesAndKeepsTheQueryOutOfTheLog) {
    LaidOutTablet t;
    const struct {
        const char* url;
        bool opened;
    } cases[] = {
        {"http://example.org/", true},
        {"HTTPS://example.org/a?b=c", true},
        {"", false},
        {"ftp://example.org/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"http:///nohost", false},
        {"mailto:someone@example.org", true},
        {"mailto:", false},
        {"smb://host/share?token=secret", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        sx::test::WarningCapture warnings;
        RecordingHost host;
        CInternetAction action;
        action.URL = c.url;
        action.Run(*t->Top[0], kRunClick, host);
        EXPECT_EQ(host.calls.size(), c.opened ? 1u : 0u);
        // The warning must appear exactly when the address is not opened, so an opened one with a
        // warning fails as well.
        EXPECT_EQ(warnings.contains("address refused"), !c.opened);
        // The smb address gives this check its force, being the one refused address that has a
        // query with that word in it.
        EXPECT_FALSE(warnings.contains("secret"));
    }
}

// The expected array is indexed by SpecID. Its null entries at 0 and 8 are the neighbours of the
// valid range 1 to 7; they must produce a warning and no host call.
TEST(SpecialAction, OpensTheDefaultApplicationOfEachKnownKind) {
    LaidOutTablet t;
    const char* expected[] = {nullptr,      "http://",    "mailto:",  "video/mpeg", "audio/mpeg",
                              "text/plain", "image/jpeg", "file:///", nullptr};
    for (int32_t id = 0; id <= 8; ++id) {
        SCOPED_TRACE(id);
        sx::test::WarningCapture warnings;
        RecordingHost host;
        CSpecialAction action;
        action.SpecID = id;
        action.Run(*t->Top[0], kRunClick, host);
        if (expected[id])
            EXPECT_EQ(host.calls, std::vector<std::string>{std::string("default ") + expected[id]});
        else
            EXPECT_TRUE(host.calls.empty() && warnings.contains("names no application"));
    }
}

// Two runs leave one line: the press scrolls and the release does not, otherwise one tap would
// scroll twice. The negative count passes through with its sign.
TEST(MouseWheelAction, ScrollsByItsTicksOnTheCellsTablet) {
    LaidOutTablet t;
    CMouseWheel action;
    action.HTick = -3;
    RecordingHost host;
    action.Run(*t->Top[0], kRunPress, host);
    action.Run(*t->Top[0], kRunRelease, host);
    EXPECT_EQ(host.calls, std::vector<std::string>{"wheel -3"});
}

// ---------------------------------------------------------------------------
// Settings form of cells

TEST(CreateAction, MakesTheClassOfEachTypeAndAPlainActionOtherwise) {
    // Types 1 to 5 come back as themselves, and the values around them, including -1 and 6, give
    // an action of Type 0 instead of null.
    for (int32_t type : {-1, 0, 1, 2, 3, 4, 5, 6}) {
        auto action = CreateAction(type);
        EXPECT_EQ(action->Type, type >= 1 && type <= 5 ? type : 0);
    }
    // A plain action keeps an unknown stored type through a round trip.
    PlistDictionary stored{{"Type", 9}, {"Description", "Future"}};
    auto plain = CreateAction(9);
    // Load has to put the 9 back, since CreateAction made the action with Type 0. Saving must then
    // write these two keys and nothing more, or the dictionaries would differ.
    plain->Load(stored);
    PlistDictionary written;
    plain->Save(written);
    EXPECT_EQ(written, stored);
}

// One cell holds an action of each of the five classes, so a field that is written but not read
// back shows up as a difference between the arrays.
TEST(CellSettings, EveryCellAndActionReadsBackAsItWasWritten) {
    LaidOutTablet written;
    CHotCell& edge = *written->Top[2];
    edge.Alias = "Copy";
    edge.ID = 7;
    edge.State = 3;
    edge.actions.push_back(hotKey(8, 0x10, "Copy"));
    auto launch = std::make_unique<CLaunchAction>();
    launch->Path = "/usr/bin/true";
    launch->FileURL = "file:///usr/bin/true";
    launch->Parameter = "x";
    edge.actions.push_back(std::move(launch));
    auto web = std::make_unique<CInternetAction>();
    web->URL = "https://example.org";
    edge.actions.push_back(std::move(web));
    auto special = std::make_unique<CSpecialAction>();
    special->SpecID = 6;
    edge.actions.push_back(std::move(special));
    edge.actions.push_back(described("Wheel"));
    CHotCell& ring = *written->Scroller[0];
    ring.Verb = 2;
    ring.actions.push_back(described("One"));
    ring.actions.push_back(described("Two"));

    const PlistArray top = SaveCellList(written->Top);
    const PlistArray scroller = SaveCellList(written->Scroller);
    // A second tablet with the same layout but no actions. Whatever its lists write after loading
    // beyond the plain layout must have come from the arrays.
    LaidOutTablet read;
    LoadCellList(read->Top, top, 1);
    LoadCellList(read->Scroller, scroller, 1);
    EXPECT_EQ(SaveCellList(read->Top), top);
    EXPECT_EQ(SaveCellList(read->Scroller), scroller);

    // The two kinds of cell store different keys: an edge cell its rectangle but no selection, a
    // ring cell its selection and partner but no rectangle.
    const PlistDictionary& edgeDict = *top[2].asDictionary();
    EXPECT_TRUE(edgeDict.count("Left") && !edgeDict.count("Verb"));
    const PlistDictionary& ringDict = *scroller[0].asDictionary();
    EXPECT_TRUE(ringDict.count("Verb") && ringDict.count("MirrorHotCell") &&
                !ringDict.count("Left"));
    EXPECT_FALSE(ringDict.count("State")) << "State only when not 0";
    EXPECT_FALSE(ringDict.count("Alias"));
}

// Type bit 0x8000 decides who owns the rectangle. Without it the stored 1, 2, 3, 4 are ignored and
// the layout's values stay, so settings stored for one cell size do not displace the computed
// cells.
TEST(CellSettings, ReadingKeepsTheLayoutsRectanglesUnlessTheCellOwnsItsOwn) {
    LaidOutTablet t;
    const CHotCell before = {t->Top[0]->Left, t->Top[0]->Top, t->Top[0]->Right, t->Top[0]->Bottom};
    // Entries match cells by position, so the text in third place must still use up its slot; the
    // fourth entry has to reach Top cell 3. The number 5 as an alias counts as no alias.
    PlistArray stored{
        PlistDictionary{{"Type", 0}, {"Left", 1}, {"Top", 2}, {"Right", 3}, {"Bottom", 4}},
        PlistDictionary{{"Type", 0x8000}, {"Left", 1}, {"Top", 2}, {"Right", 3}, {"Bottom", 4}},
        sx::PropertyValue("not a cell"),
        PlistDictionary{{"Type", 0}, {"Alias", 5}},
    };
    t->Top[2]->Alias = "Old";
    t->Top[3]->Alias = "Old";
    LoadCellList(t->Top, stored, 1);
    EXPECT_EQ(t->Top[0]->Left, before.Left);
    EXPECT_EQ(t->Top[0]->Right, before.Right);
    EXPECT_EQ(t->Top[1]->Left, 1);
    EXPECT_EQ(t->Top[1]->Bottom, 4);
    EXPECT_EQ(t->Top[2]->Alias, "Old") << "a non-dictionary entry leaves its cell alone";
    EXPECT_EQ(t->Top[3]->Alias, std::nullopt) << "an entry without an alias text removes it";

    // Forty entries meet 18 cells. The list keeps the size the layout gave it, and loading does
    // not add cells.
    PlistArray tooMany(40, PlistDictionary{{"Type", 0}});
    LoadCellList(t->Top, tooMany, 1);
    EXPECT_EQ(t->Top.size(), 18u) << "entries beyond the list are ignored";
}

// An empty array has two meanings. On a tablet that is not yet constructed it leaves the default
// action in place; on a constructed one it means that the actions were removed.
TEST(CellSettings, AnEmptyStoredActionListClearsOnlyAConstructedTablet) {
    // In the third case the count of 1 shows that the stored dictionary is not added to the
    // existing action, and that the number 3 does not become an action.
    const struct {
        int32_t constructed;
        PlistArray actions;
        size_t expected;
    } cases[] = {
        {0, {}, 1},
        {1, {}, 0},
        {0, {PlistDictionary{{"Type", 2}, {"HotKey", 4}}, sx::PropertyValue(3)}, 1},
    };
    for (const auto& c : cases) {
        LaidOutTablet t;
        t->Switches[0]->actions.push_back(hotKey(1, 0));
        PlistArray stored{PlistDictionary{{"Type", 0}, {"Actions", c.actions}}};
        LoadCellList(t->Switches, stored, c.constructed);
        ASSERT_EQ(t->Switches[0]->actions.size(), c.expected);
    }
}

}  // namespace
