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
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/canvas/StrokeModel.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "bench/InkBenchSupport.h"
#include "platform/PngWriter.h"
#include "platform/SettingsDomain.h"

namespace sx::bench {
namespace {

constexpr std::uintmax_t kMaxInputBytes = 512u << 20;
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

std::optional<std::string> readInput(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || std::uintmax_t(size) > kMaxInputBytes) {
        error = path + " is too large (more than 512 MiB) or unreadable";
        return std::nullopt;
    }
    in.seekg(0);
    std::string text(static_cast<size_t>(size), '\0');
    if (!in.read(text.data(), size)) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    return text;
}

// Reads the document as a stream of parse events, keeping only the points:
// a document object model of every point would cost more than drawing them.
// Anything not in the expected places is stepped over; anything in them of
// the wrong kind ends the reading with the reason.
class StrokeListReader : public nlohmann::json_sax<nlohmann::json> {
public:
    StrokeModelList strokes;
    std::string error;

    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t v) override { return number(double(v)); }
    bool number_unsigned(number_unsigned_t v) override { return number(double(v)); }
    bool number_float(number_float_t v, const string_t&) override { return number(v); }
    bool string(string_t&) override { return scalar(); }
    bool binary(binary_t&) override { return scalar(); }
    bool key(string_t& k) override {
        if (skipDepth_ == 0) key_ = k;
        return true;
    }
    bool start_object(std::size_t) override { return open(Place::Object); }
    bool start_array(std::size_t) override { return open(Place::Array); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception&) override {
        error = "not valid JSON (at byte " + std::to_string(position) + ")";
        return false;
    }

    // Whether a whole stroke list was read.
    bool finished() const { return sawList_ && error.empty(); }

private:
    enum class Frame { Root, List, Stroke, Points, Point };
    enum class Place { Object, Array };

    bool fail(std::string reason) {
        error = std::move(reason);
        return false;
    }
    // The stroke (and point) being read, counted from 0.
    std::string where() const {
        const bool inStroke = stack_.size() > 2;
        std::string out =
            "stroke " + std::to_string(inStroke ? strokes.size() - 1 : strokes.size());
        if (inStroke && stack_.back() == Frame::Point)
            out += ", point " + std::to_string(strokes.back()->strokePoints.size());
        return out;
    }
    // A value nobody asked for: skipped, containers with all they hold.
    bool unexpected(bool container) {
        if (container) skipDepth_ = 1;
        return true;
    }
    bool scalar() {
        if (skipDepth_ > 0) return true;
        if (stack_.empty()) return fail("the document is not an object");
        switch (stack_.back()) {
            case Frame::Root:
                if (key_ == "StrokeList") return fail("\"StrokeList\" is not an array");
                return true;
            case Frame::List:
                return fail(where() + " is not an object");
            case Frame::Stroke:
                if (key_ == "Points") return fail(where() + ": \"Points\" is not an array");
                return true;
            case Frame::Points:
                return fail(where() + ": a point is not an object");
            case Frame::Point:
                if (key_ == "X" || key_ == "Y")
                    return fail(where() + ": \"X\" and \"Y\" must be numbers");
                return true;
        }
        return true;
    }
    bool number(double v) {
        if (skipDepth_ > 0 || stack_.empty() || stack_.back() != Frame::Point ||
            (key_ != "X" && key_ != "Y")) {
            return scalar();
        }
        if (!std::isfinite(v)) return fail(where() + ": \"X\" and \"Y\" must be finite");
        (key_ == "X" ? x_ : y_) = v;
        return true;
    }
    bool open(Place place) {
        if (skipDepth_ > 0) {
            ++skipDepth_;
            return true;
        }
        const bool object = place == Place::Object;
        if (stack_.empty()) {
            if (!object) return fail("the document is not an object");
            stack_.push_back(Frame::Root);
            return true;
        }
        switch (stack_.back()) {
            case Frame::Root:
                if (key_ != "StrokeList") return unexpected(true);
                if (object) return fail("\"StrokeList\" is not an array");
                sawList_ = true;
                stack_.push_back(Frame::List);
                return true;
            case Frame::List: {
                if (!object) return fail(where() + " is not an object");
                auto stroke = std::make_shared<StrokeModel>();
                stroke->penColor = kBlack;
                stroke->penSize = kPenWidth;
                strokes.push_back(std::move(stroke));
                sawPoints_ = false;
                key_.clear();
                stack_.push_back(Frame::Stroke);
                return true;
            }
            case Frame::Stroke:
                if (key_ != "Points") return unexpected(true);
                if (object) return fail(where() + ": \"Points\" is not an array");
                sawPoints_ = true;
                stack_.push_back(Frame::Points);
                return true;
            case Frame::Points:
                if (!object) return fail(where() + ": a point is not an object");
                x_.reset();
                y_.reset();
                key_.clear();
                stack_.push_back(Frame::Point);
                return true;
            case Frame::Point:
                if (key_ == "X" || key_ == "Y")
                    return fail(where() + ": \"X\" and \"Y\" must be numbers");
                return unexpected(true);
        }
        return true;
    }
    bool close() {
        if (skipDepth_ > 0) {
            --skipDepth_;
            return true;
        }
        const Frame frame = stack_.back();
        if (frame == Frame::Point) {
            if (!x_ || !y_) return fail(where() + ": \"X\" or \"Y\" is missing");
            strokes.back()->strokePoints.push_back({*x_, *y_});
        } else if (frame == Frame::Stroke && !sawPoints_) {
            return fail(where() + " has no \"Points\" array");
        } else if (frame == Frame::Root && !sawList_) {
            return fail("no \"StrokeList\" array at the top");
        }
        stack_.pop_back();
        // Back in an object, the key that led here is used up.
        key_.clear();
        return true;
    }

    std::vector<Frame> stack_;
    std::string key_;
    int skipDepth_ = 0;
    bool sawList_ = false;
    bool sawPoints_ = false;
    std::optional<double> x_;
    std::optional<double> y_;
};

// The strokes of the document, or why it is not one.
std::optional<StrokeModelList> strokesFromJson(const std::string& text, std::string& error) {
    StrokeListReader reader;
    const bool parsed = nlohmann::json::sax_parse(text, &reader);
    if (!parsed || !reader.finished()) {
        error = reader.error.empty() ? "no \"StrokeList\" array at the top" : reader.error;
        return std::nullopt;
    }
    return std::move(reader.strokes);
}

int replay(const std::string& inputPath, const std::string& outputPath) {
    // The empty board is the program's setting up, like opening a window; the
    // clock runs from reading the file to having the pixels.
    InkBenchBoard board(Qt::white, InkStyle{Qt::black, kPenWidth, 0});
    const auto start = Clock::now();
    std::string error;
    const std::optional<std::string> text = readInput(inputPath, error);
    if (!text) return fail(error);
    std::optional<StrokeModelList> strokes = strokesFromJson(*text, error);
    if (!strokes) return fail(inputPath + ": " + error);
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
    std::string error;
    const std::optional<std::string> text = readInput(inputPath, error);
    if (!text) return fail(error);
    const std::optional<StrokeModelList> strokes = strokesFromJson(*text, error);
    if (!strokes) return fail(inputPath + ": " + error);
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
