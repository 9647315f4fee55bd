// The real program under the private X display, driven as a person would:
// the whiteboard and the pen chosen on the toolbar, a stroke drawn, seen on
// the screen, undone from the toolbar, then Exit; the program must end with
// status 0 and its settings file must hold the choices made.
//
// Where the toolbar's buttons are is not guessed: the test lays out a bar of
// the same type with the program's own view controller and places it at the
// frame the X server gives the program's toolbar window.

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/shell/MainToolbarViewController/MainToolbarButton.h"
#include "app/shell/MainToolbarViewController/MainToolbarViewController.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "platform/MainLoop.h"
#include "platform/SettingsDomain.h"
#include "tests/app/shell/TablesTestSupport.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/X11Driver.h"

#ifndef SX_SCRIBBIX_PROGRAM
#error "SX_SCRIBBIX_PROGRAM names the program under test"
#endif

namespace sx {
namespace {

constexpr const char* kToolbarName = "Scribbix";

class ProgramEndToEnd : public test::ToolbarSettings {
protected:
    void SetUp() override {
        if (auto why = test::x11Unavailable()) GTEST_SKIP() << *why;
        test::ToolbarSettings::SetUp();
        ASSERT_TRUE(driver.isOpen()) << driver.error();
        layout.viewWillAppear();
    }
    void TearDown() override {
        if (program && program->state() != QProcess::NotRunning) {
            program->kill();
            program->waitForFinished(5000);
        }
        test::ToolbarSettings::TearDown();
    }

    // The program with folders of its own: settings, data, documents and the
    // single-instance socket.
    void start() {
        const test::ProgramFolders folders = test::programFoldersIn(dir.path());
        settingsFile = folders.settingsFile;
        // The post-it guide would wait for a person at start-up; its own
        // test clicks it through.
        std::filesystem::create_directories(settingsFile.parent_path());
        {
            SettingsDomain settings(settingsFile);
            ASSERT_TRUE(settings.set("SX_SettingKey_DisplayPostItNotes", PropertyValue(false)));
        }
        program = std::make_unique<QProcess>();
        program->setProcessEnvironment(folders.environment);
        program->setProcessChannelMode(QProcess::ForwardedChannels);
        program->start(SX_SCRIBBIX_PROGRAM, {});
        ASSERT_TRUE(program->waitForStarted(10000)) << program->errorString().toStdString();
    }

    std::optional<Rect> toolbarFrame() {
        return driver.findWindow(long(program->processId()), kToolbarName);
    }

    // The toolbar's window once it has the height of a bar of `type`.
    std::optional<Rect> waitForToolbar(uint64_t type) {
        layout.updateToolBarWithType(type);
        const double height = layout.barHeight();
        std::optional<Rect> frame;
        waitUntil(
            [&] {
                frame = toolbarFrame();
                return frame && std::abs(frame->height() - height) < 1;
            },
            20);
        if (frame && std::abs(frame->height() - height) < 1) return frame;
        ADD_FAILURE() << "toolbar window "
                      << (frame ? "of height " + std::to_string(frame->height()) : "not found")
                      << ", expected " << height;
        return std::nullopt;
    }

    // The centre of the button of `tag` on a bar of `type` at `bar`.
    std::optional<Point> buttonCentre(uint64_t type, uint64_t tag, const Rect& bar) {
        layout.updateToolBarWithType(type);
        MainToolbarButton* button = layout.buttonForTag(tag);
        if (!button) return std::nullopt;
        const Rect centre = MainToolbarViewController::frameOf(layout.centerContentView());
        const Rect frame = MainToolbarViewController::frameOf(button);
        return Point{bar.minX() + centre.minX() + frame.midX(),
                     bar.minY() + centre.minY() + frame.midY()};
    }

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

    bool whiteAt(Point p) {
        const QColor colour = test::X11Driver::colorAt(driver.grabRootWindow(), p);
        return colour.red() > 240 && colour.green() > 240 && colour.blue() > 240;
    }

    // A drag paced as a hand makes it, so every move reaches the board.
    void drawLine(Point from, Point to) {
        driver.movePointer(from);
        driver.pressButton(1);
        constexpr int kSteps = 40;
        for (int i = 1; i <= kSteps; ++i) {
            driver.movePointer(
                {from.x + (to.x - from.x) * i / kSteps, from.y + (to.y - from.y) * i / kSteps});
            waitKeepingLoop(0.005);
        }
        driver.releaseButton(1);
    }

    test::X11Driver driver;
    MainToolbarViewController layout;
    std::unique_ptr<QProcess> program;
    std::filesystem::path settingsFile;
};

TEST_F(ProgramEndToEnd, WhiteboardPenStrokeUndoAndExitFromTheToolbar) {
    start();
    const auto mainBar = waitForToolbar(ToolbarTypeMain);
    ASSERT_TRUE(mainBar) << "the toolbar did not show as the main bar";

    // The whiteboard, from the board button.
    const auto board = buttonCentre(ToolbarTypeMain, ToolbarButtonTagBoard, *mainBar);
    ASSERT_TRUE(board);
    ASSERT_TRUE(driver.click(*board));
    const auto boardBar = waitForToolbar(ToolbarTypeBoard);
    ASSERT_TRUE(boardBar) << "the bar did not become the board bar";
    const Point middle{700, 540};
    ASSERT_TRUE(waitUntil([&] { return whiteAt(middle); }, 10)) << "no whiteboard on the screen";

    // The pen, then a stroke across the board.
    const auto pen = buttonCentre(ToolbarTypeBoard, ToolbarButtonTagPen, *boardBar);
    ASSERT_TRUE(pen);
    ASSERT_TRUE(driver.click(*pen));
    drawLine({500, 540}, {900, 540});
    EXPECT_TRUE(waitUntil([&] { return inkOnRow(520, 880, 540); }, 10))
        << "the stroke does not show on the whiteboard";
    if (const char* shots = std::getenv("SX_SCREENSHOT_DIR")) {
        driver.grabRootWindow().save(QDir(shots).filePath("program-whiteboard-stroke.png"));
    }

    // Undo from the toolbar takes it away.
    const auto undo = buttonCentre(ToolbarTypeBoard, ToolbarButtonTagUndo, *boardBar);
    ASSERT_TRUE(undo);
    ASSERT_TRUE(driver.click(*undo));
    if (const char* shots = std::getenv("SX_SCREENSHOT_DIR")) {
        waitKeepingLoop(0.5);
        driver.grabRootWindow().save(QDir(shots).filePath("program-whiteboard-undone.png"));
    }
    EXPECT_TRUE(waitUntil([&] { return !inkOnRow(520, 880, 540); }, 10))
        << "the stroke is still there after undo";

    // Back to the main bar: an empty board needs no note and only closes.
    const auto back = buttonCentre(ToolbarTypeBoard, ToolbarButtonTagBackToMainToolbar, *boardBar);
    ASSERT_TRUE(back);
    ASSERT_TRUE(driver.click(*back));
    const auto mainAgain = waitForToolbar(ToolbarTypeMain);
    ASSERT_TRUE(mainAgain) << "the bar did not go back to the main bar";

    // Exit ends the program at once.
    const auto exit = buttonCentre(ToolbarTypeMain, ToolbarButtonTagExit, *mainAgain);
    ASSERT_TRUE(exit);
    ASSERT_TRUE(driver.click(*exit));
    ASSERT_TRUE(waitUntil([&] { return program->state() == QProcess::NotRunning; }, 20))
        << "the program did not end after Exit";
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);

    // What the program stored, read as the program reads it.
    ASSERT_TRUE(std::filesystem::exists(settingsFile)) << settingsFile;
    VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>(settingsFile));
    EXPECT_EQ(PreferenceController::boardType(), 2u) << "the whiteboard is the board chosen";
    EXPECT_EQ(PreferenceController::nowUseBoardType(), 0u) << "no board was left in use";
    EXPECT_EQ(PreferenceController::toolState(), 2u) << "leaving the board went back to the cursor";
}

}  // namespace
}  // namespace sx
