// The drag views offscreen: names of written pictures, what a drag carries
// and answers per type, the note payload through the drag's data, and what
// a dropping view takes or refuses.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/canvas/VXCustomDragModel.h"
#include "app/foundation/Extension/Image+Exif.h"
#include "app/notes/VXDragAndDrop/SXDraggingImageView.h"
#include "app/notes/VXDragAndDrop/VXDraggingImageView.h"
#include "app/notes/VXDragAndDrop/VXDraggingItemModel.h"
#include "app/notes/VXDragAndDrop/VXDroppingView.h"
#include "tests/support/WarningCapture.h"

namespace sx::test {
namespace {

namespace fs = std::filesystem;

// The fill is needed because a new QImage has uninitialized pixels, which would make picture
// comparisons random.
QImage swatch(QSize size, QColor color) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// This QByteArray constructor copies the bytes, so the result may outlive the vector it came from.
QByteArray qbytes(const Bytes& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

// A short write counts as a failure, so a test doesn't go on with a truncated file.
bool writeFile(const fs::path& path, const QByteArray& bytes) {
    QFile f(QString::fromStdString(path.string()));
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// An unreadable file and an empty one both give an empty array. Compare the result with non-empty
// contents if a missing file has to fail the test.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A set, because a directory lists its entries in no fixed order. Subfolders are named but not
// entered, and no file is opened, so a FIFO in the folder does no harm.
std::set<std::string> entriesOf(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// Gives each test a temporary folder of its own, which QTemporaryDir deletes with the fixture.
// Names taken by one case therefore don't affect the next.
class DragFolder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    fs::path root() const { return dir.path().toStdString(); }
    QTemporaryDir dir;
};

// ---------------------------------------------------------------- names

struct NameCase {
    const char* what;
    std::vector<std::string> existing;  // "name" a file, "name/" a folder, "name@" a dangling link
    std::string folder;                 // below the test's folder
    std::string name;
    std::string expected;  // empty: refused
    bool asURL = false;
};

class UniqueNames : public DragFolder, public ::testing::WithParamInterface<NameCase> {};

TEST_P(UniqueNames, TakeTheFirstFreeName) {
    const NameCase& c = GetParam();
    const fs::path folder = root() / c.folder;
    fs::create_directories(folder);
    // The last character of an entry chooses what is created and is cut off before the name is
    // used: "a.png/" becomes a folder called "a.png".
    for (const std::string& e : c.existing) {
        if (e.ends_with('/')) {
            fs::create_directories(folder / e.substr(0, e.size() - 1));
        } else if (e.ends_with('@')) {
            // The target doesn't exist, so a check that follows links would report the name as
            // free. The link still occupies it, and the expected answer is "a(1).png".
            fs::create_symlink(root() / "nowhere", folder / e.substr(0, e.size() - 1));
        } else {
            ASSERT_TRUE(writeFile(folder / e, "x"));
        }
    }
    // The folder may arrive as a path or as a file URL, and both must lead to the same directory.
    // The case with a space in the folder name uses the URL form.
    const std::string folderText =
        c.asURL
            ? QUrl::fromLocalFile(QString::fromStdString(folder.string())).toString().toStdString()
            : folder.string();
    // The result is a bare file name without the folder, and an empty string means the name was
    // refused.
    EXPECT_EQ(VXDraggingImageView::uniqueFileNameInFolder(folderText, c.name), c.expected);
}

// The number goes before the last dot of the name, so "a.tar.gz" becomes "a.tar(1).gz", while
// ".png" counts as a name without an extension and becomes ".png(1)". The lowest free number is
// taken: with "a.png" and "a(2).png" present, the answer is "a(1).png". Names that contain a path,
// are ".." or are empty are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, UniqueNames,
    ::testing::Values(
        NameCase{"free", {}, "", "a.png", "a.png"},
        NameCase{"taken once", {"a.png"}, "", "a.png", "a(1).png"},
        NameCase{"taken twice", {"a.png", "a(1).png"}, "", "a.png", "a(2).png"},
        NameCase{"gap is reused", {"a.png", "a(2).png"}, "", "a.png", "a(1).png"},
        NameCase{"no extension", {"notes"}, "", "notes", "notes(1)"},
        NameCase{"last dot only", {"a.tar.gz"}, "", "a.tar.gz", "a.tar(1).gz"},
        NameCase{"hidden name has no extension", {".png"}, "", ".png", ".png(1)"},
        NameCase{"dots in the folder", {"notes"}, "v1.2/x.y", "notes", "notes(1)"},
        NameCase{"a folder takes the name", {"a.png/"}, "", "a.png", "a(1).png"},
        NameCase{"a dangling link takes the name", {"a.png@"}, "", "a.png", "a(1).png"},
        NameCase{"folder as file URL", {"a.png"}, "in url", "a.png", "a(1).png", true},
        NameCase{"path in the name", {}, "", "../a.png", ""},
        NameCase{"parent name", {}, "", "..", ""}, NameCase{"empty name", {}, "", "", ""}),
    [](const auto& info) {
        std::string n = info.param.what;
        // GoogleTest accepts only letters, digits and underscores in these names, so "taken once"
        // becomes "taken_once". The cast matters because isalnum is undefined for a negative char.
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// ---------------------------------------------------------------- writes

TEST_F(DragFolder, PicturesAreWrittenUnderFreshNamesAndNeverReplaceAFile) {
    // The two pictures differ in size and colour, so a file that was overwritten or mixed up
    // wouldn't match its expected bytes.
    const Bytes first = pngRepresentation(swatch({4, 4}, Qt::red));
    const Bytes second = pngRepresentation(swatch({5, 5}, Qt::blue));
    const auto a = VXDraggingImageView::savedPathWithImageData(first, root(), "n.png");
    const auto b = VXDraggingImageView::savedPathWithImageData(second, root(), "n.png");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->filename(), "n.png");
    EXPECT_EQ(b->filename(), "n(1).png");
    EXPECT_EQ(readFile(QString::fromStdString(a->string())), qbytes(first));
    EXPECT_EQ(readFile(QString::fromStdString(b->string())), qbytes(second));

    // A link planted under the next name is an entry: it is skipped, and
    // what it points at is never written.
    const fs::path target = root() / "target";
    ASSERT_TRUE(writeFile(target, "keep"));
    // By now "n.png" and "n(1).png" are files and "n(2).png" is this link, so the next write has
    // to end up in "n(3).png".
    fs::create_symlink(target, root() / "n(2).png");
    const auto c = VXDraggingImageView::savedPathWithImageData(first, root(), "n.png");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->filename(), "n(3).png");
    EXPECT_EQ(readFile(QString::fromStdString(target.string())), "keep");
}

TEST_F(DragFolder, AFailedWriteIsLoggedAndGivesNoFile) {
    // A folder below a regular file can be neither made nor written, even
    // by root.
    ASSERT_TRUE(writeFile(root() / "plain", "x"));
    // Must exist before the call it watches, since it is there to collect the warnings that the
    // call logs.
    WarningCapture warnings;
    const auto saved = VXDraggingImageView::savedPathWithImageData(
        pngRepresentation(swatch({4, 4}, Qt::red)), root() / "plain" / "cache", "n.png");
    EXPECT_FALSE(saved);
    EXPECT_TRUE(warnings.contains("error :")) << ::testing::PrintToString(warnings.lines());
}

// ---------------------------------------------------------------- what a drag carries

class DragData : public DragFolder {
protected:
    void SetUp() override {
        DragFolder::SetUp();
        // The folder is named here but not created. Tests rely on that: if it exists later, a
        // picture was written.
        cache = root() / "cache";
        view.setCacheFolder(cache);
        view.resize(160, 120);
        // A fixed name stands in for a time stamp, so the expected file names are known and two
        // drags can collide on purpose.
        view.imageNameHandler = [] { return std::string("2026-01-02-03-04-05.png"); };
    }
    // Makes the view offer this payload as its custom type. The handler fills in the type and a
    // provider for the bytes, and returns true to say that there is something to offer. It holds
    // its own copy of the payload, so later changes to the caller's note need another call.
    void offerPayload(const VXCustomDragModel& payload) {
        view.customTypeHandler = [payload](std::string& type, std::function<Bytes()>& provider) {
            type = VXCustomDragModel::kPasteboardType;
            provider = [payload] { return payload.archivedData(); };
            return true;
        };
    }
    fs::path cache;
    VXDraggingImageView view;
};

TEST_F(DragData, ThePayloadSurvivesTheDragsData) {
    const QImage picture = swatch({160, 120}, QColor(250, 220, 90));
    VXCustomDragModel note;
    note.guid = "0f8fad5b-d9cb-469f-a165-70867728950e";
    note.imageData = pngRepresentation(picture);
    // One third has no exact binary form, which makes any loss of precision on the way visible.
    note.xPositionRatio = 1.0 / 3;
    note.yPositionRatio = 0.5;
    note.movieFolderPath = "file:///home/someone/notes/n1";
    offerPayload(note);
    view.sourceType = 1;
    view.setImageData(note.imageData);

    const std::unique_ptr<QMimeData> data = view.draggingMimeData();
    ASSERT_TRUE(data);
    const QByteArray bytes = data->data(VXCustomDragModel::kPasteboardType);
    // The raw archive is searched because a decoded note can't show the difference: its
    // strokePointData would be empty both for a missing key and for an empty one.
    EXPECT_FALSE(bytes.contains("strokePointData")) << "a note without strokes carries the key";
    EXPECT_FALSE(bytes.contains(note.guid.c_str())) << "the in-memory identifier was archived";
    Error error;
    // The span only views the bytes, so the QByteArray has to stay alive while the note is
    // decoded.
    const auto back = VXCustomDragModel::customDragModelWithData(
        std::span(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())),
        &error);
    ASSERT_TRUE(back) << error.failureReason();
    // The archive keeps ratios as float, so a double comes back rounded: 1/3 returns as about
    // 0.33333334. The other ratio, 0.5, is exact in both types and returns unchanged.
    EXPECT_EQ(back->xPositionRatio, double(float(1.0 / 3)));
    EXPECT_EQ(back->yPositionRatio, 0.5);
    EXPECT_EQ(back->imageData, note.imageData);
    EXPECT_TRUE(back->strokePointData.empty());
    EXPECT_EQ(back->movieFolderPath, note.movieFolderPath);
    EXPECT_TRUE(back->guid.empty());

    // With strokes the key is there and the strokes come back.
    auto stroke = std::make_shared<StrokeModel>();
    stroke->strokePoints = {{1, 2}, {3, 4}, {5, 6}};
    // The same stroke is passed twice on purpose: two must come back, so equal strokes aren't
    // merged.
    note.strokePointData = VXCustomDragModel::strokePointDataForStrokeModels({stroke, stroke});
    // Needed again, because the handler still holds the copy made before the strokes were added.
    offerPayload(note);
    const auto withStrokes = view.draggingMimeData();
    ASSERT_TRUE(withStrokes);
    const QByteArray inked = withStrokes->data(VXCustomDragModel::kPasteboardType);
    EXPECT_TRUE(inked.contains("strokePointData"));
    const auto inkedBack = VXCustomDragModel::customDragModelWithData(
        std::span(reinterpret_cast<const uint8_t*>(inked.constData()), size_t(inked.size())));
    ASSERT_TRUE(inkedBack);
    const auto strokes = inkedBack->strokeDataToStrokeModels();
    ASSERT_TRUE(strokes);
    EXPECT_EQ(strokes->size(), 2u);

    // A copy keeps what the note is, not where one drag grabbed it.
    const VXCustomDragModel copy = note.copy();
    EXPECT_EQ(copy.guid, note.guid);
    EXPECT_EQ(copy.imageData, note.imageData);
    EXPECT_EQ(copy.strokePointData, note.strokePointData);
    EXPECT_EQ(copy.movieFolderPath, note.movieFolderPath);
    // The original still has 1/3 and 0.5 here, so the zeros come from copy() resetting the grab
    // position.
    EXPECT_EQ(copy.xPositionRatio, 0);
    EXPECT_EQ(copy.yPositionRatio, 0);
}

TEST_F(DragData, EachTypeAnswersWhatItStandsFor) {
    const QImage shown = swatch({40, 30}, Qt::green);
    view.setImage(shown);
    VXCustomDragModel note;
    note.imageData = pngRepresentation(shown);
    offerPayload(note);

    const auto data = view.draggingMimeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->data(VXCustomDragModel::kPasteboardType), qbytes(note.archivedData()));
    // One URL is expected: with no real file set, the shown picture is written to the cache folder
    // and offered as a file.
    ASSERT_EQ(data->urls().size(), 1);
    const QString written = data->urls()[0].toLocalFile();
    EXPECT_EQ(fs::path(written.toStdString()).parent_path(), cache);
    EXPECT_EQ(fs::path(written.toStdString()).filename(), "2026-01-02-03-04-05.png");
    QImage back;
    ASSERT_TRUE(back.loadFromData(readFile(written)));
    // The PNG may load in a different pixel format, and QImage treats pictures of different
    // formats as unequal. Converting first leaves just the pixels to compare.
    EXPECT_EQ(back.convertToFormat(shown.format()), shown);
    // The picture travels as a file URL alone; its bytes aren't offered as an image type as well.
    EXPECT_FALSE(data->hasFormat("image/png"));

    // The same second again: the second drag writes beside the first.
    const auto again = view.draggingMimeData();
    ASSERT_TRUE(again);
    ASSERT_EQ(again->urls().size(), 1);
    // The name handler returned the same string as before, so the collision is resolved by the
    // numbering, and the first drag's file must still be there for whoever received its URL.
    EXPECT_EQ(again->urls()[0].fileName(), "2026-01-02-03-04-05(1).png");
    EXPECT_TRUE(QFile::exists(written));
}

TEST_F(DragData, SourceTypeOneDragsTheBytesAsTheyAre) {
    // A PNG with a text chunk: re-encoding the shown image would lose it.
    QImage tagged = swatch({8, 8}, Qt::magenta);
    tagged.setText("Description", "strokes");
    const Bytes bytes = pngRepresentation(tagged);
    view.setImageData(bytes);
    view.sourceType = 1;
    const auto data = view.draggingMimeData();
    ASSERT_TRUE(data && data->urls().size() == 1);
    // Comparing whole files and not pixels is what proves the bytes were passed through: a
    // re-encoded picture could look the same and still differ here.
    EXPECT_EQ(readFile(data->urls()[0].toLocalFile()), qbytes(bytes));
    // Without a handler to ask, the view falls back on a fixed file name.
    view.imageNameHandler = nullptr;
    const auto unnamed = view.draggingMimeData();
    ASSERT_TRUE(unnamed && unnamed->urls().size() == 1);
    EXPECT_EQ(unnamed->urls()[0].fileName(), "default.jpg");
}

TEST_F(DragData, FilesAreOfferedInOrderAndMissingOnesLeftOut) {
    // The space and the "#" test the conversion to a URL. An unescaped "#" would start a fragment
    // and cut the path off after "my movie ".
    const fs::path movie = root() / "my movie #1.mp4";
    const fs::path extra = root() / "extra.png";
    ASSERT_TRUE(writeFile(movie, "movie"));
    ASSERT_TRUE(writeFile(extra, "png"));
    view.setImage(swatch({4, 4}, Qt::red));
    view.realFilePath = movie.string();
    // The first entry doesn't exist, and the second is given as a file URL while the movie above
    // is a plain path, so both spellings are covered.
    view.additionalFiles = {
        (root() / "gone.png").string(),
        QUrl::fromLocalFile(QString::fromStdString(extra.string())).toString().toStdString()};
    WarningCapture warnings;
    const auto data = view.draggingMimeData();
    ASSERT_TRUE(data);
    // Of three files named, the missing one is left out with a warning. The movie stays first and
    // the extra file follows.
    ASSERT_EQ(data->urls().size(), 2) << data->urls().size();
    EXPECT_EQ(data->urls()[0].toLocalFile().toStdString(), movie.string());
    EXPECT_EQ(data->urls()[1].toLocalFile().toStdString(), extra.string());
    EXPECT_TRUE(warnings.contains("gone.png"));
    // The movie is offered instead of the picture: nothing was written.
    EXPECT_FALSE(fs::exists(cache));
}

TEST_F(DragData, AFailedPictureWriteOffersNoURLButKeepsThePayload) {
    ASSERT_TRUE(writeFile(root() / "plain", "x"));
    // The parent of this cache folder is a regular file, so the folder can't be created and the
    // picture can't be written.
    view.setCacheFolder(root() / "plain" / "cache");
    view.setImage(swatch({4, 4}, Qt::red));
    VXCustomDragModel note;
    note.imageData = pngRepresentation(swatch({4, 4}, Qt::red));
    offerPayload(note);
    WarningCapture warnings;
    const auto data = view.draggingMimeData();
    ASSERT_TRUE(data);
    EXPECT_FALSE(data->hasUrls());
    // The payload is built in memory and doesn't depend on the file, so the drag can still go
    // ahead with it.
    EXPECT_TRUE(data->hasFormat(VXCustomDragModel::kPasteboardType));
    EXPECT_TRUE(warnings.contains("error :"));

    // With no payload either, there is nothing to drag, and no drag starts.
    view.customTypeHandler = nullptr;
    bool finished = false;
    view.draggingFinishedHandler = [&](bool) { finished = true; };
    // With neither a URL nor a payload left, the result is null and not an empty data object.
    // beginDraggingWithEvent must stop at that point, so no end of a drag is reported either.
    EXPECT_FALSE(view.draggingMimeData());
    view.beginDraggingWithEvent(nullptr);
    EXPECT_FALSE(finished);
}

TEST_F(DragData, DisabledDraggingStartsNothing) {
    view.setImage(swatch({4, 4}, Qt::red));
    view.disableDragging = true;
    bool asked = false;
    // The assignment also supplies the return value true. Since asked stays false, the switch is
    // tested before the payload is requested, and the missing cache folder shows that it comes
    // before the picture is written too.
    view.customTypeHandler = [&](std::string&, std::function<Bytes()>&) { return asked = true; };
    view.beginDraggingWithEvent(nullptr);
    EXPECT_FALSE(asked);
    EXPECT_FALSE(fs::exists(cache));
}

struct ItemCase {
    const char* what;
    std::string path;  // "@" stands for the test's existing file
    const char* type;
    bool answers;
};

// Runs one item per case against a file that exists, so an answer depends on the path and the
// requested type.
class ItemAnswers : public DragFolder, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(ItemAnswers, PerType) {
    const ItemCase& c = GetParam();
    // The space and the percent sign both need escaping in a URL. A bare "%" there would be read
    // as the start of an escape.
    const fs::path file = root() / "a b%.png";
    ASSERT_TRUE(writeFile(file, "png"));
    const QString url = QUrl::fromLocalFile(QString::fromStdString(file.string())).toString();
    std::string path = c.path;
    // Paths without a marker go through as they stand, which is how the missing, relative and
    // remote cases reach the item.
    if (path == "@url") path = url.toStdString();
    if (path == "@path") path = file.string();
    const VXDraggingItemModel item(path);
    const VXDraggingItemModel copied = item;
    EXPECT_EQ(copied.itemPath, item.itemPath);
    const auto answer = item.provideDataForType(QString::fromLatin1(c.type));
    // Has to be an ASSERT, because the answer is dereferenced below when one is expected.
    ASSERT_EQ(answer.has_value(), c.answers);
    if (c.answers) {
        // Entries of a URI list end with a line break, so the answer is trimmed first. Decoding
        // then turns "%25" back into "%", and the path must equal the original.
        EXPECT_EQ(QUrl::fromEncoded(answer->trimmed()).toLocalFile().toStdString(), file.string());
    }
}

// An answer needs two things at once: the type text/uri-list and an existing local file given by
// full path or file URL. The other cases break one of them each.
INSTANTIATE_TEST_SUITE_P(
    Cases, ItemAnswers,
    ::testing::Values(ItemCase{"url", "@url", "text/uri-list", true},
                      ItemCase{"path", "@path", "text/uri-list", true},
                      ItemCase{"other_type", "@url", "image/png", false},
                      ItemCase{"text_type", "@url", "text/plain", false},
                      ItemCase{"missing", "/nowhere/a.png", "text/uri-list", false},
                      ItemCase{"relative", "a.png", "text/uri-list", false},
                      ItemCase{"remote", "http://x/a.png", "text/uri-list", false}),
    [](const auto& info) { return std::string(info.param.what); });

// ---------------------------------------------------------------- dropping

enum class Got { Nothing, Image, Custom, Text };

// Alternatives that aren't an image, custom data or text count as Nothing, which is how a refused
// or unreadable drop shows up in the tests.
Got kindOf(const VXDroppedObject& o) {
    if (std::holds_alternative<VXDroppedImage>(o)) return Got::Image;
    if (std::holds_alternative<VXDroppedCustomData>(o)) return Got::Custom;
    if (std::holds_alternative<VXDroppedText>(o)) return Got::Text;
    return Got::Nothing;
}

// The defaults describe a view with both kinds enabled and a drop that is refused. The value of
// got is compared only when entered is true.
struct DropCase {
    const char* what;
    std::vector<const char*> carries;  // "custom", "png" (bytes), "text", or a file name
    bool disableDropping = false;
    bool enableFileType = true;
    bool enableNSImageType = true;
    bool entered = false;
    Got got = Got::Nothing;
};

class DropFiles : public DragFolder {
protected:
    void SetUp() override {
        DragFolder::SetUp();
        picture = pngRepresentation(swatch({6, 4}, Qt::blue));
        ASSERT_TRUE(writeFile(root() / "pic.png", qbytes(picture)));
        ASSERT_TRUE(writeFile(root() / "notes.txt", "hello"));
        // Named like a picture but holding text, so the name lets it in and the contents have to
        // turn it away.
        ASSERT_TRUE(writeFile(root() / "fake.png", "not a picture"));
        // Opening a FIFO for reading blocks until a writer appears. The view has to see that it
        // isn't a regular file before it opens it, or the test would hang.
        ASSERT_EQ(::mkfifo((root() / "fifo.png").c_str(), 0600), 0);
        QFile big(QString::fromStdString((root() / "big.png").string()));
        // Starts as a valid PNG and is stretched to one byte above the size limit. Its beginning
        // still decodes, so the size is the reason to refuse it.
        ASSERT_TRUE(big.open(QIODevice::WriteOnly) &&
                    big.write(qbytes(picture)) == qsizetype(picture.size()) &&
                    big.resize(qint64(VXCustomDragModel::kMaxImageBytes) + 1));
        // One pixel wider than the limit and one pixel high: the file stays small, so the side
        // limit is tested apart from the byte limit.
        ASSERT_TRUE(writeFile(root() / "wide.png",
                              qbytes(pngRepresentation(
                                  swatch({VXCustomDragModel::kMaxImageSide + 1, 1}, Qt::blue)))));
    }
    // Builds the data of a drag from short words; a word that isn't one of the three known kinds
    // is taken as a file name below the test's folder.
    std::unique_ptr<QMimeData> carrying(const std::vector<const char*>& kinds) const {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        // Copied into a std::string because the items are C strings, and comparing those with ==
        // would compare addresses.
        for (const std::string kind : kinds) {
            if (kind == "custom") {
                data->setData(VXCustomDragModel::kPasteboardType, "payload");
            } else if (kind == "png") {
                data->setData("image/png", qbytes(picture));
            } else if (kind == "text") {
                data->setData("text/plain", "a text");
            } else {
                urls.push_back(
                    QUrl::fromLocalFile(QString::fromStdString((root() / kind).string())));
            }
        }
        // Set once at the end because setUrls replaces the whole list. It is skipped for drags
        // without files, so they don't carry an empty URI list.
        if (!urls.isEmpty()) data->setUrls(urls);
        return data;
    }
    Bytes picture;
};

class DropTable : public DropFiles, public ::testing::WithParamInterface<DropCase> {};

TEST_P(DropTable, AcceptsAndReads) {
    const DropCase& c = GetParam();
    VXDroppingView view;
    // The view has to be told which custom types it may take.
    view.customPasteboardTypes = {VXCustomDragModel::kPasteboardType};
    view.disableDropping = c.disableDropping;
    view.enableFileType = c.enableFileType;
    view.enableNSImageType = c.enableNSImageType;
    const auto data = carrying(c.carries);
    EXPECT_EQ(view.canAcceptMimeData(*data), c.entered);
    // Also called for drops that were refused at entry, where just returning is enough and the
    // result isn't compared.
    const VXDroppedObject got = view.readObjectFromMimeData(*data);
    if (c.entered) {
        EXPECT_EQ(kindOf(got), c.got);
    }
    if (const auto* image = std::get_if<VXDroppedImage>(&got)) {
        QImage back;
        ASSERT_TRUE(back.loadFromData(qbytes(image->pngData)));
        // The size identifies the picture: in the case with two files, 6 by 4 shows that the
        // readable second file was used.
        EXPECT_EQ(back.size(), QSize(6, 4));
    }
}

// Entry is decided by type and file name, reading by the contents. A text file named .png and the
// pictures over the limits are therefore let in and then read as Nothing. Custom data alone isn't
// accepted, but together with a picture file it is, and it then wins over the picture. Turning
// files off also refuses text.
INSTANTIATE_TEST_SUITE_P(
    Cases, DropTable,
    ::testing::Values(
        DropCase{"custom_only", {"custom"}, false, true, true, false},
        DropCase{"custom_with_file", {"custom", "pic.png"}, false, true, true, true, Got::Custom},
        DropCase{"picture_file", {"pic.png"}, false, true, true, true, Got::Image},
        DropCase{"picture_file_files_off", {"pic.png"}, false, false, true, false},
        DropCase{"non_picture_file", {"notes.txt"}, false, true, true, false},
        DropCase{"fifo_named_png", {"fifo.png"}, false, true, true, false},
        DropCase{"oversized_file", {"big.png"}, false, true, true, true, Got::Nothing},
        DropCase{"too_wide_picture", {"wide.png"}, false, true, true, true, Got::Nothing},
        DropCase{"not_a_picture", {"fake.png"}, false, true, true, true, Got::Nothing},
        DropCase{"second_file_reads", {"fake.png", "pic.png"}, false, true, true, true, Got::Image},
        DropCase{"text", {"text"}, false, true, true, true, Got::Text},
        DropCase{"text_files_off", {"text"}, false, false, true, false},
        DropCase{"picture_bytes", {"png"}, false, true, true, true, Got::Image},
        DropCase{"picture_bytes_images_off", {"png"}, false, true, false, false},
        DropCase{"disabled", {"pic.png", "custom"}, true, true, true, false}),
    [](const auto& info) { return std::string(info.param.what); });

// Drives the view's drag events as Qt delivers them.
struct DropDriver {
    VXDroppingView& view;
    // The event keeps a pointer to the data and doesn't own it, so the caller must hold the data
    // until the call returns. sendEvent delivers at once, which is why the event can live on the
    // stack and be asked for its answer afterwards.
    bool enter(const QMimeData& data, QPoint at = {10, 10}) {
        QDragEnterEvent e(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &e);
        return e.isAccepted();
    }
    bool move(const QMimeData& data, QPoint at) {
        QDragMoveEvent e(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &e);
        return e.isAccepted();
    }
    bool drop(const QMimeData& data, QPoint at) {
        QDropEvent e(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &e);
        return e.isAccepted();
    }
};

TEST_F(DropFiles, ADropThatReadsNothingIsRefusedAfterAGoodOne) {
    VXDroppingView view;
    view.resize(200, 100);
    std::vector<QPoint> drops;
    // Runs for successful drops. The recorded points prove both how often it ran and which
    // position it was given.
    view.droppingHandler = [&](QObject*, const VXDroppedObject& o, QPoint p) {
        EXPECT_EQ(kindOf(o), Got::Image);
        drops.push_back(p);
    };
    DropDriver d{view};
    const auto good = carrying({"pic.png"});
    // A drag enters before it drops, and the highlight goes on with the first step and off with
    // the second.
    ASSERT_TRUE(d.enter(*good));
    EXPECT_TRUE(view.isHighlighted());
    EXPECT_TRUE(d.drop(*good, {30, 40}));
    EXPECT_FALSE(view.isHighlighted());
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0], QPoint(30, 40));
    EXPECT_EQ(std::get<VXDroppedImage>(view.recievedData).sourceURL.fileName(), "pic.png");

    const auto bad = carrying({"fake.png"});
    WarningCapture warnings;
    ASSERT_TRUE(d.enter(*bad));  // a picture by its name; its contents tell otherwise
    EXPECT_FALSE(d.drop(*bad, {5, 5}));
    // Still one, so the handler wasn't called for the failed drop.
    EXPECT_EQ(drops.size(), 1u);
    // The result of the good drop must not linger, or a reader of recievedData would take the old
    // picture for the new one.
    EXPECT_EQ(kindOf(view.recievedData), Got::Nothing);
    EXPECT_TRUE(warnings.contains("refused"));
}

TEST_F(DropFiles, DisabledDroppingRefusesAtEntryAndOnEveryMove) {
    VXDroppingView view;
    view.resize(200, 100);
    int moves = 0;
    // Counts the moves that are passed on, so refused moves can be told from accepted ones.
    view.mouseMovingHandler = [&](QPoint, QSize) { ++moves; };
    DropDriver d{view};
    const auto data = carrying({"pic.png"});
    ASSERT_TRUE(d.enter(*data));
    EXPECT_TRUE(d.move(*data, {20, 20}));
    EXPECT_EQ(moves, 1);
    view.disableDropping = true;  // switched off while the drag is over the view
    // The switch is read again on each move and not remembered from the entry, so the drag that
    // was accepted before is refused now. The handler isn't called for these moves and the count
    // stays at 1.
    EXPECT_FALSE(d.move(*data, {21, 20}));
    EXPECT_FALSE(d.move(*data, {22, 20}));
    EXPECT_EQ(moves, 1);
    EXPECT_FALSE(d.enter(*data));
    EXPECT_FALSE(d.drop(*data, {22, 20}));
}

TEST_F(DropFiles, ADroppedFileIsOnlyRead) {
    VXDroppingView view;
    view.resize(200, 100);
    DropDriver d{view};
    // Taken before the drag, so that a file which is added, renamed or removed by the drop shows
    // up as a difference.
    const auto before = entriesOf(root());
    const QByteArray contents = readFile(QString::fromStdString((root() / "pic.png").string()));
    const auto data = carrying({"pic.png", "notes.txt"});
    ASSERT_TRUE(d.enter(*data));
    ASSERT_TRUE(d.drop(*data, {1, 1}));
    EXPECT_EQ(entriesOf(root()), before);
    // The names alone wouldn't reveal a file rewritten in place, so the contents are compared too.
    EXPECT_EQ(readFile(QString::fromStdString((root() / "pic.png").string())), contents);
}

TEST(DroppingViewLook, HighlightDrawsTheAccentBorder) {
    VXDroppingView view;
    view.resize(120, 80);
    // Has to be grabbed before highlight(), as it is the proof that the accent colour isn't there
    // to begin with.
    QImage plain = view.grab().toImage();
    view.highlight();
    const QImage lit = view.grab().toImage();
    const QColor accent = view.palette().color(QPalette::Active, QPalette::Highlight);
    // The view is 120 wide, so columns 0 and 119 are its outermost ones, and (60, 1) lies just
    // below the top edge. The point (60, 40) in the middle must keep another colour, which shows a
    // border and not a filled area.
    EXPECT_EQ(lit.pixelColor(0, 40).rgb(), accent.rgb());
    EXPECT_EQ(lit.pixelColor(119, 40).rgb(), accent.rgb());
    EXPECT_EQ(lit.pixelColor(60, 1).rgb(), accent.rgb());
    EXPECT_NE(lit.pixelColor(60, 40).rgb(), accent.rgb());
    EXPECT_NE(plain.pixelColor(0, 40).rgb(), accent.rgb());
    view.unhighlight();
    EXPECT_NE(view.grab().toImage().pixelColor(0, 40).rgb(), accent.rgb());
    // Saves a picture for a person to look at, and does so only if the variable is set and not
    // empty. An ordinary run writes nothing.
    if (const char* dir = std::getenv("SX_SCREENSHOT_DIR"); dir && *dir) {
        QDir().mkpath(dir);
        QImage shot(lit.size(), QImage::Format_ARGB32_Premultiplied);
        // Gives the picture a known background, since a new QImage has undefined pixels and the
        // view may not paint all of its area.
        shot.fill(QColor("#E8E8E8"));
        // Needed again because the check above has just switched the highlight off.
        view.highlight();
        view.render(&shot);
        shot.save(QString::fromLocal8Bit(dir) + "/dropping-view-highlighted-offscreen.png");
    }
}

// The thumbnail tells its delegate of a press before the drag asks for
// anything, and of a release after.
TEST(DraggingThumbnail, TellsTheDelegateAroundTheDrag) {
    // Keeps the calls in one list, so a single comparison covers their number, their order and
    // their points.
    struct Recorder : SXDraggingImageViewDelage {
        std::vector<std::string> calls;
        void draggingImageViewDidMouseDownWithPoint(QPoint p) override {
            calls.push_back("down " + std::to_string(p.x()) + "," + std::to_string(p.y()));
        }
        void draggingImageViewDidMouseUpWithPoint(QPoint p) override {
            calls.push_back("up " + std::to_string(p.x()) + "," + std::to_string(p.y()));
        }
    } recorder;
    SXDraggingImageView view;
    view.resize(100, 80);
    view.delegate = &recorder;
    view.disableDragging = true;  // no drag loop offscreen
    // Would add "asked" between the two mouse calls if the view requested a payload. With dragging
    // disabled it must not, and the expected list has no such entry.
    view.customTypeHandler = [&](std::string&, std::function<Bytes()>&) {
        recorder.calls.push_back("asked");
        return false;
    };
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(25, 60), QPointF(25, 60), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &press);
    // The held buttons are empty here because Qt reports the state after the release. The point
    // differs from the press by one pixel each way, so a repeated press position would be noticed.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(26, 61), QPointF(26, 61),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &release);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"down 25,60", "up 26,61"}));
}

}  // namespace
}  // namespace sx::test
