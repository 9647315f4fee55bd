// Screen grabs and the window list against the private X server with its
// compositing manager. Windows of "other programs" are plain X windows made
// on a connection of the test's own, owned by a process id that is not ours.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/MainLoop.h"
#include "platform/capture/ScreenGrabber.h"
#include "platform/windows/OverlayWindow.h"
#include "tests/support/ClickRecorderWindow.h"
#include "tests/support/FakeScreenGrabber.h"
#include "tests/support/ForeignX11Window.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WarningCapture.h"
#include "tests/support/X11Driver.h"

#include <xcb/xcb.h>

namespace sx {
namespace {

constexpr double kWait = 5;
constexpr uint32_t kRed = 0xdc1e1e;
constexpr uint32_t kGreen = 0x1ec81e;
const QColor kOurs(40, 90, 200);

// A second X server without the Composite extension, for the grabber's
// fallback; the same size as the test display, so that Qt's screens still
// convert for it. Stopped (SIGTERM, then SIGKILL after 5 s) with the object.
class PlainXServer {
public:
    PlainXServer() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], 3);
            // Its notes on displays already taken are no news.
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
            ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten",
                     "tcp", "-extension", "Composite", nullptr);
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string line;
        pollfd ready{fds[0], POLLIN, 0};
        char c = 0;
        while (pid_ > 0 && ::poll(&ready, 1, 10000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(fds[0]);
        if (!line.empty()) display_ = ":" + line;
    }
    ~PlainXServer() {
        if (pid_ <= 0) return;
        // The server's end is awaited on a descriptor of the process itself.
        const int exited = int(::syscall(SYS_pidfd_open, pid_, 0));
        ::kill(pid_, SIGTERM);
        pollfd gone{exited, POLLIN, 0};
        if (exited < 0 || ::poll(&gone, 1, 5000) != 1) ::kill(pid_, SIGKILL);
        if (exited >= 0) ::close(exited);
        ::waitpid(pid_, nullptr, 0);
    }
    PlainXServer(const PlainXServer&) = delete;
    PlainXServer& operator=(const PlainXServer&) = delete;

    // ":N", or empty when the server did not come up within 10 s.
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// The colour at a point of screen space in a grab of `rect` (inset by one).
QRgb colourAt(const QImage& grab, const Rect& rect, Point p) {
    const int x = int(p.x - (rect.minX() + 1));
    const int y = int((rect.maxY() - 1) - p.y);
    return grab.valid(x, y) ? grab.pixel(x, y) & 0xffffff : 0x1000000;
}

// Pictures to look at, when SX_SCREENSHOT_DIR names a folder.
void saveForLooking(const QImage& picture, const char* name) {
    const char* dir = std::getenv("SX_SCREENSHOT_DIR");
    if (dir && *dir) {
        EXPECT_TRUE(picture.save(QString(dir) + "/" + name));
    }
}

// A pid that is not ours, as another program's would be.
const uint32_t kOtherPid = uint32_t(getpid()) + 1;

class ScreenGrabberX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = test::x11Unavailable()) GTEST_SKIP() << *why;
        ASSERT_TRUE(grabber.isOpen());
        ASSERT_TRUE(grabber.hasComposite()) << "the test server has the Composite extension";
    }

    // Grabs until the colour shows at the point, as the server paints a new
    // window's background on its own time.
    QImage grabShowing(const Rect& rect, Point p, uint32_t rgb, uint32_t below = 0) {
        QImage picture;
        waitUntil(
            [&] {
                picture = grabber.grab(rect, below);
                return colourAt(picture, rect, p) == rgb;
            },
            kWait, 0.02);
        return picture;
    }

    X11ScreenGrabber grabber;
};

TEST_F(ScreenGrabberX11, GrabShowsAWindowWhereScreenSpacePutsIt) {
    const Rect frame{300, 200, 400, 300};
    test::ForeignX11Window red(frame, kRed, "red", kOtherPid);
    // Away from the origin and taller below the window than above it, so
    // that a y axis read downward puts the window elsewhere.
    const Rect rect{250, 120, 500, 420};
    struct Case {
        const char* where;
        Point p;
        bool red;
    };
    const Case cases[] = {
        {"centre", frame.center(), true},
        {"just inside the bottom-left corner", {302, 202}, true},
        {"just inside the top-right corner", {697, 497}, true},
        {"just below", {500, 196}, false},
        {"just above", {500, 504}, false},
        {"just left", {296, 350}, false},
    };
    // Through shared memory and through the connection alike.
    X11ScreenGrabber throughConnection(false);
    for (X11ScreenGrabber* g : {&grabber, &throughConnection}) {
        SCOPED_TRACE(g == &grabber ? "shared memory" : "connection");
        QImage picture;
        waitUntil(
            [&] {
                picture = g->grab(rect);
                return colourAt(picture, rect, frame.center()) == kRed;
            },
            kWait, 0.02);
        ASSERT_EQ(picture.size(), QSize(498, 418));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.where);
            EXPECT_EQ(colourAt(picture, rect, c.p) == kRed, c.red)
                << std::hex << colourAt(picture, rect, c.p);
        }
    }
}

TEST_F(ScreenGrabberX11, OurOwnWindowOnTopIsLeftOut) {
    const Rect frame{400, 300, 300, 200};
    test::ForeignX11Window red(frame, kRed, "beneath", kOtherPid);
    test::ClickRecorderWindow ours(kOurs);
    setWindowFrameInScreenSpace(&ours, Rect{450, 350, 100, 100});
    ASSERT_TRUE(test::showAndWaitExposed(&ours));
    ours.raise();
    test::X11Driver driver;
    ASSERT_TRUE(driver.isOpen()) << driver.error();
    // The screen itself shows our window over the other one...
    ASSERT_TRUE(waitUntil(
        [&] {
            return driver.colorAt(driver.grabRootWindow(), {500, 400}) == kOurs;
        },
        kWait));

    // ...and the grab shows what lies beneath it.
    const Rect rect{350, 250, 400, 300};
    const QImage picture = grabShowing(rect, {500, 400}, kRed);
    EXPECT_EQ(colourAt(picture, rect, {500, 400}), kRed);
    EXPECT_EQ(colourAt(picture, rect, {650, 450}), kRed);
    saveForLooking(driver.grabRootWindow(), "grab-screen-as-shown.png");
    saveForLooking(picture, "grab-without-our-window.png");
}

TEST_F(ScreenGrabberX11, GrabBelowAWindowLeavesOutItAndWhatIsAbove) {
    const Rect frame{200, 200, 300, 300};
    test::ForeignX11Window bottom(frame, kRed, "bottom", kOtherPid);
    test::ForeignX11Window middle(Rect{250, 250, 200, 200}, kGreen, "middle", kOtherPid);
    middle.raise();
    test::ClickRecorderWindow ours(kOurs);
    setWindowFrameInScreenSpace(&ours, Rect{300, 300, 100, 100});
    ASSERT_TRUE(test::showAndWaitExposed(&ours));
    ours.raise();

    const Rect rect{150, 150, 400, 400};
    // Everything but ours: the green window in the middle.
    QImage picture = grabShowing(rect, {350, 350}, kGreen);
    EXPECT_EQ(colourAt(picture, rect, {350, 350}), kGreen);
    // Below the green one: the red one, whoever is above.
    picture = grabShowing(rect, {350, 350}, kRed, middle.id());
    EXPECT_EQ(colourAt(picture, rect, {350, 350}), kRed);
    // Below our window (by its id, as other subsystems know it): the green
    // one again, since what lies below counts whoever owns it.
    picture = grabShowing(rect, {350, 350}, kGreen, uint32_t(ours.winId()));
    EXPECT_EQ(colourAt(picture, rect, {350, 350}), kGreen);
}

// Translucent windows keep their own alpha in their pixmaps; the grab must
// blend them as the screen does, not paste them.
TEST_F(ScreenGrabberX11, TranslucentWindowsBlendOverWhatLiesBeneath) {
    const Rect frame{600, 300, 300, 200};
    test::ForeignX11Window red(frame, kRed, "beneath", kOtherPid);
    const QColor tint(0, 0, 255, 128);
    test::ClickRecorderWindow ours(tint);
    makeOverlayWindow(&ours);
    setWindowFrameInScreenSpace(&ours, Rect{650, 350, 100, 100});
    ASSERT_TRUE(test::showAndWaitExposed(&ours));
    ours.raise();
    // Above everything, away from the rectangle: below it, ours counts too.
    test::ForeignX11Window top(Rect{1200, 800, 50, 50}, kGreen, "top", kOtherPid);

    const double a = tint.alpha() / 255.0;
    const QRgb blended = qRgb(int(std::lround(0xdc * (1 - a))), int(std::lround(0x1e * (1 - a))),
                              int(std::lround(255 * a + 0x1e * (1 - a))));
    auto near = [](QRgb x, QRgb y) {
        return std::abs(qRed(x) - qRed(y)) <= 3 && std::abs(qGreen(x) - qGreen(y)) <= 3 &&
               std::abs(qBlue(x) - qBlue(y)) <= 3;
    };
    QImage picture;
    const bool shows = waitUntil(
        [&] {
            picture = grabber.grab(frame, top.id());
            return near(colourAt(picture, frame, {700, 400}), blended);
        },
        kWait, 0.02);
    EXPECT_TRUE(shows) << std::hex << colourAt(picture, frame, {700, 400}) << " instead of "
                       << (blended & 0xffffff);
    EXPECT_EQ(colourAt(picture, frame, {850, 450}), kRed);
}

// The fake that other subsystems' tests use cuts its screen as the real
// grabber cuts the X server's.
TEST_F(ScreenGrabberX11, FakeGrabberCutsTheSameRectangle) {
    const Rect frame{900, 100, 200, 150};
    test::ForeignX11Window red(frame, kRed, "red", kOtherPid);
    const Rect rect{880, 90, 300, 200};
    const QImage real = grabShowing(rect, frame.center(), kRed);
    test::X11Driver driver;
    ASSERT_TRUE(driver.isOpen()) << driver.error();
    test::FakeScreenGrabber fake;
    fake.setScreen(driver.grabRootWindow());
    const QImage cut = fake.grab(rect);
    ASSERT_EQ(cut.size(), real.size());
    for (const Point p : {frame.center(), Point{901, 101}, Point{1099, 249}, Point{899, 101},
                          Point{901, 99}, Point{1101, 249}, Point{1099, 251}}) {
        SCOPED_TRACE(toString(p));
        EXPECT_EQ(colourAt(cut, rect, p) == kRed, colourAt(real, rect, p) == kRed);
    }
    EXPECT_EQ(fake.grabs().size(), 1u);
}

TEST_F(ScreenGrabberX11, WithoutCompositeTheGrabShowsTheScreenAsItIsAndSaysSo) {
    PlainXServer server;
    ASSERT_FALSE(server.display().empty()) << "the second X server did not start";
    test::ScopedEnv display("DISPLAY", server.display());
    const Rect frame{300, 200, 400, 300};
    test::ForeignX11Window red(frame, kRed, "red", kOtherPid);
    test::ForeignX11Window ownOnTop(Rect{400, 300, 100, 100}, kGreen, "ours", uint32_t(getpid()));
    test::WarningCapture warnings;
    X11ScreenGrabber plain;
    ASSERT_TRUE(plain.isOpen());
    EXPECT_FALSE(plain.hasComposite());

    const Rect rect{250, 150, 500, 400};
    QImage picture;
    waitUntil(
        [&] {
            picture = plain.grab(rect);
            return colourAt(picture, rect, {450, 350}) == kGreen;
        },
        kWait, 0.02);
    // Our window is in the picture, and the log says why, once.
    EXPECT_EQ(colourAt(picture, rect, {450, 350}), kGreen);
    EXPECT_EQ(colourAt(picture, rect, {650, 450}), kRed);
    EXPECT_EQ(picture.size(), QSize(498, 398));
    EXPECT_EQ(warnings.count("no Composite extension"), 1u);
}

TEST_F(ScreenGrabberX11, SizesAndRefusals) {
    EXPECT_EQ(grabber.grab(Rect{10, 20, 100, 50}).size(), QSize(98, 48));
    EXPECT_EQ(grabber.grabScreen().size(), QSize(1918, 1078));
    EXPECT_TRUE(grabber.grab(Rect{10, 20, 0, 50}).isNull());

    test::WarningCapture warnings;
    EXPECT_TRUE(grabber.grab(Rect{0, 0, 100, 100}, 0x7ffffff0).isNull());
    EXPECT_TRUE(warnings.contains("is not on the screen"));
    EXPECT_TRUE(grabber.canRecordScreen());
}

TEST_F(ScreenGrabberX11, WindowListRunsFrontToBackWithOwnersNamesAndBounds) {
    const Rect backFrame{100, 600, 200, 100};
    const Rect frontFrame{150, 650, 300, 120};
    test::ForeignX11Window back(backFrame, kRed, "Ünïcode back", kOtherPid);
    test::ForeignX11Window front(frontFrame, kGreen, "front", kOtherPid + 1);
    front.raise();
    test::ClickRecorderWindow ours(kOurs);
    ours.setWindowTitle("our window");
    setWindowFrameInScreenSpace(&ours, Rect{900, 100, 120, 80});
    ASSERT_TRUE(test::showAndWaitExposed(&ours));
    ours.raise();
    waitUntil([&] { return !grabber.windows().empty() && grabber.windows()[0].pid == getpid(); },
              kWait);

    const std::vector<ScreenWindowInfo> list = grabber.windows();
    auto find = [&](const std::string& name) {
        return std::find_if(list.begin(), list.end(),
                            [&](const ScreenWindowInfo& w) { return w.name == name; });
    };
    ASSERT_NE(find("our window"), list.end());
    ASSERT_NE(find("front"), list.end());
    ASSERT_NE(find("Ünïcode back"), list.end());
    EXPECT_EQ(find("our window"), list.begin());
    EXPECT_LT(find("front"), find("Ünïcode back"));

    EXPECT_EQ(*find("front"),
              (ScreenWindowInfo{front.id(), long(kOtherPid + 1), "front", frontFrame}));
    EXPECT_EQ(*find("Ünïcode back"),
              (ScreenWindowInfo{back.id(), long(kOtherPid), "Ünïcode back", backFrame}));
    EXPECT_EQ(find("our window")->pid, long(getpid()));
    EXPECT_EQ(find("our window")->id, uint32_t(ours.winId()));
}

}  // namespace
}  // namespace sx
