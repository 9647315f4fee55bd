#include "app/shell/HotKeys/HotkeyRecorder.h"

#include <algorithm>
#include <charconv>

#include "app/foundation/PreferenceKeys.h"

namespace sx {

using hotkeys::KeyList;
using hotkeys::TranslatedKey;

namespace {

// Codes of the function group are stored behind "Function"; Backspace's code
// stands alone, as the watcher holds it.
bool isFunctionGroupCode(const std::string& key) {
    uint64_t code = 0;
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), code);
    if (error != std::errc() || end != key.data() + key.size()) return false;
    return code >= 96 && code <= 122;
}

}  // namespace

KeyList HotkeyRecorder::listFor(const KeyList& glyphs, const std::string& key) {
    KeyList list;
    // A fixed order, so that equal combinations are stored alike.
    for (const char* glyph : {preference_keys::kCommandGlyph, preference_keys::kOptionGlyph,
                              preference_keys::kShiftGlyph, preference_keys::kControlGlyph}) {
        if (std::find(glyphs.begin(), glyphs.end(), glyph) != glyphs.end()) list.push_back(glyph);
    }
    if (key.size() > 1 && isFunctionGroupCode(key)) list.emplace_back(hotkeys::kFunction);
    list.push_back(key);
    return list;
}

HotkeyRecorder::Step HotkeyRecorder::keyEvent(const QKeyEvent& event) {
    const bool press = event.type() == QEvent::KeyPress;
    const TranslatedKey key = hotkeys::translateKeyEvent(event);
    switch (key.kind) {
        case TranslatedKey::Kind::Escape:
        case TranslatedKey::Kind::Return:
            return Step::NotRecorded;
        case TranslatedKey::Kind::Unknown:
            if (press) unknownKeys_.note(event);
            return Step::NotRecorded;
        case TranslatedKey::Kind::Modifier: {
            const KeyList glyphs = hotkeys::modifierGlyphsAfter(event);
            flags_ = hotkeys::HeldKeys(glyphs.begin(), glyphs.end());
            break;
        }
        case TranslatedKey::Kind::Value:
        case TranslatedKey::Kind::Code:
            if (press) {
                values_.insert(key.text);
            } else if (!event.isAutoRepeat()) {
                values_.erase(key.text);
            }
            // The modifiers of a key event are the ones held with it, even
            // when their own presses were never seen (the window got the
            // keyboard while they were down).
            if (press) {
                const KeyList glyphs = hotkeys::modifierGlyphs(event.modifiers());
                flags_ = hotkeys::HeldKeys(glyphs.begin(), glyphs.end());
            }
            break;
    }
    if (values_.size() != 1 || flags_.empty()) return Step::Held;
    combination_ = listFor(KeyList(flags_.begin(), flags_.end()), *values_.begin());
    return Step::Complete;
}

void HotkeyRecorder::reset() {
    values_.clear();
    flags_.clear();
}

}  // namespace sx
