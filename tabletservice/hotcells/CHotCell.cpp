/*
 * Finds the hot cell under the pen or behind a code, runs it, and converts cell lists to and from
 * their settings form. HitTest turns a pen sample into a hit number, RunCellInList and RunHotCell
 * carry out a cell, and CellText composes what the host shows afterwards. Cells refer to each
 * other by code through MirrorHotCell, and FindCellByCode resolves such a code at the time of use.
 * Verb has two roles: in a cell that runs a selection it is the selected action's number, in a
 * stepping cell it is the direction.
 */
#include "tabletservice/hotcells/CHotCell.h"

#include <algorithm>
#include <utility>

#include "tabletservice/device/CTabletDevice.h"

// Numbers count from 1, so 0 means no selection; a number past the end gives null, which callers
// must test for.
CAction* CHotCell::actionNumber(int32_t number) const {
    if (number < 1 || static_cast<size_t>(number) > actions.size()) return nullptr;
    return actions[static_cast<size_t>(number) - 1].get();
}

// The cell stores the tablet's address, so the tablet must stay where it is for as long as the
// cell is used.
CHotCell& AppendCell(CTabletDevice& tablet, HotCellList& list) {
    auto cell = std::make_unique<CHotCell>();
    cell->tablet = &tablet;
    return *list.emplace_back(std::move(cell));
}

// The order of the tests sets the priority: eraser buttons, cell buttons, drawing area, then the
// four edge lists. Bit 0 is never looked up in ButtonMap, since both loops start at 1. The call
// may change sample.buttons.
int32_t HitTest(CTabletDevice& tablet, PenSample& sample, int32_t changed) {
    // ButtonMap has 32 entries; a tablet claiming more buttons gets no
    // function for the rest.
    const int32_t last = std::min<int32_t>(tablet.NumberOfButtons, kButtonMapSize);
    if (tablet.NumberOfButtons >= 2) {
        for (int32_t i = 1; i < last; ++i)
            if (tablet.ButtonMap[size_t(i)] == kButtonFunctionEraserToggle &&
                ((sample.buttons | changed) & (1 << i)))
                return kHitEraserToggle + i;
        // A cell button is reported only when it changes. While it is merely held, its bit is
        // removed from the sample: with button 1 mapped to a cell, buttons 0x3 and no change
        // become 0x1 and the test goes on to the position.
        for (int32_t i = 1; i < last; ++i) {
            if (tablet.ButtonMap[size_t(i)] != kButtonFunctionCell) continue;
            if (changed & (1 << i)) return kHitButtonCell + i;
            sample.buttons &= ~(1 << i);
        }
    }
    // Right and bottom edges are outside. The drawing area wins over a cell that overlaps it.
    const TabletRect& area = tablet.AvalibleRect;
    if (area.left <= sample.x && sample.x < area.right && area.top <= sample.y &&
        sample.y < area.bottom)
        return kHitDrawingArea;
    const std::pair<const HotCellList*, int32_t> order[] = {{&tablet.Left, kHitLeft},
                                                            {&tablet.Top, kHitTop},
                                                            {&tablet.Right, kHitRight},
                                                            {&tablet.Bottom, kHitBottom}};
    // Where cells overlap, the first match in this order is the hit. Switches and Scroller are not
    // searched by position.
    for (const auto& [list, base] : order)
        for (size_t i = 0; i < list->size(); ++i)
            if ((*list)[i]->contains(sample.x, sample.y)) return base + static_cast<int32_t>(i);
    return kHitNothing;
}

// A code is the list kind times kCodeKindUnit plus the index: kind Left with remainder 2 is the
// third Left cell. A kind without a case uses Top, and an index past the list gives null, which is
// how a stale MirrorHotCell ends.
CHotCell* FindCellByCode(CTabletDevice& tablet, int32_t code) {
    if (code < kFirstCellCode || code > kLastCellCode) return nullptr;
    HotCellList* list = &tablet.Top;
    switch (static_cast<CellListKind>(code / kCodeKindUnit)) {
        case CellListKind::Left:
            list = &tablet.Left;
            break;
        case CellListKind::Right:
            list = &tablet.Right;
            break;
        case CellListKind::Bottom:
            list = &tablet.Bottom;
            break;
        case CellListKind::Switches:
            list = &tablet.Switches;
            break;
        case CellListKind::Scroller:
            list = &tablet.Scroller;
            break;
        default:
            break;
    }
    const size_t index = static_cast<size_t>(code % kCodeKindUnit);
    return index < list->size() ? (*list)[index].get() : nullptr;
}

// With a selection, only the selected action's description counts, and Alias is not used even if
// that description is empty. The partner is asked for the action of the same number, so the two
// cells' lists are expected to run in parallel.
std::string CellText(const CHotCell& cell, bool withPartner) {
    std::string first;
    std::string second;
    if (cell.Verb != 0) {
        if (const CAction* action = cell.actionNumber(cell.Verb)) first = action->GetDescription();
        if (withPartner && cell.tablet)
            if (const CHotCell* partner = FindCellByCode(*cell.tablet, cell.MirrorHotCell))
                if (const CAction* action = partner->actionNumber(cell.Verb))
                    second = action->GetDescription();
    } else if (cell.Alias) {
        first = *cell.Alias;
    } else if (!cell.actions.empty()) {
        first = cell.actions.front()->GetDescription();
    }
    // Without a first text nothing is shown, even if the partner has one.
    if (first.empty()) return {};
    return second.empty() ? first : first + " / " + second;
}

void ShowCellText(const CHotCell& cell, bool withPartner, HotCellHost& host) {
    const std::string text = CellText(cell, withPartner);
    if (!text.empty()) host.showText(text);
}

namespace {

// The selection after one step of a Type-17 cell; 0 when there is none.
int32_t steppedSelection(int32_t verb, int32_t selection, int32_t count) {
    // Selections run from 1 to count and wrap: with three actions, a step forward from 3 gives 1
    // and a step back from 1 gives 3.
    if (verb == 2) return selection + 1 > count ? 1 : selection + 1;
    if (verb == 3) return selection == 1 ? count : selection - 1;
    return 0;
}

}  // namespace

void RunHotCell(CHotCell& cell, int32_t state, HotCellHost& host) {
    if (cell.Type == kCellRunsSelected) {
        if (state == kRunRelease || cell.Verb == 0) return;
        if (CAction* action = cell.actionNumber(cell.Verb)) action->Run(cell, state, host);
        ShowCellText(cell, false, host);
        return;
    }
    if (cell.Type == kCellStepsSelection) {
        if (state == kRunRelease || !cell.tablet) return;
        // Two links are followed: this cell's MirrorHotCell names the cell to step, and that
        // cell's own MirrorHotCell names the partner kept on the same number.
        CHotCell* target = FindCellByCode(*cell.tablet, cell.MirrorHotCell);
        if (!target) return;
        const int32_t next =
            steppedSelection(cell.Verb, target->Verb, static_cast<int32_t>(target->actions.size()));
        // Catches an unknown direction (0) and a step back from no selection (-1); the target then
        // keeps its Verb and nothing is saved.
        if (next <= 0) return;
        target->Verb = next;
        ShowCellText(*target, true, host);
        if (CHotCell* partner = FindCellByCode(*cell.tablet, target->MirrorHotCell))
            partner->Verb = next;
        // Saved only after both Verbs are set, so the stored pair agrees.
        host.saveSettings(*cell.tablet);
        return;
    }
    // Release is passed on here, because hot-key actions need it to lift their keys.
    for (const auto& action : cell.actions) action->Run(cell, state, host);
    ShowCellText(cell, false, host);
}

void RunCellInList(HotCellList& list, int32_t index, int32_t state, HotCellHost& host) {
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return;
    RunHotCell(*list[static_cast<size_t>(index)], state, host);
}

// Position in the array is the cell's identity, as LoadCellList matches by index and not by ID.
// The order of the list must therefore be kept.
PlistArray SaveCellList(const HotCellList& list) {
    PlistArray out;
    out.reserve(list.size());
    for (const auto& cell : list) {
        PlistDictionary dict;
        SetIntValue(dict, "Type", cell->Type);
        SetIntValue(dict, "ID", cell->ID);
        if (cell->State != 0) SetIntValue(dict, "State", cell->State);
        if (cell->Type == kCellRunsSelected || cell->Type == kCellStepsSelection) {
            SetIntValue(dict, "Verb", cell->Verb);
            SetIntValue(dict, "MirrorHotCell", cell->MirrorHotCell);
        } else {
            SetIntValue(dict, "Left", cell->Left);
            SetIntValue(dict, "Top", cell->Top);
            SetIntValue(dict, "Right", cell->Right);
            SetIntValue(dict, "Bottom", cell->Bottom);
        }
        if (cell->Alias) dict["Alias"] = sx::PropertyValue(*cell->Alias);
        PlistArray actions;
        actions.reserve(cell->actions.size());
        for (const auto& action : cell->actions) {
            PlistDictionary entry;
            action->Save(entry);
            actions.emplace_back(std::move(entry));
        }
        dict["Actions"] = sx::PropertyValue(std::move(actions));
        out.emplace_back(std::move(dict));
    }
    return out;
}

// Fills existing cells and never adds any: surplus entries are ignored, and cells without an entry
// stay as constructed. Integers missing from an entry keep the cell's present value, but a missing
// Alias clears it.
void LoadCellList(HotCellList& list, const PlistArray& array, int32_t constructed) {
    const size_t n = std::min(list.size(), array.size());
    for (size_t i = 0; i < n; ++i) {
        const PlistDictionary* dict = array[i].asDictionary();
        if (!dict) continue;
        CHotCell& cell = *list[i];
        cell.Type = GetIntValue(*dict, "Type", cell.Type);
        cell.ID = GetIntValue(*dict, "ID", cell.ID);
        cell.State = GetIntValue(*dict, "State", cell.State);
        // Type has been read just above because it decides which keys apply. A rectangle is taken
        // back only for kCellRunsAllOwnRect; other types keep the one they have, although
        // SaveCellList may have written it.
        if (cell.Type == kCellRunsSelected || cell.Type == kCellStepsSelection) {
            cell.Verb = GetIntValue(*dict, "Verb", cell.Verb);
            cell.MirrorHotCell = GetIntValue(*dict, "MirrorHotCell", cell.MirrorHotCell);
        } else if (cell.Type == kCellRunsAllOwnRect) {
            cell.Left = GetIntValue(*dict, "Left", cell.Left);
            cell.Top = GetIntValue(*dict, "Top", cell.Top);
            cell.Right = GetIntValue(*dict, "Right", cell.Right);
            cell.Bottom = GetIntValue(*dict, "Bottom", cell.Bottom);
        }
        cell.Alias = CopyStringValue(*dict, "Alias");
        const auto entries = dict->find("Actions");
        const PlistArray* stored = entries == dict->end() ? nullptr : entries->second.asArray();
        if (!stored) continue;
        // With constructed 0, an empty stored array leaves the present actions alone; otherwise
        // the stored list replaces them.
        if (constructed != 0 || !stored->empty()) cell.actions.clear();
        for (const sx::PropertyValue& entry : *stored) {
            const PlistDictionary* actionDict = entry.asDictionary();
            // A skipped entry moves the later actions up by one number, which matters to a Verb
            // that selects among them.
            if (!actionDict) continue;
            auto action = CreateAction(GetIntValue(*actionDict, "Type", 0));
            action->Load(*actionDict);
            cell.actions.push_back(std::move(action));
        }
    }
}
