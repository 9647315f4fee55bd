/*
 * Packs a dragged note into a keyed archive and reads one back under limits.
 * customDragModelWithData decodes the outer archive through initWithCoder, which leaves picture
 * and strokes as raw bytes; image, strokeDataToStrokeModels and validMovieFolderPath later check
 * and turn each part into something usable, independently of one another. Because the data members
 * are public and may be filled without initWithCoder, the decoding methods check sizes again.
 * Refusals share one error domain, with a code for the kind and a text for the log. An absent part
 * is not a refusal for strokes and folder, but it is for the picture.
 */
#include "app/canvas/VXCustomDragModel.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cmath>

namespace sx {

namespace {

// The eight bytes that open every PNG stream, compared before Qt sees the data.
constexpr std::array<uint8_t, 8> kPNGSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

Error refusal(VXCustomDragModel::ErrorCode code, const std::string& reason) {
    return Error(VXCustomDragModel::kErrorDomain, code, reason);
}

// The outer archive holds one object of scalars and two data members.
ArchiveLimits payloadLimits() {
    // The byte cap of 56 MiB leaves 8 MiB over the largest picture (32 MiB) and stroke data (16
    // MiB) together, so the archive's own overhead does not refuse a note whose parts are within
    // their caps.
    ArchiveLimits limits;
    limits.maxBytes = VXCustomDragModel::kMaxPayloadBytes;
    limits.maxDepth = 4;
    limits.maxObjects = 64;
    limits.maxDecodedBytes = VXCustomDragModel::kMaxPayloadBytes;
    return limits;
}

// Each point is two archive entries (the value object and its text), each
// stroke a handful more.
ArchiveLimits strokeLimits() {
    ArchiveLimits limits;
    limits.maxBytes = VXCustomDragModel::kMaxStrokeDataBytes;
    limits.maxDepth = 8;
    // Works out to 2 * 200,000 + 16 * 20,000 + 16 = 720,016 entries. Raising either cap raises
    // this limit too; a fixed number here could refuse notes that the caps allow.
    limits.maxObjects =
        2 * VXCustomDragModel::kMaxStrokePoints + 16 * VXCustomDragModel::kMaxStrokes + 16;
    limits.maxDecodedBytes = size_t{64} << 20;
    return limits;
}

// Finiteness is tested by itself so that NaN and infinities are refused whatever the cap; exactly
// plus or minus 1,000,000 still passes.
bool isSane(double v) {
    return std::isfinite(v) && std::abs(v) <= VXCustomDragModel::kMaxCoordinate;
}

QString localPath(const std::string& text) {
    const QString s = QString::fromStdString(text);
    if (s.startsWith(QLatin1String("file:"))) return QUrl(s).toLocalFile();
    return s;
}

}  // namespace

// ---------------------------------------------------------------- archive

void VXCustomDragModel::encodeWithCoder(KeyedArchiver& coder) const {
    coder.encodeData(imageData, "imageData");
    // A note without strokes leaves the key out, so that a reader can tell
    // a picture note from a note whose strokes were lost.
    if (!strokePointData.empty()) coder.encodeData(strokePointData, "strokePointData");
    coder.encodeDouble(xPositionRatio, "xPositionRatio");
    coder.encodeDouble(yPositionRatio, "yPositionRatio");
    coder.encodeString(movieFolderPath, "movieFolderPath");
}

std::shared_ptr<Archivable> VXCustomDragModel::initWithCoder(KeyedUnarchiver& coder) {
    // Absent members become empty values here instead of errors. Whether an empty picture or
    // stroke list is acceptable is decided later, by the method that decodes it.
    auto model = std::make_shared<VXCustomDragModel>();
    model->imageData = coder.decodeData("imageData").value_or(Bytes());
    model->strokePointData = coder.decodeData("strokePointData").value_or(Bytes());
    model->xPositionRatio = static_cast<float>(coder.decodeDouble("xPositionRatio"));
    model->yPositionRatio = static_cast<float>(coder.decodeDouble("yPositionRatio"));
    model->movieFolderPath = coder.decodeString("movieFolderPath").value_or(std::string());
    // Tested once after all members are read, so the coder's own error is kept and none of the
    // checks below replaces it.
    if (coder.failed()) return nullptr;
    if (model->imageData.size() > kMaxImageBytes) {
        coder.failWithError(refusal(kImageRefused, "the note's picture is over " +
                                                       std::to_string(kMaxImageBytes) + " bytes"));
        return nullptr;
    }
    if (model->strokePointData.size() > kMaxStrokeDataBytes) {
        coder.failWithError(refusal(
            kStrokesRefused,
            "the note's strokes are over " + std::to_string(kMaxStrokeDataBytes) + " bytes"));
        return nullptr;
    }
    // Comes after the narrowing to float, so it judges the values that are really stored.
    if (!std::isfinite(model->xPositionRatio) || !std::isfinite(model->yPositionRatio)) {
        coder.failWithError(refusal(kBadPosition, "the note's grab point is not a number"));
        return nullptr;
    }
    return model;
}

ArchiveClass VXCustomDragModel::archiveClass() {
    return {kClassName, &VXCustomDragModel::initWithCoder};
}

std::shared_ptr<VXCustomDragModel> VXCustomDragModel::customDragModelWithData(
    std::span<const uint8_t> bytes, Error* error) {
    Error e;
    auto model =
        KeyedUnarchiver::unarchive<VXCustomDragModel>(bytes, {archiveClass()}, &e, payloadLimits());
    if (!model) {
        // An error without a domain means the unarchiver gave no reason, so a general one is put
        // in. Callers thus get a reason with every null result.
        if (e.domain.empty()) e = refusal(kBadArchive, "the payload holds no note");
        setError(error, std::move(e));
    }
    return model;
}

Bytes VXCustomDragModel::archivedData() const {
    return KeyedArchiver::archivedData(*this);
}

VXCustomDragModel VXCustomDragModel::copy() const {
    // Starts from a default object and takes over only the members named below; the grab ratios
    // keep their initial 0.
    VXCustomDragModel other;
    other.guid = guid;
    other.imageData = imageData;
    other.strokePointData = strokePointData;
    other.movieFolderPath = movieFolderPath;
    return other;
}

Bytes VXCustomDragModel::strokePointDataForStrokeModels(const StrokeModelList& strokes) {
    EncodeItem::List items;
    items.reserve(strokes.size());
    for (const auto& stroke : strokes)
        if (stroke) items.emplace_back(static_cast<const Archivable*>(stroke.get()));
    return KeyedArchiver::archivedData(items);
}

// ---------------------------------------------------------------- contents

std::optional<StrokeModelList> VXCustomDragModel::strokeDataToStrokeModels(Error* error) const {
    // No data is a valid note without strokes: the caller gets an empty list, whereas a refusal
    // gives an empty optional. Test the optional itself, not the list's size, to tell them apart.
    if (strokePointData.empty()) return StrokeModelList();
    if (strokePointData.size() > kMaxStrokeDataBytes) {
        setError(error, refusal(kStrokesRefused, "the note's strokes are too large"));
        return std::nullopt;
    }
    Error e;
    // Only the stroke class is handed in as allowed. The limits bound the work during decoding;
    // the checks after it bound what is passed on.
    auto items = KeyedUnarchiver::unarchiveArray(strokePointData, {StrokeModel::archiveClass()}, &e,
                                                 strokeLimits());
    if (!items) {
        setError(error,
                 refusal(kBadArchive, "the note's strokes do not decode: " + e.failureReason()));
        return std::nullopt;
    }
    // The archive limit counts entries of all kinds, so it cannot stand in for this count: many
    // strokes with few points could stay under it.
    if (items->size() > kMaxStrokes) {
        setError(error, refusal(kStrokesRefused, "the note has more than " +
                                                     std::to_string(kMaxStrokes) + " strokes"));
        return std::nullopt;
    }
    StrokeModelList strokes;
    strokes.reserve(items->size());
    // Counts over the whole note, not per stroke: strokes of 150,000 and 60,000 points pass singly
    // but are refused at the second, with 210,000 in all.
    size_t points = 0;
    for (const DecodedItem& item : *items) {
        // The pointer is null when the item is not an object, and the cast gives null for an
        // object of another class; both end in the same refusal.
        const auto* object = item.get<std::shared_ptr<Archivable>>();
        auto stroke = object ? std::dynamic_pointer_cast<StrokeModel>(*object) : nullptr;
        if (!stroke) {
            setError(error, refusal(kBadArchive, "the note's stroke list holds something else"));
            return std::nullopt;
        }
        points += stroke->strokePoints.size();
        if (points > kMaxStrokePoints) {
            setError(error, refusal(kStrokesRefused, "the note has more than " +
                                                         std::to_string(kMaxStrokePoints) +
                                                         " stroke points"));
            return std::nullopt;
        }
        // One bad point refuses the whole note. No partly read list is returned, so a caller never
        // shows a note with some strokes missing.
        const bool bad = std::any_of(stroke->strokePoints.begin(), stroke->strokePoints.end(),
                                     [](Point p) { return !isSane(p.x) || !isSane(p.y); });
        if (bad || !std::isfinite(stroke->penSize)) {
            setError(error, refusal(kStrokesRefused,
                                    "a stroke of the note has a coordinate or width that is "
                                    "not a number or lies far outside the board"));
            return std::nullopt;
        }
        strokes.push_back(std::move(stroke));
    }
    return strokes;
}

QImage VXCustomDragModel::image(Error* error) const {
    // The length test comes first because std::equal reads eight bytes from imageData and would
    // run past the end of shorter data.
    if (imageData.size() < kPNGSignature.size() ||
        !std::equal(kPNGSignature.begin(), kPNGSignature.end(), imageData.begin())) {
        setError(error, refusal(kImageRefused, "the note's picture is not PNG data"));
        return {};
    }
    if (imageData.size() > kMaxImageBytes) {
        setError(error, refusal(kImageRefused, "the note's picture is too large"));
        return {};
    }
    // Wraps the bytes without copying them, so imageData must stay unchanged until the reader is
    // done.
    QByteArray raw = QByteArray::fromRawData(reinterpret_cast<const char*>(imageData.data()),
                                             qsizetype(imageData.size()));
    QBuffer buffer(&raw);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    // Keeps the picture as stored, without applying any orientation held in its metadata.
    reader.setAutoTransform(false);
    // The header tells the size: a picture over the caps is refused before
    // a single pixel is decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        setError(error, refusal(kImageRefused, "the note's picture has no size"));
        return {};
    }
    // Both caps are needed: 8192 by 8192 keeps to the side limit but has 67,108,864 pixels, over
    // the 25,165,824 allowed, while 8192 by 3072 just fits. The product is taken in 64 bits.
    if (size.width() > kMaxImageSide || size.height() > kMaxImageSide ||
        int64_t(size.width()) * size.height() > kMaxImagePixels) {
        setError(error,
                 refusal(kImageRefused, "the note's picture is larger than " +
                                            std::to_string(kMaxImageSide) + " pixels a side or " +
                                            std::to_string(kMaxImagePixels) + " in all"));
        return {};
    }
    QImage image = reader.read();
    if (image.isNull()) {
        setError(error, refusal(kImageRefused, "the note's picture does not decode: " +
                                                   reader.errorString().toStdString()));
        return {};
    }
    // At ratio 1 the picture's logical size equals its pixel size, whatever the decoder set.
    image.setDevicePixelRatio(1);
    return image;
}

// ---------------------------------------------------------------- folder

std::string VXCustomDragModel::validMovieFolderPath(const std::string& workingFolder,
                                                    Error* error) const {
    // No folder given is no error. An empty result therefore means a refusal only when the error
    // is set as well.
    if (movieFolderPath.empty()) return {};
    const QString given = localPath(movieFolderPath);
    // Links and ".." are resolved before comparing, and a path that does not exist gives an empty
    // string. With working folder /w, /w/note passes, /w/note/sub fails because its parent is
    // /w/note, and a link /w/x to /etc fails because it resolves to /etc.
    const QString folder = QFileInfo(given).canonicalFilePath();
    const QString root = QFileInfo(QString::fromStdString(workingFolder)).canonicalFilePath();
    // A direct child only: the notes keep one folder each right in the
    // working folder, and nothing else of the user's is ever listed.
    if (folder.isEmpty() || root.isEmpty() || !QFileInfo(folder).isDir() ||
        QFileInfo(folder).dir().canonicalPath() != root || folder == root) {
        setError(error, refusal(kFolderRefused, "the note's folder " + given.toStdString() +
                                                    " is not a folder of the working folder"));
        return {};
    }
    // Returns the resolved path, the one the checks were made on, not the text from the payload.
    return folder.toStdString();
}

bool VXCustomDragModel::hasMovieInFolder(const std::string& folder) {
    if (folder.empty()) return false;
    QDir dir(localPath(folder));
    if (!dir.exists()) return false;
    // Folders and special entries are listed along with files, since only names are looked at; the
    // listing is not recursive.
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    // The text may stand anywhere in the name, not just as its extension, and the comparison is
    // case-sensitive.
    return std::any_of(entries.begin(), entries.end(), [](const QString& name) {
        return name.contains(QLatin1String("mov")) || name.contains(QLatin1String("mp4"));
    });
}

}  // namespace sx
