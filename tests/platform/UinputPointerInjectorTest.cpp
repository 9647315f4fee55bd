// The uinput tablet as the kernel sees it: what it declares, and the events
// a stroke writes, read back from its own event device. Needs a writable
// /dev/uinput and a readable event node; skips with a message otherwise.

#include <gtest/gtest.h>

#include <QFileInfo>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <poll.h>
#include <unistd.h>

#include "platform/MainLoop.h"
#include "platform/input/PointerInjector.h"
#include "platform/input/UinputPointerInjector.h"

namespace sx {
namespace {

constexpr const char* kUinput = "/dev/uinput";

// Owns the reading end. The handle is freed before its descriptor is closed, since libevdev_free
// leaves the closing to its caller. The defaults mark what SetUp did not get to, and the
// destructor skips those members.
struct Reader {
    int fd = -1;
    libevdev* dev = nullptr;
    ~Reader() {
        if (dev) libevdev_free(dev);
        if (fd >= 0) ::close(fd);
    }
};

using Frame = std::map<std::pair<unsigned, unsigned>, int>;  // (type, code) -> value

class UinputTablet : public ::testing::Test {
protected:
    void SetUp() override {
        if (::access(kUinput, W_OK) != 0)
            GTEST_SKIP() << "needs a writable " << kUinput << " (the uinput module, and access "
                         << "for this user); this machine has none";
        std::string why;
        tablet = UinputPointerInjector::create(kUinput, &why);
        ASSERT_TRUE(tablet) << why;
        const std::string node = tablet->devnode();
        ASSERT_FALSE(node.empty()) << "the kernel named no event device for the tablet";
        // The node can show up after the device is created, so its path is waited for before
        // opening.
        ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(QString::fromStdString(node)); }, 5))
            << node << " never appeared";
        // Opened before a test posts, because evdev hands a reader only the events that come after
        // its open. Non-blocking reads let nextFrame go on to poll and give up in the end.
        reader.fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (reader.fd < 0) GTEST_SKIP() << "needs read access to " << node << " to check it";
        ASSERT_EQ(libevdev_new_from_fd(reader.fd, &reader.dev), 0);
    }

    // The values of the next report (up to SYN_REPORT), waiting at most 5 s.
    Frame nextFrame() {
        Frame frame;
        for (int polls = 0; polls < 50; ++polls) {
            input_event ev{};
            const int rc = libevdev_next_event(reader.dev, LIBEVDEV_READ_FLAG_NORMAL, &ev);
            if (rc == LIBEVDEV_READ_STATUS_SUCCESS) {
                // The end marker is not stored, and later reports stay queued for the next call.
                if (ev.type == EV_SYN && ev.code == SYN_REPORT) return frame;
                frame[{ev.type, ev.code}] = ev.value;
                // The 50 polls of 100 ms count silence only: each event starts the count again, so
                // a report that arrives in pieces is not cut off.
                polls = 0;
                continue;
            }
            pollfd p{reader.fd, POLLIN, 0};
            ::poll(&p, 1, 100);
        }
        ADD_FAILURE() << "no complete report within 5 s";
        return frame;
    }

    // Declared before reader and so destroyed after it: the node is closed while the device still
    // exists.
    std::unique_ptr<UinputPointerInjector> tablet;
    Reader reader;
};

TEST_F(UinputTablet, DeclaresAPenWithPressureOverTheWholeRoot) {
    for (unsigned code : {BTN_TOOL_PEN, BTN_TOUCH, BTN_STYLUS})
        EXPECT_TRUE(libevdev_has_event_code(reader.dev, EV_KEY, code)) << code;
    for (unsigned code : {ABS_X, ABS_Y}) {
        ASSERT_TRUE(libevdev_has_event_code(reader.dev, EV_ABS, code));
        EXPECT_EQ(libevdev_get_abs_maximum(reader.dev, code), UinputPointerInjector::kAxisMax);
    }
    EXPECT_EQ(libevdev_get_abs_maximum(reader.dev, ABS_PRESSURE),
              UinputPointerInjector::kPressureMax);
    EXPECT_STREQ(libevdev_get_name(reader.dev), UinputPointerInjector::kDeviceName);
}

// A stroke: the pen comes into proximity with its first event, presses at
// its own location with some pressure even when none was given, drags with
// the given pressure, and lifts with none.
TEST_F(UinputTablet, AStrokeIsProximityTouchPressureAndLift) {
    const std::vector<RootScreen> screens = currentRootScreens();
    ASSERT_FALSE(screens.empty()) << "the application has no screen";
    const QRect extent = rootExtent(screens);
    auto axisAt = [&](Point p, bool x) {
        const QPoint root = *toRootPoint(p, screens);
        const int pixel = x ? root.x() : root.y();
        const int size = x ? extent.width() : extent.height();
        // Dividing by size - 1 puts the last pixel on the maximum: on a root 1920 wide, pixel 0
        // gives 0 and pixel 1919 gives kAxisMax.
        return int(std::lround(double(pixel) * UinputPointerInjector::kAxisMax / (size - 1)));
    };
    const Point down{40, 30};
    const Point along{60, 45};

    ASSERT_TRUE(tablet->post({PointerAction::Press, down, 0, PointerButton::Left}));
    Frame f = nextFrame();
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    // A code missing from the frame reads as 0, which fails against 1.
    EXPECT_EQ((f[{EV_KEY, BTN_TOOL_PEN}]), 1);
    EXPECT_EQ((f[{EV_KEY, BTN_TOUCH}]), 1);
    EXPECT_EQ((f[{EV_ABS, ABS_X}]), axisAt(down, true));
    EXPECT_EQ((f[{EV_ABS, ABS_Y}]), axisAt(down, false));
    EXPECT_GT((f[{EV_ABS, ABS_PRESSURE}]), 0) << "a touching tip at zero pressure reads as lifted";

    ASSERT_TRUE(tablet->post({PointerAction::Drag, along, 0.5, PointerButton::Left}));
    f = nextFrame();
    EXPECT_EQ((f[{EV_ABS, ABS_X}]), axisAt(along, true));
    // 0.5 * 8191 is 4095.5, which lround takes away from zero to 4096.
    EXPECT_EQ((f[{EV_ABS, ABS_PRESSURE}]), int(std::lround(0.5 * 8191)));
    // Asked with count, since indexing would insert a 0 and hide whether the event came.
    EXPECT_EQ(f.count({EV_KEY, BTN_TOOL_PEN}), 0u) << "proximity is announced once";

    // Released where the drag ended: the kernel drops absolute values that have not changed, so no
    // position is looked for in this report.
    ASSERT_TRUE(tablet->post({PointerAction::Release, along, 0, PointerButton::Left}));
    f = nextFrame();
    EXPECT_EQ((f[{EV_KEY, BTN_TOUCH}]), 0);
    EXPECT_EQ((f[{EV_ABS, ABS_PRESSURE}]), 0);
}

// The right button works without the tip: BTN_STYLUS goes down and no BTN_TOUCH may appear, even
// though a pressure of 0.3 is given.
TEST_F(UinputTablet, TheRightButtonIsTheBarrelButton) {
    ASSERT_TRUE(tablet->post({PointerAction::Press, {10, 10}, 0.3, PointerButton::Right}));
    Frame f = nextFrame();
    EXPECT_EQ((f[{EV_KEY, BTN_STYLUS}]), 1);
    EXPECT_EQ(f.count({EV_KEY, BTN_TOUCH}), 0u);
    ASSERT_TRUE(tablet->post({PointerAction::Release, {10, 10}, 0, PointerButton::Right}));
    f = nextFrame();
    EXPECT_EQ((f[{EV_KEY, BTN_STYLUS}]), 0);
}

}  // namespace
}  // namespace sx
