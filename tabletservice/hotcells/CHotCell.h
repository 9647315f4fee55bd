#pragma once
// Hot cells: the areas along the tablet's edges outside the drawing area, its
// express switches, its scroll-ring directions and its pen buttons, each with
// a list of actions. A cell belongs to one of its tablet's seven lists
// (CTabletDevice) and lives as long as the tablet; it owns its actions.
//
// Two code spaces name cells, and they must not be mixed:
//  - a HotCellCode names a cell in settings and between cells: list kind
//    times 0x10000 plus the index (kinds 1 Top, 2 Left, 3 Right, 4 Bottom,
//    5 Switches, 6 Scroller). Codes outside 0x10000..0x6FFFF name nothing;
//    inside that range an unknown kind means Top, as stored settings expect.
//    The Buttons list cannot be named.
//  - a hit code is what the hit test gives pen input: 0 drawing area, one
//    bit per edge (Left 0x10000, Top 0x20000, Right 0x40000, Bottom 0x80000)
//    plus the index, 0x100000 + i a pen button with function 8, 0x200000 + i
//    the eraser toggle, -1 nothing.
//
// Running a cell (RunHotCell):
//  - Type 16 runs its selected action (Verb, counted from 1) on press and
//    click, never on release, and shows the selection's text;
//  - Type 17 steps the selection of the cell its MirrorHotCell names (Verb 2
//    forward, 3 back, wrapping), keeps that cell's own partner on the same
//    selection, shows the text with the partner's and saves the settings at
//    once; its own actions never run;
//  - every other Type runs all actions in order with the state it was given,
//    release included, then shows the cell's text.
// A missing cell, a missing action or a selection beyond the list does
// nothing. Edge cells hit when Left <= x < Right and Top <= y < Bottom.
// Main thread only, like the rest of the service.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tabletservice/hotcells/CAction.h"
#include "tabletservice/hotcells/HotCellHost.h"
#include "tabletservice/settings/PropertyListValues.h"

struct CTabletDevice;
struct PenSample;

enum HotCellType : int32_t {
    kCellRunsAll = 0,
    kCellRunsSelected = 16,
    kCellStepsSelection = 17,
    kCellRunsAllOwnRect = 0x8000,  // like 0, its rectangle read from settings
};

class CHotCell {
public:
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    std::vector<std::unique_ptr<CAction>> actions;
    std::optional<std::string> Alias;
    int32_t Type = kCellRunsAll;
    int32_t ID = 0;                   // kept and written back
    CTabletDevice* tablet = nullptr;  // the owner, which outlives the cell
    int32_t Verb = 0;
    int32_t MirrorHotCell = 0;
    int32_t State = 0;  // kept and written back

    bool contains(int32_t x, int32_t y) const {
        return Left <= x && x < Right && Top <= y && y < Bottom;
    }
    // Action `number`, counted from 1; null when there is none.
    CAction* actionNumber(int32_t number) const;
};

using HotCellList = std::vector<std::unique_ptr<CHotCell>>;

// The list kinds of a HotCellCode.
enum class CellListKind : int32_t {
    Top = 1,
    Left = 2,
    Right = 3,
    Bottom = 4,
    Switches = 5,
    Scroller = 6,
};

inline constexpr int kScrollerCells = 8;
inline constexpr int kButtonCells = 32;

inline constexpr int32_t kCodeKindUnit = 0x10000;
inline constexpr int32_t kFirstCellCode = 0x10000;
inline constexpr int32_t kLastCellCode = 0x6FFFF;
constexpr int32_t HotCellCode(CellListKind kind, int32_t index) {
    return static_cast<int32_t>(kind) * kCodeKindUnit + index;
}

inline constexpr int32_t kHitDrawingArea = 0;
inline constexpr int32_t kHitNothing = -1;
inline constexpr int32_t kHitLeft = 0x10000;
inline constexpr int32_t kHitTop = 0x20000;
inline constexpr int32_t kHitRight = 0x40000;
inline constexpr int32_t kHitBottom = 0x80000;
inline constexpr int32_t kHitButtonCell = 0x100000;
inline constexpr int32_t kHitEraserToggle = 0x200000;
inline constexpr uint8_t kButtonFunctionEraserToggle = 7;
inline constexpr uint8_t kButtonFunctionCell = 8;

// A new cell appended to `list`, owned by it and by `tablet`.
CHotCell& AppendCell(CTabletDevice& tablet, HotCellList& list);

// The hit code of the sample; bits of buttons with function 8 that did not
// change are cleared from sample.buttons, so that they never reach pointer
// input.
int32_t HitTest(CTabletDevice& tablet, PenSample& sample, int32_t changed);

CHotCell* FindCellByCode(CTabletDevice& tablet, int32_t code);

void RunHotCell(CHotCell& cell, int32_t state, HotCellHost& host);
void RunCellInList(HotCellList& list, int32_t index, int32_t state, HotCellHost& host);
// The text naming the cell's selection (with its partner's when asked), or
// the empty string when there is nothing to show.
std::string CellText(const CHotCell& cell, bool withPartner);
void ShowCellText(const CHotCell& cell, bool withPartner, HotCellHost& host);

// The settings form of a list: one dictionary per cell in index order.
PlistArray SaveCellList(const HotCellList& list);
// Updates every cell that `array` has a dictionary for. Type, ID and State
// stay when absent; Types 16 and 17 take Verb and MirrorHotCell, Type 0x8000
// its rectangle, and other Types keep the rectangle of the default layout.
// An "Actions" array replaces the actions, except that an empty stored array
// leaves the defaults of a tablet not yet `constructed`.
void LoadCellList(HotCellList& list, const PlistArray& array, int32_t constructed);
