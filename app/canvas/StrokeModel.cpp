/*
 * Creates, copies, scales, archives and exports ink strokes. Strokes that may be shared are
 * changed by copying: StrokeScaleCache and strokesWithPen put fresh copies in the list, and the
 * in-place scaleDataByScaleX is called here only on such a copy. Archive writing and reading
 * mirror each other key by key, with integers and reals narrowed on the way out. For sticky notes,
 * each stroke becomes a dictionary of points, and the whole batch goes to SXToolController.
 */
#include "app/canvas/StrokeModel.h"

#include <QDebug>
#include <QString>
#include <QtGlobal>

#include "app/canvas/ModelArchiveSupport.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/SXToolController/SXToolController.h"

namespace sx {

using namespace model_archive;

StrokeModel::StrokeModel() : guid(GUID()) {}

StrokeModel::StrokeModel(Empty) : smoothDraw(false) {}

std::shared_ptr<StrokeModel> StrokeModel::copyStrokeModel() const {
    auto copy = std::make_shared<StrokeModel>(*this);
    // The copy owns its own vector, so this rounding never reaches the original. Absent pressures
    // stay absent.
    if (copy->pressures)
        for (double& p : *copy->pressures) p = narrowFloat(p);
    return copy;
}

nlohmann::ordered_json StrokeModel::locationDictionaries() const {
    nlohmann::ordered_json points = nlohmann::ordered_json::array();
    for (const Point& p : strokePoints) {
        nlohmann::ordered_json point;
        point["X"] = p.x;
        point["Y"] = p.y;
        point["P"] = 0.5;
        points.push_back(std::move(point));
    }
    nlohmann::ordered_json dictionary;
    dictionary["Points"] = std::move(points);
    return dictionary;
}

void StrokeModel::scaleDataByScaleX(double scaleX, double scaleY) {
    for (Point& p : strokePoints) p = {p.x * scaleX, p.y * scaleY};
}

std::shared_ptr<StrokeModel> StrokeScaleCache::scaledStroke(
    const std::shared_ptr<StrokeModel>& stroke, double scaleX, double scaleY) {
    if (!stroke) return nullptr;
    // The map is keyed by stroke alone, so a copy made for one scale would be returned for another
    // if the scale could vary.
    Q_ASSERT_X(!scale_ || *scale_ == std::make_pair(scaleX, scaleY), "StrokeScaleCache",
               "one cache serves one scale");
    scale_ = std::make_pair(scaleX, scaleY);
    // Lookup and insertion are one step. When the same stroke comes again, added is false and the
    // copy made earlier is returned, so its points are not scaled twice.
    auto [it, added] = copies_.try_emplace(stroke.get());
    if (added) {
        // A plain copy keeps the pressures as they are; only the points change.
        auto copy = std::make_shared<StrokeModel>(*stroke);
        copy->scaleDataByScaleX(scaleX, scaleY);
        it->second = Entry{stroke, std::move(copy)};
    }
    return it->second.copy;
}

void StrokeScaleCache::scaleStrokes(StrokeModelList& strokes, double scaleX, double scaleY) {
    // Only the pointers in this list are replaced. Length and order stay the same, and null
    // entries stay null.
    for (auto& stroke : strokes) stroke = scaledStroke(stroke, scaleX, scaleY);
}

void StrokeModel::dumpData() const {
    qDebug("%s in", Q_FUNC_INFO);
    for (size_t i = 0; i < strokePoints.size(); ++i)
        qDebug().noquote() << QStringLiteral("(%1)(%2)")
                                  .arg(i)
                                  .arg(QString::fromStdString(toString(strokePoints[i])));
    qDebug("%s out", Q_FUNC_INFO);
}

void StrokeModel::encodeWithCoder(KeyedArchiver& coder) const {
    coder.encodeString(guid, "guid");
    coder.encodeArray(pointItems(strokePoints), "strokePoints");
    // No pressures are written as null, while a present but empty vector is written as an empty
    // array.
    if (pressures)
        coder.encodeArray(EncodeItem::List(pressures->begin(), pressures->end()), "pressures");
    else
        coder.encodeObject(nullptr, "pressures");
    coder.encodeBool(isErase, "isErase");
    coder.encodeInt32(narrowInt32(penColor), "penColor");
    coder.encodeFloat(narrowFloat(penSize), "penSize");
    coder.encodeInt32(narrowInt32(penType), "penType");
    coder.encodeBool(smoothDraw, "smoothDraw");
}

size_t StrokeModel::memoryCost() const {
    // Capacity is counted rather than size, because reserved but unused room is held too:
    // pressures with room for 100 doubles of 8 bytes add 800 even if fewer are stored.
    return sizeof(*this) + guid.capacity() + strokePoints.capacity() * sizeof(Point) +
           (pressures ? pressures->capacity() * sizeof(double) : 0);
}

std::shared_ptr<Archivable> StrokeModel::initWithCoder(KeyedUnarchiver& coder) {
    // Starting from Empty avoids making a GUID that the next line would overwrite.
    auto stroke = std::make_shared<StrokeModel>(Empty{});
    stroke->guid = decodeGuid(coder, "guid");
    stroke->strokePoints = decodePoints(coder, "strokePoints");
    if (auto items = coder.decodeArray("pressures")) {
        std::vector<double> pressures;
        pressures.reserve(items->size());
        for (const DecodedItem& item : *items) {
            // Whole numbers are accepted as well as reals. Any other element fails the entire
            // stroke, since skipping it would shift the later pressures onto the wrong points.
            if (const double* real = item.get<double>()) {
                pressures.push_back(*real);
            } else if (const int64_t* whole = item.get<int64_t>()) {
                pressures.push_back(static_cast<double>(*whole));
            } else {
                failWrongElement(coder, "pressures", "a number");
                return nullptr;
            }
        }
        stroke->pressures = std::move(pressures);
    }
    stroke->isErase = coder.decodeBool("isErase");
    stroke->penColor = widenInt32(coder.decodeInt32("penColor"));
    stroke->penSize = coder.decodeFloat("penSize");
    stroke->penType = widenInt32(coder.decodeInt32("penType"));
    stroke->smoothDraw = coder.decodeBool("smoothDraw");
    return stroke;
}

ArchiveClass StrokeModel::archiveClass() {
    return {kClassName, &StrokeModel::initWithCoder};
}

std::optional<std::string> stickyNoteJsonForStrokeModels(const StrokeModelList& strokes) {
    std::vector<StickyNoteStroke> notes;
    notes.reserve(strokes.size());
    for (const auto& stroke : strokes) {
        // Null strokes are left out, so there can be fewer notes than strokes.
        if (stroke) notes.push_back({stroke->penColor, stroke->locationDictionaries()});
    }
    return SXToolController::strokeJsonStringForStrokeModels(notes);
}

StrokeModelList strokesWithPen(const StrokeModelList& strokes, uint64_t penColor, double penSize) {
    StrokeModelList out;
    out.reserve(strokes.size());
    for (const auto& stroke : strokes) {
        // Null strokes and exact matches pass through by pointer, which keeps length and order.
        // With widths 2 and 3 in the right colour and penSize 2, the first stroke stays shared and
        // the second is copied.
        if (!stroke || (stroke->penColor == penColor && stroke->penSize == penSize)) {
            out.push_back(stroke);
            continue;
        }
        // The copy keeps the guid, the points and the unrounded pressures, unlike copyStrokeModel.
        auto copy = std::make_shared<StrokeModel>(*stroke);
        copy->penColor = penColor;
        copy->penSize = penSize;
        out.push_back(std::move(copy));
    }
    return out;
}

}  // namespace sx
