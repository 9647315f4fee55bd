// The note ink editor offscreen, driven through its own mouse handlers and
// buttons with a recorder that records nothing.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProgressBar>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/canvas/Undo/UndoImageStore.h"
#include "app/foundation/Extension/Image+ExifMetadata.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/notes/SXImageInkEditWindowController/NoteInkEditWindow.h"
#include "app/notes/SXImageInkEditWindowController/SXImageInkEditWindowController.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/Buttons/SXToolBarButton.h"
#include "app/shell/MainWindowCoordinator/ModalRunner.h"
#include "platform/MainLoop.h"
#include "platform/SettingsDomain.h"
#include "tests/app/capture/RecordBarTestSupport.h"
#include "tests/support/FakeAudioDevices.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

using Editor = SXImageInkEditWindowController;
using Units = SXToolControllerBoardUnits;

// Pairs each control's frame with a label, so a failed check can say which control broke. The
// canvas is left out because the others are measured against it.
std::vector<std::pair<const char*, Rect>> controls(const ImageInkEditLayout& l) {
    return {{"save", l.save},     {"pen", l.penOrEraser}, {"separator", l.separator},
            {"clear", l.garbage}, {"rec", l.rec},         {"cursor", l.cursor},
            {"time", l.timeView}, {"webcam", l.head},     {"camera", l.camera},
            {"sound", l.sound},   {"level", l.level},     {"sound menu", l.soundSetting}};
}

// The canvas takes the full height if enough width is left for the controls, otherwise it gives up
// a 124-wide column. At 640 x 480 full height would need 681, so the width becomes 640 - 124 = 516
// and the height 516 * 29600 / 42000, about 363.7. Half of what is left of 480 puts its lower edge
// at about 58.2.
TEST(NoteInkEditorLayout, TheCanvasKeepsTheBoardsProportionAndLeavesTheControlsAColumn) {
    const struct {
        const char* name;
        Size content;
        Rect canvas;
    } cases[] = {
        // Height-bound: flush left, the full height.
        {"1440 x 900", {1440, 900}, {0, 0, 900 * 42000.0 / 29600, 900}},
        {"wide", {2560, 1080}, {0, 0, 1080 * 42000.0 / 29600, 1080}},
        // Width-bound: a column is taken for the controls, centred vertically.
        {"narrow", {1024, 1366}, {0, 683 - 900 * 29600.0 / 42000 / 2, 900, 900 * 29600.0 / 42000}},
        {"small", {640, 480}, {0, 240 - 516 * 29600.0 / 42000 / 2, 516, 516 * 29600.0 / 42000}},
    };
    for (const auto& c : cases) {
        const Rect got = Editor::canvasRectForContentSize(c.content);
        EXPECT_NEAR(got.minX(), c.canvas.minX(), 0.01) << c.name;
        EXPECT_NEAR(got.minY(), c.canvas.minY(), 0.01) << c.name;
        EXPECT_NEAR(got.width(), c.canvas.width(), 0.01) << c.name;
        EXPECT_NEAR(got.height(), c.canvas.height(), 0.01) << c.name;
        // The ratio is held far tighter than the edges, because strokes are stored in 42000 x
        // 29600 units and a canvas of another shape would stretch them.
        EXPECT_NEAR(got.width() / got.height(), 42000.0 / 29600, 1e-9) << c.name;
    }
    // The width as a plain number (900 * 42000 / 29600), independent of the formula in the table.
    // The pointer tests below use literal coordinates that rely on it.
    EXPECT_NEAR(Editor::canvasRectForContentSize({1440, 900}).width(), 1277.03, 0.005);
}

// Walks wide, tall and small windows, since the canvas is bound by height in some and by width in
// others, and the controls have to fit the remaining column in both cases.
TEST(NoteInkEditorLayout, EveryControlStaysInsideTheWindowBesideTheCanvas) {
    const Size shapes[] = {{1440, 900}, {2560, 1080}, {1920, 1200}, {1024, 1366},
                           {800, 600},  {640, 480},   {1366, 768},  {3840, 1080}};
    for (const Size size : shapes) {
        const ImageInkEditLayout l = Editor::layoutForContentSize(size);
        const Rect window{0, 0, size.width, size.height};
        const std::string shape =
            std::to_string(int(size.width)) + "x" + std::to_string(int(size.height));
        for (const auto& [name, frame] : controls(l)) {
            EXPECT_GE(frame.width(), 0) << shape << " " << name;
            EXPECT_GE(frame.height(), 0) << shape << " " << name;
            // The canvas lies flush left, so a control is clear of it once its left edge is at or
            // past the canvas's right edge. No vertical comparison is needed.
            EXPECT_GE(frame.minX(), l.canvas.maxX()) << shape << " " << name << " on the canvas";
            EXPECT_GE(frame.minY(), 0) << shape << " " << name << " below the window";
            // The small allowance is for floating-point rounding where a frame ends exactly on the
            // window's edge. It does not permit a visible overhang.
            EXPECT_LE(frame.maxX(), window.maxX() + 1e-9) << shape << " " << name;
            EXPECT_LE(frame.maxY(), window.maxY() + 1e-9) << shape << " " << name;
        }
        EXPECT_GE(l.save.width(), 104) << shape << ": the save button keeps its width";
        EXPECT_LE(l.head.width(), 500) << shape;
    }
}

// Seconds are cut off, not rounded, so 59.9 still shows 59, and a negative time shows as zero. The
// right-hand side stays at the one-hour limit whatever the elapsed time.
TEST(NoteInkEditorLayout, TheTimeDisplayCountsUpToTheHour) {
    const struct {
        double seconds;
        const char* clock;
    } cases[] = {{0, "00 : 00 : 00"},    {59.9, "00 : 00 : 59"}, {61, "00 : 01 : 01"},
                 {3599, "00 : 59 : 59"}, {3600, "01 : 00 : 00"}, {-4, "00 : 00 : 00"}};
    for (const auto& c : cases) {
        EXPECT_EQ(Editor::timeDisplayText("Recording", c.seconds),
                  std::string("Recording\n") + c.clock + " / 01 : 00 : 00")
            << c.seconds;
    }
}

// Holds one editor at a time together with everything it talks to. The services count or store
// each call that matters, and the tests read those members after driving the editor.
class NoteInkEditor : public ::testing::Test {
protected:
    void SetUp() override {
        // Preferences live in a shared domain, so each test starts with a new one. Otherwise a pen
        // size or audio choice set by one test would reach the next.
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        // A fatal failure in SetUp makes the framework skip the test body, so no test writes
        // outside a valid temporary folder. TearDown still runs, which is why it copes with a
        // missing engine.
        ASSERT_TRUE(folder.isValid());
        working = std::filesystem::path(folder.path().toStdString()) / "work";
        std::filesystem::create_directories(working);
        std::filesystem::create_directories(working / "undo");
        UndoImageStore::shared().setFolder((working / "undo").string());
        presenter = std::make_shared<ScriptedAlertPresenter>();
        AlertController::setPresenterForTesting(presenter);
        // Sound starts off: 3 is the value the sound button leaves behind when it is clicked at 1.
        // Tests about sound set 1 themselves before they build an editor.
        ASSERT_TRUE(PreferenceController::setRecordAudioChoice(3));
        ASSERT_TRUE(PreferenceController::setPrepareCountdownInVideo(false));
        // The first-use guide would otherwise come up on opening and stand in the way of the
        // strokes. The guide test turns it back on.
        ASSERT_TRUE(PreferenceController::setFirstShowGuideInImageInk(false));
        // The program answers that note inking is on screen while the editor is.
        ASSERT_TRUE(PreferenceController::setPostItNotePenColor(4));
        SXToolController::sharedInstance().setPostItInkingQuery([] { return true; });
    }
    // The editor goes first, while its engine, presenter, query and settings are still in place.
    // The shared objects are reset afterwards because they outlive the test and would otherwise
    // keep its state.
    void TearDown() override {
        editor.reset();
        if (engine) engine->finish();
        SXToolController::sharedInstance().setPostItInkingQuery(nullptr);
        AlertController::setPresenterForTesting(nullptr);
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }

    // The callbacks capture the fixture and read freeBytes and canAdd when called, so a test can
    // change either in the middle of a recording. Because of that capture the editor must not
    // outlive the fixture.
    Editor::Services services() {
        Editor::Services s;
        s.freeDiskBytes = [this] { return freeBytes; };
        s.canAddVideoNote = [this] {
            ++limitAsked;
            return canAdd;
        };
        s.addVideoNote = [this](Bytes bytes, const std::filesystem::path& mp4) {
            addedNotes.push_back({std::move(bytes), mp4});
        };
        s.showAllWindowsButVideo = [] {};
        s.openRecordRegion = [this](const Rect& r) { regions.push_back(r); };
        s.closeRecordRegion = [this] { ++regionsClosed; };
        s.workingFolder = [this] { return working; };
        // The engine is shared between the fixture and the handle given to the recorder, so a test
        // can look at the starts the recorder made. Each new recorder replaces it, and it stays
        // null until the editor first asks for one.
        s.makeRecorder = [this] {
            engine = std::make_shared<test::SharedEngine>();
            return std::make_unique<SXScreenRecordController>(
                nullptr, std::make_unique<test::EngineHandle>(engine));
        };
        return s;
    }

    // Calling this again replaces the previous editor. The new one is built before the old one is
    // destroyed, because the assignment happens after the factory returns.
    void open(std::shared_ptr<VXCustomDragModel> model = nullptr,
              const std::string& title = "Post-it note 1") {
        editor = Editor::windowControllerWithCustomDragModel(
            std::move(model), title,
            [this](std::shared_ptr<VXCustomDragModel> edited, bool saved) {
                // A call is appended rather than overwritten, so a completion that ran twice would
                // show as two results.
                results.push_back({std::move(edited), saved});
            },
            services());
        // At this size the canvas is 1277.03 x 900 with its corner at the origin, so the literal
        // points used by the tests can be read directly as canvas positions.
        editor->window()->resize(1440, 900);
        editor->showWindow();
        // The start runs on the next turn.
        processEvents();
    }

    // Queues a marker and runs the loop until the marker has run, which gives work queued earlier
    // its turn. The ASSERT macros return from the enclosing function, so this helper and
    // startRecording have to return void.
    static void processEvents() {
        bool done = false;
        runLater([&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }, 5));
    }

    // A press, moves and a release in the content view (y up).
    void stroke(const std::vector<Point>& points) {
        // The list needs at least one point. With exactly one, the stroke is a press and a release
        // with no move between them.
        editor->mouseDown(points.front());
        for (size_t i = 1; i < points.size(); ++i) {
            const Point a = points[i - 1], b = points[i];
            // Moves are spaced about 4 units apart, as a real pointer would send them. From (200,
            // 600) to (400, 500) is 223.6 units, giving 55 steps. The minimum of 1 avoids dividing
            // by zero when two points coincide.
            const int steps = std::max(1, int(std::hypot(b.x - a.x, b.y - a.y) / 4));
            for (int s = 1; s <= steps; ++s)
                editor->mouseDragged(
                    {a.x + (b.x - a.x) * s / steps, a.y + (b.y - a.y) * s / steps});
        }
        editor->mouseUp(points.back(), 1);
    }

    // Maps a content-view point to the board the way the tests expect the editor to: first
    // relative to the canvas corner, then by canvas size. At 1440 x 900 one canvas unit is 42000 /
    // 1277.03, about 32.9 board units.
    Point boardPoint(Point content) const {
        const Rect c = editor->layout().canvas;
        return Units::boardPointFromPoint({content.x - c.minX(), content.y - c.minY()}, c.size);
    }

    // The button's tag is the recording state: 1 while recording, 2 while paused, and 0 where a
    // start was refused.
    void startRecording() {
        editor->onClickRecButton();
        ASSERT_EQ(editor->recButtonTag(), 1);
    }

    // The two fields are independent. A null edited with saved true means the user saved but there
    // was no ink; null with saved false means the editor was closed without saving.
    struct Result {
        std::shared_ptr<VXCustomDragModel> edited;
        bool saved = false;
    };
    // What the editor hands over for a new video note: the bytes of a picture that serves as its
    // cover, and the path of the movie.
    struct Added {
        Bytes bytes;
        std::filesystem::path mp4;
    };

    // Members are destroyed in reverse order, so the folder, declared first, is removed last,
    // after everything that may hold a path into it.
    QTemporaryDir folder;
    std::filesystem::path working;
    std::shared_ptr<ScriptedAlertPresenter> presenter;
    std::unique_ptr<Editor> editor;
    std::shared_ptr<test::SharedEngine> engine;
    std::vector<Result> results;
    std::vector<Added> addedNotes;
    std::vector<Rect> regions;
    int regionsClosed = 0;
    // 10 GiB, plenty for a recording. The disk-space test lowers it to 1,000,000,000 bytes, which
    // is too little both for starting and for going on.
    uint64_t freeBytes = uint64_t{10} << 30;
    bool canAdd = true;
    int limitAsked = 0;
};

TEST_F(NoteInkEditor, SavedInkComesBackInBoardUnitsWithItsPicture) {
    open();
    const Rect c = editor->layout().canvas;
    // Guards the literal points that follow: if the canvas had another width they could fall
    // elsewhere, and the later failures would be hard to read.
    ASSERT_NEAR(c.width(), 1277.03, 0.01);
    const std::vector<Point> drawn = {{200, 600}, {400, 500}, {600, 300}};
    stroke(drawn);
    processEvents();
    // The ink shows where it was written.
    const QImage shown = editor->drawingView()->grab().toImage();
    int inked = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) inked += shown.pixelColor(x, y) != Qt::white;
    // The path drawn is about 506 units long (223.6 + 282.8), so 100 non-white pixels is a low bar
    // that does not depend on pen width or smoothing.
    EXPECT_GT(inked, 100);
    editor->onClickSave();

    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0].edited);
    EXPECT_TRUE(results[0].saved);
    const auto strokes = results[0].edited->strokeDataToStrokeModels();
    ASSERT_TRUE(strokes);
    ASSERT_EQ(strokes->size(), 1u);
    const auto& points = strokes->front()->strokePoints;
    ASSERT_GE(points.size(), 3u);
    // Only the two ends are compared by position, since the points between them come from the
    // generated moves. For those it is enough that the stroke kept at least three points.
    for (const auto& [got, want] : {std::pair{points.front(), boardPoint(drawn.front())},
                                    std::pair{points.back(), boardPoint(drawn.back())}}) {
        EXPECT_NEAR(got.x, want.x, 1);
        EXPECT_NEAR(got.y, want.y, 1);
        EXPECT_EQ(got.x, std::round(got.x)) << "board units are whole";
    }
    const Bytes& png = results[0].edited->imageData;
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(png.data(), int(png.size()), "PNG"));
    EXPECT_GT(picture.width(), 0);
    // The picture carries its own strokes as JSON in the image description, so the ink can be
    // recovered from the PNG alone. It has to match the strokes handed back beside it.
    const auto description = fileDescriptionOfImageData(png);
    ASSERT_TRUE(description);
    EXPECT_EQ(*description, *stickyNoteJsonForStrokeModels(*strokes));
    EXPECT_FALSE(editor->window()->isVisible());
}

TEST_F(NoteInkEditor, ANotesStrokesOpenWhereTheyWereAndSaveBackUnchanged) {
    auto model = std::make_shared<VXCustomDragModel>();
    // Points at 10, 50 and 90 percent of the board in both directions, so an offset, a wrong scale
    // or a flipped axis would each show up.
    const std::vector<Point> written = {{4200, 2960}, {21000, 14800}, {37800, 26640}};
    auto original = std::make_shared<StrokeModel>();
    original->strokePoints = written;
    original->penColor = 19;
    original->penSize = 3;
    model->strokePointData = VXCustomDragModel::strokePointDataForStrokeModels({original});
    open(model);
    editor->onClickSave();
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0].edited);
    const auto strokes = results[0].edited->strokeDataToStrokeModels();
    ASSERT_TRUE(strokes);
    ASSERT_EQ(strokes->size(), 1u);
    ASSERT_EQ(strokes->front()->strokePoints.size(), written.size());
    for (size_t i = 0; i < written.size(); ++i) {
        // The points go from board units to the canvas and back. One canvas unit is about 32.9
        // board units, so 40 allows a shift of little more than one canvas unit.
        EXPECT_NEAR(strokes->front()->strokePoints[i].x, written[i].x, 40) << i;
        EXPECT_NEAR(strokes->front()->strokePoints[i].y, written[i].y, 40) << i;
    }
}

TEST_F(NoteInkEditor, ThePenOnlyWritesFromInsideTheCanvasAndEndsAtItsEdge) {
    open();
    const Rect c = editor->layout().canvas;
    // A press beside the canvas does nothing, even when the pen then moves in.
    stroke({{c.maxX() + 30, 400}, {c.maxX() + 20, 420}});
    editor->onClickSave();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].edited) << "no ink";
    EXPECT_TRUE(results[0].saved);

    // Emptied so that the size check after the second save counts that save alone.
    results.clear();
    open();
    // Moved out over the right edge and released beyond it: the moves
    // outside draw nothing, and the stroke still ends and is kept.
    editor->mouseDown({1100, 700});
    // The path rises one unit for every two across, so it leaves by the right edge and not the
    // top. The edge is at 1277.03: the move to (1276, 788) is the last one inside, and the next,
    // at x = 1280, is already out.
    for (double x = 1100; x < 1400; x += 4) editor->mouseDragged({x, 700 + (x - 1100) / 2});
    editor->mouseUp({1400, 1000}, 1);
    // The next press starts a stroke of its own.
    stroke({{200, 600}, {400, 500}});
    editor->onClickSave();
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0].edited);
    const auto strokes = results[0].edited->strokeDataToStrokeModels();
    ASSERT_TRUE(strokes);
    // Two strokes show that the release outside the canvas ended the first one. Had it stayed
    // open, the second press would have joined on to it or been lost.
    ASSERT_EQ(strokes->size(), 2u);
    for (const auto& p : strokes->front()->strokePoints) {
        EXPECT_GE(p.x, 0);
        EXPECT_LE(p.x, 42000);
        EXPECT_GE(p.y, 0);
        EXPECT_LE(p.y, 29600);
    }
    // The tolerance of 200 board units is about six canvas units, or one to two moves at this
    // spacing.
    EXPECT_NEAR(strokes->front()->strokePoints.back().x, boardPoint({1276, 788}).x, 200)
        << "the last point drawn is the last one on the canvas";
}

TEST_F(NoteInkEditor, PenAndEraserSwitchTheToolAndTheButton) {
    open();
    // Tool 3 is the pen and 5 the eraser, as the steps below show. A newly opened editor has the
    // pen in hand at size 1.
    EXPECT_EQ(PreferenceController::toolState(), 3u);
    EXPECT_EQ(PreferenceController::penSize(), 1u);
    const struct {
        uint64_t tool;
        const char* image;
    } steps[] = {
        {5, "ic_edit-memo_eraser"}, {3, "ic_edit-memo_draw-status"}, {5, "ic_edit-memo_eraser"}};
    for (const auto& step : steps) {
        editor->requestToggle();
        EXPECT_EQ(PreferenceController::toolState(), step.tool);
        EXPECT_EQ(editor->penOrEraserButton()->imageName(), step.image);
    }
    // The toggle request left the eraser in hand, so one click must bring back the pen. Both ways
    // in have to share the same state, not keep one each.
    editor->onClickPenOrEraser();
    EXPECT_EQ(PreferenceController::toolState(), 3u);
}

TEST_F(NoteInkEditor, ClearTakesTheInkAway) {
    open();
    stroke({{200, 600}, {400, 500}});
    editor->requestClear();
    editor->onClickSave();
    ASSERT_EQ(results.size(), 1u);
    // Cleared ink counts as no ink at all: saving hands back null, just as if nothing had been
    // drawn, and not a payload with an empty stroke list.
    EXPECT_FALSE(results[0].edited);
    EXPECT_TRUE(results[0].saved);
}

TEST_F(NoteInkEditor, ClosingWithoutSavingHandsNothingBackAndAsksOnlyAboutARecording) {
    open();
    stroke({{200, 600}, {400, 500}});
    editor->close();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].edited);
    EXPECT_FALSE(results[0].saved);
    EXPECT_TRUE(presenter->shown().empty()) << "nothing to ask about";
    editor->close();
    EXPECT_EQ(results.size(), 1u) << "the completion is called once";

    results.clear();
    open();
    startRecording();
    // The recorder wrote its file as a real one would.
    ASSERT_TRUE(editor->recordingFileURL());
    std::ofstream(*editor->recordingFileURL()) << "movie";
    // The answer has to be scripted before close(), because the question is asked and answered
    // inside that call.
    presenter->scriptResponse(kAlertSecondButtonReturn);  // "Exit"
    editor->close();
    EXPECT_EQ(presenter->shownMessages(),
              std::vector<std::string>{localized("MLS_DoUSaveVideoAndInking")});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].edited);
    EXPECT_FALSE(results[0].saved);
    EXPECT_TRUE(addedNotes.empty());
    EXPECT_TRUE(std::filesystem::exists(*editor->recordingFileURL())) << "Exit keeps the files";

    // A question the program's end cut short saves: Exit would throw the
    // recording away without the user's word.
    results.clear();
    open();
    startRecording();
    ASSERT_TRUE(editor->recordingFileURL());
    std::ofstream(*editor->recordingFileURL()) << "movie";
    presenter->scriptResponse(kAlertUnanswered);
    editor->close();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].saved);
    ASSERT_EQ(addedNotes.size(), 1u) << "the recording did not become a video note";
    // The note is given the movie's path with the extension mp4, although the recording itself was
    // made under another one. Folder and base name stay the same.
    EXPECT_EQ(addedNotes[0].mp4,
              std::filesystem::path(*editor->recordingFileURL()).replace_extension("mp4"));
}

TEST_F(NoteInkEditor, ThePreferencesInForceBeforeAreInForceAfter) {
    // Each value differs from what the editor works with (tool 3, size 1), so a preference that
    // was not put back would be noticed.
    ASSERT_TRUE(PreferenceController::setToolState(2));
    ASSERT_TRUE(PreferenceController::setPenSize(4));
    ASSERT_TRUE(PreferenceController::setRecordAudioChoice(1));
    ASSERT_TRUE(SXToolController::setMovieMouse(2));
    open();
    editor->requestToggle();
    editor->onClickSoundButton();
    EXPECT_EQ(PreferenceController::recordAudioChoice(), 3u);
    // Changed while the editor is open, to show that closing restores the value from before
    // opening and does not keep the latest one.
    ASSERT_TRUE(SXToolController::setMovieMouse(0));
    stroke({{200, 600}, {400, 500}});
    editor->onClickSave();
    EXPECT_EQ(PreferenceController::toolState(), 2u);
    EXPECT_EQ(PreferenceController::penSize(), 4u);
    EXPECT_EQ(PreferenceController::recordAudioChoice(), 1u);
    EXPECT_EQ(SXToolController::movieMouse(), 2u);
}

TEST_F(NoteInkEditor, TheRecordingButtonLocksForTwoSecondsAndTheLimitIsAskedOnlyAtTheStart) {
    open();
    startRecording();
    EXPECT_EQ(limitAsked, 1);
    EXPECT_TRUE(editor->timeViewVisible());
    EXPECT_FALSE(editor->recButtonEnabled());
    // Each call stands for one second of the editor's timer, so the tests need not wait in real
    // time.
    editor->timerTick();
    EXPECT_FALSE(editor->recButtonEnabled()) << "one second in";
    editor->timerTick();
    EXPECT_TRUE(editor->recButtonEnabled()) << "two seconds in";
    EXPECT_TRUE(editor->timeLabelText().contains("00 : 00 : 02 / 01 : 00 : 00"));

    // The limit is reached meanwhile: pause and continue go on all the same.
    canAdd = false;
    editor->onClickRecButton();
    // Pausing and continuing finish on a later turn of the loop, so the tag is awaited here and
    // not read straight after the click.
    ASSERT_TRUE(waitUntil([&] { return editor->recButtonTag() == 2; }, 5));
    EXPECT_TRUE(
        editor->timeLabelText().contains(QString::fromStdString(localized("MLS_NowPause"))));
    editor->onClickRecButton();
    ASSERT_TRUE(waitUntil([&] { return editor->recButtonTag() == 1; }, 5));
    EXPECT_EQ(limitAsked, 1);
    EXPECT_TRUE(presenter->shown().empty());
    EXPECT_FALSE(editor->recButtonEnabled()) << "locked again after a continue";
    editor->timerTick();
    editor->timerTick();
    EXPECT_TRUE(editor->recButtonEnabled());
    // Two ticks before the pause and two after the continue: the count carries on across a pause
    // and does not start again.
    EXPECT_EQ(editor->countTime(), 4);
}

TEST_F(NoteInkEditor, AtTheHourTheRecordingStopsAndNoSecondOneStarts) {
    open();
    startRecording();
    while (editor->countTime() < 3599) editor->timerTick();
    // At 3599 seconds the recording is still running, so it is the tick to 3600 that ends it.
    EXPECT_TRUE(editor->isRecording());
    editor->timerTick();
    ASSERT_TRUE(waitUntil([&] { return !editor->isRecording(); }, 5));
    const QString text = editor->timeLabelText();
    EXPECT_TRUE(text.contains(QString::fromStdString(localized("MLS_Stop")))) << text.toStdString();
    EXPECT_TRUE(text.contains("01 : 00 : 00 / 01 : 00 : 00")) << text.toStdString();
    EXPECT_FALSE(editor->recButtonEnabled());
    EXPECT_EQ(regionsClosed, 1);
    // Calls the handler directly, past the disabled button, so the refusal has to come from the
    // editor's own state.
    editor->onClickRecButton();
    EXPECT_FALSE(editor->isRecording()) << "an editor records once";
}

TEST_F(NoteInkEditor, LittleDiskSpaceRefusesAStartAndWarnsEveryFiveSeconds) {
    open();
    freeBytes = 1'000'000'000;
    editor->onClickRecButton();
    EXPECT_FALSE(editor->isRecording());
    EXPECT_EQ(presenter->shownMessages(),
              std::vector<std::string>{localized("MLS_HarddiskSpaceNotEnoughtAndPleaseClearIt")});

    freeBytes = uint64_t{10} << 30;
    startRecording();
    // The first tick still has plenty of space. Ticks two to four run with little space and stay
    // silent, and the fifth checks the disk and warns. The one alert counted until then is the
    // refused start.
    editor->timerTick();
    freeBytes = 1'000'000'000;
    for (int i = 0; i < 3; ++i) editor->timerTick();
    EXPECT_EQ(presenter->shown().size(), 1u) << "only every fifth second";
    editor->timerTick();
    // The warning is shown on a later turn, so the tick returns before the alert is up.
    ASSERT_TRUE(waitUntil([&] { return presenter->shown().size() == 2; }, 5));
    EXPECT_TRUE(editor->isRecording()) << "the recording goes on";
    EXPECT_TRUE(editor->recButtonEnabled());
}

TEST_F(NoteInkEditor, NoRoomForAVideoNoteRefusesTheStart) {
    canAdd = false;
    open();
    editor->onClickRecButton();
    EXPECT_FALSE(editor->isRecording());
    EXPECT_EQ(presenter->shownMessages(),
              std::vector<std::string>{localized("MLS_FullPostItNotesBuffer")});
}

TEST_F(NoteInkEditor, TheRecordingRectangleAndAreaAreTheUsersBeforeAndAfter) {
    const Rect kept{10, 20, 300, 200};
    ASSERT_TRUE(PreferenceController::setVideoRecordFrame(kept));
    ASSERT_TRUE(PreferenceController::setVideoRecordSize(2));
    open();
    startRecording();
    // The engine is null until a recorder is made, and its list of starts fills only once
    // recording begins, so both are checked in the wait.
    ASSERT_TRUE(waitUntil([&] { return engine && !engine->starts().empty(); }, 5));
    EXPECT_EQ(engine->starts().front().cropFrame.width(), editor->drawingView()->width())
        << "the recorder took the canvas";
    ASSERT_EQ(regions.size(), 1u);
    // The region shown to the user is 12 narrower than the canvas the recorder takes.
    EXPECT_EQ(regions[0].width(), editor->drawingView()->width() - 12);
    // The user's rectangle must already be back while the recording is still running, not only
    // after the editor closes.
    EXPECT_EQ(PreferenceController::videoRecordFrame(), kept);
    EXPECT_EQ(PreferenceController::videoRecordSize(), 2u);
    editor->close();
    EXPECT_EQ(PreferenceController::videoRecordFrame(), kept);
    EXPECT_EQ(PreferenceController::videoRecordSize(), 2u);
}

TEST_F(NoteInkEditor, ARecordingOverAnEmptyCanvasStillBecomesAVideoNote) {
    open();
    startRecording();
    const auto mov = *editor->recordingFileURL();
    // The file is working/new folder/name.mov, so going up two levels from it gives the working
    // folder.
    EXPECT_EQ(mov.parent_path().parent_path(), working) << "a new folder of the working folder";
    EXPECT_EQ(mov.extension(), ".mov");
    editor->onClickSave();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].edited);
    EXPECT_TRUE(results[0].saved);
    // Ink and recording are handed over separately: the completion gets null because nothing was
    // drawn, while the movie still goes out through addVideoNote.
    ASSERT_EQ(addedNotes.size(), 1u);
    EXPECT_EQ(addedNotes[0].mp4, std::filesystem::path(mov).replace_extension("mp4"));
    QImage cover;
    EXPECT_TRUE(cover.loadFromData(addedNotes[0].bytes.data(), int(addedNotes[0].bytes.size())));
}

TEST_F(NoteInkEditor, AVideoNoteRecordsIntoItsOwnFolderUnderItsArchivesName) {
    const auto noteFolder = working / "2024-03-04101112000";
    std::filesystem::create_directories(noteFolder);
    // The archive's base name decides the movie's name: 2024-03-04.scribbix gives 2024-03-04.mov
    // in the same folder.
    std::ofstream(noteFolder / "2024-03-04.scribbix") << "archive";
    auto model = std::make_shared<VXCustomDragModel>();
    model->movieFolderPath = noteFolder.string();
    model->videoNote = true;
    open(model, localized("MLS_MultipleVideo") + " 1");
    startRecording();
    ASSERT_TRUE(editor->movieURL());
    EXPECT_EQ(*editor->movieURL(), noteFolder / "2024-03-04.mov");
    EXPECT_FALSE(editor->recordingFileURL()) << "no new note for a video note";
    ASSERT_TRUE(waitUntil([&] { return engine && !engine->starts().empty(); }, 5));
    EXPECT_EQ(engine->starts().front().filePath, (noteFolder / "2024-03-04.mov").string());
    EXPECT_EQ(limitAsked, 0) << "a video note makes no new note";
    stroke({{200, 600}, {400, 500}});
    editor->onClickSave();
    EXPECT_TRUE(addedNotes.empty());
}

TEST_F(NoteInkEditor, AVideoNotesMovieFolderMustBeANoteFolderOfTheWorkingFolder) {
    const auto outside = std::filesystem::path(folder.path().toStdString()) / "elsewhere";
    const auto nested = working / "a" / "b";
    const auto bare = working / "2024-05-06000000000";
    for (const auto& f : {outside, nested, bare}) std::filesystem::create_directories(f);
    // Both misplaced folders get an archive, so they can only be refused for where they are. The
    // bare folder is in the right place and is refused only for lacking one. Each case therefore
    // tests a single rule.
    std::ofstream(outside / "2024-01-01.scribbix") << "archive";
    std::ofstream(nested / "2024-01-01.scribbix") << "archive";
    const struct {
        const char* name;
        std::string folder;
        const char* why;
    } cases[] = {
        {"no folder", "", "no movie folder"},
        {"outside the working folder", outside.string(), "not a note folder"},
        {"two levels down", nested.string(), "not a note folder"},
        {"no archive in it", bare.string(), "no note archive"},
    };
    for (const auto& c : cases) {
        VXCustomDragModel model;
        model.movieFolderPath = c.folder;
        std::string why;
        EXPECT_FALSE(Editor::videoNoteMovieURL(model, working, &why)) << c.name;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
    }

    // Opened anyway, the editor refuses to record, and says so.
    auto model = std::make_shared<VXCustomDragModel>();
    // Marked as a video note but given no movie folder, so there is nowhere to record to.
    model->videoNote = true;
    open(model, localized("MLS_MultipleVideo") + " 2");
    // Created before the click, so that the warning given during the click is caught.
    test::WarningCapture warnings;
    editor->onClickRecButton();
    EXPECT_FALSE(editor->isRecording());
    EXPECT_EQ(editor->recButtonTag(), 0);
    EXPECT_TRUE(warnings.contains("no recording"));
}

TEST_F(NoteInkEditor, TheCoordinatorsWindowEndsTheEditorWithItsRun) {
    std::vector<std::pair<bool, bool>> ends;  // payload, saved
    ModalRunner runner;
    auto window = std::make_unique<NoteInkEditWindow>(
        std::make_shared<VXCustomDragPayload>(std::make_shared<VXCustomDragModel>()), "Note",
        [&](std::shared_ptr<NoteDragPayload> edited, bool saved) {
            EXPECT_TRUE(!edited || dynamic_cast<VXCustomDragPayload*>(edited.get()));
            ends.push_back({bool(edited), saved});
        },
        services(), runner);
    window->controller().window()->resize(1440, 900);
    // Queued before runModal because that call does not return until the window has ended. The
    // strokes and the save have to happen inside its loop.
    runLater([&] {
        editor.reset();
        auto& c = window->controller();
        c.mouseDown({200, 600});
        for (double x = 200; x < 400; x += 4) c.mouseDragged({x, 600 - (x - 200) / 2});
        c.mouseUp({400, 500}, 1);
        window->requestSave();
    });
    runner.runModal(*window);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_TRUE(ends[0].first);
    EXPECT_TRUE(ends[0].second);
    // Destroying a window that has already reported its end must not report a second time.
    window.reset();
    EXPECT_EQ(ends.size(), 1u);
}

TEST_F(NoteInkEditor, TheBoardsSaveKeyEndsTheFirstUseGuideAndThenSaves) {
    ASSERT_TRUE(PreferenceController::setFirstShowGuideInImageInk(true));
    std::string guideText;
    // Queues itself again on each turn until the guide is visible, then presses save once. The
    // queued calls refer back to this variable, so it has to stay alive until they stop.
    std::function<void()> pressSaveOnceTheGuideShows = [&] {
        // The editor can still be null here, because this may run before open() has assigned it.
        if (editor && editor->dialogBubbleWindowController() &&
            editor->dialogBubbleWindowController()->window()->isVisible()) {
            guideText = editor->dialogBubbleWindowController()->displayContentTitle();
            editor->requestSave();
            return;
        }
        runLater(pressSaveOnceTheGuideShows);
    };
    // Queued ahead of open(), since the guide may come up while open() is still running the loop.
    runLater(pressSaveOnceTheGuideShows);
    open();
    ASSERT_TRUE(waitUntil([&] { return !results.empty(); }, 10));
    EXPECT_EQ(guideText, localized("MLS_PostItNoteContentMsg17"));
    EXPECT_FALSE(results[0].edited);
    EXPECT_TRUE(results[0].saved) << "the save key saved after ending the guide";
    EXPECT_FALSE(PreferenceController::firstShowGuideInImageInk()) << "shown once";
}

TEST_F(NoteInkEditor, MicrophoneLevelsReachTheMainThreadWithoutWaiting) {
    test::FakeAudioDevices devices;
    devices.inputs = std::vector<AudioDeviceInfo>{{7, "mic-1", "Desk microphone"}};
    // Set before the editor is built, because metering starts during construction.
    ASSERT_TRUE(PreferenceController::setRecordAudioChoice(1));
    auto s = services();
    s.audioDevices = &devices;
    editor = Editor::windowControllerWithCustomDragModel(nullptr, "Note", {}, s);
    ASSERT_TRUE(devices.meterRunning) << "metering starts with the microphone on";
    // The meter's thread would deadlock here if it waited for the main thread.
    ASSERT_TRUE(devices.deliverFromMeterThread({0.1, 0.3}));
    auto* bar = editor->window()->findChild<QProgressBar*>();
    ASSERT_TRUE(bar);
    // The level 0.3 shows as 300, so the bar runs in thousandths. Of the two levels delivered it
    // is the 0.3 that shows, not the 0.1, and it arrives on a later turn of the main loop.
    ASSERT_TRUE(waitUntil([&] { return bar->value() == 300; }, 5));
    editor->onClickSoundButton();
    EXPECT_FALSE(devices.meterRunning) << "sound off stops the meter";
    EXPECT_EQ(bar->value(), 0);
    editor.reset();  // before the devices it meters
}

TEST_F(NoteInkEditor, Screenshots) {
    const char* dir = std::getenv("SX_SCREENSHOT_DIR");
    // Skipped when the variable is unset or empty, so an ordinary run writes no pictures.
    if (!dir || !*dir) GTEST_SKIP() << "set SX_SCREENSHOT_DIR to write the screenshots";
    open();
    stroke({{200, 600}, {400, 500}, {600, 650}, {700, 400}});
    processEvents();
    EXPECT_TRUE(editor->window()->grab().save(QString(dir) + "/note-ink-editor-idle.png"));
    startRecording();
    // Two ticks put two seconds on the clock and unlock the recording button, so the picture shows
    // the settled recording state.
    editor->timerTick();
    editor->timerTick();
    processEvents();
    EXPECT_TRUE(editor->window()->grab().save(QString(dir) + "/note-ink-editor-recording.png"));
}

}  // namespace
}  // namespace sx
