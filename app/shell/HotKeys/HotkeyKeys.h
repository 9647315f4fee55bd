#pragma once
// One reading of key events for the hot-key watcher and the hot-key editor,
// so that every combination the editor stores can be pressed again.
//
// Stored key lists keep the form the preferences have always had: modifier
// glyphs ("⌘" Ctrl, "⌃" Meta, "⌥" Alt, "⇧" Shift), "Function" for a key of
// the function group, a key's unshifted character in lower case, or the
// decimal text of a key code for the function group (F1-F12, Ins, Del, Home,
// End, PageUp, PageDown: "96" is F5) and for Backspace ("51").
//
// The number row always gives its digit, whatever shift and the keyboard
// layout make of it; it is read from the X11 key code (10 to 19) and, when an
// event carries none (synthesized events), from Qt's key. Other punctuation
// of the main block is read from the X11 key code as the US layout prints
// it, so shift does not change it either; letters follow the layout.
//
// Linux has no function-key modifier: a key of the function group is told by
// its key alone. The watcher therefore never holds "Function", and matching
// leaves "Function" out of the stored lists: a list the editor stored as
// [⌥, "Function", "109"] and a board key stored as [⇧, "96"] are both pressed
// as the keys they name.
//
// Matching compares sets: a stored list matches when it holds as many
// entries as keys are held (after "Function" is left out) and every entry is
// held. Ids are tried in ascending order; the first match wins.
//
// Pure functions; main thread or any thread.

#include <Qt>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QKeyEvent;

namespace sx::hotkeys {

using KeyList = std::vector<std::string>;
using HeldKeys = std::set<std::string>;

inline constexpr std::string_view kFunction = "Function";

// What one key contributes to the held keys.
struct TranslatedKey {
    enum class Kind {
        Unknown,   // a key with no stored form: the caller decides what to say
        Modifier,  // Ctrl, Alt, Shift or Meta itself: text is its glyph
        Value,     // a character key: text is its lower-case character
        Code,      // a key of the function group, or Backspace: text is its code
        Escape,
        Return,
    };
    Kind kind = Kind::Unknown;
    std::string text;

    bool operator==(const TranslatedKey&) const = default;
};

// The key from its parts: Qt's key and the X11 key code (0 when unknown).
TranslatedKey translateKey(int qtKey, uint32_t nativeScanCode);
TranslatedKey translateKeyEvent(const QKeyEvent& event);

// Keys without a stored form are worth one log line each: a key held down
// repeats, and a line per press would bury everything else. Keys are told
// apart by their X11 key code, or by Qt's key when an event carries none.
class UnknownKeyLog {
public:
    // Logs the key the first time it is seen; true when it logged.
    bool note(int qtKey, uint32_t nativeScanCode);
    bool note(const QKeyEvent& event);

private:
    std::set<std::pair<int, uint32_t>> seen_;
};

// The glyphs of the held modifiers, in the order Ctrl, Alt, Shift, Meta.
KeyList modifierGlyphs(Qt::KeyboardModifiers modifiers);

// The glyphs held after a key event: the event's modifiers, corrected by the
// modifier key the event itself presses or releases (X11 reports the state
// from before the event).
KeyList modifierGlyphsAfter(const QKeyEvent& event);

// The digit of a number-row X11 key code (10 to 19), empty for any other.
std::string numberRowDigit(uint32_t nativeScanCode);

// The stored code of a key of the function group, 0 when the key has none.
uint64_t functionGroupCode(int qtKey);

// The code of "F1" to "F12" or "Del"; nullopt for any other text.
std::optional<uint64_t> keyCodeForFunctionKey(std::string_view name);

// Whether a stored list, "Function" left out, is exactly the held keys.
bool listMatches(const KeyList& stored, const HeldKeys& held);

// The stored list of an id; nullopt when none is stored.
using HotkeyLookup = std::function<std::optional<KeyList>(uint64_t id)>;

// The first tool hot key (100001 to 100036) matching the held keys, or 0.
uint64_t matchToolHotkey(const HeldKeys& held, const HotkeyLookup& lookup);
// The first board hot key (1001 to 1012) matching the held keys, or 1000.
uint64_t matchBoardHotkey(const HeldKeys& held, const HotkeyLookup& lookup);

// The lookup over PreferenceController.
HotkeyLookup preferenceLookup();

}  // namespace sx::hotkeys
