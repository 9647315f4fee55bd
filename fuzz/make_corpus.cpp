// Writes the seed corpora: small archives and property lists made by our own
// encoders. Run as `make_corpus <fuzz/corpus>`; the files are committed.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>

#include "app/canvas/ScreenWindowDrawingModel.h"
#include "app/canvas/StrokeModel.h"
#include "app/canvas/VXCustomDragModel.h"
#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/Extension/Image+ExifMetadata.h"
#include "fuzz/FuzzNote.h"
#include "platform/BinaryPropertyList.h"

#include <QGuiApplication>
#include <QImage>

namespace {

using namespace sx;
using sx::fuzz::FuzzNote;

// An existing file is cut to nothing first, so a rerun with a shorter seed leaves no old tail.
// Missing folders are made here.
void write(const std::filesystem::path& dir, const std::string& name, const Bytes& bytes) {
    std::filesystem::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Builds a graph whose notes are reached by several ways: shared through leaf->next, items and
// notes, leaf through n->next and notes. shared points at nothing further; a cycle would keep the
// shared_ptr counts from reaching zero.
std::shared_ptr<FuzzNote> fullNote() {
    auto shared = std::make_shared<FuzzNote>();
    shared->title = "shared";
    auto leaf = std::make_shared<FuzzNote>();
    leaf->number = -1;
    leaf->anchor = {-0.5, 1e10};
    leaf->next = shared;

    auto n = std::make_shared<FuzzNote>();
    n->number = std::numeric_limits<int32_t>::max();
    n->count = std::numeric_limits<int64_t>::min();
    n->scale = 0.25f;
    // A quarter is exact in binary, a third is not, so ratio fills the whole mantissa.
    n->ratio = 1.0 / 3;
    n->flag = true;
    n->title = "caf\xC3\xA9 \xE2\x9C\x93";
    n->payload = Bytes{0, 1, 2, 0xFF};
    n->anchor = {12.5, -3};
    n->next = leaf;
    // The object in this list is also held elsewhere in the graph, and the last list ends in an
    // empty one.
    n->items = std::vector<DecodedItem>{{nullptr},
                                        {int64_t{42}},
                                        {2.5},
                                        {true},
                                        {std::string("text")},
                                        {Bytes{9, 8}},
                                        {std::shared_ptr<Archivable>(shared)},
                                        {DecodedItem::List{{int64_t{1}}, {DecodedItem::List{}}}}};
    n->notes = std::vector<std::shared_ptr<FuzzNote>>{shared, leaf};
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    // Starting it loads a Qt platform plugin, so a machine without a display needs one such as
    // offscreen.
    QGuiApplication app(argc, argv);
    const std::filesystem::path root = argv[1];
    const auto archives = root / "fuzz_keyed_archive";
    const auto plists = root / "fuzz_binary_plist";

    FuzzNote empty;
    write(archives, "empty-note", KeyedArchiver::archivedData(empty));
    auto full = fullNote();
    write(archives, "full-note", KeyedArchiver::archivedData(*full));
    write(archives, "root-array",
          KeyedArchiver::archivedData(
              EncodeItem::List{full.get(), "x", 1, EncodeItem::List{nullptr}}));
    auto chain = std::make_shared<FuzzNote>();
    // Each pass puts a new note in front of the chain so far: one note plus ten passes gives
    // eleven notes joined by ten links.
    for (int i = 0; i < 10; ++i) {
        auto outer = std::make_shared<FuzzNote>();
        outer->next = chain;
        chain = outer;
    }
    write(archives, "chain", KeyedArchiver::archivedData(*chain));

    using Dict = PropertyValue::Dictionary;
    using Arr = PropertyValue::Array;
    // Holds the largest unsigned value, which no int64_t can hold, and a Uid too big for one byte
    // (300 is over 255).
    write(plists, "scalars",
          encodeBinaryPropertyList(
              Arr{PropertyValue(), true, false, 0, -1, std::numeric_limits<int64_t>::min(),
                  std::numeric_limits<uint64_t>::max(), 0.5, 1.5f, Date{12.5}, Uid{300}}));
    // A binary property list keeps lengths up to 14 in the marker byte and longer ones in a
    // separate integer: the 5 letters of plain take the short way, 40 characters and 20 bytes the
    // long one.
    write(plists, "strings",
          encodeBinaryPropertyList(Dict{{"ascii", "plain"},
                                        {"wide", "h\xC3\xA9llo \xF0\x9F\x98\x80"},
                                        {"long", std::string(40, 'x')},
                                        {"data", Bytes(20, 7)}}));
    write(plists, "nested",
          encodeBinaryPropertyList(
              Dict{{"a", Arr{1, Arr{2, Arr{3}}, Dict{{"b", Dict{}}}}}, {"c", Arr{}}}));
    // A keyed archive is itself a binary property list, so the bytes of full-note serve here too.
    write(plists, "keyed-archive", KeyedArchiver::archivedData(*full));
    // Canvas objects: a handwriting object with strokes, a picture, a stroke list.
    const auto models = root / "fuzz_drawing_models";
    auto stroke = std::make_shared<StrokeModel>();
    stroke->strokePoints = {{1, 2}, {3.5, 4}, {10, -2}};
    stroke->pressures = std::vector<double>{0.5, 0.25, 1};
    stroke->penColor = 9;
    stroke->penSize = 3;
    auto ink = ScreenWindowDrawingModel::drawingModelFromFirstPoint(
        {0, 0}, {100, 50}, DrawingObjectType::Handwriting, {}, false, 0);
    ink->strokeModels = {stroke, stroke->copyStrokeModel()};
    write(models, "handwriting", KeyedArchiver::archivedData(*ink));
    QImage picture(4, 3, QImage::Format_ARGB32_Premultiplied);
    // A QImage made from a size starts with undefined pixels; without the fill the seeds could
    // differ from run to run.
    picture.fill(Qt::red);
    auto pic = ScreenWindowDrawingModel::drawingModelFromFirstPoint(
        {5, 5}, {20, 30}, DrawingObjectType::Image, picture, true, 1);
    write(models, "picture", KeyedArchiver::archivedData(*pic));
    // One object stands in this list twice, while the handwriting seed takes its second stroke
    // from copyStrokeModel().
    write(models, "strokes",
          KeyedArchiver::archivedData(EncodeItem::List{stroke.get(), stroke.get()}));

    // Dropped notes: a picture note, a note with strokes and a video note.
    const auto payloads = root / "fuzz_note_payload";
    VXCustomDragModel pictureNote;
    pictureNote.imageData = pngRepresentation(picture);
    pictureNote.xPositionRatio = 0.5;
    pictureNote.yPositionRatio = 0.25;
    write(payloads, "picture-note", pictureNote.archivedData());
    VXCustomDragModel inkNote = pictureNote;
    inkNote.strokePointData =
        VXCustomDragModel::strokePointDataForStrokeModels({stroke, stroke->copyStrokeModel()});
    write(payloads, "ink-note", inkNote.archivedData());
    // Copied from pictureNote, not inkNote, so it has the picture and position but is given no
    // strokes.
    VXCustomDragModel videoNote = pictureNote;
    videoNote.movieFolderPath = "file:///home/user/.local/share/ScribbixDocuments/note-1";
    write(payloads, "video-note", videoNote.archivedData());

    // Images: a plain PNG and one that carries a description.
    const auto images = root / "fuzz_image_metadata";
    Bytes png = pngRepresentation(picture);
    write(images, "plain.png", png);
    // When no description can be added, described.png is not written and the run goes on.
    if (auto described =
            getAppendedDataForImageData(png, "{\"Tag\":\"stickynote\",\"StrokeList\":[]}"))
        write(images, "described.png", *described);

    // Texts: base64 in both alphabets and a broken UTF-8 stream.
    const auto texts = root / "fuzz_text_decoders";
    auto bytesOf = [](std::string_view t) { return Bytes(t.begin(), t.end()); };
    // This text and the next differ only where the alphabets do: + and / against - and _. Twenty
    // characters are a multiple of four, so neither needs padding.
    write(texts, "standard", bytesOf("aGVsbG8gd29ybGQ+Pz8/"));
    write(texts, "web-safe", bytesOf("aGVsbG8gd29ybGQ-Pz8_"));
    write(texts, "broken-utf8",
          Bytes{0x61, 0xE2, 0x41, 0xF0, 0x9F, 0x98, 0x80, 0xC0, 0xAF, 0xED, 0xA0, 0x80});

    // Stroke JSON: a plain list, one with keys to step over at every level,
    // and one that stops at a point whose coordinate is not a number.
    const auto strokeJson = root / "fuzz_stroke_json";
    write(strokeJson, "plain",
          bytesOf(R"({"StrokeList":[{"Points":[{"X":1.5,"Y":-2},{"X":3e2,"Y":4}]},)"
                  R"({"Points":[]}]})"));
    // The StrokeList inside Meta and the X inside P sit at the wrong level and must not be taken
    // for the real ones. In a raw string the escapes in Tail reach the file as backslashes.
    write(strokeJson, "skipped-keys",
          bytesOf(R"({"V":1,"Meta":{"StrokeList":[[]]},"StrokeList":[{"Color":"red",)"
                  R"("Points":[{"X":1,"Y":2,"P":[0.5,{"X":null}]}],"Tags":[true,false]}],)"
                  R"("Tail":"\u00e9\n"})"));
    // The first point is well formed, so a reader has already taken one when it meets X as a
    // string.
    write(strokeJson, "bad-point",
          bytesOf(R"({"StrokeList":[{"Points":[{"X":1,"Y":2},{"X":"1","Y":2}]}]})"));
    return 0;
}
