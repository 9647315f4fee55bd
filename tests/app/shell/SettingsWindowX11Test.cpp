// The Settings window on the test display, opened through the coordinator
// and driven by synthesized X input: Done keeps what was changed, Cancel
// gives back what was changed since the window opened (a hot key edited in
// the editor included), and a triple click on the logo reaches the server
// dialog. With SX_SCREENSHOT_DIR set, each tab is saved for a person to
// look at.

#include <gtest/gtest.h>

#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/Buttons/SwitchButton.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"
#include "app/shell/SettingsWindowController/SettingsWindowController.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/SettingsDomain.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/X11Driver.h"

namespace sx::test {
namespace {

using P = PreferenceController;
using Control = SettingsWindowController::Control;

// The program's settings window, with a stand-in for the hot-key editor that
// stores Alt+U for the hot key it is opened for, as the real one would after
// the user pressed it.
class Factories final : public CoordinatorWindowFactories {
public:
    std::unique_ptr<CoordinatedWindow> makeWindow(CoordinatedWindowKind kind) override {
        if (kind != CoordinatedWindowKind::Settings)
            return CoordinatorWindowFactories::makeWindow(kind);
        auto window = makeSettingsWindow();
        made = static_cast<SettingsWindowController*>(window.get());
        return window;
    }
    bool openHotKeyEditWindow(int64_t hotkeyDefine, std::function<void()> completion) override {
        edited.push_back(hotkeyDefine);
        if (!P::setHotkeys(P::HotkeyKeys{"⌥", "u"}, static_cast<uint64_t>(hotkeyDefine)))
            return false;
        completion();
        return true;
    }

    SettingsWindowController* made = nullptr;  // owned by the coordinator while it runs
    std::vector<int64_t> edited;
};

class SettingsWindowX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = x11Unavailable()) GTEST_SKIP() << *why;
        ASSERT_TRUE(driver.isOpen()) << driver.error();
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        P::setDefaultPreference();
        SXToolController::sharedInstance().setConnectQ9Board(SXToolController::kQ9BoardConnected);
        AlertController::setPresenterForTesting(alerts);
        MainWindowCoordinator::shareCoordinator().setWindowFactories(factories);
    }
    void TearDown() override {
        MainWindowCoordinator::shareCoordinator().setWindowFactories(nullptr);
        AlertController::setPresenterForTesting(nullptr);
        SXToolController::sharedInstance().setConnectQ9Board(SXToolController::kQ9BoardNotSeen);
        VXSettingsController::setSharedDomainForTesting(nullptr);
    }

    static Point centreOf(const QWidget& widget, const QRect& rect) {
        return toScreenSpace(QPointF(widget.mapToGlobal(rect.center())),
                             Screens::shared().mainScreen().frame.height());
    }
    static Point centreOf(const QWidget& widget) { return centreOf(widget, widget.rect()); }

    // Opens the window through the coordinator and runs `user` inside its
    // modal run, once the window is on screen; false when the run did not
    // end (the user's steps must end it) or the steps failed.
    bool openAndUse(const std::function<void(SettingsWindowController&)>& user) {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            if (!waitUntil(
                    [&] {
                        return factories->made && factories->made->dialog().windowHandle() &&
                               factories->made->dialog().windowHandle()->isExposed();
                    },
                    5)) {
                ADD_FAILURE() << "the settings window did not come up";
                ModalRunner::shared().stopAll();
                return;
            }
            // Exposed is not yet laid out for input on every window manager.
            waitUntil([&] { return factories->made->dialog().isActiveWindow(); }, 2);
            user(*factories->made);
            ran = true;
            // A failed step leaves the window up: end the run all the same.
            if (MainWindowCoordinator::shareCoordinator().settingWindowIsVisible())
                ModalRunner::shared().stopAll();
        });
        MainWindowCoordinator::shareCoordinator().openSettingWindow();
        factories->made = nullptr;
        return ran && !::testing::Test::HasFatalFailure();
    }

    void clickTab(SettingsWindowController& window, int index) {
        QTabBar& bar = *window.tabs().tabBar();
        ASSERT_TRUE(driver.click(centreOf(bar, bar.tabRect(index))));
        ASSERT_TRUE(waitUntil([&] { return window.tabs().currentIndex() == index; }, 5));
    }
    void clickControl(SettingsWindowController& window, Control c) {
        ASSERT_TRUE(driver.click(centreOf(window.control(c))));
    }

    X11Driver driver;
    std::shared_ptr<Factories> factories = std::make_shared<Factories>();
    std::shared_ptr<ScriptedAlertPresenter> alerts = std::make_shared<ScriptedAlertPresenter>();
};

bool on(SettingsWindowController& window, Control c) {
    return static_cast<SwitchButton&>(window.control(c)).isSelected();
}

TEST_F(SettingsWindowX11, DoneKeepsAChangeAndCancelGivesBackWhatChangedSinceOpening) {
    ASSERT_TRUE(P::setPrepareCountdownInVideo(false));
    const auto undoKeys = P::hotkeysForKey(100019);
    ASSERT_NE(undoKeys, (P::HotkeyKeys{"⌥", "u"}));

    // First opening: count-down on, Done.
    ASSERT_TRUE(openAndUse([&](SettingsWindowController& window) {
        // The coordinator centred it on the main screen.
        const Rect visible = Screens::shared().mainScreen().visibleFrame;
        EXPECT_NEAR(window.frame().midX(), visible.midX(), 40);
        EXPECT_NEAR(window.frame().midY(), visible.midY(), 40);
        clickTab(window, 0);
        clickControl(window, Control::CountDownSwitch);
        ASSERT_TRUE(waitUntil([&] { return on(window, Control::CountDownSwitch); }, 5));
        clickControl(window, Control::DoneButton);
        ASSERT_TRUE(waitUntil([&] { return !window.isVisible(); }, 5));
    }));
    EXPECT_TRUE(P::prepareCountdownInVideo());

    // Second opening: count-down off and the undo hot key edited, Cancel.
    ASSERT_TRUE(openAndUse([&](SettingsWindowController& window) {
        ASSERT_TRUE(on(window, Control::CountDownSwitch));
        clickControl(window, Control::CountDownSwitch);
        ASSERT_TRUE(waitUntil([&] { return !on(window, Control::CountDownSwitch); }, 5));
        clickTab(window, 1);
        QTableWidget& table = window.hotkeyTable();
        table.scrollToItem(table.item(11, 0));
        const Point row = centreOf(*table.viewport(), table.visualItemRect(table.item(11, 0)));
        ASSERT_TRUE(driver.click(row));
        ASSERT_TRUE(driver.click(row));
        ASSERT_TRUE(
            waitUntil([&] { return table.item(11, 1)->text() == QStringLiteral("Alt+U"); }, 5));
        EXPECT_EQ(P::hotkeysForKey(100019), (P::HotkeyKeys{"⌥", "u"}));
        clickControl(window, Control::CancelButton);
        ASSERT_TRUE(waitUntil([&] { return !window.isVisible(); }, 5));
    }));
    EXPECT_EQ(factories->edited, std::vector<int64_t>{100019});
    EXPECT_TRUE(P::prepareCountdownInVideo());
    EXPECT_EQ(P::hotkeysForKey(100019), undoKeys);
}

TEST_F(SettingsWindowX11, TripleClickOnTheLogoSwitchesTheServerAndCancelKeepsIt) {
    ASSERT_TRUE(P::setConnectURLLink("https://custom.example.org"));
    alerts->scriptResponse(kAlertSecondButtonReturn);
    ASSERT_TRUE(openAndUse([&](SettingsWindowController& window) {
        clickTab(window, 4);
        for (int i = 0; i < 3; ++i) clickControl(window, Control::Logo);
        ASSERT_TRUE(waitUntil([&] { return alerts->shown().size() == 1; }, 5));
        EXPECT_EQ(alerts->shown()[0].messageText, localized("MLS_CloudBoardLink"));
        clickControl(window, Control::CancelButton);
        ASSERT_TRUE(waitUntil([&] { return !window.isVisible(); }, 5));
    }));
    EXPECT_EQ(P::connectURLLink(), std::string(SettingsWindowViewModel::kProductionServerURL));
}

TEST_F(SettingsWindowX11, EveryTabOnScreen) {
    const char* dir = std::getenv("SX_SCREENSHOT_DIR");
    if (!dir || !*dir) GTEST_SKIP() << "set SX_SCREENSHOT_DIR to write the screenshots";
    const QString folder = QString::fromLocal8Bit(dir);
    QDir().mkpath(folder);
    ASSERT_TRUE(openAndUse([&](SettingsWindowController& window) {
        for (int tab = 0; tab < window.tabs().count(); ++tab) {
            clickTab(window, tab);
            const Rect frame = window.frame();
            // Let the tab paint before the server is read.
            ASSERT_TRUE(waitKeepingLoop(0.2));
            const QImage root = driver.grabRootWindow();
            ASSERT_FALSE(root.isNull());
            const double height = Screens::shared().mainScreen().frame.height();
            const QRect qt(int(frame.minX()), int(height - frame.maxY()), int(frame.width()),
                           int(frame.height()));
            ASSERT_TRUE(
                root.copy(qt).save(folder + QStringLiteral("/settings-tab-%1.png").arg(tab)));
        }
        // The note pen colour's menu of swatches.
        clickTab(window, 2);
        clickControl(window, Control::PenColorButton);
        QMenu& menu = window.penColorMenu();
        ASSERT_TRUE(waitUntil([&] { return menu.isVisible(); }, 5));
        ASSERT_TRUE(waitKeepingLoop(0.2));
        const QImage root = driver.grabRootWindow();
        ASSERT_FALSE(root.isNull());
        const QRect around = menu.frameGeometry().united(
            QRect(window.control(Control::PenColorButton).mapToGlobal(QPoint()),
                  window.control(Control::PenColorButton).size()));
        ASSERT_TRUE(root.copy(around.adjusted(-20, -20, 20, 20))
                        .save(folder + QStringLiteral("/settings-pen-colours.png")));
        menu.hide();
        clickControl(window, Control::CancelButton);
    }));
}

}  // namespace
}  // namespace sx::test
