// Asking whether a USB device is attached: a device that is not there
// answers no, whether or not the system can list its devices. The board
// back end started where no board is attached announces nothing and stops
// cleanly. The fake back end's recordings read as the boards send them.

#include <gtest/gtest.h>

#include "platform/MainLoop.h"
#include "platform/usb/UsbDevices.h"
#include "platform/usb/UsbHidBoard.h"
#include "tests/support/FakeUsbBoard.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

TEST(UsbDevices, ADeviceThatIsNotThereIsNotAttached) {
    // No device carries the reserved vendor 0 with product 0.
    EXPECT_FALSE(usbDeviceAttached(0x0000, 0x0000));
}

TEST(LibusbHidBoard, WithNoBoardAttachedNothingIsAnnouncedAndItStopsCleanly) {
    // Vendor 0 product 0 is never attached, so this holds on any machine.
    auto backend = makeLibusbHidBoardBackend();
    int announced = 0;
    UsbBoardEvents events;
    events.arrived = [&](UsbDeviceId) { ++announced; };
    const auto started = backend->start(0x0000, 0x0000, std::move(events));
    if (started.failure.failed()) {
        // A machine without USB access says why instead of failing later.
        EXPECT_FALSE(started.failure.error.empty());
        GTEST_SKIP() << "libusb cannot watch USB here: " << started.failure.error;
    }
    EXPECT_TRUE(started.present.empty());
    UsbIdentity identity;
    EXPECT_TRUE(backend->query(0xFFFF, identity).failed()) << "no such device";
    EXPECT_TRUE(backend->open(0xFFFF).failed());
    EXPECT_TRUE(backend->claim(0xFFFF).failed()) << "nothing open to claim";
    bool answered = false;
    UsbFailure answer;
    backend->requestStringDescriptor(0xFFFF, 200, [&](UsbFailure f, std::vector<uint8_t>) {
        answered = true;
        answer = f;
    });
    EXPECT_FALSE(answered) << "answers come on a later turn";
    ASSERT_TRUE(waitUntil([&] { return answered; }, 5));
    EXPECT_TRUE(answer.failed());
    backend->close(0xFFFF);
    backend.reset();
    EXPECT_EQ(announced, 0);
}

TEST(FakeUsbBoard, ReadsARecordingOneReportALine) {
    test::WarningCapture warnings;
    const auto reports = test::FakeUsbBoard::parseRecording(
        "# pen down\n"
        "08 81 08 52 d0 39 a0 0f 00 00 00 00\n"
        "\n"
        "08 e0 00 00 00 01 00 00 00 00 00 00\r\n"
        "08 zz\n"
        "08 100\n");
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0],
              (std::vector<uint8_t>{8, 0x81, 8, 0x52, 0xd0, 0x39, 0xa0, 0x0f, 0, 0, 0, 0}));
    EXPECT_EQ(reports[1][1], 0xe0);
    EXPECT_EQ(warnings.count("recorded line refused"), 2u);
}

}  // namespace
}  // namespace sx
