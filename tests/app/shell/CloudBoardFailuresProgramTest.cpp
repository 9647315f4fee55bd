// The cloud board's failures as a user meets them in the real program,
// under the private X display: the cloud board opened from the main bar's
// board button with the server address of the settings.
// - A server that takes the connection and never answers: within a second
//   the program shows that it waits, on the screen; its Cancel ends the wait
//   at once, the request stopped, and no alert follows.
// - A server that refuses, a host that does not exist, a server whose
//   certificate nobody vouches for: each alert says its own sentence, in the
//   program's words, drawn on the screen; the network library's words stay
//   in the log.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QHostAddress>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTcpServer>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "app/foundation/Extension/Font+Pixel.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceKeys.h"
#include "app/shell/BusyWindowController/BusyView.h"
#include "app/shell/BusyWindowController/BusyWindowController.h"
#include "app/shell/BusyWindowController/View+Busy.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "app/shell/MenuWindowController/MenuWindowController.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/SettingsDomain.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/ScribbixProgramTest.h"

namespace sx {
namespace {

constexpr const char* kVersionPath = "/api/System/getVersion";
constexpr uint64_t kCloudBoardKind = 5;

// An address of this machine where nothing listens.
std::string closedPortAddress() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost)) return {};
    const quint16 port = probe.serverPort();
    probe.close();
    return "http://127.0.0.1:" + std::to_string(port);
}

// The dark pixels of a picture: where text is drawn on a light ground.
std::vector<bool> inkOf(const QImage& picture) {
    std::vector<bool> ink(size_t(picture.width()) * size_t(picture.height()));
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            ink[size_t(y) * size_t(picture.width()) + size_t(x)] =
                c.alpha() > 128 && c.lightness() < 110;
        }
    return ink;
}

// How far the alert on `screen` at `dialog` (Qt's coordinates) is from
// showing `text` as its message: the message laid out here as the alert lays
// it out (bold system font, word wrap, 20 points of margin), its ink
// compared with the screen's. 0 is a perfect match, 1 none at all.
double mismatch(const QImage& screen, const QRect& dialog, const std::string& text) {
    QLabel label(QString::fromStdString(text));
    QFont bold = systemFontOfSize(kSystemFontSize);
    bold.setBold(true);
    label.setFont(bold);
    label.setWordWrap(true);
    label.setTextFormat(Qt::PlainText);
    const int width = dialog.width() - 40;
    label.resize(width, label.heightForWidth(width));
    QImage drawn(label.size(), QImage::Format_ARGB32);
    drawn.fill(Qt::white);
    label.render(&drawn);
    const QImage shown = screen.copy(dialog.x() + 20, dialog.y() + 20, width, label.height());
    const auto a = inkOf(drawn);
    const auto b = inkOf(shown.convertToFormat(QImage::Format_ARGB32));
    size_t both = 0, either = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        both += a[i] && b[i];
        either += a[i] || b[i];
    }
    return either == 0 ? 1.0 : 1.0 - double(both) / double(either);
}

class CloudBoardFailuresProgram : public test::ScribbixProgramTest {
protected:
    void SetUp() override {
        test::ScribbixProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        program->keepLog();
    }

    // Starts the program on `server`; the main bar's frame.
    std::optional<Rect> startOn(const std::string& server) {
        {
            SettingsDomain stored(program->settingsFile());
            EXPECT_TRUE(stored.set(preference_keys::kConnectURLLink, PropertyValue(server)));
        }
        if (!program->start()) return std::nullopt;
        // A program started beside other tests on a busy machine takes its time.
        return program->waitForToolbar(ToolbarTypeMain, 60);
    }

    // The cloud board chosen in the board button's menu, which opens while
    // the pointer rests on the button.
    bool openCloudBoard(const Rect& bar) {
        const auto board = program->buttonCentre(ToolbarTypeMain, ToolbarButtonTagBoard, bar);
        if (!board || !driver.movePointer(*board)) return false;
        const Size menuSize = MenuWindowController::rowWindowSize(boardMenuChoices());
        std::optional<Rect> menu;
        const bool opened = waitUntil(
            [&] {
                for (const auto& window : program->windows())
                    if (window.frame.size == menuSize) menu = window.frame;
                return menu.has_value();
            },
            10);
        if (!opened) {
            ADD_FAILURE() << "the board button's menu did not open";
            return false;
        }
        const Rect choice = MenuWindowController::buttonFrameInRow(cloudBoardChoice());
        const Point target{menu->minX() + choice.midX(), menu->minY() + choice.midY()};
        // Through the menu, as a hand goes, so that it stays open.
        if (!driver.movePointer({target.x, board->y}) || !driver.movePointer(target)) return false;
        return driver.click(target);
    }

    // The board menu's choices and the place of the cloud board among them,
    // as the program lays the menu out.
    static size_t boardMenuChoices() {
        MenuWindowController layout(ToolbarButtonTagBoard, 0, {});
        return layout.menuButtons().size();
    }
    static size_t cloudBoardChoice() {
        MenuWindowController layout(ToolbarButtonTagBoard, 0, {});
        const auto& buttons = layout.menuButtons();
        for (size_t i = 0; i < buttons.size(); ++i)
            if (MenuWindowController::tagOfButton(buttons[i]) == kCloudBoardKind) return i;
        ADD_FAILURE() << "the board menu has no cloud board";
        return 0;
    }

    // The busy window's Cancel, as the program lays the window out, for the
    // window at `frame`.
    Point cancelButton(const Rect& frame) {
        BusyWindow layout;
        layout.resize(int(frame.size.width), int(frame.size.height));
        layout.setCancellable(true);
        setBusy(layout.busyView(), true);
        showBusyMessage(layout.busyView(), localized("MLS_CloudBoardWaiting"));
        showBusyCancel(layout.busyView(), localized("MLS_Cancel"), [] {});
        const QPushButton* button = busyView(layout.busyView())->cancelButton();
        return test::centreOnScreen(frame, button);
    }

    // The busy window, which spreads over the screen as the boards do.
    std::optional<Rect> waitingWindow() {
        for (const auto& window : program->windows())
            if (window.frame == board) return window.frame;
        return std::nullopt;
    }

    QRect qtFrame(const Rect& frame) const {
        return toQtSpace(frame, QGuiApplication::primaryScreen()->geometry());
    }
};

TEST_F(CloudBoardFailuresProgram, AServerThatNeverAnswersIsAwaitedOnScreenAndCancelEndsIt) {
    testing::LocalHttpServer silent;
    silent.setReply(kVersionPath, {200, "text/plain", "2.0.0", true});
    const auto bar = startOn(silent.baseURL());
    ASSERT_TRUE(bar);

    ASSERT_TRUE(openCloudBoard(*bar));
    const auto clicked = std::chrono::steady_clock::now();
    std::optional<Rect> waiting;
    ASSERT_TRUE(waitUntil([&] { return (waiting = waitingWindow()).has_value(); }, 1.0))
        << "nothing says that the program waits for the server";
    EXPECT_LT(std::chrono::steady_clock::now() - clicked, std::chrono::milliseconds(1000));
    EXPECT_TRUE(silent.waitForRequests(1, 5)) << "the server was not asked";

    // The panel with its message and button is drawn in the middle.
    const Point cancel = cancelButton(*waiting);
    ASSERT_TRUE(waitUntil(
        [&] {
            const QImage screen = driver.grabRootWindow();
            return test::X11Driver::colorAt(screen, cancel) !=
                   test::X11Driver::colorAt(screen, {cancel.x, cancel.y - 40});
        },
        5))
        << "the waiting panel is not drawn";
    program->shoot("cloudboard-waiting.png");

    ASSERT_TRUE(driver.click(cancel));
    const auto pressed = std::chrono::steady_clock::now();
    EXPECT_TRUE(waitUntil([&] { return !waitingWindow(); }, 3))
        << "the waiting panel stays after Cancel";
    EXPECT_TRUE(waitUntil([&] { return program->logged("Stopped by the user"); }, 3))
        << "the request was not stopped";
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::seconds(3));
    EXPECT_TRUE(waitUntil([&] { return program->logged("the user stopped waiting"); }, 3));
    for (const auto& window : program->windows())
        EXPECT_FALSE(window.dialog) << "an alert followed the user's own Cancel";
    EXPECT_TRUE(program->showsToolbar(ToolbarTypeMain));
    program->shoot("cloudboard-cancelled.png");
    silent.releaseHeld();
    EXPECT_TRUE(program->exitFromToolbar());
}

struct Failure {
    const char* name;
    const char* sentence;
    // What the network library says, which must stay in the log.
    const char* detail;
};

void PrintTo(const Failure& failure, std::ostream* out) {
    *out << failure.name;
}

class CloudBoardFailureSentences : public CloudBoardFailuresProgram,
                                   public ::testing::WithParamInterface<Failure> {};

TEST_P(CloudBoardFailureSentences, TheAlertSaysTheCauseInTheProgramsWords) {
    const Failure& failure = GetParam();
    QTemporaryDir folder;
    std::string certificate, key;
    if (!testing::makeSelfSignedCertificate(folder.path().toStdString(), &certificate, &key))
        GTEST_SKIP() << "needs openssl to make a test certificate";
    testing::LocalHttpServer selfSigned(certificate, key);
    selfSigned.setReply(kVersionPath, {200, "text/plain", "2.0.0"});
    const std::string name = failure.name;
    const std::string server = name == "refused"       ? closedPortAddress()
                               : name == "unknownHost" ? "https://nohost.invalid"
                                                       : selfSigned.baseURL();
    const auto bar = startOn(server);
    ASSERT_TRUE(bar);

    ASSERT_TRUE(openCloudBoard(*bar));
    const auto dialog = program->waitForDialog(20);
    ASSERT_TRUE(dialog) << "the failure was not said";
    const std::string sentence = localized(failure.sentence);
    EXPECT_TRUE(waitUntil([&] { return program->logged("the gate stays closed: " + sentence); }, 5))
        << "the alert does not say " << sentence;
    EXPECT_TRUE(program->logged(failure.detail)) << "the library's detail is not in the log";

    // Of every sentence the cloud board has for such failures, the one on the
    // screen is this one.
    const char* sentences[] = {"MLS_CloudBoardServerNotFound",  "MLS_CloudBoardServerNoAnswer",
                               "MLS_CloudBoardServerRefused",   "MLS_CloudBoardServerNotTrusted",
                               "MLS_CloudBoardServerNotSecure", "MLS_FailedToConnectInternet"};
    const QRect shown = qtFrame(*dialog);
    std::string best;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QImage screen = driver.grabRootWindow();
            double lowest = 2;
            for (const char* key : sentences) {
                const double m = mismatch(screen, shown, localized(key));
                if (m < lowest) {
                    lowest = m;
                    best = key;
                }
            }
            return best == failure.sentence && lowest < 0.5;
        },
        10))
        << "the alert on the screen reads best as " << best;
    program->shoot(std::string("cloudboard-") + failure.name + ".png");
}

const Failure kFailures[] = {
    {"refused", "MLS_CloudBoardServerRefused", "Failed to connect"},
    {"unknownHost", "MLS_CloudBoardServerNotFound", "resolve host"},
    {"selfSignedCertificate", "MLS_CloudBoardServerNotTrusted", "SSL certificate problem"},
};

INSTANTIATE_TEST_SUITE_P(Causes, CloudBoardFailureSentences, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sx
