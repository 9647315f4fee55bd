// The recording settings bar end to end on the test display, through the
// program's coordinator and window factories, driven only by synthesized
// pointer input: the toolbar's record button opens it centred on the screen;
// its menus pop up under their buttons and an entry clicked in them is
// stored; a fixed size puts the region window centred on the screen; Start
// reaches the bar's delegate. With SX_SCREENSHOT_DIR set, the bar is saved
// as the screen shows it, plain and with a button under the pointer.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/canvas/ScreenWindowController/ScreenWindowControllerKinds.h"
#include "app/canvas/Undo/UndoImageStore.h"
#include "app/capture/VXCameraView/VXCameraView.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/Buttons/SXToolBarButton.h"
#include "app/shell/MainToolbarViewController/MainToolbarButton.h"
#include "app/shell/MainToolbarViewController/MainToolbarCommands.h"
#include "app/shell/MainToolbarViewController/MainToolbarViewController.h"
#include "app/shell/MainToolbarWindowController/MainToolbarWindowController.h"
#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"
#include "app/shell/ProgramWindowFactories/ProgramWindowFactories.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/SettingsDomain.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/X11Driver.h"

namespace sx::test {
namespace {

constexpr double kWait = 10;
constexpr uint64_t kRecordButtonTag = 17;
constexpr uint64_t kScreenAnnotationButtonTag = 31;
const QColor kPlate("#272727");
const QColor kOutline("#FF7B7B");

bool near(const QColor& a, const QColor& b, int tolerance = 24) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

double primaryHeight() {
    return Screens::shared().mainScreen().frame.height();
}

Point screenCentreOf(const QWidget* widget) {
    return toScreenSpace(QPointF(widget->mapToGlobal(widget->rect().center())), primaryHeight());
}

// Clicks an entry of the next popup menu, found by its title, with the
// pointer. A popup runs its own loop, so the watch runs from a timer inside
// it; the menu is given a few turns on the screen before the click.
class MenuClicker {
public:
    explicit MenuClicker(X11Driver& driver) : driver_(driver) {
        timer_.setInterval(40);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    void arm(const std::string& title) {
        title_ = title;
        clicked_ = false;
        shownTicks_ = 0;
        error_.clear();
        timer_.start();
    }
    bool clicked() const { return clicked_; }
    const std::string& error() const { return error_; }

private:
    void tick() {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->windowHandle() || !menu->windowHandle()->isExposed()) return;
        if (++shownTicks_ < 3) return;
        timer_.stop();
        for (QAction* action : menu->actions()) {
            if (action->text().toStdString() != title_) continue;
            const QRect entry = menu->actionGeometry(action);
            const Point at =
                toScreenSpace(QPointF(menu->mapToGlobal(entry.center())), primaryHeight());
            clicked_ = driver_.click(at);
            if (!clicked_) error_ = "the click did not reach the display";
            return;
        }
        error_ = "no entry \"" + title_ + "\"";
        menu->close();
    }

    X11Driver& driver_;
    QTimer timer_;
    std::string title_;
    bool clicked_ = false;
    int shownTicks_ = 0;
    std::string error_;
};

class RecordingDelegate final : public SXVideoRecordSettingsWindowControllerDelegate {
public:
    void videoRecordSettingWindowControllerDidVideoRecord() override { ++started; }
    void videoRecordSettingWindowControllerDidCloseWindow() override {
        ++closed;
        MainWindowCoordinator::shareCoordinator().clearVideoRecordSettingWindow();
    }
    int started = 0;
    int closed = 0;
};

class SettingsBarX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = x11Unavailable()) GTEST_SKIP() << *why;
        ASSERT_TRUE(driver.isOpen()) << driver.error();
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        PreferenceController::setDefaultPreference();
        // The post-it guide would wait for a person at start-up.
        ASSERT_TRUE(PreferenceController::setDisplayPostItNoteGuide(false));
        AlertController::setPresenterForTesting(alerts);
        // The bar opens the webcam by itself: a generated camera stands in.
        VXCameraView::setCameraDevices(
            std::make_shared<ListedCameraDevices>(std::vector<CameraDevice>{
                {"Pattern Camera", "lavfi", "color=c=0x20C040:size=320x240:rate=30,realtime"}}));
        coordinator().setWindowFactories(std::make_shared<ProgramWindowFactories>());
        screen = Screens::shared().deepestScreen().frame;
    }
    void TearDown() override {
        coordinator().closeVideoRecordRelatedWindow();
        coordinator().closeCameraWindow();
        coordinator().setMainToolbarWindowController(nullptr);
        commands.reset();
        toolbar.reset();
        SXTempWhiteboardScreenWindowController::releaseSharedWindowController();
        coordinator().setWindowFactories(nullptr);
        VXCameraView::setCameraDevices(nullptr);
        AlertController::setPresenterForTesting(nullptr);
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }

    static MainWindowCoordinator& coordinator() {
        return MainWindowCoordinator::shareCoordinator();
    }

    // The bar's button by its title, or by the start of its tooltip.
    static QAbstractButton* barButton(const std::string& title, bool byToolTip = false) {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible()) continue;
            for (auto* button : top->findChildren<QAbstractButton*>()) {
                const QString text = byToolTip ? button->toolTip() : button->text();
                if (button->isVisible() && text.startsWith(QString::fromStdString(title)))
                    return button;
            }
        }
        return nullptr;
    }

    bool barShown() {
        if (!coordinator().videoRecordSettingWindowIsOpen()) return false;
        const Rect f = coordinator().videoRecordSettingWindowFrame();
        if (f.width() <= 0) return false;
        return near(X11Driver::colorAt(driver.grabRootWindow(), {f.midX(), f.maxY() - 3}), kPlate,
                    8);
    }

    // Clicks the bar's menu button and then the entry of its menu.
    void choose(const std::string& button, const std::string& entry) {
        SCOPED_TRACE(button + " > " + entry);
        QAbstractButton* b = barButton(button);
        ASSERT_NE(b, nullptr);
        clicker.arm(entry);
        ASSERT_TRUE(driver.click(screenCentreOf(b)));
        ASSERT_TRUE(waitUntil(
            [&] {
                return (clicker.clicked() || !clicker.error().empty()) &&
                       !QApplication::activePopupWidget();
            },
            kWait))
            << "the menu did not come, or did not go";
        ASSERT_TRUE(clicker.error().empty()) << clicker.error();
    }

    void saveBar(const char* name) {
        const char* dir = std::getenv("SX_SCREENSHOT_DIR");
        if (!dir || !*dir) return;
        QDir().mkpath(QString::fromLocal8Bit(dir));
        const Rect f = coordinator().videoRecordSettingWindowFrame();
        const QImage root = driver.grabRootWindow();
        ASSERT_FALSE(root.isNull());
        const QRect qt = toQtSpace(f, primaryHeight()).adjusted(-12, -12, 12, 12);
        EXPECT_TRUE(root.copy(qt).save(QString::fromLocal8Bit(dir) + "/" + name));
    }

    X11Driver driver;
    MenuClicker clicker{driver};
    std::shared_ptr<ScriptedAlertPresenter> alerts = std::make_shared<ScriptedAlertPresenter>();
    Rect screen;
    QTemporaryDir undoFolder;
    std::unique_ptr<MainToolbarWindowController> toolbar;
    std::unique_ptr<MainToolbarCommands> commands;
};

TEST_F(SettingsBarX11, TheToolbarsRecordButtonOpensTheBarCentred) {
    ASSERT_TRUE(undoFolder.isValid());
    UndoImageStore::shared().setFolder(undoFolder.path().toStdString());
    ASSERT_TRUE(PreferenceController::setPenColor(4));
    ASSERT_TRUE(SXToolController::setVideoRecordSize(2));
    toolbar = std::make_unique<MainToolbarWindowController>();
    toolbar->setUsbProbeForTesting([](uint16_t, uint16_t) { return false; });
    commands = std::make_unique<MainToolbarCommands>(*toolbar->toolBarViewController());
    commands->setFeatureSender([](unsigned) {});
    toolbar->windowDidLoad();
    coordinator().setMainToolbarWindowController(toolbar.get());
    MainToolbarViewController* view = toolbar->toolBarViewController();
    ASSERT_TRUE(waitUntil([&] { return view->centerContentView() != nullptr; }, kWait));
    // The bar rebuilds its buttons when its kind changes: each is looked up
    // again once it has stayed on the screen for a moment.
    auto clickButton = [&](uint64_t tag) {
        QPointer<MainToolbarButton> button;
        const bool shown = waitUntil(
            [&] {
                button = view->buttonForTag(tag);
                return button && button->isVisible();
            },
            kWait);
        waitKeepingLoop(0.3);
        button = view->buttonForTag(tag);
        return shown && button && driver.click(screenCentreOf(button));
    };
    // The record button is on the screen-annotation bar, not the main one.
    ASSERT_TRUE(clickButton(kScreenAnnotationButtonTag));
    ASSERT_TRUE(clickButton(kRecordButtonTag)) << "no record button on the annotation bar";
    ASSERT_TRUE(waitUntil([&] { return barShown(); }, kWait)) << "no bar on the screen";
    const Rect bar = coordinator().videoRecordSettingWindowFrame();
    EXPECT_NEAR(bar.midX(), screen.midX(), 1);
    EXPECT_NEAR(bar.midY(), screen.midY(), 1);
    // Its buttons carry their images: light strokes on the plate above
    // each title.
    QAbstractButton* region = barButton(localized("MLS_Region"));
    ASSERT_NE(region, nullptr);
    EXPECT_FALSE(static_cast<SXToolBarButton*>(region)->image().isNull());
    saveBar("recording-settings-bar-x11.png");
}

TEST_F(SettingsBarX11, MenuChoicesAreStoredAFixedSizeIsCentredAndStartIsHeard) {
    ASSERT_TRUE(SXToolController::setVideoRecordSize(2));
    ASSERT_TRUE(SXToolController::setMovieMouse(0));
    ASSERT_TRUE(PreferenceController::setRecordAudioChoice(1));
    RecordingDelegate delegate;
    coordinator().openVideoRecordSettingWindowWithDelegate(&delegate);
    ASSERT_TRUE(waitUntil([&] { return barShown(); }, kWait)) << "no bar on the screen";
    // The webcam opens by itself half a second later; let it settle first.
    ASSERT_TRUE(waitUntil([&] { return coordinator().cameraIsRunning(); }, kWait));
    waitKeepingLoop(0.3);

    choose(localized("MLS_Cursor"), localized("MLS_MouseNone"));
    EXPECT_EQ(SXToolController::movieMouse(), 2u);
    EXPECT_EQ(static_cast<SXToolBarButton*>(barButton(localized("MLS_Cursor")))->imageName(),
              "ic_rec_NoCusor-item");

    choose(localized("MLS_AudioSetting"), localized("MLS_AudioNone"));
    EXPECT_EQ(PreferenceController::recordAudioChoice(), 3u);
    EXPECT_EQ(static_cast<SXToolBarButton*>(barButton(localized("MLS_AudioSetting")))->imageName(),
              "ic_rec_voice-MuteItem");
    // A fixed size: the region window centred on the screen, outlined there.
    choose(localized("MLS_Region"), "1280x720 (HD)");
    EXPECT_EQ(SXToolController::videoRecordSize(), 5u);
    const Rect want{screen.minX() + (screen.width() - 1280) / 2,
                    screen.minY() + (screen.height() - 720) / 2, 1280, 720};
    ASSERT_TRUE(
        waitUntil([&] { return coordinator().videoRecordRectangleValidFrame() == want; }, kWait))
        << toString(coordinator().videoRecordRectangleValidFrame());
    EXPECT_TRUE(waitUntil(
        [&] {
            const QImage root = driver.grabRootWindow();
            return near(X11Driver::colorAt(root, {want.maxX() + 2, want.midY() + 100}), kOutline,
                        40);
        },
        kWait))
        << "no outline along the region's right edge";

    saveBar("recording-settings-bar-choices.png");

    // Hovering lights a menu button: its plate and its image.
    QAbstractButton* region = barButton(localized("MLS_Region"));
    ASSERT_TRUE(driver.movePointer(screenCentreOf(region)));
    ASSERT_TRUE(waitUntil([&] { return region->underMouse(); }, kWait));
    waitKeepingLoop(0.2);
    saveBar("recording-settings-bar-hover.png");

    QAbstractButton* start = barButton(localized("MLS_StartRecord"), true);
    ASSERT_NE(start, nullptr);
    ASSERT_TRUE(driver.click(screenCentreOf(start)));
    ASSERT_TRUE(waitUntil([&] { return delegate.started == 1; }, kWait)) << "Start was not heard";
    EXPECT_TRUE(alerts->shown().empty());

    ASSERT_TRUE(driver.click(screenCentreOf(barButton(localized("MLS_Close"), true))));
    ASSERT_TRUE(waitUntil([&] { return delegate.closed == 1; }, kWait));
    EXPECT_FALSE(coordinator().videoRecordSettingWindowIsOpen());
    EXPECT_FALSE(coordinator().cameraIsRunning());
}

}  // namespace
}  // namespace sx::test
