// The magnifier end to end on the test display (Xvfb with a compositing
// manager): a striped test pattern under the magnifier's window, the lens
// pressed and dragged with synthesized pointer input, and what the lens
// shows read from a picture of the screen as the X server shows it.

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include <memory>
#include <string>
#include <vector>

#include "app/canvas/MagnifierWindowController/MagnifierWindowController.h"
#include "app/canvas/SXToolController+Cursor.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/SettingsDomain.h"
#include "platform/windows/OverlayWindow.h"
#include "tests/support/X11Driver.h"

namespace sx::test {
namespace {

constexpr int kStripe = 8;

// With SX_SCREENSHOT_DIR set, the screen is also written there to look at.
void keepScreenshot(const QImage& screen, const char* name) {
    const QString dir = qEnvironmentVariable("SX_SCREENSHOT_DIR");
    if (dir.isEmpty() || screen.isNull()) return;
    QDir().mkpath(dir);
    screen.save(dir + "/" + name + ".png");
}

// Vertical stripes, red and blue, kStripe pixels each.
QPixmap stripes(QSize size) {
    QPixmap pattern(size);
    QPainter p(&pattern);
    for (int x = 0; x < size.width(); x += kStripe)
        p.fillRect(x, 0, kStripe, size.height(), (x / kStripe) % 2 ? Qt::blue : Qt::red);
    return pattern;
}

// The lengths of the runs of red and of blue along a row of the screen,
// from x0 to x1, without the runs cut by either end; empty when anything
// but red or blue lies on the row.
std::vector<int> stripeRuns(const QImage& root, double y, double x0, double x1) {
    std::vector<int> runs;
    char last = 0;
    for (double x = x0; x < x1; x += 1) {
        const QColor c = X11Driver::colorAt(root, {x, y});
        const char kind = c.red() > 150 && c.blue() < 100   ? 'r'
                          : c.blue() > 150 && c.red() < 100 ? 'b'
                                                            : 0;
        if (!kind) return {};
        if (kind == last) {
            ++runs.back();
        } else {
            runs.push_back(1);
            last = kind;
        }
    }
    if (runs.size() < 3) return {};
    return {runs.begin() + 1, runs.end() - 1};
}

// Every whole run about `width` pixels long, and at least three of them.
bool runsOf(const std::vector<int>& runs, int width) {
    if (runs.size() < 3) return false;
    for (int r : runs)
        if (r < width - 2 || r > width + 2) return false;
    return true;
}

std::string toText(const std::vector<int>& runs) {
    std::string s;
    for (int r : runs) s += std::to_string(r) + " ";
    return s.empty() ? "(not stripes)" : s;
}

class MagnifierX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = x11Unavailable()) GTEST_SKIP() << *why;
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        PreferenceController::setToolState(kToolStateMagnifier);
        ASSERT_TRUE(driver.isOpen()) << driver.error();
        screen = Screens::shared().deepestScreen().visibleFrame;
        ASSERT_GT(screen.width(), 600);
    }
    void TearDown() override {
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
    }

    // The runs along a row through a lens centred at `centre`, over its
    // middle 120 points.
    std::vector<int> runsThrough(const QImage& root, Point centre, double dy = 0) {
        return stripeRuns(root, centre.y + dy, centre.x - 60, centre.x + 60);
    }
    bool screenShowsRunsOf(Point centre, int width, double dy = 0) {
        return waitUntil(
            [&] {
                root = driver.grabRootWindow();
                return runsOf(runsThrough(root, centre, dy), width);
            },
            5, 0.02);
    }

    X11Driver driver;
    Rect screen;
    QImage root;
};

TEST_F(MagnifierX11, TheLensMagnifiesThePatternNotItselfAndFollowsThePointer) {
    QLabel pattern;
    pattern.setWindowFlags(Qt::FramelessWindowHint);
    setWindowFrameInScreenSpace(&pattern, screen);
    pattern.setPixmap(stripes(pattern.size()));
    ASSERT_TRUE(showAndWaitExposed(&pattern));

    MagnifierWindowController magnifier;
    magnifier.makeKeyAndOrderFront();
    ASSERT_TRUE(showAndWaitExposed(magnifier.window()));

    // Near the top the lens flips below the pointer: its centre 120 points
    // under it, and the area it shows, centred 20 under the pointer, reaches
    // into the lens's own frame (its lower half shows what lies under
    // itself).
    const Point from{screen.midX() - 250, screen.maxY() - 60};
    const Point to{from.x + 400, from.y - 10};
    auto lensCentre = [](Point p) { return Point{p.x, p.y - 120}; };
    ASSERT_TRUE(screenShowsRunsOf(lensCentre(from), kStripe)) << "the pattern shows as it is";

    ASSERT_TRUE(driver.movePointer(from));
    ASSERT_TRUE(driver.pressButton(1));
    ASSERT_TRUE(waitUntil(
        [&] {
            auto* lens = magnifier.viewModel().magnifierView();
            return lens && lens->isVisible();
        },
        5))
        << "pressing shows the lens";
    EXPECT_TRUE(screenShowsRunsOf(lensCentre(from), 2 * kStripe))
        << "twice as large: " << toText(runsThrough(root, lensCentre(from)));

    // A hand-paced drag: each move reaches the program before the next.
    constexpr int kSteps = 40;
    for (int i = 1; i <= kSteps; ++i) {
        const double t = double(i) / kSteps;
        ASSERT_TRUE(
            driver.movePointer({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}));
        waitKeepingLoop(0.005);
    }
    EXPECT_TRUE(screenShowsRunsOf(lensCentre(to), 2 * kStripe))
        << "the lens followed the pointer: " << toText(runsThrough(root, lensCentre(to)));
    // Where the lens shows the screen under itself, it shows the pattern,
    // not its own enlarged picture (stripes four times as wide).
    EXPECT_TRUE(screenShowsRunsOf(lensCentre(to), 2 * kStripe, -40))
        << "under itself: " << toText(runsThrough(root, lensCentre(to), -40));
    EXPECT_TRUE(screenShowsRunsOf(lensCentre(from), kStripe))
        << "nothing is left where it was: " << toText(runsThrough(root, lensCentre(from)));
    keepScreenshot(root, "magnifier-over-pattern");

    ASSERT_TRUE(driver.releaseButton(1));
    EXPECT_TRUE(screenShowsRunsOf(lensCentre(to), kStripe)) << "releasing takes the lens away";
    magnifier.close();
}

}  // namespace
}  // namespace sx::test
