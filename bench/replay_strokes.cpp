// replay_strokes <strokes.json> <out.png>
//   Reads strokes in the sticky-note stroke JSON form ({"StrokeList": [{"Points":
//   [{"X": x, "Y": y, ...}, ...]}, ...]}, other keys ignored), takes the points as
//   coordinates of a 1920 x 1080 board (y up, as the board keeps them), replays
//   them into an ink layer 3 wide in black on white and writes the board as a
//   PNG. Prints how long the whole path took, from loading the file to having
//   the pixels, so that other drawing programs doing the same work compare.
//
// replay_strokes --generate <count> <strokes.json> [<points>]
//   Writes `count` seeded handwriting-like strokes in that form, each of
//   `points` points, or of 1 to 40 points when no number is given.
//
// replay_strokes --export-xopp <strokes.json> <out.xopp>
//   Writes the same strokes, 3 wide in black on a white 1920 x 1080 page, as
//   an uncompressed Xournal++ document (y down, as that program keeps it),
//   so that it can draw the very page this program draws.
//
// Exit status: 0 done, 1 input or output failed, 2 wrong arguments.

#include <QGuiApplication>
#include <QSaveFile>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/canvas/StrokeListJson.h"
#include "app/canvas/StrokeModel.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "bench/InkBenchSupport.h"
#include "platform/PngWriter.h"
#include "platform/SettingsDomain.h"

namespace sx::bench {
namespace {

constexpr double kPenWidth = 3;
constexpr uint64_t kBlack = 23;
constexpr unsigned kSeed = 20240611;

using Clock = std::chrono::steady_clock;

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

int fail(const std::string& message) {
    std::fprintf(stderr, "replay_strokes: %s\n", message.c_str());
    return 1;
}

// The strokes of the file, 3 wide in black, or none with the reason told.
std::optional<StrokeModelList> readStrokes(const std::string& path) {
    std::string error;
    std::optional<StrokeModelList> strokes =
        readStrokeListJsonFile(path, StrokePen{kBlack, kPenWidth}, error);
    if (!strokes) {
        // Errors about the file name it already.
        const bool aboutFile = error.rfind("cannot ", 0) == 0;
        fail(aboutFile ? error : path + ": " + error);
    }
    return strokes;
}

int replay(const std::string& inputPath, const std::string& outputPath) {
    // The empty board is the program's setting up, like opening a window; the
    // clock runs from reading the file to having the pixels.
    InkBenchBoard board(Qt::white, InkStyle{Qt::black, kPenWidth, 0});
    const auto start = Clock::now();
    std::optional<StrokeModelList> strokes = readStrokes(inputPath);
    if (!strokes) return 1;
    const auto loaded = Clock::now();

    size_t points = 0;
    for (const auto& stroke : *strokes) points += stroke->strokePoints.size();
    board.model().strokeModels = std::move(*strokes);
    board.ink().redraw();
    const auto replayed = Clock::now();
    board.paintAll();
    const auto painted = Clock::now();

    std::string writeError;
    if (!writePngFile(board.view(), QString::fromStdString(outputPath), &writeError))
        return fail("cannot write " + outputPath + ": " + writeError);
    const auto written = Clock::now();

    std::printf("strokes %zu, points %zu\n", board.model().strokeModels.size(), points);
    std::printf("load to pixels: %.2f ms (load %.2f, replay %.2f, render %.2f)\n",
                millisecondsBetween(start, painted), millisecondsBetween(start, loaded),
                millisecondsBetween(loaded, replayed), millisecondsBetween(replayed, painted));
    std::printf("PNG written in %.2f ms: %s\n", millisecondsBetween(painted, written),
                outputPath.c_str());
    return 0;
}

// The whole of `text` as a number from `low` to `high`.
std::optional<long> numberIn(const std::string& text, long low, long high) {
    size_t used = 0;
    long value = 0;
    try {
        value = std::stol(text, &used);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (used != text.size() || value < low || value > high) return std::nullopt;
    return value;
}

int generate(const std::string& countText, const std::string& outputPath,
             const std::string& pointsText) {
    const std::optional<long> count = numberIn(countText, 0, 1000000);
    if (!count) return fail("the stroke count must be a number from 0 to 1000000");
    const std::optional<long> points = pointsText.empty() ? 0 : numberIn(pointsText, 1, 100000);
    if (!points) return fail("the points per stroke must be a number from 1 to 100000");
    std::mt19937 rng(kSeed);
    std::uniform_int_distribution<int> length(1, 40);
    std::ostringstream out;
    out << "{\"StrokeList\":[";
    for (long s = 0; s < *count; ++s) {
        nlohmann::ordered_json stroke = nlohmann::ordered_json::array();
        for (const Point& p : handwritingStroke(rng, *points ? int(*points) : length(rng))) {
            // One decimal keeps the file small and the strokes as drawn.
            stroke.push_back({{"X", std::round(p.x * 10) / 10}, {"Y", std::round(p.y * 10) / 10}});
        }
        out << (s ? ",\n" : "\n") << nlohmann::ordered_json{{"Points", stroke}}.dump();
    }
    out << "\n]}\n";
    QSaveFile file(QString::fromStdString(outputPath));
    const std::string bytes = out.str();
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !file.commit())
        return fail("cannot write " + outputPath);
    std::printf("%ld strokes written to %s\n", *count, outputPath.c_str());
    return 0;
}

int exportXopp(const std::string& inputPath, const std::string& outputPath) {
    const std::optional<StrokeModelList> strokes = readStrokes(inputPath);
    if (!strokes) return 1;
    std::ostringstream out;
    out << "<?xml version=\"1.0\" standalone=\"no\"?>\n"
        << "<xournal creator=\"replay_strokes\" fileversion=\"4\">\n"
        << "<page width=\"" << kBoardWidth << "\" height=\"" << kBoardHeight << "\">\n"
        << "<background type=\"solid\" color=\"#ffffffff\" style=\"plain\"/>\n<layer>\n";
    char number[32];
    for (const auto& stroke : *strokes) {
        std::vector<Point> points = stroke->strokePoints;
        if (points.empty()) continue;
        // A stroke there needs two points; a dot is one point twice.
        if (points.size() == 1) points.push_back(points.front());
        out << "<stroke tool=\"pen\" color=\"#000000ff\" width=\"" << kPenWidth << "\">";
        for (size_t i = 0; i < points.size(); ++i) {
            std::snprintf(number, sizeof number, "%s%.6g %.6g", i ? " " : "", points[i].x,
                          kBoardHeight - points[i].y);
            out << number;
        }
        out << "</stroke>\n";
    }
    out << "</layer>\n</page>\n</xournal>\n";
    QSaveFile file(QString::fromStdString(outputPath));
    const std::string bytes = out.str();
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !file.commit())
        return fail("cannot write " + outputPath);
    return 0;
}

}  // namespace
}  // namespace sx::bench

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Nothing here reads the user's settings; keep it that way.
    sx::VXSettingsController::setSharedDomainForTesting(std::make_shared<sx::SettingsDomain>());
    const std::vector<std::string> args(argv + 1, argv + argc);
    int status = 2;
    if ((args.size() == 3 || args.size() == 4) && args[0] == "--generate") {
        status = sx::bench::generate(args[1], args[2], args.size() == 4 ? args[3] : std::string());
    } else if (args.size() == 3 && args[0] == "--export-xopp") {
        status = sx::bench::exportXopp(args[1], args[2]);
    } else if (args.size() == 2 && args[0].rfind("--", 0) != 0) {
        status = sx::bench::replay(args[0], args[1]);
    } else {
        std::fprintf(stderr,
                     "usage: replay_strokes <strokes.json> <out.png>\n"
                     "       replay_strokes --generate <count> <strokes.json> [<points>]\n"
                     "       replay_strokes --export-xopp <strokes.json> <out.xopp>\n");
    }
    // Everything is written and committed. Tearing the application down
    // would only load the font configuration (Qt's font database reads it
    // to let it go) and free memory the system takes back anyway.
    std::fflush(nullptr);
    std::_Exit(status);
}
