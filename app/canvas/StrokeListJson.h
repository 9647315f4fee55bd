#pragma once
// Reads strokes from their JSON form:
//   {"StrokeList": [{"Points": [{"X": x, "Y": y, ...}, ...], ...}, ...], ...}
// Keys other than these are stepped over wherever they are, with all they
// hold. A value of the wrong kind where a stroke, a point or a coordinate
// belongs ends the reading, and the error says where, counting strokes and
// points from 0 ("stroke 3, point 7: \"X\" and \"Y\" must be numbers"); text
// that is not JSON is reported by the byte where it goes wrong, counted from
// 1 ("not valid JSON (at byte 12): ...").
//
// The document is read as a stream of parse events, never as a tree: memory
// is the strokes made, one stroke's worth of scratch points and, for files, a
// fixed read buffer, however large the document. The points of each stroke
// are stored in a vector of exactly their number.
//
// Two limits keep a hostile document from costing memory the strokes do not
// account for, and are refused with that reason: containers nested deeper
// than kMaxStrokeJsonDepth levels and, in files, more than
// kMaxStrokeJsonToken bytes without a value ending (one huge string or
// number is gathered whole by the parser). Files have no size limit.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/canvas/StrokeModel.h"

namespace sx {

// What every stroke read is drawn with; the JSON carries only points.
struct StrokePen {
    uint64_t penColor = 0;  // pen-colour index 1-27
    double penSize = 0;     // line width in points
};

inline constexpr size_t kMaxStrokeJsonDepth = size_t(1) << 20;
inline constexpr size_t kMaxStrokeJsonToken = size_t(64) << 20;
// The read buffer of readStrokeListJsonFile.
inline constexpr size_t kStrokeJsonFileBuffer = size_t(64) << 10;

// The strokes of `json`, each a new stroke (its own GUID) with `pen`'s colour
// and width; or nullopt with the reason in `error`.
std::optional<StrokeModelList> strokeListFromJson(std::string_view json, const StrokePen& pen,
                                                  std::string& error);

// The same from the file at `path`, read `bufferSize` bytes at a time.
// Errors about the file itself are "cannot open <path>" and
// "cannot read <path>".
std::optional<StrokeModelList> readStrokeListJsonFile(const std::string& path, const StrokePen& pen,
                                                      std::string& error,
                                                      size_t bufferSize = kStrokeJsonFileBuffer);

}  // namespace sx
