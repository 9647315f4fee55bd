/*
 * Pins down the text helpers with tables of input and expected answer. Predicates over single
 * UTF-16 units are probed at the edges of their ranges, then the text functions are run on whole
 * UTF-8 strings, where one matching character is enough for the script tests but the pattern tests
 * need the full text to fit. The later tests cover generated identifiers, the strict identifier
 * check and the fixed output formats for numbers, geometry and bytes. The tests share no state, so
 * they can run in any order.
 */
#include "app/foundation/Extension/String+Additions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

using namespace sx;

namespace {

struct UnitCase {
    char16_t unit;
    bool expected;
};

// Takes the predicate as a plain function pointer, so one loop serves every character class. A
// wrong row does not stop the loop, and the message names the class and the unit.
void expectClass(bool (*test)(char16_t), std::initializer_list<UnitCase> cases, const char* name) {
    for (const auto& c : cases) {
        // The cast to int makes the stream print a number, which std::hex then shows in the usual
        // notation: unit 0x4DB6 appears as "U+4db6".
        EXPECT_EQ(test(c.unit), c.expected) << name << " U+" << std::hex << int(c.unit);
    }
}

}  // namespace

TEST(CharacterClasses, RangeEdges) {
    // The class takes in the digits 1 to 9 besides the ASCII letters, while 0 and accented letters
    // such as U+00C0 stay outside.
    expectClass(isAlphabetCharacter,
                {{u'A', true},
                 {u'Z', true},
                 {u'a', true},
                 {u'z', true},
                 {u'1', true},
                 {u'9', true},
                 {u'0', false},
                 {u'@', false},
                 {u'[', false},
                 {u'`', false},
                 {u'{', false},
                 {0x00C0, false}},
                "alphabet");
    // Each range is probed by four rows: the unit before it, its first, its last and the unit
    // after it. For U+3400 to U+4DB5 these are 0x33FF, 0x3400, 0x4DB5 and 0x4DB6, so a bound that
    // is off by one fails exactly there. Hangul and half-width katakana belong to the class too.
    expectClass(
        isCJKCharacter,
        {{0x10FF, false}, {0x1100, true},  {0x11FF, true},  {0x1200, false}, {0x303F, false},
         {0x3040, true},  {0x318F, true},  {0x3190, false}, {0x31EF, false}, {0x31F0, true},
         {0x31FF, true},  {0x3200, false}, {0x33FF, false}, {0x3400, true},  {0x4DB5, true},
         {0x4DB6, false}, {0x4DFF, false}, {0x4E00, true},  {0x9FBB, true},  {0x9FBC, false},
         {0xABFF, false}, {0xAC00, true},  {0xD7AF, true},  {0xD7B0, false}, {0xF8FF, false},
         {0xF900, true},  {0xFA2D, true},  {0xFA2E, false}, {0xFA2F, false}, {0xFA30, true},
         {0xFA6A, true},  {0xFA6B, false}, {0xFA6F, false}, {0xFA70, true},  {0xFAD9, true},
         {0xFADA, false}, {0xFF65, false}, {0xFF66, true},  {0xFF9D, true},  {0xFF9E, false},
         {0xFFA0, false}, {0xFFA1, true},  {0xFFDC, true},  {0xFFDD, false}},
        "CJK");
    expectClass(isThaiCharacter, {{0x0DFF, false}, {0x0E00, true}, {0x0E7F, true}, {0x0E80, false}},
                "Thai");
    // The three Korean ranges lie inside the CJK ones, so a Korean unit is a CJK unit as well. The
    // text table below relies on this: its Hangul rows expect both answers.
    expectClass(isKoreanCharacter,
                {{0x10FF, false},
                 {0x1100, true},
                 {0x11FF, true},
                 {0x1200, false},
                 {0x312F, false},
                 {0x3130, true},
                 {0x318F, true},
                 {0x3190, false},
                 {0xABFF, false},
                 {0xAC00, true},
                 {0xD7AF, true},
                 {0xD7B0, false}},
                "Korean");
    // U+FFFF alone among these counts as invalid; its neighbour U+FFFE, the replacement character
    // U+FFFD and zero do not.
    expectClass(isInvalidCharacter, {{0xFFFF, true}, {0xFFFE, false}, {0xFFFD, false}, {0, false}},
                "invalid");
    // The ASCII ranges fill the gaps around digits and letters, and the full-width ones repeat
    // them 0xFEE0 higher: 0x2F becomes 0xFF0F. The last of those runs on to 0xFF65, just before
    // the half-width katakana that isCJKCharacter accepts. The ASCII space is a symbol, the
    // ideographic space U+3000 is not.
    expectClass(
        isSymbolCharacter,
        {{0x001F, false}, {0x0020, true},  {0x002F, true},  {0x0030, false}, {0x0039, false},
         {0x003A, true},  {0x0040, true},  {0x0041, false}, {0x005A, false}, {0x005B, true},
         {0x0060, true},  {0x0061, false}, {0x007A, false}, {0x007B, true},  {0x007E, true},
         {0x007F, false}, {0x3000, false}, {0x3001, true},  {0x301F, true},  {0x3020, false},
         {0xFE0F, false}, {0xFE10, true},  {0xFE19, true},  {0xFE1A, false}, {0xFE2F, false},
         {0xFE30, true},  {0xFE6B, true},  {0xFE6C, false}, {0xFF00, false}, {0xFF01, true},
         {0xFF0F, true},  {0xFF10, false}, {0xFF19, false}, {0xFF1A, true},  {0xFF20, true},
         {0xFF21, false}, {0xFF3A, false}, {0xFF3B, true},  {0xFF40, true},  {0xFF41, false},
         {0xFF5A, false}, {0xFF5B, true},  {0xFF65, true},  {0xFF66, false}, {0xFFE8, false},
         {0xFFE9, true},  {0xFFEE, true},  {0xFFEF, false}},
        "symbol");
}

// The emoji row holds a character above U+FFFF, which UTF-16 splits into D83D and DE00. Neither
// half falls into a tested range, so all five answers must be false.
TEST(TextTests, ScriptsAreFoundAnywhereInTheText) {
    struct Case {
        const char* text;
        bool cjk, thai, korean, japanese, invalid;
    } cases[] = {
        {"", false, false, false, false, false},
        {"plain ascii", false, false, false, false, false},
        {"abc\u4E2D", true, false, false, false, false},          // Han at the end
        {"\u0E01abc", false, true, false, false, false},          // Thai at the start
        {"x\uAC00y", true, false, true, false, false},            // Hangul syllable
        {"\u3131", true, false, true, false, false},              // Hangul compatibility jamo
        {"\u30A2", true, false, false, true, false},              // katakana
        {"\u3040", true, false, false, true, false},              // edge of the kana block
        {"\u3100", true, false, false, false, false},             // bopomofo: CJK, not kana
        {"a\xEF\xBF\xBF", false, false, false, false, true},      // U+FFFF
        {"\xF0\x9F\x98\x80", false, false, false, false, false},  // emoji: surrogates only
    };
    for (const auto& c : cases) {
        // The five checks do not print their input, so the trace adds the text to a failure
        // message.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isCJK(c.text), c.cjk);
        EXPECT_EQ(isThai(c.text), c.thai);
        EXPECT_EQ(hasKorean(c.text), c.korean);
        EXPECT_EQ(hasJapanese(c.text), c.japanese);
        EXPECT_EQ(hasInvalidCharacter(c.text), c.invalid);
    }
}

// A valid address with a leading blank or trailing words must be refused, which a search for a
// match inside the text would accept. isGUID allows either letter case and surrounding braces,
// unlike isStrictGuid, but still needs the hyphens.
TEST(TextTests, PatternsMustMatchTheWholeText) {
    struct Case {
        const char* text;
        bool email, guid, url;
    } cases[] = {
        {"teacher@school.edu", true, false, false},
        {"first.last+tag@mail.example.co", true, false, false},
        {"no-at-sign.example.com", false, false, false},
        {"a@b", false, false, false},
        {" teacher@school.edu", false, false, false},
        {"teacher@school.edu trailing", false, false, false},
        {"@school.edu", false, false, false},
        {"6F9619FF-8B86-D011-B42D-00C04FC964FF", false, true, false},
        {"{6f9619ff-8b86-d011-b42d-00c04fc964ff}", false, true, false},
        {"6f9619ff-8b86-d011-b42d-00c04fc964f", false, false, false},
        {"6f9619ff8b86d011b42d00c04fc964ff", false, false, false},
        {"6f9619ff-8b86-d011-b42d-00c04fc964fg", false, false, false},
        {"http://example.com", false, false, true},
        {"https://www.example.com:8443/path/to?q=1&r=2", false, false, true},
        {"https://example.com/", false, false, true},
        {"ftp://example.com", false, false, false},
        {"http//example.com", false, false, false},
        {"http://example.com/a b", false, false, false},
        {"", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isEmail(c.text), c.email);
        EXPECT_EQ(isGUID(c.text), c.guid);
        EXPECT_EQ(isURL(c.text), c.url);
    }
}

TEST(TextTests, AlmostUrlTextIsRefusedInBoundedTime) {
    // The URL pattern nests quantifiers; without a limit this input keeps the
    // matcher busy for a very long time.
    std::string text = "http://" + std::string(40, 'a') + "." + std::string(40, 'a') + " !";
    // A steady clock cannot jump when the system time is changed, so the measured span stays
    // meaningful.
    auto start = std::chrono::steady_clock::now();
    // The blank near the end keeps the text from being a URL, so false is the right answer whether
    // the matcher finishes its search or gives up early.
    EXPECT_FALSE(isURL(text));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(Identifiers, GuidIsFreshLowerCaseUuidText) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string g = GUID();
        // Stops the test on a short text, because g[14] below needs at least 15 characters.
        ASSERT_EQ(g.size(), 36u) << g;
        EXPECT_TRUE(isStrictGuid(g)) << g;
        EXPECT_TRUE(isGUID(g)) << g;
        // Index 14 is the first digit of the third group: eight digits, a hyphen, four digits and
        // another hyphen come before it.
        EXPECT_EQ(g[14], '4') << "a random (version 4) UUID: " << g;
        // insert reports false in its second member when the set already holds the text, which
        // reveals a repeat among the 200.
        EXPECT_TRUE(seen.insert(g).second) << "repeated " << g;
    }
}

// Length alone does not decide. The rows with a misplaced hyphen, a slash or a final line feed all
// have 36 characters, so each position must be checked as well, up to the last one.
TEST(Identifiers, StrictGuidAcceptsOnlyTheExactForm) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"0f8fad5b-d9cb-469f-a165-70867728950e", true},
        {"00000000-0000-0000-0000-000000000000", true},
        {"0F8FAD5B-D9CB-469F-A165-70867728950E", false},  // upper case
        {"{0f8fad5b-d9cb-469f-a165-70867728950e}", false},
        {"0f8fad5b-d9cb-469f-a165-70867728950", false},
        {"0f8fad5b-d9cb-469f-a165-70867728950e0", false},
        {"0f8fad5bd-9cb-469f-a165-70867728950e", false},  // hyphen misplaced
        {"../../../../../../../../../etc/passwd", false},
        {"0f8fad5b-d9cb-469f-a165-7086772895/e", false},
        {"0f8fad5b-d9cb-469f-a165-70867728950\n", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isStrictGuid(c.text), c.ok) << c.text;
}

TEST(PlainTexts, NumbersGeometryAndData) {
    EXPECT_EQ(stringWithInteger(0), "0");
    // The smallest 64-bit value is built by subtraction, because 9223372036854775808 without its
    // sign does not fit a long long literal.
    EXPECT_EQ(stringWithInteger(-9223372036854775807LL - 1), "-9223372036854775808");
    EXPECT_EQ(stringWithPoint({1.5, -2}), "(x:1.500000 y:-2.000000)");
    EXPECT_EQ(stringWithSize({1920, 1080.25}), "(w:1920.000000 h:1080.250000)");
    // Values are rounded to six decimals, not cut off: 4.9999996 gives 5.000000, where cutting
    // would give 4.999999.
    EXPECT_EQ(stringWithRect(Rect(1, 2, 3.0000004, 4.9999996)),
              "(x:1.000000 y:2.000000 w:3.000000 h:5.000000)");
    EXPECT_EQ(stringWithData({}), "");
    // Each byte gives two upper-case digits. The zero before A must be kept, and a zero byte must
    // not end the text.
    EXPECT_EQ(stringWithData({0x00, 0x0A, 0xFF, 0x5c}), "000AFF5C");
}
