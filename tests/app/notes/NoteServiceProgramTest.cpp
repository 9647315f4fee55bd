// The shell's notes over the note service: notes added in the shell's
// terms, each note's own save report, the board note to take back in the
// shell's terms, a note that cannot be stored (told, kept, tried again; at
// quit counted without alerts) and a note that replaces a stored one.

#include "app/shell/Neighbours/ProgramNoteServices.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/canvas/SXImageCacheController/SXImageCacheController.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/notes/SXDragItemService/SXDragItemService.h"
#include "app/notes/SXDragItemWindowModel/NoteFiles.h"
#include "app/shell/AlertController/AlertController.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsDomain.h"
#include "tests/support/MemorySecretStore.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

namespace fs = std::filesystem;
constexpr double kTimeout = 20;

// Each test drives the one shared service through a ProgramNoteServices of its own. The service
// outlives the fixture, so SetUp gives it fresh settings, an own image cache and a scripted alert
// presenter, and TearDown takes back what points into the fixture.
class ProgramNotes : public ::testing::Test {
protected:
    void SetUp() override {
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        PreferenceController::setSecretStoreForTesting(std::make_shared<MemorySecretStore>());
        PreferenceController::setDefaultPreference();
        SXImageCacheController::resetSharedForTesting(dir / "cache");
        folder = dir / "ScribbixDocuments";
        SXDragItemService::Hooks hooks;
        // The folder is looked up through this at each call, so a test sends later notes elsewhere
        // by assigning the member folder. TearDown has to clear the hooks, or the shared service
        // would keep a pointer to a fixture that is gone.
        hooks.workingFolder = [this] { return folder; };
        service().setHooks(std::move(hooks));
        // The notification comes for failed saves as well as for good ones. The tests rely on that
        // when they wait for an exact number of reports with a broken folder in use.
        saves = NotificationCenter::defaultCenter().addObserver(
            SXDragItemStorage::kFinishSavingNotification,
            [this](const Notification&) { ++reports; });
        AlertController::setPresenterForTesting(alerts);
    }
    void TearDown() override {
        // Saves run on after addNote returns. They must end while the temporary folder and the
        // hooks still exist, so this wait comes before the windows are removed.
        for (const auto& c : service().windowControllers())
            EXPECT_TRUE(c->storage().waitUntilIdle(kTimeout));
        service().removeAllWindows();
        service().setHooks({});
        // The quit test turns the telling off, and the service is shared, so it is turned on again
        // for the tests that follow.
        service().setTellsFailedSaves(true);
        // A failed save's alert comes on a later turn: it is shown here, not
        // by the dialogs after the test.
        QCoreApplication::sendPostedEvents();
        AlertController::setPresenterForTesting(nullptr);
    }
    static SXDragItemService& service() { return SXDragItemService::sharedService(); }

    // Makes the smallest complete note: a green picture of 30 by 20, one stroke of two points and
    // a screen size. The type is one of the shell's constants, not one of the service's
    // kPostItNoteType values.
    static NewPostItNote note(int64_t type, const std::string& title) {
        QImage image(30, 20, QImage::Format_ARGB32);
        image.fill(Qt::green);
        NewPostItNote n;
        // The buffer writes straight into the note's imageData, so the PNG is in place once save
        // returns and nothing has to be copied.
        QBuffer buffer(&n.imageData);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        n.windowTitle = title;
        n.postItNoteType = type;
        n.screenSize = {1920, 1080};
        auto s = std::make_shared<StrokeModel>();
        s->strokePoints = {{1, 1}, {5, 5}};
        n.strokes = {s};
        return n;
    }

    // Members are destroyed in reverse order. The folder on disk therefore goes last, and the
    // observer token goes before the counter that its callback raises.
    test::TempDir dir;
    fs::path folder;
    ProgramNoteServices notes{service()};
    std::shared_ptr<ScriptedAlertPresenter> alerts = std::make_shared<ScriptedAlertPresenter>();
    int reports = 0;
    ObserverToken saves;
};

TEST_F(ProgramNotes, ANoteAddedInTheShellsTermsIsShownTitledAndCounted) {
    ASSERT_TRUE(notes.addNote(note(kPostItNoteBlackboard, "Blackboard")));
    ASSERT_TRUE(notes.addNote(note(kPostItNoteVideo, "Clip")));
    EXPECT_EQ(notes.postItNoteWindowCount(), 2);
    EXPECT_EQ(notes.postItNoteWindowVisibleCount(), 2);
    EXPECT_FALSE(notes.isHideWindows());
    const auto& first = *service().dragItemWindowControllerByIndex(0);
    EXPECT_EQ(first.dragItemWindowModel()->postItNoteType, kPostItNoteTypeBlackBoard);
    EXPECT_EQ(first.dragItemWindowModel()->strokeModels.size(), 1u);
    // A result of 0 from rfind with start 0 means that the title begins with this text. The serial
    // after the blank is left open, because the count belongs to the shared service and depends on
    // the notes made earlier in the process.
    EXPECT_EQ(first.displayWindowTitle().rfind("Blackboard ", 0), 0u);
    notes.hideWindows();
    EXPECT_TRUE(notes.isHideWindows());
}

TEST_F(ProgramNotes, OnlyTheNextNotesOwnSaveIsReported) {
    struct Case {
        const char* name;
        bool brokenFolder;
        bool expected;
    };
    for (const Case& c : {Case{"Stored", false, true}, Case{"NotStored", true, false}}) {
        SCOPED_TRACE(c.name);
        folder = dir / "ScribbixDocuments";
        // The round before ended with three reports, so without this reset the waits below would
        // be met before any save of this round had ended.
        reports = 0;
        // Another note, added first, saves meanwhile into a good folder.
        ASSERT_TRUE(notes.addNote(note(kPostItNoteWriting, "Other")));
        if (c.brokenFolder) {
            // A working folder below a plain file can never be made.
            test::writeFile(dir / "plain", "x");
            folder = dir / "plain" / "ScribbixDocuments";
        }
        std::vector<bool> heard;
        // The request has to stand between the two adds: after the other note, whose save must not
        // be reported here, and before the board note it is meant for.
        notes.reportNextNoteSave([&heard](bool saved) { heard.push_back(saved); });
        test::WarningCapture warnings;
        ASSERT_TRUE(notes.addNote(note(kPostItNoteBoard, "Board")));
        // The two saves may end in either order, so waiting for both makes sure the board note's
        // is among them. The short wait after it gives a wrong second call time to arrive, which
        // the size check would then show.
        ASSERT_TRUE(waitUntil([&] { return reports == 2; }, kTimeout));
        waitKeepingLoop(0.05);
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard.front(), c.expected);
        EXPECT_EQ(warnings.contains("a note's save failed"), !c.expected);
        // The report is used up: the next note reports to nobody.
        ASSERT_TRUE(notes.addNote(note(kPostItNoteWriting, "Later")));
        // In the second round the later note is aimed at the broken folder too. Its failed save
        // still counts as the third report, and the callback must stay silent all the same.
        ASSERT_TRUE(waitUntil([&] { return reports == 3; }, kTimeout));
        EXPECT_EQ(heard.size(), 1u);
    }
}

TEST_F(ProgramNotes, ABoardNoteToTakeBackBecomesTheShellsReopenBoardNote) {
    auto object = std::make_shared<ScreenWindowDrawingModel>();
    object->edgePoints = {{1, 1}, {2, 2}};
    auto record = SXDragItemWindowModel::dragItemWindowModelWithStrokeModels(
        {}, {object}, "Board", {}, 1920, 1080, kPostItNoteTypeBlackBoard);
    // The shell hands the request over as a std::any, so the service must check the type itself.
    // The shell's constant and the archive path come back, and the drawing object is the same
    // shared one, not a copy.
    const auto reopened = notes.reopenBoardNoteFromObject(
        std::any(MaximizeBoardRequest{record, "file:///x/a.scribbix"}));
    ASSERT_TRUE(reopened.has_value());
    EXPECT_EQ(reopened->postItNoteType, kPostItNoteBlackboard);
    EXPECT_EQ(reopened->dataPath, "file:///x/a.scribbix");
    ASSERT_EQ(reopened->drawingModels.size(), 1u);
    EXPECT_EQ(reopened->drawingModels.front(), object);
    // Two inputs that give no note: a value of another type, and a request of the right type that
    // carries no record.
    EXPECT_FALSE(notes.reopenBoardNoteFromObject(std::any(42)).has_value());
    EXPECT_FALSE(notes.reopenBoardNoteFromObject(std::any(MaximizeBoardRequest{})).has_value());
}

// A working folder below a plain file can never be made; removing the file
// lets it be made again.
TEST_F(ProgramNotes, ANoteThatCannotBeStoredSaysSoStaysAndIsStoredWhenPressedAgain) {
    test::writeFile(dir / "plain", "x");
    folder = dir / "plain" / "ScribbixDocuments";
    ASSERT_TRUE(notes.addNote(note(kPostItNoteDiscussion, "Shot")));
    auto& shot = *service().dragItemWindowControllerByIndex(0);
    ASSERT_TRUE(waitUntil([&] { return !alerts->shown().empty(); }, kTimeout));
    const std::string told = localized("MLS_PostItNoteNotSaved");
    const std::string shown = alerts->shown().front().messageText;
    // The localized text holds a %@ where the details are put in, so only the words before it can
    // be compared. Without a placeholder find gives npos, and substr would compare the whole
    // texts.
    EXPECT_EQ(shown.substr(0, told.find("%@")), told.substr(0, told.find("%@")));
    EXPECT_NE(shown.find((dir / "plain").string()), std::string::npos) << "it names the place";
    EXPECT_FALSE(shot.isOnDisk());
    EXPECT_TRUE(shot.dataFilePath().empty());
    EXPECT_EQ(notes.postItNoteWindowCount(), 1) << "the note left the screen";

    fs::remove(dir / "plain");
    // Pressing the note is what starts the new attempt. The blocking file has to be gone by then,
    // or this save would fail like the first.
    shot.mouseDown();
    ASSERT_TRUE(waitUntil([&] { return !shot.dataFilePath().empty(); }, kTimeout));
    EXPECT_TRUE(shot.isOnDisk());
    // An alert for a failed save is shown on a later turn. The posted events are sent before
    // counting, so that a wrong second alert could not slip past the check.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(alerts->shown().size(), 1u);
}

// At quit the notes keep their alerts back; the notes not on disk are
// saved again and counted, and a save under way is waited for.
TEST_F(ProgramNotes, AtQuitTheNotesNotOnDiskAreSavedAgainAndCountedWithoutAlerts) {
    // The alerts are held back before the note is added, since its very first save fails already.
    notes.setNotesTellFailedSaves(false);
    test::writeFile(dir / "plain", "x");
    folder = dir / "plain" / "ScribbixDocuments";
    ASSERT_TRUE(notes.addNote(note(kPostItNoteDiscussion, "Shot")));
    std::optional<std::pair<size_t, std::string>> outcome;
    const auto store = [&] {
        // Clearing the outcome first keeps the answer of an earlier call from ending the wait of
        // this one.
        outcome.reset();
        notes.storeNotesNotOnDisk([&outcome](size_t notOnDisk, const std::string& failure) {
            outcome = {notOnDisk, failure};
        });
        return waitUntil([&] { return outcome.has_value(); }, kTimeout);
    };
    ASSERT_TRUE(store());
    // The blocking file is still there, so the repeated save fails too: one note is counted, and
    // the failure text names the place. Once the file is removed, the same call reports 0.
    EXPECT_EQ(outcome->first, 1u);
    EXPECT_NE(outcome->second.find((dir / "plain").string()), std::string::npos);

    fs::remove(dir / "plain");
    ASSERT_TRUE(store());
    EXPECT_EQ(outcome->first, 0u);
    EXPECT_FALSE(service().dragItemWindowControllerByIndex(0)->dataFilePath().empty());

    ASSERT_TRUE(notes.addNote(note(kPostItNoteWriting, "Just made")));
    auto& made = *service().dragItemWindowControllerByIndex(1);
    bool storedWhenTold = false;
    notes.storeNotesNotOnDisk([&](size_t notOnDisk, const std::string&) {
        outcome = {notOnDisk, {}};
        storedWhenTold = !made.dataFilePath().empty();
    });
    // The outcome is still set from the call before, so storedWhenTold is what this wait really
    // hangs on. If the answer came before the new note had its archive, the flag would stay false
    // and the wait would run out.
    ASSERT_TRUE(waitUntil([&] { return outcome && storedWhenTold; }, kTimeout));
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(alerts->shown().empty()) << ::testing::PrintToString(alerts->shownMessages());
}

// A board note taken back and stored again: the old note goes once the new
// one is on disk, and stays when it is not.
TEST_F(ProgramNotes, ANoteThatReplacesAStoredOneDeletesItOnlyOnceItIsOnDisk) {
    for (const bool stored : {true, false}) {
        SCOPED_TRACE(stored ? "stored" : "not stored");
        folder = dir / "ScribbixDocuments";
        reports = 0;
        ASSERT_TRUE(notes.addNote(note(kPostItNoteBoard, "Board")));
        ASSERT_TRUE(waitUntil([&] { return reports == 1; }, kTimeout));
        const std::string old = service().dragItemWindowControllerByIndex(0)->dataFilePath();
        const auto oldArchive = pathForFileURLText(old);
        ASSERT_TRUE(oldArchive);
        if (!stored) {
            test::writeFile(dir / "plain", "x");
            folder = dir / "plain" / "ScribbixDocuments";
        }
        // The order matters: the place of the old note is offered first, and the next note added
        // takes it. From then on there is nothing left to withdraw, which is why the call below
        // gives false.
        ASSERT_TRUE(notes.replaceStoredNoteWithNextNote(old));
        ASSERT_TRUE(notes.addNote(note(kPostItNoteBoard, "Board")));
        EXPECT_FALSE(notes.withdrawNoteReplacement()) << "the new note took the old one's place";
        ASSERT_TRUE(waitUntil([&] { return reports == 2; }, kTimeout));
        // The parent path is the old note's own folder, so this checks that the whole folder goes
        // and not just the archive. Nothing waits between the second report and this line, so the
        // deletion has to be over by then.
        EXPECT_EQ(fs::exists(oldArchive->parent_path()), !stored);
        // A place no note took is withdrawn.
        ASSERT_TRUE(notes.replaceStoredNoteWithNextNote(old));
        EXPECT_TRUE(notes.withdrawNoteReplacement());
        // The next round looks for its stored note at index 0, so the list has to be empty again.
        // Removing the plain file in a round that never made it does nothing, as fs::remove then
        // just returns false.
        service().removeAllWindows();
        QCoreApplication::sendPostedEvents();
        fs::remove(dir / "plain");
    }
}

}  // namespace
}  // namespace sx
