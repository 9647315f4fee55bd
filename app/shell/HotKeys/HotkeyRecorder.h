#pragma once
// Records one key combination for the hot-key editor, reading keys through
// the watcher's translator (HotkeyKeys), so that every combination it
// completes is one the watcher matches when the same keys are pressed.
//
// Rules:
// - A press adds the key, a release takes it away; modifier keys rebuild the
//   held glyphs from the event. Auto-repeat releases are not releases.
// - Return and Escape are not recorded: they stay the dialog's keys.
// - A key without a stored form is ignored and logged once per key.
// - The combination is complete when exactly one key other than a modifier
//   is held together with at least one modifier. A lone key is refused
//   because typing it anywhere in the program would run the hot key.
// - The completed list holds the glyphs in the order Ctrl, Alt, Shift,
//   Meta, then the key: a key of the function group as "Function" and its
//   code (Alt+F10 is [⌥, "Function", "109"]), any other key as the
//   translator gives it (Backspace as "51").
//
// Main thread or any thread; it only reads the events given to it.

#include <QKeyEvent>

#include <optional>

#include "app/shell/HotKeys/HotkeyKeys.h"

namespace sx {

class HotkeyRecorder {
public:
    enum class Step {
        NotRecorded,  // Return, Escape or a key without a stored form
        Held,         // the held keys changed, no combination yet
        Complete,     // combination() holds the list
    };

    Step keyEvent(const QKeyEvent& event);
    // The list of the last completed combination; none before one.
    const std::optional<hotkeys::KeyList>& combination() const { return combination_; }
    // Forgets the held keys (the combination stays).
    void reset();

    const hotkeys::HeldKeys& values() const { return values_; }
    const hotkeys::HeldKeys& flags() const { return flags_; }

    // The list stored for one key with modifiers (their glyphs).
    static hotkeys::KeyList listFor(const hotkeys::KeyList& glyphs, const std::string& key);

private:
    hotkeys::HeldKeys values_;
    hotkeys::HeldKeys flags_;
    std::optional<hotkeys::KeyList> combination_;
    hotkeys::UnknownKeyLog unknownKeys_;
};

}  // namespace sx
