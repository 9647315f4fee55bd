#include "app/canvas/StrokeListJson.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/foundation/Extension/String+Additions.h"
#include "tests/support/TestSupport.h"

using namespace sx;

namespace {

const StrokePen kPen{19, 2.5};

std::vector<std::vector<Point>> pointsOf(const StrokeModelList& strokes) {
    std::vector<std::vector<Point>> out;
    for (const auto& stroke : strokes) out.push_back(stroke->strokePoints);
    return out;
}

std::string errorOf(std::string_view json) {
    std::string error;
    if (strokeListFromJson(json, kPen, error)) return "(read)";
    return error;
}

// Keys the reader does not know, at every level, holding containers that
// contain the known names themselves.
constexpr const char* kDocumentWithExtras = R"({
    "Version": 3, "Note": {"StrokeList": [{"Points": [{"X": 9, "Y": 9}]}]},
    "StrokeList": [
        {"Color": "red", "Points": [{"X": 1, "Y": 2, "P": 0.5}, {"T": [1, {"X": "no"}], "Y": 4, "X": 3}],
         "Extra": [[[{"Points": 1}]]], "Width": null},
        {"Points": [], "Tags": {"X": {}, "Y": []}},
        {"Pressure": true, "Points": [{"Meta": {"X": [], "Y": "no"}, "X": -5, "Y": 6}]}
    ],
    "Trailer": [true, false, null, "x", -1.5e3, {"Points": "not ours"}]
})";

TEST(StrokeListJsonTest, ReadsThePointsAndStepsOverEverythingElse) {
    std::string error;
    const auto strokes = strokeListFromJson(kDocumentWithExtras, kPen, error);
    ASSERT_TRUE(strokes) << error;
    const std::vector<std::vector<Point>> expected = {{{1, 2}, {3, 4}}, {}, {{-5, 6}}};
    EXPECT_EQ(pointsOf(*strokes), expected);

    std::set<std::string> guids;
    for (const auto& stroke : *strokes) {
        EXPECT_EQ(stroke->penColor, kPen.penColor);
        EXPECT_EQ(stroke->penSize, kPen.penSize);
        EXPECT_EQ(stroke->penType, 0u);
        EXPECT_TRUE(stroke->smoothDraw);
        EXPECT_FALSE(stroke->pressures);
        EXPECT_TRUE(isStrictGuid(stroke->guid));
        guids.insert(stroke->guid);
        // No slack kept per stroke.
        EXPECT_EQ(stroke->strokePoints.capacity(), stroke->strokePoints.size());
    }
    EXPECT_EQ(guids.size(), strokes->size());
}

TEST(StrokeListJsonTest, NumbersKeepTheirExactValue) {
    const std::vector<std::string> numbers = {"0",
                                              "-0",
                                              "7",
                                              "-7",
                                              "2147483648",
                                              "-2147483649",
                                              "4294967296",
                                              "18446744073709551615",
                                              "123456789012345678901234567890",
                                              "0.1",
                                              "-1.25",
                                              "1e3",
                                              "1E-3",
                                              "-2.5e+2",
                                              "1543.3",
                                              "1.7976931348623157e308",
                                              "4.9e-324",
                                              "1e-400",
                                              "0e-33",
                                              "-0.0e+5",
                                              "0.000000000000000000000000000001e30",
                                              "1543.3000000000002",
                                              "0.30000000000000004",
                                              "9007199254740993",
                                              "9007199254740992.5",
                                              "123456789012345678",
                                              "1e22",
                                              "1e23",
                                              "-4.5e-22",
                                              "4.5e-23",
                                              "1.0e0005",
                                              "0.0005e4",
                                              "2.2250738585072011e-308"};
    std::string json = R"({"StrokeList": [{"Points": [)";
    for (size_t i = 0; i < numbers.size(); ++i)
        json += (i ? ",{\"X\":" : "{\"X\":") + numbers[i] + ",\"Y\":" + numbers[i] + "}";
    json += "]}]}";

    std::string error;
    const auto strokes = strokeListFromJson(json, kPen, error);
    ASSERT_TRUE(strokes) << error;
    ASSERT_EQ(strokes->size(), 1u);
    const std::vector<Point>& points = strokes->front()->strokePoints;
    ASSERT_EQ(points.size(), numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) {
        // Correctly rounded, as the C library reads them; zero with an
        // exponent once came out wrong.
        const double expected = std::strtod(numbers[i].c_str(), nullptr);
        EXPECT_EQ(points[i].x, expected) << numbers[i];
        EXPECT_EQ(points[i].y, expected) << numbers[i];
    }
}

TEST(StrokeListJsonTest, DecimalsOfEveryShapeMatchTheCLibrary) {
    // Seeded random numbers around the edges of the quick conversion: up to
    // 20 digits, the point anywhere, exponents up to 30 either way.
    std::mt19937 rng(7);
    std::vector<std::string> numbers;
    for (int i = 0; i < 5000; ++i) {
        std::string n = rng() % 2 ? "-" : "";
        const int digits = 1 + int(rng() % 20);
        const int point = int(rng() % (digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point && d > 0) n += '.';
            n += char('0' + (d == 0 && digits > 1 && point != 1 ? 1 + rng() % 9 : rng() % 10));
        }
        if (rng() % 2) n += "e" + std::to_string(int(rng() % 61) - 30);
        numbers.push_back(n);
    }
    std::string json = R"({"StrokeList": [{"Points": [)";
    for (size_t i = 0; i < numbers.size(); ++i)
        json += (i ? ",{\"X\":" : "{\"X\":") + numbers[i] + ",\"Y\":0}";
    json += "]}]}";

    std::string error;
    const auto strokes = strokeListFromJson(json, kPen, error);
    ASSERT_TRUE(strokes) << error;
    const std::vector<Point>& points = strokes->front()->strokePoints;
    ASSERT_EQ(points.size(), numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i)
        ASSERT_EQ(points[i].x, std::strtod(numbers[i].c_str(), nullptr)) << numbers[i];
}

struct ErrorCase {
    std::string json;
    std::string error;
};

std::string withPoint(const std::string& point) {
    return R"({"StrokeList": [{"Points": [{"X": 1, "Y": 2}, )" + point + "]}]}";
}

const std::vector<ErrorCase> kErrorCases = {
    // Not JSON: the byte is counted from 1.
    {"", "not valid JSON (at byte 1): the document is empty"},
    {" \n\t ", "not valid JSON (at byte 5): the document is empty"},
    {R"({"StrokeList": [{"Points": [{"X": 1,)",
     "not valid JSON (at byte 37): the document ends too early"},
    {R"({"StrokeList": [{"Points": [{"X": 1, 2}]}]})",
     "not valid JSON (at byte 38): a key is missing"},
    {R"({"StrokeList": [)", "not valid JSON (at byte 17): the document ends too early"},
    {R"({"StrokeList": [tru]})",
     "not valid JSON (at byte 20): not a JSON value (NaN and Infinity are not numbers in JSON)"},
    {R"({"StrokeList": []} x)", "not valid JSON (at byte 20): more text after the document"},
    {std::string(R"({"StrokeList": []})") + '\0' + "x",
     "not valid JSON (at byte 19): more text after the document"},
    {R"({"StrokeList": []}{})", "not valid JSON (at byte 19): more text after the document"},
    {withPoint(R"({"X": NaN, "Y": 1})"),
     "not valid JSON (at byte 53): not a JSON value (NaN and Infinity are not numbers in JSON)"},
    {withPoint(R"({"X": 1, "Y": -Infinity})"),
     "not valid JSON (at byte 62): not a JSON value (NaN and Infinity are not numbers in JSON)"},
    {withPoint(R"({"X": 1e400, "Y": 1})"),
     "not valid JSON (at byte 53): a number too large for a double"},
    {withPoint(R"({"X": 1.8e308, "Y": 1})"), R"(stroke 0, point 1: "X" and "Y" must be finite)"},
    {R"({"Skipped": -1e309, "StrokeList": []})",
     "not valid JSON (at byte 13): a number too large for a double"},
    {R"({"StrokeList": [], "Name": "\ud800"})",
     "not valid JSON (at byte 29): a \\u escape of half a surrogate pair"},
    {"{\"StrokeList\": [], \"Name\": \"\xff\"}",
     "not valid JSON (at byte 29): a string that is not UTF-8"},
    // JSON, but not strokes.
    {"[]", "the document is not an object"},
    {"7", "the document is not an object"},
    {"{}", R"(no "StrokeList" array at the top)"},
    {R"({"Note": {"StrokeList": []}})", R"(no "StrokeList" array at the top)"},
    {R"({"StrokeList": {}})", R"("StrokeList" is not an array)"},
    {R"({"StrokeList": "a"})", R"("StrokeList" is not an array)"},
    {R"({"StrokeList": [1]})", "stroke 0 is not an object"},
    {R"({"StrokeList": [{"Points": []}, []]})", "stroke 1 is not an object"},
    {R"({"StrokeList": [{"Points": {}}]})", R"(stroke 0: "Points" is not an array)"},
    {R"({"StrokeList": [{"Points": null}]})", R"(stroke 0: "Points" is not an array)"},
    {R"({"StrokeList": [{"Points": []}, {"Color": 1}]})", R"(stroke 1 has no "Points" array)"},
    {R"({"StrokeList": [{"Points": [[]]}]})", "stroke 0: a point is not an object"},
    {R"({"StrokeList": [{"Points": [3]}]})", "stroke 0: a point is not an object"},
    {withPoint(R"({"X": "1", "Y": 2})"), R"(stroke 0, point 1: "X" and "Y" must be numbers)"},
    {withPoint(R"({"X": 1, "Y": true})"), R"(stroke 0, point 1: "X" and "Y" must be numbers)"},
    {withPoint(R"({"X": 1, "Y": null})"), R"(stroke 0, point 1: "X" and "Y" must be numbers)"},
    {withPoint(R"({"X": [1], "Y": 2})"), R"(stroke 0, point 1: "X" and "Y" must be numbers)"},
    {withPoint(R"({"X": 1, "Y": {}})"), R"(stroke 0, point 1: "X" and "Y" must be numbers)"},
    {withPoint(R"({"X": 1})"), R"(stroke 0, point 1: "X" or "Y" is missing)"},
    {withPoint(R"({"Y": 1, "P": 2})"), R"(stroke 0, point 1: "X" or "Y" is missing)"},
};

TEST(StrokeListJsonTest, RefusesWithTheReasonAndThePlace) {
    for (const ErrorCase& c : kErrorCases) EXPECT_EQ(errorOf(c.json), c.error) << c.json;
}

TEST(StrokeListJsonTest, DeepNestingUnderAnIgnoredKeyIsSteppedOver) {
    constexpr size_t kDepth = 100000;
    const std::string json = R"({"Deep": )" + std::string(kDepth, '[') + std::string(kDepth, ']') +
                             R"(, "StrokeList": [{"Points": [{"X": 1, "Y": 2}]}]})";
    std::string error;
    const auto strokes = strokeListFromJson(json, kPen, error);
    ASSERT_TRUE(strokes) << error;
    EXPECT_EQ(pointsOf(*strokes), (std::vector<std::vector<Point>>{{{1, 2}}}));

    // Deeper than the limit: refused, as the parser's own stack would grow
    // with it.
    const std::string tooDeep = R"({"Deep": )" + std::string(kMaxStrokeJsonDepth, '[');
    EXPECT_EQ(errorOf(tooDeep),
              "containers nested more than " + std::to_string(kMaxStrokeJsonDepth) + " deep");
}

class StrokeListJsonFileTest : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& bytes) {
        const std::filesystem::path path = dir_ / name;
        test::writeFile(path, bytes);
        return path.string();
    }
    test::TempDir dir_;
};

TEST_F(StrokeListJsonFileTest, ReadsAsTheTextReaderWhateverTheBufferSize) {
    // Numbers of many lengths, so that with every buffer size some of them
    // are split between two reads.
    std::string json = R"({"Note": "a \"quoted\" \u00e9 string", "StrokeList": [)";
    for (int s = 0; s < 60; ++s) {
        json += s ? ",\n{\"Points\": [" : "\n{\"Points\": [";
        for (int p = 0; p < 40; ++p) {
            json += p ? ", " : "";
            json += "{\"X\": " + std::to_string(s * 1000.125 - p * 0.5) +
                    "e-1, \"Y\": " + std::to_string(-(s * 37 + p)) + ", \"Other\": [" +
                    std::to_string(p) + "]}";
        }
        json += "], \"Width\": 3}";
    }
    json += "\n]}\n";
    const std::string path = write("strokes.json", json);

    std::string error;
    const auto fromText = strokeListFromJson(json, kPen, error);
    ASSERT_TRUE(fromText) << error;
    ASSERT_EQ(fromText->size(), 60u);
    ASSERT_GT(json.size(), kStrokeJsonFileBuffer);
    for (size_t buffer : {size_t(1), size_t(2), size_t(3), size_t(7), size_t(64), size_t(4096),
                          kStrokeJsonFileBuffer}) {
        const auto fromFile = readStrokeListJsonFile(path, kPen, error, buffer);
        ASSERT_TRUE(fromFile) << "buffer " << buffer << ": " << error;
        EXPECT_EQ(pointsOf(*fromFile), pointsOf(*fromText)) << "buffer " << buffer;
        EXPECT_EQ(fromFile->back()->penSize, kPen.penSize);
    }
}

TEST_F(StrokeListJsonFileTest, RefusesAsTheTextReader) {
    const std::string path = (dir_ / "case.json").string();
    std::string error;
    for (const ErrorCase& c : kErrorCases) {
        test::writeFile(path, c.json);
        for (size_t buffer : {size_t(1), size_t(5), kStrokeJsonFileBuffer}) {
            EXPECT_FALSE(readStrokeListJsonFile(path, kPen, error, buffer));
            EXPECT_EQ(error, c.error) << c.json << " (buffer " << buffer << ")";
        }
    }
}

TEST_F(StrokeListJsonFileTest, ReportsTheFileItself) {
    std::string error;
    const std::string missing = (dir_ / "missing.json").string();
    EXPECT_FALSE(readStrokeListJsonFile(missing, kPen, error));
    EXPECT_EQ(error, "cannot open " + missing);

    const std::string folder = dir_.path().string();
    EXPECT_FALSE(readStrokeListJsonFile(folder, kPen, error));
    EXPECT_EQ(error, "cannot read " + folder);
}

TEST_F(StrokeListJsonFileTest, RefusesAValueLongerThanTheLimit) {
    // The parser gathers a string whole; a file may not make it grow
    // without bound.
    const std::string path =
        write("long.json", R"({"Note": ")" +
                               std::string(kMaxStrokeJsonToken + 2 * kStrokeJsonFileBuffer, 'a') +
                               R"("})");
    std::string error;
    EXPECT_FALSE(readStrokeListJsonFile(path, kPen, error));
    EXPECT_EQ(error.rfind("more than 64 MiB without a value ending (at byte ", 0), 0u) << error;
}

}  // namespace
