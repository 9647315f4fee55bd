#pragma once
// The text a stored hot-key list shows in tooltips and menus: its modifier
// glyphs, then its key, separated by blanks ("⌥ 1", "⇧ F5"); a key that is
// not a modifier always takes a blank before it, so a list without modifiers
// reads " a". Only what the
// toolbar's tooltips need lives here; the hot-key monitor and the editor
// bring the rest of the key tables.
//
// A list that holds "Function" shows its last entry as a function-key code:
// a code from 96 to 122 with a name shows that name, any other code shows
// nothing after the modifiers. Any other key shows the list's last entry. An
// empty or missing list shows the empty text.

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
