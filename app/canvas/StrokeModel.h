#pragma once
// One ink stroke: its points in capture order, the pen it was drawn with and
// how it is drawn.
//
// A finished stroke is immutable. A page holds thousands of strokes and its
// undo stack up to 21 snapshots of them, so the page's models, its ink
// layer's sublayers and the undo mementos hold the same strokes by pointer
// instead of copies. The rule that keeps that safe: once a stroke is in a
// model's list, nobody changes it in place. Whatever changes a stored stroke
// (scaling to a new screen, a new colour or width) puts a changed copy in
// the list in its place (copy on write), so every other holder keeps seeing
// the stroke it had. The in-place setters below are for a stroke still being
// made, or a copy nobody else holds yet. copyStrokeModel makes the
// independent copy that a record for outside use (a drag, a note) keeps.
//
// The keyed archive stores integers in 32 bits and reals as floats, which is
// the form stored notes and drag payloads already carry.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Geometry.h"
#include "platform/KeyedArchive.h"

namespace sx {

class StrokeModel final : public Archivable {
public:
    static constexpr const char* kClassName = "StrokeModel";

    bool isErase = false;    // made in erase mode
    bool smoothDraw = true;  // drawn as smoothed cubic segments
    std::string guid;
    std::vector<Point> strokePoints;
    // One pressure per point; only strokes collected from the writing board
    // into a note carry them.
    std::optional<std::vector<double>> pressures;
    uint64_t penColor = 0;  // pen-colour index 1-27
    double penSize = 0;     // line width in points
    uint64_t penType = 0;   // 0 pen, 1 highlighter, 2 marker, 3 brush, 4 chalk

    // A new stroke: a new GUID, no points, smoothDraw on.
    StrokeModel();

    // A deep copy with the same guid; the pressures become single precision.
    std::shared_ptr<StrokeModel> copyStrokeModel() const;

    // {"Points": [{"X": x, "Y": y, "P": 0.5}, ...]} in point order, the keys
    // in that order. The pressures are not used.
    nlohmann::ordered_json locationDictionaries() const;

    // Every x times scaleX and every y times scaleY; the width stays. In
    // place: only for a stroke nobody else holds (see above); stored strokes
    // are scaled through StrokeScaleCache.
    void scaleDataByScaleX(double scaleX, double scaleY);

    // The points, one log line each.
    void dumpData() const;

    // The bytes the stroke holds in memory: itself, its points, pressures
    // and identifier.
    size_t memoryCost() const;

    // Keyed archive: "guid", "strokePoints", "pressures", "isErase",
    // "penColor", "penSize", "penType", "smoothDraw".
    std::string archiveClassName() const override { return kClassName; }
    void encodeWithCoder(KeyedArchiver& coder) const override;
    static std::shared_ptr<Archivable> initWithCoder(KeyedUnarchiver& coder);
    // The allow-list entry of readers that accept strokes.
    static ArchiveClass archiveClass();

private:
    struct Empty {};

public:
    // Every field zero, false or empty: where reading an archive starts.
    explicit StrokeModel(Empty);
};

using StrokeModelList = std::vector<std::shared_ptr<StrokeModel>>;

// The strokes in the given colour and width: those that have them already as
// they are, the others as changed copies (stored strokes are shared with undo
// records and never change).
StrokeModelList strokesWithPen(const StrokeModelList& strokes, uint64_t penColor, double penSize);

// The scaled copies of one screen change. Every page model and undo memento
// scaled with the same cache gets the same copy of a stroke they shared, so
// strokes shared before the change stay shared after it, and each stroke's
// points are scaled once. The original strokes are left as they were.
//
// The cache keeps each original alive while it lives, so that an address it
// has seen can never come back as another stroke. One cache serves one
// scale: asking it for another is a programming error (asserted in debug
// builds). Main thread only, like the models it serves.
class StrokeScaleCache {
public:
    // The scaled copy of `stroke`, made on the first call for it; null for null.
    std::shared_ptr<StrokeModel> scaledStroke(const std::shared_ptr<StrokeModel>& stroke,
                                              double scaleX, double scaleY);
    // Every stroke of the list replaced by its scaled copy.
    void scaleStrokes(StrokeModelList& strokes, double scaleX, double scaleY);
    // How many strokes have been scaled.
    size_t size() const { return copies_.size(); }

private:
    struct Entry {
        std::shared_ptr<const StrokeModel> original;
        std::shared_ptr<StrokeModel> copy;
    };
    std::unordered_map<const StrokeModel*, Entry> copies_;
    std::optional<std::pair<double, double>> scale_;
};

// The sticky-note JSON of a note's strokes (already in board units): each
// stroke's colour and JSON form handed to the tool controller's builder.
std::optional<std::string> stickyNoteJsonForStrokeModels(const StrokeModelList& strokes);

}  // namespace sx
