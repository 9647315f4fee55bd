// The room window end to end on the test display: the room page comes from
// the local test server, its buttons are clicked with synthesized input and
// post "screenshot" and "roomClosed" through the bridge; a page's forged
// message and its move to another host get nowhere; a room address of
// another host is never loaded; no page token reaches a log. A picture of
// the screen goes to SX_SCREENSHOT_DIR when it is set.

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QWebEngineView>

#include "app/cloudboard/SXCloudBoardWorkingWindowController/RoomWebPage.h"
#include "app/shell/BusyWindowController/View+Busy.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "tests/app/cloudboard/RoomFixture.h"
#include "tests/support/AllLogLines.h"
#include "tests/support/X11Driver.h"

namespace sx {
namespace {

// The token that pageAddress puts into the query. The tests that capture the log search it for
// this exact text, so it must stay a string that no other log line could contain by chance.
constexpr const char* kPageToken = "page-token-5f1c";

// The two divs split the page down the middle, so a click at a quarter or three quarters of the
// width hits the centre of a button at any window size. The title is set last, after both click
// handlers are attached, so a test that has seen "room ready" knows that its clicks will be
// answered.
const char* kRoomPage = R"HTML(<!doctype html>
<html><head><style>
body { margin: 0; font: 28px sans-serif; }
div { position: fixed; top: 0; height: 100%; width: 50%; display: flex;
      align-items: center; justify-content: center; }
#shot { left: 0; background: #8FD3C1; }
#close { right: 0; background: #F5B7A8; }
</style></head><body>
<div id="shot">Take a screenshot</div><div id="close">Close the room</div>
<script>
function post(handler, action, message) {
  window.webkit.messageHandlers[handler].postMessage(
      JSON.stringify({ action: action, message: message }));
}
document.getElementById("shot").onclick = function () { post("Mobile", "screenshot", ""); };
document.getElementById("close").onclick = function () {
  post("Disconnected", "roomClosed", "The host closed the room.");
};
document.title = "room ready";
</script></body></html>)HTML";

// Talks to the bridge without the shim's secret, then tries to move the
// room to another host.
const char* kForgingPage = R"HTML(<!doctype html>
<html><body style="background:#DDD">
<script>
new QWebChannel(qt.webChannelTransport, function (channel) {
  channel.objects.roomBridge.postMessage("guessed", "Mobile",
      JSON.stringify({ action: "roomClosed", message: "forged" }));
  document.title = "forged";
  setTimeout(function () {
    location.href = "http://localhost:" + location.port + "/room/R-e2e";
  }, 50);
});
</script></body></html>)HTML";

class RoomWindowX11Test : public ::testing::Test, public test::RoomFixture {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so a machine without
        // a usable display reports a skip and not a failure.
        if (auto why = test::x11Unavailable()) GTEST_SKIP() << *why;
        // A fatal failure here also keeps the body from running, so the tests can rely on the
        // hub's port and its pages.
        ASSERT_TRUE(hubStarted);
        hub.setPage(QStringLiteral("/room/R-e2e"), kRoomPage);
        hub.setPage(QStringLiteral("/room/forging"), kForgingPage);
    }

    std::string pageAddress(const QString& host, const QString& path) const {
        return QStringLiteral("http://%1:%2%3?token=%4")
            .arg(host)
            .arg(hub.port())
            .arg(path, QString::fromLatin1(kPageToken))
            .toStdString();
    }
    SXCloudBoardWorkingWindowController& openPage(const std::string& address) {
        // The room ID stays "R-e2e" whichever page is loaded; only the address differs between the
        // tests.
        auto& room = make("R-e2e", address);
        room.center();
        // The window must really be on the screen, because the driver clicks at screen positions
        // and not at widgets.
        room.makeKeyAndOrderFront();
        return room;
    }
    // A point of the page, as a share of its width and height, in screen space.
    Point pagePoint(double x, double y) const {
        QWebEngineView* view = controller->webView();
        // In a view of 800 by 600, the shares 0.25 and 0.5 give the view's point (200, 300); int()
        // drops any fraction. The position is read anew at each call, so a window that has moved
        // is still hit.
        const QPoint global =
            view->mapToGlobal(QPoint(int(view->width() * x), int(view->height() * y)));
        return toScreenSpace(QPointF(global),
                             double(QGuiApplication::primaryScreen()->geometry().height()));
    }
    bool waitTitle(const QString& title) {
        // The null check lets a test start waiting before there is a page. The title is the only
        // signal the page's script gives the test, and it must match exactly.
        return waitUntil([&] { return controller->page() && controller->page()->title() == title; },
                         90, 0.01);
    }
    void saveScreen(test::X11Driver& driver, const QString& name) {
        const QString dir = qEnvironmentVariable("SX_SCREENSHOT_DIR");
        // Unset and empty mean the same here: no picture is taken and the test goes on.
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        // A picture that can't be saved fails the test without ending it, so the checks after it
        // still run.
        EXPECT_TRUE(driver.grabRootWindow().save(dir + QLatin1Char('/') + name));
    }
};

TEST_F(RoomWindowX11Test, ThePagesButtonsReachTheRoomThroughTheBridge) {
    // Created before the window opens, so that the loading of the address falls within the
    // captured lines.
    test::AllLogLines log;
    test::X11Driver driver;
    ASSERT_TRUE(driver.isOpen()) << driver.error();
    // Set before the page is opened, because the address check below expects this preference in
    // the query, turned round: continuing is true, so disableContinuousShapeDrawing is false.
    ASSERT_TRUE(PreferenceController::setContinueInsertingPolygon(true));
    openPage(pageAddress(QStringLiteral("127.0.0.1"), QStringLiteral("/room/R-e2e")));
    ASSERT_TRUE(waitTitle(QStringLiteral("room ready")));
    // The connection ID has to be announced exactly once; a count that went past one would keep
    // this wait from succeeding.
    ASSERT_TRUE(waitUntil([&] { return requests->count("UpdateConnectID") == 1; }, 30));
    EXPECT_TRUE(waitUntil([&] { return !isBusy(controller->webView()); }, 10))
        << "the busy cover stays after the page loaded";
    // The added parameters start with "&" and not "?", since the address already has a query with
    // the token.
    const QString loaded = controller->page()->url().toString();
    EXPECT_TRUE(loaded.contains(QStringLiteral("&disableContinuousShapeDrawing=false&lang=en")))
        << loaded.toStdString();
    // Let the page paint before the picture.
    waitKeepingLoop(0.5);
    saveScreen(driver, QStringLiteral("cloudboard-room.png"));

    // The centre of the left half. A screenshot request must leave the room open, which the
    // visibility check after it confirms before the closing button is tried.
    ASSERT_TRUE(driver.click(pagePoint(0.25, 0.5)));
    ASSERT_TRUE(waitUntil([&] { return shell.count("screenshot") == 1; }, 20));
    EXPECT_TRUE(controller->isVisible());

    ASSERT_TRUE(driver.click(pagePoint(0.75, 0.5)));
    ASSERT_TRUE(waitUntil([&] { return shell.count("didClose") == 1; }, 20));
    // The text comes from the page's own script and must reach the user unchanged, and only once.
    EXPECT_EQ(presenter->shownMessages(), (std::vector<std::string>{"The host closed the room."}));
    EXPECT_EQ(requests->count("Leave"), 1u);
    EXPECT_FALSE(controller->isVisible());
    EXPECT_TRUE(hubSaidGoodbye()) << "leaving the room looked like a lost connection";
    // Checked last, so that it covers loading, both messages and the closing of the room.
    EXPECT_FALSE(log.contains(kPageToken)) << "the page address was logged with its query";
}

TEST_F(RoomWindowX11Test, ForgedMessagesAndOtherHostsGetNowhere) {
    test::AllLogLines log;
    openPage(pageAddress(QStringLiteral("127.0.0.1"), QStringLiteral("/room/forging")));
    // The script sets this title right after it has posted the forged message, so from here on the
    // message is on its way; the move to the other host follows 50 ms later.
    ASSERT_TRUE(waitTitle(QStringLiteral("forged")));
    ASSERT_TRUE(waitUntil([&] { return !browserOpened.empty(); }, 30));
    EXPECT_EQ(browserOpened[0].host(), QStringLiteral("localhost"))
        << "a move to another host opens in the browser";
    EXPECT_TRUE(log.contains("without the page's secret"));
    // The checks below are about things that must not happen, so a message or a move that was
    // wrongly let through gets time to show its effect first.
    waitKeepingLoop(0.3);
    // The forged move aimed at /room/R-e2e, so the path alone tells whether the page stayed where
    // it was.
    EXPECT_EQ(controller->page()->url().path(), QStringLiteral("/room/forging"));
    EXPECT_TRUE(presenter->shown().empty()) << ::testing::PrintToString(presenter->shownMessages());
    EXPECT_EQ(requests->count("Leave"), 0u);
    EXPECT_TRUE(controller->isVisible());
    EXPECT_FALSE(log.contains(kPageToken));
}

TEST_F(RoomWindowX11Test, ARoomAddressOfAnotherHostIsNotLoaded) {
    openPage(pageAddress(QStringLiteral("localhost"), QStringLiteral("/room/R-e2e")));
    ASSERT_TRUE(waitUntil([&] { return !browserOpened.empty(); }, 60));
    EXPECT_EQ(browserOpened[0].host(), QStringLiteral("localhost"));
    // Time for a late request to arrive at the hub, as the loop below can only see those already
    // made.
    waitKeepingLoop(0.3);
    // The hub's own traffic may appear in this list; only paths that begin with /room would mean
    // that the page was fetched.
    for (const QString& request : hub.requests())
        EXPECT_FALSE(request.startsWith(QStringLiteral("/room"))) << request.toStdString();
    EXPECT_TRUE(controller->isVisible()) << "the room stays with its hub";
}

}  // namespace
}  // namespace sx
