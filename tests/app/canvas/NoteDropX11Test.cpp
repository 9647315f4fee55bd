// Notes dragged onto a whiteboard end to end on the test display: a small
// window of the test starts a real drag of a note's payload, XTest moves the
// pointer across to the board and lets go, and the board places the note.

#include <gtest/gtest.h>

#include <QDir>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <X11/keysym.h>

#include <functional>
#include <memory>

#include "app/canvas/ScreenWindowController/ScreenWindowControllerKinds.h"
#include "app/canvas/Undo/UndoImageStore.h"
#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/SettingsDomain.h"
#include "platform/windows/OverlayWindow.h"
#include "tests/support/X11Driver.h"

namespace sx::test {
namespace {

void keepScreenshot(const QImage& screen, const char* name) {
    const QString dir = qEnvironmentVariable("SX_SCREENSHOT_DIR");
    if (dir.isEmpty() || screen.isNull()) return;
    QDir().mkpath(dir);
    screen.save(dir + "/" + name + ".png");
}

// A note's thumbnail: pressing it starts a drag of the payload, the way the
// notes' windows do. The drag runs its own loop, so whoever drives the
// pointer is called back once it has started.
class NoteSource : public QWidget {
public:
    NoteSource() : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint) {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(250, 220, 90));
        setPalette(p);
    }
    QByteArray payload;
    std::function<void()> onDragStarted;
    bool dragEnded = false;
    Qt::DropAction result = Qt::IgnoreAction;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        auto* data = new QMimeData;  // owned by the drag
        data->setData(VXCustomDragModel::kPasteboardType, payload);
        auto* drag = new QDrag(this);  // a child of this window
        drag->setMimeData(data);
        if (onDragStarted) onDragStarted();
        result = drag->exec(Qt::CopyAction);
        dragEnded = true;
    }
};

std::shared_ptr<StrokeModel> boardStroke(std::vector<Point> points, uint64_t color) {
    auto s = std::make_shared<StrokeModel>();
    s->strokePoints = std::move(points);
    s->penColor = color;
    s->penSize = 1;
    s->smoothDraw = false;
    return s;
}

// A zigzag across the writing board, points as close as a pen gives them.
std::shared_ptr<StrokeModel> zigzag(uint64_t color) {
    std::vector<Point> points;
    for (int i = 0; i <= 200; ++i) {
        const double x = 42000.0 * i / 200;
        const int leg = (i / 25) % 2;
        const double t = (i % 25) / 25.0;
        points.push_back({x, 29600 * (leg ? 1 - t : t)});
    }
    return boardStroke(std::move(points), color);
}

QByteArray payloadOf(const VXCustomDragModel& note) {
    const Bytes bytes = note.archivedData();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

class NoteDropX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = x11Unavailable()) GTEST_SKIP() << *why;
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        PreferenceController::setDefaultPreference();
        PreferenceController::setNowUseBoardType(ScreenWindowController::kWhiteboard);
        PreferenceController::setToolState(tool::kPen);
        ASSERT_TRUE(undoFolder.isValid());
        UndoImageStore::shared().setFolder(undoFolder.path().toStdString());
        ASSERT_TRUE(driver.isOpen()) << driver.error();
        screen = Screens::shared().deepestScreen().visibleFrame;
        ASSERT_GT(screen.width(), 0);
    }
    void TearDown() override {
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }

    Point onScreen(Point boardPoint) const {
        return {screen.minX() + boardPoint.x, screen.minY() + boardPoint.y};
    }

    // Presses the source's middle, moves to the board point at a hand's
    // pace from inside the drag's own loop, and lets go there. Escape ends a
    // drag that is still running long after, so the test can never hang.
    bool dragNote(NoteSource& source, ScreenWindowController& board, Point to) {
        const Rect from = windowFrameInScreenSpace(&source);
        const Point start{from.midX(), from.midY()};
        const Point end = onScreen(to);
        int step = 0;
        constexpr int kSteps = 40;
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
            } else if (step == kSteps + 10) {
                driver.releaseButton(1);
            } else if (step == kSteps + 400) {
                driver.pressKey(XK_Escape);
                driver.releaseKey(XK_Escape);
            }
        });
        // The board comes to the front when a note lands on it: the source
        // must be on top again, and the screen show it, before it is pressed.
        source.raise();
        source.activateWindow();
        const bool showing = waitUntil(
            [&] {
                const QImage root = driver.grabRootWindow();
                return !root.isNull() && X11Driver::colorAt(root, start) == QColor(250, 220, 90);
            },
            5, 0.02);
        if (!showing) return false;
        source.dragEnded = false;
        source.onDragStarted = [&] { pacer.start(); };
        const size_t before = board.screenWindowViewModel().commonShapeLayers.size();
        if (!driver.movePointer(start) || !driver.pressButton(1)) return false;
        const bool ended = waitUntil([&] { return source.dragEnded; }, 10);
        pacer.stop();
        if (!ended) driver.releaseButton(1);
        return ended &&
               waitUntil(
                   [&] { return board.screenWindowViewModel().commonShapeLayers.size() > before; },
                   5);
    }

    QTemporaryDir undoFolder;
    X11Driver driver;
    Rect screen;
};

TEST_F(NoteDropX11, NotesDraggedFromAnotherWindowLandOnTheWhiteboard) {
    WhiteboardScreenWindowController board;
    board.showWindow();
    ASSERT_TRUE(showAndWaitExposed(board.window()));

    NoteSource source;
    setWindowFrameInScreenSpace(&source, Rect(screen.maxX() - 260, screen.midY() - 60, 160, 120));
    ASSERT_TRUE(showAndWaitExposed(&source));
    source.raise();

    QImage thumbnail(160, 120, QImage::Format_ARGB32_Premultiplied);
    thumbnail.fill(QColor(250, 220, 90));
    VXCustomDragModel picture;
    picture.imageData = pngRepresentation(thumbnail);
    picture.xPositionRatio = 0.5;
    picture.yPositionRatio = 0.5;
    source.payload = payloadOf(picture);
    const Point pictureAt{500, screen.height() - 300};
    ASSERT_TRUE(dragNote(source, board, pictureAt))
        << "the picture note never landed (or its window never showed)";

    VXCustomDragModel ink = picture;
    ink.strokePointData = VXCustomDragModel::strokePointDataForStrokeModels({zigzag(4)});
    ink.xPositionRatio = 0;
    ink.yPositionRatio = 1;  // grabbed at its top-left corner
    source.payload = payloadOf(ink);
    const Point inkAt{800, screen.height() - 200};
    ASSERT_TRUE(dragNote(source, board, inkAt)) << "the note ink never landed";
    EXPECT_EQ(source.result, Qt::CopyAction);

    const auto& layers = board.screenWindowViewModel().commonShapeLayers;
    ASSERT_EQ(layers.size(), 2u);
    const auto& pic = *layers[0]->drawingModel();
    const auto& noteInk = *layers[1]->drawingModel();
    EXPECT_EQ(pic.drawingObjectType, DrawingObjectType::Image);
    EXPECT_EQ(noteInk.drawingObjectType, DrawingObjectType::NoteInk);
    // The grab point lies under where the pointer let go.
    const Rect p = pic.coverFrameBetweenPoins();
    EXPECT_NEAR(p.midX(), pictureAt.x, 2) << toString(p);
    EXPECT_NEAR(p.midY(), pictureAt.y, 2) << toString(p);
    EXPECT_EQ(p.size, (Size{160, 120}));
    const Rect n = noteInk.coverFrameBetweenPoins();
    EXPECT_NEAR(n.minX(), inkAt.x, 2) << toString(n);
    EXPECT_NEAR(n.maxY(), inkAt.y, 2) << toString(n);
    EXPECT_EQ(noteInk.strokeModels.size(), 1u);

    // The ink shows on the screen: the zigzag starts at the note's top-left
    // corner, 10 in.
    source.hide();
    const Point inkStart{n.minX() + 10, n.maxY() - 10};
    EXPECT_TRUE(waitUntil(
        [&] {
            const QImage root = driver.grabRootWindow();
            if (root.isNull()) return false;
            for (double dx = -2; dx <= 2; ++dx) {
                for (double dy = -2; dy <= 2; ++dy) {
                    const QColor c =
                        X11Driver::colorAt(root, onScreen({inkStart.x + dx, inkStart.y + dy}));
                    if (c.red() < 200 || c.green() < 200 || c.blue() < 200) return true;
                }
            }
            return false;
        },
        5, 0.05))
        << "no ink where the zigzag starts";
    keepScreenshot(driver.grabRootWindow(), "whiteboard-with-picture-and-note-ink");
    board.close();
}

}  // namespace
}  // namespace sx::test
