// The note record and its archive: the keys and reading rules, a round trip
// of every kind, and the copy that a note keeps.

#include "app/notes/SXDragItemWindowModel/SXDragItemWindowModel.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/canvas/SXImageCacheController/SXImageCacheController.h"
#include "app/foundation/Extension/Image+Exif.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

// Encodes through an in-memory buffer, so no file is needed. PNG keeps pixels exactly, which lets
// a test store an image this way and still compare colours after decoding.
Bytes png(const QImage& image) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(data.begin(), data.end());
}

// The tests convert decoded images to ARGB32 before comparing them with one of these, because a
// PNG reader may choose another pixel format and QImage equality looks at the format as well as
// the pixels.
QImage solid(QColor colour, int w = 8, int h = 6) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Each call makes a new model, so a test can tell sharing from copying by comparing pointers. The
// pen values are fixed and only the points vary.
std::shared_ptr<StrokeModel> stroke(std::vector<Point> points) {
    auto s = std::make_shared<StrokeModel>();
    s->strokePoints = std::move(points);
    s->penColor = 3;
    s->penSize = 2.5;
    return s;
}

// The outline is a rectangle 100 wide and 50 high, with its first corner at (10, 10) and its
// second at (110, 10). The copy test moves corner 0 and the screen-fitting test reads corner 1, so
// changing the order or the numbers here changes what those tests expect.
std::shared_ptr<ScreenWindowDrawingModel> picture(const QImage& image) {
    auto model = std::make_shared<ScreenWindowDrawingModel>();
    model->drawingObjectType = DrawingObjectType::Image;
    model->edgePoints = {{10, 10}, {110, 10}, {110, 60}, {10, 60}};
    model->contentImage = image;
    return model;
}

// A record as older or foreign writers stored it: only the members given,
// under the record's class name, possibly with a member of a class that no
// note may hold.
struct RawRecord final : Archivable {
    // An unset optional leaves its key out of the archive altogether. That differs from storing 0,
    // and the reading rules are tested for both.
    std::optional<int64_t> boardType, postItNoteType, serialNumber;
    std::optional<double> screenWidth;
    std::optional<Bytes> cover;
    // Borrowed, not owned: the object must stay alive until the record has been archived.
    const Archivable* stranger = nullptr;
    // The reader picks a class by this name, so it takes the raw record for a real note record and
    // applies its own reading rules to it.
    std::string archiveClassName() const override { return "SXDragItemWindowModel"; }
    void encodeWithCoder(KeyedArchiver& coder) const override {
        if (boardType) coder.encodeInt64(*boardType, "boardType");
        if (serialNumber) coder.encodeInt64(*serialNumber, "serialNumber");
        if (postItNoteType) coder.encodeInt64(*postItNoteType, "postItNoteType");
        if (screenWidth) coder.encodeDouble(*screenWidth, "screenWidth");
        if (cover) coder.encodeData(*cover, "coverImageData");
        // The object goes under a key that a real note uses for its pictures, so the reader meets
        // the foreign class in a place where it does look.
        if (stranger) coder.encodeObject(stranger, "drawingModels");
    }
};

// Stands for a class that a foreign archive could plausibly contain but that a note does not
// accept. Its one entry only gives it some content.
struct Dictionary final : Archivable {
    std::string archiveClassName() const override { return "NSDictionary"; }
    void encodeWithCoder(KeyedArchiver& coder) const override { coder.encodeString("v", "k"); }
};

class NoteArchiveTest : public ::testing::Test {
protected:
    // The picture cache is one shared object, so each test points it at a fresh directory;
    // otherwise pictures parked by one test could be found by the next. The assertion comes first
    // because the path means nothing if the directory could not be made.
    void SetUp() override {
        ASSERT_TRUE(cacheDir.isValid());
        SXImageCacheController::resetSharedForTesting(cacheDir.filePath("cache").toStdString());
    }
    // Removes the directory and the cache files in it when the fixture is destroyed.
    QTemporaryDir cacheDir;
};

// Looks at the archive without decoding the note: the record's class name is bound to a small
// factory that only asks which keys are present. The empty pass shows what is written regardless,
// the full pass what is added.
TEST_F(NoteArchiveTest, EveryKeyIsWrittenEachTime) {
    // Even an empty record writes its data, title and numbers; the arrays
    // and the title's serial only when they hold something.
    for (bool full : {false, true}) {
        SCOPED_TRACE(full);
        auto record = SXDragItemWindowModel::dragItemWindowModelWithStrokeModels(
            full ? StrokeModelList{stroke({{1, 2}})} : StrokeModelList{},
            full ? DrawingModelList{picture(solid(Qt::red))} : DrawingModelList{}, "", {}, 0, 0, 0);
        // The factory function takes no serial number, so it is set afterwards. Zero means that
        // there is none, and its key is then expected to be missing.
        record->serialNumber = full ? 12 : 0;
        std::set<std::string> present;
        const std::vector<std::string> keys = {"strokeModels",   "drawingModels", "serialNumber",
                                               "coverImageData", "displayTitle",  "screenWidth",
                                               "screenHeight",   "boardType",     "postItNoteType"};
        std::vector<ArchiveClass> allowed = ScreenWindowDrawingModel::archiveClasses();
        // The lambda writes into the local set through a reference, which is sound because
        // unarchiving runs it before the set goes out of scope. It hands back a blank record
        // merely to satisfy the reader.
        allowed.push_back({"SXDragItemWindowModel", [&](KeyedUnarchiver& coder) {
                               for (const auto& key : keys)
                                   if (coder.containsValue(key)) present.insert(key);
                               return std::make_shared<SXDragItemWindowModel>();
                           }});
        Error error;
        ASSERT_TRUE(KeyedUnarchiver::unarchive<SXDragItemWindowModel>(record->archivedData(),
                                                                      allowed, &error))
            << error.failureReason();
        // Depends on the order of the key list: the first three entries are the conditional ones,
        // and the six from index 3 on must be there in both passes. A new key that is written
        // unconditionally belongs after the third place.
        std::set<std::string> expected(keys.begin() + 3, keys.end());
        if (full) expected.insert({"strokeModels", "drawingModels", "serialNumber"});
        EXPECT_EQ(present, expected);
    }
}

// One row of the reading table: what is stored, where an empty optional means no key at all, and
// what the record must then hold.
struct ReadingCase {
    const char* name;
    std::optional<int64_t> boardType, postItNoteType;
    std::optional<double> screenWidth;
    PostItNoteType expectedType;
    double expectedWidth;
    // The defaults let the rows about kinds and widths stop after the expected width. Such rows
    // store no serial and expect 0.
    std::optional<int64_t> serialNumber = {};
    uint64_t expectedSerial = 0;
};

// A fixture of its own is needed because parameterised tests cannot share a suite with plain ones.
// Deriving from the other fixture keeps its cache set-up.
class NoteArchiveReadingTest : public NoteArchiveTest,
                               public ::testing::WithParamInterface<ReadingCase> {};

// Writes the row through the raw record, so that values the current class might not write itself
// can still be stored, then reads it back by the normal entry point.
TEST_P(NoteArchiveReadingTest, ReadsByTheRules) {
    const ReadingCase& c = GetParam();
    RawRecord raw;
    raw.boardType = c.boardType;
    raw.postItNoteType = c.postItNoteType;
    raw.screenWidth = c.screenWidth;
    raw.serialNumber = c.serialNumber;
    // A cover is always supplied, so that the replacement for a missing cover, which has its own
    // test, plays no part here.
    raw.cover = png(solid(Qt::blue));
    Error error;
    auto record = SXDragItemWindowModel::dragItemWindowModelWithData(
        KeyedArchiver::archivedData(raw), &error);
    ASSERT_TRUE(record) << error.failureReason();
    EXPECT_EQ(record->postItNoteType, c.expectedType);
    EXPECT_EQ(record->screenWidth, c.expectedWidth);
    // The older number is kept as stored even when the kind is derived from it: a stored 2 gives
    // kind 1, and the record still says 2 here.
    EXPECT_EQ(record->boardType, uint64_t(c.boardType.value_or(0)));
    EXPECT_EQ(record->serialNumber, c.expectedSerial);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, NoteArchiveReadingTest,
    ::testing::Values(ReadingCase{"nothing_stored_reads_zero", {}, {}, {}, 0, 0},
                      ReadingCase{"board_2_is_whiteboard", 2, 0, 1440, 1, 1440},
                      ReadingCase{"board_3_is_blackboard", 3, 0, 1440, 2, 1440},
                      ReadingCase{"board_4_is_discussion", 4, 4, 1440, 3, 1440},
                      ReadingCase{"board_1_keeps_the_kind", 1, 4, 1440, 4, 1440},
                      ReadingCase{"board_5_keeps_the_kind", 5, 2, 1440, 2, 1440},
                      ReadingCase{"unknown_kind_kept", 0, 9, 1440, 9, 1440},
                      ReadingCase{"serial_kept", {}, {}, {}, 0, 0, 7, 7},
                      ReadingCase{"serial_99_kept", {}, {}, {}, 0, 0, 99, 99},
                      ReadingCase{"serial_past_99_numbered_afresh", {}, {}, {}, 0, 0, 100, 0},
                      ReadingCase{"serial_below_1_numbered_afresh", {}, {}, {}, 0, 0, -3, 0},
                      ReadingCase{"width_in_single_precision", 0, 0, 1440.3, 0,
                                  double(float(1440.3))}),
    [](const auto& info) { return std::string(info.param.name); });

// Each case must fail with its own code, not just fail, so that a record refused for the wrong
// reason is noticed. The error is made anew for each case, so no code can carry over from the one
// before.
TEST_F(NoteArchiveTest, RefusesWhatNoNoteHolds) {
    struct Case {
        const char* name;
        RawRecord raw;
        int64_t code;
    };
    // Declared before the cases, which hold only a pointer to it, and therefore alive throughout
    // the loop.
    Dictionary dictionary;
    std::vector<Case> cases(3);
    cases[0] = {"a dictionary", {}, KeyedUnarchiver::kClassNotAllowed};
    cases[0].raw.stranger = &dictionary;
    cases[1] = {"a negative kind", {}, SXDragItemWindowModel::kNegativeNumber};
    cases[1].raw.postItNoteType = -1;
    cases[2] = {"a negative older kind", {}, SXDragItemWindowModel::kNegativeNumber};
    // No kind is stored here, so the refusal has to come from the older board number alone.
    cases[2].raw.boardType = -3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Error error;
        EXPECT_FALSE(SXDragItemWindowModel::dragItemWindowModelWithData(
            KeyedArchiver::archivedData(c.raw), &error));
        EXPECT_EQ(error.code, c.code) << error.failureReason();
    }
    Error error;
    // Starts with the signature of a binary property list but has no valid body, so a check of the
    // first bytes is not enough to refuse it. The test asks only for some error to be reported,
    // not for a particular code.
    const Bytes garbage = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2, 3};
    EXPECT_FALSE(SXDragItemWindowModel::dragItemWindowModelWithData(garbage, &error));
    EXPECT_FALSE(error.domain.empty());
}

// The cover alone is one byte over the limit, so the whole archive exceeds it too. The separate
// error code shows that the size was the reason and not a cover that is no picture.
TEST_F(NoteArchiveTest, ArchiveOverTheSizeCapIsRefusedBeforeDecoding) {
    RawRecord raw;
    raw.cover = Bytes(SXDragItemWindowModel::kArchiveLimits.maxBytes + 1, 0x42);
    Error error;
    EXPECT_FALSE(SXDragItemWindowModel::dragItemWindowModelWithData(
        KeyedArchiver::archivedData(raw), &error));
    EXPECT_EQ(error.code, KeyedUnarchiver::kArchiveTooLarge);
}

// The raw record has no cover key at all. Reading must fill the gap with the named image, and the
// filled cover must then behave like any stored one.
TEST_F(NoteArchiveTest, RecordWithoutCoverGetsTheVideoMark) {
    RawRecord raw;
    raw.postItNoteType = 4;
    auto record =
        SXDragItemWindowModel::dragItemWindowModelWithData(KeyedArchiver::archivedData(raw));
    ASSERT_TRUE(record);
    const QImage cover =
        QImage::fromData(record->coverImageData.data(), int(record->coverImageData.size()), "PNG");
    const QImage mark = imageWithName(SXDragItemWindowModel::kMissingCoverImageName);
    // Without this check a missing resource could go unnoticed, since two null images compare
    // equal.
    ASSERT_FALSE(mark.isNull());
    EXPECT_EQ(cover.convertToFormat(QImage::Format_ARGB32),
              mark.convertToFormat(QImage::Format_ARGB32));
    // Written back with the next save.
    auto again = SXDragItemWindowModel::dragItemWindowModelWithData(record->archivedData());
    ASSERT_TRUE(again);
    // Here the bytes are compared and not the pixels: the second reading must find the stored
    // cover and pass it on unchanged.
    EXPECT_EQ(again->coverImageData, record->coverImageData);
}

// Kind 0 carries two strokes, kinds 1 to 3 a picture, and kind 4 neither, so both arrays are
// tested filled and empty. The sizes 1920 and 1080 fit single precision exactly and can be
// compared without a tolerance.
TEST_F(NoteArchiveTest, EveryKindComesBackAsItWasStored) {
    const QImage photo = solid(Qt::green, 40, 30);
    for (PostItNoteType kind : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(kind);
        const bool board = kind >= 1 && kind <= 3;
        auto record = SXDragItemWindowModel::dragItemWindowModelWithStrokeModels(
            kind == 0 ? StrokeModelList{stroke({{1, 2}, {3.5, 4}}), stroke({{-5, 6}})}
                      : StrokeModelList{},
            board ? DrawingModelList{picture(photo)} : DrawingModelList{},
            localizedTitleForPostItNoteType(kind), png(solid(Qt::yellow)), 1920, 1080, kind);
        Error error;
        auto back =
            SXDragItemWindowModel::dragItemWindowModelWithData(record->archivedData(), &error);
        ASSERT_TRUE(back) << error.failureReason();
        EXPECT_EQ(back->postItNoteType, kind);
        // New records leave the older board number at 0. A value of 2 to 4 here would replace the
        // kind at the next reading.
        EXPECT_EQ(back->boardType, 0u);
        EXPECT_EQ(back->displayTitle, record->displayTitle);
        EXPECT_EQ(back->coverImageData, record->coverImageData);
        EXPECT_EQ(back->screenWidth, 1920);
        EXPECT_EQ(back->screenHeight, 1080);
        EXPECT_EQ(back->isBoardNote(), board);
        // Stops the test before the loop could index past the end of the shorter list.
        ASSERT_EQ(back->strokeModels.size(), record->strokeModels.size());
        for (size_t i = 0; i < back->strokeModels.size(); ++i) {
            // The identifier has to survive as well as the points, because a stroke that came back
            // under a new one would no longer count as the same stroke.
            EXPECT_EQ(back->strokeModels[i]->guid, record->strokeModels[i]->guid);
            EXPECT_EQ(back->strokeModels[i]->strokePoints, record->strokeModels[i]->strokePoints);
        }
        ASSERT_EQ(back->drawingModels.size(), record->drawingModels.size());
        if (board) {
            EXPECT_EQ(back->drawingModels[0]->edgePoints, record->drawingModels[0]->edgePoints);
            EXPECT_EQ(back->drawingModels[0]->contentImage.convertToFormat(QImage::Format_ARGB32),
                      photo);
        }
    }
}

// Titles can be edited and are localised, so they say nothing reliable about the kind. The cases
// cross the two: a video note with an ordinary title, and other notes that carry the video title,
// once with a number after it.
TEST_F(NoteArchiveTest, VideoNoteIsKnownByItsKindNotItsTitle) {
    struct Case {
        PostItNoteType kind;
        std::string title;
        bool video;
    };
    const std::string videoTitle = localizedTitleForPostItNoteType(kPostItNoteTypeVideo);
    for (const Case& c : {Case{kPostItNoteTypeVideo, "Notes 3", true},
                          Case{kPostItNoteTypePostIt, videoTitle, false},
                          Case{kPostItNoteTypeDiscuss, videoTitle + " 2", false}}) {
        auto record = SXDragItemWindowModel::dragItemWindowModelWithStrokeModels({}, {}, c.title,
                                                                                 {}, 0, 0, c.kind);
        EXPECT_EQ(record->isVideoNote(), c.video) << c.title;
    }
}

// Kinds 5 and 1000 are not known and fall back to the title of kind 0, so a note with an unknown
// kind still has a usable title.
TEST_F(NoteArchiveTest, TitlesOfTheKinds) {
    const std::vector<std::pair<PostItNoteType, std::string>> table = {
        {0, "MLS_PostItNotes"},          {1, "MLS_WhiteBoard"},    {2, "MLS_BlackBoard"},
        {3, "MLS_WhiteBoardForDiscuss"}, {4, "MLS_MultipleVideo"}, {5, "MLS_PostItNotes"},
        {1000, "MLS_PostItNotes"}};
    for (const auto& [kind, key] : table) EXPECT_EQ(titleKeyForPostItNoteType(kind), key) << kind;
}

// Two kinds of ownership are fixed here. The factory keeps the very pointers it is given, so a
// caller's later edits show in the record; a copy has strokes and pictures of its own.
TEST_F(NoteArchiveTest, CopyIsIndependentButTheFactoryShares) {
    auto shared = stroke({{1, 1}});
    auto board = picture(solid(Qt::red));
    auto record = SXDragItemWindowModel::dragItemWindowModelWithStrokeModels({shared}, {board}, "t",
                                                                             {1, 2, 3}, 100, 50, 1);
    EXPECT_EQ(record->strokeModels[0], shared);
    EXPECT_EQ(record->drawingModels[0], board);

    auto copy = record->copy();
    // The edits reach through the copy's pointers. A copy that duplicated only the lists would
    // change the originals too, and the checks on them below would fail.
    copy->strokeModels[0]->strokePoints[0] = {9, 9};
    copy->drawingModels[0]->edgePoints[0] = {9, 9};
    copy->coverImageData.push_back(4);
    EXPECT_EQ(shared->strokePoints[0], (Point{1, 1}));
    EXPECT_EQ(board->edgePoints[0], (Point{10, 10}));
    EXPECT_EQ(record->coverImageData.size(), 3u);
    // The copy keeps the identifiers, so its strokes are still recognised as the same ones
    // although they are separate objects.
    EXPECT_EQ(copy->strokeModels[0]->guid, shared->guid);
    EXPECT_EQ(copy->screenWidth, 100);
    EXPECT_EQ(copy->postItNoteType, 1u);
}

// Scaling multiplies the outline by new size over stored size. From 1000 by 500 to 2000 by 1000
// the factor is 2, and x moves from 110 to 220. If just one side differs nothing moves and no
// warning is given; if a side is zero nothing moves but a warning is.
TEST_F(NoteArchiveTest, BoardFitsTheScreenOnlyWhenBothSidesDifferAndAreKnown) {
    struct Case {
        const char* name;
        double storedWidth, storedHeight;
        Rect frame;
        double expectedRightX;  // of the outline's point at x 110
        bool warned;
    };
    const Case cases[] = {
        {"both sides differ", 1000, 500, Rect(0, 0, 2000, 1000), 220, false},
        {"same width", 1000, 500, Rect(0, 0, 1000, 1000), 110, false},
        {"same height", 1000, 500, Rect(0, 0, 2000, 500), 110, false},
        {"stored width zero", 0, 500, Rect(0, 0, 2000, 1000), 110, true},
        {"stored height zero", 1000, 0, Rect(0, 0, 2000, 1000), 110, true},
        {"empty frame", 1000, 500, Rect(0, 0, 0, 0), 110, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = SXDragItemWindowModel::dragItemWindowModelWithStrokeModels(
            {}, {picture(solid(Qt::red))}, "", {}, c.storedWidth, c.storedHeight, 3);
        // Made afresh for each case, so a warning from an earlier row cannot satisfy a later one.
        test::WarningCapture warnings;
        record->scaleDataFromScreenFrame(c.frame);
        const Point right = record->drawingModels[0]->edgePoints[1];
        EXPECT_EQ(right.x, c.expectedRightX);
        // Guards the rows with a zero height, where a division would leave an infinite or
        // undefined coordinate in the outline.
        EXPECT_TRUE(std::isfinite(right.y));
        EXPECT_EQ(warnings.contains("not fitted"), c.warned);
        // Fitting changes the pictures but leaves the stored width in the record as it was.
        EXPECT_EQ(record->screenWidth, c.storedWidth);
    }
}

// The picture moves rather than being duplicated: after parking, the model's image is null and the
// cache holds it under the model's identifier. Restoring looks it up by that identifier, so it
// must not change in between.
TEST_F(NoteArchiveTest, PicturesParkInTheCacheAndComeBack) {
    auto record = SXDragItemWindowModel::dragItemWindowModelWithStrokeModels(
        {}, {picture(solid(Qt::red))}, "", {}, 0, 0, 3);
    const std::string guid = record->drawingModels[0]->guid;
    record->imageToCache();
    EXPECT_TRUE(record->drawingModels[0]->contentImage.isNull());
    EXPECT_FALSE(SXImageCacheController::shareImageCacheController().imageWithGuid(guid).isNull());
    record->restoreImage();
    EXPECT_EQ(record->drawingModels[0]->contentImage.convertToFormat(QImage::Format_ARGB32),
              solid(Qt::red));
}

}  // namespace
}  // namespace sx
