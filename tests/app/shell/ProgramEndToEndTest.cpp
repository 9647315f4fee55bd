// The real program under the private X display, driven as a person would:
// the whiteboard and the pen chosen on the toolbar, a stroke drawn, seen on
// the screen, undone from the toolbar, then Exit; the program must end with
// status 0 and its settings file must hold the choices made.

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "platform/MainLoop.h"
#include "platform/SettingsDomain.h"
#include "tests/support/ScribbixProgramTest.h"

namespace sx {
namespace {

class ProgramEndToEnd : public test::ScribbixProgramTest {
protected:
    // Whether any pixel along the row at y between x0 and x1 is not white.
    bool inkOnRow(double x0, double x1, double y) {
        const QImage screen = driver.grabRootWindow();
        if (screen.isNull()) return false;
        for (double x = x0; x <= x1; x += 4) {
            for (double dy = -3; dy <= 3; dy += 1) {
                const QColor colour = test::X11Driver::colorAt(screen, {x, y + dy});
                if (colour.red() < 200 || colour.green() < 200 || colour.blue() < 200) return true;
            }
        }
        return false;
    }
};

TEST_F(ProgramEndToEnd, WhiteboardPenStrokeUndoAndExitFromTheToolbar) {
    ASSERT_TRUE(program->start());
    // The whiteboard, from the board button.
    const auto boardBar = program->openWhiteboard();
    ASSERT_TRUE(boardBar);

    // The pen, then a stroke across the board.
    ASSERT_TRUE(program->clickButton(ToolbarTypeBoard, ToolbarButtonTagPen, *boardBar));
    program->drawStroke({500, 540}, {900, 540});
    EXPECT_TRUE(waitUntil([&] { return inkOnRow(520, 880, 540); }, 10))
        << "the stroke does not show on the whiteboard";
    program->shoot("program-whiteboard-stroke.png");

    // Undo from the toolbar takes it away.
    ASSERT_TRUE(program->clickButton(ToolbarTypeBoard, ToolbarButtonTagUndo, *boardBar));
    if (std::getenv("SX_SCREENSHOT_DIR")) {
        waitKeepingLoop(0.5);
        program->shoot("program-whiteboard-undone.png");
    }
    EXPECT_TRUE(waitUntil([&] { return !inkOnRow(520, 880, 540); }, 10))
        << "the stroke is still there after undo";

    // Back to the main bar: an empty board needs no note and only closes.
    ASSERT_TRUE(
        program->clickButton(ToolbarTypeBoard, ToolbarButtonTagBackToMainToolbar, *boardBar));
    ASSERT_TRUE(program->waitForToolbar(ToolbarTypeMain))
        << "the bar did not go back to the main bar";

    // Exit ends the program at once.
    ASSERT_TRUE(program->exitFromToolbar()) << "the program did not end cleanly after Exit";

    // What the program stored, read as the program reads it.
    const std::filesystem::path& settingsFile = program->settingsFile();
    ASSERT_TRUE(std::filesystem::exists(settingsFile)) << settingsFile;
    VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>(settingsFile));
    EXPECT_EQ(PreferenceController::boardType(), 2u) << "the whiteboard is the board chosen";
    EXPECT_EQ(PreferenceController::nowUseBoardType(), 0u) << "no board was left in use";
    EXPECT_EQ(PreferenceController::toolState(), 2u) << "leaving the board went back to the cursor";
}

}  // namespace
}  // namespace sx
