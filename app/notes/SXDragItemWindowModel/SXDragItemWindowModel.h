#pragma once
// The record behind one post-it note: its ink, its board objects, its title,
// its cover picture, the screen its board objects were laid out on, and its
// kind. It is stored as a keyed archive whose root object has the class
// "SXDragItemWindowModel" and, every time, the members
//   strokeModels    array of StrokeModel (absent when there are none)
//   drawingModels   array of ScreenWindowDrawingModel (absent when none)
//   coverImageData  data (PNG)
//   displayTitle    text
//   screenWidth     real, written as a double, read back in single precision
//   screenHeight    (the form stored notes have always had)
//   boardType       integer, an older kind field that new records leave 0
//   postItNoteType  integer, the kind (PostItNoteType.h)
//   serialNumber    integer, the serial of the note's title (1 to 99), so
//                   that a restart shows each note under the title it had;
//                   written only when set
// A missing member reads as none or 0, and so does a serial outside 1 to
// 99. A stored boardType of 2, 3 or 4 wins over postItNoteType and means
// the kind one lower (1, 2 or 3).
//
// Note files lie in the user's working folder, which anything the user runs
// may write to, so reading one is reading outside bytes: only this class, the
// board objects' classes (drawing model, stroke, picture) and plain values
// are accepted, and the archive's size, nesting and object count are capped
// (kArchiveLimits); picture sizes are bounded by the picture decoder. Any
// breach leaves no record and says why in the error.
//
// Threads: a record belongs to the main thread. The save path archives a
// snapshot of it on its worker (SXDragItemStorage.h); pictures are parked in
// the shared picture cache (main thread only) by imageToCache and
// restoreImage.

#include <QImage>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/canvas/ScreenWindowDrawingModel.h"
#include "app/canvas/StrokeModel.h"
#include "app/notes/SXDragItemWindowModel/PostItNoteType.h"
#include "platform/Error.h"
#include "platform/Geometry.h"
#include "platform/KeyedArchive.h"

namespace sx {

class SXDragItemWindowModel final : public Archivable {
public:
    static constexpr const char* kClassName = "SXDragItemWindowModel";
    // The image a record without a cover shows.
    static constexpr const char* kMissingCoverImageName = "img_video-mark";
    static constexpr const char* kErrorDomain = "SXDragItemWindowModel";
    enum ErrorCode : int64_t {
        kNegativeNumber = 1,  // a kind or older kind below zero
    };
    // What reading one note archive may cost.
    static constexpr ArchiveLimits kArchiveLimits{
        .maxBytes = size_t{64} << 20,
        .maxDepth = 16,
        .maxObjects = 2'000'000,
        .maxDecodedBytes = size_t{256} << 20,
    };

    StrokeModelList strokeModels;
    DrawingModelList drawingModels;  // not empty: a board note
    std::string displayTitle;
    Bytes coverImageData;
    double screenWidth = 0;
    double screenHeight = 0;
    uint64_t boardType = 0;
    PostItNoteType postItNoteType = kPostItNoteTypePostIt;
    uint64_t serialNumber = 0;  // 0: none given yet

    SXDragItemWindowModel() = default;

    // A new record with these values and boardType 0. The lists are kept as
    // given: their entries are shared with whoever made them.
    static std::shared_ptr<SXDragItemWindowModel> dragItemWindowModelWithStrokeModels(
        StrokeModelList strokeModels, DrawingModelList drawingModels, std::string displayTitle,
        Bytes coverImageData, double screenWidth, double screenHeight,
        PostItNoteType postItNoteType);

    // A record read from archive bytes by the rules above; a record without
    // a cover gets the PNG of kMissingCoverImageName. Null on failure, with
    // the unarchiver's reason in *error. With a budget, the decode takes
    // what it holds from it (ArchiveLimits::budget) and fails when it has
    // nothing left.
    static std::shared_ptr<SXDragItemWindowModel> dragItemWindowModelWithData(
        std::span<const uint8_t> bytes, Error* error = nullptr, MemoryBudget* budget = nullptr);

    // An independent copy: every stroke and board object copied, the same
    // title, bytes and numbers.
    std::shared_ptr<SXDragItemWindowModel> copy() const;

    // The archive of this record (pictures must be in their objects, not
    // parked: see restoreImage).
    Bytes archivedData() const;

    // The bytes the record holds in memory: its cover, title, strokes and
    // board objects, each stroke counted once however many objects share it.
    size_t memoryCost() const;

    bool isBoardNote() const { return !drawingModels.empty(); }
    // The cover is a picture of the note's own, not none or the stand-in a
    // record stored without one was given.
    bool hasCoverOfItsOwn() const;
    bool isVideoNote() const { return postItNoteType == kPostItNoteTypeVideo; }

    // Fits the board objects laid out on screenWidth x screenHeight to the
    // rectangle's size. Nothing happens when either side already matches or
    // when a stored side is 0 (the record never knew its screen, and a
    // scale by 1/0 would throw every object out of reach). The stored size
    // is kept. Main thread only.
    void scaleDataFromScreenFrame(const Rect& frame);

    // Hands every picture object's image to the shared picture cache, or
    // takes it back. Main thread only.
    void imageToCache();
    void restoreImage();

    // Keyed archive.
    std::string archiveClassName() const override { return kClassName; }
    void encodeWithCoder(KeyedArchiver& coder) const override;
    static std::shared_ptr<Archivable> initWithCoder(KeyedUnarchiver& coder);
    // The allow-list of a note archive reader: this class and the classes of
    // board objects.
    static const std::vector<ArchiveClass>& archiveClasses();
};

}  // namespace sx
