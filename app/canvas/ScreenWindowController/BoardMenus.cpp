/*
 * Builds the board's menus as plain rows and works out the numbers behind two of their controls.
 * For the context menu, static RowSpec entries pass through row() and rows(), which add the
 * localized title, key text and icon state, and boardContextMenuRows joins the groups with
 * separators according to the context. The object menu takes its enabled states from the caller's
 * callback, while candidateIndexForAction computes where a layer would land. No state is kept
 * here, so the same inputs, language and tool tables give the same rows.
 */
#include "app/canvas/ScreenWindowController/BoardMenus.h"

#include <cmath>

#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/SXToolController/SXToolController.h"

namespace sx {

namespace {

constexpr uint64_t kNoHotkey = 0;

struct RowSpec {
    const char* titleKey;
    const char* icon;  // without its state; null: none
    uint64_t hotkey;   // kNoHotkey: none
    BoardMenuCommand command;
};

// Turns one entry into a row that can be chosen. The icon gets its state here, so "ic_menu_pen"
// becomes "ic_menu_pen-Normal". The source is tested before the call because calling an empty
// std::function throws; without a source the key text stays empty.
BoardMenuRow row(const RowSpec& spec, const HotkeyTextSource& hotkeyText) {
    BoardMenuRow r;
    r.title = localized(spec.titleKey);
    if (spec.hotkey != kNoHotkey && hotkeyText) r.keyText = hotkeyText(spec.hotkey);
    if (spec.icon) r.imageName = std::string(spec.icon) + "-Normal";
    r.choice = BoardMenuChoice{spec.command, 0};
    return r;
}

std::vector<BoardMenuRow> rows(std::initializer_list<RowSpec> specs,
                               const HotkeyTextSource& hotkeyText) {
    std::vector<BoardMenuRow> out;
    for (const RowSpec& spec : specs) out.push_back(row(spec, hotkeyText));
    return out;
}

// A row that only opens its submenu.
BoardMenuRow submenuRow(const char* titleKey, std::vector<BoardMenuRow> submenu) {
    BoardMenuRow r;
    r.title = localized(titleKey);
    r.submenu = std::move(submenu);
    return r;
}

// Keeps the order of the indexes given. The choice carries the index itself, not the row's
// position, so skipped colours do not shift the meaning of the rows after them.
std::vector<BoardMenuRow> recentColorRows(const std::vector<uint64_t>& colors) {
    std::vector<BoardMenuRow> out;
    const SXToolController& tools = SXToolController::sharedInstance();
    for (uint64_t index : colors) {
        // Colours without a name (the highlighter's) have no row: the
        // toolbar could not show which one was chosen.
        const auto title = tools.titleForPenColor(index);
        if (!title) continue;
        BoardMenuRow r;
        r.title = *title;
        r.swatch = tools.colorForPenColor(index);
        r.choice = BoardMenuChoice{BoardMenuCommand::PenColor, index};
        out.push_back(std::move(r));
    }
    return out;
}

// Gives one row in each case: on board types 2, 3 and 4 a row that closes that board, on any other
// value a row that opens the submenu of three boards. The closing rows carry neither a key text
// nor an icon.
BoardMenuRow boardRow(uint64_t boardType, const HotkeyTextSource& hotkeyText) {
    using C = BoardMenuCommand;
    const auto closing = [](const char* key, C command) {
        BoardMenuRow r;
        r.title = localized(key);
        r.choice = BoardMenuChoice{command, 0};
        return r;
    };
    switch (boardType) {
        case 2:
            return closing("MLS_CloseWhiteBoard", C::CloseWhiteBoard);
        case 3:
            return closing("MLS_CloseBlackBoard", C::CloseBlackBoard);
        case 4:
            return closing("MLS_CloseWhiteBoardForDiscuss", C::CloseDiscussionBoard);
        default:
            return submenuRow(
                "MLS_WhiteBoardMode",
                rows({{"MLS_WhiteBoard", "ic_menu_board-white", 100020, C::WhiteBoard},
                      {"MLS_BlackBoard", "ic_menu_board-black", 100021, C::BlackBoard},
                      {"MLS_WhiteBoardForDiscuss", "ic_menu_board-problem-solving", 100022,
                       C::DiscussionBoard}},
                     hotkeyText));
    }
}

}  // namespace

std::vector<BoardMenuRow> boardContextMenuRows(const BoardMenuContext& context,
                                               const HotkeyTextSource& hotkeyText) {
    using C = BoardMenuCommand;
    std::vector<BoardMenuRow> out;
    // Appends a group of rows to the menu; calls to it and to out.push_back set the order on
    // screen.
    const auto add = [&](std::initializer_list<RowSpec> specs) {
        for (BoardMenuRow& r : rows(specs, hotkeyText)) out.push_back(std::move(r));
    };

    add({{"MLS_BackToMainToolbar", "ic_menu_back", 100036, C::BackToMainToolbar},
         {"MLS_HideToolbar", "ic_menu_show", 100001, C::HideToolbar},
         {"MLS_EnableCursor", "ic_menu_cusor", 100002, C::EnableCursor}});
    out.push_back(BoardMenuRow::makeSeparator());

    add({{"MLS_EnablePencil", "ic_menu_pen", 100003, C::EnablePencil}});
    out.push_back(submenuRow(
        "MLS_PenSize", rows({{"MLS_PenVeryThin", "ic_menu_strokes01", 100029, C::PenVeryThin},
                             {"MLS_PenThin", "ic_menu_strokes02", 100030, C::PenThin},
                             {"MLS_PenNormal", "ic_menu_strokes03", 100031, C::PenNormal},
                             {"MLS_PenThick", "ic_menu_strokes04", 100032, C::PenThick},
                             {"MLS_PenVeryThick", "ic_menu_strokes05", 100033, C::PenVeryThick}},
                            hotkeyText)));
    out.push_back(submenuRow("MLS_RecentColor", recentColorRows(context.recentColors)));
    add({{"MLS_Eraser", "ic_menu_eraserLarge", kNoHotkey, C::Eraser}});
    out.push_back(BoardMenuRow::makeSeparator());

    add({{"MLS_Line", "ic_menu_line", 100012, C::Line},
         {"MLS_Circle", "ic_menu_circle", 100013, C::Circle},
         {"MLS_Rectangle", "ic_menu_rectangle", 100014, C::Rectangle},
         {"MLS_Arrow", "ic_menu_arrow", 100015, C::Arrow},
         {"MLS_DoubleArrow", "ic_menu_doubleArrow", 100016, C::DoubleArrow},
         {"MLS_TextRectangle", "ic_menu_text-vertical", 100017, C::TextRectangle}});
    out.push_back(BoardMenuRow::makeSeparator());

    add({{"MLS_ClearScreen", "ic_menu_clear", 100018, C::ClearScreen},
         {"MLS_Undo", "ic_menu_undo", 100019, C::Undo}});
    // back() is the Undo row only because Undo ends the group just added. A row placed after it
    // would take the enabled state in its stead.
    out.back().enabled = context.canUndo;
    out.push_back(boardRow(context.nowUseBoardType, hotkeyText));
    add({{"MLS_CloudBoard", "ic_menu_cloud-board", 100035, C::CloudBoard},
         {"MLS_Lazer", "ic_menu_laser-pen", 100023, C::Lazer},
         {"MLS_Screenshots", "ic_menu_screenshot", 100024, C::Screenshots},
         {"MLS_Magnifier", "ic_menu_zoom", 100025, C::Magnifier},
         {"MLS_ScreenRecordSetting", "ic_menu_REC", 100026, C::ScreenRecordSetting}});
    // While the settings window is open it starts the recording, so the
    // pause row would act on nothing.
    const bool recordingRuns = context.videoRecording || context.videoRecordingPaused;
    // With the settings window open only the start-or-stop row appears; with it closed and a
    // recording running or paused both rows appear; otherwise neither does.
    if (context.recordSettingsWindowOpen || recordingRuns) {
        add({{"MLS_StartOrStopRecording", nullptr, 100028, C::StartOrStopRecording}});
    }
    if (!context.recordSettingsWindowOpen && recordingRuns) {
        add({{"MLS_PauseOrResumeRecording", nullptr, 100027, C::PauseOrResumeRecording}});
    }
    out.push_back(BoardMenuRow::makeSeparator());

    add({{"MLS_Settings", "ic_menu_setting", 100034, C::Settings}});
    return out;
}

std::vector<ObjectMenuRow> objectMenuRows(DrawingObjectType type,
                                          const std::function<bool(ObjectMenuAction)>& moves) {
    using A = ObjectMenuAction;
    // The parent row has no action, since choosing it only opens the four rows below.
    ObjectMenuRow reorder{localized("MLS_ReOrder"), std::nullopt, true, {}};
    for (const auto& [key, action] : {std::pair{"MLS_MoveToTop", A::MoveToTop},
                                      std::pair{"MLS_MoveUpOneLevel", A::MoveUpOneLevel},
                                      std::pair{"MLS_MoveDownOneLevel", A::MoveDownOneLevel},
                                      std::pair{"MLS_MoveToBottom", A::MoveToBottom}}) {
        // Without a callback nothing can tell whether the object would move, so all four rows are
        // disabled.
        reorder.submenu.push_back({localized(key), action, moves && moves(action), {}});
    }
    std::vector<ObjectMenuRow> out;
    // A board picture belongs to the board: it can be re-ordered, not deleted.
    if (type != DrawingObjectType::BoardImage) {
        out.push_back({localized("MLS_Delete"), A::Delete, true, {}});
    }
    out.push_back(std::move(reorder));
    return out;
}

// Works on indexes alone and moves nothing; a result equal to the index means the row has no
// effect. Take the bands Other, Other, NoteInk, NoteInk, Ink at indexes 0 to 4: moved to the top,
// layer 0 goes to 1 and layer 2 goes to 3; moved to the bottom, layer 3 goes to 2.
uint64_t candidateIndexForAction(ObjectMenuAction action, const std::vector<LayerBand>& bands,
                                 uint64_t index) {
    const uint64_t n = bands.size();
    // Also covers an empty list, so the code below can rely on n being at least 1 and on n - 1 not
    // wrapping.
    if (index >= n) return index;
    const uint64_t i = index;
    const auto band = [&](uint64_t j) { return bands[j]; };
    const auto topBand = [&](uint64_t j) { return band(j) != LayerBand::Other; };

    if (band(i) == LayerBand::NoteInk) {
        switch (action) {
            case ObjectMenuAction::MoveToTop:
                // An ink layer at the very top keeps its place: with five layers and ink at 4 the
                // target is 3, without ink it is 4.
                return band(n - 1) == LayerBand::Ink && n >= 2 ? n - 2 : n - 1;
            case ObjectMenuAction::MoveToBottom: {
                // Down through the band only: below the first other object.
                uint64_t lowestNoteInk = i;
                // The test comes before the decrement, so the unsigned counter visits i - 1 down
                // to 0 and the body never sees a wrapped value. Ink layers met on the way are
                // stepped over without becoming the target.
                for (uint64_t j = i; j-- > 0;) {
                    if (band(j) == LayerBand::Other) return j + 1;
                    if (band(j) == LayerBand::NoteInk) lowestNoteInk = j;
                }
                return lowestNoteInk;
            }
            case ObjectMenuAction::MoveUpOneLevel:
                // The end of the list is tested first, which keeps band(i + 1) inside the vector.
                return i + 1 >= n || band(i + 1) == LayerBand::Ink ? i : i + 1;
            case ObjectMenuAction::MoveDownOneLevel:
                // Only a swap with other note ink is allowed: in the example above layer 3 goes to
                // 2, and layer 2 stays because an Other layer lies below it.
                return i > 0 && band(i - 1) == LayerBand::NoteInk ? i - 1 : i;
            case ObjectMenuAction::Delete:
                return i;
        }
        return i;
    }

    switch (action) {
        case ObjectMenuAction::MoveToTop:
            // Looks from the top down to i itself for the highest layer that is neither ink nor
            // note ink. An Other layer therefore finds at least its own index, and an ink layer
            // with nothing else above it stays where it is.
            for (uint64_t j = n; j-- > i;) {
                if (!topBand(j)) return j;
            }
            return i;
        case ObjectMenuAction::MoveToBottom:
            return 0;
        case ObjectMenuAction::MoveUpOneLevel:
            // The level above is refused when it holds ink or note ink, so layer 1 in the example
            // stays at 1.
            return i + 1 >= n || topBand(i + 1) ? i : i + 1;
        case ObjectMenuAction::MoveDownOneLevel:
            return i > 0 && !topBand(i - 1) ? i - 1 : i;
        case ObjectMenuAction::Delete:
            return i;
    }
    return i;
}

// Works in half points: 2.3 doubles to 4.6, rounds up to 5 and gives 2.5. The range is applied
// after rounding, so 0.1 gives 0.5 and 12 gives 10.
double noteInkPenSizeForSliderValue(double value) {
    // NaN would pass both range tests below unchanged, so it is caught first; either infinity also
    // ends at the minimum.
    if (!std::isfinite(value)) return kPenSizeSliderMinimum;
    // A value a hair above a half point is that half point: the slider's
    // steps are not exact in binary.
    const double halves = std::ceil(value * 2 - 1e-9);
    const double width = halves / 2;
    if (width < kPenSizeSliderMinimum) return kPenSizeSliderMinimum;
    if (width > kPenSizeSliderMaximum) return kPenSizeSliderMaximum;
    return width;
}

}  // namespace sx
