#include <gtest/gtest.h>

#include "app/foundation/Extension/String+Additions.h"

using namespace sx;

namespace {
// "a", "e" with a combining acute, a two-unit emoji, a flag (four units), "z".
constexpr const char* kMixed = "ae\u0301\U0001F600\U0001F1F9\U0001F1FCz";
}  // namespace

TEST(ComposedCharacters, SequencesAndTheirCodeUnitRanges) {
    EXPECT_EQ(characterCount(""), 0u);
    EXPECT_EQ(characterCount(kMixed), 5u);
    const TextRange expected[] = {{0, 1}, {1, 2}, {3, 2}, {5, 4}, {9, 1}};
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(rangeOfStringAtUTF32Index(kMixed, i), expected[i]) << i;
    }
    EXPECT_FALSE(rangeOfStringAtUTF32Index(kMixed, 5));
    EXPECT_FALSE(rangeOfStringAtUTF32Index("", 0));
}

TEST(ComposedCharacters, RangesConvertToCodeUnitsAndBack) {
    struct Case {
        TextRange characters;
        TextRange units;
        const char* text;
    } cases[] = {
        {{0, 1}, {0, 1}, "a"},
        {{1, 1}, {1, 2}, "e\u0301"},
        {{1, 3}, {1, 8}, "e\u0301\U0001F600\U0001F1F9\U0001F1FC"},
        {{2, 0}, {3, 0}, ""},
        {{0, 5}, {0, 10}, kMixed},
        {{5, 0}, {10, 0}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.characters.location * 10 + c.characters.length);
        EXPECT_EQ(utf8RangeFromUTF32Range(kMixed, c.characters), c.units);
        EXPECT_EQ(substringWithUTF32Range(kMixed, c.characters), c.text);
    }
    // Ranges past the text are refused instead of reading outside it.
    EXPECT_FALSE(utf8RangeFromUTF32Range(kMixed, {4, 2}));
    EXPECT_FALSE(utf8RangeFromUTF32Range(kMixed, {6, 0}));
    EXPECT_FALSE(utf8RangeFromUTF32Range(kMixed, {1, SIZE_MAX}));
    EXPECT_EQ(substringWithUTF32Range(kMixed, {3, 5}), "");
}

TEST(ComposedCharacters, CodeUnitIndexToCharacterIndex) {
    struct Case {
        size_t unit;
        std::optional<size_t> character;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {8, 3}, {9, 4}, {10, std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(utf32IndexFromUTF8Index(kMixed, c.unit), c.character) << c.unit;

    // A sequence with Thai counts one per code unit and gives the index back.
    // "ab", Thai KO KAI with MAI EK (one sequence of two units), "c".
    const char* thai = "ab\u0E01\u0E48c";
    EXPECT_EQ(characterCount(thai), 4u);
    EXPECT_EQ(utf32IndexFromUTF8Index(thai, 1), 1u);
    EXPECT_EQ(utf32IndexFromUTF8Index(thai, 3), 3u);
    EXPECT_EQ(utf32IndexFromUTF8Index(thai, 4), 4u);  // counter 2, then +2 for the Thai pair
}

TEST(ComposedCharacters, SwapExchangesWholeSequences) {
    struct Case {
        size_t from, to;
        std::optional<std::string> out;
    } cases[] = {
        {0, 2, "\U0001F600e\u0301a\U0001F1F9\U0001F1FCz"},  // emoji and a letter
        {2, 0, "\U0001F600e\u0301a\U0001F1F9\U0001F1FCz"},
        {1, 4, "az\U0001F600\U0001F1F9\U0001F1FCe\u0301"},  // accented e and the z
        {3, 3, kMixed},
        {0, 5, std::nullopt},  // index equal to the count
        {5, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(swapedStringFromIndex(kMixed, c.from, c.to), c.out) << c.from << "<->" << c.to;
    }
    EXPECT_FALSE(swapedStringFromIndex("", 0, 0));
}
