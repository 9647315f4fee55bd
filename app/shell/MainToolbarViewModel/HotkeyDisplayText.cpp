#include "app/shell/MainToolbarViewModel/HotkeyDisplayText.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "app/foundation/PreferenceController.h"

namespace sx {
namespace {

struct FunctionKeyRow {
    uint64_t code;
    const char* name;
};

constexpr FunctionKeyRow kFunctionKeys[] = {
    {122, "F1"},  {120, "F2"},   {99, "F3"},      {118, "F4"},  {96, "F5"},   {97, "F6"},
    {98, "F7"},   {100, "F8"},   {101, "F9"},     {109, "F10"}, {103, "F11"}, {111, "F12"},
    {114, "Ins"}, {115, "Home"}, {116, "PageUp"}, {117, "Del"}, {119, "End"}, {121, "PageDown"},
};

// The display order of the modifiers, whatever order the list was stored in.
struct ModifierName {
    std::string_view glyph;
    const char* name;
};
constexpr ModifierName kModifierNames[] = {
    {"\u2318", "Ctrl"}, {"\u2325", "Alt"}, {"\u21E7", "Shift"}, {"\u2303", "Meta"}};

bool isModifierGlyph(std::string_view key) {
    for (const ModifierName& m : kModifierNames) {
        if (m.glyph == key) return true;
    }
    return false;
}

// The key's own name: a function-key code when the list says so, else the
// last entry as typed, a single letter shown as printed on the key.
std::string keyName(const std::vector<std::string>& keys, bool function) {
    const std::string& last = keys.back();
    if (function) {
        uint64_t code = 0;
        const auto [end, error] = std::from_chars(last.data(), last.data() + last.size(), code);
        const bool number = error == std::errc() && end == last.data() + last.size();
        // A code without a name leaves the modifiers alone rather than show digits.
        return number && code >= 96 && code <= 122 ? functionKeyCharactersForCode(code)
                                                   : std::string();
    }
    if (isModifierGlyph(last)) return {};
    // Backspace is stored as its own code; shown as digits it would read as
    // the keys "5" and "1".
    if (last == "51") return "Backspace";
    // Board keys are stored as a bare code; a digit is never one (the number
    // row stores single digits), so only a code that names a key reads as one.
    if (last.size() > 1) {
        const std::string name = keyName(keys, true);
        if (!name.empty()) return name;
    }
    if (last.size() == 1 && last[0] >= 'a' && last[0] <= 'z') {
        return std::string(1, static_cast<char>(last[0] - 'a' + 'A'));
    }
    return last;
}

}  // namespace

std::string functionKeyCharactersForCode(uint64_t code) {
    for (const FunctionKeyRow& row : kFunctionKeys) {
        if (row.code == code) return row.name;
    }
    return {};
}

std::string valueStringForHotkeys(const std::vector<std::string>& keys) {
    if (keys.empty()) return {};
    const bool function = std::find(keys.begin(), keys.end(), "Function") != keys.end();
    std::string text;
    for (const ModifierName& m : kModifierNames) {
        if (std::find(keys.begin(), keys.end(), m.glyph) == keys.end()) continue;
        if (!text.empty()) text += '+';
        text += m.name;
    }
    const std::string key = keyName(keys, function);
    if (!key.empty()) text += text.empty() ? key : '+' + key;
    return text;
}

std::string valueStringForHotkeyDefine(uint64_t hotkeyDefine) {
    const auto keys = PreferenceController::hotkeysForKey(hotkeyDefine);
    return keys ? valueStringForHotkeys(*keys) : std::string();
}

}  // namespace sx
