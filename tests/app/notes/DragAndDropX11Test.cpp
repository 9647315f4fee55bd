// Note thumbnails dragged for real on the test display: XTest presses the
// thumbnail of a window of the test, moves across at a hand's pace from
// inside the drag's own loop and lets go over a whiteboard, over a dropping
// view in another window, or over nothing.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <X11/keysym.h>

#include <functional>
#include <memory>
#include <optional>

#include "app/canvas/ScreenWindowController/ScreenWindowControllerKinds.h"
#include "app/canvas/Undo/UndoImageStore.h"
#include "app/canvas/VXCustomDragModel.h"
#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/notes/VXDragAndDrop/SXDraggingImageView.h"
#include "app/notes/VXDragAndDrop/VXDroppingView.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/SettingsDomain.h"
#include "platform/windows/OverlayWindow.h"
#include "tests/support/X11Driver.h"

namespace sx::test {
namespace {

// Drives real pointer drags from a small always-on-top thumbnail window and checks both ends of
// each drag. The fixture builds settings, folders and the thumbnail afresh for each test;
// dragThumbnail then presses it and lets a timer send the moves and the release. The thumbnail's
// callbacks append to one event list, which dragThumbnail clears before the press, so a test can
// compare the exact order of press, payload and outcome. Positions are in screen space with y
// growing upwards, except the press point, which is in the view's own coordinates.
const QColor kNoteColor(250, 220, 90);

// Does nothing unless SX_SCREENSHOT_DIR is set and the grab succeeded, and a failed save is
// ignored, so pictures never decide a test's result.
void keepScreenshot(const QImage& screen, const char* name) {
    const QString dir = qEnvironmentVariable("SX_SCREENSHOT_DIR");
    if (dir.isEmpty() || screen.isNull()) return;
    QDir().mkpath(dir);
    screen.save(dir + "/" + name + ".png");
}

// A note window reduced to its thumbnail: it gives the payload of a note
// grabbed where the press was, as the note window does.
class Thumbnail : public SXDraggingImageViewDelage {
public:
    explicit Thumbnail(const QString& cache) {
        window.setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
        auto* layout = new QVBoxLayout(&window);  // owned by the window
        layout->setContentsMargins(0, 0, 0, 0);
        view = new SXDraggingImageView(&window);  // owned by the window
        layout->addWidget(view);
        // The same size as the window that SetUp places, so the view shows the picture unscaled
        // and the placed size can be compared with 160 by 120 directly.
        QImage picture(160, 120, QImage::Format_ARGB32_Premultiplied);
        picture.fill(kNoteColor);
        note.imageData = pngRepresentation(picture);
        view->sourceType = 1;
        view->setImageData(note.imageData);
        view->setCacheFolder(cache.toStdString());
        view->delegate = this;
        view->imageNameHandler = [] { return std::string("2026-01-02-03-04-05.png"); };
        view->customTypeHandler = [this](std::string& type, std::function<Bytes()>& provider) {
            events.push_back("payload");
            VXCustomDragModel payload = note.copy();
            // The cast keeps the division from being an integer one, which would give 0 for nearly
            // every press. A press at (40, 30) in a 160 by 120 view gives 0.25 across and 1 - 0.25
            // = 0.75 up.
            payload.xPositionRatio = double(down.x()) / view->width();
            // Ratios count from the bottom, as board coordinates do.
            payload.yPositionRatio = 1 - double(down.y()) / view->height();
            type = VXCustomDragModel::kPasteboardType;
            // The payload is captured by value, so the provider stays usable after this handler
            // has returned.
            provider = [payload] { return payload.archivedData(); };
            return true;
        };
        view->draggingFinishedHandler = [this](bool accepted) {
            events.push_back(accepted ? "accepted" : "refused");
            // This flag is what dragThumbnail waits for; it is set for a refused drag too, so only
            // the event list tells the two outcomes apart.
            ended = true;
        };
    }
    void draggingImageViewDidMouseDownWithPoint(QPoint point) override {
        events.push_back("down");
        // Stored before onDown runs and before the payload is asked for, since customTypeHandler
        // computes its ratios from this point.
        down = point;
        if (onDown) onDown();
    }

    QWidget window;
    // Not owned here: destroying the window deletes it.
    SXDraggingImageView* view = nullptr;
    VXCustomDragModel note;
    QPoint down;
    std::vector<std::string> events;
    std::function<void()> onDown;
    bool ended = false;
};

class DragAndDropX11 : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip or a failed assertion here keeps the test body from running, but TearDown still
        // runs, so it must not rely on the thumbnail existing.
        if (auto why = x11Unavailable()) GTEST_SKIP() << *why;
        // The fresh domain has to be in place before the preferences below are set, so that they
        // start from empty settings and not from an earlier test's.
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        PreferenceController::setDefaultPreference();
        PreferenceController::setNowUseBoardType(ScreenWindowController::kWhiteboard);
        PreferenceController::setToolState(tool::kPen);
        ASSERT_TRUE(folder.isValid());
        UndoImageStore::shared().setFolder((folder.path() + "/undo").toStdString());
        ASSERT_TRUE(driver.isOpen()) << driver.error();
        screen = Screens::shared().deepestScreen().visibleFrame;
        ASSERT_GT(screen.width(), 0);
        thumbnail = std::make_unique<Thumbnail>(folder.path() + "/cache");
        // Leaves 100 units between the thumbnail and the right edge of the screen, away from the
        // drop points, which are all measured from the left edge.
        setWindowFrameInScreenSpace(&thumbnail->window,
                                    Rect(screen.maxX() - 260, screen.midY() - 60, 160, 120));
        ASSERT_TRUE(showAndWaitExposed(&thumbnail->window));
    }
    void TearDown() override {
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }

    // Presses the thumbnail's middle and moves to `end` from inside the drag
    // loop; `overTarget` runs while the pointer rests there, before the
    // release. Escape ends a drag still running long after, so the test
    // can never hang.
    bool dragThumbnail(Point end, std::function<void()> overTarget = {}) {
        // Read from the window itself and not from the frame SetUp asked for, so the press follows
        // the window if it was placed elsewhere.
        const Rect from = windowFrameInScreenSpace(&thumbnail->window);
        const Point start{from.midX(), from.midY()};
        int step = 0;
        constexpr int kSteps = 40;
        QTimer pacer;
        pacer.setInterval(10);
        // Runs from whichever event loop is active, including the drag's nested one. At 10 ms a
        // tick the pointer travels for about 0.4 s, rests, has its target inspected at tick 55 and
        // is released at tick 60.
        QObject::connect(&pacer, &QTimer::timeout, [&] {
            ++step;
            if (step <= kSteps) {
                // Tick 10 gives 0.25, so a drag from x 1000 to x 600 is then at 900; tick 40 gives
                // exactly 1 and lands on the end point.
                const double t = double(step) / kSteps;
                driver.movePointer(
                    {start.x + (end.x - start.x) * t, start.y + (end.y - start.y) * t});
            } else if (step == kSteps + 5) {
                driver.movePointer(end);
            } else if (step == kSteps + 15) {
                if (overTarget) overTarget();
            } else if (step == kSteps + 20) {
                driver.releaseButton(1);
            } else if (step == kSteps + 400) {
                // Tick 440 comes after about 4.4 s, well inside the 10 s wait below. That wait
                // cannot time out by itself while a nested drag loop holds control.
                driver.pressKey(XK_Escape);
                driver.releaseKey(XK_Escape);
            }
        });
        thumbnail->window.raise();
        // Waits until the note's colour is really on the screen at the press point; otherwise the
        // press could reach whatever else is drawn there.
        const bool showing = waitUntil(
            [&] {
                const QImage root = driver.grabRootWindow();
                return !root.isNull() && X11Driver::colorAt(root, start) == kNoteColor;
            },
            5, 0.02);
        if (!showing) return false;
        thumbnail->ended = false;
        thumbnail->events.clear();
        // Starting the timer from the press callback means that no move is sent before the view
        // has received the press.
        thumbnail->onDown = [&] { pacer.start(); };
        if (!driver.movePointer(start) || !driver.pressButton(1)) return false;
        const bool ended = waitUntil([&] { return thumbnail->ended; }, 10);
        pacer.stop();
        // The button state belongs to the display, not to this object, so a button left down would
        // carry over into the next test.
        if (!ended) driver.releaseButton(1);
        return ended;
    }

    // Members are destroyed in reverse order, so the thumbnail goes first, while the driver and
    // the cache folder still exist.
    QTemporaryDir folder;
    X11Driver driver;
    Rect screen;
    std::unique_ptr<Thumbnail> thumbnail;
};

TEST_F(DragAndDropX11, AThumbnailDraggedOntoAWhiteboardPlacesItsPicture) {
    WhiteboardScreenWindowController board;
    board.showWindow();
    ASSERT_TRUE(showAndWaitExposed(board.window()));
    // In board coordinates, 300 below the top; adding the visible frame's corner turns it into a
    // screen point. On a frame 1080 high, y is 780.
    const Point at{500, screen.height() - 300};
    ASSERT_TRUE(dragThumbnail({screen.minX() + at.x, screen.minY() + at.y}))
        << "the drag never ended";
    EXPECT_EQ(thumbnail->events, (std::vector<std::string>{"down", "payload", "accepted"}));
    const auto& layers = board.screenWindowViewModel().commonShapeLayers;
    // The layers are held by reference, so each poll sees the board's current list.
    ASSERT_TRUE(waitUntil([&] { return layers.size() == 1; }, 5)) << "nothing was placed";
    const auto& picture = *layers[0]->drawingModel();
    EXPECT_EQ(picture.drawingObjectType, DrawingObjectType::Image);
    // Grabbed in the middle, so the middle lies under where it was let go.
    const Rect placed = picture.coverFrameBetweenPoins();
    // A grab at ratio 0.5 puts the left edge near 500 - 80 = 420; the tolerance of 2 absorbs
    // rounding of the pointer and view positions.
    EXPECT_NEAR(placed.midX(), at.x, 2) << toString(placed);
    EXPECT_NEAR(placed.midY(), at.y, 2) << toString(placed);
    EXPECT_EQ(placed.size, (Size{160, 120}));
    thumbnail->window.hide();
    // The model is filled before the board is necessarily repainted, so the colour is polled for.
    // The thumbnail has the same colour and is hidden first.
    ASSERT_TRUE(waitUntil(
        [&] {
            const QImage root = driver.grabRootWindow();
            return !root.isNull() && X11Driver::colorAt(root, {screen.minX() + at.x,
                                                               screen.minY() + at.y}) == kNoteColor;
        },
        5, 0.05))
        << "the picture does not show on the board";
    keepScreenshot(driver.grabRootWindow(), "note-thumbnail-dropped-on-whiteboard");
    board.close();
}

TEST_F(DragAndDropX11, ADroppingViewReceivesThePictureFile) {
    QWidget target(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    target.setAutoFillBackground(true);
    QPalette palette = target.palette();
    palette.setColor(QPalette::Window, Qt::white);
    target.setPalette(palette);
    auto* layout = new QVBoxLayout(&target);  // owned by the window
    layout->setContentsMargins(0, 0, 0, 0);
    auto* dropping = new VXDroppingView(&target);  // owned by the window
    layout->addWidget(dropping);
    setWindowFrameInScreenSpace(&target, Rect(screen.minX() + 100, screen.midY() - 100, 300, 200));
    ASSERT_TRUE(showAndWaitExposed(&target));

    std::optional<VXDroppedObject> received;
    QObject* receivedSource = nullptr;
    QSize imageSize;
    dropping->droppingHandler = [&](QObject* source, const VXDroppedObject& object, QPoint) {
        received = object;
        receivedSource = source;
    };
    dropping->mouseMovingHandler = [&](QPoint, QSize size) { imageSize = size; };

    const Rect frame = windowFrameInScreenSpace(&target);
    const QColor accent = dropping->palette().color(QPalette::Active, QPalette::Highlight);
    QColor border;
    bool highlighted = false;
    // Highlight and border exist only while the pointer rests over the view, so they are captured
    // here, before the release, and checked once the drag has ended.
    ASSERT_TRUE(dragThumbnail({frame.midX(), frame.midY()}, [&] {
        highlighted = dropping->isHighlighted();
        const QImage root = driver.grabRootWindow();
        // One unit inside the left edge and about 149 from the pointer, so the sample meets the
        // border and not the middle of the view.
        border = X11Driver::colorAt(root, {frame.minX() + 1, frame.midY()});
        keepScreenshot(root, "dropping-view-highlighted");
    })) << "the drag never ended";
    EXPECT_TRUE(highlighted);
    // Comparing rgb() ignores alpha and how each colour is stored; the grabbed pixel and the
    // palette entry may differ in both.
    EXPECT_EQ(border.rgb(), accent.rgb()) << "no accent border on the screen while over the view";
    EXPECT_FALSE(dropping->isHighlighted());
    EXPECT_EQ(thumbnail->events, (std::vector<std::string>{"down", "payload", "accepted"}));
    EXPECT_EQ(imageSize, thumbnail->view->size());
    EXPECT_EQ(receivedSource, thumbnail->view);

    ASSERT_TRUE(received);
    // The dropped object is a variant, and get_if gives null if it holds something other than a
    // picture.
    const auto* image = std::get_if<VXDroppedImage>(&*received);
    ASSERT_TRUE(image) << "the drop gave no picture";
    ASSERT_TRUE(image->sourceURL.isLocalFile()) << image->sourceURL.toString().toStdString();
    const QString file = image->sourceURL.toLocalFile();
    EXPECT_EQ(QFileInfo(file).absolutePath(),
              QFileInfo(folder.path() + "/cache").absoluteFilePath());
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // Byte equality shows that the cached file is the note's own PNG data and not a newly encoded
    // picture.
    EXPECT_EQ(bytes, QByteArray(reinterpret_cast<const char*>(thumbnail->note.imageData.data()),
                                qsizetype(thumbnail->note.imageData.size())));
    QImage back;
    ASSERT_TRUE(back.loadFromData(image->pngData));
    EXPECT_EQ(back.size(), QSize(160, 120));
    EXPECT_EQ(back.pixelColor(80, 60), kNoteColor);
}

TEST_F(DragAndDropX11, ADragLetGoOverNothingIsNotAccepted) {
    // The whole screen is bare but for the thumbnail: no window takes drops.
    ASSERT_TRUE(dragThumbnail({screen.minX() + 40, screen.minY() + 40})) << "the drag never ended";
    EXPECT_EQ(thumbnail->events, (std::vector<std::string>{"down", "payload", "refused"}));
    // Qt reports IgnoreAction when no target took the drop, which confirms the refusal
    // independently of the handler's flag.
    EXPECT_EQ(thumbnail->view->lastDropAction(), Qt::IgnoreAction);
}

}  // namespace
}  // namespace sx::test
