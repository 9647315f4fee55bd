// Notes on the test display: laid out in columns beside the toolbar's
// frame, and the preview of one, as the screen shows them.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>

#include <cmath>
#include <filesystem>

#include "app/canvas/SXImageCacheController/SXImageCacheController.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/notes/SXDragItemService/SXCoverImageWindowController.h"
#include "app/notes/SXDragItemService/SXDragItemService.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/SettingsDomain.h"
#include "platform/windows/OverlayWindow.h"
#include "tests/support/TestSupport.h"
#include "tests/support/X11Driver.h"

namespace sx {
namespace {

// In this process on the test display: notes of several kinds laid out in
// columns beside a toolbar's frame, and the preview of one, as the screen
// shows them.
TEST(NoteServiceLayoutX11, NotesInColumnsBesideTheToolbarAndAPreview) {
    if (auto why = test::x11Unavailable()) GTEST_SKIP() << *why;
    test::X11Driver driver;
    ASSERT_TRUE(driver.isOpen()) << driver.error();
    test::TempDir dir;
    VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    PreferenceController::setDefaultPreference();
    SXImageCacheController::resetSharedForTesting(dir / "cache");
    auto& service = SXDragItemService::sharedService();
    SXDragItemService::Hooks hooks;
    hooks.workingFolder = [&dir] { return dir / "ScribbixDocuments"; };
    service.setHooks(hooks);
    const Rect screen = Screens::shared().deepestScreen().visibleFrame;
    // A toolbar against the right edge, at the top.
    const Rect toolbar(screen.maxX() - 500, screen.maxY() - 80, 480, 60);
    service.setTargetToolbarFrame(toolbar);
    const QColor colours[] = {Qt::yellow, Qt::cyan, Qt::green, Qt::magenta,
                              Qt::red,    Qt::blue, Qt::gray};
    for (int i = 0; i < 7; ++i) {
        QImage cover(i == 2 ? 150 : 300, i == 2 ? 300 : 200, QImage::Format_ARGB32);
        cover.fill(colours[i]);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        cover.save(&buffer, "PNG");
        ASSERT_NE(
            service.addWindowWithImageData(Bytes(png.begin(), png.end()), {}, {}, "Note", {},
                                           kPostItNoteTypePostIt, screen.width(), screen.height()),
            nullptr);
    }
    auto* first = service.dragItemWindowControllerByIndex(0);
    ASSERT_TRUE(waitUntil(
        [&] {
            return std::abs(first->frame().maxX() - (toolbar.minX() - 20)) < 1 &&
                   first->isVisible();
        },
        10));
    // Every note right of the screen's left edge and on the screen, none
    // over another.
    for (const auto& c : service.windowControllers()) {
        const Rect f = c->frame();
        EXPECT_GE(f.minX(), screen.minX());
        EXPECT_LE(f.maxX(), toolbar.minX());
        for (const auto& other : service.windowControllers()) {
            if (other == c) continue;
            EXPECT_FALSE(f.intersects(other->frame()));
        }
    }
    waitKeepingLoop(0.5);
    const char* shots = std::getenv("SX_SCREENSHOT_DIR");
    if (shots) {
        QDir().mkpath(shots);
        driver.grabRootWindow().save(QDir(shots).filePath("notes-x11-columns.png"));
    }
    auto* portrait = service.dragItemWindowControllerByIndex(2);
    service.dragItemWindowControllerDidEnter(*portrait);
    auto& preview = SXCoverImageWindowController::sharedWindowController();
    ASSERT_TRUE(waitUntil([&] { return preview.isVisible(); }, 5));
    waitKeepingLoop(0.5);
    const Rect shown = windowFrameInScreenSpace(preview.window());
    EXPECT_EQ(shown.size, (Size{250, 500}));
    if (shots) driver.grabRootWindow().save(QDir(shots).filePath("notes-x11-preview.png"));
    service.dragItemWindowControllerDidOut(*portrait);
    EXPECT_FALSE(preview.isVisible());
    for (const auto& c : service.windowControllers()) ASSERT_TRUE(c->storage().waitUntilIdle(20));
    service.removeAllWindows();
    service.setHooks({});
}

}  // namespace
}  // namespace sx
