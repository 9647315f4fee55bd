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
//
// Where the toolbar's buttons are is not guessed: the test lays out a bar of
// the same type offscreen and reads its buttons' frames.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <X11/keysym.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/canvas/DrawingObjectType.h"
#include "app/canvas/SXImageCacheController/SXImageCacheController.h"
#include "app/canvas/ScreenWindowController/ScreenWindowControllerKinds.h"
#include "app/canvas/ScreenWindowDrawingModel.h"
#include "app/canvas/StrokeModel.h"
#include "app/canvas/Undo/UndoImageStore.h"
#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/notes/SXDragItemService/SXDragItemService.h"
#include "app/notes/SXDragItemWindowController/SXDragItemWindowController.h"
#include "app/notes/SXDragItemWindowModel/NoteFiles.h"
#include "app/notes/SXDragItemWindowModel/SXDragItemWindowModel.h"
#include "app/shell/MainToolbarViewController/MainToolbarButton.h"
#include "app/shell/MainToolbarViewController/MainToolbarViewController.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "platform/Error.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/SettingsDomain.h"
#include "platform/windows/OverlayWindow.h"
#include "tests/support/ProgramFolders.h"
#include "tests/support/TestSupport.h"
#include "tests/support/X11Driver.h"

#ifndef SX_SCRIBBIX_PROGRAM
#error "SX_SCRIBBIX_PROGRAM names the program under test"
#endif

namespace sx {
namespace {

namespace fs = std::filesystem;

constexpr const char* kToolbarName = "Scribbix";

void shoot(test::X11Driver& driver, const std::string& name) {
    const char* shots = std::getenv("SX_SCREENSHOT_DIR");
    if (!shots) return;
    QDir().mkpath(shots);
    driver.grabRootWindow().save(QDir(shots).filePath(QString::fromStdString(name)));
}

// A note archive as the program reads it: the file's bytes decoded again
// here, so a record that only loadSavedNotes could make sense of fails.
std::shared_ptr<SXDragItemWindowModel> decodeArchive(const std::string& dataFilePath,
                                                     std::string* why) {
    const QUrl url(QString::fromStdString(dataFilePath));
    QFile file(url.isLocalFile() ? url.toLocalFile() : QString::fromStdString(dataFilePath));
    if (!file.open(QIODevice::ReadOnly)) {
        *why = "cannot read " + dataFilePath;
        return nullptr;
    }
    const QByteArray bytes = file.readAll();
    Error error;
    auto record = SXDragItemWindowModel::dragItemWindowModelWithData(
        std::span(reinterpret_cast<const uint8_t*>(bytes.data()), size_t(bytes.size())), &error);
    if (!record) *why = "undecodable archive " + dataFilePath + ": " + error.localizedDescription();
    return record;
}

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

class NoteProgramX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = test::x11Unavailable()) GTEST_SKIP() << *why;
        ASSERT_TRUE(driver.isOpen()) << driver.error();
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        PreferenceController::setDefaultPreference();
        layout.viewWillAppear();
        folders = test::programFoldersIn(dir.path());
        // The post-it guide would wait for a person at start-up.
        fs::create_directories(folders.settingsFile.parent_path());
        SettingsDomain stored(folders.settingsFile);
        ASSERT_TRUE(stored.set("SX_SettingKey_DisplayPostItNotes", PropertyValue(false)));
    }
    void TearDown() override {
        if (program && program->state() != QProcess::NotRunning) {
            program->kill();
            program->waitForFinished(5000);
        }
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }

    void start() {
        program = std::make_unique<QProcess>();
        program->setProcessEnvironment(folders.environment);
        program->setProcessChannelMode(QProcess::ForwardedChannels);
        program->start(SX_SCRIBBIX_PROGRAM, {});
        ASSERT_TRUE(program->waitForStarted(10000)) << program->errorString().toStdString();
    }

    std::optional<Rect> window(const std::string& name) {
        return driver.findWindow(long(program->processId()), name);
    }

    // The toolbar's window once it has the height of a bar of `type`.
    std::optional<Rect> waitForToolbar(uint64_t type) {
        layout.updateToolBarWithType(type);
        const double height = layout.barHeight();
        std::optional<Rect> frame;
        const bool found = waitUntil(
            [&] {
                frame = window(kToolbarName);
                return frame && std::abs(frame->height() - height) < 1;
            },
            20);
        if (found) return frame;
        ADD_FAILURE() << "toolbar window "
                      << (frame ? "of height " + std::to_string(frame->height()) : "not found")
                      << ", expected the height of type " << type << ": " << height;
        return std::nullopt;
    }

    // Clicks the button of `tag` on a bar of `type` at `bar`.
    bool clickButton(uint64_t type, uint64_t tag, const Rect& bar) {
        layout.updateToolBarWithType(type);
        MainToolbarButton* button = layout.buttonForTag(tag);
        if (!button) {
            ADD_FAILURE() << "no button of tag " << tag << " on a bar of type " << type;
            return false;
        }
        const Rect centre = MainToolbarViewController::frameOf(layout.centerContentView());
        const Rect frame = MainToolbarViewController::frameOf(button);
        return driver.click(
            {bar.minX() + centre.minX() + frame.midX(), bar.minY() + centre.minY() + frame.midY()});
    }

    // A zigzag paced as a hand makes it, so every move reaches the board.
    void drawZigzag(Point from, double width, double height) {
        driver.movePointer(from);
        driver.pressButton(1);
        constexpr int kSteps = 60;
        for (int i = 1; i <= kSteps; ++i) {
            const double leg = (i / 15) % 2 ? 1 - (i % 15) / 15.0 : (i % 15) / 15.0;
            driver.movePointer({from.x + width * i / kSteps, from.y + height * leg});
            waitKeepingLoop(0.005);
        }
        driver.releaseButton(1);
    }

    // Whether there is ink (not white) near `p`, or, with `ink` false,
    // whether `p` is white, as a shown whiteboard is.
    bool inkAt(Point p, bool ink) {
        const QImage screen = driver.grabRootWindow();
        if (screen.isNull()) return false;
        const auto white = [](const QColor& c) {
            return c.red() > 240 && c.green() > 240 && c.blue() > 240;
        };
        if (!ink) return white(test::X11Driver::colorAt(screen, p));
        for (double dx = -3; dx <= 3; ++dx) {
            for (double dy = -3; dy <= 3; ++dy) {
                if (!white(test::X11Driver::colorAt(screen, {p.x + dx, p.y + dy}))) return true;
            }
        }
        return false;
    }

    // The notes stored in the program's working folder.
    std::vector<SavedNote> storedNotes() {
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(dir.path() / "home", error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            if (it->is_directory() && it->path().filename() == "ScribbixDocuments")
                return loadSavedNotes(it->path());
        }
        return {};
    }

    test::TempDir dir;
    test::ProgramFolders folders;
    test::X11Driver driver;
    MainToolbarViewController layout;
    std::unique_ptr<QProcess> program;
};

TEST_F(NoteProgramX11, AMinimisedWhiteboardIsANoteThatComesBackWithItsStrokesAfterARestart) {
    start();
    auto bar = waitForToolbar(ToolbarTypeMain);
    ASSERT_TRUE(bar) << "the toolbar did not show as the main bar";
    ASSERT_TRUE(clickButton(ToolbarTypeMain, ToolbarButtonTagBoard, *bar));
    bar = waitForToolbar(ToolbarTypeBoard);
    ASSERT_TRUE(bar) << "the whiteboard did not open";
    // The bar changes before the board shows; strokes drawn before it
    // shows would fall on the desktop.
    ASSERT_TRUE(waitUntil(
        [&] {
            return inkAt({700, 490}, false);
        },
        20))
        << "no whiteboard on the screen";
    ASSERT_TRUE(clickButton(ToolbarTypeBoard, ToolbarButtonTagPen, *bar));
    waitKeepingLoop(0.3);
    // Two strokes in the middle of the screen, away from the bar, each seen
    // on the board before the next.
    drawZigzag({450, 560}, 400, 60);
    ASSERT_TRUE(waitUntil(
        [&] {
            return inkAt({450, 560}, true);
        },
        10))
        << "the first stroke does not show";
    drawZigzag({450, 420}, 400, 60);
    ASSERT_TRUE(waitUntil(
        [&] {
            return inkAt({450, 420}, true);
        },
        10))
        << "the second stroke does not show";
    shoot(driver, "notes-program-board.png");

    // Leaving a board with writing on it for the main bar minimises it.
    ASSERT_TRUE(clickButton(ToolbarTypeBoard, ToolbarButtonTagBackToMainToolbar, *bar));
    const std::string title = localized("MLS_WhiteBoard") + " 01";
    std::optional<Rect> note;
    ASSERT_TRUE(waitUntil([&] { return (note = window(title)).has_value(); }, 20))
        << "no note window titled " << title;
    std::vector<SavedNote> saved;
    ASSERT_TRUE(waitUntil([&] { return (saved = storedNotes()).size() == 1; }, 20))
        << "the note was not stored (" << saved.size() << " archives)";
    std::string why;
    auto record = decodeArchive(saved.front().dataFilePath, &why);
    ASSERT_TRUE(record) << why;
    EXPECT_EQ(record->postItNoteType, kPostItNoteTypeWhiteBoard);
    size_t objects = 0;
    const size_t points = handwritingPoints(*record, &objects);
    EXPECT_GE(objects, 1u) << "the strokes did not reach the note";
    EXPECT_GE(points, 2u * 20) << "the strokes lost their points";

    // The board is gone and the note stands beside the main bar.
    bar = waitForToolbar(ToolbarTypeMain);
    ASSERT_TRUE(bar);
    ASSERT_TRUE(
        waitUntil([&] { return (note = window(title)) && note->maxX() <= bar->minX(); }, 10))
        << "the note is not beside the toolbar: " << (note ? toString(*note) : "gone") << " bar "
        << toString(*bar);
    EXPECT_NEAR(note->maxX(), bar->minX() - 20, 2);
    waitKeepingLoop(0.5);
    shoot(driver, "notes-program-minimised.png");

    // Exit, as the user leaves the program.
    ASSERT_TRUE(clickButton(ToolbarTypeMain, ToolbarButtonTagExit, *bar));
    ASSERT_TRUE(waitUntil([&] { return program->state() == QProcess::NotRunning; }, 20))
        << "the program did not end after Exit";
    EXPECT_EQ(program->exitCode(), 0);

    start();
    ASSERT_TRUE(waitUntil([&] { return (note = window(title)).has_value(); }, 30))
        << "the note did not come back after the restart";
    bar = waitForToolbar(ToolbarTypeMain);
    ASSERT_TRUE(bar);
    waitKeepingLoop(0.5);
    shoot(driver, "notes-program-reopened.png");
    const auto again = storedNotes();
    ASSERT_EQ(again.size(), 1u) << "the reopened note was stored again or lost";
    EXPECT_EQ(again.front().dataFilePath, saved.front().dataFilePath);
    auto reread = decodeArchive(again.front().dataFilePath, &why);
    ASSERT_TRUE(reread) << why;
    size_t objectsAgain = 0;
    EXPECT_EQ(handwritingPoints(*reread, &objectsAgain), points);
    EXPECT_EQ(objectsAgain, objects);
}

const QColor kCoverColour(250, 220, 90);

bool nearColour(const QColor& a, const QColor& b, int tolerance = 12) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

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
                       nearColour(test::X11Driver::colorAt(root, start), kCoverColour);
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
    shoot(driver, "notes-drag-before.png");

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
    shoot(driver, "notes-drag-dropped.png");
    board.close();
}

}  // namespace
}  // namespace sx
