#pragma once
// The payload a post-it note carries when it is dragged onto a board, under
// the clipboard type "com.vantorix.pasteboard.type.custom": a keyed archive
// whose root object (class "VXCustomDragModel") has the members
//   imageData        data: the note's picture as PNG
//   strokePointData  data: a keyed archive whose root is an array of
//                    StrokeModel, points in board units; absent or empty
//                    when the note has no strokes
//   xPositionRatio   real: where the pointer grabbed the note's thumbnail,
//   yPositionRatio   real: as fractions of its width and height from its
//                    bottom-left corner
//   movieFolderPath  text: the note's folder, where a video note's movie lies
//
// A payload comes from another window, possibly another program, so it is
// untrusted. Reading it is done in stages, each bounded, so that a drop that
// will be refused costs nothing more than the check that refuses it:
// customDragModelWithData reads only the small outer archive (sizes of both
// data members capped, ratios finite); the folder is checked next (and a
// note with a movie refused) before the picture or the strokes are decoded;
// the picture's size is read from its header before any pixel is decoded;
// the strokes are decoded under an allow-list of StrokeModel and point
// values, with their count, point count and coordinates bounded.
//
// Every refusal is reported: the functions return nothing and say why in the
// error, which the board logs.

#include <QImage>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "app/canvas/StrokeModel.h"
#include "platform/Error.h"
#include "platform/KeyedArchive.h"

namespace sx {

class VXCustomDragModel final : public Archivable {
public:
    static constexpr const char* kClassName = "VXCustomDragModel";
    static constexpr const char* kPasteboardType = "com.vantorix.pasteboard.type.custom";
    static constexpr const char* kErrorDomain = "VXCustomDragModel";
    enum ErrorCode : int64_t {
        kBadArchive = 1,      // the payload or its stroke archive does not decode
        kBadPosition = 2,     // a grab ratio that is not a finite number
        kImageRefused = 3,    // not PNG, undecodable, or over the caps
        kStrokesRefused = 4,  // too many strokes or points, or a bad coordinate
        kFolderRefused = 5,   // a movie folder outside the working folder
    };

    // Caps on what a drop may cost.
    static constexpr size_t kMaxPayloadBytes = size_t{56} << 20;
    static constexpr size_t kMaxImageBytes = size_t{32} << 20;
    static constexpr int kMaxImageSide = 8192;
    static constexpr int64_t kMaxImagePixels = int64_t{24} << 20;
    static constexpr size_t kMaxStrokeDataBytes = size_t{16} << 20;
    static constexpr size_t kMaxStrokes = 20'000;
    static constexpr size_t kMaxStrokePoints = 200'000;
    // Board units are 42000 by 29600; a stroke point further out than this
    // is not a note's handwriting, and would overflow what boards draw.
    static constexpr double kMaxCoordinate = 1'000'000;

    // Made fresh for every payload a drag builds; never archived, so a
    // payload read back from a drop has none.
    std::string guid;
    // In memory only, like guid: the payload is a video note's, as its
    // note's kind says (never its title's words).
    bool videoNote = false;
    Bytes imageData;
    Bytes strokePointData;
    double xPositionRatio = 0;
    double yPositionRatio = 0;
    std::string movieFolderPath;

    // The payload read from outside bytes; null with the reason in *error
    // when it does not decode or breaks a cap.
    static std::shared_ptr<VXCustomDragModel> customDragModelWithData(
        std::span<const uint8_t> bytes, Error* error = nullptr);
    // The payload's bytes, as the notes put them on the clipboard. The two
    // ratios are read back through single precision, as the payload's
    // other writers store them, so a round trip gives float values.
    Bytes archivedData() const;
    // The identifier, both byte members and the folder; the grab point is
    // a fact of one drag, so the copy's ratios start at 0.
    VXCustomDragModel copy() const;
    // strokePointData for a list of strokes.
    static Bytes strokePointDataForStrokeModels(const StrokeModelList& strokes);

    // The note's strokes: empty when the payload has none; nothing when the
    // data does not decode or breaks a cap (reason in *error).
    std::optional<StrokeModelList> strokeDataToStrokeModels(Error* error = nullptr) const;
    // The note's picture at its pixel size; null when it is not a PNG
    // within the caps or does not decode (reason in *error).
    QImage image(Error* error = nullptr) const;

    // The movie folder when it is a direct child of `workingFolder`, both
    // canonical (links resolved); empty for none. A path given but refused
    // is reported in *error.
    std::string validMovieFolderPath(const std::string& workingFolder,
                                     Error* error = nullptr) const;
    // Whether the folder (a path or a file URL) holds an entry whose name
    // has "mov" or "mp4" in it; hidden entries are skipped; no for an empty
    // text or a folder that cannot be listed.
    static bool hasMovieInFolder(const std::string& folder);

    std::string archiveClassName() const override { return kClassName; }
    void encodeWithCoder(KeyedArchiver& coder) const override;
    static std::shared_ptr<Archivable> initWithCoder(KeyedUnarchiver& coder);
    static ArchiveClass archiveClass();
};

}  // namespace sx
