// Text rectangles end to end on the test display: the text tool picked on a
// whiteboard, a click, keys synthesized through the X server, the text and
// the caret checked, then the same on a turned text rectangle, and undo of a
// text emptied in its editor.

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTemporaryDir>

#include <X11/keysym.h>

#include <numbers>

#include "app/canvas/Layers/SXTextShapeLayer.h"
#include "app/canvas/ScreenWindowController/ScreenWindowControllerKinds.h"
#include "app/canvas/Undo/UndoImageStore.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/SettingsDomain.h"
#include "tests/support/X11Driver.h"

namespace sx::test {
namespace {

constexpr uint64_t kBlack = 23;

void keepScreenshot(const QImage& screen, const char* name) {
    const QString dir = qEnvironmentVariable("SX_SCREENSHOT_DIR");
    if (dir.isEmpty() || screen.isNull()) return;
    QDir().mkpath(dir);
    screen.save(dir + "/" + name + ".png");
}

class TextWindowsX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = x11Unavailable()) GTEST_SKIP() << *why;
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        PreferenceController::setPenSize(3);
        PreferenceController::setPenColor(kBlack);
        PreferenceController::setPenType(0);
        PreferenceController::setNowUseBoardType(ScreenWindowController::kWhiteboard);
        ASSERT_TRUE(undoFolder.isValid());
        UndoImageStore::shared().setFolder(undoFolder.path().toStdString());
        ASSERT_TRUE(driver.isOpen()) << driver.error();
        screen = Screens::shared().deepestScreen().visibleFrame;
        ASSERT_GT(screen.width(), 0);
    }
    void TearDown() override {
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }

    Point onScreen(Point boardPoint) const {
        return {screen.minX() + boardPoint.x, screen.minY() + boardPoint.y};
    }

    // A click that returns once the board has handled its release.
    bool clickBoard(ScreenWindowController& board, Point at) {
        const uint64_t ended = board.window()->contentView()->finishedGestures();
        if (!driver.click(onScreen(at))) return false;
        return waitUntil([&] { return board.window()->contentView()->finishedGestures() > ended; },
                         5);
    }
    bool doubleClickBoard(ScreenWindowController& board, Point at) {
        const uint64_t ended = board.window()->contentView()->finishedGestures();
        if (!driver.click(onScreen(at)) || !driver.click(onScreen(at))) return false;
        return waitUntil(
            [&] { return board.window()->contentView()->finishedGestures() > ended + 1; }, 5);
    }

    // Keys as a keyboard sends them; each key waits until the editor has it.
    bool typeKeys(TextEditRectangleTextView* editor, const std::string& keys) {
        for (char c : keys) {
            const QString before = editor->text();
            const unsigned long sym = c == '\n' ? XK_Return : (unsigned long)(unsigned char)c;
            if (!driver.pressKey(sym) || !driver.releaseKey(sym)) return false;
            if (!waitUntil([&] { return editor->text() != before; }, 5)) return false;
        }
        return true;
    }
    bool chord(unsigned long modifier, unsigned long key) {
        return driver.pressKey(modifier) && driver.pressKey(key) && driver.releaseKey(key) &&
               driver.releaseKey(modifier);
    }

    // Dark pixels on the screen inside a box of the board.
    int darkPixelsIn(const Rect& boardBox) {
        const QImage root = driver.grabRootWindow();
        int dark = 0;
        for (double y = boardBox.minY(); y < boardBox.maxY(); y += 1) {
            for (double x = boardBox.minX(); x < boardBox.maxX(); x += 1) {
                const QColor c = X11Driver::colorAt(root, onScreen({x, y}));
                if (c.red() < 90 && c.green() < 90 && c.blue() < 90) ++dark;
            }
        }
        return dark;
    }

    QTemporaryDir undoFolder;
    X11Driver driver;
    Rect screen;
};

TEST_F(TextWindowsX11, TypedKeysReachTheTextStraightAndTurnedAndUndoBringsBackAnEmptiedText) {
    PreferenceController::setToolState(tool::kText);
    WhiteboardScreenWindowController board;
    board.showWindow();
    ASSERT_TRUE(showAndWaitExposed(board.window()));
    auto& vm = board.screenWindowViewModel();

    ASSERT_TRUE(clickBoard(board, {300, 600}));
    TextEditRectangleTextView* editor = vm.textEditRectangleView();
    ASSERT_NE(editor, nullptr) << "a click with the text tool opens an editor";
    ASSERT_TRUE(waitUntil([&] { return editor->hasFocus(); }, 5)) << "the editor takes the keys";
    ASSERT_TRUE(typeKeys(editor, "hello"));
    EXPECT_EQ(editor->text(), "hello");
    EXPECT_EQ(editor->textCursor().position(), 5);
    const QRectF caret = editor->caretRectInDocument();
    EXPECT_GT(caret.x(), 40) << "the caret stands after the word";
    EXPECT_TRUE(waitUntil([&] { return darkPixelsIn(Rect(300, 560, 120, 40)) > 30; }, 5))
        << "the typed word shows on the screen";
    keepScreenshot(driver.grabRootWindow(), "text-typed");

    // Closing: a click elsewhere puts the text into the object.
    PreferenceController::setToolState(tool::kCursor);
    ASSERT_TRUE(clickBoard(board, {1200, 200}));
    ASSERT_EQ(vm.textEditRectangleView(), nullptr);
    ASSERT_EQ(vm.commonShapeLayers.size(), 1u);
    auto text = std::dynamic_pointer_cast<SXTextShapeLayer>(vm.commonShapeLayers[0]);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->textLayer()->string(), "hello");
    ASSERT_TRUE(vm.canUndo()) << "the text was recorded as added";

    // Turned by 30 degrees, opened again with a double click and typed into.
    const Point centre = text->position();
    ASSERT_TRUE(clickBoard(board, centre));
    ASSERT_TRUE(vm.hasFocusedObject());
    vm.rotateFocusShaperWithAngle(std::numbers::pi / 6);
    // The next click must not make a double click with the one before.
    waitKeepingLoop(QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0 + 0.1);
    ASSERT_TRUE(doubleClickBoard(board, centre));
    editor = vm.textEditRectangleView();
    ASSERT_NE(editor, nullptr) << "a double click opens the selected text again";
    EXPECT_NEAR(editor->rotateAngle(), 30, 1e-3);
    ASSERT_TRUE(waitUntil([&] { return editor->hasFocus(); }, 5));
    ASSERT_TRUE(typeKeys(editor, "xy"));
    EXPECT_EQ(editor->text(), "helloxy");
    EXPECT_EQ(editor->textCursor().position(), 7);
    // The caret's place on the board lies along the turned line.
    const Point caretOnBoard = editor->documentPointToBoard(editor->caretRectInDocument().center());
    const Point lineStart = editor->documentPointToBoard({0, caret.center().y()});
    const double slope = std::atan2(caretOnBoard.y - lineStart.y, caretOnBoard.x - lineStart.x);
    EXPECT_NEAR(slope, std::numbers::pi / 6, 0.05);
    waitKeepingLoop(0.1);
    keepScreenshot(driver.grabRootWindow(), "text-turned-editing");

    // Emptied in the editor and closed: it goes, and undo brings it back.
    ASSERT_TRUE(chord(XK_Control_L, XK_a));
    ASSERT_TRUE(driver.pressKey(XK_BackSpace) && driver.releaseKey(XK_BackSpace));
    ASSERT_TRUE(waitUntil([&] { return editor->text().isEmpty(); }, 5));
    ASSERT_TRUE(clickBoard(board, {1200, 200}));
    ASSERT_TRUE(vm.commonShapeLayers.empty()) << "an emptied text goes";
    board.onClickUndo();
    ASSERT_TRUE(waitUntil([&] { return vm.commonShapeLayers.size() == 1; }, 5))
        << "undo brings the emptied text back";
    text = std::dynamic_pointer_cast<SXTextShapeLayer>(vm.commonShapeLayers[0]);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->textLayer()->string(), "hello") << "with the text it was last recorded with";
    board.close();
}

}  // namespace
}  // namespace sx::test
