// The files of notes: folder and archive names, saving beside a recording,
// taking a movie in, finding the movie, deleting a folder and what it
// refuses, and reopening every note at start-up from a working folder that
// holds whatever a user or another program left there.

#include "app/notes/SXDragItemWindowModel/NoteFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/canvas/SXImageCacheController/SXImageCacheController.h"
#include "app/foundation/Extension/Date+Format.h"
#include "platform/AtomicFile.h"
#include "tests/platform/ChildProcess.h"
#include "tests/support/FakeClock.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

namespace fs = std::filesystem;

// Makes the missing folders first, since opening a stream does not. The stream is a temporary that
// closes at the end of the statement, so the text is in the file when the function returns. An
// existing file is overwritten.
void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that is missing or cannot be opened reads as an empty string, so a comparison with
// expected text fails without an exception.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The smallest archive that still reads as a note: no strokes or pictures, and a three-byte cover
// that is not a real image. Tests tell the notes apart by title.
Bytes noteArchive(const std::string& title, PostItNoteType kind = 0) {
    return SXDragItemWindowModel::dragItemWindowModelWithStrokeModels({}, {}, title, {1, 2, 3},
                                                                      1440, 900, kind)
        ->archivedData();
}

class NoteFilesTest : public ::testing::Test {
protected:
    // The temporary path is resolved first because it may itself run through a link. The tests
    // compare whole paths, and some expect links to be refused, so an unresolved root could spoil
    // either.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = fs::canonical(dir.path().toStdString());
        work = root / "ScribbixDocuments";
        fs::create_directories(work);
        SXImageCacheController::resetSharedForTesting(root / "cache");
    }

    // An empty data file path asks for a new note, a filled one for a rewrite of that archive. The
    // clock is the fixture's fake one, which makes the folder names predictable.
    NoteSaveResult save(const std::string& title, std::optional<fs::path> movie = {},
                        std::string dataFilePath = {}) {
        return saveNoteFiles({noteArchive(title), std::move(dataFilePath), std::move(movie), work},
                             clock);
    }

    // Reads the archive straight from disk by its URL. The markers in brackets turn a bad path or
    // a broken archive into an ordinary mismatch, with the cause visible in the test's output.
    static std::string titleAt(const std::string& dataFilePath) {
        const auto path = pathForFileURLText(dataFilePath);
        if (!path) return "(no path)";
        const std::string bytes = readText(*path);
        auto record = SXDragItemWindowModel::dragItemWindowModelWithData(
            std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        return record ? record->displayTitle : "(unreadable)";
    }

    // Declared before the paths that lie in it. The directory and what the test left there go when
    // the fixture is destroyed.
    QTemporaryDir dir;
    fs::path root, work;
    // 2026-03-04 05:06:07.089 local time.
    FakeClock clock{*dateFromString("2026-03-04 05:06:07.089", "yyyy-MM-dd HH:mm:ss.SSS")};
};

// The fake clock gives both saves the same moment, so the time alone cannot separate them. The
// folder name is the date, then 050607, then 089, then one more digit: 0 for the first save and 1
// for the second.
TEST_F(NoteFilesTest, SavesInOneMillisecondGetFoldersOfTheirOwn) {
    const NoteSaveResult first = save("first");
    const NoteSaveResult second = save("second");
    ASSERT_TRUE(first.saved);
    ASSERT_TRUE(second.saved);
    const fs::path a = *pathForFileURLText(first.dataFilePath);
    const fs::path b = *pathForFileURLText(second.dataFilePath);
    EXPECT_EQ(a.parent_path(), work / "2026-03-040506070890");
    EXPECT_EQ(b.parent_path(), work / "2026-03-040506070891");
    // The archive is named by the date alone. Uniqueness comes from the folder, so archives in
    // different folders may share a file name.
    EXPECT_EQ(a.filename(), "2026-03-04.scribbix");
    EXPECT_EQ(titleAt(first.dataFilePath), "first");
    EXPECT_EQ(titleAt(second.dataFilePath), "second");
    // Three slashes: the scheme, an empty host and the start of an absolute path. A result of 0
    // from this search means that the text begins with it.
    EXPECT_EQ(first.dataFilePath.rfind("file:///", 0), 0u) << first.dataFilePath;

    // A rewrite stays in place and touches no other note.
    const NoteSaveResult again = save("first, edited", {}, first.dataFilePath);
    EXPECT_TRUE(again.saved);
    EXPECT_EQ(again.dataFilePath, first.dataFilePath);
    EXPECT_EQ(titleAt(first.dataFilePath), "first, edited");
    EXPECT_EQ(titleAt(second.dataFilePath), "second");

    // Closing one note leaves the other's folder.
    EXPECT_TRUE(removeNoteFolder(first.dataFilePath, work));
    EXPECT_FALSE(fs::exists(a.parent_path()));
    EXPECT_EQ(titleAt(second.dataFilePath), "second");
}

// The space becomes %20 and the percent sign %25. Escaping the percent sign matters most, since
// otherwise it would be read as the start of an escape on the way back.
TEST_F(NoteFilesTest, PathWithSpacesTravelsAsPercentEncodedURL) {
    const fs::path path = work / "2026-03-040506070890" / "a b%.scribbix";
    const std::string url = fileURLTextForPath(path);
    EXPECT_NE(url.find("a%20b%25.scribbix"), std::string::npos) << url;
    EXPECT_EQ(pathForFileURLText(url), path);
    // The refused texts are an empty one, a bare path, another scheme, and a file URL whose path
    // is relative. Each gives no path at all instead of a guess.
    for (const char* bad : {"", "relative/path", "http://host/x.scribbix", "file:x.scribbix"})
        EXPECT_FALSE(pathForFileURLText(bad)) << bad;
}

// Checks the whole result and not only the flag: a caller that received a path here would take it
// for a saved note.
TEST_F(NoteFilesTest, FailedSaveReportsNothingSaved) {
    // The working folder's place is taken by a file: no folder, no archive.
    fs::remove_all(work);
    writeText(work, "not a folder");
    test::WarningCapture warnings;
    const NoteSaveResult result = save("lost", root / "elsewhere.mov");
    EXPECT_FALSE(result.saved);
    EXPECT_TRUE(result.dataFilePath.empty());
    EXPECT_FALSE(result.attachedMovie);
    EXPECT_TRUE(warnings.contains("cannot make")) << testing::PrintToString(warnings.lines());
}

// A failed rewrite must not fall back to a new folder or report the old path as saved. The other
// note is there to show that the failure stays with the one being written.
TEST_F(NoteFilesTest, FailedRewriteReportsNothingSavedAndLeavesOthersAlone) {
    const NoteSaveResult first = save("kept");
    const NoteSaveResult other = save("other");
    const fs::path archive = *pathForFileURLText(first.dataFilePath);
    // The archive's place now holds a folder: no write can replace it.
    fs::remove(archive);
    // A folder under the archive's own name keeps the URL valid, so the refusal depends on what
    // lies at that place and not on the form of the path.
    fs::create_directory(archive);
    struct Case {
        const char* name;
        std::string url;
        const char* warning;
    };
    // Three separate reasons, each known by its warning: the target is not a regular file, it lies
    // outside the working folder, or the text is not a URL. Checking the words shows that the
    // intended rule answered.
    const std::vector<Case> cases = {
        {"a folder in the way", first.dataFilePath, "not a regular file"},
        {"another program's file", fileURLTextForPath(root / "elsewhere.scribbix"), "refused"},
        {"not a URL", "2026-03-04.scribbix", "not a file URL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::WarningCapture warnings;
        const NoteSaveResult again = save("never", {}, c.url);
        EXPECT_FALSE(again.saved);
        EXPECT_TRUE(again.dataFilePath.empty());
        EXPECT_TRUE(warnings.contains(c.warning)) << testing::PrintToString(warnings.lines());
    }
    // The refusal has to come before anything is written: no file may appear at the outside path.
    EXPECT_FALSE(fs::exists(root / "elsewhere.scribbix"));
    EXPECT_EQ(titleAt(other.dataFilePath), "other");
}

// A recording already lies in a note folder of its own, so the save adds the archive there, leaves
// the movie where it is and reports it as attached.
TEST_F(NoteFilesTest, RecordingMovieGetsItsArchiveBesideIt) {
    const fs::path recording = work / "2026-03-040506000000" / "2026-03-04.mov";
    writeText(recording, "movie");
    const NoteSaveResult note = save("video", recording);
    ASSERT_TRUE(note.saved);
    EXPECT_EQ(*pathForFileURLText(note.dataFilePath),
              recording.parent_path() / "2026-03-04.scribbix");
    EXPECT_EQ(note.attachedMovie, recording);
    EXPECT_EQ(readText(recording), "movie");
    // Counts the entries of the working folder: the recording's folder is still the only one.
    EXPECT_EQ(sortedFilesFromFolder(work).size(), 1u) << "no new folder";

    // A second note made from the same movie must not take over the first
    // one's archive: it gets a folder of its own and no movie.
    test::WarningCapture warnings;
    // The archive's place beside the recording is taken by now. The second note is saved all the
    // same, but elsewhere and without the movie, and the first archive keeps its title.
    const NoteSaveResult second = save("intruder", recording);
    ASSERT_TRUE(second.saved);
    EXPECT_NE(second.dataFilePath, note.dataFilePath);
    EXPECT_FALSE(second.attachedMovie);
    EXPECT_EQ(titleAt(note.dataFilePath), "video");
    EXPECT_TRUE(warnings.contains("belongs to another note"));
}

// The movie takes the archive's date as its name but keeps its extension, so take.mp4 becomes
// 2026-03-04.mp4. The lookup by archive path relies on that shared name.
TEST_F(NoteFilesTest, OutsideMovieIsMovedIntoTheNewFolder) {
    struct Case {
        const char* source;
        const char* stored;
    };
    for (const Case& c : {Case{"take.mov", "2026-03-04.mov"}, Case{"take.mp4", "2026-03-04.mp4"}}) {
        SCOPED_TRACE(c.source);
        const fs::path movie = root / c.source;
        writeText(movie, c.source);
        const NoteSaveResult note = save("video", movie);
        ASSERT_TRUE(note.saved);
        const fs::path folder = pathForFileURLText(note.dataFilePath)->parent_path();
        EXPECT_EQ(note.attachedMovie, folder / c.stored);
        // Moved and not copied: the source is gone, and its text is found in the new folder.
        EXPECT_FALSE(fs::exists(movie));
        EXPECT_EQ(readText(folder / c.stored), c.source);
        EXPECT_EQ(movieFileURLForDataFilePath(note.dataFilePath),
                  fileURLTextForPath(folder / c.stored));
    }
}

// Losing the movie does not lose the note. The save succeeds, and the empty movie field together
// with the warning tells the caller that nothing was attached.
TEST_F(NoteFilesTest, MovieThatCannotBeMovedLeavesNoAttachedFile) {
    test::WarningCapture warnings;
    const NoteSaveResult note = save("video", root / "missing.mov");
    EXPECT_TRUE(note.saved);
    EXPECT_FALSE(note.attachedMovie);
    EXPECT_TRUE(warnings.contains("could not be moved"));
}

// The lookup starts from the archive's name and changes the extension. With no movie on disk it
// still answers with the .mov name, so a result does not prove that the file exists. With both
// present the .mp4 wins.
TEST_F(NoteFilesTest, MovieURLPrefersMPEG4AndFallsBackToQuickTime) {
    const NoteSaveResult note = save("video");
    const fs::path archive = *pathForFileURLText(note.dataFilePath);
    const fs::path folder = archive.parent_path();
    EXPECT_EQ(movieFileURLForDataFilePath(note.dataFilePath),
              fileURLTextForPath(folder / "2026-03-04.mov"));
    writeText(folder / "2026-03-04.mov", "q");
    writeText(folder / "2026-03-04.mp4", "m");
    EXPECT_EQ(movieFileURLForDataFilePath(note.dataFilePath),
              fileURLTextForPath(folder / "2026-03-04.mp4"));
    // A note that was never saved has no archive path, and so no movie URL either.
    EXPECT_FALSE(movieFileURLForDataFilePath(""));
}

// Deletion removes a whole folder, so each case breaks one condition that a note folder must meet.
// The folders are built first, to make sure that there is something to lose if a refusal fails.
TEST_F(NoteFilesTest, DeletionRefusesWhatIsNotANoteFolder) {
    // Named exactly like a note folder, but lying beside the working folder and not in it: only
    // its place speaks against it.
    const fs::path outside = root / "2026-03-040506070890";
    writeText(outside / "2026-03-04.scribbix", "x");
    const fs::path victim = root / "victim";
    writeText(victim / "keep.txt", "keep");
    // The link has a proper note folder name inside the working folder but leads outside.
    // Following it would delete the contents of the other folder.
    fs::create_symlink(victim, work / "2026-03-040506070895");
    writeText(work / "Holiday" / "2026-03-04.scribbix", "x");
    // The folder's name is right, but it holds no archive. Its URL below names a text file and is
    // refused for that reason.
    writeText(work / "2026-03-040506070896" / "keep.txt", "x");
    struct Case {
        const char* name;
        std::string url;
    };
    // The dot-dot URL is put together by hand so that the dots stay in its text. It climbs from
    // the note folder to the working folder, then to the root, and ends in the outside folder. The
    // last case names an archive directly in the working folder, whose parent is the working
    // folder itself; accepting it would delete every note.
    const std::vector<Case> cases = {
        {"not a URL", "/plain/path.scribbix"},
        {"outside the working folder", fileURLTextForPath(outside / "2026-03-04.scribbix")},
        {"through a link", fileURLTextForPath(work / "2026-03-040506070895" / "a.scribbix")},
        {"not named as a note folder",
         fileURLTextForPath(work / "Holiday" / "2026-03-04.scribbix")},
        {"a dot-dot path", "file://" + (work / "2026-03-040506070896" / ".." / ".." /
                                        "2026-03-040506070890" / "2026-03-04.scribbix")
                                           .string()},
        {"not an archive", fileURLTextForPath(work / "2026-03-040506070896" / "keep.txt")},
        {"the working folder itself", fileURLTextForPath(work / "x.scribbix")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::WarningCapture warnings;
        EXPECT_FALSE(removeNoteFolder(c.url, work));
        // Each refusal must also leave a trace, since the returned false does not say why.
        EXPECT_FALSE(warnings.lines().empty());
    }
    EXPECT_TRUE(fs::exists(outside / "2026-03-04.scribbix"));
    EXPECT_EQ(readText(victim / "keep.txt"), "keep");
    EXPECT_TRUE(fs::exists(work / "Holiday" / "2026-03-04.scribbix"));
    EXPECT_TRUE(fs::exists(work / "2026-03-040506070896" / "keep.txt"));
    // An empty path means that the note was never saved. There is nothing to delete, and this
    // counts as success.
    EXPECT_TRUE(removeNoteFolder("", work));
}

// The movie was moved into the note's folder by the save, so deleting that folder takes it along
// and no separate step is needed.
TEST_F(NoteFilesTest, DeletingVideoNoteTakesItsMovie) {
    const fs::path movie = root / "take.mov";
    writeText(movie, "m");
    const NoteSaveResult note = save("video", movie, {});
    // The checks below dereference the optional, so the test must stop here if no movie was
    // attached.
    ASSERT_TRUE(note.attachedMovie);
    EXPECT_TRUE(removeNoteFolder(note.dataFilePath, work));
    EXPECT_FALSE(fs::exists(*note.attachedMovie));
    EXPECT_FALSE(fs::exists(note.attachedMovie->parent_path()));
}

// Only .DS_Store is dropped; another dot file such as .hidden stays in the list. The names come
// back sorted, with the capital A before the small a. A folder that does not exist gives an empty
// list, not an error.
TEST_F(NoteFilesTest, SortedListLeavesOutFinderFiles) {
    for (const char* name : {"b", "A", ".DS_Store", "a", ".hidden"}) writeText(work / name, "");
    EXPECT_EQ(sortedFilesFromFolder(work), (std::vector<std::string>{".hidden", "A", "a", "b"}));
    EXPECT_TRUE(sortedFilesFromFolder(root / "none").empty());
}

// Builds one folder for each thing the walk has to open, skip silently or report, then checks
// titles and warnings together. Three notes are expected, in the order of their paths.
TEST_F(NoteFilesTest, StartUpReopensNotesAndSkipsWhatIsNoNote) {
    // Writes raw bytes, which lets a valid archive be put under any name or in any place. A
    // skipped file is then known to be skipped for its position or type, not for its content.
    auto put = [&](const fs::path& path, const Bytes& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    // Two archives in one folder are both reopened, so the walk must not stop at the first it
    // finds.
    const fs::path two = work / "2026-03-040506070890";
    put(two / "2026-03-04.scribbix", noteArchive("one"));
    put(two / "2026-03-05.scribbix", noteArchive("two"));
    writeText(two / "notes.txt", "not an archive");
    // The content is a valid archive, so the title would turn up among the results if the walk
    // ever tried a movie.
    put(two / "2026-03-04.mov", noteArchive("a movie is never tried"));
    put(two / ".hidden.scribbix", noteArchive("hidden"));
    writeText(work / "2026-03-040506070891" / "2026-03-04.mp4", "movie only");
    // The copy of a movie being made, or left by a copy cut short.
    writeText(work / "2026-03-040506070891" / "2026-03-05.mp4.partial", "half a movie");
    // One level of subfolder is still within the depth of 2 set below, whereas the next line nests
    // three levels and is reported as too deep.
    put(work / "2026-03-040506070892" / "sub" / "x.scribbix", noteArchive("below"));
    put(work / "2026-03-040506070893" / "1" / "2" / "3" / "x.scribbix", noteArchive("too deep"));
    // The title alone takes 5000 bytes, which puts the archive over the limit of 4000 set below.
    put(work / "2026-03-040506070894" / "big.scribbix", noteArchive(std::string(5000, 'b')));
    put(root / "outside" / "x.scribbix", noteArchive("outside"));
    // A linked folder and, further down, a linked file both lead to a valid archive outside.
    // Neither may be followed, or the title of that note would appear.
    fs::create_symlink(root / "outside", work / "2026-03-040506070895");
    fs::create_directories(work / "2026-03-040506070896");
    fs::create_symlink(root / "outside" / "x.scribbix",
                       work / "2026-03-040506070896" / "link.scribbix");
    // Opening a pipe for reading waits until someone writes to it, so a walk that tried this one
    // would hang at start-up. It has to be recognised by its type before it is opened.
    ASSERT_EQ(::mkfifo((work / "2026-03-040506070896" / "pipe.scribbix").c_str(), 0600), 0);
    // Lies directly in the working folder and not in a note folder, so it is not reopened even
    // though its content is valid.
    put(work / "loose.scribbix", noteArchive("loose"));

    test::WarningCapture warnings;
    // Small limits keep the test files small. Fields that are not named keep their defaults.
    const NoteWalkLimits limits{.maxFileBytes = 4000, .maxDepth = 2, .maxFiles = 100};
    const std::vector<SavedNote> notes = loadSavedNotes(work, limits);

    std::vector<std::string> titles;
    for (const auto& note : notes) titles.push_back(note.record->displayTitle);
    EXPECT_EQ(titles, (std::vector<std::string>{"one", "two", "below"}));
    EXPECT_EQ(notes[0].dataFilePath, fileURLTextForPath(two / "2026-03-04.scribbix"));
    EXPECT_EQ(notes[0].record->screenWidth, 1440);

    const std::vector<std::string> reported = {"notes.txt", "deeper than", "larger than",
                                               "link.scribbix", "pipe.scribbix"};
    for (const auto& text : reported)
        EXPECT_TRUE(warnings.contains(text))
            << text << " in " << testing::PrintToString(warnings.lines());
    // Movies are a normal part of a note folder and must not fill the log. The second check also
    // covers the partial copy, whose name contains the same extension.
    EXPECT_FALSE(warnings.contains(".mov"));
    EXPECT_FALSE(warnings.contains(".mp4"));
}

// Three files are tried and each gives its own warning. The cap then ends the walk with one
// warning for the rest, so five files give four messages and not five.
TEST_F(NoteFilesTest, StartUpStopsAtTheFileCap) {
    for (int i = 0; i < 5; ++i)
        writeText(work / "2026-03-040506070890" / (std::to_string(i) + ".txt"), "x");
    test::WarningCapture warnings;
    EXPECT_TRUE(loadSavedNotes(work, {.maxFiles = 3}).empty());
    EXPECT_EQ(warnings.count("are not reopened"), 1u);
    EXPECT_EQ(warnings.count("is not reopened"), 3u);
}

// Reopening decodes the archives on several threads: the notes must still
// come back in the walk's order (not in the order the decoders finish, so
// the first notes here are the slowest to decode), every broken archive
// must be reported once by its own path, and decoding must leave the
// picture cache alone even for a note whose board holds a picture.
TEST_F(NoteFilesTest, StartUpKeepsTheWalkOrderWhateverDecodesFirst) {
    // Enough notes to keep several decoders busy at once. The broken ones sit near the start, in
    // the middle and at the very end, where a lost or shifted result would show.
    constexpr int kNotes = 40;
    const std::set<int> broken = {3, 17, 39};
    for (int i = 0; i < kNotes; ++i) {
        char name[32];
        // The number is padded to four digits, so the order of the names is the order of the
        // numbers: 5 gives 2026-03-040506070005, which sorts before the folder of 10.
        std::snprintf(name, sizeof name, "2026-03-04050607%04d", i);
        const fs::path archive = work / name / "2026-03-04.scribbix";
        if (broken.contains(i)) {
            // Has the right extension and the right first bytes, so it reaches the decoder and
            // fails there rather than being sorted out by the walk.
            writeText(archive, "bplist00 but not really");
            continue;
        }
        StrokeModelList strokes;
        // The work falls with the number: note 0 has 160 strokes and note 38 has 8. If results
        // were handed on as they were finished, the later notes would tend to come first.
        for (int s = 0; s < (kNotes - i) * 4; ++s) {
            auto stroke = std::make_shared<StrokeModel>();
            for (int p = 0; p < 50; ++p) stroke->strokePoints.push_back({double(p), double(s)});
            strokes.push_back(std::move(stroke));
        }
        DrawingModelList board;
        if (i == 5) {
            auto picture = std::make_shared<ScreenWindowDrawingModel>();
            picture->drawingObjectType = DrawingObjectType::Image;
            // A fixed identifier lets the test ask the cache for precisely this picture at the
            // end.
            picture->guid = "picture-5";
            picture->contentImage = QImage(8, 8, QImage::Format_ARGB32);
            picture->contentImage.fill(Qt::red);
            board.push_back(picture);
        }
        const Bytes bytes = SXDragItemWindowModel::dragItemWindowModelWithStrokeModels(
                                std::move(strokes), std::move(board), "note " + std::to_string(i),
                                {1, 2, 3}, 1440, 900, kPostItNoteTypeWhiteBoard)
                                ->archivedData();
        fs::create_directories(archive.parent_path());
        std::ofstream(archive, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    test::WarningCapture warnings;
    const std::vector<SavedNote> notes = loadSavedNotes(work);

    std::vector<std::string> titles, expected;
    for (const auto& note : notes) titles.push_back(note.record->displayTitle);
    for (int i = 0; i < kNotes; ++i)
        if (!broken.contains(i)) expected.push_back("note " + std::to_string(i));
    EXPECT_EQ(titles, expected);
    // The loop below uses one index for both lists, so their lengths must agree first.
    ASSERT_EQ(notes.size(), expected.size());
    for (size_t n = 0; n < notes.size(); ++n) {
        // Drops the five characters of "note " and reads the number back. The stroke count and the
        // folder name are then checked against it, which shows that title, content and path belong
        // to the same note.
        const int i = std::stoi(titles[n].substr(5));
        EXPECT_EQ(notes[n].record->strokeModels.size(), size_t((kNotes - i) * 4)) << titles[n];
        EXPECT_NE(notes[n].dataFilePath.find(std::to_string(i) + "/2026-03-04.scribbix"),
                  std::string::npos)
            << notes[n].dataFilePath;
    }
    // One warning per path: none may be lost between threads, and none reported twice. The count
    // of the general wording afterwards shows that no healthy note was reported.
    for (int i : broken) {
        char name[32];
        std::snprintf(name, sizeof name, "2026-03-04050607%04d", i);
        EXPECT_EQ(warnings.count(name), 1u) << name;
    }
    EXPECT_EQ(warnings.count("is not reopened"), broken.size());
    // The picture came back inside its record; nothing went to the cache.
    ASSERT_EQ(notes[4].record->drawingModels.size(), 1u);
    // Index 4 is note 5, because note 3 is broken and leaves the list one shorter from there on.
    EXPECT_FALSE(notes[4].record->drawingModels[0]->contentImage.isNull());
    EXPECT_TRUE(
        SXImageCacheController::shareImageCacheController().imageWithGuid("picture-5").isNull());
}

// An ink note of `strokes` strokes of 50 points.
Bytes inkNote(const std::string& title, int strokes) {
    // Points and strokes are regular, so the size of the note depends almost entirely on the
    // stroke count. The budget test uses this to make notes that differ greatly in cost.
    StrokeModelList list;
    for (int s = 0; s < strokes; ++s) {
        auto stroke = std::make_shared<StrokeModel>();
        for (int p = 0; p < 50; ++p) stroke->strokePoints.push_back({double(p), double(s)});
        list.push_back(std::move(stroke));
    }
    return SXDragItemWindowModel::dragItemWindowModelWithStrokeModels(
               std::move(list), {}, title, {1, 2, 3}, 1440, 900, kPostItNoteTypeWhiteBoard)
        ->archivedData();
}

// Reopening holds everything within one budget, the notes handed on
// included, though it decodes on several threads: a note that does not fit
// beside the notes before it stays closed and is returned, in walk order,
// while the older notes open and later, smaller ones still do. The budget is
// set from what one small note needs alone (found by halving) and what it
// keeps once open.
TEST_F(NoteFilesTest, StartUpOpensWhatFitsTheBudgetOldestFirstAndLeavesTheRestUntouched) {
    // The note to be measured has a folder of its own, so that the working folder can be emptied
    // and refilled for each case.
    const fs::path probe = root / "probe";
    const fs::path one = probe / "2026-03-040506070890" / "2026-03-04.scribbix";
    const Bytes small = inkNote("small", 40);
    writeText(one, std::string(small.begin(), small.end()));
    // True when the single note opens within the given budget. The halving relies on this turning
    // from false to true just once as the budget grows.
    const auto opens = [&](size_t budget) {
        return !loadSavedNotes(probe, {.memoryBudget = budget}).empty();
    };
    // The lower bound is a budget that is too small and the upper one a budget that is enough,
    // here 64 MiB. The assertion that follows proves the upper bound before the search relies on
    // it.
    size_t fails = 0, fits = size_t{64} << 20;
    ASSERT_TRUE(opens(fits));
    // Each step keeps one bound failing and the other fitting, and halves the gap. It ends when
    // they are one byte apart, after 26 steps from 64 MiB, and the upper bound is then the
    // smallest budget that opens the note.
    while (fits - fails > 1) {
        const size_t mid = fails + (fits - fails) / 2;
        (opens(mid) ? fits : fails) = mid;
    }
    // What an opened note goes on holding, as opposed to what opening it needs for a moment. The
    // cases below add the two.
    const size_t kept = loadSavedNotes(probe)[0].record->memoryCost();
    // Opening must need more than is kept afterwards, otherwise the sums in the table would not
    // separate the cases.
    ASSERT_LT(kept, fits);

    // The nth small note needs the budget for one plus what the n - 1 before it keep. With room
    // for 2.5 kept notes the third fits, since it needs 2, and the fourth does not, since it needs
    // 3. With 3.5 the large note is refused and keeps nothing, so the three small ones fit. With
    // 4.5 four notes fit easily, needing 3. The halves leave a margin on both sides.
    struct Case {
        const char* name;
        std::string notes;   // s: a small note, L: one that needs more than the whole budget
        double keptRoom;     // the budget: what one small note needs alone, and this many kept
        std::string opened;  // the notes that open, by index
    } cases[] = {
        {"kept notes fill the budget", "ssssss", 2.5, "012"},
        {"one note larger than the whole", "sLss", 3.5, "023"},
        {"everything fits", "ssss", 4.5, "0123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from nothing; writing the first archive makes the working folder again.
        fs::remove_all(work);
        std::vector<fs::path> archives;
        for (size_t i = 0; i < c.notes.size(); ++i) {
            char name[48];
            std::snprintf(name, sizeof name, "2026-03-04050607%04zu", i);
            archives.push_back(work / name / "2026-03-04.scribbix");
            // The title is the note's index, so the titles joined together in the callback spell
            // the opened column of the table. The large note has 4000 strokes against 40, a
            // hundred times as many.
            const Bytes bytes = inkNote(std::to_string(i), c.notes[i] == 'L' ? 4000 : 40);
            writeText(archives.back(), std::string(bytes.begin(), bytes.end()));
        }
        // Taken before reopening, so the final comparison can show that no archive, opened or
        // refused, was changed on disk.
        std::vector<std::string> before;
        for (const auto& archive : archives) before.push_back(readText(archive));

        test::WarningCapture warnings;
        std::string opened;
        // This form hands each note to the callback as it is ready and returns the paths that did
        // not fit. The callback adds to the string in order, so the string checks the order as
        // well as the choice.
        const std::vector<fs::path> refused =
            loadSavedNotes(work, {.memoryBudget = fits + size_t(c.keptRoom * double(kept))},
                           [&](SavedNote note) { opened += note.record->displayTitle; });

        EXPECT_EQ(opened, c.opened);
        std::vector<fs::path> closed;
        for (size_t i = 0; i < archives.size(); ++i)
            if (c.opened.find(char('0' + i)) == std::string::npos) closed.push_back(archives[i]);
        // The expected list is built by rising index, which is the walk's order, so the refused
        // paths must come back in that order too.
        EXPECT_EQ(refused, closed);
        for (const auto& archive : closed) EXPECT_TRUE(warnings.contains(archive.string()));
        for (size_t i = 0; i < archives.size(); ++i)
            EXPECT_EQ(readText(archives[i]), before[i]) << archives[i];
    }
}

// What saves cut short leave (the program killed half-way) is tidied at the
// next start: the only copy of a note becomes the note again, the rest goes,
// and nothing that is not such a leftover is touched.
TEST_F(NoteFilesTest, WhatSavesCutShortLeftIsTidiedAtStartAndTheOnlyCopyIsKept) {
    // A save killed between writing its archive in full and naming it.
    auto child = test::runInChild([&]() -> std::string {
        // The hook runs when the temporary archive is complete but not yet named. Leaving by _exit
        // skips destructors, so nothing is cleaned up and the temporary directory stays for the
        // parent. It is set inside the child, so the parent's own saves are not meant to end this
        // way.
        setBeforeRenameHookForTesting([] { ::_exit(1); });
        save("cut short");
        // Reached only if the hook never ran. The text then explains the failed exit code in the
        // parent.
        return "the save ended without reaching its rename";
    });
    ASSERT_EQ(child.exitCode, 1) << child.report;
    ASSERT_TRUE(loadSavedNotes(work).empty()) << "a temporary archive is no note";
    const fs::path cut = work / "2026-03-040506070890";
    // Shows that the child really left its folder behind; without it the tidying below would have
    // nothing to rescue.
    ASSERT_TRUE(fs::is_directory(cut));

    const Bytes whole = noteArchive("whole");
    const auto put = [](const fs::path& path, const Bytes& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    // Moves the folder's time back an hour so that it counts as abandoned. It has to be called
    // after the files are put in, because adding an entry to a folder renews its time.
    const auto settle = [](const fs::path& path) {
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
    };
    // Cut off while writing, in a folder of its own.
    put(work / "2026-03-040506070891" / ".2026-03-04.scribbix.00000000000000aa.tmp",
        Bytes(whole.begin(), whole.begin() + long(whole.size() / 2)));
    // Half an archive cannot become a note again, so this folder is expected to vanish together
    // with its temporary file.
    settle(work / "2026-03-040506070891");
    // Cut off before anything was written; one a minute ago, one just now
    // (a save or a recording that has only made its folder yet).
    fs::create_directories(work / "2026-03-040506070892");
    settle(work / "2026-03-040506070892");
    // Left with its fresh time on purpose. It looks like the empty folder before it, and only its
    // age says that someone may be about to write into it.
    fs::create_directories(work / "2026-03-040506070893");
    // Not a note archive's temporary file; and a note folder that is a link.
    put(work / "2026-03-040506070894" / ".notes.txt.0123456789abcdef.tmp", whole);
    // A name that tidying would otherwise act on, but reachable only through the link made next.
    // It must still be there at the end.
    put(root / "outside" / ".2026-03-04.scribbix.0123456789abcdef.tmp", whole);
    fs::create_symlink(root / "outside", work / "2026-03-040506070895");

    tidyNoteFolders(work);

    const std::vector<SavedNote> notes = loadSavedNotes(work);
    // Only the complete archive from the killed save comes back, under its final name and in the
    // same folder, although that folder was written just a moment ago.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].record->displayTitle, "cut short");
    EXPECT_EQ(notes[0].dataFilePath, fileURLTextForPath(cut / "2026-03-04.scribbix"));
    std::vector<std::string> left;
    // The recursive iterator does not enter linked folders by default, so the link appears as one
    // entry and the files behind it are not listed.
    for (const auto& entry : fs::recursive_directory_iterator(work))
        left.push_back(entry.path().lexically_relative(work).string());
    // Directory iteration has no fixed order, so the paths are sorted before they are compared.
    std::sort(left.begin(), left.end());
    // The folders ending in 0891 and 0892 are gone: one held a broken half, the other was empty
    // and old. What stays is the rescued note, the fresh empty folder, the temporary file of
    // something other than an archive, and the link itself.
    EXPECT_EQ(left,
              (std::vector<std::string>{
                  "2026-03-040506070890", "2026-03-040506070890/2026-03-04.scribbix",
                  "2026-03-040506070893", "2026-03-040506070894",
                  "2026-03-040506070894/.notes.txt.0123456789abcdef.tmp", "2026-03-040506070895"}));
    EXPECT_TRUE(fs::exists(root / "outside" / ".2026-03-04.scribbix.0123456789abcdef.tmp"));
}

}  // namespace
}  // namespace sx
