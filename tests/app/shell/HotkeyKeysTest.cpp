// The one reading of key events the watcher and the editor share, the key
// tables behind it, the matching and each hot key's command.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include <map>

#include "app/shell/HotKeys/HotkeyCommands.h"
#include "app/shell/HotKeys/HotkeyKeys.h"

namespace sx::hotkeys {
namespace {

using K = TranslatedKey::Kind;

// X11 key codes of a US keyboard.
constexpr uint32_t kX11One = 10, kX11Zero = 19, kX11Five = 14, kX11Comma = 59, kX11Minus = 20;

// Holds translateKey to one answer per physical key, whatever character the layout or Shift makes
// of it. The watcher's matching relies on this, since stored lists hold the unshifted form.
TEST(HotkeyTranslator, ReadsEveryKindOfKey) {
    struct Case {
        const char* name;
        int key;
        uint32_t scan;
        TranslatedKey want;
    };
    // The Qt key says what was typed, the key code which key was pressed. On the number row and
    // the comma key the code decides: "<" with code 59 is still ",". With code 0 the Qt key is
    // used instead. Function keys turn into the stored numbering, not the X11 one, so F5 arrives
    // as 71 and becomes "96". An empty result means the key cannot be stored.
    const Case cases[] = {
        {"letter", Qt::Key_A, 38, {K::Value, "a"}},
        {"letter without key code", Qt::Key_Z, 0, {K::Value, "z"}},
        // Shift turns 1 into !, 5 into %: the number row still gives its digit.
        {"shifted one", Qt::Key_Exclam, kX11One, {K::Value, "1"}},
        {"shifted five", Qt::Key_Percent, kX11Five, {K::Value, "5"}},
        {"zero", Qt::Key_0, kX11Zero, {K::Value, "0"}},
        // A layout whose number row types letters without shift.
        {"azerty one", Qt::Key_Ampersand, kX11One, {K::Value, "1"}},
        {"digit without key code", Qt::Key_7, 0, {K::Value, "7"}},
        {"shifted comma", Qt::Key_Less, kX11Comma, {K::Value, ","}},
        {"minus", Qt::Key_Minus, kX11Minus, {K::Value, "-"}},
        {"F1", Qt::Key_F1, 67, {K::Code, "122"}},
        {"F5", Qt::Key_F5, 71, {K::Code, "96"}},
        {"F10", Qt::Key_F10, 76, {K::Code, "109"}},
        {"F12", Qt::Key_F12, 96, {K::Code, "111"}},
        {"forward delete", Qt::Key_Delete, 119, {K::Code, "117"}},
        {"backspace", Qt::Key_Backspace, 22, {K::Code, "51"}},
        {"page down", Qt::Key_PageDown, 117, {K::Code, "121"}},
        {"escape", Qt::Key_Escape, 9, {K::Escape, ""}},
        {"return", Qt::Key_Return, 36, {K::Return, ""}},
        {"keypad enter", Qt::Key_Enter, 104, {K::Return, ""}},
        {"control", Qt::Key_Control, 37, {K::Modifier, "⌘"}},
        {"meta", Qt::Key_Meta, 133, {K::Modifier, "⌃"}},
        {"alt", Qt::Key_Alt, 64, {K::Modifier, "⌥"}},
        {"shift", Qt::Key_Shift, 50, {K::Modifier, "⇧"}},
        {"no stored form", Qt::Key_VolumeUp, 123, {}},
        {"F13 has no code", Qt::Key_F13, 191, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(translateKey(c.key, c.scan), c.want);
    }
}

TEST(HotkeyTranslator, ModifiersAfterTheEventIncludeTheKeyItPresses) {
    // X11 reports the state from before the event: Ctrl's own press does not
    // carry Ctrl yet, its release still does.
    const QKeyEvent press(QEvent::KeyPress, Qt::Key_Control, Qt::ShiftModifier);
    // Shift was already down when Ctrl was pressed, yet ⌘ comes first: the glyphs follow a fixed
    // order, not the order of pressing.
    EXPECT_EQ(modifierGlyphsAfter(press), (KeyList{"⌘", "⇧"}));
    const QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control,
                            Qt::ShiftModifier | Qt::ControlModifier);
    // Ctrl is still in the event's state but is the key being released, so it is taken out and
    // only Shift remains.
    EXPECT_EQ(modifierGlyphsAfter(release), (KeyList{"⇧"}));
    const QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::AltModifier | Qt::MetaModifier);
    EXPECT_EQ(modifierGlyphsAfter(letter), (KeyList{"⌥", "⌃"}));
    // The event has no key code, so the letter is read from the Qt key. Its modifiers are left out
    // here and come only from modifierGlyphsAfter.
    EXPECT_EQ(translateKeyEvent(letter), (TranslatedKey{K::Value, "a"}));
}

TEST(HotkeyTranslator, FunctionKeyNamesAndTheNumberRow) {
    // Names must match exactly: a leading zero, a lower-case f or a number outside 1 to 12 gives
    // no code. "Home" gives none either, although the key itself has a stored code.
    const std::map<std::string, std::optional<uint64_t>> names = {
        {"F1", 122},           {"F5", 96},
        {"F9", 101},           {"F10", 109},
        {"F12", 111},          {"Del", 117},
        {"F13", std::nullopt}, {"F0", std::nullopt},
        {"F01", std::nullopt}, {"Home", std::nullopt},
        {"f5", std::nullopt},  {"", std::nullopt},
    };
    for (const auto& [name, code] : names) EXPECT_EQ(keyCodeForFunctionKey(name), code) << name;
    // Codes 10 to 18 give the digit code minus 9, so 18 is "9". Zero sits after nine on the
    // keyboard and has code 19. The neighbours 9 and 20 check both ends of the range.
    EXPECT_EQ(numberRowDigit(9), "");
    EXPECT_EQ(numberRowDigit(10), "1");
    EXPECT_EQ(numberRowDigit(18), "9");
    EXPECT_EQ(numberRowDigit(19), "0");
    EXPECT_EQ(numberRowDigit(20), "");
}

// Stored lists as the preferences hold them by default, with a few changes.
class Matching : public ::testing::Test {
protected:
    // 100010 is stored with an empty list on purpose: it is the entry that an empty set of held
    // keys would match if empty lists were compared like the others.
    std::map<uint64_t, KeyList> stored = {
        {100001, {"⌥", "0"}}, {100002, {"⌥", "1"}}, {100003, {"⌃", "⇧", "a"}}, {100019, {"⌘", "z"}},
        {100010, {}},         {1005, {"⇧", "96"}},  {1001, {"⇧", "122"}},
    };
    // The returned function reads the map when it is called, so tests can change entries before
    // matching. It keeps a pointer to the fixture and must not outlive it.
    HotkeyLookup lookup() {
        return [this](uint64_t id) -> std::optional<KeyList> {
            auto it = stored.find(id);
            if (it == stored.end()) return std::nullopt;
            return it->second;
        };
    }
};

TEST_F(Matching, HeldKeysMustEqualTheStoredListAsASet) {
    EXPECT_EQ(matchToolHotkey({"⌥", "1"}, lookup()), 100002u);
    EXPECT_EQ(matchToolHotkey({"1", "⌥"}, lookup()), 100002u);
    // Both directions are checked, because testing only that the stored keys are among the held
    // ones would let Alt+Shift+1 run the Alt+1 hot key.
    EXPECT_EQ(matchToolHotkey({"⌥", "1", "⇧"}, lookup()), 0u) << "one key too many";
    EXPECT_EQ(matchToolHotkey({"1"}, lookup()), 0u) << "one key too few";
    EXPECT_EQ(matchToolHotkey({}, lookup()), 0u) << "an empty list never matches";
    EXPECT_EQ(matchToolHotkey({"⌘", "z"}, lookup()), 100019u);
    EXPECT_EQ(matchBoardHotkey({"⇧", "96"}, lookup()), 1005u);
    // The two matchers report a miss differently: 1000 for board keys, 0 for tool keys. A caller
    // that tests a board result against 0 would take a miss for a hit.
    EXPECT_EQ(matchBoardHotkey({"⇧", "97"}, lookup()), 1000u);
}

TEST_F(Matching, TheLowerIdWinsATie) {
    // 100025 now holds the same keys as 100002. Nothing in the lookup prevents duplicates, so the
    // matcher needs a settled winner.
    stored[100025] = {"⌥", "1"};
    EXPECT_EQ(matchToolHotkey({"⌥", "1"}, lookup()), 100002u);
    stored[1010] = {"⇧", "122"};
    EXPECT_EQ(matchBoardHotkey({"⇧", "122"}, lookup()), 1001u);
}

TEST_F(Matching, WhatTheEditorStoresCanBePressed) {
    // The editor stores Alt+F10 with "Function"; Linux has no such modifier,
    // so the watcher holds only Alt and the code.
    stored[100024] = {"⌥", "Function", "109"};
    const QKeyEvent press(QEvent::KeyPress, Qt::Key_F10, Qt::AltModifier, 76, 0, 0);
    // Held keys are gathered from the modifiers after the press plus the text of the key itself,
    // here ⌥ and 109. They equal the stored list once "Function" is dropped from it.
    HeldKeys held;
    for (const std::string& g : modifierGlyphsAfter(press)) held.insert(g);
    held.insert(translateKeyEvent(press).text);
    EXPECT_EQ(matchToolHotkey(held, lookup()), 100024u);
    // A list that is only "Function" holds no key and never matches.
    stored[100030] = {"Function"};
    // Without "Function" the stored list is empty, and so is the held set. The rule that empty
    // never matches has to apply after the word is dropped, not before.
    EXPECT_EQ(matchToolHotkey({}, lookup()), 0u);
}

TEST(HotkeyCommands, EachIdRunsItsCommand) {
    using C = HotkeyCommand::Kind;
    // An empty command means the id runs nothing, which is true of some ids inside the range as
    // well as of 100037, 1000 and 1013 at its edges. Tool and board ids can share a command:
    // 100019 and 1005 both give tag 9. Pen sizes go up in steps of two, so 100029 to 100033 give
    // 1, 3, 5, 7 and 9.
    const std::map<uint64_t, HotkeyCommand> table = {
        {100001, {C::ShowOrHideToolbar}},
        {100002, {C::Tag, 3}},
        {100003, {C::Pen}},
        {100004, {}},
        {100007, {}},
        {100008, {}},
        {100009, {C::SmallEraser}},
        {100010, {}},
        {100011, {C::Eraser}},
        {100012, {C::Shape, 3}},
        {100013, {C::Shape, 5}},
        {100014, {C::Shape, 4}},
        {100015, {C::Shape, 6}},
        {100016, {C::Shape, 7}},
        {100017, {C::Text}},
        {100018, {C::Tag, 10}},
        {100019, {C::Tag, 9}},
        {100020, {C::Board, 2}},
        {100021, {C::Board, 3}},
        {100022, {C::Board, 4}},
        {100023, {C::Tag, 15}},
        {100024, {C::Tag, 16}},
        {100025, {C::Tag, 20}},
        {100026, {C::Tag, 17}},
        {100027, {C::PauseOrContinueRecording}},
        {100028, {C::StartOrStopRecording}},
        {100029, {C::PenSize, 1}},
        {100030, {C::PenSize, 3}},
        {100031, {C::PenSize, 5}},
        {100032, {C::PenSize, 7}},
        {100033, {C::PenSize, 9}},
        {100034, {C::Tag, 18}},
        {100035, {C::CloudBoard}},
        {100036, {C::BackToMainBar}},
        {100037, {}},
        {1000, {}},
        {1001, {C::ShowOrHideToolbar}},
        {1002, {C::Tag, 3}},
        {1003, {C::Tag, 4}},
        {1004, {C::Tag, 15}},
        {1005, {C::Tag, 9}},
        {1006, {C::Tag, 16}},
        {1007, {C::Board, 4}},
        {1008, {C::PenColour, 9}},
        {1009, {C::PenColour, 23}},
        {1010, {C::PenColour, 4}},
        {1011, {C::StartOrStopRecording}},
        {1012, {C::PauseOrContinueRecording}},
        {1013, {}},
    };
    for (const auto& [id, want] : table) {
        const HotkeyCommand got = commandForHotkey(id);
        // The kind is printed as a number, together with the id and value, so a failure names the
        // row of the table that is wrong.
        EXPECT_EQ(got, want) << id << ": kind " << static_cast<int>(got.kind) << " value "
                             << got.value;
    }
}

}  // namespace
}  // namespace sx::hotkeys
