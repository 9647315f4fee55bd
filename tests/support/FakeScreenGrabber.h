#pragma once
// A screen grabber for the tests of the subsystems that take pictures of the
// screen: the screen is an image the test sets (in the X server's pixels,
// top-down, primary screen at its top-left corner, one pixel per point) and
// the window list is the test's own. Grabs cut the rectangle out of that
// image by the real rules (inset by one point, screen space y up) and record
// which window they were asked to look below.

#include "platform/capture/ScreenGrabber.h"

namespace sx::test {

class FakeScreenGrabber final : public ScreenGrabber {
public:
    struct Grab {
        Rect rect;
        uint32_t belowWindow = 0;
    };

    void setScreen(QImage screen) { screen_ = std::move(screen); }
    void setWindows(std::vector<ScreenWindowInfo> windows) { windows_ = std::move(windows); }
    void setCanRecordScreen(bool can) { canRecord_ = can; }
    const std::vector<Grab>& grabs() const { return grabs_; }

    bool canRecordScreen() override { return canRecord_; }
    std::vector<ScreenWindowInfo> windows() override { return windows_; }
    QImage grab(const Rect& rect, uint32_t belowWindow = 0) override;
    QImage grabScreen(uint32_t belowWindow = 0) override;

private:
    QImage screen_;
    std::vector<ScreenWindowInfo> windows_;
    std::vector<Grab> grabs_;
    bool canRecord_ = true;
};

}  // namespace sx::test
