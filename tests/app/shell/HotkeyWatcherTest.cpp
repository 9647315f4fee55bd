// The application's hot-key watcher, driven by key and mouse events sent to
// real (offscreen) windows the way the platform sends them, with a fake
// handler recording what the watcher asks for.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "app/canvas/TextEditRectangleTextView/TextEditRectangleTextView.h"
#include "app/shell/HotKeys/HotkeyWatcher.h"
#include "platform/MainLoop.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

using hotkeys::HotkeyCommand;
using hotkeys::KeyList;

struct FakeHandler : HotkeyWatcherHandler {
    bool minibar = false;
    bool paused = false;
    int64_t state = 4;
    const QWidget* board = nullptr;
    bool onToolbar = false;
    std::vector<std::pair<uint64_t, HotkeyCommand>> commands;
    std::vector<uint64_t> tags;
    int cursorRefreshes = 0;
    int escapes = 0;
    int deletes = 0;
    bool popupOpen = false;  // one of the program's own, closed by the handler

    bool isPostItMinibar() const override { return minibar; }
    bool hotkeysPaused() const override { return paused; }
    int64_t toolState() const override { return state; }
    void clickButtonTag(uint64_t tag) override { tags.push_back(tag); }
    void refreshBoardCursorAt(const QPoint&) override { ++cursorRefreshes; }
    bool isOnToolbar(const QPoint&) const override { return onToolbar; }
    void performHotkeyCommand(uint64_t id, const HotkeyCommand& c) override {
        commands.emplace_back(id, c);
    }
    void escapePressed() override { ++escapes; }
    bool closePopups() override { return std::exchange(popupOpen, false); }
    bool isBoardWindow(const QWidget* window) const override { return board && window == board; }
    void deleteSelectedObject() override { ++deletes; }
};

// A shown window holding a plain focusable widget and a line edit, and a
// watcher over lists a test may change.
class Watcher : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        plain = new QWidget(&window);
        plain->setFocusPolicy(Qt::StrongFocus);
        line = new QLineEdit(&window);
        layout->addWidget(plain);
        layout->addWidget(line);
        window.resize(200, 120);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }, 5));
        plain->setFocus();
        watcher = std::make_unique<HotkeyWatcher>(handler, [this](uint64_t id) {
            auto it = stored.find(id);
            return it == stored.end() ? std::nullopt : std::optional<KeyList>(it->second);
        });
    }
    QWindow* handle() { return window.windowHandle(); }
    void click(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(handle(), key, modifiers);
    }

    std::map<uint64_t, KeyList> stored = {
        {100002, {"⌥", "1"}},
        {100004, {"⌥", "Function", "117"}},  // highlighter: matched, no command
        {100024, {"⌥", "Function", "109"}},
        {1005, {"⇧", "96"}},
    };
    FakeHandler handler;
    QWidget window;
    QWidget* plain = nullptr;
    QLineEdit* line = nullptr;
    std::unique_ptr<HotkeyWatcher> watcher;
};

TEST_F(Watcher, AHotKeyRunsItsCommandOnceAndReleasingEmptiesTheHeldKeys) {
    // The key event is sent on from the window to the focused line edit and
    // its parents; it must count once.
    line->setFocus();
    click(Qt::Key_1, Qt::AltModifier);
    ASSERT_EQ(handler.commands.size(), 1u);
    EXPECT_EQ(handler.commands[0].first, 100002u);
    EXPECT_EQ(handler.commands[0].second, (HotkeyCommand{HotkeyCommand::Kind::Tag, 3}));
    EXPECT_TRUE(watcher->heldKeys().empty());
    // Alt+F10 as the editor stores it, and shift with F5 for the board key.
    click(Qt::Key_F10, Qt::AltModifier);
    click(Qt::Key_F5, Qt::ShiftModifier);
    ASSERT_EQ(handler.commands.size(), 3u);
    EXPECT_EQ(handler.commands[1].first, 100024u);
    EXPECT_EQ(handler.commands[2].first, 1005u);
    EXPECT_EQ(handler.commands[2].second, (HotkeyCommand{HotkeyCommand::Kind::Tag, 9}));
    // One more modifier held: the counts differ, nothing runs.
    click(Qt::Key_1, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(handler.commands.size(), 3u);
}

TEST_F(Watcher, EscapeLeavesTheBoardAndReturnDoesNothing) {
    click(Qt::Key_Escape);
    click(Qt::Key_Return);
    EXPECT_EQ(handler.escapes, 1);
    EXPECT_TRUE(handler.commands.empty());
    EXPECT_TRUE(watcher->heldKeys().empty());
}

// An Escape that closes a pop-up does only that: the board stays, and the
// next Escape leaves it.
TEST_F(Watcher, AnEscapeThatClosesAPopupDoesOnlyThat) {
    QMenu menu(&window);
    menu.addAction("Cursor");
    struct Case {
        const char* name;
        std::function<void()> open;
        std::function<bool()> isOpen;
    };
    const Case cases[] = {
        {"a pop-up menu", [&] { menu.popup(window.mapToGlobal(QPoint(10, 10))); },
         [&] { return menu.isVisible(); }},
        {"a tooltip", [&] { QToolTip::showText(window.mapToGlobal(QPoint(10, 10)), "Pen", plain); },
         [] { return QToolTip::isVisible(); }},
        {"a palette the handler closes", [&] { handler.popupOpen = true; },
         [&] { return handler.popupOpen; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handler.escapes = 0;
        c.open();
        ASSERT_TRUE(waitUntil(c.isOpen, 5)) << "it did not open";
        click(Qt::Key_Escape);
        EXPECT_EQ(handler.escapes, 0) << "the board was left too";
        EXPECT_TRUE(waitUntil([&] { return !c.isOpen(); }, 5)) << "it is still open";
        click(Qt::Key_Escape);
        EXPECT_EQ(handler.escapes, 1) << "with nothing open, Escape leaves the board";
    }
}

TEST_F(Watcher, OnThePostItMinibarNothingHappens) {
    handler.minibar = true;
    click(Qt::Key_1, Qt::AltModifier);
    click(Qt::Key_Escape);
    QTest::mouseClick(handle(), Qt::MiddleButton, {}, {10, 10});
    EXPECT_TRUE(handler.commands.empty());
    EXPECT_EQ(handler.escapes, 0);
    EXPECT_TRUE(handler.tags.empty());
}

TEST_F(Watcher, UnderAModalWindowKeysRunNothingButReleasesStillCount) {
    // The hot key that opens a modal window is let go while it runs.
    QTest::keyPress(handle(), Qt::Key_Alt);
    QTest::keyPress(handle(), Qt::Key_1, Qt::AltModifier);
    ASSERT_EQ(handler.commands.size(), 1u);
    handler.paused = true;
    QTest::keyRelease(handle(), Qt::Key_1, Qt::AltModifier);
    QTest::keyRelease(handle(), Qt::Key_Alt, Qt::AltModifier);
    click(Qt::Key_1, Qt::AltModifier);
    click(Qt::Key_Escape);
    QTest::mouseClick(handle(), Qt::MiddleButton, {}, {10, 10});
    EXPECT_EQ(handler.commands.size(), 1u);
    EXPECT_EQ(handler.escapes, 0);
    EXPECT_TRUE(handler.tags.empty());
    EXPECT_TRUE(watcher->heldKeys().empty()) << "a key let go meanwhile stayed held";
    // Back in the program the same keys work at once.
    handler.paused = false;
    click(Qt::Key_1, Qt::AltModifier);
    EXPECT_EQ(handler.commands.size(), 2u);
}

TEST_F(Watcher, AKeyWithoutAStoredFormIsLoggedOncePerKey) {
    test::WarningCapture warnings;
    for (int i = 0; i < 3; ++i) click(Qt::Key_VolumeUp);
    click(Qt::Key_LaunchMail, Qt::AltModifier);
    EXPECT_EQ(warnings.count("has no stored form"), 2u);
    EXPECT_TRUE(handler.commands.empty());
}

TEST_F(Watcher, TheMiddleButtonSwitchesPenAndEraser) {
    struct Case {
        int64_t state;
        bool onToolbar;
        std::vector<uint64_t> tags;
        int cursorRefreshes;
    };
    const Case cases[] = {
        {5, false, {4}, 1},  // eraser to pen
        {4, false, {5}, 1},  // pen to eraser
        {3, true, {5}, 0},   // on the bar the board's cursor stays
        {2, false, {}, 0},   // the cursor tool changes nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        handler.tags.clear();
        handler.cursorRefreshes = 0;
        handler.state = c.state;
        handler.onToolbar = c.onToolbar;
        QTest::mousePress(handle(), Qt::MiddleButton, {}, {10, 10});
        QTest::mouseRelease(handle(), Qt::MiddleButton, {}, {10, 10});
        EXPECT_EQ(handler.tags, c.tags);
        EXPECT_EQ(handler.cursorRefreshes, c.cursorRefreshes);
    }
}

TEST_F(Watcher, DeleteRemovesTheSelectedObjectOnlyWhenNothingTakesTyping) {
    auto* password = new QLineEdit(&window);
    password->setEchoMode(QLineEdit::Password);
    auto* text = new TextEditRectangleTextView(Rect{{0, 0}, {50, 20}}, plain);
    window.layout()->addWidget(password);
    struct Case {
        const char* name;
        bool boardWindow;
        QWidget* focus;
        Qt::Key key;
        int deletes;
    };
    const Case cases[] = {
        {"forward delete on the board", true, plain, Qt::Key_Delete, 1},
        {"backspace on the board", true, plain, Qt::Key_Backspace, 1},
        {"typing in a text rectangle", true, text, Qt::Key_Delete, 0},
        {"typing in a line edit", true, line, Qt::Key_Backspace, 0},
        {"typing in a password field", true, password, Qt::Key_Delete, 0},
        {"another window has the keyboard", false, plain, Qt::Key_Delete, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handler.deletes = 0;
        handler.board = c.boardWindow ? &window : nullptr;
        c.focus->show();
        c.focus->setFocus();
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == c.focus; }, 5));
        click(c.key);
        EXPECT_EQ(handler.deletes, c.deletes);
    }
    // A matched hot key without a command still lets Delete through; one
    // with a command does not.
    handler.deletes = 0;
    plain->setFocus();
    handler.board = &window;
    click(Qt::Key_Delete, Qt::AltModifier);
    EXPECT_EQ(handler.deletes, 1);
    EXPECT_TRUE(handler.commands.empty());
    stored[100004] = {};
    stored[100018] = {"⌥", "117"};
    click(Qt::Key_Delete, Qt::AltModifier);
    EXPECT_EQ(handler.deletes, 1);
    EXPECT_EQ(handler.commands.size(), 1u);
}

}  // namespace
}  // namespace sx
