// The writing board end to end on the private X server: a recorded stroke of
// board reports comes in through a USB back end that plays it, goes through
// the board's service and the pen state machine into the system's pointer
// (XTest here), and the whiteboard under it draws the stroke.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

#include "app/canvas/ScreenWindowController/ScreenWindowControllerKinds.h"
#include "app/canvas/Undo/UndoImageStore.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "app/shell/Q9HardwareService/DataHandler.h"
#include "app/shell/Q9HardwareService/Q9EventSinks.h"
#include "app/shell/Q9HardwareService/Q9HardwareService.h"
#include "app/shell/Q9HardwareService/TabletParameters.h"
#include "platform/MainLoop.h"
#include "platform/SettingsDomain.h"
#include "platform/input/XTestPointerInjector.h"
#include "tests/support/FakeUsbBoard.h"
#include "tests/support/X11Driver.h"

namespace sx {
namespace {

using test::FakeUsbBoard;
using test::X11Driver;

// Plays a recorded pen stroke through the chain from USB reports to ink on the screen and judges
// the result by its pixels. A fake USB back end answers the parameters request and hands over the
// reports, the service turns them into pointer events, and XTest delivers those to a whiteboard
// window. The window must be exposed and the service must be reading before the first report is
// sent. Afterwards DataHandler's frame mapping turns board units into the screen points to
// inspect.
constexpr UsbDeviceId kBoard = 7;
constexpr uint64_t kBlack = 23;
// The board's report rate.
constexpr double kReportInterval = 1.0 / 200;

// Descriptor 200 of a board of 42000 by 29600 units, pressure to 8191, two
// barrel buttons and three keys.
std::vector<uint8_t> boardParameters() {
    // Extents take three bytes, low byte first: 0x10, 0xa4, 0 is 0x00A410, or 42000, and 0xa0,
    // 0x73, 0 is 29600.
    std::vector<uint8_t> d{14, 3, 0x10, 0xa4, 0, 0xa0, 0x73, 0, 0xff, 0x1f, 0, 0, 2, 3};
    d.resize(kUsbStringDescriptorLength, 0);
    return d;
}

std::vector<std::vector<uint8_t>> recordedStroke() {
    QFile file(SX_Q9_RECORDING);
    // A recording that cannot be opened gives an empty list, which the test's size check then
    // reports with the path.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return FakeUsbBoard::parseRecording(file.readAll().toStdString());
}

// Between isDark and isWhite lies a gap from 90 to 240, so a blended edge pixel counts as neither
// ink nor paper.
bool isDark(const QColor& c) {
    return c.red() < 90 && c.green() < 90 && c.blue() < 90;
}
bool isWhite(const QColor& c) {
    return c.red() > 240 && c.green() > 240 && c.blue() > 240;
}

TEST(Q9ReplayX11, ARecordedBoardStrokeIsDrawnOnTheWhiteboard) {
    if (auto why = test::x11Unavailable()) GTEST_SKIP() << *why;
    X11Driver driver;
    ASSERT_TRUE(driver.isOpen()) << driver.error();
    // Set before the pen choices below, so that they land in a domain of this test's own.
    VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    PreferenceController::setPenSize(8);
    PreferenceController::setPenColor(kBlack);
    PreferenceController::setPenType(0);
    QTemporaryDir undoFolder;
    ASSERT_TRUE(undoFolder.isValid());
    UndoImageStore::shared().setFolder(undoFolder.path().toStdString());

    const auto reports = recordedStroke();
    ASSERT_GT(reports.size(), 60u) << "the recording at " << SX_Q9_RECORDING;

    PreferenceController::setNowUseBoardType(ScreenWindowController::kWhiteboard);
    PreferenceController::setToolState(tool::kPen);
    WhiteboardScreenWindowController whiteboard;
    whiteboard.showWindow();
    ASSERT_TRUE(test::showAndWaitExposed(whiteboard.window()));
    ASSERT_TRUE(driver.movePointer({5, 5}));

    std::string why;
    auto injector = XTestPointerInjector::create(&why);
    ASSERT_TRUE(injector) << why;
    SystemQ9Events sink(std::move(injector));
    auto backend = std::make_unique<FakeUsbBoard>();
    // Taken before the back end moves into the service, which owns it from then on; the reference
    // stays valid as long as the service lives.
    FakeUsbBoard& usb = *backend;
    usb.setDescriptor(kQ9ParametersDescriptor, boardParameters());
    usb.attach(kBoard);
    Q9HardwareService::Collaborators c;
    c.backend = std::move(backend);
    c.events = &sink;
    c.noteWriting = [] { return false; };
    Q9HardwareService service(std::move(c));
    ASSERT_TRUE(service.listenQ9());
    // The answer with the parameters comes on a later turn of the loop, and reports sent before it
    // are not turned into events.
    ASSERT_TRUE(waitUntil([&] { return service.deviceManager().readingReports(); }, 5));

    const uint64_t gesturesBefore = whiteboard.window()->contentView()->finishedGestures();
    for (const auto& report : reports) {
        usb.sendReport(kBoard, report);
        // Runs the loop for 5 ms between reports, so that pointer events reach the window while
        // the stroke is still under way.
        waitKeepingLoop(kReportInterval);
    }
    ASSERT_TRUE(waitUntil(
        [&] { return whiteboard.window()->contentView()->finishedGestures() > gesturesBefore; }, 5))
        << "the whiteboard saw no finished stroke";

    // Summed over all layers, so a stroke broken in two by a false pen-up would show as 2.
    size_t strokes = 0;
    for (const auto& layer : whiteboard.screenWindowViewModel().commonShapeLayers)
        strokes += layer->drawingModel()->strokeModels.size();
    EXPECT_EQ(strokes, 1u) << "one touch, one stroke";

    // Along the line the board drew, the screen shows ink; beside it, paper.
    const Rect frame = DataHandler::deepestScreenFrame();
    // Samples at 20, 50 and 80 percent of the line, in board units (12400, 10400), (19000, 12500)
    // and (25600, 14600), clear of both ends.
    std::vector<Point> along;
    for (double t : {0.2, 0.5, 0.8})
        along.push_back(
            DataHandler::mapToFrame(frame, uint16_t(8000 + 22000 * t), uint16_t(9000 + 7000 * t)));
    // Shares its x with the middle sample but lies 7500 units off in y.
    const Point beside = DataHandler::mapToFrame(frame, 19000, 20000);
    QImage screen;
    ASSERT_TRUE(waitUntil(
        [&] {
            // Grabbed anew on each try, because painting may lag behind the finished gesture; the
            // last grab also serves the checks below.
            screen = driver.grabRootWindow();
            if (screen.isNull()) return false;
            for (Point p : along)
                if (!isDark(X11Driver::colorAt(screen, p))) return false;
            return true;
        },
        5))
        << "no ink along the board's stroke";
    EXPECT_TRUE(isWhite(X11Driver::colorAt(screen, beside)));
    const QString dir = qEnvironmentVariable("SX_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        screen.save(dir + "/writing-board-stroke.png");
    }
    whiteboard.window()->hide();
    VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
}

}  // namespace
}  // namespace sx
