// Window levels against the private X server, which has no window manager:
// the stacking is read back from the screen where the windows overlap.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/MainLoop.h"
#include "platform/windows/OverlayWindow.h"
#include "platform/windows/WindowLevels.h"
#include "tests/support/ClickRecorderWindow.h"
#include "tests/support/X11Driver.h"

namespace sx {
namespace {

using test::ClickRecorderWindow;
using test::X11Driver;

const Rect kFrame{{300, 300}, {200, 150}};
const Point kOverlap{400, 375};

class WindowLevelsX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = test::x11Unavailable()) GTEST_SKIP() << *why;
        ASSERT_TRUE(driver.isOpen()) << driver.error();
    }

    ClickRecorderWindow* make(QColor color, int level) {
        windows.push_back(std::make_unique<ClickRecorderWindow>(color));
        ClickRecorderWindow* w = windows.back().get();
        if (level) setWindowLevel(w, level);
        setWindowFrameInScreenSpace(w, kFrame);
        return w;
    }

    // The colour on top where every window overlaps, once it is `expected`.
    bool onTopBecomes(QColor expected) {
        return waitUntil(
            [&] { return X11Driver::colorAt(driver.grabRootWindow(), kOverlap) == expected; }, 5);
    }
    QColor onTop() { return X11Driver::colorAt(driver.grabRootWindow(), kOverlap); }

    X11Driver driver;
    std::vector<std::unique_ptr<ClickRecorderWindow>> windows;
};

TEST_F(WindowLevelsX11, HigherLevelsStayInFrontWhateverIsShownLast) {
    const QColor overlay(200, 0, 0), region(0, 160, 0), webcam(0, 0, 200), plain(90, 90, 90);
    auto* o = make(overlay, 1000);
    auto* r = make(region, 101);
    auto* w = make(webcam, 24);
    auto* p = make(plain, 0);
    // Shown highest first: each later show would put itself on top.
    for (QWidget* window :
         {static_cast<QWidget*>(o), static_cast<QWidget*>(r), static_cast<QWidget*>(w)})
        ASSERT_TRUE(test::showAndWaitExposed(window));
    EXPECT_TRUE(onTopBecomes(overlay)) << onTop().name().toStdString();

    // A window without a level comes up beneath every levelled one.
    ASSERT_TRUE(test::showAndWaitExposed(p));
    waitKeepingLoop(0.1);
    EXPECT_EQ(onTop(), overlay);

    // Raised by hand out of order, the order is mended on the next restack.
    w->raise();
    EXPECT_TRUE(onTopBecomes(webcam));
    restackWindowLevels();
    EXPECT_TRUE(onTopBecomes(overlay)) << onTop().name().toStdString();

    o->hide();
    EXPECT_TRUE(onTopBecomes(region));
}

TEST_F(WindowLevelsX11, WithinALevelTheLatestShownIsInFront) {
    const QColor first(200, 120, 0), second(0, 120, 200);
    auto* a = make(first, 24);
    auto* b = make(second, 24);
    ASSERT_TRUE(test::showAndWaitExposed(a));
    ASSERT_TRUE(test::showAndWaitExposed(b));
    EXPECT_TRUE(onTopBecomes(second));
    a->hide();
    a->show();
    EXPECT_TRUE(onTopBecomes(first));
    restackWindowLevels();
    waitKeepingLoop(0.1);
    EXPECT_EQ(onTop(), first) << "a restack keeps the order of showing";
    EXPECT_EQ(windowLevel(a), 24);
    EXPECT_EQ(windowLevel(nullptr), 0);
}

}  // namespace
}  // namespace sx
