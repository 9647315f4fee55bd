#pragma once
// What each hot key does, as data: the watcher's handler turns a command into
// toolbar clicks (MainToolbarCommands::onClickButtonTag) and board requests.
//
// "On the main bar" means toolbar type 3. Commands that depend on the bar
// (show/hide, board choices, cloud board, back to the main bar) name the
// question and both answers' tags; the handler asks the bar.
//
// Tool hot keys 100004 to 100007 (highlighter, marker, brush, chalk), 100008
// and 100010 (medium eraser) have no command: pressing them matches but does
// nothing, and the watcher goes on as if no command applied (Delete may still
// remove the selected object).

#include <cstdint>

namespace sx::hotkeys {

struct HotkeyCommand {
    enum class Kind {
        None,
        Tag,                // onClickButtonTag(tag)
        ShowOrHideToolbar,  // tag 1 when the bar has a hide button, else tag 2
        Pen,                // on the main bar tag 31 first; then tag 4
        SmallEraser,        // eraser size 0, eraser button (5) clicked
        Eraser,             // eraser size 2, eraser button (5) clicked
        Shape,              // on the main bar tag 31 first; insert shape `value`
        Text,               // on the main bar tag 31 first; then tag 7
        Board,              // with a board button: board kind `value`; else leave the board
        PauseOrContinueRecording,
        StartOrStopRecording,
        PenSize,        // pen size `value`, pen-size button (8) refreshed
        PenColour,      // pen colour `value`, colour button (19) refreshed
        CloudBoard,     // unless on the main bar tag 33 first; then the cloud board
        BackToMainBar,  // nothing while the cloud-board room shows; else tag 33
    };
    Kind kind = Kind::None;
    uint64_t value = 0;

    bool operator==(const HotkeyCommand&) const = default;
};

// The command of a tool hot key (100001 to 100036) or a board hot key (1001
// to 1012); Kind::None for an id without one.
HotkeyCommand commandForHotkey(uint64_t id);

}  // namespace sx::hotkeys
