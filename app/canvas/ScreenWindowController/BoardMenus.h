#pragma once
// What a board's menus hold, as plain data: the board's context menu, the
// object menu of the selected object, the re-order targets of the object
// menu and the width the note-ink slider stands for. The view model turns
// the rows into pop-up menus; nothing here touches a widget, so every rule
// can be checked without a screen.
//
// Rules:
// - A row that can be chosen carries what it does (a BoardMenuChoice, an
//   ObjectMenuAction). Titles are only shown: a localized title can contain
//   another row's title ("Very Thick" holds "Thick"), so it never names one.
// - A row that opens a submenu carries no choice of its own.
// - Hot-key texts come from the source handed in, so the rows follow the
//   keys the user stored; an empty text means the row shows no key.
// - Z-order bands: ink and note ink sit at the top of a page. Another object
//   never moves past ink or note ink, and note ink never moves above ink.

#include <QColor>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/canvas/DrawingObjectType.h"
#include "app/canvas/ScreenWindowController/BoardMenuCommand.h"

namespace sx {

// One row of the board's context menu.
struct BoardMenuRow {
    bool separator = false;
    std::string title;                      // localized
    std::string keyText;                    // the hot key's text; empty: none shown
    std::string imageName;                  // with its "-Normal" state; empty: no named image
    std::optional<QColor> swatch;           // recent-colour rows show their colour
    std::optional<BoardMenuChoice> choice;  // none: a separator or a submenu's row
    bool enabled = true;
    std::vector<BoardMenuRow> submenu;

    static BoardMenuRow makeSeparator() {
        BoardMenuRow row;
        row.separator = true;
        return row;
    }
};

// What the context menu depends on besides the hot keys.
struct BoardMenuContext {
    uint64_t nowUseBoardType = 1;  // 2 whiteboard, 3 blackboard, 4 discussion board
    bool canUndo = false;
    bool recordSettingsWindowOpen = false;
    bool videoRecording = false;
    bool videoRecordingPaused = false;
    std::vector<uint64_t> recentColors;  // pen-colour indexes, most recent first
};

// The display text of a stored hot key (HotkeyDisplayText's form).
using HotkeyTextSource = std::function<std::string(uint64_t hotkeyDefine)>;

// The rows of the board's context menu: the toolbar's tools, widths, recent
// colours, shapes, board kinds and commands.
std::vector<BoardMenuRow> boardContextMenuRows(const BoardMenuContext& context,
                                               const HotkeyTextSource& hotkeyText);

// What a row of the object menu does.
enum class ObjectMenuAction { Delete, MoveToTop, MoveUpOneLevel, MoveDownOneLevel, MoveToBottom };

struct ObjectMenuRow {
    std::string title;  // localized
    std::optional<ObjectMenuAction> action;
    bool enabled = true;
    std::vector<ObjectMenuRow> submenu;
};

// The object menu: delete, then re-order with its four rows (a board
// picture gets re-order alone). A re-order row is enabled when `moves`
// answers that it would change the object's level.
std::vector<ObjectMenuRow> objectMenuRows(DrawingObjectType type,
                                          const std::function<bool(ObjectMenuAction)>& moves);

// The z-order band of a page layer.
enum class LayerBand { Other, Ink, NoteInk };

// The index the layer at `index` moves to for a re-order row, among layers
// of the given bands (index 0 lowest). The layer's own band decides which
// rules hold. The index itself when the row would not move it, for Delete
// and for an index out of range.
uint64_t candidateIndexForAction(ObjectMenuAction action, const std::vector<LayerBand>& bands,
                                 uint64_t index);

// The note-ink slider's range, and the width a released slider stands for:
// its value rounded up to the next half point, within the range.
inline constexpr double kPenSizeSliderMinimum = 0.5;
inline constexpr double kPenSizeSliderMaximum = 10;
double noteInkPenSizeForSliderValue(double value);

}  // namespace sx
