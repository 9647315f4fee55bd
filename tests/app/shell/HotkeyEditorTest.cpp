// The hot-key editor offscreen: combinations recorded from key events sent
// to its window, the rules Done applies before storing, the conflict
// question, and what the completion hears. Alerts are answered by a script.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/HotKeys/HotkeyRecorder.h"
#include "app/shell/HotKeys/HotkeySettingWindowController.h"
#include "app/shell/HotKeys/HotkeySettingWindowViewModel.h"
#include "app/shell/HotKeys/HotkeyWatcher.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"
#include "app/shell/ProgramWindowFactories/ProgramWindowFactories.h"
#include "platform/MainLoop.h"
#include "platform/SettingsDomain.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

using hotkeys::KeyList;
using P = PreferenceController;
using VM = HotkeySettingWindowViewModel;

// Starting without a combination makes this id a clean target: whatever is found under it after
// Done was put there by the editor.
constexpr uint64_t kSettingsHotkey = 100034;  // no key by default

// ---- Rules over stored lists -----------------------------------------------------------

TEST(HotkeyEditorRules, BoardKeysAndTooFewKeysAreRefused) {
    // Both board lists are stored without "Function", while one of the queries below carries it,
    // so a match shows that the word is ignored in the comparison.
    const std::map<uint64_t, KeyList> board = {{1005, {"⇧", "96"}}, {1008, {"⇧", "109"}}};
    // An id missing from the map gives nullopt, so the rule must also cope with board ids that
    // have no list at all.
    const auto lookup = [&](uint64_t id) {
        auto it = board.find(id);
        return it == board.end() ? std::nullopt : std::optional<KeyList>(it->second);
    };
    struct Case {
        KeyList keys;
        bool enough;
        bool notABoardKey;
    };
    // "Function" does not count as a key: {"Function", "96"} holds one real key and is too short,
    // while {"⌥", "Function", "109"} holds two and passes. The two checks are independent, and
    // only the empty list fails both.
    const Case cases[] = {
        {{}, false, false},
        {{"q"}, false, true},
        {{"Function", "96"}, false, true},
        {{"⌥", "1"}, true, true},
        {{"⌥", "Function", "109"}, true, true},
        // A board key, in any order and with or without "Function".
        {{"⇧", "Function", "96"}, true, false},
        {{"109", "⇧"}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.keys));
        EXPECT_EQ(VM::hasEnoughKeys(c.keys), c.enough);
        EXPECT_EQ(VM::canSetHotkeysInBoardHokeys(c.keys, lookup), c.notABoardKey);
    }
}

// canSetHotkeys returns the id of the hot key in the way, or 0 when the keys are free. It asks ids
// in an order of its own, not by number, so the sorting of this map has no influence on which
// conflict is found first.
TEST(HotkeyEditorRules, TheFirstOtherHotKeyWithTheSameKeysIsTheConflict) {
    std::map<uint64_t, KeyList> tool = {
        {100002, {"⌥", "1"}},
        {100036, {"⌘", "k"}},
        {100023, {"⌘", "k"}},  // 100036 is asked before 100023
        {100009, {"⌘", "e"}},  // eraser sizes are never compared
        {100030, {"⌥", "Function", "109"}},
    };
    const auto lookup = [&](uint64_t id) {
        auto it = tool.find(id);
        return it == tool.end() ? std::nullopt : std::optional<KeyList>(it->second);
    };
    EXPECT_EQ(VM::canSetHotkeys({"1", "⌥"}, kSettingsHotkey, lookup), 100002u);
    EXPECT_EQ(VM::canSetHotkeys({"⌘", "k"}, kSettingsHotkey, lookup), 100036u);
    // The hot key being edited must not conflict with itself, or its unchanged keys could not be
    // stored again. With 100036 skipped, the search goes on and finds 100023.
    EXPECT_EQ(VM::canSetHotkeys({"⌘", "k"}, 100036, lookup), 100023u) << "itself left out";
    // 100009 holds exactly these keys, yet the answer is 0 because that id is left out of the
    // search.
    EXPECT_EQ(VM::canSetHotkeys({"⌘", "e"}, kSettingsHotkey, lookup), 0u);
    // The stored list has "Function" and the query does not; without it both are ⌥ and 109, so
    // they conflict.
    EXPECT_EQ(VM::canSetHotkeys({"⌥", "109"}, kSettingsHotkey, lookup), 100030u);
    EXPECT_EQ(VM::canSetHotkeys({}, kSettingsHotkey, lookup), 0u);
}

// ---- The recorder ------------------------------------------------------------------------

QKeyEvent keyEvent(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
                   quint32 scanCode = 0) {
    // This constructor carries the native key code, which the recorder needs to tell which key of
    // the number row was pressed. The default of 0 stands for an event without one.
    return QKeyEvent(type, key, modifiers, scanCode, 0, 0);
}

// The recorder remembers held keys between events, so the order of the calls matters: Ctrl goes
// down once and stays down until the reset.
TEST(HotkeyRecorderTest, ALoneKeyOrAModifierAloneIsNoCombination) {
    HotkeyRecorder recorder;
    auto press = [&](int key, Qt::KeyboardModifiers m, quint32 scan = 0) {
        const QKeyEvent e = keyEvent(QEvent::KeyPress, key, m, scan);
        return recorder.keyEvent(e);
    };
    auto release = [&](int key, Qt::KeyboardModifiers m, quint32 scan = 0) {
        const QKeyEvent e = keyEvent(QEvent::KeyRelease, key, m, scan);
        return recorder.keyEvent(e);
    };
    using S = HotkeyRecorder::Step;
    EXPECT_EQ(press(Qt::Key_A, Qt::NoModifier), S::Held);
    // A is let go before Ctrl goes down. If it stayed held, it would be a second key beside the 3
    // pressed later, and that combination would not complete.
    EXPECT_EQ(release(Qt::Key_A, Qt::NoModifier), S::Held);
    EXPECT_EQ(press(Qt::Key_Control, Qt::NoModifier), S::Held);
    // Return and Escape are turned away even with Ctrl down, and they do not join the held keys:
    // neither is released here, yet the 3 below still completes a combination.
    EXPECT_EQ(press(Qt::Key_Return, Qt::ControlModifier), S::NotRecorded);
    EXPECT_EQ(press(Qt::Key_Escape, Qt::ControlModifier), S::NotRecorded);
    EXPECT_FALSE(recorder.combination());
    // Shift does not change the number row: its key code says "3".
    EXPECT_EQ(press(Qt::Key_Shift, Qt::ControlModifier), S::Held);
    // Key code 10 is the 1 key, so 12 is the 3 key, although Qt reports the typed character "#".
    // The stored form is therefore "3".
    EXPECT_EQ(press(Qt::Key_NumberSign, Qt::ControlModifier | Qt::ShiftModifier, 12), S::Complete);
    EXPECT_EQ(*recorder.combination(), (KeyList{"⌘", "⇧", "3"}));
    // Two keys besides the modifiers are no combination.
    recorder.reset();
    // Nothing pressed above was released, so without the reset the 3 would still count as held
    // beside B.
    press(Qt::Key_Alt, Qt::NoModifier);
    EXPECT_EQ(press(Qt::Key_B, Qt::AltModifier), S::Complete);
    // B is still down when C arrives, which makes two keys beside Alt, so the step falls back from
    // Complete to Held.
    EXPECT_EQ(press(Qt::Key_C, Qt::AltModifier), S::Held);
}

TEST(HotkeyRecorderTest, AKeyWithoutAStoredFormIsLoggedOnce) {
    HotkeyRecorder recorder;
    test::WarningCapture warnings;
    // Each press is answered with NotRecorded, but only the first one writes the warning, so a
    // repeating key does not fill the log.
    for (int i = 0; i < 3; ++i) {
        const QKeyEvent e = keyEvent(QEvent::KeyPress, Qt::Key_VolumeUp, Qt::ControlModifier, 123);
        EXPECT_EQ(recorder.keyEvent(e), HotkeyRecorder::Step::NotRecorded);
    }
    EXPECT_EQ(warnings.count("has no stored form"), 1u);
}

// ---- The window ------------------------------------------------------------------------------

class HotkeyEditor : public ::testing::Test {
public:
    // Each test gets a settings domain of its own, so stored keys do not leak between tests. The
    // defaults have to be written after the swap, since they go into whichever domain is current.
    void SetUp() override {
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        P::setDefaultPreference();
        presenter = std::make_shared<ScriptedAlertPresenter>();
        AlertController::setPresenterForTesting(presenter);
    }
    void TearDown() override {
        // The editor goes first, while the presenter and the settings it was working with are
        // still installed.
        editor.reset();
        AlertController::setPresenterForTesting(nullptr);
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }

    // The editor shown as its modal run shows it, without entering the loop.
    void open(uint64_t id) {
        heard.clear();
        editor = std::make_unique<HotkeySettingWindowController>(
            id, [this](bool saved) { heard.push_back(saved); });
        editor->window().show();
        // Key events are sent to the native window, and windowHandle() is null until that has been
        // created.
        ASSERT_TRUE(waitUntil([&] { return editor->window().windowHandle() != nullptr; }, 5));
    }
    // Recording is started through the button and ends by itself once a combination is complete.
    // The status button is shown only in between.
    void record(Qt::Key key, Qt::KeyboardModifiers modifiers) {
        editor->hotkeyButton->click();
        ASSERT_TRUE(editor->isRecording());
        ASSERT_TRUE(editor->statusButton->isVisibleTo(&editor->window()));
        QTest::keyClick(editor->window().windowHandle(), key, modifiers);
    }
    QString title() const { return editor->hotkeyButton->text(); }

    std::shared_ptr<ScriptedAlertPresenter> presenter;
    std::unique_ptr<HotkeySettingWindowController> editor;
    // Every value the completion received since the last open(), in order. Closing the window
    // reports false, and a store then adds true, so a successful Done leaves {false, true}, a
    // cancel {false} and an editor still open nothing.
    std::vector<bool> heard;
};

// Records the ids the watcher asks to run.
struct RecordingHandler : HotkeyWatcherHandler {
    std::vector<uint64_t> ids;
    void performHotkeyCommand(uint64_t id, const hotkeys::HotkeyCommand&) override {
        ids.push_back(id);
    }
};

// Each case makes the whole trip: keys into the editor, the list it stores, then the same keys
// into an ordinary window under a watcher that reads that list. A change to the stored form on one
// side alone fails here.
TEST_F(HotkeyEditor, EveryStoredCombinationIsOneTheWatcherMatches) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        KeyList stored;
        QString shown;
    };
    // F10, Home and Delete are stored with "Function" before their code, Backspace is not: Alt+F10
    // gives ⌥, Function, 109, but Alt+Backspace just ⌥, 51.
    const Case cases[] = {
        {Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, {"⌘", "⇧", "a"}, "Ctrl+Shift+A"},
        {Qt::Key_F10, Qt::AltModifier, {"⌥", "Function", "109"}, "Alt+F10"},
        {Qt::Key_Home, Qt::MetaModifier, {"⌃", "Function", "115"}, "Meta+Home"},
        {Qt::Key_Delete, Qt::ControlModifier, {"⌘", "Function", "117"}, "Ctrl+Del"},
        {Qt::Key_Backspace, Qt::AltModifier, {"⌥", "51"}, "Alt+Backspace"},
        {Qt::Key_7, Qt::ControlModifier | Qt::AltModifier, {"⌘", "⌥", "7"}, "Ctrl+Alt+7"},
        {Qt::Key_Comma, Qt::ControlModifier, {"⌘", ","}, "Ctrl+,"},
    };
    QWidget plain;
    plain.resize(100, 60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        // Nothing else holds a key, so no conflict question comes up.
        for (uint64_t id = 100001; id <= 100036; ++id) ASSERT_TRUE(P::setHotkeys(KeyList{}, id));
        open(kSettingsHotkey);
        record(c.key, c.modifiers);
        EXPECT_FALSE(editor->isRecording());
        EXPECT_FALSE(editor->statusButton->isVisibleTo(&editor->window()));
        EXPECT_EQ(editor->keys(), c.stored);
        EXPECT_EQ(title(), c.shown);
        editor->onClickDone();
        ASSERT_EQ(heard, (std::vector<bool>{false, true}));
        EXPECT_EQ(P::hotkeysForKey(kSettingsHotkey), c.stored);
        // The editor is destroyed before the watcher is made, so the second key click is read by
        // the watcher alone.
        editor.reset();

        // The same keys pressed in the program run the hot key.
        RecordingHandler handler;
        // This lookup reads the preferences themselves, so the match depends on what Done has just
        // written.
        HotkeyWatcher watcher(handler, hotkeys::preferenceLookup());
        plain.show();
        plain.activateWindow();
        ASSERT_TRUE(waitUntil([&] { return plain.windowHandle() != nullptr; }, 5));
        QTest::keyClick(plain.windowHandle(), c.key, c.modifiers);
        EXPECT_EQ(handler.ids, std::vector<uint64_t>{kSettingsHotkey});
    }
}

TEST_F(HotkeyEditor, DoneRefusesBoardKeysAndTooFewKeysAndStaysOpen) {
    // The preferences accept a single key that the editor refuses, which is how such a list can
    // exist at all.
    ASSERT_TRUE(P::setHotkeys(KeyList{"q"}, 100030));
    struct Case {
        const char* name;
        uint64_t id;
        std::function<void(HotkeyEditor&)> input;
    };
    const Case cases[] = {
        // Shift with F5 is the writing board's undo key.
        {"a board key", kSettingsHotkey,
         [](HotkeyEditor& t) {
             t.record(Qt::Key_F5, Qt::ShiftModifier);
             EXPECT_EQ(t.editor->keys(), (KeyList{"⇧", "Function", "96"}));
         }},
        // A list stored by hand with a single key cannot be stored again.
        {"a single key", 100030, [](HotkeyEditor&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new presenter for each case keeps the alert of the previous case out of the messages
        // compared below.
        presenter = std::make_shared<ScriptedAlertPresenter>();
        AlertController::setPresenterForTesting(presenter);
        const auto before = P::hotkeysForKey(c.id);
        open(c.id);
        c.input(*this);
        editor->onClickDone();
        EXPECT_EQ(presenter->shownMessages(),
                  (std::vector<std::string>{localized("MLS_illegalKeyAndChange")}));
        // The completion has heard neither value, because a refused Done does not close the
        // window.
        EXPECT_TRUE(heard.empty());
        EXPECT_TRUE(editor->window().isVisible());
        EXPECT_TRUE(editor->alertLabel->isVisibleTo(&editor->window()));
        EXPECT_EQ(P::hotkeysForKey(c.id), before);
    }
}

TEST_F(HotkeyEditor, AKeyInUseMovesOnlyWhenTheUserConfirms) {
    open(kSettingsHotkey);
    record(Qt::Key_1, Qt::AltModifier);  // the cursor's key
    // The answer must be scripted before Done, because the alert is raised and answered within
    // that call. The second button declines.
    presenter->scriptResponse(kAlertSecondButtonReturn);
    editor->onClickDone();
    ASSERT_EQ(presenter->shown().size(), 1u);
    std::string question = localized("MLS_HotkeyIsUsedAreYouContinueThisAction");
    // The placeholder's two characters give way to the name of the hot key that holds the keys. If
    // the text had no placeholder, find would return npos and replace would throw, failing the
    // test.
    question.replace(question.find("%@"), 2,
                     *SXToolController::sharedInstance().nameForHotkeyDefine(100002));
    EXPECT_EQ(presenter->shownMessages()[0], question);
    EXPECT_TRUE(editor->window().isVisible());
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(P::hotkeysForKey(100002), (KeyList{"⌥", "1"}));

    presenter->scriptResponse(kAlertFirstButtonReturn);
    // Declining left the recorded combination in the editor, so Done can be pressed again without
    // recording anew.
    editor->onClickDone();
    // The former owner is emptied when the keys move, so the two hot keys never end up sharing
    // Alt+1.
    EXPECT_EQ(P::hotkeysForKey(100002), KeyList{});
    EXPECT_EQ(P::hotkeysForKey(kSettingsHotkey), (KeyList{"⌥", "1"}));
    EXPECT_FALSE(editor->window().isVisible());
    EXPECT_EQ(heard, (std::vector<bool>{false, true}));
}

TEST_F(HotkeyEditor, ClosingStoresNothingAndClearThenDoneEmptiesTheHotKey) {
    const KeyList cursorKeys{"⌥", "1"};
    struct Case {
        const char* name;
        std::function<void(HotkeySettingWindowController&)> close;
        KeyList stored;
        std::vector<bool> heard;
    };
    const Case cases[] = {
        {"cancel", [](auto& e) { e.cancelButton->click(); }, cursorKeys, {false}},
        {"escape",
         [](auto& e) { QTest::keyClick(e.window().windowHandle(), Qt::Key_Escape); },
         cursorKeys,
         {false}},
        {"close box", [](auto& e) { e.window().close(); }, cursorKeys, {false}},
        {"clear then cancel",
         [](auto& e) {
             // Clear only empties the editor's own combination; the stored list is untouched until
             // Done, so Cancel still keeps Alt+1.
             e.clearButton->click();
             e.cancelButton->click();
         },
         cursorKeys,
         {false}},
        {"clear then done",
         [](auto& e) {
             // Recording is switched on first to show that Clear also ends it.
             e.hotkeyButton->click();
             e.clearButton->click();
             EXPECT_FALSE(e.isRecording());
             EXPECT_TRUE(e.hotkeyButton->text().isEmpty());
             // An empty list gets through Done although hasEnoughKeys is false for it: clearing a
             // hot key is allowed, a single key is not.
             e.doneButton->click();
         },
         {},
         {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The keys are stored again for every case, so no case depends on what an earlier one left
        // behind.
        ASSERT_TRUE(P::setHotkeys(cursorKeys, 100002));
        open(100002);
        EXPECT_EQ(title(), "Alt+1");
        EXPECT_EQ(editor->hotkeyValueLabel->text().toStdString(),
                  "  " + *SXToolController::sharedInstance().nameForHotkeyDefine(100002));
        c.close(*editor);
        EXPECT_FALSE(editor->window().isVisible());
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(P::hotkeysForKey(100002), c.stored);
    }
    EXPECT_TRUE(presenter->shown().empty());
}

TEST_F(HotkeyEditor, AStoreTheSettingsRefuseKeepsTheEditorOpen) {
    open(kSettingsHotkey);
    record(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    // The settings are swapped while the editor is open, so Done meets a store it cannot write: no
    // folder can be created under /proc, whatever rights the test runs with.
    VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>(
        std::filesystem::path("/proc/sx-no-such-folder/settings.plist")));
    P::setDefaultPreference();
    // Capturing starts only after the defaults were written to the unwritable domain, so the
    // warning found comes from Done.
    test::WarningCapture warnings;
    editor->onClickDone();
    EXPECT_TRUE(warnings.contains("was not stored; the editor stays open"));
    EXPECT_TRUE(editor->window().isVisible());
    EXPECT_TRUE(heard.empty());
}

TEST_F(HotkeyEditor, TheProgramsFactoryRunsTheEditorModallyAndHearsOnlyAStore) {
    ProgramWindowFactories factories;
    int reloads = 0;
    // The editor's modal run: it is answered from inside the run, once up.
    runLater([] {
        // This runs inside the factory's own event loop. It had to be queued beforehand, because
        // the factory call below does not return until the window is closed.
        waitUntil([] { return QApplication::activeModalWidget() != nullptr; }, 5);
        auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        // The factory does not hand out its controller, so the buttons are found by object name;
        // renaming them in the window breaks this test.
        window->findChild<QPushButton*>("hotkeyButton")->click();
        QTest::keyClick(window->windowHandle(), Qt::Key_J, Qt::ControlModifier);
        window->findChild<QPushButton*>("doneButton")->click();
    });
    EXPECT_TRUE(factories.openHotKeyEditWindow(kSettingsHotkey, [&] { ++reloads; }));
    // The completion hears false and then true, but the factory passes on only the store, so the
    // list is reloaded once, not twice.
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(P::hotkeysForKey(kSettingsHotkey), (KeyList{"⌘", "j"}));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// ---- Pictures to look at ---------------------------------------------------------------------

TEST_F(HotkeyEditor, Screenshots) {
    const char* dir = std::getenv("SX_SCREENSHOT_DIR");
    if (!dir || !*dir) GTEST_SKIP() << "set SX_SCREENSHOT_DIR to write the screenshots";
    const QString folder = QString::fromLocal8Bit(dir);
    QDir().mkpath(folder);
    auto save = [&](const QString& name) {
        QWidget& window = editor->window();
        // The size is settled first because the image is allocated from it on the next line.
        window.adjustSize();
        QImage shot(window.size(), QImage::Format_ARGB32_Premultiplied);
        shot.fill(QColor("#E8E8E8"));
        QPainter painter(&shot);
        window.render(&painter, QPoint(), QRegion(),
                      QWidget::DrawWindowBackground | QWidget::DrawChildren);
        // The painter has to let go of the image before it is saved.
        painter.end();
        ASSERT_TRUE(shot.save(folder + "/" + name));
    };
    open(kSettingsHotkey);
    // The button is clicked directly instead of through record(), which would finish the
    // combination before the picture of the recording state is taken.
    editor->hotkeyButton->click();
    save("hotkey-editor-empty-recording.png");
    QTest::keyClick(editor->window().windowHandle(), Qt::Key_F10, Qt::AltModifier);
    save("hotkey-editor-combination.png");
    editor.reset();
    open(kSettingsHotkey);
    record(Qt::Key_F5, Qt::ShiftModifier);
    // The alert goes to the scripted presenter from SetUp, so the picture shows the editor with
    // its own refusal label.
    editor->onClickDone();
    save("hotkey-editor-refused.png");
}

}  // namespace
}  // namespace sx
