// XML property lists: every kind reads back as it was written, and documents
// we must not take (bad values, entity tricks, bounds) are refused whole,
// with a reason.

#include <gtest/gtest.h>

#include <string>

#include "platform/XmlPropertyList.h"

namespace sx {
namespace {

// Literal documents reach the decoder through decodeText, which views the text as bytes without
// copying it, and wrap puts the same header and plist element around a body so that cases differ
// in the body alone. The round trip starts from a value instead and encodes it first. A refusal
// shows as an empty optional, and the reason comes back through the optional why pointer.
std::optional<PropertyValue> decodeText(const std::string& text,
                                        const PropertyListLimits& limits = {},
                                        std::string* why = nullptr) {
    return decodeXmlPropertyList(
        std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), limits, why);
}

std::string wrap(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body +
           "</plist>";
}

TEST(XmlPropertyList, EveryKindReadsBackAsWritten) {
    // The values sit where a careless round trip loses something: -1234567890123 needs more than
    // 32 bits, 18446744073709551615 is the largest unsigned 64-bit number and does not fit a
    // signed one, and the path needs both UTF-8 and escaping of & and <. 0.25 is exact in binary,
    // so comparing for equality is fair.
    const PropertyValue value(PropertyValue::Dictionary{
        {"ioService", 7},
        {"negative", -1234567890123LL},
        {"big", 18446744073709551615ULL},
        {"real", 0.25},
        {"yes", true},
        {"no", false},
        {"PreferancePath", "/home/ü/x & <y>"},
        {"data", Bytes{0, 1, 2, 255}},
        {"date", Date::fromUnixSeconds(1700000000)},
        {"list",
         PropertyValue::Array{1, "two", PropertyValue::Array{}, PropertyValue::Dictionary{}}},
    });
    const Bytes xml = encodeXmlPropertyList(value);
    ASSERT_FALSE(xml.empty());
    std::string why;
    const auto back = decodeXmlPropertyList(xml, {}, &why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(*back, value);
    EXPECT_TRUE(encodeXmlPropertyList(PropertyValue()).empty()) << "null has no XML form";
}

TEST(XmlPropertyList, RefusesWhatIsNotAPropertyListWeTake) {
    struct Case {
        const char* what;
        std::string text;
    };
    // The integer out of range has 23 digits, where 64 bits hold at most 20. The unclosed
    // container and the entity declaration spell out their own plist, since wrap would add the
    // closing tag and leaves no room for a DOCTYPE before the top element.
    const Case cases[] = {
        {"not XML", "hello"},
        {"another top element", "<dict></dict>"},
        {"an unknown element", wrap("<thing/>")},
        {"a dict member without key", wrap("<dict><string>a</string></dict>")},
        {"a key without value", wrap("<dict><key>a</key></dict>")},
        {"an integer out of range", wrap("<integer>99999999999999999999999</integer>")},
        {"an integer that is no number", wrap("<integer>12x</integer>")},
        {"a real that is no number", wrap("<real>fast</real>")},
        {"data that is not base64", wrap("<data>@@@</data>")},
        {"two top values", wrap("<true/><false/>")},
        {"text after the end", wrap("<true/>") + "junk"},
        {"an unclosed container", "<plist><array><true/>"},
        {"an entity declaration",
         "<!DOCTYPE plist [<!ENTITY a \"aaaa\">]><plist><string>&a;</string></plist>"},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so that an earlier reason cannot pass for this one.
        std::string why;
        EXPECT_FALSE(decodeText(c.text, {}, &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what << ": a refusal says why";
    }
}

TEST(XmlPropertyList, BoundsHold) {
    PropertyListLimits limits;
    // Three nested arrays just fit and a fourth is refused, so the plist element itself does not
    // count as a level.
    limits.maxDepth = 3;
    EXPECT_TRUE(decodeText(wrap("<array><array><array/></array></array>"), limits));
    EXPECT_FALSE(decodeText(wrap("<array><array><array><array/></array></array></array>"), limits));
    // Back to the defaults, so that each bound is tested alone.
    limits = {};
    // The array counts too: with three members it makes 4 elements, with four it makes 5.
    limits.maxElements = 4;
    EXPECT_TRUE(decodeText(wrap("<array><true/><true/><true/></array>"), limits));
    EXPECT_FALSE(decodeText(wrap("<array><true/><true/><true/><true/></array>"), limits));
    limits = {};
    // The XML declaration alone is 38 bytes, so size is what refuses this otherwise good document.
    limits.maxBytes = 10;
    std::string why;
    EXPECT_FALSE(decodeText(wrap("<true/>"), limits, &why));
    EXPECT_NE(why.find("at most 10"), std::string::npos) << why;
}

}  // namespace
}  // namespace sx
