#pragma once
// One ink stroke: its points in capture order, the pen it was drawn with and
// how it is drawn. Strokes are shared between layers, page lists and undo
// mementos, so they are held as std::shared_ptr; copyStrokeModel makes the
// independent copy that a memento or a record keeps.
//
// The keyed archive stores integers in 32 bits and reals as floats, which is
// the form stored notes and drag payloads already carry.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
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

    // Every x times scaleX and every y times scaleY; the width stays.
    void scaleDataByScaleX(double scaleX, double scaleY);

    // The points, one log line each.
    void dumpData() const;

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

// The sticky-note JSON of a note's strokes (already in board units): each
// stroke's colour and JSON form handed to the tool controller's builder.
std::optional<std::string> stickyNoteJsonForStrokeModels(const StrokeModelList& strokes);

}  // namespace sx
