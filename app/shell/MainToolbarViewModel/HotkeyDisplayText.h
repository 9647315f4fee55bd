#pragma once
// The text a stored hot-key list shows in tooltips and menus, in the names
// Linux users read on their keys: the modifiers in a fixed order (Ctrl, Alt,
// Shift, Meta), then the key, joined by "+" ("Alt+1", "Ctrl+Shift+F5"). The
// stored glyphs keep their stored form and are named as the key translator
// reads them: "⌘" Ctrl, "⌃" Meta, "⌥" Alt, "⇧" Shift. A letter shows in upper
// case, as it is printed on the key.
//
// A list that holds "Function" shows its last entry as a function-key code:
// a code from 96 to 122 with a name shows that name, any other code shows
// only the modifiers. A list without "Function" shows its last entry as the
// key, or, when that entry is a named function-key code (the board keys are
// stored so), its name; Backspace, stored as "51", shows as "Backspace". An empty or missing list
// shows the empty text.

#include <cstdint>
#include <string>
#include <vector>

namespace sx {

// The name of a function-key code ("F5" for 96, "Del" for 117); empty for a
// code from 96 to 122 without a name and for any code outside that range.
std::string functionKeyCharactersForCode(uint64_t code);

// The display text of a key list.
std::string valueStringForHotkeys(const std::vector<std::string>& keys);

// The display text of the list stored for the hot key (PreferenceController).
std::string valueStringForHotkeyDefine(uint64_t hotkeyDefine);

}  // namespace sx
