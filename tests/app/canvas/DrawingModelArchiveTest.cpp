// The keyed archive of drawing models: keys and kinds, narrowing, reading
// from an empty object, identifiers, pictures and hostile archives.

#include <gtest/gtest.h>

#include <cmath>

#include "app/canvas/ScreenWindowDrawingModel.h"
#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/Extension/String+Additions.h"
#include "tests/app/canvas/ModelTestSupport.h"

using namespace sx;
using sx::test::ArchiveView;
using sx::test::patternImage;
using sx::test::samePixels;
using Kind = ArchiveView::Kind;
using Dict = PropertyValue::Dictionary;

namespace {

// Writes drawing models to a keyed archive, reads them back and compares the two. The key test
// looks at the stored objects directly through ArchiveView, and the others go through the
// unarchiver with a list of allowed classes. To test absent or bad values, an archive is decoded
// to its property list, edited in its object table and encoded again, so that only the chosen
// entry differs from a good archive. A refused archive gives a null result and an error code.
std::shared_ptr<ScreenWindowDrawingModel> decode(
    const Bytes& archive, Error* error = nullptr,
    const std::vector<ArchiveClass>& allowed = ScreenWindowDrawingModel::archiveClasses()) {
    return KeyedUnarchiver::unarchive<ScreenWindowDrawingModel>(archive, allowed, error);
}

std::shared_ptr<StrokeModel> stroke(std::vector<Point> points) {
    auto s = std::make_shared<StrokeModel>();
    s->strokePoints = std::move(points);
    return s;
}

// A picture object with every field set to a value of its own.
ScreenWindowDrawingModel sampleModel() {
    ScreenWindowDrawingModel m;
    m.initEdgePoints = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    m.lastEdgePoints = {{1, 1}, {11, 1}, {11, 11}, {1, 11}};
    m.edgePoints = {{2.5, 2.25}, {12.5, 2.25}, {12.5, 12.125}, {2.5, 12.125}};
    m.lastStrokeModels = {stroke({{1, 2}})};
    // The second stroke has no points, so the tests also cover an empty stroke; it is recognised
    // by its guid after reading.
    m.strokeModels = {stroke({{3, 4}, {5, 6}}), stroke({})};
    m.drawingObjectType = DrawingObjectType::Image;
    // 0.1, pi / 3, -0.7 and the pen size 3.3 have no exact single-precision form, so narrowing
    // shows in them. The font size 31.5 and the last pen size 8 are exact and must come back
    // unchanged.
    m.lastCurrentAngle = 0.1;
    m.currentAngle = std::numbers::pi / 3;
    m.thisAngle = -0.7;
    m.touchPointIndex = 2;
    m.lastLayerIndex = 4;
    m.curLayerIndex = 5;
    m.lastDisplayString = "before";
    // The escaped bytes are a check mark in UTF-8, so the text is not plain ASCII.
    m.displayString = "after \xE2\x9C\x93";
    m.displayStringFontSize = 31.5;
    m.penSize = 3.3;
    m.penColor = 12;
    m.lastPenSize = 8;
    m.lastPenColor = 27;
    m.contentImage = patternImage(6, 4);
    m.pageIndex = 3;
    return m;
}

TEST(DrawingModelArchive, KeysAndKinds) {
    const ScreenWindowDrawingModel model = sampleModel();
    const ArchiveView view(KeyedArchiver::archivedData(model));
    const PropertyValue& root = view.root();
    EXPECT_EQ(view.className(root), "ScreenWindowDrawingModel");

    // A field added to the archive or stored as another kind must be changed here too. The model's
    // doubles are expected as 32-bit floats and its 64-bit integers as 32-bit ones.
    const std::map<std::string, Kind> expected = {
        {"initEdgePoints", Kind::PointArray},
        {"lastEdgePoints", Kind::PointArray},
        {"edgePoints", Kind::PointArray},
        {"lastStrokeModels", Kind::Array},
        {"strokeModels", Kind::Array},
        {"guid", Kind::String},
        {"drawingObjectType", Kind::Int32},
        {"lastCurrentAngle", Kind::Float32},
        {"currentAngle", Kind::Float32},
        {"thisAngle", Kind::Float32},
        {"touchPointIndex", Kind::Int32},
        {"lastLayerIndex", Kind::Int32},
        {"curLayerIndex", Kind::Int32},
        {"lastDisplayString", Kind::String},
        {"displayString", Kind::String},
        {"penSize", Kind::Float32},
        {"penColor", Kind::Int32},
        {"lastPenSize", Kind::Float32},
        {"lastPenColor", Kind::Int32},
        {"contentImage", Kind::Object},
        {"pageIndex", Kind::Int32},
        {"displayStringFontSize", Kind::Float32},
    };
    // The loop finds missing keys and wrong kinds; comparing the whole set also finds a key that
    // was written but is not expected.
    std::set<std::string> expectedKeys;
    for (const auto& [key, kind] : expected) {
        expectedKeys.insert(key);
        EXPECT_EQ(view.kindOf(root, key), kind) << key;
    }
    EXPECT_EQ(ArchiveView::keys(root), expectedKeys);

    const auto strokes = view.elements(root, "strokeModels");
    ASSERT_EQ(strokes.size(), 2u);
    EXPECT_EQ(view.className(*strokes[0]), "StrokeModel");

    const PropertyValue& image = view.at(*root.find("contentImage"));
    EXPECT_EQ(view.className(image), "NSImage");
    // The image object holds only a reference under this key, so it takes a second lookup to reach
    // the bytes.
    const Bytes& png = *view.at(*image.find("NS.pngdata")).asData();
    EXPECT_TRUE(samePixels(imageWithData(png), model.contentImage)) << "PNG data of the picture";

    // The not-found index is the 32-bit -1; a missing picture is nil.
    ScreenWindowDrawingModel plain;
    const ArchiveView plainView(KeyedArchiver::archivedData(plain));
    EXPECT_EQ(*plainView.root().find("touchPointIndex"), PropertyValue(-1));
    EXPECT_EQ(plainView.kindOf(plainView.root(), "contentImage"), Kind::Nil);
    // A new model starts with a font size of 24, which is written like any other value. Reading
    // does not fall back on it when the key is absent, as ReadingStartsFromAnEmptyObject checks.
    EXPECT_EQ(*plainView.root().find("displayStringFontSize"), PropertyValue(24.0f));
}

TEST(DrawingModelArchive, RoundTripNarrowsToThirtyTwoBits) {
    const ScreenWindowDrawingModel model = sampleModel();
    Error error;
    auto back = decode(KeyedArchiver::archivedData(model), &error);
    ASSERT_TRUE(back) << error.failureReason();
    EXPECT_EQ(back->initEdgePoints, model.initEdgePoints);
    EXPECT_EQ(back->lastEdgePoints, model.lastEdgePoints);
    EXPECT_EQ(back->edgePoints, model.edgePoints);
    ASSERT_EQ(back->strokeModels.size(), 2u);
    EXPECT_EQ(back->strokeModels[0]->strokePoints, model.strokeModels[0]->strokePoints);
    // Both strokes must keep their place in the list, the empty one included.
    EXPECT_EQ(back->strokeModels[1]->guid, model.strokeModels[1]->guid);
    ASSERT_EQ(back->lastStrokeModels.size(), 1u);
    EXPECT_EQ(back->lastStrokeModels[0]->guid, model.lastStrokeModels[0]->guid);
    EXPECT_EQ(back->guid, model.guid);
    EXPECT_EQ(back->drawingObjectType, DrawingObjectType::Image);
    // Reals come back at single precision.
    EXPECT_EQ(back->lastCurrentAngle, double{0.1f});
    EXPECT_EQ(back->currentAngle, double{static_cast<float>(std::numbers::pi / 3)});
    // Guards the line above: if the archive kept full precision, the two angles would be equal and
    // this would fail.
    EXPECT_NE(back->currentAngle, model.currentAngle);
    EXPECT_EQ(back->thisAngle, double{-0.7f});
    EXPECT_EQ(back->penSize, double{3.3f});
    EXPECT_EQ(back->lastPenSize, 8);
    EXPECT_EQ(back->displayStringFontSize, 31.5);
    EXPECT_EQ(back->touchPointIndex, 2u);
    EXPECT_EQ(back->lastLayerIndex, 4u);
    EXPECT_EQ(back->curLayerIndex, 5u);
    EXPECT_EQ(back->lastDisplayString, "before");
    EXPECT_EQ(back->displayString, model.displayString);
    EXPECT_EQ(back->penColor, 12u);
    EXPECT_EQ(back->lastPenColor, 27u);
    EXPECT_EQ(back->pageIndex, 3u);
    EXPECT_TRUE(samePixels(back->contentImage, model.contentImage));

    // Integers lose their high half and widen with sign; the not-found index
    // comes back as the not-found index.
    struct Case {
        // Only the low 32 bits are written: 0x1'0000'0003 leaves 3. With 0x8000'0000 the top bit
        // of the half that is left is set, so widening fills the upper half with ones.
        uint64_t stored;
        uint64_t readBack;
    } cases[] = {
        {kNotFoundIndex, kNotFoundIndex},
        {0xFFFF'FFFF, kNotFoundIndex},
        {0x1'0000'0003, 3},
        {0x8000'0000, 0xFFFF'FFFF'8000'0000},
    };
    for (const Case& c : cases) {
        ScreenWindowDrawingModel m;
        m.touchPointIndex = m.pageIndex = m.curLayerIndex = c.stored;
        // Most of these numbers match no named object type. The field is narrowed and widened like
        // the indexes, and an unknown value is kept, not refused.
        m.drawingObjectType = static_cast<DrawingObjectType>(c.stored);
        auto b = decode(KeyedArchiver::archivedData(m));
        ASSERT_TRUE(b);
        EXPECT_EQ(b->touchPointIndex, c.readBack) << std::hex << c.stored;
        EXPECT_EQ(b->pageIndex, c.readBack) << std::hex << c.stored;
        EXPECT_EQ(b->curLayerIndex, c.readBack) << std::hex << c.stored;
        EXPECT_EQ(static_cast<uint64_t>(b->drawingObjectType), c.readBack) << std::hex << c.stored;
    }
}

TEST(DrawingModelArchive, ModelsInOneArchiveKeepTheirOwnPictures) {
    // Pictures are archived through wrapper objects; each model must keep
    // its own even when the models are written one after another.
    std::vector<ScreenWindowDrawingModel> models(3);
    EncodeItem::List items;
    for (int i = 0; i < 3; ++i) {
        models[i].drawingObjectType = DrawingObjectType::BoardImage;
        // The pictures are 3, 4 and 5 pixels wide, so a picture handed to the wrong model differs
        // in size as well as in content.
        models[i].contentImage = patternImage(3 + i, 2, i * 50);
        items.emplace_back(static_cast<const Archivable*>(&models[i]));
    }
    Error error;
    auto decoded = KeyedUnarchiver::unarchiveArray(
        KeyedArchiver::archivedData(items), ScreenWindowDrawingModel::archiveClasses(), &error);
    ASSERT_TRUE(decoded) << error.failureReason();
    ASSERT_EQ(decoded->size(), 3u);
    for (int i = 0; i < 3; ++i) {
        auto object = *(*decoded)[i].get<std::shared_ptr<Archivable>>();
        // The array reader returns its elements as the common base type, so the class of each is
        // checked here before its picture is compared.
        auto model = std::dynamic_pointer_cast<ScreenWindowDrawingModel>(object);
        ASSERT_TRUE(model);
        EXPECT_TRUE(samePixels(model->contentImage, models[i].contentImage)) << i;
    }
}

// The CRC of a PNG chunk (type and data).
uint32_t crc32(std::span<const uint8_t> bytes) {
    uint32_t crc = 0xFFFFFFFF;
    for (uint8_t b : bytes) {
        crc ^= b;
        // Subtracting the low bit from 0 gives a mask of all ones or all zeros, so the constant is
        // mixed in only when the bit shifted out was 1.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// The root object's members of an archive, rewritten.
Bytes rewritten(const Bytes& archive, const std::function<void(PropertyValue::Array&)>& edit) {
    // References in the archive are positions in the $objects list. An edit may replace an entry
    // or change its contents, but inserting or removing one would shift what the other references
    // point to. The plist is decoded afresh on each call, so the source archive stays as it was
    // and can serve for the next case.
    auto plist = decodeBinaryPropertyList(archive);
    edit(*plist->asDictionary()->at("$objects").asArray());
    return encodeBinaryPropertyList(*plist);
}

TEST(DrawingModelArchive, ReadingStartsFromAnEmptyObject) {
    const Bytes archive = KeyedArchiver::archivedData(sampleModel());
    auto withoutKeys = [&](std::set<std::string> keys) {
        return rewritten(archive, [&](PropertyValue::Array& objects) {
            // Entry 1 is the root model. Erasing a key drops only its reference; the object it
            // pointed to stays in the list, unused.
            Dict& root = *objects[1].asDictionary();
            for (const std::string& key : keys) root.erase(key);
        });
    };

    auto noFontSize = decode(withoutKeys({"displayStringFontSize"}));
    ASSERT_TRUE(noFontSize);
    EXPECT_EQ(noFontSize->displayStringFontSize, 0) << "not the new object's 24";

    // keys() lists just the model's own fields, as KeysAndKinds shows, so the class reference
    // survives and the object can still be decoded as a model.
    auto empty = decode(withoutKeys(ArchiveView::keys(ArchiveView(archive).root())));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->touchPointIndex, 0u) << "an absent index is 0, not not-found";
    EXPECT_EQ(empty->drawingObjectType, DrawingObjectType::None);
    EXPECT_TRUE(empty->edgePoints.empty() && empty->strokeModels.empty());
    EXPECT_TRUE(empty->displayString.empty());
    EXPECT_TRUE(empty->contentImage.isNull());
    EXPECT_EQ(empty->penSize, 0);
    // Unlike the other fields, the identifier is not left empty.
    EXPECT_TRUE(isStrictGuid(empty->guid)) << "an absent identifier gets a fresh one";
}

TEST(DrawingModelArchive, IdentifiersNameFilesOnlyInTheirStrictForm) {
    // A bad identifier does not make the read fail: the model must come back, with an identifier
    // in the strict form. The test does not compare it with the one stored.
    for (const std::string& guid :
         {std::string("../../.ssh/id_rsa"), std::string("/tmp/x"),
          std::string("ABCDEF01-2345-6789-ABCD-EF0123456789"), std::string()}) {
        ScreenWindowDrawingModel model;
        model.guid = guid;
        auto back = decode(KeyedArchiver::archivedData(model));
        ASSERT_TRUE(back);
        EXPECT_TRUE(isStrictGuid(back->guid)) << guid;
    }
}

TEST(DrawingModelArchive, HostileArchivesAreRefused) {
    const Bytes archive = KeyedArchiver::archivedData(sampleModel());
    const ArchiveView view(archive);
    const PropertyValue& root = view.root();
    // These positions are read from the good archive and stay valid in every altered one, since
    // the helpers below replace entries without moving them.
    const Uid imageRef = *root.find("contentImage")->asUid();
    const Uid strokesRef = *root.find("strokeModels")->asUid();
    const Uid firstStrokeRef =
        *view.at(*root.find("strokeModels")).find("NS.objects")->asArray()->at(0).asUid();
    const Uid edgesRef = *root.find("edgePoints")->asUid();
    const Uid textRef = *root.find("displayString")->asUid();

    // Sets one field of the root, either to a reference to an existing object or to a plain value
    // stored in place. The edit runs exactly once, before the helper returns, so moving the
    // captured value is sound.
    auto member = [&](const std::string& key, PropertyValue value) {
        return rewritten(archive, [&](PropertyValue::Array& objects) {
            (*objects[1].asDictionary())[key] = std::move(value);
        });
    };
    // Swaps the first reference inside an array object; the array itself keeps its class and
    // length.
    auto firstElementOf = [&](Uid array, Uid element) {
        return rewritten(archive, [&](PropertyValue::Array& objects) {
            (*objects[array.value].asDictionary()->at("NS.objects").asArray())[0] = element;
        });
    };
    // Replaces the data entry that the image refers to, so the wrapper stays well formed and only
    // the bytes inside it are at fault.
    auto imageData = [&](Bytes data) {
        return rewritten(archive, [&](PropertyValue::Array& objects) {
            const Uid dataRef = *objects[imageRef.value].find("NS.pngdata")->asUid();
            objects[dataRef.value] = std::move(data);
        });
    };
    // A well-formed PNG header that claims 40000 by 40000 pixels, beyond the
    // image library's bound, so that nothing is allocated for it.
    Bytes hugePng = pngRepresentation(patternImage(2, 2));
    // Width and height are four-byte big-endian numbers at offsets 16 and 20. 40000 is 0x9C40, so
    // the last two bytes become 0x9C and 0x40; the first two are already zero in a picture 2
    // pixels wide and high.
    for (int i : {16, 20}) {
        hugePng[i + 2] = 40000 >> 8;
        hugePng[i + 3] = 40000 & 0xFF;
    }
    // The checksum covers the four-byte chunk type at offset 12 and the 13 bytes of header data,
    // 17 in all, and is stored right after them at 29, high byte first. Without a matching one the
    // picture could be refused for its checksum and the size bound would go untested.
    const uint32_t crc = crc32(std::span(hugePng).subspan(12, 17));
    for (int k = 0; k < 4; ++k) hugePng[29 + k] = uint8_t(crc >> (24 - 8 * k));

    struct Case {
        const char* name;
        Bytes archive;
        // A value of a kind the field cannot take is kWrongKind, while a number of the right kind
        // that does not fit is kOutOfRange. So 2^40 is refused on reading, although the writer
        // would have cut such an index to its low 32 bits.
        int64_t code;
        // Cases that give no list accept every class a model needs. The last two leave one class
        // out and use the unaltered archive, so the list alone causes the refusal.
        std::vector<ArchiveClass> allowed = ScreenWindowDrawingModel::archiveClasses();
    } cases[] = {
        {"a stroke as the picture", member("contentImage", firstStrokeRef),
         KeyedUnarchiver::kWrongKind},
        {"a picture among the strokes", firstElementOf(strokesRef, imageRef),
         KeyedUnarchiver::kWrongKind},
        {"a stroke among the outline points", firstElementOf(edgesRef, firstStrokeRef),
         KeyedUnarchiver::kWrongKind},
        {"a text among the strokes", firstElementOf(strokesRef, textRef),
         KeyedUnarchiver::kWrongKind},
        {"the outline as a text", member("edgePoints", textRef), KeyedUnarchiver::kWrongKind},
        {"a picture as the text", member("displayString", imageRef), KeyedUnarchiver::kWrongKind},
        {"a real for an integer", member("touchPointIndex", 1.5), KeyedUnarchiver::kWrongKind},
        {"an index beyond 32 bits", member("pageIndex", int64_t{1} << 40),
         KeyedUnarchiver::kOutOfRange},
        {"a float beyond its range", member("penSize", 1e300), KeyedUnarchiver::kOutOfRange},
        {"picture data that is no PNG", imageData(bmpRepresentation(patternImage(2, 2))),
         KeyedUnarchiver::kMalformed},
        {"picture data cut short", imageData(Bytes(hugePng.begin(), hugePng.begin() + 30)),
         KeyedUnarchiver::kMalformed},
        {"a picture beyond the pixel bound", imageData(hugePng), KeyedUnarchiver::kMalformed},
        {"pictures not allowed by the reader",
         archive,
         KeyedUnarchiver::kClassNotAllowed,
         {ScreenWindowDrawingModel::archiveClass(), StrokeModel::archiveClass()}},
        {"strokes not allowed by the reader",
         archive,
         KeyedUnarchiver::kClassNotAllowed,
         {ScreenWindowDrawingModel::archiveClass(), ArchivedImage::archiveClass()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Error error;
        EXPECT_FALSE(decode(c.archive, &error, c.allowed));
        // The code matters as much as the refusal: an archive broken in some other way by the edit
        // would also decode to null.
        EXPECT_EQ(error.code, c.code) << error.failureReason();
    }
    // Shows that the refusals above come from the edits and the shortened lists, not from the
    // archive they start from.
    EXPECT_TRUE(decode(archive)) << "the unaltered archive reads";
}

}  // namespace
