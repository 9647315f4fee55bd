#include "app/notes/SXDragItemWindowModel/SXDragItemWindowModel.h"

#include <QBuffer>
#include <QtGlobal>

#include <cmath>
#include <unordered_set>

#include "app/foundation/Extension/Image+Exif.h"
#include "platform/MainLoop.h"

namespace sx {

namespace {

// These names are part of the stored format: after renaming one, the member reads as missing in
// notes already saved.
constexpr const char* kStrokeModelsKey = "strokeModels";
constexpr const char* kDrawingModelsKey = "drawingModels";
constexpr const char* kCoverImageDataKey = "coverImageData";
constexpr const char* kDisplayTitleKey = "displayTitle";
constexpr const char* kScreenWidthKey = "screenWidth";
constexpr const char* kScreenHeightKey = "screenHeight";
constexpr const char* kBoardTypeKey = "boardType";
constexpr const char* kPostItNoteTypeKey = "postItNoteType";
constexpr const char* kSerialNumberKey = "serialNumber";
constexpr int64_t kLargestSerialNumber = 99;

// Gives empty bytes both for a null image and for one that cannot be encoded, so callers have one
// case to test.
Bytes pngData(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG")) return {};
    return Bytes(png.begin(), png.end());
}

// The cover of records stored without one; made once, kept for the process.
const Bytes& missingCoverData() {
    // The static keeps an empty result too, so a missing image is looked up once and the warning
    // appears at most once.
    static const Bytes data = [] {
        Bytes png = pngData(imageWithName(SXDragItemWindowModel::kMissingCoverImageName));
        if (png.empty())
            qWarning("note record: the image %s is missing; covers stay empty",
                     SXDragItemWindowModel::kMissingCoverImageName);
        return png;
    }();
    return data;
}

// Archive integers are signed, so the sign is tested before the cast; -1 would otherwise become
// 18446744073709551615. The 0 returned is only a filler: the error marks the coder as failed, and
// initWithCoder then drops the whole record.
uint64_t decodeUnsigned(KeyedUnarchiver& coder, const char* key) {
    const int64_t value = coder.decodeInt64(key);
    if (value < 0) {
        coder.failWithError(Error(SXDragItemWindowModel::kErrorDomain,
                                  SXDragItemWindowModel::kNegativeNumber,
                                  std::string(key) + " is below zero"));
        return 0;
    }
    return static_cast<uint64_t>(value);
}

int64_t encodableUnsigned(uint64_t value) {
    // A kind beyond the signed range cannot come from a reader; keep the
    // archive readable rather than wrap it negative.
    return value > uint64_t(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(value);
}

}  // namespace

std::shared_ptr<SXDragItemWindowModel> SXDragItemWindowModel::dragItemWindowModelWithStrokeModels(
    StrokeModelList strokeModels, DrawingModelList drawingModels, std::string displayTitle,
    Bytes coverImageData, double screenWidth, double screenHeight, PostItNoteType postItNoteType) {
    auto record = std::make_shared<SXDragItemWindowModel>();
    record->strokeModels = std::move(strokeModels);
    record->drawingModels = std::move(drawingModels);
    record->displayTitle = std::move(displayTitle);
    record->coverImageData = std::move(coverImageData);
    record->screenWidth = screenWidth;
    record->screenHeight = screenHeight;
    // boardType stays 0 here, because a 2, 3 or 4 in it would override this kind when the archive
    // is read back.
    record->postItNoteType = postItNoteType;
    return record;
}

std::shared_ptr<SXDragItemWindowModel> SXDragItemWindowModel::dragItemWindowModelWithData(
    std::span<const uint8_t> bytes, Error* error, MemoryBudget* budget) {
    // Collected locally so that the caller may pass no error, and so that *error is left alone on
    // success.
    Error reason;
    ArchiveLimits limits = kArchiveLimits;
    limits.budget = budget;
    auto record =
        KeyedUnarchiver::unarchive<SXDragItemWindowModel>(bytes, archiveClasses(), &reason, limits);
    if (!record) {
        // An empty domain means the unarchiver gave no reason; the caller still gets one with
        // every failure.
        if (reason.domain.empty())
            reason = Error(KeyedUnarchiver::kErrorDomain, KeyedUnarchiver::kNoRootObject,
                           "the archive holds no note");
        if (error) *error = std::move(reason);
        return nullptr;
    }
    if (record->coverImageData.empty()) record->coverImageData = missingCoverData();
    return record;
}

bool SXDragItemWindowModel::hasCoverOfItsOwn() const {
    return !coverImageData.empty() && coverImageData != missingCoverData();
}

// Copying the record duplicates the lists but shares their entries, so the loops replace each
// entry with its own copy. Null entries stay, which keeps positions unchanged. Saves use the plain
// copy constructor instead, as they want the strokes shared.
std::shared_ptr<SXDragItemWindowModel> SXDragItemWindowModel::copy() const {
    auto other = std::make_shared<SXDragItemWindowModel>(*this);
    for (auto& stroke : other->strokeModels)
        if (stroke) stroke = stroke->copyStrokeModel();
    for (auto& model : other->drawingModels)
        if (model) model = model->copyDrawingModel();
    return other;
}

// Strokes are told apart by address: one stroke held in three lists adds three list slots but its
// own bytes once. Capacity is counted rather than size, since reserved room is held too.
size_t SXDragItemWindowModel::memoryCost() const {
    std::unordered_set<const StrokeModel*> counted;
    size_t bytes = sizeof(*this) + coverImageData.capacity() + displayTitle.capacity();
    const auto addStrokes = [&](const StrokeModelList& strokes) {
        bytes += strokes.capacity() * sizeof(StrokeModelList::value_type);
        for (const auto& stroke : strokes)
            if (stroke && counted.insert(stroke.get()).second) bytes += stroke->memoryCost();
    };
    addStrokes(strokeModels);
    bytes += drawingModels.capacity() * sizeof(DrawingModelList::value_type);
    for (const auto& model : drawingModels) {
        if (!model) continue;
        bytes += model->memoryCost();
        addStrokes(model->strokeModels);
        addStrokes(model->lastStrokeModels);
    }
    return bytes;
}

Bytes SXDragItemWindowModel::archivedData() const {
    return KeyedArchiver::archivedData(*this);
}

void SXDragItemWindowModel::scaleDataFromScreenFrame(const Rect& frame) {
    const double width = frame.width();
    const double height = frame.height();
    // One equal side is enough to stop: a record laid out on 1920x1080 is left alone for a
    // 1920x1040 frame.
    if (width == screenWidth || height == screenHeight) return;
    // Written as !(x > 0) so that NaN is refused too, which x <= 0 would let through. An infinite
    // stored side would give a factor of 0 and flatten the objects.
    if (!(screenWidth > 0) || !(screenHeight > 0) || !std::isfinite(screenWidth) ||
        !std::isfinite(screenHeight) || !(width > 0) || !(height > 0)) {
        if (!drawingModels.empty())
            qWarning("note record: board objects laid out on %gx%g are not fitted to %gx%g",
                     screenWidth, screenHeight, width, height);
        return;
    }
    // One cache for the whole record keeps strokes that two objects shared
    // shared after the change.
    StrokeScaleCache cache;
    // Going from 1000x500 to 2000x750 scales by 2 across and 1.5 down. The record's own
    // strokeModels are not touched, only the board objects.
    for (const auto& model : drawingModels)
        if (model) model->scaleDataByScaleX(width / screenWidth, height / screenHeight, cache);
}

void SXDragItemWindowModel::imageToCache() {
    Q_ASSERT(isMainThread());
    for (const auto& model : drawingModels)
        if (model) model->imageToLocal();
}

void SXDragItemWindowModel::restoreImage() {
    Q_ASSERT(isMainThread());
    for (const auto& model : drawingModels)
        if (model) model->loadImageFromLocal();
}

void SXDragItemWindowModel::encodeWithCoder(KeyedArchiver& coder) const {
    if (!strokeModels.empty()) {
        // The items point into the list, which outlives the encoding.
        std::vector<EncodeItem> items;
        items.reserve(strokeModels.size());
        for (const auto& stroke : strokeModels)
            items.emplace_back(static_cast<const Archivable*>(stroke.get()));
        coder.encodeArray(items, kStrokeModelsKey);
    }
    if (!drawingModels.empty()) {
        std::vector<EncodeItem> items;
        items.reserve(drawingModels.size());
        for (const auto& model : drawingModels)
            items.emplace_back(static_cast<const Archivable*>(model.get()));
        coder.encodeArray(items, kDrawingModelsKey);
    }
    coder.encodeData(coverImageData, kCoverImageDataKey);
    coder.encodeString(displayTitle, kDisplayTitleKey);
    coder.encodeDouble(screenWidth, kScreenWidthKey);
    coder.encodeDouble(screenHeight, kScreenHeightKey);
    // The older field is written back as it was read. A record read with boardType 3 is stored
    // with 3 and kind 2, and the next read arrives at kind 2 again.
    coder.encodeInt64(encodableUnsigned(boardType), kBoardTypeKey);
    coder.encodeInt64(encodableUnsigned(postItNoteType), kPostItNoteTypeKey);
    if (serialNumber != 0) coder.encodeInt64(encodableUnsigned(serialNumber), kSerialNumberKey);
}

// Decoding carries on after a failure, because the coder remembers it and the last line checks
// once for all members. Until then the record may be half filled and must not be handed out.
std::shared_ptr<Archivable> SXDragItemWindowModel::initWithCoder(KeyedUnarchiver& coder) {
    auto record = std::make_shared<SXDragItemWindowModel>();
    if (auto strokes = coder.decodeArrayOf<StrokeModel>(kStrokeModelsKey))
        record->strokeModels = std::move(*strokes);
    if (auto models = coder.decodeArrayOf<ScreenWindowDrawingModel>(kDrawingModelsKey))
        record->drawingModels = std::move(*models);
    if (auto data = coder.decodeData(kCoverImageDataKey)) record->coverImageData = std::move(*data);
    if (auto title = coder.decodeString(kDisplayTitleKey)) record->displayTitle = std::move(*title);
    // Whole sizes up to 16777216 survive single precision exactly, which matters to the equality
    // test in scaleDataFromScreenFrame; 1440.1 would come back as about 1440.09998.
    record->screenWidth = double{coder.decodeFloat(kScreenWidthKey)};
    record->screenHeight = double{coder.decodeFloat(kScreenHeightKey)};
    record->boardType = decodeUnsigned(coder, kBoardTypeKey);
    record->postItNoteType = decodeUnsigned(coder, kPostItNoteTypeKey);
    // A number that is no title's serial leaves the note to be numbered
    // afresh, which is no reason to lose the note.
    const int64_t serial = coder.decodeInt64(kSerialNumberKey);
    // The range is tested before the cast, so a stored -1 cannot turn into a huge serial; 0, 100
    // and -1 all leave 0.
    if (serial >= 1 && serial <= kLargestSerialNumber) record->serialNumber = uint64_t(serial);
    // Records of the older layout kept the kind in boardType, one higher.
    switch (record->boardType) {
        // This must follow the reading of postItNoteType, which it replaces: 2 becomes whiteboard
        // (1), 3 blackboard (2) and 4 discussion (3). With any other boardType, such as 0, 1 or 5,
        // the kind stays as read.
        case 2:
        case 3:
        case 4:
            record->postItNoteType = record->boardType - 1;
            break;
        default:
            break;
    }
    return coder.failed() ? nullptr : record;
}

// The nested classes come from the drawing model's own list, so a class added there is accepted in
// notes too. StrokeModel is not added here, so the record's own strokes depend on that list naming
// it.
const std::vector<ArchiveClass>& SXDragItemWindowModel::archiveClasses() {
    static const std::vector<ArchiveClass> classes = [] {
        std::vector<ArchiveClass> list{{kClassName, &SXDragItemWindowModel::initWithCoder}};
        for (auto& entry : ScreenWindowDrawingModel::archiveClasses()) list.push_back(entry);
        return list;
    }();
    return classes;
}

}  // namespace sx
