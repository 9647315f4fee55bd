// Screen space (y up, from the primary's bottom-left corner) onto the X root
// window for the layouts X servers really have, and how the system's
// injector is chosen when a back end is missing.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/input/PointerInjector.h"
#include "platform/input/UinputPointerInjector.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

struct RootCase {
    const char* name;
    std::vector<RootScreen> screens;
    Point point;
    std::optional<QPoint> root;
};

void PrintTo(const RootCase& c, std::ostream* os) {
    *os << c.name;
}

// Primary 1920x1080 at the desktop's origin.
const RootScreen kSingle{QRect(0, 0, 1920, 1080), 1, true};
// A 1280x1024 primary right of a 1920x1080 secondary: screen space starts at
// the primary, not at the root's corner.
const std::vector<RootScreen> kPrimaryOnTheRight{{QRect(0, 0, 1920, 1080), 1, false},
                                                 {QRect(1920, 0, 1280, 1024), 1, true}};
// A primary lower down than a taller screen beside it.
const std::vector<RootScreen> kPrimaryLowered{{QRect(0, 200, 1920, 1080), 1, true},
                                              {QRect(1920, 0, 1280, 1024), 1, false}};
// A doubled primary: Qt's logical 1280x800 is 2560x1600 on the server, and
// the screen beside it keeps its corner where the server has it.
const std::vector<RootScreen> kDoubled{{QRect(0, 0, 1280, 800), 2, true},
                                       {QRect(2560, 0, 1920, 1080), 1, false}};

class ToRootPoint : public ::testing::TestWithParam<RootCase> {};

TEST_P(ToRootPoint, LandsOnTheServersPixel) {
    const RootCase& c = GetParam();
    EXPECT_EQ(toRootPoint(c.point, c.screens), c.root);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ToRootPoint,
    ::testing::Values(
        RootCase{"top-left corner", {kSingle}, {0, 1080}, QPoint(0, 0)},
        RootCase{"y runs down on the server", {kSingle}, {100, 100}, QPoint(100, 980)},
        RootCase{"fractions fall to their pixel", {kSingle}, {10.7, 999.6}, QPoint(10, 80)},
        RootCase{"bottom edge is held on the last row", {kSingle}, {1920, 0}, QPoint(1919, 1079)},
        RootCase{"past the screen is held at its edge", {kSingle}, {-50, 2000}, QPoint(0, 0)},
        RootCase{"primary's corner is the origin", kPrimaryOnTheRight, {0, 1}, QPoint(1920, 1023)},
        RootCase{"left of the primary is the other screen",
                 kPrimaryOnTheRight,
                 {-100, 500},
                 QPoint(1820, 524)},
        RootCase{"under the shorter primary is held at its bottom",
                 kPrimaryOnTheRight,
                 {100, -30},
                 QPoint(2020, 1023)},
        RootCase{"lowered primary", kPrimaryLowered, {10, 10}, QPoint(10, 1270)},
        RootCase{"above a lowered primary is the taller screen",
                 kPrimaryLowered,
                 {2000, 1200},
                 QPoint(2000, 80)},
        RootCase{"doubled primary scales from its corner", kDoubled, {100, 700}, QPoint(200, 200)},
        RootCase{"beside a doubled primary", kDoubled, {2600, 780}, QPoint(2600, 20)},
        RootCase{"no screen", {}, {10, 10}, std::nullopt}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(RootExtent, ReachesTheFarEdgesOfEveryScreenInDevicePixels) {
    EXPECT_EQ(rootExtent({kSingle}), QRect(0, 0, 1920, 1080));
    EXPECT_EQ(rootExtent(kPrimaryOnTheRight), QRect(0, 0, 3200, 1080));
    EXPECT_EQ(rootExtent(kPrimaryLowered), QRect(0, 0, 3200, 1280));
    EXPECT_EQ(rootExtent(kDoubled), QRect(0, 0, 4480, 1600));
    EXPECT_TRUE(rootExtent({}).isEmpty());
}

TEST(UinputPointerInjector, RefusalsSayWhy) {
    std::string why;
    EXPECT_EQ(UinputPointerInjector::create("/nonexistent/uinput", &why), nullptr);
    EXPECT_NE(why.find("cannot open /nonexistent/uinput"), std::string::npos) << why;
    // A writable file that is no uinput device refuses to become a tablet.
    why.clear();
    EXPECT_EQ(UinputPointerInjector::create("/dev/null", &why), nullptr);
    EXPECT_NE(why.find("refused the tablet"), std::string::npos) << why;
}

// This test runs offscreen: without uinput and without an X server nothing
// can inject, and the user's log says so.
TEST(SystemPointerInjector, WithoutAnyBackEndIsNoneAndSaysSo) {
    test::WarningCapture warnings;
    EXPECT_EQ(makeSystemPointerInjector("/nonexistent/uinput"), nullptr);
    EXPECT_EQ(warnings.count("neither uinput nor XTest"), 1u);
}

}  // namespace
}  // namespace sx
