/*
 * Checks how a stroke is archived, read back, copied, scaled and turned into JSON. The archive
 * tests run a stroke through KeyedArchiver, then either inspect the raw result with ArchiveView or
 * read it again with decode and compare fields. Content that needs a hand-made archive is put
 * together by strokeArchive as a table of numbered objects and goes through the same decode, so
 * both sorts of archive meet the same class list. The remaining tests work on the model directly,
 * and the tests share nothing but constants and these helpers.
 */
#include "app/canvas/StrokeModel.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/foundation/Extension/String+Additions.h"
#include "tests/app/canvas/ModelTestSupport.h"

using namespace sx;
using sx::test::ArchiveView;
using Kind = ArchiveView::Kind;

namespace {

// A root object whose class is not in this list is refused with kClassNotAllowed. The round trip
// of points and pressures passes with this list as it stands.
const std::vector<ArchiveClass> kStrokeOnly = {StrokeModel::archiveClass()};

// Gives null when the archive is refused, with the reason in error if the caller passed one. Tests
// that expect success leave it out and assert on the pointer.
std::shared_ptr<StrokeModel> decode(const Bytes& archive, Error* error = nullptr) {
    return KeyedUnarchiver::unarchive<StrokeModel>(archive, kStrokeOnly, error);
}

// Each field set here differs from a new stroke's default, so a field lost on the way shows up in
// a comparison. 0.1 and 2.1 have no exact float while 0.75 and 1 do, which makes rounding to
// single precision visible.
StrokeModel sampleStroke() {
    StrokeModel s;
    s.isErase = true;
    s.smoothDraw = false;
    s.strokePoints = {{1.25, -2.5}, {0.1, 1e10}, {-3, 4}};
    s.pressures = std::vector<double>{0.1, 0.75, 1};
    s.penColor = 19;
    s.penSize = 2.1;
    s.penType = 4;
    return s;
}

TEST(StrokeModelTest, NewStrokeHasAFreshGuidAndSmoothing) {
    StrokeModel a, b;
    EXPECT_TRUE(isStrictGuid(a.guid));
    EXPECT_NE(a.guid, b.guid);
    EXPECT_TRUE(a.smoothDraw);
    EXPECT_FALSE(a.isErase);
    EXPECT_TRUE(a.strokePoints.empty());
    EXPECT_FALSE(a.pressures);
    EXPECT_EQ(a.penColor, 0u);
    EXPECT_EQ(a.penSize, 0);
    EXPECT_EQ(a.penType, 0u);
}

// Pins the stored form: a changed kind fails inside the loop, and a key that is added, renamed or
// dropped fails the comparison of whole key sets after it.
TEST(StrokeModelTest, ArchiveKeysAndKinds) {
    const StrokeModel stroke = sampleStroke();
    const ArchiveView view(KeyedArchiver::archivedData(stroke));
    const PropertyValue& root = view.root();
    EXPECT_EQ(view.className(root), "StrokeModel");

    // The pen fields are narrower here than in the model, which holds 64-bit integers and a
    // double. The round trip test below shows what that costs.
    const std::map<std::string, Kind> expected = {
        {"guid", Kind::String},     {"strokePoints", Kind::PointArray}, {"pressures", Kind::Array},
        {"isErase", Kind::Boolean}, {"penColor", Kind::Int32},          {"penSize", Kind::Float32},
        {"penType", Kind::Int32},   {"smoothDraw", Kind::Boolean},
    };
    std::set<std::string> expectedKeys;
    for (const auto& [key, kind] : expected) {
        expectedKeys.insert(key);
        EXPECT_EQ(view.kindOf(root, key), kind) << key;
    }
    EXPECT_EQ(ArchiveView::keys(root), expectedKeys);
    // The guid is a reference into the object table, so view.at has to follow it first. The pen
    // values sit in the root itself and are compared directly.
    EXPECT_EQ(*view.at(*root.find("guid")).asString(), stroke.guid);
    EXPECT_EQ(*root.find("penColor"), PropertyValue(19));
    EXPECT_EQ(*root.find("penSize"), PropertyValue(2.1f));

    const auto points = view.elements(root, "strokePoints");
    ASSERT_EQ(points.size(), 3u);
    // Each point is an object of its own, with both coordinates in one string behind a further
    // reference.
    EXPECT_EQ(*view.at(*points[0]->find("NS.pointval")).asString(), "{1.25, -2.5}");
    const auto pressures = view.elements(root, "pressures");
    ASSERT_EQ(pressures.size(), 3u);
    EXPECT_EQ(pressures[1]->asReal(), 0.75);

    // A stroke without pressures stores nil under the key.
    StrokeModel plain;
    const ArchiveView plainView(KeyedArchiver::archivedData(plain));
    EXPECT_EQ(plainView.kindOf(plainView.root(), "pressures"), Kind::Nil);
}

TEST(StrokeModelTest, RoundTripNarrowsToThirtyTwoBits) {
    StrokeModel stroke = sampleStroke();
    auto back = decode(KeyedArchiver::archivedData(stroke));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->guid, stroke.guid);
    EXPECT_EQ(back->strokePoints, stroke.strokePoints) << "points keep full precision";
    // Equal even for 0.1, so the archive keeps pressures as doubles, unlike copyStrokeModel, which
    // rounds them to floats.
    EXPECT_EQ(back->pressures, stroke.pressures);
    EXPECT_TRUE(back->isErase);
    EXPECT_FALSE(back->smoothDraw);
    EXPECT_EQ(back->penColor, 19u);
    EXPECT_EQ(back->penType, 4u);
    EXPECT_EQ(back->penSize, double{2.1f}) << "widths are stored as floats";
    EXPECT_NE(back->penSize, 2.1);

    // Writing keeps the low 32 bits and reading widens them as a signed number. 0x1'0000'0005
    // keeps 5; 0xFFFF'FFFF is -1 in 32 bits and widens to all ones; 0x8000'0000 is the lowest
    // negative value, so its upper half fills with ones.
    struct Case {
        uint64_t stored;
        uint64_t readBack;
    } cases[] = {
        {0x1'0000'0005, 5},          // the high half is lost
        {0xFFFF'FFFF, UINT64_MAX},   // widened with sign
        {0x7FFF'FFFF, 0x7FFF'FFFF},  // the largest that survives
        {0x8000'0000, 0xFFFF'FFFF'8000'0000},
    };
    for (const Case& c : cases) {
        stroke.penColor = c.stored;
        stroke.penType = c.stored;
        back = decode(KeyedArchiver::archivedData(stroke));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->penColor, c.readBack) << std::hex << c.stored;
        EXPECT_EQ(back->penType, c.readBack) << std::hex << c.stored;
    }

    // Widths beyond the float range become infinite rather than undefined.
    stroke.penSize = 1e300;
    back = decode(KeyedArchiver::archivedData(stroke));
    ASSERT_TRUE(back);
    EXPECT_TRUE(std::isinf(back->penSize));
}

// Archives written by hand, for content our archiver never writes.
Bytes strokeArchive(PropertyValue::Dictionary members, PropertyValue::Array extra = {},
                    const std::string& className = "StrokeModel") {
    // References are indexes into $objects: 0 is "$null", 1 the stroke, 2 its class description.
    // The first entry of extra is therefore Uid 3, and callers must number their references from
    // there. A "$class" passed in members is overwritten.
    members["$class"] = Uid{2};
    PropertyValue::Array objects{
        "$null", std::move(members),
        PropertyValue::Dictionary{{"$classname", className},
                                  {"$classes", PropertyValue::Array{className, "NSObject"}}}};
    objects.insert(objects.end(), extra.begin(), extra.end());
    PropertyValue::Dictionary top{{"$archiver", "NSKeyedArchiver"},
                                  {"$version", 100000},
                                  {"$top", PropertyValue::Dictionary{{"root", Uid{1}}}},
                                  {"$objects", std::move(objects)}};
    return encodeBinaryPropertyList(PropertyValue(std::move(top)));
}

// classUid must be the index where the caller places kArrayClass. With extra = {arrayOf({Uid{4}},
// 5), "{1, 2}", kArrayClass}, the array is object 3, its element 4 and its class 5.
PropertyValue::Dictionary arrayOf(PropertyValue::Array refs, uint64_t classUid) {
    return {{"NS.objects", std::move(refs)}, {"$class", Uid{classUid}}};
}

const PropertyValue::Dictionary kArrayClass{
    {"$classname", "NSArray"}, {"$classes", PropertyValue::Array{"NSArray", "NSObject"}}};

TEST(StrokeModelTest, ReadingStartsFromAnEmptyStroke) {
    // Members are empty, so the stroke holds nothing but its class. Reading still succeeds: a
    // missing key is not an error.
    auto back = decode(strokeArchive({}));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->smoothDraw) << "an absent flag is NO, not the new stroke's YES";
    EXPECT_FALSE(back->isErase);
    EXPECT_TRUE(back->strokePoints.empty());
    EXPECT_FALSE(back->pressures);
    EXPECT_EQ(back->penColor, 0u);
    EXPECT_EQ(back->penSize, 0);
    EXPECT_TRUE(isStrictGuid(back->guid)) << "an absent guid gets a fresh one";
}

// A guid of the wrong form does not fail the decode; the stroke is read and given another strict
// guid. The last case shows that a valid beginning is not enough, the whole string has to match.
TEST(StrokeModelTest, OnlyStrictGuidsAreKept) {
    const std::string strict = GUID();
    struct Case {
        std::string guid;
        bool kept;
    } cases[] = {
        {strict, true},
        {"../../etc/passwd", false},
        {"", false},
        {"7D2B7B4E-1C7A-4F0E-9B1D-3C5E2A9F8B10", false},  // not the lower-case form
        {strict + "/x", false},
    };
    for (const Case& c : cases) {
        StrokeModel stroke;
        stroke.guid = c.guid;
        auto back = decode(KeyedArchiver::archivedData(stroke));
        ASSERT_TRUE(back);
        EXPECT_TRUE(isStrictGuid(back->guid)) << c.guid;
        EXPECT_EQ(back->guid == c.guid, c.kept) << c.guid;
    }
}

// Unlike a missing key or a malformed guid, a value of the wrong kind or range makes the whole
// decode fail, and no partly read stroke comes back.
TEST(StrokeModelTest, HostileArchivesAreRefused) {
    const PropertyValue::Dictionary valueClass{
        {"$classname", "NSValue"}, {"$classes", PropertyValue::Array{"NSValue", "NSObject"}}};
    // In the second case the point is object 4, its class 5 and the array's class 6. "a stroke for
    // the points" refers to object 1, the root itself, and must end as a wrong kind. The pen
    // colour of 2^32 is refused on reading, although the archiver cuts such a value down when
    // writing.
    struct Case {
        const char* name;
        Bytes archive;
        int64_t code;
    } cases[] = {
        {"a string among the points",
         strokeArchive({{"strokePoints", Uid{3}}}, {arrayOf({Uid{4}}, 5), "{1, 2}", kArrayClass}),
         KeyedUnarchiver::kWrongKind},
        {"a point among the pressures",
         strokeArchive({{"pressures", Uid{3}}},
                       {arrayOf({Uid{4}}, 6),
                        PropertyValue::Dictionary{
                            {"NS.pointval", "{1, 2}"}, {"NS.special", 1}, {"$class", Uid{5}}},
                        valueClass, kArrayClass}),
         KeyedUnarchiver::kWrongKind},
        {"a text among the pressures",
         strokeArchive({{"pressures", Uid{3}}}, {arrayOf({Uid{4}}, 5), "0.5", kArrayClass}),
         KeyedUnarchiver::kWrongKind},
        {"a number for the guid", strokeArchive({{"guid", 5}}), KeyedUnarchiver::kWrongKind},
        {"a stroke for the points", strokeArchive({{"strokePoints", Uid{1}}}),
         KeyedUnarchiver::kWrongKind},
        {"a pen colour beyond 32 bits", strokeArchive({{"penColor", int64_t{1} << 32}}),
         KeyedUnarchiver::kOutOfRange},
        {"a class outside the allow-list", strokeArchive({}, {}, "SXEvil"),
         KeyedUnarchiver::kClassNotAllowed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that a code left by the previous case cannot satisfy this
        // one.
        Error error;
        EXPECT_FALSE(decode(c.archive, &error));
        EXPECT_EQ(error.code, c.code) << error.failureReason();
    }
}

// The dumped text is compared, so key order counts: X, Y, P is not alphabetical, and the JSON type
// has to keep insertion order. An empty stroke still writes its "Points" list.
TEST(StrokeModelTest, LocationDictionariesAreExact) {
    StrokeModel stroke;
    EXPECT_EQ(stroke.locationDictionaries().dump(), R"({"Points":[]})");

    stroke.strokePoints = {{1, 2}, {3, 4}};
    // Differs from 0.5 on purpose: P comes out as 0.5 for both points whatever is set here.
    stroke.pressures = std::vector<double>{0.9, 0.1};  // not used
    EXPECT_EQ(stroke.locationDictionaries().dump(),
              R"({"Points":[{"X":1.0,"Y":2.0,"P":0.5},{"X":3.0,"Y":4.0,"P":0.5}]})");

    // Coordinates keep their double value, and every value is a real.
    stroke.strokePoints = {{0.1, -12345.678901234567}};
    const auto json = stroke.locationDictionaries();
    const auto& point = json["Points"][0];
    EXPECT_TRUE(point["X"].is_number_float());
    EXPECT_EQ(point["X"].get<double>(), 0.1);
    EXPECT_EQ(point["Y"].get<double>(), -12345.678901234567);
    EXPECT_EQ(point["P"].get<double>(), 0.5);
}

// The guid is copied too, so source and copy carry the same identifier. Pressures are compared one
// by one because 0.1 becomes 0.1f in the copy, about 0.1000000015, and the two lists are not
// equal.
TEST(StrokeModelTest, CopyIsDeepWithSinglePrecisionPressures) {
    auto source = std::make_shared<StrokeModel>(sampleStroke());
    auto copy = source->copyStrokeModel();
    ASSERT_NE(copy, source);
    EXPECT_EQ(copy->guid, source->guid);
    EXPECT_EQ(copy->strokePoints, source->strokePoints);
    EXPECT_EQ(copy->isErase, source->isErase);
    EXPECT_EQ(copy->smoothDraw, source->smoothDraw);
    EXPECT_EQ(copy->penColor, source->penColor);
    EXPECT_EQ(copy->penSize, source->penSize);
    EXPECT_EQ(copy->penType, source->penType);
    ASSERT_TRUE(copy->pressures);
    ASSERT_EQ(copy->pressures->size(), 3u);
    EXPECT_EQ((*copy->pressures)[0], double{0.1f});
    EXPECT_EQ((*copy->pressures)[1], 0.75);

    // Both ways of changing the copy are tried, by direct assignment and by scaling, before the
    // source is looked at again.
    copy->strokePoints[0] = {9, 9};
    copy->scaleDataByScaleX(2, 2);
    EXPECT_EQ(source->strokePoints[0], (Point{1.25, -2.5})) << "the copy shares nothing";

    StrokeModel plain;
    EXPECT_FALSE(plain.copyStrokeModel()->pressures) << "no pressures stay none";
}

// A negative factor mirrors the axis: (-3, 4) becomes (-6, -2). Both factors are powers of two, so
// the products are exact and can be compared with plain equality.
TEST(StrokeModelTest, ScaleMultipliesEachAxisAndKeepsTheWidth) {
    StrokeModel stroke = sampleStroke();
    stroke.scaleDataByScaleX(2, -0.5);
    EXPECT_EQ(stroke.strokePoints, (std::vector<Point>{{2.5, 1.25}, {0.2, -5e9}, {-6, -2}}));
    EXPECT_EQ(stroke.penSize, 2.1);
}

}  // namespace

TEST(StrokeModel, StickyNoteJsonCarriesEachStrokesColourAndPoints) {
    auto a = std::make_shared<StrokeModel>();
    a->penColor = 9;
    a->strokePoints = {{1, 2}, {3.5, 4}};
    auto b = std::make_shared<StrokeModel>();
    b->penColor = 1;
    // The null entry is skipped and the order kept: three pointers go in and two strokes come out,
    // with b second. A stroke without points still gets its entry.
    auto json = stickyNoteJsonForStrokeModels({a, nullptr, b});
    ASSERT_TRUE(json);
    auto parsed = nlohmann::json::parse(*json);
    ASSERT_EQ(parsed["StrokeList"].size(), 2u);
    EXPECT_EQ(parsed["StrokeList"][0]["Points"][1]["X"], 3.5);
    EXPECT_EQ(parsed["StrokeList"][0]["Points"][1]["P"], 0.5);
    EXPECT_TRUE(parsed["StrokeList"][1]["Points"].empty());
    // The text must be compact, without a space between keys and values.
    EXPECT_EQ(json->find(' '), std::string::npos);
}
