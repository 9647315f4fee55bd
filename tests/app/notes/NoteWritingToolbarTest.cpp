// The toolbar's note writing offscreen: sending the writing board's strokes
// as a note, screenshots as notes, entering note writing with each choice
// and each refusal, the wizard's parameters and what its pages' results
// start, the two writing modes and the guide's article. The note service and
// the coordinator's wizard pages are fakes that record what reaches them;
// the collector is the real one.

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/canvas/SXToolController+BoardUnits.h"
#include "app/canvas/ScreenWindowController/ScreenWindowViewModel.h"
#include "app/canvas/ScreenWindowDrawingModel.h"
#include "app/canvas/Undo/UndoImageStore.h"
#include "app/capture/VXCameraView/ScreenSnapshot.h"
#include "app/capture/VXCameraView/VXCameraView.h"
#include "app/foundation/BuildSettings.h"
#include "app/foundation/Extension/Image+ExifMetadata.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/notes/PostItNoteDrawingService/PostItNoteDrawingService.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "app/shell/MainToolbarWindowController/MainToolbarWindowController.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"
#include "app/shell/Neighbours/NoteServices.h"
#include "app/shell/SXAlertMsgWindowController/SXAlertMsgWindowController.h"
#include "app/shell/WindowController+Additions.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Screens.h"
#include "platform/SettingsDomain.h"
#include "tests/support/FakeScreenGrabber.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/WarningCapture.h"

namespace sx::test {
namespace {

// Each test calls the toolbar controller the way the toolbar view would, then reads what reached
// the recording fakes, the preferences, the stroke collector and the centre message. The fixture
// installs the fakes in process-wide slots before it builds the controller, and takes them out
// again after the controller is gone. Saves and wizard answers are played by the test: a save ends
// when endSave is called, and a wizard page answers through a scripted function while it is being
// opened. Several actions finish on a later turn of the main loop, so the tests wait for them with
// waitUntil, for at most this many seconds.
constexpr double kTimeout = 5;

// The full frame and the visible frame are passed separately so that a test can make them differ
// and see which one a note was sized from.
ScreenInfo screenOf(Rect frame, Rect visible) {
    ScreenInfo s;
    s.name = "test";
    s.frame = frame;
    s.visibleFrame = visible;
    s.depth = 24;
    s.primary = true;
    return s;
}

// Notes in memory: what was added and how, room by kind, and the windows.
class RecordingNotes final : public NoteServices {
public:
    // The note is recorded before the refusal is looked at, so a refused note is in the added list
    // too. A test of refusal has to look at the strokes, the completion and the warnings, not at
    // the size of that list.
    bool addNote(const NewPostItNote& note) override {
        added.push_back(note);
        if (refuse) {
            // A refused note reports false at once, from inside the call. The slot is emptied
            // before the report runs, so it runs once, and a report that arms a new one does not
            // have it wiped afterwards.
            if (auto report = std::exchange(nextReport, nullptr)) report(false);
            return false;
        }
        // The armed report moves on to wait for endSave. If none was armed this stores null, which
        // also drops the report of an earlier note whose save was not ended.
        saveReport = std::exchange(nextReport, nullptr);
        return true;
    }
    // Arms a report for the next addNote alone; it must be called before that note is added. A
    // second call before then replaces the first report.
    void reportNextNoteSave(std::function<void(bool saved)> report) override {
        nextReport = std::move(report);
    }
    // The save of the note added last ends.
    void endSave(bool saved) {
        // Taking the report out first makes a second endSave for the same note do nothing, and
        // endSave with no report waiting is harmless.
        if (auto report = std::exchange(saveReport, nullptr)) report(saved);
    }
    // Kept in a list of its own so that tests can tell which of the two ways a note came in. It
    // neither looks at the refuse flag nor uses up an armed save report.
    bool addNoteAndEdit(const NewPostItNote& note) override {
        addedToEdit.push_back(note);
        return true;
    }
    // Video notes have their own answer; each other type shares the one for writing. That lets a
    // case fill one kind while the other still has room.
    bool canAddPostItNoteForType(int64_t type) const override {
        return type == kPostItNoteVideo ? roomForVideo : roomForWriting;
    }
    void hideWindows() override {
        ++hidden;
        events.push_back("hide");
    }
    bool enterHideMemoMode() const override { return hideMemo; }
    void setEnterHideMemoMode(bool on) override { hideMemo = on; }
    void setTargetToolbarFrame(const Rect& frame) override { target = frame; }
    // Asks the shared collector instead of keeping a count, so strokes written or reset there show
    // up here without any step in between.
    uint64_t collectedStrokeCount() const override {
        return PostItNoteDrawingService::sharedPostItNoteDrawingService().strokeCount();
    }

    std::vector<NewPostItNote> added, addedToEdit;
    std::vector<std::string> events;
    bool roomForWriting = true, roomForVideo = true, refuse = false, hideMemo = false;
    int hidden = 0;
    // Empty until the controller passes a frame, so comparing it with the window's frame also
    // fails when no frame was ever sent.
    std::optional<Rect> target;
    std::function<void(bool saved)> nextReport, saveReport;
};

// A settings window that the coordinator runs modally, and wizard pages
// that record how they were opened and answer what the test scripted.
class FakeSettings final : public CoordinatedWindow {
public:
    // Showing only sets a flag and nothing is drawn. What the coordinator sees is the value of
    // isVisible, which both orderOut and close turn off.
    void showWindow() override { visible = true; }
    void orderOut() override { visible = false; }
    void close() override { visible = false; }
    bool isVisible() const override { return visible; }
    bool visible = false;
};

// The arguments of one opening of page 1. An origin equal to Point{} is how the tests recognise a
// page that is to be centred.
struct SelectOpen {
    int64_t queryCheck;
    uint64_t selection;
    Point origin;
};
// The arguments of one opening of page 2, which, unlike page 1, is not given a selection.
struct SettingsOpen {
    int64_t queryCheck;
    Point origin;
};

// A screenshot overlay in which the user is selecting a rectangle.
class SelectingSnapshot final : public SnapshotWindow {
public:
    void showWindow() override { visible = true; }
    void close() override { visible = false; }
    bool isVisible() const override { return visible; }
    // A fixed rectangle that is not empty, standing for a selection that has begun and not ended.
    Rect getSnapshotRect() const override { return Rect(10, 10, 200, 100); }
    bool visible = false;
};

class WizardFactories final : public CoordinatorWindowFactories {
public:
    // Only the snapshot kind gets a window; other kinds get null. The delegate is ignored, so the
    // overlay never reports a finished or cancelled selection and stays visible until someone
    // closes it.
    std::unique_ptr<CoordinatedWindow> makePickerWindow(CoordinatedWindowKind kind,
                                                        PickerWindowDelegate*,
                                                        const PickerWindowOptions&) override {
        if (kind != CoordinatedWindowKind::Snapshot) return nullptr;
        return std::make_unique<SelectingSnapshot>();
    }
    std::unique_ptr<CoordinatedWindow> makeWindow(CoordinatedWindowKind kind) override {
        if (kind != CoordinatedWindowKind::Settings) return nullptr;
        return std::make_unique<FakeSettings>();
    }
    bool openImageInkVideoSelectWindow(ImageInkSelectCompletion completion, int64_t queryCheck,
                                       uint64_t selection, Point windowOrigin) override {
        // Recorded before the answer is given, so the entry is there even if the answer leads
        // straight to another page.
        selects.push_back({queryCheck, selection, windowOrigin});
        // The answer runs inside this call, before the opener has returned, which is the earliest
        // a page could answer. With no script set the page stays unanswered and the chain of pages
        // ends here.
        if (selectAnswer) selectAnswer(completion);
        return true;
    }
    bool openImageInkVideoSettingsWindow(ImageInkSettingsCompletion completion, int64_t queryCheck,
                                         Point windowOrigin) override {
        settings.push_back({queryCheck, windowOrigin});
        // Same order as for page 1: record, answer within the call, then report that the page
        // opened. An unset script leaves page 2 open without a result.
        if (settingsAnswer) settingsAnswer(completion);
        return true;
    }
    std::vector<SelectOpen> selects;
    std::vector<SettingsOpen> settings;
    std::function<void(const ImageInkSelectCompletion&)> selectAnswer;
    std::function<void(const ImageInkSettingsCompletion&)> settingsAnswer;
};

class NoteWriting : public ::testing::Test {
protected:
    // A failed ASSERT in here makes the test body be skipped, but TearDown still runs. That is why
    // TearDown has to cope with a controller that was never created.
    void SetUp() override {
        // A fresh settings domain for each test, put in before any preference is touched, so that
        // what one test stores is not found by the next.
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        ASSERT_TRUE(undoFolder.isValid());
        UndoImageStore::shared().setFolder(undoFolder.path().toStdString());
        // The visible frame is 40 points lower than the full one. Writing and video notes are
        // expected to carry 1440 by 900 and screenshot notes 1440 by 860, so a mix-up of the two
        // shows.
        Screens::shared().setScreensForTesting(
            {screenOf(Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 860))});
        presenter = std::make_shared<ScriptedAlertPresenter>();
        AlertController::setPresenterForTesting(presenter);
        notes = std::make_shared<RecordingNotes>();
        setNoteServices(notes);
        factories = std::make_shared<WizardFactories>();
        MainWindowCoordinator::shareCoordinator().setWindowFactories(factories);
        SXToolController::sharedInstance().setConnectQ9Board(SXToolController::kQ9BoardNotSeen);
        grabber = std::make_shared<FakeScreenGrabber>();
        ScreenSnapshot::setScreenGrabber(grabber);
        // Foreground writing asks for the screen and the microphone.
        VXCameraView::setPermissionProbe(VXMediaType::Audio, [] { return true; });
        ASSERT_TRUE(PreferenceController::setPostItNotePenColor(1));
        // The collector is shared by the whole process, so strokes left by an earlier test would
        // be counted in this one.
        collector().resetStrokeModels();
        // Built after the fakes are installed, so that whatever it looks up while being built or
        // shown finds them and not the real services.
        controller = std::make_unique<MainToolbarWindowController>();
        // Answers no for each pair of ids, so the outcome does not depend on what is plugged into
        // the machine running the test.
        controller->setUsbProbeForTesting([](uint16_t, uint16_t) { return false; });
        controller->toolBarViewController()->viewWillAppear();
        // Added after the view has appeared, so the count starts from zero at the test body. The
        // object flag is overwritten each time and therefore describes the latest notification
        // only.
        toggles = NotificationCenter::defaultCenter().addObserver(
            kTogglePostItNoteModeNotification, [this](const Notification& n) {
                ++toggled;
                toggleHadObject = n.object.has_value() || !n.userInfo.empty();
            });
    }
    void TearDown() override {
        // Gives alerts still on their way up to two seconds to go, while the scripted presenter is
        // still there to answer them. The result is not checked, so a lingering alert does not
        // fail the test by itself.
        waitUntil([] { return AlertController::sharedController().alerts().empty(); }, 2);
        SXAlertMsgWindowController::sharedWindowController().hideCenterMsg();
        // The controller goes before the grabber, the factories, the note service and the screens
        // are taken away, so its destructor still finds what it was built with. Resetting a null
        // pointer is fine if SetUp stopped early.
        controller.reset();
        collector().resetStrokeModels();
        ScreenSnapshot::setScreenGrabber(nullptr);
        VXCameraView::setPermissionProbe(VXMediaType::Audio, {});
        MainWindowCoordinator::shareCoordinator().setWindowFactories(nullptr);
        setNoteServices(nullptr);
        AlertController::setPresenterForTesting(nullptr);
        Screens::shared().clearScreensForTesting();
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }

    static PostItNoteDrawingService& collector() {
        return PostItNoteDrawingService::sharedPostItNoteDrawingService();
    }
    // Two kept strokes on the writing board, in board units.
    static void writeTwoStrokes() {
        auto& c = collector();
        c.addMouseDownPoint({4000, 3000}, 100);
        c.addMouseMovePoint({12000, 3000}, 200);
        c.addMouseMovePoint({12000, 9000}, 300);
        c.addMouseUpPoint({12000, 9000}, 0);
        c.addMouseDownPoint({20000, 15000}, 400);
        c.addMouseMovePoint({30000, 15000}, 500);
        c.addMouseMovePoint({30000, 20000}, 600);
        c.addMouseUpPoint({30000, 20000}, 0);
    }
    // Gives "none" when no message is up, so a comparison with "none" means that nothing has been
    // announced.
    std::string centreMessage() const {
        return centerMessageText(SXAlertMsgWindowController::sharedWindowController().window())
            .value_or("none");
    }
    std::vector<std::string> alerts() const { return presenter->shownMessages(); }
    MainToolbarViewController* bar() const { return controller->toolBarViewController(); }

    QTemporaryDir undoFolder;
    std::shared_ptr<ScriptedAlertPresenter> presenter;
    std::shared_ptr<RecordingNotes> notes;
    std::shared_ptr<WizardFactories> factories;
    std::unique_ptr<MainToolbarWindowController> controller;
    ObserverToken toggles;
    int toggled = 0;
    bool toggleHadObject = false;
    std::shared_ptr<FakeScreenGrabber> grabber;
};

// ---- Sending the strokes ----------------------------------------------------------------

TEST_F(NoteWriting, SendingMakesAWritingNoteOfTheStrokesAndStartsAfresh) {
    writeTwoStrokes();
    // Strokes and JSON are taken before sending, because sending empties the collector. The list
    // holds pointers, so the later comparison is about the same stroke objects and not about equal
    // copies.
    const StrokeModelList written = collector().sourceStrokeModels();
    const std::string json = collector().strokeJsonString().value_or("none");
    int completions = 0;
    controller->mainToolbarViewControllerDidSendPostItNotesWithCompletion(
        bar(), [&] { ++completions; }, "sent!");
    ASSERT_EQ(notes->added.size(), 1u);
    const NewPostItNote& note = notes->added.front();
    EXPECT_EQ(note.postItNoteType, kPostItNoteWriting);
    EXPECT_EQ(note.windowTitle, localized("MLS_PostItNotes"));
    EXPECT_EQ(note.screenSize, (Size{1440, 900})) << "the deepest screen's frame";
    ASSERT_EQ(note.strokes.size(), 2u);
    EXPECT_EQ(note.strokes, written) << "the very strokes, in board units";
    EXPECT_EQ(note.strokes[1]->strokePoints.back(), (Point{30000, 20000}));
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(note.imageData, "PNG"));
    const auto* bytes = reinterpret_cast<const uint8_t*>(note.imageData.constData());
    // The picture carries the strokes as JSON in its file description, and it has to be the same
    // text the collector gave before the send.
    EXPECT_EQ(fileDescriptionOfImageData(std::span(bytes, size_t(note.imageData.size()))), json);
    // The ink laid out on a view half the annotation board's size (it covers
    // the visible frame here), 10-point margins.
    const QWidget* board = controller->basisScreenWindowController()->window();
    EXPECT_EQ(board->size(), QSize(1440, 860));
    // The expected frame comes from the layout helper itself, given half of the 1440 by 860 board.
    // A check further down ties its width to a number worked out by hand, so an error inside the
    // helper would not go unnoticed.
    const Rect staged = SXToolControllerBoardUnits::estimateStrokeFrameFromStrokeModels(
        written, Rect(0, 0, board->width() / 2.0, board->height() / 2.0),
        StrokeEdgeInsets::all(10));
    // Dividing by the pixel ratio turns pixels into points, so the comparison holds on a scaled
    // display as well. Two points are left for rounding.
    EXPECT_NEAR(picture.width() / picture.devicePixelRatio(), staged.width(), 2);
    EXPECT_NEAR(picture.height() / picture.devicePixelRatio(), staged.height(), 2);
    // Board units run to 42000 across and half the board is 720 points wide, so 26000 units make
    // about 445.7 points. The two margins of 10 bring it to about 465.7.
    EXPECT_NEAR(staged.width(), 26000.0 / 42000 * 720 + 20, 1) << "half the board's width";
    EXPECT_EQ(notes->target, controller->windowFrame());
    EXPECT_EQ(collector().strokeCount(), 0u) << "the collector is reset";
    // The completion has already run here although the save has not ended; only the message waits
    // for the save.
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(centreMessage(), "none") << "announced before it was on disk";
    // Ending the save is what brings the message up, so "sent!" is not shown for a note that is
    // still being written.
    notes->endSave(true);
    EXPECT_EQ(centreMessage(), "sent!");

    // Nothing left to send: the message says so and the completion waits.
    controller->mainToolbarViewControllerDidSendPostItNotesWithCompletion(
        bar(), [&] { ++completions; }, "sent!");
    EXPECT_EQ(notes->added.size(), 1u);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(centreMessage(), localized("MLS_NoContentInPostItNotes"));
}

TEST_F(NoteWriting, ANoteThatIsNotAddedKeepsTheStrokesAndSaysSo) {
    writeTwoStrokes();
    notes->refuse = true;
    WarningCapture warnings;
    int completions = 0;
    // Goes in by the inner method that takes the message and the completion directly, with the
    // service refusing the note. Both strokes must remain so that the user can send them again.
    controller->sendQ9PointsToBufferWithDisplayedMsg("sent!", [&] { ++completions; });
    EXPECT_EQ(collector().strokeCount(), 2u) << "no ink is lost";
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(warnings.contains("were not stored as a note"));
}

// ---- Screenshots as notes ------------------------------------------------------------------

TEST_F(NoteWriting, AScreenshotBecomesADiscussionNoteFittedToEightyPercent) {
    struct Case {
        const char* name;
        QSize image;
        Rect expected;  // in the 1440 by 860 visible frame
    };
    // The limit is 80% of 1440 by 860, that is 1152 by 688. An image of 400 by 300 fits and keeps
    // its size. One of 1400 by 500 is scaled by 1152/1400 to a height of about 411, and one of 300
    // by 900 by 688/900 to a width of about 229.
    const Case cases[] = {
        {"small stays", {400, 300}, Rect(520, 280, 400, 300)},
        {"wide and wider than 80%", {1400, 500}, Rect(144, 220.5 + 0.5, 1152, 411)},
        {"tall and taller than 80%", {300, 900}, Rect(605.5 + 0.5, 86, 229, 688)},
    };
    // A note whose save fails is not announced (it says so itself).
    controller->sendImageToBuffer(QImage(10, 10, QImage::Format_RGB32), true, nullptr);
    EXPECT_EQ(centreMessage(), "none") << "announced before it was on disk";
    // A save that ends with false leaves the centre empty. This has to come before the loop, whose
    // first successful save puts up a message that would hide the difference.
    notes->endSave(false);
    EXPECT_EQ(centreMessage(), "none") << "announced though not on disk";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that the first entry is this case's note.
        notes->added.clear();
        QImage image(c.image, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        int completions = 0;
        controller->sendImageToBuffer(image, true, [&] { ++completions; });
        ASSERT_EQ(notes->added.size(), 1u);
        const NewPostItNote& note = notes->added.front();
        EXPECT_EQ(note.postItNoteType, kPostItNoteDiscussion);
        EXPECT_EQ(note.windowTitle, localized("MLS_WhiteBoardForDiscuss"));
        EXPECT_EQ(note.screenSize, (Size{1440, 860})) << "the visible frame";
        ASSERT_EQ(note.drawingModels.size(), 1u);
        // The size is compared with the table, while the place is checked through the centre: 720
        // and 430 are the middle of the visible frame.
        const Rect r = note.drawingModels.front()->coverFrameBetweenPoins();
        EXPECT_NEAR(r.width(), c.expected.width(), 1);
        EXPECT_NEAR(r.height(), c.expected.height(), 1);
        EXPECT_NEAR(r.midX(), 720, 1);
        EXPECT_NEAR(r.midY(), 430, 1);
        EXPECT_EQ(completions, 1);
        notes->endSave(true);
        EXPECT_EQ(centreMessage(), localized("MLS_DragItemToAnotherApplication"))
            << "no board in use";
    }
    // With a board type set, the same successful save is announced with another text, which names
    // the screenshots.
    ASSERT_TRUE(PreferenceController::setNowUseBoardType(2));
    controller->sendImageToBuffer(QImage(10, 10, QImage::Format_RGB32), true, nullptr);
    notes->endSave(true);
    EXPECT_EQ(centreMessage(), stringWithArguments(localized("MLS_ObjectSuccessToSavePostItNote"),
                                                   {localized("MLS_Screenshots")}));
}

// ---- Entering note writing -------------------------------------------------------------------

struct EnterCase {
    // One row of the table: the choice and the state before it, then what must follow. The
    // defaults are room for both kinds, the wizard on and foreground remembered, so a row names
    // only what differs. Rows use designated initializers, which must keep the order of these
    // fields.
    const char* name;
    int64_t choice;
    bool roomForWriting = true;
    bool roomForVideo = true;
    bool wizard = true;
    // The stored preference: 0 is background and 1 is foreground. It decides the mode when the
    // wizard is off, and is the selection page 1 opens with when it is on.
    uint64_t remembered = 1;
    // What follows.
    const char* alert = nullptr;
    bool background = false;
    bool foreground = false;
    // Empty means that page 1 must not open at all, which is checked as well.
    std::optional<SelectOpen> page1;
};

// In the expected page the first number follows the choice, 1 for choice 2 and 0 for choice 3, and
// the second is the remembered selection. Choice 2 meets the limit on video notes only when it is
// about to write, so with the wizard on page 1 still opens while there is no room.
const EnterCase kEnterCases[] = {
    {.name = "0 writes in the background at once", .choice = 0, .background = true},
    {.name = "3 opens the wizard without its box",
     .choice = 3,
     .remembered = 0,
     .page1 = SelectOpen{0, 0, {}}},
    {.name = "2 opens the wizard with its box", .choice = 2, .page1 = SelectOpen{1, 1, {}}},
    {.name = "2 without the wizard writes in the foreground",
     .choice = 2,
     .wizard = false,
     .foreground = true},
    {.name = "2 without the wizard, background remembered",
     .choice = 2,
     .wizard = false,
     .remembered = 0,
     .background = true},
    {.name = "no room for a note",
     .choice = 0,
     .roomForWriting = false,
     .alert = "MLS_FullPostItNotesBuffer"},
    {.name = "no room for a video note",
     .choice = 2,
     .roomForVideo = false,
     .wizard = false,
     .alert = "MLS_FullPostItNotesBuffer"},
    {.name = "no room for a video note does not stop the wizard",
     .choice = 2,
     .roomForVideo = false,
     .page1 = SelectOpen{1, 1, {}}},
    {.name = "another choice asks for nothing", .choice = 7},
};

class EnterNoteWriting : public NoteWriting, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(EnterNoteWriting, FollowsTheChoiceOrRefusesBeforeTouchingAnything) {
    const EnterCase& c = GetParam();
    notes->roomForWriting = c.roomForWriting;
    notes->roomForVideo = c.roomForVideo;
    ASSERT_TRUE(PreferenceController::setShowRecordSettingImageInkWindow(c.wizard));
    ASSERT_TRUE(PreferenceController::setPreferSelection(c.remembered));
    // Puts ink in the collector first, so that a refusal can be seen to leave it alone.
    writeTwoStrokes();
    controller->mainToolbarViewControllerDidEnterPostItNotesWithWizardChoice(bar(), c.choice);
    // Only foreground writing adds its note on a later turn; for the other rows the condition is
    // true at once. The result is not used, since the count of added notes below reports a note
    // that did not come.
    waitUntil([&] { return !c.foreground || !notes->addedToEdit.empty(); }, kTimeout);

    if (c.alert) {
        ASSERT_EQ(alerts(), std::vector<std::string>{localized(c.alert)});
        EXPECT_EQ(collector().strokeCount(), 2u) << "nothing cleared";
    } else {
        EXPECT_TRUE(alerts().empty());
    }
    // Comparing two truth values checks both directions: the tool state is 9 when background
    // writing is expected, and is not 9 in the other rows.
    EXPECT_EQ(PreferenceController::toolState() == 9, c.background);
    EXPECT_EQ(controller->curToolbarType() == ToolbarTypePostItNotesMinibar, c.background);
    EXPECT_EQ(notes->addedToEdit.size(), c.foreground ? 1u : 0u);
    // An ASSERT, because the lines after it read the first entry and must not do so when the list
    // is empty.
    ASSERT_EQ(factories->selects.size(), c.page1 ? 1u : 0u);
    if (c.page1) {
        EXPECT_EQ(factories->selects[0].queryCheck, c.page1->queryCheck);
        EXPECT_EQ(factories->selects[0].selection, c.page1->selection);
        EXPECT_EQ(factories->selects[0].origin, Point{}) << "centred";
    }
    EXPECT_TRUE(notes->added.empty()) << "entering sends nothing";
}

// Test names may hold only letters, digits and underscores, so other characters become
// underscores: "no room for a note" is run as no_room_for_a_note. Names must still differ after
// this, or the suite cannot be registered.
INSTANTIATE_TEST_SUITE_P(Choices, EnterNoteWriting, ::testing::ValuesIn(kEnterCases),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST_F(NoteWriting, EnteringWhileTheSettingsWindowIsOpenIsRefusedWithAnAlert) {
    bool ran = false;
    // Opening the settings window blocks in a modal loop, so the attempt to enter is queued
    // beforehand and runs inside that loop. Stopping the loop at its end is what lets the opening
    // call return.
    runLater([&] {
        ran = true;
        controller->mainToolbarViewControllerDidEnterPostItNotesWithWizardChoice(bar(), 0);
        ModalRunner::shared().stopModal();
    });
    MainWindowCoordinator::shareCoordinator().openSettingWindow();
    // Shows that the queued block did run while the window was open; without it the checks below
    // could be judging an attempt that was never made.
    ASSERT_TRUE(ran);
    EXPECT_EQ(alerts(), std::vector<std::string>{localized("MLS_PlzCloseSettingAndThePostItNote")});
    EXPECT_NE(PreferenceController::toolState(), 9u);
}

TEST_F(NoteWriting, EnteringDuringAScreenshotSelectionDoesNothingAndSaysSo) {
    controller->mainToolbarViewControllerDidScreenshot(bar());
    // Makes sure the overlay exists, since it is used again below. The fake overlay never ends its
    // selection, so the selection is still going on when note writing is asked for.
    ASSERT_NE(controller->snapshotWindowController(), nullptr);
    writeTwoStrokes();
    WarningCapture warnings;
    controller->mainToolbarViewControllerDidEnterPostItNotesWithWizardChoice(bar(), 0);
    // This refusal is only logged, unlike the one for an open settings window, so the absence of
    // an alert is checked too.
    EXPECT_TRUE(warnings.contains("while a screenshot is being selected"));
    EXPECT_TRUE(alerts().empty());
    EXPECT_NE(PreferenceController::toolState(), 9u);
    EXPECT_TRUE(controller->snapshotWindowController()->isVisible()) << "the overlay stays";
    EXPECT_EQ(collector().strokeCount(), 2u);
}

// ---- The wizard's results ---------------------------------------------------------------------

TEST_F(NoteWriting, PageOneBackgroundStoresTheModeAndTheWizardSwitchThenWritesInTheBackground) {
    struct Case {
        int64_t queryCheck;  // what page 1 reports
        bool wizardAfter;
    };
    for (const Case c : {Case{0, false}, Case{1, true}, Case{2, false}}) {
        SCOPED_TRACE(c.queryCheck);
        ASSERT_TRUE(PreferenceController::setPreferSelection(1));
        // Starts from the opposite of the expected value, so the check fails if page 1's answer is
        // not stored. The remembered selection starts at 1 for the same reason.
        ASSERT_TRUE(PreferenceController::setShowRecordSettingImageInkWindow(!c.wizardAfter));
        // Moves the tool state off 9, which the previous round left behind; otherwise the wait
        // below would end before anything had happened.
        ASSERT_TRUE(PreferenceController::setToolState(2));
        factories->selectAnswer = [&](const auto& done) { done(0, c.queryCheck, Rect()); };
        controller->openImageInkSelectWindowWithParams({c.queryCheck, {}, 1});
        // Page 1 has answered by now, since the fake answers while it is being opened. That the
        // state is not yet 9 shows that the mode change waits for a later turn.
        EXPECT_NE(PreferenceController::toolState(), 9u) << "deferred to a later turn";
        ASSERT_TRUE(waitUntil([] { return PreferenceController::toolState() == 9; }, kTimeout));
        EXPECT_EQ(PreferenceController::preferSelection(), 0u);
        EXPECT_EQ(PreferenceController::showRecordSettingImageInkWindow(), c.wizardAfter);
    }
}

TEST_F(NoteWriting, PageOneHandsItsQueryCheckAndPlaceToPageTwo) {
    // Page 1 sees only "box or no box"; page 2 gets what page 1 reported.
    for (int64_t given : {0, 1, 2}) {
        SCOPED_TRACE(given);
        factories->selects.clear();
        factories->settings.clear();
        // Page 1 answers 2 whatever it was given, so the 2 that reaches page 2 in the rounds with
        // 0 and 1 can only come from the answer. Of the rectangle only the origin, 300 and 200, is
        // passed on.
        factories->selectAnswer = [](const auto& done) { done(1, 2, Rect(300, 200, 560, 420)); };
        controller->openImageInkSelectWindowWithParams({given, {}, 1});
        ASSERT_EQ(factories->selects.size(), 1u);
        // Page 1 gets 0 for 0, and 1 for both 1 and 2.
        EXPECT_EQ(factories->selects[0].queryCheck, given != 0 ? 1 : 0);
        ASSERT_TRUE(waitUntil([&] { return !factories->settings.empty(); }, kTimeout));
        EXPECT_EQ(factories->settings[0].queryCheck, 2);
        EXPECT_EQ(factories->settings[0].origin, (Point{300, 200}));
    }
}

TEST_F(NoteWriting, PageTwoDoneWritesInTheForegroundAndPreviousReopensPageOneCentred) {
    // Starts at background, so the 1 found afterwards must have been stored by page 2's result.
    ASSERT_TRUE(PreferenceController::setPreferSelection(0));
    factories->settingsAnswer = [](const auto& done) { done(true, 1, 1, Rect(1, 2, 3, 4)); };
    controller->openImageInkSettingsWindowWithParams({1, {300, 200}, 1});
    ASSERT_TRUE(waitUntil([&] { return !notes->addedToEdit.empty(); }, kTimeout));
    EXPECT_EQ(PreferenceController::preferSelection(), 1u);
    EXPECT_EQ(notes->addedToEdit.front().postItNoteType, kPostItNoteVideo);

    // The first argument tells the ways out of page 2 apart: true goes on to writing, false goes
    // back. Page 1 has no script in this test, so it opens once and the chain stops there.
    factories->settingsAnswer = [](const auto& done) { done(false, 1, 1, Rect(1, 2, 3, 4)); };
    controller->openImageInkSettingsWindowWithParams({1, {300, 200}, 1});
    ASSERT_TRUE(waitUntil([&] { return !factories->selects.empty(); }, kTimeout));
    EXPECT_EQ(factories->selects[0].queryCheck, 1);
    EXPECT_EQ(factories->selects[0].selection, 1u);
    // Neither the origin page 2 was opened with nor the rectangle it reported is used for page 1.
    EXPECT_EQ(factories->selects[0].origin, Point{});
}

// ---- The two modes ---------------------------------------------------------------------------

TEST_F(NoteWriting, BackgroundWritingHidesTheNotesAndShowsTheMiniBar) {
    controller->toggleToBgWritingMode();
    EXPECT_TRUE(notes->hideMemo);
    EXPECT_EQ(notes->hidden, 1);
    EXPECT_EQ(PreferenceController::toolState(), 9u);
    EXPECT_EQ(controller->curToolbarType(), uint64_t(ToolbarTypePostItNotesMinibar));
    EXPECT_EQ(toggled, 1);
    EXPECT_FALSE(toggleHadObject);
    EXPECT_EQ(centreMessage(), localized("MLS_EnterPostItNotesMode"));

    // Leaving posts the same notification as entering, so the count goes from 1 to 2 and an
    // observer cannot tell the direction from its object or user info.
    controller->mainToolbarViewControllerDidExitPostItNotesWithMsg(bar(), "bye");
    EXPECT_EQ(toggled, 2) << "leaving is announced too";
    EXPECT_EQ(centreMessage(), "bye");
}

TEST_F(NoteWriting, ForegroundWritingEditsExactlyTheVideoNoteItAdds) {
    controller->mainToolbarViewControllerDidAddVideoPostItNotes(bar());
    ASSERT_TRUE(waitUntil([&] { return !notes->addedToEdit.empty(); }, kTimeout));
    const NewPostItNote& note = notes->addedToEdit.front();
    EXPECT_EQ(note.postItNoteType, kPostItNoteVideo);
    EXPECT_EQ(note.windowTitle, localized("MLS_MultipleVideo"));
    // The note starts with neither picture nor ink; it is only something to open the editor on.
    EXPECT_TRUE(note.imageData.isEmpty());
    EXPECT_TRUE(note.strokes.empty());
    EXPECT_EQ(note.screenSize, (Size{1440, 900}));
    EXPECT_TRUE(notes->added.empty()) << "not added through the road that edits nothing";
    EXPECT_EQ(notes->target, controller->windowFrame());
}

TEST_F(NoteWriting, ForegroundWritingWithoutScreenPermissionAddsNothing) {
    grabber->setCanRecordScreen(false);
    // The answer is scripted before the mode is switched, so that it is ready when the alert about
    // the missing permission comes up.
    presenter->scriptResponse(1000);
    controller->toggleToForeWritingMode();
    waitUntil([&] { return !alerts().empty(); }, kTimeout);
    // The condition never holds, so this simply runs the main loop for its full 0.05 seconds.
    waitUntil([] { return false; }, 0.05);  // a queued add would land here
    EXPECT_TRUE(notes->addedToEdit.empty());
    EXPECT_TRUE(notes->added.empty());
}

TEST_F(NoteWriting, TheStandInAddsTheNoteToEditAndSaysItCannotEditIt) {
    auto standIn = std::make_shared<StandInNoteServices>([] {
        NoteLimitInputs in;
        // A limit of ten leaves room for the one note added here, so a refusal for lack of room
        // cannot get in the way of the check.
        in.maximumPostItNoteCount = 10;
        return in;
    });
    WarningCapture warnings;
    NewPostItNote note;
    note.windowTitle = "video";
    note.postItNoteType = kPostItNoteVideo;
    EXPECT_TRUE(standIn->addNoteAndEdit(note));
    EXPECT_EQ(standIn->postItNoteWindowCount(), 1);
    EXPECT_TRUE(warnings.contains("no note editor"));
    // The stand-in counts the real collector's strokes.
    writeTwoStrokes();
    EXPECT_EQ(standIn->collectedStrokeCount(), 2u);
    // Resetting through the service empties the shared collector itself, not just a count that the
    // service keeps.
    standIn->resetCollectedStrokes();
    EXPECT_EQ(collector().strokeCount(), 0u);
}

TEST_F(NoteWriting, TheGuideOpensTheArticleForTheInterfaceLanguage) {
    EXPECT_EQ(MainToolbarWindowController::postItNotesGuideURL(1),
              kPostItGuideURLTraditionalChinese);
    EXPECT_EQ(MainToolbarWindowController::postItNotesGuideURL(3), kPostItGuideURLJapanese);
    EXPECT_EQ(MainToolbarWindowController::postItNotesGuideURL(8),
              kPostItGuideURLSimplifiedChinese);
    // Numbers without an article of their own fall back to English, including one far out of range
    // such as 99.
    for (int other : {0, 2, 4, 5, 10, 99})
        EXPECT_EQ(MainToolbarWindowController::postItNotesGuideURL(other), kPostItGuideURLEnglish);
    std::vector<std::string> opened;
    // Collects the address in place of opening a browser, so the test can count how often the
    // guide was opened.
    controller->setUrlOpenerForTesting([&](const std::string& url) { opened.push_back(url); });
    controller->mainToolbarViewControllerDidShowPostItNotesGuide(bar());
    ASSERT_EQ(opened.size(), 1u);
    // The interface language is not set in this test, so only the scheme is checked and not which
    // of the articles it is.
    EXPECT_TRUE(opened[0].starts_with("https://"));
}

}  // namespace
}  // namespace sx::test
