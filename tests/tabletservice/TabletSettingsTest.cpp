/*
 * Covers tablet settings from single values up to the store. The first groups check typed reads,
 * the computed default layout and the repair of loaded values. Then dictionaries are read into a
 * tablet, and TabletSettingsStore is tested over files in a temporary folder: defaults, then the
 * system entry, then the user's entry, followed by validation. Settings sent by clients take a
 * stricter path, where a bad value refuses the whole dictionary instead of being repaired. Curves
 * appear both as ControlPoint lists and as raw bytes, and the small helpers at the top convert
 * between them.
 */
#include "tabletservice/settings/TabletSettings.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "platform/BinaryPropertyList.h"
#include "platform/SettingsDomain.h"
#include "tabletservice/settings/TabletSettingsStore.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WarningCapture.h"
#include "tests/tabletservice/LaidOutTablet.h"

namespace {

namespace fs = std::filesystem;
using sx::test::LaidOutTablet;
using sx::test::TabletParameters;

// Each point takes 8 bytes, x in the first four and y in the next four, in the machine's own byte
// order. Two points therefore give 16 bytes.
sx::Bytes pointBytes(const std::vector<ControlPoint>& points) {
    sx::Bytes out(points.size() * 8);
    for (size_t i = 0; i < points.size(); ++i) {
        std::memcpy(&out[i * 8], &points[i].x, 4);
        std::memcpy(&out[i * 8 + 4], &points[i].y, 4);
    }
    return out;
}

// Count and data are made from the same list and so agree. Cases about a mismatch write the two
// keys by hand.
PlistDictionary curve(const std::vector<ControlPoint>& points) {
    return {{"NumberOfControlPoints", int(points.size())}, {"ControlPoints", pointBytes(points)}};
}

// Stops at NumberOfControlPoints, because the fixed array behind it can hold leftovers from a
// longer curve.
std::vector<ControlPoint> pointsOf(const CTabletDevice& t) {
    return {t.ControlPoints.begin(), t.ControlPoints.begin() + t.NumberOfControlPoints};
}

// Fits a MaxPressure of 1023, the default of TabletParameters. A tablet with another maximum has a
// different identity curve.
const std::vector<ControlPoint> kIdentity{{0, 0}, {1023, 1023}};
// A valid curve that differs from the identity in its middle point, where input 300 gives 500.
const std::vector<ControlPoint> kSoft{{0, 0}, {300, 500}, {1023, 1023}};

// ---------------------------------------------------------------------------
// Typed reads: hand-edited files and clients send anything

TEST(PropertyListValues, NumbersReadAs32BitsAndEverythingElseAsAbsent) {
    // Only numbers count: the text "12" and the value true give the fallback. An integer too wide
    // for 32 bits keeps its low half, so 0x100000005 reads as 5, whereas a real that does not fit
    // 64 bits has no usable integer part and counts as absent.
    const struct {
        const char* what;
        sx::PropertyValue value;
        int32_t expected;  // -7: the fallback
    } cases[] = {
        {"integer", 12, 12},
        {"negative", -40, -40},
        {"unsigned beyond 32 bits wraps", sx::PropertyValue(uint64_t{0x100000005}), 5},
        {"real truncates", 3.9, 3},
        {"negative real truncates toward zero", -3.9, -3},
        {"real beyond 64 bits", 1e30, -7},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), -7},
        {"text", "12", -7},
        {"boolean", true, -7},
        {"data", sx::Bytes{1}, -7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GetIntValue({{"k", c.value}}, "k", -7), c.expected);
    }
    // A missing key gives the same fallback as a value of the wrong kind, so callers cannot tell
    // the two apart.
    EXPECT_EQ(GetIntValue({}, "k", -7), -7);
}

// The returned count is the number of bytes written. Six bytes into four stop at 4; one byte
// replaces the first and leaves 2, 3, 4 from the copy before. Text and a null value write nothing.
TEST(PropertyListValues, DataCopiesStopAtTheShorterOfDataAndDestination) {
    std::array<uint8_t, 4> out{9, 9, 9, 9};
    const sx::PropertyValue longer(sx::Bytes{1, 2, 3, 4, 5, 6});
    EXPECT_EQ(CopyDataBytes(&longer, out), 4u);
    EXPECT_EQ(out, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    const sx::PropertyValue shorter(sx::Bytes{7});
    EXPECT_EQ(CopyDataBytes(&shorter, out), 1u);
    EXPECT_EQ(out, (std::array<uint8_t, 4>{7, 2, 3, 4}));
    const sx::PropertyValue text("abc");
    EXPECT_EQ(CopyDataBytes(&text, out), 0u);
    EXPECT_EQ(CopyDataBytes(nullptr, out), 0u);
    EXPECT_EQ(out, (std::array<uint8_t, 4>{7, 2, 3, 4}));
}

// ---------------------------------------------------------------------------
// Default layout

TEST(TabletSettingsKey, NamesTheModelByItsParameters) {
    // The third number is the count of pressure levels, MaxPressure + 1, so 1023 appears as 1024.
    // Tablets with equal parameters share a key and therefore share settings.
    LaidOutTablet t(
        {.maxWidth = 22000, .maxHeight = 16000, .maxPressure = 1023, .linesPerInch = 2540});
    EXPECT_EQ(MakeSettingsKey(*t), "Device(22000x16000x1024-2540)");
}

struct LayoutCase {
    TabletParameters p;
    // Here across and down count the cells along the long and short edges, gap is the space
    // between cells along the top and bottom, and gap2 the space along the sides.
    int32_t clip, inflate, across, gap, down, gap2;
};

// At 2000 lines per inch a cell is 1200 long. The width 22000 holds 18 of them, and the remaining
// 400 spread over 19 gaps gives 21. The sides lose 666 at each end: 14668 holds 12 cells, and 268
// over 13 gaps gives 20. In the third case a single cell fills the width of 1200 without a gap,
// and the height of 900 leaves no room between the two strips.
TEST(DefaultLayout, CellsFollowTheTabletsSizeAndResolution) {
    const LayoutCase cases[] = {
        {{.maxWidth = 22000, .maxHeight = 16000, .linesPerInch = 2000}, 666, 320, 18, 21, 12, 20},
        {{.maxWidth = 10000, .maxHeight = 7500, .linesPerInch = 1000}, 333, 160, 16, 23, 11, 19},
        {{.maxWidth = 1200, .maxHeight = 900, .linesPerInch = 2000}, 666, 320, 1, 0, 0, 0},
        // Less than 2 lines per inch: a cell would be shorter than one unit.
        {{.maxWidth = 100, .maxHeight = 100, .linesPerInch = 1}, 0, 0, 0, 0, 0, 0},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.p.maxWidth);
        sx::test::WarningCapture warnings;
        LaidOutTablet t(c.p);
        EXPECT_EQ(t->LinesofClipping, c.clip);
        EXPECT_EQ(t->Inflate, c.inflate);
        ASSERT_EQ(t->Top.size(), size_t(c.across));
        ASSERT_EQ(t->Bottom.size(), size_t(c.across));
        ASSERT_EQ(t->Left.size(), size_t(c.down));
        ASSERT_EQ(t->Right.size(), size_t(c.down));
        // At 1 line per inch the cell length 0.6 truncates to 0, which could not serve as a
        // divisor; at 2 it is 1. The warning is tied to that limit.
        EXPECT_EQ(warnings.contains("no edge cells"), c.p.linesPerInch < 2);
        const int32_t d = int32_t(c.p.linesPerInch * 0.6);
        // Position i is one gap plus i steps of cell and gap, so cell 1 of the first case starts
        // at 21 + 1221 = 1242. Top and bottom cells share their x range.
        for (int i = 0; i < c.across; ++i) {
            const int32_t x = c.gap + i * (d + c.gap);
            EXPECT_EQ(std::vector<int32_t>(
                          {t->Top[i]->Left, t->Top[i]->Top, t->Top[i]->Right, t->Top[i]->Bottom}),
                      std::vector<int32_t>({x, 0, x + d, c.clip}));
            EXPECT_EQ(std::vector<int32_t>({t->Bottom[i]->Left, t->Bottom[i]->Top,
                                            t->Bottom[i]->Right, t->Bottom[i]->Bottom}),
                      std::vector<int32_t>({x, c.p.maxHeight - c.clip, x + d, c.p.maxHeight}));
        }
        // The side cells start below the top strip: cell 0 of the first case begins at 666 + 20 =
        // 686.
        for (int i = 0; i < c.down; ++i) {
            const int32_t y = c.clip + c.gap2 + i * (d + c.gap2);
            EXPECT_EQ(std::vector<int32_t>({t->Left[i]->Left, t->Left[i]->Top, t->Left[i]->Right,
                                            t->Left[i]->Bottom}),
                      std::vector<int32_t>({0, y, c.clip, y + d}));
            EXPECT_EQ(t->Right[i]->Left, c.p.maxWidth - c.clip);
            // The last side cell must end above the bottom strip. In the first case it ends at
            // 15306, and the strip starts at 15334.
            EXPECT_LE(t->Right[i]->Bottom, c.p.maxHeight - c.clip);
        }
    }
}

// A MaxPressure of 511 and six switches differ from the defaults, so values fixed at 1023 or 4
// would fail here. The table has MaxPressure + 1 entries, one per input from 0 to 511.
TEST(DefaultLayout, GivesSwitchesRingsButtonsFunctionsAndTheIdentityCurve) {
    LaidOutTablet t({.maxPressure = 511, .switches = 6});
    EXPECT_EQ(t->ClipType, 0xF);
    EXPECT_EQ(std::vector<uint8_t>(t->ButtonMap.begin(), t->ButtonMap.begin() + 4),
              (std::vector<uint8_t>{1, 3, 5, 0}));
    EXPECT_EQ(t->Switches.size(), 6u);
    ASSERT_EQ(t->Scroller.size(), 8u);
    EXPECT_EQ(t->Buttons.size(), 32u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(t->Scroller[i]->Type, i < 4 ? 16 : 0) << i;
    // Scroller cells are tied in pairs by cell code: 0 names 1, and 2 names 3.
    EXPECT_EQ(t->Scroller[0]->MirrorHotCell, 0x60001);
    EXPECT_EQ(t->Scroller[2]->MirrorHotCell, 0x60003);
    EXPECT_EQ(pointsOf(*t), (std::vector<ControlPoint>{{0, 0}, {511, 511}}));
    ASSERT_EQ(t->pressureTable.size(), 512u);
    EXPECT_EQ(t->pressureTable[300], 300);
    // Cells point back to the tablet that owns them. Actions post through that pointer, so a cell
    // with a wrong one would act on another device.
    for (const HotCellList* list : {&t->Top, &t->Switches, &t->Buttons})
        for (const auto& cell : *list) EXPECT_EQ(cell->tablet, t.tablet.get());

    // This DevHotCellType replaces the usual 0xF, which clips at the four edges, with a value that
    // has none of those low bits set.
    LaidOutTablet fixed({.devHotCellType = 2});
    EXPECT_EQ(fixed->ClipType, 0xFF0);
}

// ---------------------------------------------------------------------------
// Validation of loaded settings

struct CurveCase {
    const char* what;
    // Kept apart from the points so that a count can be wrong by itself, as in the case of
    // thirteen.
    int32_t count;
    std::vector<ControlPoint> points;
    bool kept;
};

// A curve must have 2 to 12 points with strictly rising inputs, a first output of 0, a last point
// at MaxPressure in both values, and outputs within 0 to MaxPressure. The first input may lie
// above 0, as the second case shows. Anything else is replaced as a whole by the identity and
// reported; no attempt is made to mend single points.
TEST(ValidateSettings, ABrokenCurveBecomesTheIdentityAndTheTableStaysInRange) {
    const CurveCase cases[] = {
        {"good", 3, kSoft, true},
        {"starts above zero input", 2, {{100, 0}, {1023, 1023}}, true},
        {"one point", 1, {{0, 0}}, false},
        {"thirteen points", 13, {}, false},
        {"inputs repeat (a division by zero)",
         4,
         {{0, 0}, {500, 400}, {500, 600}, {1023, 1023}},
         false},
        {"inputs fall", 3, {{0, 0}, {600, 400}, {500, 1023}}, false},
        {"first output not 0", 2, {{0, 5}, {1023, 1023}}, false},
        {"last input beyond MaxPressure", 2, {{0, 0}, {1024, 1023}}, false},
        {"last output not MaxPressure", 2, {{0, 0}, {1023, 1000}}, false},
        {"an output beyond MaxPressure", 3, {{0, 0}, {300, 5000}, {1023, 1023}}, false},
        {"a negative output", 3, {{0, 0}, {300, -40}, {1023, 1023}}, false},
    };
    for (const CurveCase& c : cases) {
        SCOPED_TRACE(c.what);
        sx::test::WarningCapture warnings;
        LaidOutTablet t;
        t->NumberOfControlPoints = c.count;
        // The array has room for 12 points, so the case of thirteen supplies none and relies on
        // its count alone.
        std::copy(c.points.begin(), c.points.end(), t->ControlPoints.begin());
        ValidateSettings(*t);
        if (c.kept) {
            EXPECT_EQ(pointsOf(*t), c.points);
            EXPECT_TRUE(warnings.lines().empty());
        } else {
            EXPECT_EQ(pointsOf(*t), kIdentity);
            EXPECT_TRUE(warnings.contains("identity curve")) << "a repair is reported";
        }
        // Built after the repair, when the curve is known to have rising inputs. Each of the 1024
        // entries must stay within 1023.
        RebuildPressureTable(*t);
        ASSERT_EQ(t->pressureTable.size(), 1024u);
        for (uint16_t out : t->pressureTable) ASSERT_LE(out, 1023);
    }
}

// Constructed tells whether the rectangles are settled. At 1 the values 1, 2, 3, 4 stay although
// they make little sense; at 0 both rectangles are computed anew from ClipType, the clipping width
// and Inflate.
TEST(ValidateSettings, UnconstructedRectanglesComeFromClippingAndInflateAndFitTheScreen) {
    LaidOutTablet t;  // 22000 x 16000, c 666, inflate 320, display 1920 x 1080
    t->ActiveRect = t->AvalibleRect = {1, 2, 3, 4};
    t->Constructed = 1;
    ValidateSettings(*t);
    EXPECT_EQ(t->AvalibleRect, (TabletRect{1, 2, 3, 4})) << "constructed settings keep theirs";

    t->Constructed = 0;
    // With the top and bottom bits clear, the drawing area loses 666 at the left and right but
    // keeps its full height of 16000.
    t->ClipType = 0x5;  // left and right only
    ValidateSettings(*t);
    EXPECT_EQ(t->AvalibleRect, (TabletRect{666, 0, 21334, 16000}));
    // Inset {986, 320, 21014, 15680} is 20028 x 15360, fitted to 16:9 in height.
    EXPECT_EQ(t->ActiveRect, (TabletRect{986, 2367, 21014, 13632}));

    // With this cell type nothing is clipped and Inflate is 0, so the drawing area is the whole
    // tablet. Fitting 22000 to 16:9 gives a height of 12375; half of the remaining 3625 is 1812,
    // the new top.
    LaidOutTablet whole({.devHotCellType = 1});
    ValidateSettings(*whole);
    EXPECT_EQ(whole->ClipType, 0xFF0);
    EXPECT_EQ(whole->Inflate, 0);
    EXPECT_EQ(whole->AvalibleRect, (TabletRect{0, 0, 22000, 16000}));
    EXPECT_EQ(whole->ActiveRect, (TabletRect{0, 1812, 22000, 14187}));
}

// ---------------------------------------------------------------------------
// Reading dictionaries

TEST(ReadSettings, TakesKeysOfTheRightKindAndLeavesTheRest) {
    // Reading is tolerant: a key of the wrong kind is skipped and does not stop the keys around
    // it. The values here are chosen to differ from the defaults, so that a skipped key and a
    // taken key can be told apart.
    LaidOutTablet t;
    t->EnableLeftHand = 0;
    const PlistDictionary stored{
        {"EnableLeftHand", 1},
        {"ScreenMappingType", "two"},        // wrong kind: ignored
        {"ClipType", 3.9},                   // a real is still a number
        {"ButtonMap", sx::Bytes{2, 4}},      // over the start only
        {"HotCell.Top", PlistDictionary{}},  // not an array: ignored
        {"NumberOfControlPoints", 1},        // below 2: curve stays
        {"ControlPoints", pointBytes({{0, 0}})},
        {"ActiveRect.Left", sx::PropertyValue(uint64_t{77})},
    };
    ReadSettings(*t, stored);
    EXPECT_EQ(t->EnableLeftHand, 1);
    EXPECT_EQ(t->ScreenMappingType, 0);
    EXPECT_EQ(t->ClipType, 3);
    // The default map starts 1, 3, 5. Two stored bytes replace the first two entries, and the
    // third keeps its 5.
    EXPECT_EQ(std::vector<uint8_t>(t->ButtonMap.begin(), t->ButtonMap.begin() + 3),
              (std::vector<uint8_t>{2, 4, 5}));
    EXPECT_EQ(t->Top.size(), 18u);
    EXPECT_EQ(pointsOf(*t), kIdentity);
    EXPECT_EQ(t->ActiveRect.left, 77);
}

// The flag asks for the pressure table to be rebuilt. Reading the curve that is already in place
// leaves it at 0, so unrelated changes do not cost a rebuild.
TEST(ReadSettings, MarksTheTableDirtyOnlyWhenTheCurveChanges) {
    LaidOutTablet t;
    ReadSettings(*t, curve(kIdentity));
    EXPECT_EQ(t->tableDirty, 0);
    ReadSettings(*t, curve(kSoft));
    EXPECT_EQ(t->tableDirty, 1);
    EXPECT_EQ(pointsOf(*t), kSoft);

    // Missing bytes read as 0: the last point becomes (0, 0), which
    // validation at load then refuses.
    PlistDictionary shortData{{"NumberOfControlPoints", 3},
                              {"ControlPoints", pointBytes({{0, 0}, {10, 10}})}};
    // Reading does not judge the curve: three points are announced, 16 bytes hold two, and the
    // third is filled with zeros.
    ReadSettings(*t, shortData);
    EXPECT_EQ(pointsOf(*t), (std::vector<ControlPoint>{{0, 0}, {10, 10}, {0, 0}}));

    sx::test::WarningCapture warnings;
    std::vector<ControlPoint> thirteen;
    for (int i = 0; i < 13; ++i) thirteen.push_back({i * 80, i * 80});
    // Here the count alone decides. Taking thirteen points would run past the tablet's array, so
    // the three points from the step before remain.
    ReadSettings(*t, curve(thirteen));
    EXPECT_EQ(t->NumberOfControlPoints, 3) << "more than the tablet stores: the curve stays";
    EXPECT_TRUE(warnings.contains("more than 12"));
}

// ---------------------------------------------------------------------------
// Store: load order, save, settings sent by clients

class SettingsStore : public ::testing::Test {
protected:
    fs::path systemFile() const { return root / "etc" / "Stylorant.Service.plist"; }
    fs::path userFile() const { return root / "config" / "Stylorant.Service.plist"; }

    // Writes a complete system file, a dictionary from model keys to entries, and makes its folder
    // first because the temporary root starts without it.
    void writeSystem(const PlistDictionary& top) {
        fs::create_directories(systemFile().parent_path());
        const sx::Bytes bytes = sx::encodeBinaryPropertyList(top);
        sx::test::writeFile(systemFile(), std::string(bytes.begin(), bytes.end()));
    }

    // The two files live in separate folders below this one, so a test can remove or block the
    // user's side without touching the system's.
    sx::test::TempDir root;
};

struct LoadCase {
    const char* what;
    // No value means that the file or entry is not created at all, which is different from an
    // empty dictionary.
    std::optional<PlistDictionary> system, user;
    int32_t leftHand, mappingType;
    uint8_t button1;
};

// Each layer overwrites just the keys it holds. In the last case the system's EnableLeftHand of 1
// survives, because the user's entry does not mention it, while ScreenMappingType goes from 3 to
// 2.
TEST_F(SettingsStore, LoadsDefaultsThenTheSystemEntryThenTheUsersEntry) {
    // Needed only for its parameters, from which the key is made before the tablet under test
    // exists.
    LaidOutTablet probe;
    const std::string key = MakeSettingsKey(*probe);
    const PlistDictionary system{{"EnableLeftHand", 1}, {"ScreenMappingType", 3}};
    const PlistDictionary user{{"ScreenMappingType", 2}, {"ButtonMap", sx::Bytes{1, 6}}};
    const LoadCase cases[] = {
        {"defaults", std::nullopt, std::nullopt, 0, 0, 3},
        {"system", system, std::nullopt, 1, 3, 3},
        {"user", std::nullopt, user, 0, 2, 6},
        {"user over system", system, user, 1, 2, 6},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one temporary root, so both folders are removed first, or the entries of
        // one case would reach the next.
        fs::remove_all(root.path() / "etc");
        fs::remove_all(root.path() / "config");
        // The second entry belongs to another model and must have no effect on this tablet.
        if (c.system) writeSystem({{key, *c.system}, {"Device(1x1x2-3)", PlistDictionary{}}});
        sx::SettingsDomain domain(userFile());
        if (c.user) {
            ASSERT_TRUE(domain.set(key, *c.user));
        }
        TabletSettingsStore store(systemFile(), domain);
        LaidOutTablet t;
        store.LoadSettings(*t);
        EXPECT_EQ(t->EnableLeftHand, c.leftHand);
        EXPECT_EQ(t->ScreenMappingType, c.mappingType);
        EXPECT_EQ(t->ButtonMap[1], c.button1);
        EXPECT_EQ(t->Constructed, 1);
        // Loading also computes the mapped screen area; with mapping types 0, 2 and 3 on a single
        // display it is that whole display.
        EXPECT_EQ(t->mappingRect, (TabletRect{0, 0, 1920, 1080}));
    }
}

// The flag protects the rectangles but not the curve. With Constructed at 1 the stored left edge
// of 5 stays, while the curve ending at 1000 instead of 1023 is still replaced.
TEST_F(SettingsStore, StoredRectanglesStandOnlyOnceConstructedAndBadCurvesAreRepairedAtLoad) {
    LaidOutTablet probe;
    const std::string key = MakeSettingsKey(*probe);
    sx::SettingsDomain domain(userFile());
    PlistDictionary stored = curve({{0, 0}, {1023, 1000}});
    stored["Constructed"] = 1;
    stored["AvalibleRect.Left"] = 5;
    ASSERT_TRUE(domain.set(key, stored));
    TabletSettingsStore store(systemFile(), domain);

    LaidOutTablet t;
    store.LoadSettings(*t);
    EXPECT_EQ(t->AvalibleRect.left, 5);
    EXPECT_EQ(pointsOf(*t), kIdentity);

    // The same entry with just the flag changed: the 5 is still stored, yet the computed 666 wins.
    stored["Constructed"] = 0;
    ASSERT_TRUE(domain.set(key, stored));
    LaidOutTablet fresh;
    store.LoadSettings(*fresh);
    EXPECT_EQ(fresh->AvalibleRect.left, 666) << "recomputed from ClipType";
}

// Two ways to be unusable: bytes that do not decode, and a valid list whose top value is the
// number 3. In both cases loading goes on with the defaults and finishes, as Constructed shows.
TEST_F(SettingsStore, AnUnusableSystemFileIsReportedIgnoredAndLeftInPlace) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {{"not a property list", "garbage"},
                 {"not a dictionary", [] {
                      const sx::Bytes b = sx::encodeBinaryPropertyList(sx::PropertyValue(3));
                      return std::string(b.begin(), b.end());
                  }()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(systemFile().parent_path());
        sx::test::writeFile(systemFile(), c.bytes);
        sx::SettingsDomain domain(userFile());
        TabletSettingsStore store(systemFile(), domain);
        sx::test::WarningCapture warnings;
        LaidOutTablet t;
        store.LoadSettings(*t);
        EXPECT_TRUE(warnings.contains("System tablet settings"));
        EXPECT_EQ(t->Constructed, 1);
        // The system file belongs to the machine's administrator, so its bytes must be the same
        // after loading.
        EXPECT_EQ(sx::test::readFile(systemFile()), c.bytes) << "never moved or rewritten";
    }
}

// Two tablets of one model write to the same key, and a save replaces the entry instead of merging
// into it. The alias set on the first tablet is gone once the second, which was loaded before that
// change, has saved.
TEST_F(SettingsStore, SavesOneEntryPerModelAtomicallyAndReadsItBack) {
    sx::SettingsDomain domain(userFile());
    TabletSettingsStore store(systemFile(), domain);
    LaidOutTablet first;
    LaidOutTablet second;  // the same model
    store.LoadSettings(*first);
    store.LoadSettings(*second);
    first->EnableLeftHand = 1;
    first->Switches[1]->Alias = "Pan";
    ASSERT_TRUE(store.SaveSettings(*first));
    ASSERT_TRUE(store.SaveSettings(*second));
    second->EnableLeftHand = 1;
    ASSERT_TRUE(store.SaveSettings(*second));

    const std::string bytes = sx::test::readFile(userFile());
    const auto top = sx::decodeBinaryPropertyList(sx::Bytes(bytes.begin(), bytes.end()));
    ASSERT_TRUE(top && top->asDictionary());
    // Decoded from the file itself, so a second entry for the second tablet would be seen.
    EXPECT_EQ(top->asDictionary()->size(), 1u) << "one entry for the model";
    std::vector<std::string> names;
    // Lists the folder to show that writing leaves just the finished file behind.
    for (const auto& entry : fs::directory_iterator(userFile().parent_path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Stylorant.Service.plist"}) << "no temporary left";

    // A new domain over the same file has to read from disk. The earlier one could answer from
    // memory and hide a failed write.
    sx::SettingsDomain reopened(userFile());
    TabletSettingsStore again(systemFile(), reopened);
    LaidOutTablet third;
    again.LoadSettings(*third);
    EXPECT_EQ(third->EnableLeftHand, 1);
    EXPECT_EQ(third->Switches[1]->Alias, std::nullopt) << "the last save of the model counts";
}

// Saving can fail while the tablet keeps working. Loading is unaffected, SaveSettings returns
// false and leaves a warning, and ApplySettings has its own outcome for this, with a reason in the
// string.
TEST_F(SettingsStore, AFailedSaveIsReportedAndReturned) {
    // The user's folder cannot be made: a file sits where it should be.
    sx::test::writeFile(root / "config", "in the way");
    sx::SettingsDomain domain(userFile());
    TabletSettingsStore store(systemFile(), domain);
    LaidOutTablet t;
    sx::test::WarningCapture warnings;
    store.LoadSettings(*t);
    EXPECT_FALSE(store.SaveSettings(*t));
    EXPECT_TRUE(warnings.contains("were not saved"));

    std::string why;
    EXPECT_EQ(store.ApplySettings(*t, {{"EnableLeftHand", 1}}, &why),
              TabletSettingsStore::ApplyOutcome::SaveFailed);
    EXPECT_FALSE(why.empty());
    // SaveFailed differs from Refused in this point: the tablet in memory already has the new
    // value, so it lasts until the record is dropped.
    EXPECT_EQ(t->EnableLeftHand, 1) << "applied, only not written";
}

struct ApplyCase {
    const char* what;
    PlistDictionary sent;
    // A part of the expected reason, enough to show that the case was refused by the rule it is
    // about and not by an earlier one.
    const char* refusal;  // null: applied
};

// A client gets an answer, so nothing is repaired here: one bad key refuses the dictionary, even
// beside a good curve, as in the case with ClipType as text. Count and points must come together.
// Rectangles are checked against the tablet after the change, where a right edge of 22001 is one
// unit too far and a left edge of 30000 lies beyond the right one.
TEST_F(SettingsStore, SentSettingsAreValidatedLikeLoadedOnesAndRefusedWhole) {
    std::vector<ControlPoint> thirteen;
    // Apart from its length this curve is valid, starting at (0, 0), rising strictly and ending at
    // (1023, 1023), so the count is the one reason to refuse it.
    for (int i = 0; i < 13; ++i) thirteen.push_back({i * 80, i == 12 ? 1023 : i * 80});
    thirteen.back().x = 1023;
    // Takes the dictionary by value, so each case changes a copy.
    auto with = [](PlistDictionary d, const char* key, sx::PropertyValue v) {
        d[key] = std::move(v);
        return d;
    };
    const ApplyCase cases[] = {
        {"a good curve with other keys", with(curve(kSoft), "EnableLeftHand", 1), nullptr},
        {"only an identity key and a flag", {{"ioService", 0x51}, {"EnableLeftHand", 1}}, nullptr},
        {"twelve points", curve([] {
             std::vector<ControlPoint> p;
             // Eleven points up to 900 and a last one at 1023 make twelve, the largest count that
             // is accepted.
             for (int i = 0; i < 11; ++i) p.push_back({i * 90, i * 90});
             p.push_back({1023, 1023});
             return p;
         }()),
         nullptr},
        {"thirteen points", curve(thirteen), "not 2 to 12"},
        {"inputs repeat", curve({{0, 0}, {400, 300}, {400, 500}, {1023, 1023}}), "rise strictly"},
        {"inputs fall", curve({{0, 0}, {700, 300}, {400, 500}, {1023, 1023}}), "rise strictly"},
        {"last output not MaxPressure", curve({{0, 0}, {1023, 1000}}), "last control point"},
        {"output beyond MaxPressure", curve({{0, 0}, {300, 2000}, {1023, 1023}}), "outside"},
        {"count without points", {{"NumberOfControlPoints", 2}}, "only together"},
        {"points without count", {{"ControlPoints", pointBytes(kIdentity)}}, "only together"},
        {"points shorter than the count",
         {{"NumberOfControlPoints", 3}, {"ControlPoints", pointBytes(kIdentity)}},
         "shorter"},
        {"a number as text", with(curve(kSoft), "ClipType", "15"), "\"ClipType\" is not a number"},
        {"points as text", {{"NumberOfControlPoints", 2}, {"ControlPoints", "0,0"}}, "not data"},
        {"a button map as number", {{"ButtonMap", 1}}, "not data"},
        {"a long button map", {{"ButtonMap", sx::Bytes(33, 1)}}, "longer than 32"},
        {"cells as a dictionary", {{"HotCell.Left", PlistDictionary{}}}, "not an array"},
        {"a cell as a number", {{"HotCell.Switches", PlistArray{1}}}, "non-dictionary"},
        {"an active area beyond the tablet", {{"ActiveRect.Right", 22001}}, "ActiveRect"},
        {"an empty drawing area", {{"AvalibleRect.Left", 30000}}, "AvalibleRect"},
    };
    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the file saved by an accepted case would still exist, and the check that
        // nothing was saved would fail for the next refusal.
        fs::remove_all(root.path() / "config");
        sx::SettingsDomain domain(userFile());
        TabletSettingsStore store(systemFile(), domain);
        LaidOutTablet t;
        store.LoadSettings(*t);
        // A full written copy of the tablet's settings, taken after loading. Comparing it with the
        // one taken later catches a change to any written key, not just to those that were sent.
        PlistDictionary before;
        WriteSettings(*t, before);

        sx::test::WarningCapture warnings;
        std::string why;
        const auto outcome = store.ApplySettings(*t, c.sent, &why);
        PlistDictionary after;
        WriteSettings(*t, after);
        if (c.refusal) {
            EXPECT_EQ(outcome, TabletSettingsStore::ApplyOutcome::Refused);
            EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
            EXPECT_TRUE(warnings.contains("refused"));
            // Values that were valid by themselves must not have been applied before the bad one
            // was found.
            EXPECT_EQ(after, before) << "nothing changed";
            EXPECT_FALSE(fs::exists(userFile())) << "nothing saved";
        } else {
            EXPECT_EQ(outcome, TabletSettingsStore::ApplyOutcome::Applied) << why;
            // The stored entry must equal the complete settings after the change, not just the
            // keys the client sent.
            EXPECT_TRUE(domain.dictionaryValue(MakeSettingsKey(*t)) == after) << "saved";
        }
    }
}

// ---------------------------------------------------------------------------
// Device information

TEST(DeviceInfo, HoldsEverySettingsKeyAndTheTabletsParameters) {
    LaidOutTablet t;
    // A value with the top bit of a byte set must come back as 129 and not as a negative number.
    t->bScroller1 = 0x81;
    const PlistDictionary info = DeviceInfoDictionary(*t);
    // The key sets are compared for equality, so a key that is added to the dictionary has to be
    // added here too, and a dropped one is noticed.
    std::set<std::string> keys;
    for (const auto& [key, value] : info) keys.insert(key);
    const std::set<std::string> expected{
        "ActiveRect.Left", "ActiveRect.Top", "ActiveRect.Right", "ActiveRect.Bottom",
        "AvalibleRect.Left", "AvalibleRect.Top", "AvalibleRect.Right", "AvalibleRect.Bottom",
        "ClipType", "Inflate", "Constructed", "ButtonMap", "ScreenMappingType",
        "ScreenMappingRect.Left", "ScreenMappingRect.Top", "ScreenMappingRect.Right",
        "ScreenMappingRect.Bottom", "EnableLeftHand", "Device.VID", "Device.PID", "Device.OemID",
        "NumberOfControlPoints", "ControlPoints", "HotCell.Left", "HotCell.Top", "HotCell.Right",
        "HotCell.Bottom", "HotCell.Switches", "HotCell.Scroller", "HotCell.Buttons",
        // the parameters
        "ioService", "Device.ID", "LinesPerInch", "MaxWidth", "MaxHeight", "MaxPressure",
        "NumberOfButtons", "DevHotCellType", "LinesofClipping", "dwSwitches", "bScroller1",
        "bScroller2", "bScrollDir", "b4WaySwitches"};
    EXPECT_EQ(keys, expected);
    // The values 0x51 and 0x1100 are the ones LaidOutTablet passes to the device's constructor,
    // and the vendor number is the one it assigns.
    EXPECT_EQ(GetIntValue(info, "ioService", 0), 0x51);
    EXPECT_EQ(GetIntValue(info, "Device.ID", 0), 0x1100);
    EXPECT_EQ(GetIntValue(info, "bScroller1", 0), 0x81);
    EXPECT_EQ(GetIntValue(info, "Device.VID", 0), 0x2179);
    // The map is sent at its full length of 32 bytes, though this tablet has three buttons. The
    // curve, in contrast, is cut to the two points in use, 16 bytes.
    EXPECT_EQ(info.at("ButtonMap").asData()->size(), 32u);
    EXPECT_EQ(info.at("ControlPoints"), sx::PropertyValue(pointBytes(kIdentity)));
    EXPECT_EQ(info.at("HotCell.Top").asArray()->size(), 18u);
}

}  // namespace
