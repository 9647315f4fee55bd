/*
 * Turns Qt key events into the text tokens that hot keys are stored in, and finds the stored list
 * that equals the tokens held. translateKey() gives the token of one key, and modifierGlyphs() and
 * modifierGlyphsAfter() give those of the modifiers; a caller gathers them into HeldKeys and
 * passes the set to one of the match functions. These walk their id range through a HotkeyLookup,
 * so matching itself does not depend on the preferences. Apart from the keys that UnknownKeyLog
 * remembers, nothing here keeps state.
 */
#include "app/shell/HotKeys/HotkeyKeys.h"

#include <QKeyEvent>
#include <QtDebug>

#include <algorithm>

#include "app/foundation/PreferenceController.h"
#include "app/foundation/PreferenceKeys.h"

namespace sx::hotkeys {
namespace {

// The codes do not follow the order of the keys (F1 is 122, F5 is 96), so they need a table. All
// lie within 96 to 122, the range by which HotkeyRecorder decides to put "Function" before a code;
// a row outside it would be stored without that entry.
struct CodeRow {
    int qtKey;
    uint64_t code;
};

// The stored codes of the function group, as the preferences have always
// kept them.
constexpr CodeRow kFunctionGroup[] = {
    {Qt::Key_F1, 122},     {Qt::Key_F2, 120},       {Qt::Key_F3, 99},      {Qt::Key_F4, 118},
    {Qt::Key_F5, 96},      {Qt::Key_F6, 97},        {Qt::Key_F7, 98},      {Qt::Key_F8, 100},
    {Qt::Key_F9, 101},     {Qt::Key_F10, 109},      {Qt::Key_F11, 103},    {Qt::Key_F12, 111},
    {Qt::Key_Insert, 114}, {Qt::Key_Home, 115},     {Qt::Key_PageUp, 116}, {Qt::Key_Delete, 117},
    {Qt::Key_End, 119},    {Qt::Key_PageDown, 121},
};

// The backslash row below has the same number, but that one is an X11 key code and yields the text
// "\", while this one is itself stored, as the text "51".
constexpr uint64_t kBackspaceCode = 51;

struct ScanRow {
    uint32_t scanCode;
    char character;
};

// The main block's punctuation as the US layout prints it unshifted.
constexpr ScanRow kPunctuation[] = {
    {20, '-'}, {21, '='},  {34, '['}, {35, ']'}, {47, ';'}, {48, '\''},
    {49, '`'}, {51, '\\'}, {59, ','}, {60, '.'}, {61, '/'},
};

constexpr uint32_t kFirstNumberRowCode = 10;  // "1"; 19 is "0"

}  // namespace

std::string numberRowDigit(uint32_t nativeScanCode) {
    if (nativeScanCode < kFirstNumberRowCode || nativeScanCode > kFirstNumberRowCode + 9) return {};
    // The remainder puts 0 after 9: key code 10 gives 1 % 10, "1", and key code 19 gives 10 % 10,
    // "0".
    return std::string(1, static_cast<char>('0' + (nativeScanCode - kFirstNumberRowCode + 1) % 10));
}

uint64_t functionGroupCode(int qtKey) {
    for (const CodeRow& row : kFunctionGroup) {
        if (row.qtKey == qtKey) return row.code;
    }
    // No row has the code 0, so translateKey() can test the result as a condition.
    return 0;
}

std::optional<uint64_t> keyCodeForFunctionKey(std::string_view name) {
    if (name == "Del") return functionGroupCode(Qt::Key_Delete);
    // Two or three characters leave one or two digits, so the number below cannot overflow.
    if (name.size() < 2 || name.size() > 3 || name[0] != 'F') return std::nullopt;
    int number = 0;
    for (char c : name.substr(1)) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    // The leading zero is refused apart from the range, as "F01" would otherwise pass as 1; "F10"
    // passes because its first digit is 1.
    if (number < 1 || number > 12 || name[1] == '0') return std::nullopt;
    // Qt numbers its function keys consecutively: "F5" becomes Qt::Key_F1 + 4, which the table
    // maps to 96.
    return functionGroupCode(Qt::Key_F1 + number - 1);
}

// The order of the tests decides which reading wins. The number row comes before Qt's character,
// so Shift+1 with key code 10 is "1" and not "!". Letters come before the punctuation table, so a
// layout with S at key code 47 gives "s" and not ";".
TranslatedKey translateKey(int qtKey, uint32_t nativeScanCode) {
    using K = TranslatedKey::Kind;
    switch (qtKey) {
        case Qt::Key_Escape:
            return {K::Escape, {}};
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return {K::Return, {}};
        case Qt::Key_Control:
            return {K::Modifier, preference_keys::kCommandGlyph};
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
            return {K::Modifier, preference_keys::kOptionGlyph};
        case Qt::Key_Shift:
            return {K::Modifier, preference_keys::kShiftGlyph};
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
            return {K::Modifier, preference_keys::kControlGlyph};
        case Qt::Key_Backspace:
            return {K::Code, std::to_string(kBackspaceCode)};
        default:
            break;
    }
    if (const uint64_t code = functionGroupCode(qtKey)) return {K::Code, std::to_string(code)};
    if (std::string digit = numberRowDigit(nativeScanCode); !digit.empty()) {
        return {K::Value, digit};
    }
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
        return {K::Value, std::string(1, static_cast<char>('a' + (qtKey - Qt::Key_A)))};
    }
    for (const ScanRow& row : kPunctuation) {
        if (row.scanCode == nativeScanCode) return {K::Value, std::string(1, row.character)};
    }
    // Without a key code (synthesized events) Qt's key is all there is.
    if (qtKey >= Qt::Key_Space && qtKey <= Qt::Key_AsciiTilde) {
        // The letters have returned above, so no upper-case character gets here, and the range
        // fits a char.
        return {K::Value, std::string(1, static_cast<char>(qtKey))};
    }
    return {};
}

TranslatedKey translateKeyEvent(const QKeyEvent& event) {
    return translateKey(event.key(), event.nativeScanCode());
}

bool UnknownKeyLog::note(int qtKey, uint32_t nativeScanCode) {
    // The unused half of the pair is 0, so a key known by its key code and one known by Qt's key
    // do not mix.
    const std::pair<int, uint32_t> key =
        nativeScanCode != 0 ? std::pair<int, uint32_t>{0, nativeScanCode} : std::pair{qtKey, 0u};
    if (!seen_.insert(key).second) return false;
    qWarning("Hot keys: key 0x%x (key code %u) has no stored form; it can be in no hot key", qtKey,
             nativeScanCode);
    return true;
}

bool UnknownKeyLog::note(const QKeyEvent& event) {
    return note(event.key(), event.nativeScanCode());
}

KeyList modifierGlyphs(Qt::KeyboardModifiers modifiers) {
    KeyList glyphs;
    if (modifiers & Qt::ControlModifier) glyphs.emplace_back(preference_keys::kCommandGlyph);
    if (modifiers & Qt::AltModifier) glyphs.emplace_back(preference_keys::kOptionGlyph);
    if (modifiers & Qt::ShiftModifier) glyphs.emplace_back(preference_keys::kShiftGlyph);
    if (modifiers & Qt::MetaModifier) glyphs.emplace_back(preference_keys::kControlGlyph);
    return glyphs;
}

KeyList modifierGlyphsAfter(const QKeyEvent& event) {
    Qt::KeyboardModifiers modifiers = event.modifiers();
    Qt::KeyboardModifier own = Qt::NoModifier;
    switch (event.key()) {
        case Qt::Key_Control:
            own = Qt::ControlModifier;
            break;
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
            own = Qt::AltModifier;
            break;
        case Qt::Key_Shift:
            own = Qt::ShiftModifier;
            break;
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
            own = Qt::MetaModifier;
            break;
        default:
            break;
    }
    if (own != Qt::NoModifier) {
        // With Shift held, pressing Ctrl arrives with Shift alone in the state; setting the flag
        // gives [⌘, ⇧]. The release of Ctrl still reports it, and clearing the flag leaves [⇧].
        modifiers.setFlag(own, event.type() == QEvent::KeyPress);
    }
    return modifierGlyphs(modifiers);
}

bool listMatches(const KeyList& stored, const HeldKeys& held) {
    const auto count = static_cast<size_t>(std::count_if(
        stored.begin(), stored.end(), [](const std::string& k) { return k != kFunction; }));
    // Without the test for 0, a cleared hot key would match whenever nothing is held. The size
    // test refuses extra keys: [⌥, "Function", "109"] counts 2 and does not match when ⇧ is held
    // too.
    if (count == 0 || count != held.size()) return false;
    return std::all_of(stored.begin(), stored.end(),
                       [&](const std::string& k) { return k == kFunction || held.contains(k); });
}

uint64_t matchToolHotkey(const HeldKeys& held, const HotkeyLookup& lookup) {
    for (uint64_t id = 100001; id <= 100036; ++id) {
        const auto stored = lookup(id);
        if (stored && listMatches(*stored, held)) return id;
    }
    return 0;
}

uint64_t matchBoardHotkey(const HeldKeys& held, const HotkeyLookup& lookup) {
    for (uint64_t id = 1001; id <= 1012; ++id) {
        const auto stored = lookup(id);
        if (stored && listMatches(*stored, held)) return id;
    }
    // "No match" is 1000 here, not 0 as for the tool hot keys, so callers must not test this
    // result as a condition.
    return 1000;
}

HotkeyLookup preferenceLookup() {
    return [](uint64_t id) { return PreferenceController::hotkeysForKey(id); };
}

}  // namespace sx::hotkeys
