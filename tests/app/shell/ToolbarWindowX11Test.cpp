// The toolbar's window on the test display (Xvfb with a compositing
// manager): dragged by its background with synthesized pointer input, it
// snaps to the screen's edges and records its default origin; its rounded
// ends show what lies beneath, never a dark square.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include <memory>

#include "app/canvas/ScreenWindowController/ScreenWindowControllerKinds.h"
#include "app/canvas/Undo/UndoImageStore.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/shell/MainToolbarViewController/MainToolbarButton.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "app/shell/MainToolbarWindowController/MainToolbarWindowController.h"
#include "app/shell/Q9HardwareService/Q9HardwareService.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/SettingsDomain.h"
#include "platform/windows/OverlayWindow.h"
#include "tests/support/FakeUsbBoard.h"
#include "tests/support/X11Driver.h"

namespace sx::test {
namespace {

// A desktop colour that neither the bar nor a dark square could pass for.
const QColor kBackdrop("#5B8DD9");

bool nearBackdrop(const QColor& c) {
    return std::abs(c.red() - kBackdrop.red()) < 24 &&
           std::abs(c.green() - kBackdrop.green()) < 24 &&
           std::abs(c.blue() - kBackdrop.blue()) < 24;
}

class ToolbarWindowX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = x11Unavailable()) GTEST_SKIP() << *why;
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        // A pen colour, as every launch has, for the colour buttons.
        ASSERT_TRUE(PreferenceController::setPenColor(4));
        ASSERT_TRUE(PreferenceController::setPenSize(3));
        ASSERT_TRUE(undoFolder.isValid());
        UndoImageStore::shared().setFolder(undoFolder.path().toStdString());
        ASSERT_TRUE(driver.isOpen()) << driver.error();
        screen = Screens::shared().deepestScreen().frame;
        ASSERT_GT(screen.width(), 0);

        // A coloured desktop, so that anything else around the bar shows.
        backdrop = std::make_unique<QWidget>();
        backdrop->setWindowFlags(Qt::FramelessWindowHint);
        backdrop->setAutoFillBackground(true);
        QPalette palette = backdrop->palette();
        palette.setColor(QPalette::Window, kBackdrop);
        backdrop->setPalette(palette);
        setWindowFrameInScreenSpace(backdrop.get(), screen);
        ASSERT_TRUE(showAndWaitExposed(backdrop.get()));

        controller = std::make_unique<MainToolbarWindowController>();
        controller->setUsbProbeForTesting([](uint16_t, uint16_t) { return false; });
        controller->windowDidLoad();
        QWidget* window = controller->window();
        ASSERT_TRUE(waitUntil(
            [&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 5));
        // The deferred step rebuilds the bar; it must be over before a drag.
        ASSERT_TRUE(waitUntil([&] { return bar()->centerContentView() != nullptr; }, 5));
        waitKeepingLoop(0.2);
    }
    void TearDown() override {
        controller.reset();
        backdrop.reset();
        SXTempWhiteboardScreenWindowController::releaseSharedWindowController();
        Screens::shared().clearScreensForTesting();
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }

    MainToolbarViewController* bar() const { return controller->toolBarViewController(); }
    Rect frame() const { return controller->windowFrame(); }
    // The middle of the top cap: background, no button.
    Point grip() const { return {frame().midX(), frame().maxY() - 14}; }

    // A drag at a hand's pace, each move reaching the program before the next.
    bool handDrag(Point from, Point to, int steps = 25) {
        if (!driver.movePointer(from) || !driver.pressButton(1)) return false;
        waitKeepingLoop(0.03);
        for (int i = 1; i <= steps; ++i) {
            const double t = double(i) / steps;
            if (!driver.movePointer({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t})) {
                return false;
            }
            waitKeepingLoop(0.01);
        }
        if (!driver.releaseButton(1)) return false;
        waitKeepingLoop(0.1);
        return true;
    }

    void keepScreenshot(const QImage& image, const QString& name) {
        const QString dir = qEnvironmentVariable("SX_SCREENSHOT_DIR");
        if (dir.isEmpty() || image.isNull()) return;
        QDir().mkpath(dir);
        image.save(dir + "/" + name + ".png");
    }

    QTemporaryDir undoFolder;
    X11Driver driver;
    Rect screen;
    std::unique_ptr<QWidget> backdrop;
    std::unique_ptr<MainToolbarWindowController> controller;
};

TEST_F(ToolbarWindowX11, StartsAgainstTheRightEdge) {
    EXPECT_EQ(frame().maxX(), screen.maxX());
    EXPECT_EQ(frame().width(), 58);
    // Placed 642 high and centred; the main bar then keeps that bottom edge.
    EXPECT_EQ(frame().minY(), screen.midY() - 642 / 2);
    EXPECT_EQ(bar()->lastDefaultWindowOrigin(), frame().origin);
}

TEST_F(ToolbarWindowX11, ADragOfTheBackgroundMovesTheBarAndTheReleaseSnapsIt) {
    const double w = 58;
    struct Case {
        const char* what;
        // Where the bar's origin is dragged to, before the snap.
        Point dropped;
        Point want;
    };
    const Case cases[] = {
        {"far from every edge stays", {700, 200}, {700, 200}},
        {"near the left side tucks 7 beyond it",
         {screen.minX() + 5, 200},
         {screen.minX() - 7, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Rect before = frame();
        const Point from = grip();
        const Point to{from.x + c.dropped.x - before.minX(), from.y + c.dropped.y - before.minY()};
        ASSERT_TRUE(handDrag(from, to));
        EXPECT_TRUE(waitUntil([&] { return frame().origin == c.want; }, 3))
            << "at " << frame().minX() << ", " << frame().minY();
        EXPECT_EQ(bar()->lastDefaultWindowOrigin(), frame().origin)
            << "the main bar records where it was moved to";
    }

    // Near the top: 12 points below it.
    const Rect before = frame();
    const Point from = grip();
    const double topY = screen.maxY() - 5 - before.height();
    ASSERT_TRUE(handDrag(from, {from.x + 600 - before.minX(), from.y + topY - before.minY()}));
    EXPECT_TRUE(waitUntil([&] { return frame().maxY() == screen.maxY() - 12; }, 3))
        << "top at " << frame().maxY();
    EXPECT_EQ(frame().minX(), 600);
    EXPECT_EQ(bar()->lastDefaultWindowOrigin(), frame().origin);
    (void)w;
}

TEST_F(ToolbarWindowX11, ABarLetGoPastTheRightEdgeStaysOnTheScreen) {
    // The deepest screen ends left of the display's edge, so that the
    // pointer can be let go beyond it.
    ScreenInfo narrow = Screens::shared().deepestScreen();
    narrow.frame = Rect(screen.minX(), screen.minY(), 1600, screen.height());
    narrow.visibleFrame = narrow.frame;
    Screens::shared().setScreensForTesting({narrow});
    const Point from = grip();
    ASSERT_TRUE(handDrag(from, {1700, 500}));
    EXPECT_TRUE(waitUntil([&] { return frame().maxX() == 1600; }, 3))
        << "right edge at " << frame().maxX();
    EXPECT_EQ(bar()->lastDefaultWindowOrigin(), frame().origin);
}

TEST_F(ToolbarWindowX11, AClickOnAButtonDoesNotMoveTheBar) {
    const Rect before = frame();
    const QWidget* first = bar()->toolBarButtons().front();
    const QRect g(first->mapToGlobal(QPoint(0, 0)), first->size());
    const Point onButton =
        toScreenSpace(QPointF(g.center()), Screens::shared().mainScreen().frame.height());
    ASSERT_TRUE(handDrag(onButton, {onButton.x - 300, onButton.y}));
    waitKeepingLoop(0.2);
    EXPECT_EQ(frame().origin, before.origin);
}

// Every bar over the light desktop: its rounded ends show the desktop in the
// corners, not a dark square. The pictures go to SX_SCREENSHOT_DIR.
TEST_F(ToolbarWindowX11, TheRoundedEndsShowTheDesktopInEveryType) {
    // Translucency with a compositing manager, the window's shape without.
    SCOPED_TRACE(hasCompositingManager() ? "composited" : "not composited");
    const struct {
        uint64_t type;
        const char* name;
    } types[] = {
        {ToolbarTypeCollapsed, "collapsed"},
        {ToolbarTypeScreenshotMinibar, "screenshot-minibar"},
        {ToolbarTypePostItNotesMinibar, "notes-minibar"},
        {ToolbarTypeMain, "main"},
        {ToolbarTypeScreenAnnotation, "screen-annotation"},
        {ToolbarTypeBoard, "board"},
        {ToolbarTypeTemporaryWhiteBoard, "temporary-whiteboard"},
    };
    for (const auto& t : types) {
        SCOPED_TRACE(t.name);
        if (t.type == ToolbarTypeCollapsed) {
            // As the collapse command does it: the main bar's hide button
            // becomes the show button, alone in a window 96 high.
            bar()->updateToolBarWithType(ToolbarTypeMain);
            bar()->buttonForTag(ToolbarButtonTagHideToolbar)->setTag(ToolbarButtonTagShowToolbar);
            bar()->setToolBarType(ToolbarTypeCollapsed);
            setWindowFrameInScreenSpace(controller->window(), Rect(800, 100, 58, 96));
            bar()->layoutSubviews();
        } else {
            bar()->updateToolBarWithType(t.type);
        }
        // Away from the edges, so the whole bar is on the screen.
        controller->setWindowFrameOrigin({800, 100});
        waitKeepingLoop(0.3);
        const Rect f = frame();
        QImage root;
        // The bar's frame has settled once the screen shows its bottom end.
        EXPECT_TRUE(waitUntil(
            [&] {
                root = driver.grabRootWindow();
                return !root.isNull() &&
                       !nearBackdrop(X11Driver::colorAt(root, {f.midX(), f.minY() + 15}));
            },
            5))
            << "the bar's bottom end is drawn";
        const QRect shot =
            toQtSpace(Rect(f.minX() - 10, f.minY() - 10, f.width() + 20, f.height() + 20),
                      Screens::shared().mainScreen().frame.height());
        keepScreenshot(root.copy(shot), QString("toolbar-") + t.name);
        // The corners of the window lie outside the rounded ends.
        for (Point corner :
             {Point{f.minX() + 1, f.minY() + 1}, Point{f.maxX() - 2, f.minY() + 1},
              Point{f.minX() + 1, f.maxY() - 2}, Point{f.maxX() - 2, f.maxY() - 2}}) {
            const QColor c = X11Driver::colorAt(root, corner);
            EXPECT_TRUE(nearBackdrop(c))
                << "corner " << corner.x << ", " << corner.y << " is " << c.name().toStdString();
        }
    }
}

TEST_F(ToolbarWindowX11, AWritingBoardAttachedAtStartUpIsTakenAndTheBarStaysCentred) {
    controller.reset();
    SXToolController::sharedInstance().setConnectQ9Board(SXToolController::kQ9BoardNotSeen);
    auto backend = std::make_unique<FakeUsbBoard>();
    FakeUsbBoard& board = *backend;
    board.attach(0x0105);
    Q9HardwareService service({std::move(backend)});
    controller = std::make_unique<MainToolbarWindowController>();
    controller->setUsbProbeForTesting([](uint16_t, uint16_t) { return true; });
    controller->setQ9ServiceForTesting(&service);
    controller->windowDidLoad();
    ASSERT_TRUE(waitUntil([&] { return board.isClaimed(0x0105); }, 5)) << "the deferred step ran";
    ASSERT_TRUE(waitUntil([&] { return bar()->centerContentView() != nullptr; }, 5));
    EXPECT_EQ(SXToolController::sharedInstance().connectQ9Board(),
              SXToolController::kQ9BoardConnected);
    EXPECT_EQ(controller->curToolbarType(), ToolbarTypeMain);
    // Placed again with the board known: the bar's own height, centred.
    const Rect f = frame();
    EXPECT_EQ(f.maxX(), screen.maxX());
    EXPECT_NEAR(f.midY(), screen.midY(), 1);

    QImage root;
    EXPECT_TRUE(waitUntil(
        [&] {
            root = driver.grabRootWindow();
            return !root.isNull() &&
                   !nearBackdrop(X11Driver::colorAt(root, {f.midX(), f.minY() + 15}));
        },
        5))
        << "the bar is drawn";
    keepScreenshot(root, "toolbar-writing-board-taken");
    controller.reset();
    SXToolController::sharedInstance().setConnectQ9Board(SXToolController::kQ9BoardNotSeen);
}

}  // namespace
}  // namespace sx::test
