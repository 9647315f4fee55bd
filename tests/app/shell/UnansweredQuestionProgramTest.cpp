// Questions of the real program that the program's end leaves unanswered,
// under the private X display: the session ending (a termination signal) or
// the user's Exit in the desktop tray's menu (the road out that stays open
// while a question holds every window of the program) never acts on it.
// - A board note's delete question: the note stays on disk, whole, and comes
//   back after the next start.
// - The question to join the room of a scribbix link: no room is joined and
//   nothing reaches the room's server.

#include <gtest/gtest.h>

#include <QImage>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "app/canvas/DrawingObjectType.h"
#include "app/canvas/ScreenWindowDrawingModel.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceKeys.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "platform/MainLoop.h"
#include "platform/SettingsDomain.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/ScribbixProgramTest.h"
#include "tests/support/StatusNotifierHost.h"

namespace sx {
namespace {

// How the program ends while its question is up: `item` is the program's
// status item in the tray.
struct Ending {
    const char* name;
    std::function<void(test::ScribbixProgram&, test::StatusNotifierHost&, const QString& item)> end;
};

void PrintTo(const Ending& ending, std::ostream* out) {
    *out << ending.name;
}

const Ending kEndings[] = {
    {"ATerminationSignal", [](test::ScribbixProgram& program, test::StatusNotifierHost&,
                              const QString&) { program.process().terminate(); }},
    {"ExitInTheTraysMenu",
     [](test::ScribbixProgram&, test::StatusNotifierHost& tray, const QString& item) {
         std::string why;
         EXPECT_TRUE(
             tray.clickMenuEntry(item, QString::fromStdString(localized("MLS_ExitProgram")), &why))
             << why;
     }},
};

// The strokes a stored board note holds.
size_t strokesIn(const SXDragItemWindowModel& record) {
    size_t strokes = 0;
    for (const auto& object : record.drawingModels) {
        if (object && object->drawingObjectType == DrawingObjectType::Handwriting)
            strokes += object->strokeModels.size();
    }
    return strokes;
}

// Whether the picture holds anything but one flat colour inside `frame`,
// as a drawn dialog does.
bool drawnIn(const QImage& screen, const Rect& frame) {
    const QColor first = test::X11Driver::colorAt(screen, {frame.minX() + 2, frame.minY() + 2});
    for (double x = frame.minX() + 2; x < frame.maxX() - 2; x += 3) {
        for (double y = frame.minY() + 2; y < frame.maxY() - 2; y += 3) {
            if (test::X11Driver::colorAt(screen, {x, y}) != first) return true;
        }
    }
    return false;
}

class UnansweredQuestionProgram : public test::ScribbixProgramTest,
                                  public ::testing::WithParamInterface<Ending> {
protected:
    void SetUp() override {
        test::ScribbixProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(tray.isOpen()) << tray.error();
        program->keepLog();
    }

    // Starts the program, which docks its status item in the tray.
    void start(const QStringList& arguments = {}) {
        ASSERT_TRUE(program->start(arguments));
        const auto docked = tray.waitForItem(20);
        ASSERT_TRUE(docked) << "the program did not dock in the tray";
        item = *docked;
    }

    // A picture of the screen named after the question and the ending.
    void shoot(const std::string& what) {
        program->shoot("unanswered-" + what + "-" + GetParam().name + ".png");
    }

    // The question is on the screen; the program is then ended the way the
    // test's parameter says, and must end cleanly all the same.
    void endWhileAsked(const Rect& question, const std::string& what) {
        ASSERT_TRUE(waitUntil([&] { return drawnIn(driver.grabRootWindow(), question); }, 10))
            << "the question is not drawn on the screen";
        shoot(what);
        GetParam().end(*program, tray, item);
        EXPECT_TRUE(program->waitForCleanExit()) << "the program did not end cleanly";
    }

    test::StatusNotifierHost tray;
    QString item;
};

TEST_P(UnansweredQuestionProgram, ANotesDeleteQuestionLeftUnansweredKeepsTheNote) {
    ASSERT_NO_FATAL_FAILURE(start());
    auto bar = program->openWhiteboard();
    ASSERT_TRUE(bar);
    ASSERT_TRUE(program->clickButton(ToolbarTypeBoard, ToolbarButtonTagPen, *bar));
    waitKeepingLoop(0.3);
    program->drawStroke({board.minX() + 400, board.minY() + 600},
                        {board.minX() + 800, board.minY() + 600});
    ASSERT_TRUE(waitUntil(
        [&] {
            return program->inkNear({board.minX() + 600, board.minY() + 600});
        },
        10))
        << "the stroke does not show on the board";
    ASSERT_TRUE(program->clickButton(ToolbarTypeBoard, ToolbarButtonTagBackToMainToolbar, *bar));
    const std::string title = test::ScribbixProgram::noteTitle("MLS_WhiteBoard", 1);
    ASSERT_TRUE(program->waitForStoredNote()) << "the board did not become a note";
    bar = program->waitForToolbar(ToolbarTypeMain);
    ASSERT_TRUE(bar);
    const auto note = program->waitForSettledWindow(title);
    ASSERT_TRUE(note) << "no note window titled " << title;

    // The note's close button asks before the note is deleted.
    ASSERT_TRUE(driver.click(program->noteCloseButton(*note)));
    const auto question = program->waitForDialog();
    ASSERT_TRUE(question) << "closing the note asked nothing";
    endWhileAsked(*question, "delete");

    EXPECT_TRUE(program->logged("ended without the user's answer"))
        << "the unanswered question is not logged";
    const auto saved = program->storedNotes();
    ASSERT_EQ(saved.size(), 1u) << "the unanswered question deleted the note";
    std::string why;
    const auto record = test::ScribbixProgram::decodeArchive(saved.front().dataFilePath, &why);
    ASSERT_TRUE(record) << why;
    EXPECT_EQ(strokesIn(*record), 1u) << "the note does not hold its stroke";

    // After a restart the note is on the screen again, beside the toolbar.
    ASSERT_TRUE(program->start());
    bar = program->waitForToolbar(ToolbarTypeMain);
    ASSERT_TRUE(bar);
    const auto back = program->waitForNoteBeside(title, *bar, 30);
    ASSERT_TRUE(back) << "the note did not come back after a restart";
    EXPECT_TRUE(waitUntil([&] { return drawnIn(driver.grabRootWindow(), *back); }, 10))
        << "the note is not drawn on the screen";
    shoot("delete-restarted");
}

TEST_P(UnansweredQuestionProgram, TheQuestionToJoinALinksRoomLeftUnansweredJoinsNothing) {
    // The room's server is a local one that answers everything, so that a
    // join would reach it and nothing leaves this machine.
    testing::LocalHttpServer server;
    {
        SettingsDomain stored(program->settingsFile());
        ASSERT_TRUE(stored.set(preference_keys::kConnectURLLink, PropertyValue(server.baseURL())));
    }
    ASSERT_NO_FATAL_FAILURE(start({R"(scribbix:{"roomId":"Room42"})"}));
    const auto question = program->waitForDialog();
    ASSERT_TRUE(question) << "the link asked nothing";
    endWhileAsked(*question, "join");

    EXPECT_TRUE(program->logged("ended without the user's answer; room Room42 is not joined"))
        << "the unanswered question is not logged as such";
    EXPECT_FALSE(program->logged("cloud board:")) << "the cloud board went on to open the room";
    EXPECT_EQ(server.requestCount(), 0u) << "the room's server was asked";
}

INSTANTIATE_TEST_SUITE_P(Endings, UnansweredQuestionProgram, ::testing::ValuesIn(kEndings),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sx
