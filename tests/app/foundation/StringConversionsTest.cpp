/*
 * Checks the functions that search, clean, convert and compare text, with expected results that
 * fix their order of steps and their range edges. The width, Chinese and kana conversions give a
 * result that tests false for empty input, whereas the cleaning functions give an empty string.
 * Several conversions come in opposite pairs, and those are tested in both directions. Characters
 * outside the converted range must come through unchanged.
 */
#include <gtest/gtest.h>

#include "app/foundation/Extension/String+Additions.h"

using namespace sx;

// After a match the search goes on behind it: in "aaaaa" the target "aa" is found at 0 and 2, and
// the last letter is left over. With options 0, composed and decomposed forms of a letter are
// equal, while kLiteralSearch tells them apart. Ignoring case also equates "ß" with "ss". An empty
// target counts 0.
TEST(Searching, CountsNonOverlappingOccurrences) {
    struct Case {
        const char* text;
        const char* target;
        unsigned options;
        size_t count;
    } cases[] = {
        {"aaaa", "aa", 0, 2},
        {"aaaaa", "aa", 0, 2},
        {"abcabc", "abc", kLiteralSearch, 2},
        {"ABCabc", "abc", 0, 1},
        {"ABCabc", "abc", kCaseInsensitiveSearch, 2},
        {"Straße STRASSE", "strasse", kCaseInsensitiveSearch, 2},
        {"abc", "", 0, 0},
        {"", "a", 0, 0},
        {"abc", "x", 0, 0},
        // A precomposed letter and the same letter with a combining mark.
        {"caf\u00E9 cafe\u0301", "caf\u00E9", 0, 2},
        {"caf\u00E9 cafe\u0301", "caf\u00E9", kLiteralSearch, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(countOccurencesOf(c.text, c.target, c.options), c.count)
            << c.text << " / " << c.target << " / " << c.options;
    }
}

// A tag runs from "<" to the next ">" with at least one character between, and a further "<" may
// be among them. In "1 < 2 and 3 > 2" the piece "< 2 and 3 >" goes, leaving the blanks from both
// sides.
TEST(Html, TagsAreStripped) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"<p>Hello <b>class</b></p>", "Hello class"},
        {"no tags", "no tags"},
        {"a <> b", "a <> b"},         // "<>" has nothing inside: no tag
        {"<<a>b>", "b>"},             // the leftmost match is "<<a>"
        {"x<a\nb>y", "xy"},           // a tag may span lines
        {"1 < 2 and 3 > 2", "1  2"},  // looks like a tag, is removed like one
        {"unclosed <b", "unclosed <b"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(stringByStrippingHTMLTags(c.in), c.out) << c.in;
}

// The replacements run one after another over the whole text, so their order is part of the
// result: "&amp;lt;" first becomes "&lt;" and then "<". Moving the ampersand step would change
// these rows. Some entities turn into plain ASCII, such as the en dash into "-", while the em dash
// stays U+2014.
TEST(Html, EntitiesAreReplacedInOrder) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"&quot;&amp;&apos;&lt;&gt;&nbsp;", "\"&'<> "},
        {"&copy;&reg;&circ;&tilde;&ndash;&mdash;", "©®^~-\u2014"},
        {"&lsquo;&rsquo;&sbquo;&ldquo;&rdquo;&euro;&trade;&permil;",
         "\u2018\u2019\u201A\u201C\u201D€™‰"},
        {"&#34;&#38;&#39;&#60;&#62;&#160;&#169;&#174;&#710;&#732;", "\"&'<> ©®^~"},
        {"&#8211;&#8212;&#8216;&#8217;&#8218;&#8220;&#8221;&#8364;&#8482;&#8240;",
         "-\u2014\u2018\u2019\u201A\u201C\u201D€™‰"},
        // Escaped entities unfold because the ampersand goes before the others.
        {"&amp;lt;", "<"},
        {"&amp;#8364;", "€"},
        // ... but "&quot;" goes first, so an escaped quote stays an entity.
        {"&amp;quot;", "&quot;"},
        {"&unknown; & plain", "&unknown; & plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stringReplacingHtmlSpecialCharacters(c.in), c.out) << c.in;
}

// Nine characters are replaced, each by one underscore, so the length stays the same.
TEST(FileNames, InvalidCharactersBecomeUnderscores) {
    EXPECT_EQ(stringReplacingInvlidFileNameCharacters("a\\b:c*d?e\"f<g>h|i/j"),
              "a_b_c_d_e_f_g_h_i_j");
    EXPECT_EQ(stringReplacingInvlidFileNameCharacters("筆記 2024-03-05.png"),
              "筆記 2024-03-05.png");
    // Dots are kept; replacing the slash is what leaves a single name without a path separator.
    EXPECT_EQ(stringReplacingInvlidFileNameCharacters("../x"), ".._x");
}

// Full-width forms lie 0xFEE0 above ASCII, so "A" (0x41) becomes U+FF21. The blank is the
// exception: it maps to U+3000 and belongs to the symbols. Each option bit converts its own group
// and leaves the other alone, and with no bit set the text comes back as it was.
TEST(Width, ConversionsFollowTheOptionBits) {
    struct Case {
        bool toFull;
        unsigned options;
        const char* in;
        const char* out;
    } cases[] = {
        {true, kShapeAlphanumeric, "A!", "\uFF21!"},
        {true, kShapeSymbols, "A !", "A\u3000\uFF01"},
        {true, kShapeAlphanumeric | kShapeSymbols, "0z~", "\uFF10\uFF5A\uFF5E"},
        {true, kShapeAlphanumeric | kShapeSymbols, "\x7F\u00E9", "\x7F\u00E9"},  // outside ASCII
        {false, kShapeAlphanumeric, "\uFF21\uFF01\u3000", "A\uFF01\u3000"},
        {false, kShapeSymbols, "\uFF21\uFF01\u3000", "\uFF21! "},
        {false, kShapeAlphanumeric | kShapeSymbols, "\uFF10\uFF19\uFF41\uFF5A\uFF5E", "09az~"},
        {false, kShapeAlphanumeric | kShapeSymbols, "\uFF5F\uFF00",
         "\uFF5F\uFF00"},  // edges outside
        {false, 0, "\uFF21", "\uFF21"},
        {false, kShapeAlphanumeric, "nothing to do", "nothing to do"},
    };
    for (const auto& c : cases) {
        auto result = c.toFull ? fullShapedStringWithOptions(c.in, c.options)
                               : semiShapedStringWithOptions(c.in, c.options);
        // The result is dereferenced below, so a missing one must end the test here.
        ASSERT_TRUE(result) << c.in;
        EXPECT_EQ(*result, c.out) << c.in << " options " << c.options;
    }
    EXPECT_FALSE(fullShapedStringWithOptions("", 3));
    EXPECT_FALSE(semiShapedStringWithOptions("", 3));
}

TEST(Chinese, TablesConvertOneCharacterAtATime) {
    struct Case {
        const char* simplified;
        const char* traditional;
    } pairs[] = {
        {"\u4E07", "\u842C"},  // 万 萬
        {"\u4E0E", "\u8207"},  // 与 與
        {"\u4E1C", "\u6771"},  // 东 東
        {"\u5E76", "\u4E26"},  // 并 並
        {"\u4E71", "\u4E82"},  // 乱 亂
        {"\u4E9A", "\u4E9E"},  // 亚 亞
    };
    // Each pair is converted both ways, so it must be one to one. A simplified character that
    // stands for several traditional ones could not be relied on to come back and does not fit
    // this table.
    for (const auto& p : pairs) {
        EXPECT_EQ(traditionalChineseString(p.simplified), p.traditional) << p.simplified;
        EXPECT_EQ(simplifiedChineseString(p.traditional), p.simplified) << p.traditional;
    }
    // Only U+4E00-U+9FA5 is converted; everything else stays.
    EXPECT_EQ(traditionalChineseString("A\u4E07 b\u4E2D!"), "A\u842C b\u4E2D!");
    // These two characters sit directly outside the range, one behind its end and one before its
    // start.
    EXPECT_EQ(traditionalChineseString("\u9FA6\u4DFF"), "\u9FA6\u4DFF");
    EXPECT_EQ(traditionalChineseString("plain"), "plain");
    EXPECT_FALSE(traditionalChineseString(""));
    EXPECT_FALSE(simplifiedChineseString(""));
}

// The two blocks lie 0x60 apart: U+30AB minus 0x60 is U+304B. The shift covers U+30A1 to U+30F6
// and U+3041 to U+3096; the neighbours on either side and the long vowel mark stay.
TEST(Kana, ConversionsShiftTheBlocks) {
    EXPECT_EQ(hiraganaString("\u30A1\u30AB\u30F6\u30A0\u30F7ー"),
              "\u3041\u304B\u3096\u30A0\u30F7ー");
    EXPECT_EQ(katakanaString("\u3041\u304B\u3096\u3040\u3097"), "\u30A1\u30AB\u30F6\u3040\u3097");
    EXPECT_EQ(katakanaString("abc"), "abc");
    EXPECT_FALSE(hiraganaString(""));
    EXPECT_FALSE(katakanaString(""));
}

// Two characters make one byte, and an odd one at the end is dropped: "0a1" gives just 0x0A. Bad
// digits do not fail the call, so a caller cannot tell "zz" from "00" by the result.
TEST(HexData, PairsOfDigits) {
    struct Case {
        const char* in;
        Bytes out;
    } cases[] = {
        {"", {}},
        {"a", {}},
        {"0a1", {0x0A}},
        {"00ffA5", {0x00, 0xFF, 0xA5}},
        {"zz10", {0x00, 0x10}},  // a pair without digits gives 0
        {"1z", {0x01}},          // the digits before the first other character
        {" f", {0x0F}},          // a leading blank is skipped
    };
    for (const auto& c : cases) EXPECT_EQ(hexToData(c.in), c.out) << c.in;
    // Reads back what stringWithData writes. The parentheses around the expected value keep the
    // macro from splitting it at its commas.
    EXPECT_EQ(hexToData(stringWithData({0xDE, 0xAD, 0xBE, 0xEF})), (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
}

TEST(Whitespace, TrimmingAndNewLines) {
    EXPECT_EQ(stringByTrimmingUnvisibleChar(" \t\r\n text \u3000\u00A0\u2028 "), "text");
    EXPECT_EQ(stringByTrimmingUnvisibleChar("a b"), "a b");
    // The zero width space stops the trimming, so the blank behind it survives too.
    EXPECT_EQ(stringByTrimmingUnvisibleChar("\u200B x"),
              "\u200B x");  // zero width: not white space
    EXPECT_EQ(stringByTrimmingUnvisibleChar(" \n "), "");
    // CR and LF are replaced separately, so a Windows line end turns into two blanks.
    EXPECT_EQ(stringByReplacingNewLine("a\r\nb"), "a  b");
    EXPECT_EQ(stringByReplacingNewLine("\na\rb\n"), " a b ");
}

// Letters are compared without case first: "B" comes after "a", although its code is lower. Case
// decides between texts that are otherwise the same, with the capital first, so "Same" and "same"
// are ordered and not equal.
TEST(Compare, CaseInsensitiveWithCaseAsTieBreak) {
    EXPECT_EQ(unicodeCompare("apple", "Banana"), std::strong_ordering::less);
    EXPECT_EQ(unicodeCompare("B", "a"), std::strong_ordering::greater);
    EXPECT_EQ(unicodeCompare("same", "same"), std::strong_ordering::equal);
    EXPECT_NE(unicodeCompare("Same", "same"), std::strong_ordering::equal);
    EXPECT_EQ(unicodeCompare("Same", "same"), std::strong_ordering::less);
    EXPECT_EQ(unicodeCompare("", "a"), std::strong_ordering::less);
}
