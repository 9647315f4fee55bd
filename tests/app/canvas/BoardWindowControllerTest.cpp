// Board window controllers offscreen: when clicks pass through, what a drop
// does, and a board following its screen's size.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

#include "app/canvas/ScreenWindowController/ScreenWindowControllerKinds.h"
#include "app/canvas/Undo/UndoImageStore.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/shell/AlertController/AlertController.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/SettingsDomain.h"
#include "platform/windows/OverlayWindow.h"
#include "tests/support/ScriptedAlertPresenter.h"
#include "tests/support/WarningCapture.h"

namespace sx::test {
namespace {

// Runs whole board window controllers inside the test process against a made-up screen and checks
// what they decide and hold. The fixture replaces shared state first (settings, undo folder,
// screen list, alert presenter), and each test then builds its boards as locals, so they are gone
// before TearDown puts that state back. Shapes are made directly through the view model, drops are
// sent as Qt events to the content view, and a change of screen is made by replacing the screen
// list.
ScreenInfo screenOf(double width, double height) {
    ScreenInfo s;
    s.name = "test";
    s.frame = Rect(0, 0, width, height);
    s.visibleFrame = s.frame;
    s.depth = 24;
    s.primary = true;
    return s;
}

class BoardWindowController : public ::testing::Test {
protected:
    // The screen list has to be in place before a test builds a board, since the resize test
    // counts on starting from 1440 by 900. The presenter is replaced so that alerts are recorded
    // for the tests to read.
    void SetUp() override {
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        PreferenceController::setPenSize(3);
        PreferenceController::setPenColor(4);
        PreferenceController::setInsertObjectType(4);
        ASSERT_TRUE(undoFolder.isValid());
        UndoImageStore::shared().setFolder(undoFolder.path().toStdString());
        Screens::shared().setScreensForTesting({screenOf(1440, 900)});
        presenter = std::make_shared<ScriptedAlertPresenter>();
        AlertController::setPresenterForTesting(presenter);
    }
    void TearDown() override {
        // Alerts still open are given up to two seconds to finish while the scripted presenter is
        // in place. The result of the wait is not checked, so running out of time does not fail
        // the test.
        waitUntil([] { return AlertController::sharedController().alerts().empty(); }, 2);
        AlertController::setPresenterForTesting(nullptr);
        Screens::shared().clearScreensForTesting();
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }

    // Goes past the window and its event handling: press, one move straight to the end, release.
    // It leaves the shape tool selected, so a test that needs another tool must choose it after
    // this call.
    void rectangleOn(ScreenWindowController& board, Point from, Point to) {
        PreferenceController::setToolState(tool::kInsertShape);
        auto& vm = board.screenWindowViewModel();
        vm.onMouseDownForPoint(from);
        vm.onMouseDragForPoint(to);
        vm.onMouseUpForPoint(to, 1);
    }

    // A drag that enters the view and is let go there.
    void drop(ScreenWindowView* view, QMimeData* data) {
        // Both events are sent synchronously and only borrow the data, so a caller may keep it on
        // its stack. The drop is sent whatever the view answered to the enter event.
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(view, &enter);
        QDropEvent event(QPointF(100, 100), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &event);
    }

    QTemporaryDir undoFolder;
    std::shared_ptr<ScriptedAlertPresenter> presenter;
};

TEST_F(BoardWindowController, ClicksPassThroughOnlyAnEmptyAnnotationBoardUnderTheCursorTool) {
    SXGeneralScreenWindowController annotation;
    // Each row after the first changes one condition of the passing case: the tool, the board in
    // use, or whether something is drawn. A failing row therefore names the condition that was
    // ignored.
    const struct {
        uint64_t tool;
        uint64_t boardInUse;
        bool drawn;
        bool passes;
    } cases[] = {
        {tool::kCursor, ScreenWindowController::kScreenAnnotation, false, true},
        {tool::kPen, ScreenWindowController::kScreenAnnotation, false, false},
        {tool::kCursor, ScreenWindowController::kWhiteboard, false, false},
        {tool::kCursor, ScreenWindowController::kScreenAnnotation, true, false},
    };
    for (const auto& c : cases) {
        // One board serves all rows, so it is emptied before each of them. Drawing comes before
        // the tool is set because it selects the shape tool itself, which would otherwise replace
        // the row's tool.
        annotation.resetAllData();
        if (c.drawn) rectangleOn(annotation, {100, 100}, {200, 200});
        PreferenceController::setToolState(c.tool);
        PreferenceController::setNowUseBoardType(c.boardInUse);
        // A click on a toolbar tool is what makes a board decide again.
        NotificationCenter::defaultCenter().post("SX_NotificationKey_ClickedToolBarButton",
                                                 int64_t(c.tool));
        EXPECT_EQ(annotation.ignoresMouseEvents(), c.passes)
            << c.tool << " " << c.boardInUse << " " << c.drawn;
    }
}

TEST_F(BoardWindowController, DropsAreRefusedWithAMessage) {
    WhiteboardScreenWindowController board;
    const std::string refusal = localized("MLS_NotSupportControlAction");

    QMimeData file;
    file.setUrls({QUrl::fromLocalFile("/tmp/picture.png")});
    drop(board.window()->contentView(), &file);
    // Waiting for the first alert before the next drop ties each message to its own drop: a file
    // first, then a note payload.
    ASSERT_TRUE(waitUntil([&] { return presenter->shown().size() == 1; }, 5));
    QMimeData note;
    note.setData(ScreenWindowView::kNotePayloadType, QByteArray("payload"));
    drop(board.window()->contentView(), &note);
    ASSERT_TRUE(waitUntil([&] { return presenter->shown().size() == 2; }, 5));
    EXPECT_EQ(presenter->shownMessages(), (std::vector<std::string>{refusal, refusal}));
    EXPECT_FALSE(board.screenWindowViewModel().objectInMap()) << "the board is unchanged";

    SXGeneralScreenWindowController annotation;
    EXPECT_FALSE(annotation.window()->contentView()->acceptDrops())
        << "the annotation board takes no drop at all";
}

TEST_F(BoardWindowController, WithoutCompositingTheAnnotationBoardShowsAStillDesktop) {
    // The still picture is expected only without compositing, so finding a compositing manager
    // stops the test here.
    ASSERT_FALSE(hasCompositingManager()) << "offscreen has no compositing manager";
    SXGeneralScreenWindowController annotation;
    annotation.showWindow();
    EXPECT_FALSE(annotation.window()->frozenDesktop().isNull());
    annotation.close();
    WhiteboardScreenWindowController whiteboard;
    whiteboard.showWindow();
    EXPECT_TRUE(whiteboard.window()->frozenDesktop().isNull()) << "a whiteboard has its own ground";
    whiteboard.close();
}

TEST_F(BoardWindowController, FollowsItsScreensSizeWithEveryPageAndTheHistory) {
    WhiteboardScreenWindowController board;
    rectangleOn(board, {100, 100}, {200, 200});
    auto& vm = board.screenWindowViewModel();
    // The new page goes in behind page 0 and becomes the current one. The second rectangle thus
    // lies in the layers on show, while the first is kept only in the stored models of page 0.
    vm.insertPageAtIndex(0);
    vm.redrawOnCurPage();
    rectangleOn(board, {300, 300}, {400, 400});
    board.showWindow();

    Screens::shared().setScreensForTesting({screenOf(1920, 1080)});
    // Width and height scale on their own, by 1920 / 1440 = 4/3 and 1080 / 900 = 1.2. On the
    // current page 300 becomes 400 across and 360 up; on the stored page 100 becomes about 133.3
    // and 120.
    const Rect shown = vm.commonShapeLayers.at(0)->drawingModel()->coverFrameBetweenPoins();
    EXPECT_NEAR(shown.minX(), 400, 1);
    EXPECT_NEAR(shown.minY(), 360, 1);
    const Rect other = vm.pageScreenWindowDrawingModels.at(0).at(0)->coverFrameBetweenPoins();
    EXPECT_NEAR(other.minX(), 100 * 4.0 / 3, 1);
    EXPECT_NEAR(other.minY(), 120, 1);
    EXPECT_EQ(board.window()->contentView()->width(), 1920);

    // A screen without a visible area leaves the board as it is.
    WarningCapture warnings;
    // Scaling to a size of 0 would collapse all points and no later screen could bring them back,
    // so the board has to keep its 400 and only warn.
    Screens::shared().setScreensForTesting({screenOf(0, 0)});
    EXPECT_NEAR(vm.commonShapeLayers.at(0)->drawingModel()->coverFrameBetweenPoins().minX(), 400,
                1);
    EXPECT_TRUE(warnings.contains("no screen"));
    board.close();
}

}  // namespace
}  // namespace sx::test
