// Hot keys end to end on the test display: the real toolbar and boards with
// the program's watcher and handler, keys synthesized through the X server;
// and the hot-key editor recording keys the same way, its conflict question
// answered from the keyboard. Pictures go to SX_SCREENSHOT_DIR.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <X11/keysym.h>

#include <functional>
#include <memory>

#include "app/canvas/ScreenWindowController/ScreenWindowControllerKinds.h"
#include "app/canvas/ScreenWindowController/ScreenWindowView.h"
#include "app/canvas/ScreenWindowController/ScreenWindowViewModel.h"
#include "app/canvas/TextEditRectangleTextView/TextEditRectangleTextView.h"
#include "app/canvas/Undo/UndoImageStore.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/shell/HotKeys/HotkeyWatcher.h"
#include "app/shell/HotKeys/ToolbarHotkeyHandler.h"
#include "app/shell/MainToolbarViewController/MainToolbarCommands.h"
#include "app/shell/MainToolbarViewController/MainToolbarViewController.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "app/shell/MainToolbarWindowController/MainToolbarWindowController.h"
#include "app/shell/Neighbours/NoteServices.h"
#include "app/shell/ProgramWindowFactories/ProgramWindowFactories.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/SettingsDomain.h"
#include "tests/support/X11Driver.h"

namespace sx::test {
namespace {

using P = PreferenceController;

// Notes that only count how often they were shown: the start-up shows them
// as its last step.
class CountingNotes final : public NoteServices {
public:
    bool canAddPostItNoteForType(int64_t) const override { return true; }
    [[nodiscard]] bool addNote(const NewPostItNote&) override { return true; }
    void showWindows() override { ++shown; }
    int shown = 0;
};

void keepScreenshot(const QImage& image, const char* name) {
    const QString dir = qEnvironmentVariable("SX_SCREENSHOT_DIR");
    if (dir.isEmpty() || image.isNull()) return;
    QDir().mkpath(dir);
    image.save(dir + "/" + name + ".png");
}

class HotkeysX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = x11Unavailable()) GTEST_SKIP() << *why;
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        P::setDefaultPreference();
        // The post-it guide would wait for a person at start-up.
        ASSERT_TRUE(P::setDisplayPostItNoteGuide(false));
        ASSERT_TRUE(P::setPenColor(23));
        ASSERT_TRUE(P::setPenSize(3));
        ASSERT_TRUE(undoFolder.isValid());
        UndoImageStore::shared().setFolder(undoFolder.path().toStdString());
        ASSERT_TRUE(driver.isOpen()) << driver.error();
        screen = Screens::shared().deepestScreen().visibleFrame;
        SXToolController::sharedInstance().setConnectQ9Board(SXToolController::kQ9BoardNotSeen);
        notes = std::make_shared<CountingNotes>();
        setNoteServices(notes);
    }
    void TearDown() override {
        watcher.reset();
        handler.reset();
        commands.reset();
        toolbar.reset();
        SXTempWhiteboardScreenWindowController::releaseSharedWindowController();
        setNoteServices(nullptr);
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }

    // The program as main() puts it together.
    void startProgram() {
        toolbar = std::make_unique<MainToolbarWindowController>();
        toolbar->setUsbProbeForTesting([](uint16_t, uint16_t) { return false; });
        commands = std::make_unique<MainToolbarCommands>(*toolbar->toolBarViewController());
        commands->setFeatureSender([](unsigned) {});
        handler = std::make_unique<ToolbarHotkeyHandler>(*toolbar, *commands);
        watcher = std::make_unique<HotkeyWatcher>(*handler, hotkeys::preferenceLookup());
        toolbar->windowDidLoad();
        // The start-up's deferred step rebuilds the main bar; keys come after.
        ASSERT_TRUE(waitUntil([&] { return notes->shown > 0; }, 10));
        waitKeepingLoop(0.1);
    }
    MainToolbarViewController& bar() { return *toolbar->toolBarViewController(); }

    Point onBoard(Point boardPoint) const {
        return {screen.minX() + boardPoint.x, screen.minY() + boardPoint.y};
    }
    bool chord(std::initializer_list<unsigned long> keys) {
        for (unsigned long k : keys) {
            if (!driver.pressKey(k)) return false;
        }
        for (auto k = std::rbegin(keys); k != std::rend(keys); ++k) {
            if (!driver.releaseKey(*k)) return false;
        }
        return true;
    }
    // A drag at a hand's pace: each move reaches the program before the next.
    bool handDrag(Point from, Point to, int steps = 30) {
        if (!driver.movePointer(from) || !driver.pressButton(1)) return false;
        waitKeepingLoop(0.02);
        for (int i = 1; i <= steps; ++i) {
            const double t = double(i) / steps;
            if (!driver.movePointer({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t})) {
                return false;
            }
            waitKeepingLoop(0.005);
        }
        return driver.releaseButton(1);
    }
    bool gesture(ScreenWindowController& board, const std::function<bool()>& act) {
        const uint64_t ended = board.window()->contentView()->finishedGestures();
        if (!act()) return false;
        return waitUntil([&] { return board.window()->contentView()->finishedGestures() > ended; },
                         5);
    }

    QTemporaryDir undoFolder;
    std::shared_ptr<CountingNotes> notes;
    X11Driver driver;
    Rect screen;
    std::unique_ptr<MainToolbarWindowController> toolbar;
    std::unique_ptr<MainToolbarCommands> commands;
    std::unique_ptr<ToolbarHotkeyHandler> handler;
    std::unique_ptr<HotkeyWatcher> watcher;
};

TEST_F(HotkeysX11, ToolKeysSwitchToolsAndDeleteRemovesAShapeButNeverTypedText) {
    startProgram();
    // The whiteboard through its board button, as its hot key opens it.
    handler->performHotkeyCommand(100020, hotkeys::commandForHotkey(100020));
    ScreenWindowController* board = toolbar->curScreenWindowController();
    ASSERT_NE(board, nullptr);
    ASSERT_TRUE(showAndWaitExposed(board->window()));
    board->window()->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return board->window()->isActiveWindow(); }, 5));
    auto& vm = board->screenWindowViewModel();

    // Alt+1, the cursor's default key; then the pen's (Meta+Shift+A).
    ASSERT_TRUE(chord({XK_Alt_L, XK_1}));
    EXPECT_TRUE(waitUntil([] { return P::toolState() == tool::kCursor; }, 5));
    ASSERT_TRUE(chord({XK_Super_L, XK_Shift_L, XK_a}));
    EXPECT_TRUE(waitUntil([] { return P::toolState() == tool::kPen; }, 5));

    // A rectangle (Alt+4) drawn, then selected with the cursor.
    ASSERT_TRUE(chord({XK_Alt_L, XK_4}));
    ASSERT_TRUE(waitUntil([] { return P::toolState() == tool::kInsertShape; }, 5));
    EXPECT_EQ(P::insertObjectType(), 4u);
    ASSERT_TRUE(gesture(*board, [&] {
        return handDrag(onBoard({200, 200}), onBoard({400, 350}));
    }));
    ASSERT_EQ(vm.objectCountInDrawMap(), 1u);
    ASSERT_TRUE(chord({XK_Alt_L, XK_1}));
    ASSERT_TRUE(waitUntil([] { return P::toolState() == tool::kCursor; }, 5));
    ASSERT_TRUE(gesture(*board, [&] { return driver.click(onBoard({300, 275})); }));
    ASSERT_TRUE(vm.hasFocusedObject());

    // Typing in a text rectangle: Delete and Backspace edit the text only.
    ASSERT_TRUE(chord({XK_Alt_L, XK_t}));
    ASSERT_TRUE(waitUntil([] { return P::toolState() == tool::kText; }, 5));
    ASSERT_TRUE(gesture(*board, [&] { return driver.click(onBoard({600, 500})); }));
    TextEditRectangleTextView* editor = vm.textEditRectangleView();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(waitUntil([&] { return editor->hasFocus(); }, 5));
    for (unsigned long key : {XK_a, XK_b, XK_c}) ASSERT_TRUE(chord({key}));
    ASSERT_TRUE(waitUntil([&] { return editor->text() == "abc"; }, 5));
    const uint64_t withText = vm.objectCountInDrawMap();
    ASSERT_TRUE(chord({XK_Left}));
    ASSERT_TRUE(chord({XK_Delete}));
    ASSERT_TRUE(waitUntil([&] { return editor->text() == "ab"; }, 5));
    ASSERT_TRUE(chord({XK_BackSpace}));
    ASSERT_TRUE(waitUntil([&] { return editor->text() == "a"; }, 5));
    EXPECT_EQ(vm.objectCountInDrawMap(), withText) << "typing deleted an object";
    keepScreenshot(driver.grabRootWindow(), "hotkeys-typing-keeps-objects");

    // With the cursor again and the rectangle selected, Delete removes it.
    ASSERT_TRUE(chord({XK_Alt_L, XK_1}));
    ASSERT_TRUE(waitUntil([] { return P::toolState() == tool::kCursor; }, 5));
    ASSERT_TRUE(gesture(*board, [&] { return driver.click(onBoard({300, 275})); }));
    ASSERT_TRUE(vm.hasFocusedObject());
    const uint64_t before = vm.objectCountInDrawMap();
    ASSERT_TRUE(chord({XK_Delete}));
    EXPECT_TRUE(waitUntil([&] { return vm.objectCountInDrawMap() == before - 1; }, 5));
    EXPECT_FALSE(vm.hasFocusedObject());
}

// The editor over the program's modal loop, driven by a timer that acts on
// what is up: the editor records keys typed at the display, Done asks about
// the cursor's key, Return confirms, and the cursor loses it.
TEST_F(HotkeysX11, TheEditorRecordsTypedKeysAndAConfirmedConflictMovesTheKey) {
    QWidget* editorWindow = nullptr;
    bool asked = false;
    int step = 0;
    QTimer driverTimer;
    const auto clickButton = [&](QWidget* window, const char* name) {
        auto* button = window->findChild<QPushButton*>(name);
        const QRect g(button->mapToGlobal(QPoint(0, 0)), button->size());
        return driver.click(
            toScreenSpace(QPointF(g.center()), Screens::shared().mainScreen().frame.height()));
    };
    QObject::connect(&driverTimer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        switch (step) {
            case 0:  // the editor is up: start recording
                if (!modal->isActiveWindow()) return;
                editorWindow = modal;
                keepScreenshot(driver.grabRootWindow(), "hotkey-editor-x11-open");
                if (clickButton(modal, "hotkeyButton")) step = 1;
                return;
            case 1:  // recording: Alt+1 typed
                if (!modal->findChild<QPushButton*>("statusButton")->isVisible()) return;
                if (chord({XK_Alt_L, XK_1})) step = 2;
                return;
            case 2:  // recorded: Done
                if (modal->findChild<QPushButton*>("hotkeyButton")->text() != "Alt+1") return;
                keepScreenshot(driver.grabRootWindow(), "hotkey-editor-x11-combination");
                if (clickButton(modal, "doneButton")) step = 3;
                return;
            case 3:  // the question about the cursor's key: Return confirms
                if (modal == editorWindow || !modal->isActiveWindow()) return;
                asked = true;
                keepScreenshot(driver.grabRootWindow(), "hotkey-editor-x11-conflict");
                if (chord({XK_Return})) step = 4;
                return;
            default:
                return;
        }
    });
    driverTimer.start(50);
    // However the run goes, it ends: the modal windows are closed in time.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [] {
        while (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    deadline.start(20000);

    ProgramWindowFactories factories;
    int stored = 0;
    ASSERT_TRUE(factories.openHotKeyEditWindow(100034, [&] { ++stored; }));
    EXPECT_TRUE(asked) << "stopped at step " << step;
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(P::hotkeysForKey(100034), (hotkeys::KeyList{"⌥", "1"}));
    EXPECT_EQ(P::hotkeysForKey(100002), hotkeys::KeyList{});
}

}  // namespace
}  // namespace sx::test
