#pragma once
// The hot-key editor's rules over the stored lists: which combinations may
// be stored at all, which other hot key already holds one, and the store.
//
// Lists are compared as the watcher presses them: as multisets, with
// "Function" left out, since no key of Linux holds it; [⌥, "Function",
// "109"] and [⌥, "109"] are the same keys.
//
// Legal: a list of at least two keys (three with "Function"): a modifier
// and a key. A list equal to one of the board keys 1001 to 1010 is refused:
// the writing board sends those and the board command would run instead.
// An empty list is legal for storing (it clears the hot key) but is never a
// combination of its own.
//
// Conflicts: the other tool hot keys are tried in the order 100001 to
// 100007, 100011 to 100022, 100036, 100023 to 100035, the edited one left
// out; the two eraser sizes (100009, 100010) and 100008 are never compared.
//
// The lookups default to the preferences; tests hand their own in. Main
// thread only.

#include <cstdint>

#include "app/shell/HotKeys/HotkeyKeys.h"

namespace sx {

class HotkeySettingWindowViewModel {
public:
    HotkeySettingWindowViewModel() = delete;

    // Stores the list under the hot key; false when the settings did not take
    // it (the preference store has said why).
    [[nodiscard]] static bool setHotkeys(const hotkeys::KeyList& keys, uint64_t hotkeyDefine);

    // No for an empty list and for one equal to a board key's list.
    static bool canSetHotkeysInBoardHokeys(const hotkeys::KeyList& keys);
    static bool canSetHotkeysInBoardHokeys(const hotkeys::KeyList& keys,
                                           const hotkeys::HotkeyLookup& boardKeys);

    // Whether the list has enough keys to be stored: a modifier and a key.
    static bool hasEnoughKeys(const hotkeys::KeyList& keys);

    // The first other tool hot key holding the same keys, or 0.
    static uint64_t canSetHotkeys(const hotkeys::KeyList& keys, uint64_t hotkeyDefine);
    static uint64_t canSetHotkeys(const hotkeys::KeyList& keys, uint64_t hotkeyDefine,
                                  const hotkeys::HotkeyLookup& toolKeys);

    // Whether two lists name the same keys ("Function" left out).
    static bool sameKeys(const hotkeys::KeyList& a, const hotkeys::KeyList& b);
};

}  // namespace sx
