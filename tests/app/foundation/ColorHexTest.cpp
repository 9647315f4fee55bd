#include <gtest/gtest.h>

#include "app/foundation/Extension/Color+HexString.h"

using namespace sx;

TEST(ColorHex, ReadsDigitsAfterTheHash) {
    struct Case {
        const char* text;
        std::optional<QRgb> rgb;
    } cases[] = {
        {"#ff0000", 0xFFFF0000},    {"#FF0000", 0xFFFF0000},    {"#3C675d", 0xFF3C675D},
        {"#", 0xFF000000},           // no digits: black
        {"#FFF", 0xFF000FFF},        // no short form
        {"#80FF7B7B", 0xFFFF7B7B},   // the top pair of eight digits is ignored
        {"#12G456", 0xFF000012},     // stops at the first non-digit
        {"##00ff00", 0xFF00FF00},    // every "#" is removed first
        {"#0x00FF00", 0xFF00FF00},   // an optional 0x prefix
        {"#123456789", 0xFFFFFFFF},  // too large for 32 bits: saturates
        {"FF0000", std::nullopt},   {" #FF0000", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto color = colorWithHexString(c.text);
        ASSERT_EQ(color.has_value(), c.rgb.has_value()) << c.text;
        if (!color) continue;
        EXPECT_EQ(color->rgba(), *c.rgb) << c.text;
        EXPECT_EQ(color->alpha(), 255) << c.text;
    }
}

TEST(ColorHex, WritesLowerCaseWithoutAlpha) {
    struct Case {
        double r, g, b;
        const char* text;
    } cases[] = {
        {1, 1, 1, "#ffffff"},       {0.5, 0.5, 0.5, "#7f7f7f"},
        {0, 0, 0, "#000000"},       {1.0 / 255, 254.0 / 255, 0.999, "#01feff"},
        {-0.5, 2, 0.25, "#00ff3f"},  // clamped
    };
    for (const auto& c : cases) EXPECT_EQ(hexString(c.r, c.g, c.b), c.text) << c.text;
    EXPECT_FALSE(hexString(std::nan(""), 0, 0));

    EXPECT_EQ(hexString(QColor(Qt::white)), "#ffffff");
    EXPECT_EQ(hexString(QColor(0x12, 0xAB, 0xEF, 128)), "#12abef");  // alpha is not written
    EXPECT_EQ(hexString(QColor::fromHsv(0, 255, 255)), "#ff0000");   // other colour models convert
    EXPECT_FALSE(hexString(QColor()));
}

TEST(ColorHex, EveryByteValueRoundTrips) {
    for (int v = 0; v < 256; ++v) {
        char text[8];
        std::snprintf(text, sizeof text, "#%02x%02x%02x", v, 255 - v, (v * 7) & 0xFF);
        auto color = colorWithHexString(text);
        ASSERT_TRUE(color);
        EXPECT_EQ(hexString(*color), text);
    }
}
