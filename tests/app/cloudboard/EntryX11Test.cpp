// The entry flow on the test display with synthesized X input: the start
// window run by the window coordinator, its "join an existing room" tile
// clicked, a room ID and a name typed into the enter-existing window and
// Enter pressed; the requests carry what was typed and the entry windows
// make way for the room. The server is the fake requests, answering from a
// worker thread as the request queue does.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>

#include <X11/keysym.h>

#include "app/cloudboard/SXCloudBoardEntryWindowController/CloudBoardWindow.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"
#include "app/shell/Neighbours/ProgramCloudBoardServices.h"
#include "app/shell/ProgramWindowFactories/ProgramWindowFactories.h"
#include "tests/app/cloudboard/CloudBoardFixture.h"
#include "tests/support/X11Driver.h"

namespace sx::test {
namespace {

// Walks a user through nested modal windows while the call that opened them is still blocking. The
// fixture joins coordinator, window factories and fake requests; the test then enters the
// coordinator, and a repeating timer finds widgets by their localized text and sends them X clicks
// and keys. The variable `step` carries the progress from one tick to the next, and `stuck` names
// a step that failed. A second timer bounds the whole run, and the outcome is read from the
// recorded requests and the preferences once the windows have closed.
void shoot(X11Driver& driver, const char* name) {
    const QString dir = qEnvironmentVariable("SX_SCREENSHOT_DIR");
    // Without the variable no picture is taken, and a picture that can't be saved doesn't fail the
    // test.
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    driver.grabRootWindow().save(dir + "/" + name + ".png");
}

// The centre of a widget in screen space (y up).
Point centreOf(const QWidget* widget) {
    const QPoint global = widget->mapToGlobal(widget->rect().center());
    // Qt counts y downwards from the top, so it is flipped here: on a screen 800 high, a global y
    // of 300 becomes 500.
    const double height = QApplication::primaryScreen()->geometry().height();
    return {double(global.x()), height - global.y()};
}

// Null means that no visible window has such a field yet; the timer steps take that as a reason to
// try again on the next tick.
QLineEdit* visibleField(const char* placeholderKey) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        for (QLineEdit* f : top->findChildren<QLineEdit*>()) {
            if (f->placeholderText() == cloudBoardText(placeholderKey)) return f;
        }
    }
    return nullptr;
}

QAbstractButton* visibleTile(const char* tipKey) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        for (QAbstractButton* b : top->findChildren<QAbstractButton*>()) {
            if (b->toolTip() == cloudBoardText(tipKey)) return b;
        }
    }
    return nullptr;
}

class EntryX11 : public CloudBoardFixture {
protected:
    void SetUp() override {
        if (auto why = x11Unavailable()) GTEST_SKIP() << *why;
        CloudBoardFixture::SetUp();
        Screens::shared().clearScreensForTesting();
        ASSERT_TRUE(driver.isOpen()) << driver.error();
        requests->answerOnWorker = true;
        factories = std::make_shared<ProgramWindowFactories>();
        coordinator = std::make_unique<MainWindowCoordinator>(factories);
        // The coordinator is built with the factories, so the pointer back to it can only be set
        // afterwards.
        factories->setCoordinator(coordinator.get());
        installed = installProgramCloudBoardServices(*coordinator, requests);
    }
    void TearDown() override {
        // TearDown runs even when SetUp has skipped. SetUp assigns `installed` last, so null here
        // means the setup didn't finish.
        if (!installed) return;
        ModalRunner::shared().stopAll();
        // The shared service outlives each test, so it is detached before the fixture's own
        // objects are destroyed.
        setCloudBoardServices(nullptr);
        SXCloudBoardService::shareService().setShellDelegate(nullptr);
        SXCloudBoardService::shareService().setRequests(nullptr);
        installed.reset();
        coordinator.reset();
        CloudBoardFixture::TearDown();
    }
    bool type(const std::string& text) {
        for (char c : text) {
            // Latin-1 keysyms equal their character codes, so 'g' goes out as 0x67. Other
            // characters would need a mapping of their own.
            const unsigned long keysym = c == '-' ? XK_minus : static_cast<unsigned long>(c);
            if (!driver.pressKey(keysym) || !driver.releaseKey(keysym)) return false;
        }
        return true;
    }

    X11Driver driver;
    std::shared_ptr<ProgramWindowFactories> factories;
    std::unique_ptr<MainWindowCoordinator> coordinator;
    std::shared_ptr<ProgramCloudBoardServices> installed;
};

TEST_F(EntryX11, ARoomIsJoinedByTheIDAndNameTypedIntoItsWindows) {
    // Each modal window runs a loop of its own; a timer steps the user
    // through them from whichever loop runs, without waiting inside one.
    int step = 0;
    std::string stuck;
    QTimer user;
    // The lambdas capture by reference; `step` and `stuck` are declared before both timers and so
    // outlive them.
    QObject::connect(&user, &QTimer::timeout, [&] {
        switch (step) {
            case 0:
                if (QAbstractButton* tile = visibleTile("MLS_EnterExitedBoard")) {
                    shoot(driver, "cloudboard-x11-start");
                    if (!driver.click(centreOf(tile))) stuck = "the tile click";
                    step = 1;
                }
                return;
            case 1: {
                QLineEdit* room = visibleField("MLS_PlzInputRoomID");
                // Keys go to the window that has the focus, so nothing is typed until this one is
                // active.
                if (!room || !room->window()->isActiveWindow()) return;
                if (!driver.click(centreOf(room)) || !type("guest-42")) stuck = "the room ID";
                step = 2;
                return;
            }
            case 2: {
                QLineEdit* room = visibleField("MLS_PlzInputRoomID");
                // The synthesized keys are handled only after this callback returns. Clicking the
                // next field before all of "guest-42" has arrived could send its last characters
                // there.
                if (!room || room->text() != "guest-42") return;
                QLineEdit* name = nullptr;
                for (QLineEdit* f : room->window()->findChildren<QLineEdit*>()) {
                    if (f->placeholderText() == cloudBoardText("MLS_EnterYourDisplayName"))
                        name = f;
                }
                if (!name || !driver.click(centreOf(name)) || !type("dee")) stuck = "the name";
                step = 3;
                return;
            }
            case 3: {
                QLineEdit* room = visibleField("MLS_PlzInputRoomID");
                bool named = false;
                if (room) {
                    for (QLineEdit* f : room->window()->findChildren<QLineEdit*>())
                        named = named || f->text() == "dee";
                }
                // Return waits until the whole name has been read, or the form could be submitted
                // with part of it.
                if (!named) return;
                shoot(driver, "cloudboard-x11-enter-existing");
                if (!driver.pressKey(XK_Return) || !driver.releaseKey(XK_Return)) stuck = "Return";
                step = 4;
                return;
            }
            default:
                return;
        }
    });
    user.start(100);
    QTimer guard;
    guard.setSingleShot(true);
    // Ending the modal loops lets the blocked call below return, and the text then fails the test:
    // a name that never appears gives "time ran out at step 3".
    QObject::connect(&guard, &QTimer::timeout, [&] {
        stuck = "time ran out at step " + std::to_string(step);
        ModalRunner::shared().stopAll();
    });
    guard.start(30000);

    // Blocks while the windows are up, so both timers have to be running before it.
    coordinator->openCloudEntryBoardWindowWithAssignRoomID("");
    user.stop();

    EXPECT_EQ(stuck, "");
    EXPECT_EQ(requests->names(), (std::vector<std::string>{"Vertify", "Join"}));
    const auto calls = requests->calls();
    // Stops here on any other number, since the lines below index both calls.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].fields.at("roomID"), "guest-42");
    EXPECT_EQ(calls[1].fields.at("accountName"), "dee");
    EXPECT_EQ(PreferenceController::inviterCloudBoardRoomID(), "guest-42");
    EXPECT_EQ(PreferenceController::cloudBoardAccountName(), "dee");
    // The entry windows have made way for the room.
    EXPECT_TRUE(waitUntil([] { return !visibleTile("MLS_EnterExitedBoard"); }, 5));
    EXPECT_EQ(visibleField("MLS_PlzInputRoomID"), nullptr);
    shoot(driver, "cloudboard-x11-after-join");
}

}  // namespace
}  // namespace sx::test
