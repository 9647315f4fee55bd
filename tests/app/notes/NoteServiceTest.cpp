// The note service offscreen: title serials, the limit on the number of
// notes, the column layout beside the toolbar, the hover preview, the counts
// the toolbar reads, the answers to the note windows, the drag
// notifications, and reopening saved notes.

#include "app/notes/SXDragItemService/SXDragItemService.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/canvas/SXImageCacheController/SXImageCacheController.h"
#include "app/canvas/ScreenWindowDrawingModel.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/notes/SXDragItemService/SXCoverImageWindowController.h"
#include "app/notes/SXDragItemWindowModel/NoteFiles.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Screens.h"
#include "platform/SettingsDomain.h"
#include "platform/windows/OverlayWindow.h"
#include "tests/support/MemorySecretStore.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

namespace fs = std::filesystem;
using P = PreferenceController;
constexpr double kTimeout = 20;

// Gives a picture of one colour as PNG bytes made in memory. The plain colour lets a test
// recognise the picture again from a single pixel.
Bytes png(int w, int h, QColor colour = Qt::yellow) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(bytes.begin(), bytes.end());
}

// The points lie on y = 2x, so stroke(3) gives (0,0), (1,2) and (2,4). The tests tell strokes
// apart by their number of points after a note has been stored and read back.
std::shared_ptr<StrokeModel> stroke(int points) {
    auto s = std::make_shared<StrokeModel>();
    for (int i = 0; i < points; ++i) s->strokePoints.push_back({double(i), double(2 * i)});
    s->penColor = 3;
    s->penSize = 4;
    return s;
}

// Fixture for the shared service on a made-up screen, with its settings, image cache and working
// folder kept to the test. Tests steer the service through recording, roomVisible and work, which
// the hooks read each time they are called.
class NoteService : public ::testing::Test {
protected:
    void SetUp() override {
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        PreferenceController::setSecretStoreForTesting(std::make_shared<MemorySecretStore>());
        P::setDefaultPreference();
        ASSERT_TRUE(P::setNowUseBoardType(0));
        // Every frame expected below follows from this screen and from the toolbar frame set
        // further down, so changing either one moves the numbers of the layout tests.
        setScreen(Rect(0, 0, 1920, 1080));
        SXImageCacheController::resetSharedForTesting(dir / "cache");
        work = dir / "ScribbixDocuments";
        SXDragItemService::Hooks hooks;
        hooks.recordingRunsOrPaused = [this] { return recording; };
        hooks.cloudBoardWindowVisible = [this] { return roomVisible; };
        hooks.workingFolder = [this] { return work; };
        service().setHooks(std::move(hooks));
        // The service outlives a test, and the drag test ends with this mode switched on, so it is
        // switched off for each new test.
        service().setEnterHideMemoMode(false);
        service().setTargetToolbarFrame(Rect(1500, 1000, 400, 60));
        countToken = NotificationCenter::defaultCenter().addObserver(
            kChangedMemoCountNotification, [this](const Notification&) { ++memoCountPosts; });
    }
    void TearDown() override {
        // No save may still be writing when its note is removed and the temporary folder goes with
        // the fixture.
        for (const auto& c : service().windowControllers())
            EXPECT_TRUE(c->storage().waitUntilIdle(kTimeout));
        service().removeAllWindows();
        SXCoverImageWindowController::closeWindow();
        // Controllers closed by their windows go on a later turn.
        waitKeepingLoop(0.01);
        // The hooks and the observer both hold a pointer to this fixture. They are dropped here,
        // since the shared service and the notification centre live on after it.
        service().setHooks({});
        countToken.reset();
        Screens::shared().clearScreensForTesting();
    }

    static SXDragItemService& service() { return SXDragItemService::sharedService(); }

    // Only the visible part varies. The full frame stays 1920 by 1080, so a test can make room for
    // fewer rows without changing the screen itself.
    static void setScreen(const Rect& visible) {
        ScreenInfo screen;
        screen.name = "test";
        screen.frame = Rect(0, 0, 1920, 1080);
        screen.visibleFrame = visible;
        screen.depth = 24;
        screen.primary = true;
        Screens::shared().setScreensForTesting({screen});
    }

    // The pointer is not owned by the caller: the service keeps the controllers in its list. A
    // controller whose window was closed goes on a later turn of the loop, so the pointer must not
    // be kept past that.
    SXDragItemWindowController* add(PostItNoteType type = kPostItNoteTypePostIt,
                                    const std::string& title = "Note", Bytes image = png(40, 30)) {
        return service().addWindowWithImageData(std::move(image), {}, {}, title, {}, type, 1920,
                                                1080);
    }
    // An ASSERT in a helper leaves only the helper. The test is marked as failed, but it goes on
    // with fewer notes than it asked for.
    void addNotes(size_t n, PostItNoteType type = kPostItNoteTypePostIt) {
        for (size_t i = 0; i < n; ++i) ASSERT_NE(add(type), nullptr);
    }
    Rect frameOf(size_t i) const { return service().dragItemWindowControllerByIndex(i)->frame(); }

    test::TempDir dir;
    fs::path work;
    bool recording = false;
    bool roomVisible = false;
    int memoCountPosts = 0;
    ObserverToken countToken;
};

// ---- Serials ---------------------------------------------------------------------------------

TEST_F(NoteService, TitlesCarryTwoDigitSerialsThatWrapAfter99AndAreNeverReused) {
    while (service().serialNumber() != 97) service().curSerialNumber();
    // The count was first moved on to 97, so these two notes get 98 and 99. The next number is
    // serial % 99 + 1, which turns 99 into 1: there is no 00 and no 100.
    ASSERT_NE(add(kPostItNoteTypePostIt, "Memo"), nullptr);
    ASSERT_NE(add(kPostItNoteTypePostIt, "Memo"), nullptr);
    EXPECT_EQ(service().dragItemWindowControllerByIndex(0)->displayWindowTitle(), "Memo 98");
    EXPECT_EQ(service().dragItemWindowControllerByIndex(1)->displayWindowTitle(), "Memo 99");
    ASSERT_NE(add(kPostItNoteTypeVideo, "Clip"), nullptr);
    EXPECT_EQ(service().dragItemWindowControllerByIndex(2)->displayWindowTitle(), "Clip 01");

    // A closed note's serial is not handed out again.
    service().dragItemWindowControllerByIndex(2)->close();
    // Number 01 was the closed note's, and the count has moved past it, so the note that takes its
    // place at index 2 becomes 02.
    ASSERT_EQ(service().windowCount(), 2u);
    ASSERT_NE(add(kPostItNoteTypePostIt, "Memo"), nullptr);
    EXPECT_EQ(service().dragItemWindowControllerByIndex(2)->displayWindowTitle(), "Memo 02");
}

// ---- The limit -------------------------------------------------------------------------------

struct LimitCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    size_t notes;
    bool recording;
    // 0 stands for no board in use. Any other value may reserve a place, depending on the
    // annotation choice and on the kind of the note asked for.
    uint64_t boardInUse;
    uint64_t annotationChoice;
    PostItNoteType kind;
    bool allowed;
};

class NoteLimit : public NoteService, public ::testing::WithParamInterface<LimitCase> {};

// The maximum is set to 10 here, and the rows are counted against it. Adding the notes comes
// first, so the recording and the board bear only on the question asked at the end.
TEST_P(NoteLimit, OneMoreNoteIsAllowedOnlyWithinTheMaximum) {
    const LimitCase& c = GetParam();
    ASSERT_TRUE(P::setMaximumPostItNoteCount(10));
    addNotes(c.notes);
    recording = c.recording;
    ASSERT_TRUE(P::setNowUseBoardType(c.boardInUse));
    ASSERT_TRUE(P::setLeaveScreenAnnotationBoardChoice(c.annotationChoice));
    EXPECT_EQ(service().canAddPostItNoteForType(c.kind), c.allowed);
}

// Nine notes and a running recording make ten, so there is no place left; eight and a recording
// make nine, which leaves one. A board in use takes a place in the same way, but only against
// kinds 0 and 4: kinds 1 to 3 are still allowed at nine notes. With annotation choice 1 the board
// takes no place at all. The function at the end names each test after its row.
INSTANTIATE_TEST_SUITE_P(
    Table, NoteLimit,
    ::testing::Values(LimitCase{"NineNotesOneFree", 9, false, 0, 0, 0, true},
                      LimitCase{"TenNotesFull", 10, false, 0, 0, 1, false},
                      // The running recording's video note takes a place too.
                      LimitCase{"NineNotesWhileRecording", 9, true, 0, 0, 0, false},
                      LimitCase{"EightNotesWhileRecording", 8, true, 0, 0, 4, true},
                      // The board in use will become a note when it is left.
                      LimitCase{"BoardWritingNote", 9, false, 2, 0, 0, false},
                      LimitCase{"BoardVideoNote", 9, false, 2, 0, 4, false},
                      LimitCase{"BoardWhiteboardNote", 9, false, 2, 0, 1, true},
                      LimitCase{"BoardBlackboardNote", 9, false, 2, 0, 2, true},
                      LimitCase{"BoardDiscussionNote", 9, false, 2, 0, 3, true},
                      LimitCase{"BoardLeftWithoutNote", 9, false, 2, 1, 0, true},
                      LimitCase{"BoardEightNotes", 8, false, 2, 0, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Layout ----------------------------------------------------------------------------------

TEST_F(NoteService, NotesStackDownwardsFromTheTopBesideTheToolbarAndStartColumnsAtTheTop) {
    // Notes of 180 points: two rows fit in 500 points, the third starts a
    // new column at the top.
    setScreen(Rect(0, 0, 1920, 500));
    // Worked for the first case: y grows upwards, so the top note sits at 500 - 180 = 320 and the
    // next one 180 + 20 lower, at 120. A third would start at -80, so it opens a column. The
    // columns step by 200 + 20: 1500 - 220 = 1280, then 1060. To the right of the toolbar they
    // begin at 300 + 400 + 20 = 720. With the room window the anchor is 1920 - 400 = 1520, which
    // gives 1300.
    struct Case {
        const char* name;
        double toolbarX;
        bool room;
        std::vector<Point> origins;
    };
    // Columns of 220 points: two columns fit left of the anchor at 1500,
    // not left of one at 300, where they grow to the right of the toolbar.
    const std::vector<Case> cases = {
        {"Left", 1500, false, {{1280, 320}, {1280, 120}, {1060, 320}}},
        {"Right", 300, false, {{720, 320}, {720, 120}, {940, 320}}},
        // With the room window up the anchor is the screen's right edge less
        // the toolbar's width.
        {"Room", 300, true, {{1300, 320}, {1300, 120}, {1080, 320}}},
    };
    addNotes(3);
    // The same three notes are laid out again for each case, so the result may depend only on the
    // toolbar and the room window, not on where the notes stood before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        roomVisible = c.room;
        service().setTargetToolbarFrame(Rect(c.toolbarX, 440, 400, 60));
        service().layoutAllWindow();
        for (size_t i = 0; i < c.origins.size(); ++i) {
            EXPECT_EQ(frameOf(i).origin, c.origins[i]) << "note " << i;
            EXPECT_EQ(frameOf(i).size, (Size{200, 180})) << "note " << i;
        }
    }
}

TEST_F(NoteService, AHiddenNoteIsNoBasisForTheNextOne) {
    addNotes(3);
    SXDragItemWindowController* middle = service().dragItemWindowControllerByIndex(1);
    // Without its delegate the service does not hear of the close. The window is hidden while the
    // note stays in the list, which is the state this test needs.
    middle->setDelegate(nullptr);
    middle->close();
    service().layoutAllWindow();
    // The third note takes the place right under the first, as if the hidden one were not there:
    // the same column, and one note height and one gap lower.
    EXPECT_EQ(frameOf(2).origin.x, frameOf(0).origin.x);
    EXPECT_EQ(frameOf(2).origin.y, frameOf(0).minY() - 180 - 20);
    EXPECT_FALSE(middle->isVisible());
    EXPECT_EQ(service().windowCount(), 3u);
}

// 150 / 200 gives no whole row, and dividing the number of notes by that would fail. Each note
// takes its own column instead, 3 * 220 = 660 wide. The tops stay at the upper edge, so the notes
// hang out below it at 150 - 180 = -30.
TEST_F(NoteService, NotesTallerThanTheScreenTakeAColumnEachWithoutDividingByZero) {
    setScreen(Rect(0, 0, 1920, 150));
    addNotes(3);
    // 180 + 20 points do not fit in 150: no whole row, one column per note.
    EXPECT_EQ(service().totalWindowWidth(), 3 * 220);
    service().layoutAllWindow();
    EXPECT_EQ(frameOf(0).origin, (Point{1280, -30}));
    EXPECT_EQ(frameOf(1).origin, (Point{1060, -30}));
    EXPECT_EQ(frameOf(2).origin, (Point{840, -30}));
}

// The width is 0 with no notes. One note takes 220: its own 200 points and the gap of 20 that
// belongs to each column.
TEST_F(NoteService, WithoutNotesTheColumnsAreOneGapWide) {
    EXPECT_EQ(service().totalWindowWidth(), 0);
    addNotes(1);
    EXPECT_EQ(service().totalWindowWidth(), 220);
}

// ---- The hover preview --------------------------------------------------------------------

TEST(CoverImage, SizeFollowsTheLongerSideAndNothingHasNoSize) {
    // The longer side becomes 500 and the other keeps the proportion: 300 by 600 is scaled by 500
    // / 600 to 250 by 500. Smaller pictures are enlarged, as the 400 square shows. A side of zero
    // or less gives an empty size, so no caller divides by it.
    struct Case {
        Size image;
        Size preview;
    };
    const Case cases[] = {
        {{300, 600}, {250, 500}}, {{600, 300}, {500, 250}}, {{400, 400}, {500, 500}},
        {{0, 600}, {0, 0}},       {{300, 0}, {0, 0}},       {{0, 0}, {0, 0}},
        {{-5, 10}, {0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(coverImageSizeForImageSize(c.image), c.preview)
            << c.image.width << "x" << c.image.height;
    }
}

// In the plain case the preview ends where the note begins, 1000 - 250 = 750, and the tops are
// level: 600 + 180 - 500 = 280. At the left edge x would be -250, so the preview goes to the
// note's right side at 200. Near the bottom y would be 180 - 500 = -320 and is raised to 0.
TEST(CoverImage, SitsLeftOfTheNoteUnlessThereIsNoRoom) {
    struct Case {
        const char* name;
        Rect note;
        Rect preview;
    };
    const Case cases[] = {
        {"Left", Rect(1000, 600, 200, 180), Rect(750, 280, 250, 500)},
        {"ScreenLeftEdge", Rect(0, 600, 200, 180), Rect(200, 280, 250, 500)},
        {"ScreenBottom", Rect(1000, 0, 200, 180), Rect(750, 0, 250, 500)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(coverImageFrameForNoteFrame(c.note, {250, 500}), c.preview) << c.name;
    }
}

TEST_F(NoteService, ThePreviewOpensBesideTheHoveredNoteAndClosesOnlyForIt) {
    SXDragItemWindowController* portrait =
        add(kPostItNoteTypePostIt, "Note", png(300, 600, Qt::blue));
    SXDragItemWindowController* other = add();
    ASSERT_TRUE(portrait && other);
    SXCoverImageWindowController& preview = SXCoverImageWindowController::sharedWindowController();

    // The delegate method is called directly, as the note window would call it, so the test needs
    // no real pointer movement.
    service().dragItemWindowControllerDidEnter(*portrait);
    ASSERT_TRUE(preview.isVisible());
    EXPECT_EQ(service().hoverWindowIndex(), std::optional<size_t>(0));
    const Rect frame = windowFrameInScreenSpace(preview.window());
    EXPECT_EQ(frame.size, (Size{250, 500}));
    // The preview touches the note without covering it: its right edge is the note's left edge.
    // The size is that of the 300 by 600 picture scaled to 250 by 500.
    EXPECT_EQ(frame.maxX(), portrait->frame().minX());
    const QPixmap shown = preview.coverImageView()->pixmap();
    EXPECT_EQ(shown.size(), QSize(250, 500));
    EXPECT_EQ(shown.toImage().pixelColor(125, 250), QColor(Qt::blue));

    // Leaving a note other than the one being previewed must change nothing. Otherwise a late
    // leave from one note would close the preview just opened for the next.
    service().dragItemWindowControllerDidOut(*other);
    EXPECT_TRUE(preview.isVisible());
    service().dragItemWindowControllerDidOut(*portrait);
    EXPECT_FALSE(preview.isVisible());

    service().dragItemWindowControllerDidEnter(*portrait);
    // The preview is a window of its own, so hiding the notes has to close it as well, or it would
    // stay on screen beside nothing.
    service().hideWindows();
    EXPECT_FALSE(preview.isVisible());
}

TEST_F(NoteService, ANoteWithoutAPictureOpensNoPreview) {
    SXDragItemWindowController* blank = add(kPostItNoteTypePostIt, "Note", Bytes{});
    ASSERT_NE(blank, nullptr);
    // The picture of the window is emptied in addition to the record's, so that there is none to
    // be found in either place.
    blank->draggingImageView()->setImage(QImage());
    service().dragItemWindowControllerDidEnter(*blank);
    EXPECT_FALSE(SXCoverImageWindowController::sharedWindowController().isVisible());
    // The note still counts as hovered although nothing was opened for it, so the hover index must
    // not be read as a sign that a preview is showing.
    EXPECT_EQ(service().hoverWindowIndex(), std::optional<size_t>(0));
}

// ---- Counts ----------------------------------------------------------------------------------

TEST_F(NoteService, CountsForTheToolbar) {
    // Hidden means that no note window is visible, and this holds for an empty service too.
    EXPECT_TRUE(service().isHideWindows());
    EXPECT_EQ(service().postItNoteWindowValidCount(), 0);

    // The order fixes the indexes used below: the two plain notes are 0 and 1, the video note is 2
    // and the whiteboard note is 3.
    addNotes(2, kPostItNoteTypePostIt);
    addNotes(1, kPostItNoteTypeVideo);
    addNotes(1, kPostItNoteTypeWhiteBoard);
    EXPECT_FALSE(service().isHideWindows());
    EXPECT_EQ(service().postItNoteWindowVisibleCount(), 4);
    EXPECT_EQ(service().postItNoteWindowValidCount(), 4);
    // While a board is in use the video notes do not count.
    ASSERT_TRUE(P::setNowUseBoardType(3));
    EXPECT_EQ(service().postItNoteWindowValidCount(), 3);

    service().hideWindows();
    EXPECT_TRUE(service().isHideWindows());
    EXPECT_EQ(service().postItNoteWindowVisibleCount(), 0);
    EXPECT_EQ(service().windowCount(), 4u);

    // With a board in use the video note at index 2 stays hidden, which leaves three.
    service().showAllWindowsButVideo();
    EXPECT_EQ(service().postItNoteWindowVisibleCount(), 3);
    EXPECT_FALSE(service().dragItemWindowControllerByIndex(2)->isVisible());
    ASSERT_TRUE(P::setNowUseBoardType(0));
    // The same call shows the video note too once no board is in use, in spite of its name: the
    // board setting decides, not the call alone.
    service().showAllWindowsButVideo();
    EXPECT_EQ(service().postItNoteWindowVisibleCount(), 4);
    // Four notes have the indexes 0 to 3. One past the end gives nullptr, so a caller must check
    // the result before using it.
    EXPECT_EQ(service().dragItemWindowControllerByIndex(4), nullptr);
}

TEST_F(NoteService, ShowingNotesNeverFitsTheirBoardObjectsToTheScreen) {
    auto object = std::make_shared<ScreenWindowDrawingModel>();
    object->drawingObjectType = DrawingObjectType::Rectangle;
    object->edgePoints = {{100, 100}, {300, 100}, {300, 200}, {100, 200}};
    // A copy of the points, since the note may hold the very same object, and a comparison with
    // that would prove nothing.
    const auto before = object->edgePoints;
    // Laid out on a screen of another size than the test's.
    SXDragItemWindowController* note = service().addWindowWithImageData(
        png(40, 30), {}, {object}, "Board", {}, kPostItNoteTypeWhiteBoard, 1000, 500);
    ASSERT_NE(note, nullptr);
    ASSERT_TRUE(P::setNowUseBoardType(2));
    // Going from a 1000 by 500 screen to 1920 by 1080 would stretch the points by 1.92 and 2.16.
    // Fitting on each showing would add up, so both ways of showing are repeated and the points
    // must still be exactly as they were.
    for (int i = 0; i < 5; ++i) {
        service().showAllWindowsButVideo();
        service().showWindows();
        EXPECT_EQ(service().postItNoteWindowValidCount(), 1);
    }
    EXPECT_EQ(note->dragItemWindowModel()->drawingModels.front()->edgePoints, before);
}

// ---- The note windows' requests -----------------------------------------------------------

TEST_F(NoteService, AClosedNoteLeavesAndTheOthersMoveUp) {
    addNotes(3);
    const Rect first = frameOf(0);
    const Rect second = frameOf(1);
    // Adding the three notes has posted the count already. Starting from zero lets the check below
    // see the one post that the close makes.
    memoCountPosts = 0;
    service().dragItemWindowControllerByIndex(0)->close();
    EXPECT_EQ(service().windowCount(), 2u);
    // The indexes shift with the close: what was note 1 is now note 0 and has moved into the first
    // frame, and the last one follows into the second.
    EXPECT_EQ(frameOf(0), first);
    EXPECT_EQ(frameOf(1), second);
    EXPECT_EQ(memoCountPosts, 1);

    // A hidden note's window closing does not end the note.
    service().hideWindows();
    service().dragItemWindowControllerByIndex(0)->close();
    EXPECT_EQ(service().windowCount(), 2u);
    EXPECT_EQ(memoCountPosts, 1);
}

TEST_F(NoteService, EveryAddedNotePostsTheCountAndIsSaved) {
    memoCountPosts = 0;
    std::vector<std::string> saved;
    ObserverToken token = NotificationCenter::defaultCenter().addObserver(
        SXDragItemStorage::kFinishSavingNotification, [&](const Notification& n) {
            // Only saves that succeeded are collected, so a failed one would leave the wait below
            // to run out. The casts throw if the key is missing or holds another type.
            if (std::any_cast<bool>(n.userInfo.at(SXDragItemStorage::kSavedKey)))
                saved.push_back(
                    std::any_cast<std::string>(n.userInfo.at(SXDragItemStorage::kDataFilePathKey)));
        });
    addNotes(2);
    // The count is posted as part of adding and does not wait for the save, so it can be checked
    // at once.
    EXPECT_EQ(memoCountPosts, 2);
    ASSERT_TRUE(waitUntil([&] { return saved.size() == 2; }, kTimeout));
    // Each note saves on its own queue, so either may finish first.
    for (size_t i = 0; i < 2; ++i) {
        const std::string path = service().dragItemWindowControllerByIndex(i)->dataFilePath();
        EXPECT_NE(std::find(saved.begin(), saved.end(), path), saved.end()) << path;
    }
    EXPECT_NE(saved[0], saved[1]);
}

TEST_F(NoteService, AnEditMakesANewNoteTitledByItsKind) {
    SXDragItemWindowController* source = add();
    ASSERT_NE(source, nullptr);
    struct Case {
        PostItNoteType kind;
        const char* titleKey;
    };
    // The record's own name, edited, is not used: the title comes from the kind. Video and
    // whiteboard notes share one title text, so the title does not tell these kinds apart.
    for (const Case& c : {Case{kPostItNoteTypePostIt, "MLS_PostItNotes"},
                          Case{kPostItNoteTypeVideo, "MLS_MultipleVideo"},
                          Case{kPostItNoteTypeWhiteBoard, "MLS_MultipleVideo"}}) {
        auto record = SXDragItemWindowModel::dragItemWindowModelWithStrokeModels(
            {stroke(3)}, {}, "edited", png(20, 20), 800, 600, c.kind);
        const size_t before = service().windowCount();
        // Worked out before the request, because adding the note moves the count on. The step is
        // the one the service makes, so a count of 99 gives 1 here.
        const uint64_t serial = service().serialNumber() % 99 + 1;
        service().dragItemWindowControllerRequestNewPostItNote(*source, record, std::nullopt);
        ASSERT_EQ(service().windowCount(), before + 1);
        SXDragItemWindowController* made = service().windowControllers().back().get();
        EXPECT_EQ(made->displayWindowTitle(),
                  localized(c.titleKey) +
                      QString::asprintf(" %.2llu", (unsigned long long)serial).toStdString());
        EXPECT_EQ(made->dragItemWindowModel()->postItNoteType, c.kind);
        EXPECT_EQ(made->dragItemWindowModel()->strokeModels.size(), 1u);
    }
}

TEST_F(NoteService, ABoardNoteAsksToBeTakenBackWithItsRecordAndArchive) {
    SXDragItemWindowController* note = add(kPostItNoteTypeBlackBoard);
    ASSERT_NE(note, nullptr);
    // The archive has its path only after the save. This test is about a note already stored; the
    // one asked for in the middle of a save has its own test below.
    ASSERT_TRUE(note->storage().waitUntilIdle(kTimeout));
    std::optional<MaximizeBoardRequest> asked;
    ObserverToken token = NotificationCenter::defaultCenter().addObserver(
        kMaximizeBoardNotification, [&](const Notification& n) {
            // Casting through a pointer gives nullptr for an object of another type, where a cast
            // by value would throw inside the observer.
            if (auto* r = std::any_cast<MaximizeBoardRequest>(&n.object)) asked = *r;
        });
    service().dragItemWindowControllerRequestMaxmize(*note);
    ASSERT_TRUE(asked.has_value());
    // The request carries the note's own record and not a copy, so the board goes on with the same
    // strokes and objects.
    EXPECT_EQ(asked->model, note->dragItemWindowModel());
    EXPECT_FALSE(asked->dataPath.empty());
    EXPECT_EQ(asked->dataPath, note->dataFilePath());
}

TEST_F(NoteService, ABoardNoteTakenBackWhileItIsSavedComesBackWithItsArchive) {
    // The edit button pressed at once: the save made when the note was added
    // has not ended. The board must come back with the archive, or that save
    // would leave this version on disk beside the note the board becomes.
    const auto line = ScreenWindowDrawingModel::drawingModelFromFirstPoint(
        {10, 20}, {110, 20}, DrawingObjectType::Line, QImage(), false, 0);
    SXDragItemWindowController* note = service().addWindowWithImageData(
        png(40, 30), {}, {line}, "Board", {}, kPostItNoteTypeWhiteBoard, 1920, 1080);
    ASSERT_NE(note, nullptr);
    ASSERT_TRUE(note->isBoard());
    // The requests are collected in a list instead of in one variable, so that a second one from
    // the second press would show.
    std::vector<MaximizeBoardRequest> asked;
    ObserverToken token = NotificationCenter::defaultCenter().addObserver(
        kMaximizeBoardNotification, [&](const Notification& n) {
            if (auto* r = std::any_cast<MaximizeBoardRequest>(&n.object)) asked.push_back(*r);
        });
    note->onClickEdit();
    note->onClickEdit();  // a second press meanwhile asks nothing more
    ASSERT_TRUE(waitUntil([&] { return !asked.empty(); }, kTimeout)) << "the board never came back";
    // The first request has ended the wait above. This extra time is for a second one, which would
    // otherwise arrive after the check.
    waitKeepingLoop(0.1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_FALSE(asked.front().dataPath.empty()) << "taken back without its archive";
    // Reading the folder back shows that exactly one version of the note is on disk and that the
    // request names that one.
    const auto saved = loadSavedNotes(work);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(asked.front().dataPath, saved.front().dataFilePath);
}

// ---- Drags of notes ------------------------------------------------------------------------

TEST_F(NoteService, ADraggedNoteHidesTheOthersUntilItIsLetGo) {
    // The three notes are two plain ones and a video. Letting go brings back all three without a
    // board and two with one, as the video note is left out. It brings back none when the notes
    // are meant to stay hidden.
    struct Case {
        const char* name;
        uint64_t boardInUse;
        bool hideMemoMode;
        int shownAfter;
    };
    addNotes(2);
    addNotes(1, kPostItNoteTypeVideo);
    auto& center = NotificationCenter::defaultCenter();
    for (const Case& c : {Case{"NoBoard", 0, false, 3}, Case{"Board", 1, false, 2},
                          Case{"HideMemoMode", 0, true, 0}}) {
        SCOPED_TRACE(c.name);
        // Each round begins with every note on screen, whatever the round before left hidden.
        service().showWindows();
        ASSERT_TRUE(P::setNowUseBoardType(c.boardInUse));
        service().setEnterHideMemoMode(c.hideMemoMode);
        // The counts are read directly after each post, so the service has to act on these
        // notifications before post returns.
        center.post(kMouseDownInPostItNoteNotification);
        EXPECT_EQ(service().postItNoteWindowVisibleCount(), 0);
        EXPECT_TRUE(service().isHideWindows());
        center.post(kMouseUpInPostItNoteNotification);
        EXPECT_EQ(service().postItNoteWindowVisibleCount(), c.shownAfter);
    }
}

// ---- Movies and reopening ----------------------------------------------------------------

TEST_F(NoteService, AFinishedCopyGoesToTheNoteWithThatMovieOnly) {
    // The list holds a video note without a movie, the one with the movie and a plain note. The
    // search must pass the first and find the second.
    addNotes(1, kPostItNoteTypeVideo);
    const fs::path movie = work / "rec" / "movie.mov";
    // No file is made at this path. The note is found by the movie path it was added with, so the
    // test needs no real movie.
    ASSERT_NE(service().addWindowWithImageData({}, "Clip", movie, kPostItNoteTypeVideo), nullptr);
    addNotes(1);
    test::WarningCapture warnings;
    EXPECT_TRUE(
        service().dragItemWindowControllerUpadteRealFile(movie, work / "rec" / "movie.mp4"));
    // No note has this movie. The call must answer false and leave a warning, and not give the
    // file to some other note.
    EXPECT_FALSE(
        service().dragItemWindowControllerUpadteRealFile(work / "other.mov", work / "other.mp4"));
    EXPECT_TRUE(warnings.contains("no note has the movie"));
}

TEST_F(NoteService, SavedNotesReopenWithTheirInkAndKind) {
    auto* ink = service().addWindowWithImageData(png(40, 30), {stroke(5), stroke(7)}, {}, "Ink", {},
                                                 kPostItNoteTypePostIt, 1920, 1080);
    ASSERT_NE(ink, nullptr);
    // Each note's folder is named when its own queue saves it: the second
    // note is added once the first is saved, so that the walk meets them
    // in this order.
    ASSERT_TRUE(ink->storage().waitUntilIdle(kTimeout));
    addNotes(1, kPostItNoteTypeDiscuss);
    for (const auto& c : service().windowControllers())
        ASSERT_TRUE(c->storage().waitUntilIdle(kTimeout));
    // This takes away the windows only. The archives stay on disk, and they are what the notes are
    // loaded from next.
    service().removeAllWindows();
    memoCountPosts = 0;

    service().loadDataFromLocal();
    ASSERT_EQ(service().windowCount(), 2u);
    EXPECT_EQ(memoCountPosts, 2);
    const auto& first = *service().dragItemWindowControllerByIndex(0);
    ASSERT_EQ(first.dragItemWindowModel()->strokeModels.size(), 2u);
    // The strokes have 5 and 7 points, so finding 7 in the second one shows that their order has
    // been kept as well as their number.
    EXPECT_EQ(first.dragItemWindowModel()->strokeModels[1]->strokePoints.size(), 7u);
    EXPECT_FALSE(first.dataFilePath().empty());
    EXPECT_EQ(service().dragItemWindowControllerByIndex(1)->dragItemWindowModel()->postItNoteType,
              kPostItNoteTypeDiscuss);
    // Laid out as added one by one would.
    EXPECT_EQ(frameOf(1).minX(), frameOf(0).minX());
    // The top of the second note is one gap below the bottom of the first, in the same column.
    EXPECT_EQ(frameOf(1).maxY(), frameOf(0).minY() - 20);
}

// A restart shows every note under the title it had when the program
// quit, also when notes closed before, and the next note is numbered on
// from the newest; a note stored before titles kept their serial is
// numbered on as well.
TEST_F(NoteService, ReopenedNotesKeepTheirTitlesAndNewOnesAreNumberedOn) {
    // The setting keeps the close button from asking first. With a question pending the note would
    // not be deleted, and the wait for its folder would run out.
    ASSERT_TRUE(P::setQueryBeforeClosePostItNote(false));
    const std::string kind = localized("MLS_PostItNotes");
    // Takes the number behind the last blank, so that Notes 07 gives 7. A kind whose localized
    // text has blanks of its own still works.
    const auto serialOf = [](const std::string& title) {
        return std::stoull(title.substr(title.rfind(' ') + 1));
    };
    for (int i = 0; i < 3; ++i) {
        auto* note = add(kPostItNoteTypePostIt, kind);
        ASSERT_NE(note, nullptr);
        // One folder after the other, so that the walk meets them in turn.
        ASSERT_TRUE(note->storage().waitUntilIdle(kTimeout));
    }
    auto* middle = service().dragItemWindowControllerByIndex(1);
    const auto middleArchive = pathForFileURLText(middle->dataFilePath());
    ASSERT_TRUE(middleArchive);
    // The close button removes the note together with its folder on disk, and it does so later.
    // Loading before the folder is gone would bring the middle note back.
    middle->onClickClose();
    ASSERT_TRUE(waitUntil([&] { return !fs::exists(middleArchive->parent_path()); }, kTimeout));
    std::vector<std::string> shown;
    for (const auto& c : service().windowControllers()) shown.push_back(c->displayWindowTitle());
    ASSERT_EQ(shown.size(), 2u);
    // Taken before the reload, this is the number of the last note added. The two expected numbers
    // at the end are counted from it.
    const uint64_t newest = service().serialNumber();
    // One stored the old way, without its serial, newer than the others.
    const fs::path old = work / "2099-01-010000000000" / "2099-01-01.scribbix";
    fs::create_directories(old.parent_path());
    // The record is archived directly, without passing through the service, so it never gets a
    // serial. The year 2099 in the folder name puts it behind the others in the walk.
    const Bytes bytes = SXDragItemWindowModel::dragItemWindowModelWithStrokeModels(
                            {}, {}, kind, png(40, 30), 1920, 1080, kPostItNoteTypePostIt)
                            ->archivedData();
    std::ofstream(old, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    service().removeAllWindows();

    service().loadDataFromLocal();
    std::vector<std::string> reopened;
    for (const auto& c : service().windowControllers()) reopened.push_back(c->displayWindowTitle());
    ASSERT_EQ(reopened.size(), 3u);
    // The gap left by the closed note stays: titles ending in 05 and 07 come back as such and are
    // not counted anew.
    EXPECT_EQ(std::vector<std::string>(reopened.begin(), reopened.begin() + 2), shown);
    const auto after = [](uint64_t serial) { return serial % 99 + 1; };
    EXPECT_EQ(serialOf(reopened[2]), after(newest)) << "the note stored without a serial";
    auto* next = add(kPostItNoteTypePostIt, kind);
    ASSERT_NE(next, nullptr);
    // With 07 as the newest, the old note becomes 08 and the one added now 09. If the count were
    // not set from the notes reopened, a number could be given twice.
    EXPECT_EQ(serialOf(next->displayWindowTitle()), after(after(newest)));
}

// Reopening decodes the notes on several threads and makes each window as
// its note is ready: the windows must still follow the walk (oldest folder
// first) and be numbered in that order, a broken archive among them is
// reported and skipped, and the windows are laid out as if added in turn.
TEST_F(NoteService, ManySavedNotesReopenInTheWalkOrderWithTheirNumbers) {
    constexpr int kNotes = 24;
    for (int i = 0; i < kNotes; ++i) {
        char name[32];
        // The counter is padded to four digits, so the order of the names is that of the numbers:
        // 0009 comes before 0010, where 9 would come after 10.
        std::snprintf(name, sizeof name, "2026-03-04050607%04d", i);
        const fs::path archive = work / name / "2026-03-04.scribbix";
        fs::create_directories(archive.parent_path());
        std::ofstream out(archive, std::ios::binary);
        // One archive in the middle is no note at all. It lies between good ones, so the test can
        // tell whether the notes behind it still come in and in the right order.
        if (i == 9) {
            out << "not a note";
            continue;
        }
        StrokeModelList strokes;
        // The first notes are the largest, so they finish decoding last.
        for (int s = 0; s < (kNotes - i) * 3; ++s) strokes.push_back(stroke(40));
        const Bytes bytes = SXDragItemWindowModel::dragItemWindowModelWithStrokeModels(
                                std::move(strokes), {}, "Ink", png(40, 30), 1920, 1080,
                                i % 2 ? kPostItNoteTypeWhiteBoard : kPostItNoteTypePostIt)
                                ->archivedData();
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // The numbers go on from wherever the process's count stands.
    uint64_t number = service().serialNumber();
    test::WarningCapture warnings;
    service().loadDataFromLocal();

    // The windows are counted directly after the call, so loading must not return before all the
    // notes decoded on other threads have their windows.
    ASSERT_EQ(service().windowCount(), size_t(kNotes - 1));
    EXPECT_EQ(memoCountPosts, kNotes - 1);
    // The warning has to name the folder of the broken archive, so that it can be found among the
    // others.
    EXPECT_TRUE(warnings.contains("2026-03-040506070009"));
    int serial = 0;
    for (int i = 0; i < kNotes; ++i) {
        if (i == 9) continue;
        // The window index runs behind the folder number from the broken archive on: folder 10
        // belongs to window 9.
        const auto& c = *service().dragItemWindowControllerByIndex(size_t(serial));
        ++serial;
        char name[32];
        std::snprintf(name, sizeof name, "2026-03-04050607%04d", i);
        EXPECT_NE(c.dataFilePath().find(name), std::string::npos) << c.dataFilePath();
        EXPECT_EQ(c.dragItemWindowModel()->strokeModels.size(), size_t((kNotes - i) * 3));
        // The number moves on only for notes that opened, so the broken one leaves no gap in the
        // titles. After 99 it starts again at 1.
        number = number % 99 + 1;
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, " %.2llu", static_cast<unsigned long long>(number));
        EXPECT_TRUE(c.displayWindowTitle().ends_with(suffix)) << c.displayWindowTitle();
    }
    // On a screen 1080 high five rows of 200 fit, so the first four notes are sure to share one
    // column.
    for (size_t n = 1; n < 4; ++n) {
        EXPECT_EQ(frameOf(n).minX(), frameOf(0).minX());
        EXPECT_EQ(frameOf(n).maxY(), frameOf(n - 1).minY() - 20);
    }
}

}  // namespace
}  // namespace sx
