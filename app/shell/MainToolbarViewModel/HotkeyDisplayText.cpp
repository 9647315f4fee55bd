#include "app/shell/MainToolbarViewModel/HotkeyDisplayText.h"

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

bool isModifierGlyph(std::string_view key) {
    return key == "⌃" || key == "⌥" || key == "⇧" || key == "⌘";
}

}  // namespace

std::string functionKeyCharactersForCode(uint64_t code) {
    for (const FunctionKeyRow& row : kFunctionKeys) {
        if (row.code == code) return row.name;
    }
    return {};
}

std::string valueStringForHotkeys(const std::vector<std::string>& keys) {
    std::string text;
    for (const std::string& key : keys) {
        if (isModifierGlyph(key)) {
            if (!text.empty()) text += ' ';
            text += key;
            continue;
        }
        if (key == "Function") {
            // The code is whatever the list ends with; a code without a name
            // leaves the modifiers alone rather than show digits.
            const std::string& last = keys.back();
            uint64_t code = 0;
            const auto [end, error] = std::from_chars(last.data(), last.data() + last.size(), code);
            if (error == std::errc() && end == last.data() + last.size() && code >= 96 &&
                code <= 122) {
                const std::string name = functionKeyCharactersForCode(code);
                if (!name.empty()) text += ' ' + name;
            }
            return text;
        }
        // Stored lists end with their key, whatever order the editor kept.
        text += ' ' + keys.back();
    }
    return text;
}

std::string valueStringForHotkeyDefine(uint64_t hotkeyDefine) {
    const auto keys = PreferenceController::hotkeysForKey(hotkeyDefine);
    return keys ? valueStringForHotkeys(*keys) : std::string();
}

}  // namespace sx
