// The shell's notes over the note service: notes added in the shell's
// terms, each note's own save report, and the board note to take back in
// the shell's terms.

#include "app/shell/Neighbours/ProgramNoteServices.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>

#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "app/canvas/SXImageCacheController/SXImageCacheController.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/notes/SXDragItemService/SXDragItemService.h"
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

class ProgramNotes : public ::testing::Test {
protected:
    void SetUp() override {
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        PreferenceController::setSecretStoreForTesting(std::make_shared<MemorySecretStore>());
        PreferenceController::setDefaultPreference();
        SXImageCacheController::resetSharedForTesting(dir / "cache");
        folder = dir / "ScribbixDocuments";
        SXDragItemService::Hooks hooks;
        hooks.workingFolder = [this] { return folder; };
        service().setHooks(std::move(hooks));
        saves = NotificationCenter::defaultCenter().addObserver(
            SXDragItemStorage::kFinishSavingNotification,
            [this](const Notification&) { ++reports; });
        AlertController::setPresenterForTesting(alerts);
    }
    void TearDown() override {
        for (const auto& c : service().windowControllers())
            EXPECT_TRUE(c->storage().waitUntilIdle(kTimeout));
        service().removeAllWindows();
        service().setHooks({});
        service().setTellsFailedSaves(true);
        // A failed save's alert comes on a later turn: it is shown here, not
        // by the dialogs after the test.
        QCoreApplication::sendPostedEvents();
        AlertController::setPresenterForTesting(nullptr);
    }
    static SXDragItemService& service() { return SXDragItemService::sharedService(); }

    static NewPostItNote note(int64_t type, const std::string& title) {
        QImage image(30, 20, QImage::Format_ARGB32);
        image.fill(Qt::green);
        NewPostItNote n;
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
        reports = 0;
        // Another note, added first, saves meanwhile into a good folder.
        ASSERT_TRUE(notes.addNote(note(kPostItNoteWriting, "Other")));
        if (c.brokenFolder) {
            // A working folder below a plain file can never be made.
            test::writeFile(dir / "plain", "x");
            folder = dir / "plain" / "ScribbixDocuments";
        }
        std::vector<bool> heard;
        notes.reportNextNoteSave([&heard](bool saved) { heard.push_back(saved); });
        test::WarningCapture warnings;
        ASSERT_TRUE(notes.addNote(note(kPostItNoteBoard, "Board")));
        ASSERT_TRUE(waitUntil([&] { return reports == 2; }, kTimeout));
        waitKeepingLoop(0.05);
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard.front(), c.expected);
        EXPECT_EQ(warnings.contains("a note's save failed"), !c.expected);
        // The report is used up: the next note reports to nobody.
        ASSERT_TRUE(notes.addNote(note(kPostItNoteWriting, "Later")));
        ASSERT_TRUE(waitUntil([&] { return reports == 3; }, kTimeout));
        EXPECT_EQ(heard.size(), 1u);
    }
}

TEST_F(ProgramNotes, ABoardNoteToTakeBackBecomesTheShellsReopenBoardNote) {
    auto object = std::make_shared<ScreenWindowDrawingModel>();
    object->edgePoints = {{1, 1}, {2, 2}};
    auto record = SXDragItemWindowModel::dragItemWindowModelWithStrokeModels(
        {}, {object}, "Board", {}, 1920, 1080, kPostItNoteTypeBlackBoard);
    const auto reopened = notes.reopenBoardNoteFromObject(
        std::any(MaximizeBoardRequest{record, "file:///x/a.scribbix"}));
    ASSERT_TRUE(reopened.has_value());
    EXPECT_EQ(reopened->postItNoteType, kPostItNoteBlackboard);
    EXPECT_EQ(reopened->dataPath, "file:///x/a.scribbix");
    ASSERT_EQ(reopened->drawingModels.size(), 1u);
    EXPECT_EQ(reopened->drawingModels.front(), object);
    EXPECT_FALSE(notes.reopenBoardNoteFromObject(std::any(42)).has_value());
    EXPECT_FALSE(notes.reopenBoardNoteFromObject(std::any(MaximizeBoardRequest{})).has_value());
}

}  // namespace
}  // namespace sx
