// The payload of a post-it note dropped on a board: its encoding, and every
// way an untrusted payload is refused (archive, grab point, picture, strokes
// and the note's folder).

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <cmath>
#include <filesystem>
#include <limits>

#include "app/canvas/VXCustomDragModel.h"
#include "app/foundation/Extension/Image+Exif.h"

namespace sx::test {
namespace {

// The pen size is a plain finite 1, so a stroke made here is refused only for its points, unless
// the test changes the width afterwards.
std::shared_ptr<StrokeModel> strokeOf(std::vector<Point> points, uint64_t color = 5) {
    auto s = std::make_shared<StrokeModel>();
    s->strokePoints = std::move(points);
    s->penColor = color;
    s->penSize = 1;
    return s;
}

// The sides differ, so a swapped width and height would show in the size check of the round trip.
QImage smallPicture() {
    QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(250, 220, 90));
    return image;
}

// An empty list leaves the stroke data with no bytes at all, not an archive of an empty list. The
// two ratios differ, so that swapping them shows, and both are exact in binary, so they can be
// compared with EXPECT_EQ.
VXCustomDragModel noteWith(const StrokeModelList& strokes) {
    VXCustomDragModel note;
    note.imageData = pngRepresentation(smallPicture());
    note.strokePointData =
        strokes.empty() ? Bytes() : VXCustomDragModel::strokePointDataForStrokeModels(strokes);
    note.xPositionRatio = 0.25;
    note.yPositionRatio = 0.75;
    return note;
}

// The CRC-32 that PNG chunks carry, worked out bit by bit: it starts from all ones and is inverted
// at the end.
uint32_t crc32Of(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // The subtraction makes a mask: all ones when the lowest bit is set, zero otherwise, so
        // the polynomial is applied only for a set bit.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG signature and a well-formed header chunk claiming the size, and no
// pixel data after it.
Bytes pngHeaderOnly(uint32_t width, uint32_t height) {
    // Eight signature bytes, then the chunk's length, 13, in four bytes, then its type. The type
    // therefore starts at offset 12.
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    auto put32 = [&](uint32_t v) {
        // PNG numbers have the highest byte first: 8000 is written as 00 00 1F 40.
        for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(v >> shift));
    };
    put32(width);
    put32(height);
    for (uint8_t v : {8, 6, 0, 0, 0}) b.push_back(v);  // depth, RGBA, methods
    // A chunk's checksum leaves out its length: 4 type bytes and 13 field bytes make the 17 from
    // offset 12.
    put32(crc32Of(b.data() + 12, 17));                 // over the type and the fields
    // An empty data chunk: the header is complete, the pixels are not there.
    const size_t idat = b.size();
    for (char v : {'\0', '\0', '\0', '\0', 'I', 'D', 'A', 'T'}) b.push_back(uint8_t(v));
    // Skips the four length bytes; with no data in the chunk, only the type's four bytes are
    // summed.
    put32(crc32Of(b.data() + idat + 4, 4));
    return b;
}

// The payload is read in two stages: customDragModelWithData() restores the members with the
// strokes still as bytes, and strokeDataToStrokeModels() decodes those. Each stage is asserted
// before its result is used.
TEST(NotePayload, RoundTripsEveryMember) {
    VXCustomDragModel note = noteWith({strokeOf({{0, 0}, {42000, 29600}}), strokeOf({{5, 6}})});
    note.movieFolderPath = "/somewhere/note";
    Error error;
    auto read = VXCustomDragModel::customDragModelWithData(note.archivedData(), &error);
    ASSERT_TRUE(read) << error.failureReason();
    EXPECT_EQ(read->imageData, note.imageData);
    EXPECT_EQ(read->xPositionRatio, 0.25);
    EXPECT_EQ(read->yPositionRatio, 0.75);
    EXPECT_EQ(read->movieFolderPath, "/somewhere/note");
    const auto strokes = read->strokeDataToStrokeModels(&error);
    ASSERT_TRUE(strokes) << error.failureReason();
    ASSERT_EQ(strokes->size(), 2u);
    EXPECT_EQ((*strokes)[0]->strokePoints, (std::vector<Point>{{0, 0}, {42000, 29600}}));
    EXPECT_EQ((*strokes)[1]->penColor, 5u);
    EXPECT_EQ(read->image().size(), QSize(40, 30));

    // No strokes is an empty list, not a failure: the note becomes a picture.
    const auto none = noteWith({}).strokeDataToStrokeModels(&error);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST(NotePayload, RefusesPayloadsThatAreNotNotesOrHaveNoGrabPoint) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    VXCustomDragModel badRatio = noteWith({});
    // Only the vertical ratio is spoiled, so one bad half of the grab point must be enough for a
    // refusal.
    badRatio.yPositionRatio = nan;
    VXCustomDragModel hugeImage;
    // One byte over the cap, the smallest size that exceeds it. The zeros are no picture either,
    // but the reason expected below comes from reading the payload, before image() is called.
    hugeImage.imageData.assign(VXCustomDragModel::kMaxImageBytes + 1, 0);
    VXCustomDragModel hugeStrokes;
    hugeStrokes.strokePointData.assign(VXCustomDragModel::kMaxStrokeDataBytes + 1, 0);
    const struct {
        const char* name;
        Bytes bytes;
        std::string reason;
    } cases[] = {
        {"not an archive", Bytes{'n', 'o', 't', 'e'}, ""},
        {"another class at the root", KeyedArchiver::archivedData(*strokeOf({{1, 2}})), "class"},
        {"a grab point that is not a number", badRatio.archivedData(), "grab point"},
        {"a picture over the cap", hugeImage.archivedData(), "picture"},
        {"strokes over the cap", hugeStrokes.archivedData(), "strokes"},
    };
    // An empty expected reason is found in every string, so the first case asks only that some
    // reason is given; the others must name the part that was refused.
    for (const auto& c : cases) {
        Error error;
        EXPECT_FALSE(VXCustomDragModel::customDragModelWithData(c.bytes, &error)) << c.name;
        EXPECT_FALSE(error.failureReason().empty()) << c.name;
        EXPECT_NE(error.failureReason().find(c.reason), std::string::npos)
            << c.name << ": " << error.failureReason();
    }
}

TEST(NotePayload, RefusesStrokesThatNoNoteHas) {
    const double inf = std::numeric_limits<double>::infinity();
    // Each point is an ordinary one, so the count alone, one over the cap, is what gets this
    // stroke refused.
    std::vector<Point> tooMany(VXCustomDragModel::kMaxStrokePoints + 1, Point{1, 1});
    // The point is valid and only the width is replaced, so the refusal can't come from the
    // coordinates.
    auto wideStroke = strokeOf({{1, 1}});
    wideStroke->penSize = std::nan("");
    const struct {
        const char* name;
        StrokeModelList strokes;
    } cases[] = {
        {"a coordinate far off the board", {strokeOf({{0, 0}, {2e6, 10}})}},
        {"a huge negative coordinate", {strokeOf({{0, -3e7}})}},
        {"an infinite coordinate", {strokeOf({{inf, 10}})}},
        {"a width that is not a number", {wideStroke}},
        {"too many points", {strokeOf(tooMany)}},
    };
    // These strokes archive normally, and it is their values that are refused. That is why the
    // code is kStrokesRefused, and not the kBadArchive expected below for a list of something
    // else.
    for (const auto& c : cases) {
        const VXCustomDragModel note = noteWith(c.strokes);
        Error error;
        EXPECT_FALSE(note.strokeDataToStrokeModels(&error)) << c.name;
        EXPECT_EQ(error.code, VXCustomDragModel::kStrokesRefused)
            << c.name << ": " << error.failureReason();
    }

    VXCustomDragModel other = noteWith({});
    // A well-formed archive of a list, but its element is a string where a stroke is expected.
    other.strokePointData =
        KeyedArchiver::archivedData(EncodeItem::List{EncodeItem(std::string("not a stroke"))});
    Error error;
    EXPECT_FALSE(other.strokeDataToStrokeModels(&error));
    EXPECT_EQ(error.code, VXCustomDragModel::kBadArchive);

    // A stroke list archived with an object class outside the allow-list.
    VXCustomDragModel nested = noteWith({});
    // The archive is built before the assignment, so the note stored inside still has empty stroke
    // data and does not contain itself.
    nested.strokePointData = KeyedArchiver::archivedData(
        EncodeItem::List{EncodeItem(static_cast<const Archivable*>(&nested))});
    EXPECT_FALSE(nested.strokeDataToStrokeModels(&error));
    // The reason must name the class that was found, which also tells this failure from the string
    // case above, whose error object is reused.
    EXPECT_NE(error.failureReason().find("VXCustomDragModel"), std::string::npos)
        << error.failureReason();
}

// image() reports each refusal with a null picture, one shared error code and a reason text.
TEST(NotePayload, RefusesPicturesBeforeDecodingThem) {
    const Bytes png = pngRepresentation(smallPicture());
    const struct {
        const char* name;
        Bytes data;
        std::string reason;
    } cases[] = {
        {"no data", {}, "not PNG"},
        {"another format", jpegRepresentationWithCompressQuality(smallPicture(), 0.8), "not PNG"},
        // Only the header is there: a size over the cap is refused from it.
        {"too wide", pngHeaderOnly(VXCustomDragModel::kMaxImageSide + 1, 10), "larger than"},
        {"too many pixels", pngHeaderOnly(8000, 8000), "larger than"},
        {"no size", pngHeaderOnly(0, 10), "no size"},
        {"cut short", Bytes(png.begin(), png.begin() + std::ptrdiff_t(png.size() / 2)),
         "does not decode"},
    };
    // The code is the same for each case, so only the reason shows which check refused. A
    // header-only picture has no pixels to decode and would fail anyway; "larger than" proves that
    // its claimed size was what stopped it.
    for (const auto& c : cases) {
        VXCustomDragModel note;
        note.imageData = c.data;
        Error error;
        EXPECT_TRUE(note.image(&error).isNull()) << c.name;
        EXPECT_EQ(error.code, VXCustomDragModel::kImageRefused) << c.name;
        EXPECT_NE(error.failureReason().find(c.reason), std::string::npos)
            << c.name << ": " << error.failureReason();
    }
}

// Builds a working folder with a note's folder, a deeper one, a plain file and a link, beside a
// folder that lies outside. An accepted path comes back in its resolved form, whichever way it was
// given.
TEST(NotePayload, AMovieFolderCountsOnlyRightInsideTheWorkingFolder) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString working = root.filePath("ScribbixDocuments");
    ASSERT_TRUE(QDir().mkpath(working + "/note1/inner"));
    ASSERT_TRUE(QDir().mkpath(root.filePath("elsewhere")));
    // The link's target exists, so the link is refused for where it leads and not because it is
    // broken.
    ASSERT_TRUE(QFile::link(root.filePath("elsewhere"), working + "/link"));
    QFile plain(working + "/plain.txt");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // canonicalPath() gives an empty string for a path that doesn't exist, so the folder has to be
    // made first; an empty value here would mean "refused" in the table. Resolving also covers a
    // temporary folder that is itself reached through a link.
    const std::string note1 = QDir(working + "/note1").canonicalPath().toStdString();

    const struct {
        const char* name;
        QString given;
        std::string want;  // empty: refused
    } cases[] = {
        {"a note's folder", working + "/note1", note1},
        {"the same as a file URL", QUrl::fromLocalFile(working + "/note1").toString(), note1},
        {"a way round that ends inside", working + "/note1/../note1", note1},
        {"a folder deeper down", working + "/note1/inner", ""},
        {"the working folder itself", working, ""},
        {"a folder elsewhere", root.filePath("elsewhere"), ""},
        {"a link out of the working folder", working + "/link", ""},
        {"a way out", working + "/../elsewhere", ""},
        {"a file", working + "/plain.txt", ""},
        {"nothing there", working + "/gone", ""},
    };
    for (const auto& c : cases) {
        VXCustomDragModel note;
        note.movieFolderPath = c.given.toStdString();
        Error error;
        EXPECT_EQ(note.validMovieFolderPath(working.toStdString(), &error), c.want) << c.name;
        // A refusal must fill in the error's domain and an accepted folder must leave it empty.
        // For "a file" the wanted path is empty, so both sides are false.
        EXPECT_EQ(error.domain.empty(), !c.want.empty()) << c.name << ": refusals are reported";
    }
    // With no path set the result is empty, as for a refusal, and only the untouched error tells
    // the two apart.
    VXCustomDragModel none;
    Error error;
    EXPECT_EQ(none.validMovieFolderPath(working.toStdString(), &error), "");
    EXPECT_TRUE(error.domain.empty()) << "no folder given is no refusal";
}

TEST(NotePayload, AFolderHoldsAMovieWhenAVisibleEntryIsNamedLikeOne) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Makes the folder and, if an entry is named, an empty file in it. With zero bytes in every
    // file, only the name can decide the answer. An empty entry name leaves the folder empty.
    auto folderWith = [&](const QString& name, const QString& entry) {
        const QString folder = root.filePath(name);
        QDir().mkpath(folder);
        if (!entry.isEmpty()) {
            QFile f(folder + "/" + entry);
            f.open(QIODevice::WriteOnly);
        }
        return folder;
    };
    // The folders are created while this table is being filled, so they exist before the loop
    // runs. The one called "none" is never made.
    const struct {
        const char* name;
        std::string folder;
        bool movie;
    } cases[] = {
        {"an MPEG-4 movie", folderWith("a", "record.mp4").toStdString(), true},
        {"a QuickTime movie", folderWith("b", "clip.mov").toStdString(), true},
        {"as a file URL", QUrl::fromLocalFile(folderWith("c", "clip.mov")).toString().toStdString(),
         true},
        {"a hidden movie only", folderWith("d", ".old.mov").toStdString(), false},
        {"a picture only", folderWith("e", "cover.png").toStdString(), false},
        {"an empty folder", folderWith("f", "").toStdString(), false},
        {"no folder", root.filePath("none").toStdString(), false},
        {"no text", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VXCustomDragModel::hasMovieInFolder(c.folder), c.movie) << c.name;
}

}  // namespace
}  // namespace sx::test
