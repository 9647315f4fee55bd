// The status item on a desktop with a tray: a tray (trayer) runs on the test
// display, the program's item docks in it, and a right click on the item
// opens its menu. Without a tray the program has a menu and no item.

#include <gtest/gtest.h>

#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <string>

#include "app/foundation/PreferenceController.h"
#include "app/shell/AppDelegate/AppDelegate.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "tests/app/shell/TablesTestSupport.h"
#include "tests/support/X11Driver.h"

namespace sx {
namespace {

class NoToolbar final : public AppToolbarWindow {
public:
    void terminateProgram() override {}
    void terminateProgramThenInstall(std::function<void()>) override {}
    void handleResolutionChanged() override {}
    void miniaturizeCurrentWindow() override {}
    void exitPostItNoteMode() override {}
    void bringToFront() override {}
};

class StatusItem : public test::ToolbarSettings {
protected:
    void SetUp() override {
        if (auto why = test::x11Unavailable()) GTEST_SKIP() << *why;
        test::ToolbarSettings::SetUp();
        ASSERT_TRUE(PreferenceController::setAutoUpdate(false));
    }
    void TearDown() override {
        delegate.reset();
        if (tray && tray->state() != QProcess::NotRunning) {
            tray->terminate();
            if (!tray->waitForFinished(5000)) tray->kill();
        }
        test::ToolbarSettings::TearDown();
    }

    NoToolbar toolbar;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<QProcess> tray;
};

TEST_F(StatusItem, WithoutATrayThereIsAMenuAndNoItem) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    delegate = std::make_unique<AppDelegate>(toolbar);
    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(delegate->statusItem(), nullptr);
    ASSERT_NE(delegate->statusItemMenu(), nullptr);
    EXPECT_EQ(delegate->statusItemMenu()->actions().size(), 4) << "two pages, a line, quit";
}

TEST_F(StatusItem, DocksInTheTrayAndOpensItsMenuOnARightClick) {
    const QString trayer = QStandardPaths::findExecutable("trayer");
    ASSERT_FALSE(trayer.isEmpty()) << "scripts/install-deps installs trayer for this test";
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable())
        << "the test display has no tray of its own";
    tray = std::make_unique<QProcess>();
    tray->setProcessChannelMode(QProcess::ForwardedChannels);
    tray->start(trayer, {"--edge", "top", "--align", "left", "--widthtype", "pixel", "--width",
                         "120", "--height", "32", "--expand", "false"});
    ASSERT_TRUE(tray->waitForStarted(5000));
    ASSERT_TRUE(waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10))
        << "the tray never claimed the display";

    delegate = std::make_unique<AppDelegate>(toolbar);
    delegate->applicationDidFinishLaunching();
    QSystemTrayIcon* item = delegate->statusItem();
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isVisible());
    // Docked: the tray gives the item a place of its own, and may move it
    // while it lays its items out; the place counts once it holds still.
    QRect place;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QRect before = item->geometry();
            waitKeepingLoop(0.2);
            place = item->geometry();
            return place.isValid() && !place.isEmpty() && place == before;
        },
        10))
        << "the item did not dock";

    test::X11Driver driver;
    ASSERT_TRUE(driver.isOpen()) << driver.error();
    const double primaryHeight = Screens::shared().mainScreen().frame.height();
    const Point centre = toScreenSpace(QPointF(place.center()), primaryHeight);
    ASSERT_TRUE(driver.click(centre, 3));
    EXPECT_TRUE(waitUntil([&] { return delegate->statusItemMenu()->isVisible(); }, 10))
        << "a right click on the item at " << centre.x << ", " << centre.y
        << " did not open its menu";
    delegate->statusItemMenu()->hide();
}

}  // namespace
}  // namespace sx
