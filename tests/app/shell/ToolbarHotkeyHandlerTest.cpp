// The hot keys' commands on the real toolbar (offscreen): the program's
// handler turns each command into the bar's presses and stored choices, as a
// click on the bar would. The neighbours (notes, cloud board, the
// coordinator's windows) are fakes that make nothing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>

#include "app/canvas/ScreenWindowController/ScreenWindowControllerKinds.h"
#include "app/canvas/ScreenWindowController/ScreenWindowViewModel.h"
#include "app/canvas/Undo/UndoImageStore.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/HotKeys/HotkeyCommands.h"
#include "app/shell/HotKeys/ToolbarHotkeyHandler.h"
#include "app/shell/MainToolbarViewController/MainToolbarCommands.h"
#include "app/shell/MainToolbarViewController/MainToolbarViewController.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "app/shell/MainToolbarWindowController/MainToolbarWindowController.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"
#include "app/shell/Neighbours/NoteServices.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Screens.h"
#include "platform/SettingsDomain.h"
#include "tests/support/ScriptedAlertPresenter.h"

namespace sx {
namespace {

using P = PreferenceController;

// Drives the real toolbar, its view controller and its command object by hot key number, and reads
// the results back from the stored preferences, the bar's type and counted notifications. A test
// calls press(), which looks the command up and passes number and command to the handler; the
// handler then works on the toolbar and the commands it was built with. Settings, screens, alert
// presenter, note services and window factories are process-wide, so SetUp replaces them before
// the toolbar exists and TearDown restores them after it is gone.
class CountingNotes final : public NoteServices {
public:
    // Accepts every note type, so a refusal by the notes cannot be the reason why a command did
    // nothing.
    bool canAddPostItNoteForType(int64_t) const override { return true; }
    [[nodiscard]] bool addNote(const NewPostItNote&) override { return true; }
    void showWindows() override { ++allShown; }
    // Counted apart from showWindows(), so the escape test can tell that the call without the
    // video notes was the one made.
    void showAllWindowsButVideo() override { ++shownButVideo; }
    int allShown = 0;
    int shownButVideo = 0;
};

// One primary screen whose visible frame equals its full frame, so no strip reserved by the system
// enters the bar's placement.
ScreenInfo screen() {
    ScreenInfo s;
    s.name = "test";
    s.frame = s.visibleFrame = Rect(0, 0, 1440, 900);
    s.depth = 24;
    s.primary = true;
    return s;
}

// The order of the members follows their references: the commands refer to the toolbar's view
// controller, and the handler to both toolbar and commands. TearDown resets them in the reverse
// order; changing either order would leave a reference to a destroyed object.
class ToolbarHotkeys : public ::testing::Test {
protected:
    void SetUp() override {
        // The new domain goes in before the first preference call. Otherwise the defaults and the
        // pen values below would land in whatever domain was shared before.
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        P::setDefaultPreference();
        // Pen size 3 and colour 4 differ from all values the size and colour test chooses (5 and
        // 9, 23 and 9), so finding one of those stored proves that the key did it.
        ASSERT_TRUE(P::setPenSize(3));
        ASSERT_TRUE(P::setPenColor(4));
        ASSERT_TRUE(undoFolder.isValid());
        // The undo store is shared, so it gets a folder of this test's own, which is removed
        // together with undoFolder.
        UndoImageStore::shared().setFolder(undoFolder.path().toStdString());
        Screens::shared().setScreensForTesting({screen()});
        presenter = std::make_shared<ScriptedAlertPresenter>();
        AlertController::setPresenterForTesting(presenter);
        notes = std::make_shared<CountingNotes>();
        setNoteServices(notes);
        MainWindowCoordinator::shareCoordinator().setWindowFactories(
            std::make_shared<CoordinatorWindowFactories>());
        // The connection state lives in a shared controller, so a value left by an earlier test
        // would carry over without this reset.
        SXToolController::sharedInstance().setConnectQ9Board(SXToolController::kQ9BoardNotSeen);
        toolbar = std::make_unique<MainToolbarWindowController>();
        // The question about USB hardware is answered no, which keeps the tests independent of
        // what is plugged into the machine.
        toolbar->setUsbProbeForTesting([](uint16_t, uint16_t) { return false; });
        commands = std::make_unique<MainToolbarCommands>(*toolbar->toolBarViewController());
        commands->setFeatureSender([](unsigned) {});
        // SetUp shows no window, so the bar is told by hand that it is about to appear, and is
        // then put on the main type.
        bar().viewWillAppear();
        bar().updateToolBarWithType(ToolbarTypeMain);
        handler = std::make_unique<ToolbarHotkeyHandler>(*toolbar, *commands);
        for (const char* name :
             {kChangePenColorAndPenSizeNotification, "SX_NotificationKey_UseSmallEraser"}) {
            // The pointer in name is captured by value and so outlives the loop. The map is keyed
            // by its text, which lets a table row look the count up with its own pointer to the
            // same name.
            observers.push_back(NotificationCenter::defaultCenter().addObserver(
                name, [this, name](const Notification&) { ++posted[name]; }));
        }
    }
    void TearDown() override {
        // The observers go first, so nothing posted while the objects below are destroyed can
        // reach the counting lambdas.
        observers.clear();
        handler.reset();
        commands.reset();
        toolbar.reset();
        // The temporary whiteboard is a shared controller that does not go away with the toolbar,
        // so it is released separately.
        SXTempWhiteboardScreenWindowController::releaseSharedWindowController();
        MainWindowCoordinator::shareCoordinator().setWindowFactories(nullptr);
        setNoteServices(nullptr);
        AlertController::setPresenterForTesting(nullptr);
        Screens::shared().clearScreensForTesting();
        // A fresh domain once more, so that the next test does not read the choices made by this
        // one.
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }

    MainToolbarViewController& bar() { return *toolbar->toolBarViewController(); }
    // The command comes from the program's own table, so a wrong entry there fails these tests
    // just as a wrong handler does.
    void press(uint64_t id) { handler->performHotkeyCommand(id, hotkeys::commandForHotkey(id)); }

    QTemporaryDir undoFolder;
    std::shared_ptr<ScriptedAlertPresenter> presenter;
    std::shared_ptr<CountingNotes> notes;
    std::unique_ptr<MainToolbarWindowController> toolbar;
    std::unique_ptr<MainToolbarCommands> commands;
    std::unique_ptr<ToolbarHotkeyHandler> handler;
    std::vector<ObserverToken> observers;
    std::map<std::string, int> posted;
};

// Every round starts from the main bar and the cursor tool, so a tool left over from the round
// before cannot satisfy the check. Keys 100014 and 100016 both end in the shape tool; only the
// stored object type, 4 against 7, tells the rectangle from the double arrow.
TEST_F(ToolbarHotkeys, ToolHotKeysFromTheMainBarChooseTheirToolOverTheDesktop) {
    struct Case {
        const char* name;
        uint64_t id;
        uint64_t toolState;
        // Checks a second stored choice beside the tool. Pen and text have none to check here, so
        // theirs simply return true.
        std::function<bool()> stored;
    };
    const Case cases[] = {
        {"pen", 100003, tool::kPen, [] { return true; }},
        {"text", 100017, tool::kText, [] { return true; }},
        // The shape is stored before the board hears of the shape tool.
        {"rectangle", 100014, tool::kInsertShape, [] { return P::insertObjectType() == 4; }},
        {"double arrow", 100016, tool::kInsertShape, [] { return P::insertObjectType() == 7; }},
        {"eraser", 100011, tool::kEraser, [] { return P::eraserSize() == 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bar().updateToolBarWithType(ToolbarTypeMain);
        ASSERT_TRUE(P::setToolState(tool::kCursor));
        press(c.id);
        EXPECT_EQ(P::toolState(), c.toolState);
        EXPECT_TRUE(c.stored());
        // Pen, text and shapes leave the main bar for writing over the
        // desktop; the eraser has no button there and presses nothing more.
        if (c.id != 100011) {
            EXPECT_EQ(bar().toolBarType(), ToolbarTypeScreenAnnotation);
        }
    }
}

TEST_F(ToolbarHotkeys, SizeColourAndSmallEraserAreStoredAndAnnouncedOnEveryBar) {
    struct Case {
        const char* name;
        uint64_t bar;
        uint64_t id;
        std::function<bool()> stored;
        const char* notification;
    };
    const Case cases[] = {
        // The main bar has no size or colour button; the boards hear all the same.
        {"pen size 5 on the main bar", ToolbarTypeMain, 100031, [] { return P::penSize() == 5; },
         kChangePenColorAndPenSizeNotification},
        {"pen size 9 on the annotation bar", ToolbarTypeScreenAnnotation, 100033,
         [] { return P::penSize() == 9; }, kChangePenColorAndPenSizeNotification},
        {"colour 23 on the main bar", ToolbarTypeMain, 1009, [] { return P::penColor() == 23; },
         kChangePenColorAndPenSizeNotification},
        {"colour 9 on the annotation bar", ToolbarTypeScreenAnnotation, 1008,
         [] { return P::penColor() == 9; }, kChangePenColorAndPenSizeNotification},
        {"small eraser", ToolbarTypeScreenAnnotation, 100009, [] { return P::eraserSize() == 0; },
         "SX_NotificationKey_UseSmallEraser"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bar().updateToolBarWithType(c.bar);
        // Cleared after the bar has changed its type, so whatever that change posts is not
        // credited to the key.
        posted.clear();
        press(c.id);
        EXPECT_TRUE(c.stored());
        // One or more, since the number of announcements is left open. A name that was not posted
        // reads as 0 through operator[] and fails.
        EXPECT_GE(posted[c.notification], 1);
    }
    // The small eraser is the last row, so its tool is still the stored one after the loop. A row
    // added behind it that picks another tool would break this check.
    EXPECT_EQ(P::toolState(), tool::kEraser) << "the small eraser is the eraser tool";
}

TEST_F(ToolbarHotkeys, BoardKeysOpenTheirBoardAndEscapeLeavesIt) {
    // The blackboard from the main bar's board button.
    press(100021);
    EXPECT_EQ(P::nowUseBoardType(), 3u);
    EXPECT_EQ(bar().toolBarType(), ToolbarTypeBoard);
    // The blackboard is hidden when it is left and not destroyed, which is why this pointer can
    // still be asked for its visibility further down.
    ScreenWindowController* blackboard = toolbar->blackboardScreenWindowController();
    EXPECT_TRUE(blackboard->isVisible());
    EXPECT_EQ(P::toolState(), tool::kPen);
    EXPECT_TRUE(handler->isBoardWindow(blackboard->window()));
    EXPECT_FALSE(handler->isBoardWindow(toolbar->window()));
    EXPECT_FALSE(handler->isBoardWindow(nullptr));

    // The board bar has no board button: a board key leaves the board.
    ASSERT_FALSE(bar().buttonForTag(ToolbarButtonTagBoard));
    press(1007);
    EXPECT_EQ(P::boardType(), 3u) << "no board kind is chosen without the button";
    EXPECT_EQ(bar().toolBarType(), ToolbarTypeMain);
    EXPECT_FALSE(blackboard->isVisible());

    // Escape leaves the board too; on the discussion board the notes, but
    // not the video notes, come back first.
    struct Case {
        uint64_t board;
        int notesShown;
    };
    // Board 3 must leave the count at 0 and board 4 must raise it to 1. Only the bar's type and
    // the stored board kind are prepared; no board window is opened for these rounds.
    for (const Case c : {Case{3, 0}, Case{4, 1}}) {
        SCOPED_TRACE(c.board);
        bar().updateToolBarWithType(ToolbarTypeBoard);
        ASSERT_TRUE(P::setNowUseBoardType(c.board));
        notes->shownButVideo = 0;
        handler->escapePressed();
        EXPECT_EQ(notes->shownButVideo, c.notesShown);
        EXPECT_EQ(bar().toolBarType(), ToolbarTypeMain);
    }
}

TEST_F(ToolbarHotkeys, HotKeysRestWhileAModalWindowHasTheKeys) {
    EXPECT_FALSE(handler->hotkeysPaused());
    QDialog dialog;
    // A modal dialog opened with show() returns at once, unlike exec(), so the handler can be
    // questioned while the dialog is up.
    dialog.setModal(true);
    dialog.show();
    ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() != nullptr; }, 5));
    EXPECT_TRUE(handler->hotkeysPaused());
    dialog.hide();
    // Hiding the dialog ends the pause without any call to the handler, so the answer has to
    // follow the current modal window.
    EXPECT_FALSE(handler->hotkeysPaused());
}

// The minibar question follows the bar's type as soon as it changes. For show and hide one key
// works both ways: the first press leads from ToolbarTypeMain to ToolbarTypeCollapsed, the second
// back to ToolbarTypeMain.
TEST_F(ToolbarHotkeys, TheMiddleButtonAndShowHideUseTheBarAsItIs) {
    EXPECT_FALSE(handler->isPostItMinibar());
    bar().updateToolBarWithType(ToolbarTypePostItNotesMinibar);
    EXPECT_TRUE(handler->isPostItMinibar());
    bar().updateToolBarWithType(ToolbarTypeMain);
    // The main bar has a hide button: the show/hide key hides it.
    ASSERT_TRUE(bar().buttonForTag(ToolbarButtonTagHideToolbar));
    press(100001);
    EXPECT_EQ(bar().toolBarType(), ToolbarTypeCollapsed);
    // The same key shows it again through the button that now shows.
    press(100001);
    EXPECT_EQ(bar().toolBarType(), ToolbarTypeMain);
}

}  // namespace
}  // namespace sx
