// Notes end to end on the test display, with synthesized X input:
// - the real program: the whiteboard is opened from the toolbar, written on
//   with the pen and left for the main bar, which minimises it into a note;
//   the note window shows beside the toolbar under its display title and
//   its archive lands in the working folder. Exit, start again on the same
//   folders: the note window is back and its archive still holds the
//   strokes, stored once.
// - in this process: a note window of the real note service is pressed on
//   its thumbnail and dragged onto a whiteboard, which places its picture
//   (a note without strokes) or its ink (a note with strokes).

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimer>

#include <X11/keysym.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/canvas/DrawingObjectType.h"
#include "app/canvas/SXImageCacheController/SXImageCacheController.h"
#include "app/canvas/ScreenWindowController/ScreenWindowControllerKinds.h"
#include "app/canvas/ScreenWindowDrawingModel.h"
#include "app/canvas/StrokeModel.h"
#include "app/canvas/Undo/UndoImageStore.h"
#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/notes/SXDragItemService/SXDragItemService.h"
#include "app/notes/SXDragItemWindowController/SXDragItemWindowController.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/SettingsDomain.h"
#include "platform/windows/OverlayWindow.h"
#include "tests/support/ScribbixProgramTest.h"

namespace sx {
namespace {

namespace fs = std::filesystem;

// The handwriting objects of a board note and how many stroke points they
// hold in all.
size_t handwritingPoints(const SXDragItemWindowModel& record, size_t* objects) {
    size_t points = 0;
    *objects = 0;
    for (const auto& object : record.drawingModels) {
        if (!object || object->drawingObjectType != DrawingObjectType::Handwriting) continue;
        ++*objects;
        for (const auto& stroke : object->strokeModels) points += stroke->strokePoints.size();
    }
    return points;
}

class NoteProgramX11 : public test::ScribbixProgramTest {};

TEST_F(NoteProgramX11, AMinimisedWhiteboardIsANoteThatComesBackWithItsStrokesAfterARestart) {
    ASSERT_TRUE(program->start());
    auto bar = program->openWhiteboard();
    ASSERT_TRUE(bar);
    ASSERT_TRUE(program->clickButton(ToolbarTypeBoard, ToolbarButtonTagPen, *bar));
    waitKeepingLoop(0.3);
    // Two strokes in the middle of the screen, away from the bar, each seen
    // on the board before the next.
    program->drawZigzag(Rect(450, 560, 400, 60), 4, 15);
    ASSERT_TRUE(waitUntil(
        [&] {
            return program->inkNear({450, 560});
        },
        10))
        << "the first stroke does not show";
    program->drawZigzag(Rect(450, 420, 400, 60), 4, 15);
    ASSERT_TRUE(waitUntil(
        [&] {
            return program->inkNear({450, 420});
        },
        10))
        << "the second stroke does not show";
    program->shoot("notes-program-board.png");

    // Leaving a board with writing on it for the main bar minimises it.
    ASSERT_TRUE(program->clickButton(ToolbarTypeBoard, ToolbarButtonTagBackToMainToolbar, *bar));
    const std::string title = test::ScribbixProgram::noteTitle("MLS_WhiteBoard", 1);
    auto note = program->waitForWindow(title);
    ASSERT_TRUE(note) << "no note window titled " << title;
    const auto saved = program->waitForStoredNotes(1);
    ASSERT_EQ(saved.size(), 1u) << "the note was not stored";
    std::string why;
    auto record = test::ScribbixProgram::decodeArchive(saved.front().dataFilePath, &why);
    ASSERT_TRUE(record) << why;
    EXPECT_EQ(record->postItNoteType, kPostItNoteTypeWhiteBoard);
    size_t objects = 0;
    const size_t points = handwritingPoints(*record, &objects);
    EXPECT_GE(objects, 1u) << "the strokes did not reach the note";
    EXPECT_GE(points, 2u * 20) << "the strokes lost their points";

    // The board is gone and the note stands beside the main bar.
    bar = program->waitForToolbar(ToolbarTypeMain);
    ASSERT_TRUE(bar);
    note = program->waitForNoteBeside(title, *bar, 10);
    ASSERT_TRUE(note);
    EXPECT_NEAR(note->maxX(), bar->minX() - 20, 2);
    waitKeepingLoop(0.5);
    program->shoot("notes-program-minimised.png");

    // Exit, as the user leaves the program.
    ASSERT_TRUE(program->exitFromToolbar()) << "the program did not end cleanly after Exit";

    ASSERT_TRUE(program->start());
    note = program->waitForWindow(title, 30);
    ASSERT_TRUE(note) << "the note did not come back after the restart";
    bar = program->waitForToolbar(ToolbarTypeMain);
    ASSERT_TRUE(bar);
    waitKeepingLoop(0.5);
    program->shoot("notes-program-reopened.png");
    const auto again = program->storedNotes();
    ASSERT_EQ(again.size(), 1u) << "the reopened note was stored again or lost";
    EXPECT_EQ(again.front().dataFilePath, saved.front().dataFilePath);
    auto reread = test::ScribbixProgram::decodeArchive(again.front().dataFilePath, &why);
    ASSERT_TRUE(reread) << why;
    size_t objectsAgain = 0;
    EXPECT_EQ(handwritingPoints(*reread, &objectsAgain), points);
    EXPECT_EQ(objectsAgain, objects);
}

const QColor kCoverColour(250, 220, 90);

// A zigzag across the writing board, points as close as a pen gives them.
std::shared_ptr<StrokeModel> zigzagStroke() {
    auto stroke = std::make_shared<StrokeModel>();
    for (int i = 0; i <= 200; ++i) {
        const double t = (i % 25) / 25.0;
        stroke->strokePoints.push_back({42000.0 * i / 200, 29600 * ((i / 25) % 2 ? 1 - t : t)});
    }
    stroke->penColor = 4;
    stroke->penSize = 1;
    stroke->smoothDraw = false;
    return stroke;
}

// Real note windows of the note service in this process and a real
// whiteboard; only the pointer is synthesized.
class NoteDragX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = test::x11Unavailable()) GTEST_SKIP() << *why;
        ASSERT_TRUE(driver.isOpen()) << driver.error();
        ASSERT_TRUE(folder.isValid());
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        PreferenceController::setDefaultPreference();
        PreferenceController::setNowUseBoardType(ScreenWindowController::kWhiteboard);
        PreferenceController::setToolState(tool::kPen);
        const fs::path root = folder.path().toStdString();
        UndoImageStore::shared().setFolder(root / "undo");
        SXImageCacheController::resetSharedForTesting(root / "cache");
        SXDragItemService::Hooks hooks;
        hooks.workingFolder = [root] { return root / "ScribbixDocuments"; };
        service().setHooks(hooks);
        screen = Screens::shared().deepestScreen().visibleFrame;
        ASSERT_GT(screen.width(), 0);
        // A toolbar at the top right: the notes stand in a column left of it.
        service().setTargetToolbarFrame(Rect(screen.maxX() - 500, screen.maxY() - 80, 480, 60));
    }
    void TearDown() override {
        for (const auto& note : service().windowControllers())
            EXPECT_TRUE(note->storage().waitUntilIdle(20));
        service().removeAllWindows();
        service().setHooks({});
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }
    static SXDragItemService& service() { return SXDragItemService::sharedService(); }

    static Bytes cover() {
        QImage picture(300, 200, QImage::Format_ARGB32_Premultiplied);
        picture.fill(kCoverColour);
        return pngRepresentation(picture);
    }

    // The middle of the note's thumbnail on the screen.
    static Point thumbnailMiddle(SXDragItemWindowController& note) {
        const Rect frame = windowFrameInScreenSpace(note.window());
        const QWidget* view = note.draggingImageView();
        const QPoint at = view->mapTo(note.window(), QPoint(0, 0));
        return {frame.minX() + at.x() + view->width() / 2.0,
                frame.maxY() - at.y() - view->height() / 2.0};
    }

    // Presses the thumbnail's middle and moves to `end` at a hand's pace,
    // the moves coming from a timer so they go on inside the drag's own
    // loop; Escape ends a drag still running long after, so the test can
    // never hang. True once the board has one object more.
    bool dragOnto(SXDragItemWindowController& note, ScreenWindowController& board, Point end) {
        note.makeKeyAndOrderFront();
        const Point start = thumbnailMiddle(note);
        const bool showing = waitUntil(
            [&] {
                const QImage root = driver.grabRootWindow();
                return !root.isNull() &&
                       test::nearColour(test::X11Driver::colorAt(root, start), kCoverColour, 12);
            },
            5, 0.02);
        if (!showing) {
            ADD_FAILURE() << "the thumbnail does not show at " << toString(start);
            return false;
        }
        int step = 0;
        constexpr int kSteps = 40;
        bool released = false;
        QTimer pacer;
        pacer.setInterval(10);
        QObject::connect(&pacer, &QTimer::timeout, [&] {
            ++step;
            if (step <= kSteps) {
                const double t = double(step) / kSteps;
                driver.movePointer(
                    {start.x + (end.x - start.x) * t, start.y + (end.y - start.y) * t});
            } else if (step == kSteps + 5) {
                driver.movePointer(end);
            } else if (step == kSteps + 15) {
                driver.releaseButton(1);
                released = true;
            } else if (step == kSteps + 400) {
                driver.pressKey(XK_Escape);
                driver.releaseKey(XK_Escape);
            }
        });
        const size_t before = board.screenWindowViewModel().commonShapeLayers.size();
        if (!driver.movePointer(start) || !driver.pressButton(1)) return false;
        pacer.start();
        const bool landed = waitUntil(
            [&] {
                return released && board.screenWindowViewModel().commonShapeLayers.size() > before;
            },
            10);
        pacer.stop();
        if (!released) driver.releaseButton(1);
        return landed;
    }

    QTemporaryDir folder;
    test::X11Driver driver;
    Rect screen;
};

TEST_F(NoteDragX11, NoteWindowsDraggedOntoAWhiteboardPlaceTheirPictureAndTheirInk) {
    auto* picture =
        service().addWindowWithImageData(cover(), "Note", std::nullopt, kPostItNoteTypePostIt);
    ASSERT_NE(picture, nullptr);
    auto* ink =
        service().addWindowWithImageData(cover(), {zigzagStroke()}, {}, "Note", "",
                                         kPostItNoteTypePostIt, screen.width(), screen.height());
    ASSERT_NE(ink, nullptr);
    ASSERT_TRUE(waitUntil([&] { return picture->isVisible() && ink->isVisible(); }, 5));

    WhiteboardScreenWindowController board;
    board.showWindow();
    ASSERT_TRUE(test::showAndWaitExposed(board.window()));
    waitKeepingLoop(0.3);
    test::savePicture("notes-drag-before.png", driver.grabRootWindow());

    const Point pictureAt{500, screen.height() - 300};
    ASSERT_TRUE(
        dragOnto(*picture, board, {screen.minX() + pictureAt.x, screen.minY() + pictureAt.y}))
        << "the picture note never landed";
    const Point inkAt{700, screen.height() - 600};
    ASSERT_TRUE(dragOnto(*ink, board, {screen.minX() + inkAt.x, screen.minY() + inkAt.y}))
        << "the note ink never landed";

    const auto& layers = board.screenWindowViewModel().commonShapeLayers;
    ASSERT_EQ(layers.size(), 2u);
    const auto& placedPicture = *layers[0]->drawingModel();
    const auto& placedInk = *layers[1]->drawingModel();
    EXPECT_EQ(placedPicture.drawingObjectType, DrawingObjectType::Image);
    EXPECT_EQ(placedInk.drawingObjectType, DrawingObjectType::NoteInk);
    EXPECT_EQ(placedInk.strokeModels.size(), 1u);
    // Grabbed in the thumbnail's middle, so the picture's middle lies under
    // where the pointer let go.
    const Rect p = placedPicture.coverFrameBetweenPoins();
    EXPECT_NEAR(p.midX(), pictureAt.x, 3) << toString(p);
    EXPECT_NEAR(p.midY(), pictureAt.y, 3) << toString(p);
    const Rect n = placedInk.coverFrameBetweenPoins();
    EXPECT_TRUE(n.contains(inkAt)) << toString(n) << " does not hold " << toString(inkAt);
    // Both notes stay: a drag copies.
    EXPECT_EQ(service().windowCount(), 2u);

    for (const auto& note : service().windowControllers()) note->window()->hide();
    waitKeepingLoop(0.5);
    test::savePicture("notes-drag-dropped.png", driver.grabRootWindow());
    board.close();
}

}  // namespace
}  // namespace sx
