// The hot-key settings of PreferenceController: each hot key's key list under
// the decimal text of its number, the defaults of the tool hot keys and the
// board hot keys rewritten at every launch.
#include "app/foundation/PreferenceController.h"

#include <map>
#include <utility>

#include "app/foundation/PreferenceKeys.h"

namespace sx {

using namespace preference_keys;

namespace {

using HotkeyKeys = PreferenceController::HotkeyKeys;

std::string hotkeyKey(uint64_t hotkey) {
    return std::to_string(hotkey);
}

PropertyValue::Array toArray(const HotkeyKeys& keys) {
    return PropertyValue::Array(keys.begin(), keys.end());
}

HotkeyKeys keys(std::initializer_list<const char*> texts) {
    return HotkeyKeys(texts.begin(), texts.end());
}

// Tool hot-key defaults, by number. 100008 is not used; 100009 and 100010
// (small and medium eraser) have none and are cleared at every launch.
const std::map<uint64_t, HotkeyKeys>& toolHotkeyDefaults() {
    const char* const ctrl = kControlGlyph;
    const char* const opt = kOptionGlyph;
    const char* const shift = kShiftGlyph;
    const char* const cmd = kCommandGlyph;
    static const std::map<uint64_t, HotkeyKeys> defaults = {
        {100001, keys({opt, "0"})},         {100002, keys({opt, "1"})},
        {100003, keys({ctrl, shift, "a"})}, {100004, keys({ctrl, shift, "b"})},
        {100005, keys({ctrl, shift, "c"})}, {100006, keys({ctrl, shift, "d"})},
        {100007, keys({ctrl, shift, "e"})}, {100011, keys({ctrl, shift, "l"})},
        {100012, keys({opt, "2"})},         {100013, keys({opt, "3"})},
        {100014, keys({opt, "4"})},         {100015, keys({opt, "5"})},
        {100016, keys({opt, "6"})},         {100017, keys({opt, "t"})},
        {100018, keys({opt, "d"})},         {100019, keys({cmd, "z"})},
        {100020, keys({ctrl, shift, "w"})}, {100021, keys({ctrl, shift, "x"})},
        {100022, keys({ctrl, shift, "q"})}, {100023, keys({opt, "p"})},
        {100024, keys({opt, "s"})},         {100025, keys({opt, "m"})},
        {100026, keys({opt, "r"})},         {100027, keys({opt, shift, "p"})},
        {100028, keys({opt, shift, "r"})},  {100029, keys({ctrl, shift, "1"})},
        {100030, keys({ctrl, shift, "2"})}, {100031, keys({ctrl, shift, "3"})},
        {100032, keys({ctrl, shift, "4"})}, {100033, keys({ctrl, shift, "5"})},
        {100035, keys({ctrl, shift, "y"})}, {100036, keys({ctrl, shift, "m"})},
    };
    return defaults;
}

constexpr uint64_t kSettingsHotkey = 100034;  // no default key
constexpr uint64_t kEraserSmallHotkey = 100009;
constexpr uint64_t kEraserMediumHotkey = 100010;

// The orders in which a launch registers and a reset writes the tool hot keys:
// not by number, but as the program has always gone through them.
constexpr uint64_t kRegisterOrder[] = {
    100001, 100002, 100003, 100004, 100005, 100006, 100007, 100011, 100012, 100013, 100014,
    100015, 100016, 100017, 100018, 100019, 100020, 100021, 100022, 100035, 100036, 100023,
    100024, 100025, 100027, 100028, 100026, 100029, 100030, 100031, 100032, 100033};
constexpr uint64_t kResetOrder[] = {100001, 100002, 100003, 100004, 100005, 100006, 100007, 100011,
                                    100012, 100013, 100014, 100015, 100016, 100017, 100018, 100019,
                                    100020, 100021, 100022, 100036, 100035, 100023, 100024, 100025,
                                    100026, 100027, 100028, 100029, 100030, 100031, 100032, 100033};

// Board hot keys: shift plus a function key, stored as its key code. In the
// order they are written: F1 to F6, F7, F8, F9 to F12.
constexpr std::pair<uint64_t, const char*> kBoardHotkeys[] = {
    {1001, "122"}, {1002, "120"}, {1003, "99"},  {1004, "118"}, {1005, "96"},  {1006, "97"},
    {1011, "98"},  {1012, "100"}, {1007, "101"}, {1008, "109"}, {1009, "103"}, {1010, "111"}};

}  // namespace

void PreferenceController::setDefaultHotkeys() {
    const auto& defaults = toolHotkeyDefaults();
    for (uint64_t hotkey : kRegisterOrder) {
        setDefaultArrayValue(toArray(defaults.at(hotkey)), hotkeyKey(hotkey));
    }
    setDefaultArrayValue(PropertyValue::Array{}, hotkeyKey(kSettingsHotkey));
    for (uint64_t hotkey : {kEraserMediumHotkey, kEraserSmallHotkey}) {
        setDefaultArrayValue(PropertyValue::Array{}, hotkeyKey(hotkey));
        setHotkeys(HotkeyKeys{}, hotkey);
    }
    setEraserSize(2);
}

void PreferenceController::setDefaultBoardHokkey() {
    for (const auto& [hotkey, keyCode] : kBoardHotkeys) {
        setHotkeys(keys({kShiftGlyph, keyCode}), hotkey);
    }
}

bool PreferenceController::resetHotkeys() {
    const auto& defaults = toolHotkeyDefaults();
    bool saved = true;
    for (uint64_t hotkey : kResetOrder) saved = setHotkeys(defaults.at(hotkey), hotkey) && saved;
    return setHotkeys(HotkeyKeys{}, kSettingsHotkey) && saved;
}

bool PreferenceController::setHotkeys(const std::optional<HotkeyKeys>& keys, uint64_t hotkey) {
    return !keys || setArrayValue(toArray(*keys), hotkeyKey(hotkey));
}

std::optional<PreferenceController::HotkeyKeys> PreferenceController::hotkeysForKey(
    uint64_t hotkey) {
    auto array = arrayValueWithKey(hotkeyKey(hotkey));
    if (!array) return std::nullopt;
    // Dropping an entry of the wrong kind would leave a list that fires on
    // fewer keys than the user chose; a damaged list counts as no list.
    HotkeyKeys out;
    out.reserve(array->size());
    for (const auto& entry : *array) {
        const std::string* text = entry.asString();
        if (!text) return std::nullopt;
        out.push_back(*text);
    }
    return out;
}

std::optional<PreferenceController::HotkeyKeys> PreferenceController::defaultBoardHotkeysForKey(
    uint64_t hotkey) {
    return hotkeysForKey(hotkey);
}

}  // namespace sx
