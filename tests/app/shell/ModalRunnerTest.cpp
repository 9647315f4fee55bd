#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/MainWindowCoordinator/ModalRunner.h"
#include "platform/MainLoop.h"

namespace sx {
namespace {

constexpr int kWatchdogMs = 5000;

// A window that logs its run and does what the test asks once it is up.
class LoggedWindow : public ModalWindow {
public:
    LoggedWindow(std::string name, std::vector<std::string>& log)
        : name_(std::move(name)), log_(log) {}
    void showModalWindow() override {
        log_.push_back("show " + name_);
        if (onShow) onShow();
    }
    void endModalWindow() override {
        ++ends;
        log_.push_back("end " + name_);
    }
    std::function<void()> onShow;
    int ends = 0;

private:
    std::string name_;
    std::vector<std::string>& log_;
};

// Every test ends its runs within the watchdog's time, or fails saying so
// instead of hanging.
class ModalRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [this] {
            timedOut = true;
            runner.stopAll();
        });
        watchdog.start(kWatchdogMs);
        // Samples the running loops while any run turns.
        QObject::connect(&sampler, &QTimer::timeout,
                         [this] { maxLoops = std::max(maxLoops, runner.runningLoops()); });
        sampler.start(1);
    }
    void TearDown() override { EXPECT_FALSE(timedOut) << "a modal run did not end"; }

    ModalRunner runner;
    QTimer watchdog;
    QTimer sampler;
    bool timedOut = false;
    int maxLoops = 0;
    std::vector<std::string> log;
};

TEST_F(ModalRunnerTest, AWindowStoppedFromInsideItsOwnLoopEndsWithItsCode) {
    LoggedWindow window("a", log);
    bool turned = false;
    window.onShow = [&] {
        runLater([&] {
            turned = true;
            EXPECT_EQ(runner.runningWindow(), &window);
            EXPECT_EQ(runner.runningLoops(), 1);
            EXPECT_TRUE(runner.stopModal(window, 7));
        });
    };
    EXPECT_EQ(runner.runModal(window), 7);
    EXPECT_TRUE(turned) << "the loop must turn the main loop's queued calls";
    EXPECT_EQ(window.ends, 1);
    EXPECT_EQ(runner.runningWindow(), nullptr);
    EXPECT_EQ(runner.runningLoops(), 0);
}

TEST_F(ModalRunnerTest, AStopWhileTheWindowComesUpSkipsTheLoop) {
    LoggedWindow window("a", log);
    window.onShow = [&] { EXPECT_TRUE(runner.stopModal()); };
    EXPECT_EQ(runner.runModal(window), kModalResponseStop);
    EXPECT_EQ(maxLoops, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"show a", "end a"}));
}

// Each window of the chain opens the next from inside its own loop, as the
// cloud board's dialogs do; the last one closes itself. Before a loop
// starts, the one before has ended and ordered its window out.
TEST_F(ModalRunnerTest, AChainOfModalsNeverRunsTwoLoopsAndUnwinds) {
    constexpr int kChain = 5;
    std::vector<std::unique_ptr<LoggedWindow>> windows;
    for (int i = 0; i < kChain; ++i) {
        windows.push_back(std::make_unique<LoggedWindow>(std::to_string(i), log));
    }
    std::vector<int64_t> codes(kChain, 0);
    std::vector<int> loopsAtShow;
    for (int i = 0; i < kChain; ++i) {
        windows[i]->onShow = [&, i] {
            loopsAtShow.push_back(runner.runningLoops());
            runLater([&, i] {
                if (i + 1 < kChain) {
                    codes[i + 1] = runner.runModal(*windows[i + 1]);
                } else {
                    runner.stopModal(*windows[i]);
                }
            });
        };
    }
    codes[0] = runner.runModal(*windows[0]);

    EXPECT_LE(maxLoops, 1);
    EXPECT_EQ(loopsAtShow, std::vector<int>(kChain, 0));
    std::vector<std::string> expected;
    for (int i = 0; i < kChain; ++i) {
        expected.push_back("show " + std::to_string(i));
        expected.push_back("end " + std::to_string(i));
    }
    EXPECT_EQ(log, expected);
    // Superseded runs answer abort; the last one its stop.
    for (int i = 0; i + 1 < kChain; ++i) EXPECT_EQ(codes[i], kModalResponseAbort) << i;
    EXPECT_EQ(codes[kChain - 1], kModalResponseStop);
    for (const auto& window : windows) EXPECT_EQ(window->ends, 1);
}

TEST_F(ModalRunnerTest, StoppingAWindowThatIsNotRunningIsRefused) {
    LoggedWindow first("a", log);
    LoggedWindow second("b", log);
    LoggedWindow never("c", log);
    first.onShow = [&] { runLater([&] { runner.runModal(second); }); };
    second.onShow = [&] {
        runLater([&] {
            // The first run has ended already; neither it nor a window that
            // never ran can be stopped, and the running one goes on.
            EXPECT_FALSE(runner.stopModal(first));
            EXPECT_FALSE(runner.stopModal(never));
            EXPECT_EQ(runner.runningWindow(), &second);
            EXPECT_TRUE(runner.stopModal());
        });
    };
    runner.runModal(first);
    EXPECT_FALSE(runner.stopModal()) << "nothing runs any more";
    EXPECT_EQ(never.ends, 0);
    EXPECT_EQ(first.ends, 1);
    EXPECT_EQ(second.ends, 1);
}

}  // namespace
}  // namespace sx
