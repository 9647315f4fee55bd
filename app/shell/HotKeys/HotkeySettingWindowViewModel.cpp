/*
 * Decides whether a key combination may be stored and which other hot key already holds it. Both
 * checks read stored lists through a lookup function, walk a fixed range of ids and stop at the
 * first list naming the same keys; the short overloads just supply the preference lookups. Nothing
 * here is cached, so each check sees the lists as stored at that moment.
 */
#include "app/shell/HotKeys/HotkeySettingWindowViewModel.h"

#include <algorithm>

#include "app/foundation/PreferenceController.h"

namespace sx {

using hotkeys::KeyList;

namespace {

// Sorting makes == ignore order while duplicates still count: ["Function", "⌥", "109"] and ["109",
// "⌥"] both become ["109", "⌥"].
KeyList withoutFunction(const KeyList& keys) {
    KeyList kept;
    std::copy_if(keys.begin(), keys.end(), std::back_inserter(kept),
                 [](const std::string& k) { return k != hotkeys::kFunction; });
    std::sort(kept.begin(), kept.end());
    return kept;
}

// The order decides which id is reported when several hold the same keys: 100036 wins over 100030.
std::vector<uint64_t> conflictOrder() {
    std::vector<uint64_t> ids;
    for (uint64_t id = 100001; id <= 100007; ++id) ids.push_back(id);
    for (uint64_t id = 100011; id <= 100022; ++id) ids.push_back(id);
    ids.push_back(100036);
    for (uint64_t id = 100023; id <= 100035; ++id) ids.push_back(id);
    return ids;
}

}  // namespace

bool HotkeySettingWindowViewModel::setHotkeys(const KeyList& keys, uint64_t hotkeyDefine) {
    return PreferenceController::setHotkeys(keys, hotkeyDefine);
}

bool HotkeySettingWindowViewModel::sameKeys(const KeyList& a, const KeyList& b) {
    return withoutFunction(a) == withoutFunction(b);
}

bool HotkeySettingWindowViewModel::hasEnoughKeys(const KeyList& keys) {
    // ["Function", "⌥"] counts as one key and is refused.
    return withoutFunction(keys).size() >= 2;
}

bool HotkeySettingWindowViewModel::canSetHotkeysInBoardHokeys(const KeyList& keys) {
    return canSetHotkeysInBoardHokeys(
        keys, [](uint64_t id) { return PreferenceController::defaultBoardHotkeysForKey(id); });
}

bool HotkeySettingWindowViewModel::canSetHotkeysInBoardHokeys(
    const KeyList& keys, const hotkeys::HotkeyLookup& boardKeys) {
    if (keys.empty()) return false;
    for (uint64_t id = 1001; id <= 1010; ++id) {
        const auto stored = boardKeys(id);
        if (stored && !stored->empty() && sameKeys(*stored, keys)) return false;
    }
    return true;
}

uint64_t HotkeySettingWindowViewModel::canSetHotkeys(const KeyList& keys, uint64_t hotkeyDefine) {
    return canSetHotkeys(keys, hotkeyDefine, hotkeys::preferenceLookup());
}

uint64_t HotkeySettingWindowViewModel::canSetHotkeys(const KeyList& keys, uint64_t hotkeyDefine,
                                                     const hotkeys::HotkeyLookup& toolKeys) {
    // 0 also means "no conflict", so callers must test for an empty list themselves.
    if (keys.empty()) return 0;
    for (const uint64_t id : conflictOrder()) {
        if (id == hotkeyDefine) continue;
        const auto stored = toolKeys(id);
        // Without the empty test, a list of just "Function" would match every cleared hot key.
        if (stored && !stored->empty() && sameKeys(*stored, keys)) return id;
    }
    return 0;
}

}  // namespace sx
