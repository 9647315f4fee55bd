// A scribbix link opened while the real program runs starts the program a
// second time: that start hands the link to the running program and leaves,
// also while another process of the user crowds or floods the program's
// port, and the running program asks about the room. A start that cannot
// hand its link over leaves with a message. Either way there is one program
// on the screen, never two.

#include <gtest/gtest.h>

#include <QImage>

#include <X11/keysym.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "platform/MainLoop.h"
#include "tests/support/HostileClient.h"
#include "tests/support/ScribbixProgramTest.h"

namespace sx {
namespace {

const QString kRoomLink = QStringLiteral("scribbix:%7B%22roomId%22%3A%22Room42%22%7D");

// How a later start ended, with what it printed; none and a test failure
// when it did not end within the time.
struct Ending {
    int status = -1;  // -1: it did not exit normally
    std::string output;
};

std::optional<Ending> waitForEnd(QProcess& later, double seconds = 20) {
    if (!waitUntil([&] { return later.state() == QProcess::NotRunning; }, seconds)) {
        ADD_FAILURE() << "the later start still runs after " << seconds
                      << " s: a second program; it printed "
                      << later.readAll().left(4000).toStdString();
        return std::nullopt;
    }
    return Ending{later.exitStatus() == QProcess::NormalExit ? later.exitCode() : -1,
                  later.readAll().toStdString()};
}

class SecondStart : public test::ScribbixProgramTest {
protected:
    // The running program's question, a dialog of its own, once it is up.
    std::optional<Rect> waitForQuestion(double seconds = 20) {
        std::optional<Rect> frame;
        waitUntil(
            [&] {
                for (const auto& window : program->windows())
                    if (window.dialog) frame = window.frame;
                return frame.has_value();
            },
            seconds);
        return frame;
    }

    // Whether most of `frame` looks different on `after` than on `before`.
    static bool covered(const QImage& before, const QImage& after, const Rect& frame) {
        int changed = 0, all = 0;
        for (double x = frame.minX() + 4; x < frame.maxX() - 4; x += 8) {
            for (double y = frame.minY() + 4; y < frame.maxY() - 4; y += 8) {
                ++all;
                changed += test::X11Driver::colorAt(before, {x, y}) !=
                           test::X11Driver::colorAt(after, {x, y});
            }
        }
        return all > 0 && changed * 2 > all;
    }
};

struct NeighbourCase {
    const char* name;
    std::optional<test::HostileClient::Mode> hostile;
    size_t connections;
};

void PrintTo(const NeighbourCase& c, std::ostream* os) {
    *os << c.name;
}

class SecondStartBeside : public SecondStart,
                          public ::testing::WithParamInterface<NeighbourCase> {};

TEST_P(SecondStartBeside, ALinkOpenedWhileTheProgramRunsReachesItsQuestion) {
    program->keepLog();
    ASSERT_TRUE(program->start());
    ASSERT_TRUE(program->waitForToolbar(ToolbarTypeMain));
    std::unique_ptr<test::HostileClient> hostile;
    if (GetParam().hostile) {
        hostile = std::make_unique<test::HostileClient>(
            program->handOverPort(), *GetParam().hostile, GetParam().connections);
        ASSERT_TRUE(hostile->atWork());
    }
    const QImage before = driver.grabRootWindow();

    auto later = program->startAgain({kRoomLink});
    ASSERT_TRUE(later);
    const auto ending = waitForEnd(*later);
    ASSERT_TRUE(ending);
    EXPECT_EQ(ending->status, 0) << ending->output;

    // The running program asks whether to join the link's room.
    const auto question = waitForQuestion();
    ASSERT_TRUE(question) << "no question about the room came up";
    program->shoot("second-start-question.png");
    EXPECT_TRUE(covered(before, driver.grabRootWindow(), *question))
        << "the question is not on the screen at " << toString(*question);
    // Declined: it names the room it was about.
    ASSERT_TRUE(program->typeKey(XK_Escape));
    EXPECT_TRUE(waitUntil([&] { return program->logged("did not join room Room42"); }, 10));
    EXPECT_TRUE(program->running());
    EXPECT_TRUE(program->showsToolbar(ToolbarTypeMain));
}

INSTANTIATE_TEST_SUITE_P(
    Neighbours, SecondStartBeside,
    ::testing::Values(NeighbourCase{"Alone", std::nullopt, 0},
                      NeighbourCase{"SixteenIdle", test::HostileClient::Mode::Idle, 16},
                      NeighbourCase{"EndlessStream", test::HostileClient::Mode::Stream, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SecondStart, ALinkLongerThanThePortTakesLeavesWithAMessage) {
    program->keepLog();
    ASSERT_TRUE(program->start());
    ASSERT_TRUE(program->waitForToolbar(ToolbarTypeMain));

    const QString tooLong =
        QStringLiteral("scribbix:%7B%22roomId%22%3A%22") + QString(70 * 1024, QChar('x'));
    auto later = program->startAgain({tooLong});
    ASSERT_TRUE(later);
    const auto ending = waitForEnd(*later);
    ASSERT_TRUE(ending);
    EXPECT_EQ(ending->status, 1) << ending->output;
    EXPECT_NE(ending->output.find("not starting: another one runs"), std::string::npos)
        << ending->output;
    EXPECT_NE(ending->output.find("bytes"), std::string::npos) << ending->output;

    // Nothing reached the running program, which goes on as it was.
    waitKeepingLoop(0.5);
    EXPECT_FALSE(waitForQuestion(0.5));
    EXPECT_TRUE(program->running());
    EXPECT_TRUE(program->showsToolbar(ToolbarTypeMain));
    EXPECT_TRUE(program->exitFromToolbar());
}

}  // namespace
}  // namespace sx
