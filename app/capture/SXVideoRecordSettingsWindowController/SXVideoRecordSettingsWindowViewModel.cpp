#include "app/capture/SXVideoRecordSettingsWindowController/SXVideoRecordSettingsWindowViewModel.h"

#include <algorithm>
#include <array>

#include "app/foundation/SXToolController/SXToolController.h"

namespace sx {

namespace {

constexpr std::array<VideoRecordAreaEntry, 9> kEntries{{
    {kVideoRecordSizeFree, "MLS_VideoMenuFreeSelect", true, {}},
    {kVideoRecordSizeWindow, "MLS_VideoMenuPickWindow", true, {}},
    {kVideoRecordSizeFullScreen, "MLS_VideoMenuFullScreen", true, {}},
    {kVideoRecordSizeSeparator, "", false, {}},
    {4, "1920x1080 (FHD)", false, {1920, 1080}},
    {5, "1280x720 (HD)", false, {1280, 720}},
    {6, "1024x768 (XGA)", false, {1024, 768}},
    {7, "854x480 (FWVGA)", false, {854, 480}},
    {8, "640x480 (VGA)", false, {640, 480}},
}};

}  // namespace

std::span<const VideoRecordAreaEntry>
SXVideoRecordSettingsWindowViewModel::videoRecordAreaEntries() {
    return kEntries;
}

Size SXVideoRecordSettingsWindowViewModel::sizeForVideoRecordSize(uint64_t area) {
    return sizeForVideoRecordSize(area, Screens::shared().deepestScreen());
}

Size SXVideoRecordSettingsWindowViewModel::sizeForVideoRecordSize(uint64_t area,
                                                                  const ScreenInfo& screen) {
    if (area < kVideoRecordSizeFirstFixed || area > kVideoRecordSizeLastFixed) return {};
    // A screen that reports no scale is taken as one pixel per point rather
    // than giving an infinite region.
    const double scale = screen.scale > 0 ? screen.scale : 1;
    const Size pixels = kEntries[area].pixels;
    return Size{pixels.width / scale, pixels.height / scale};
}

bool SXVideoRecordSettingsWindowViewModel::checkVideoResolutionCanPresentForSize(Size size) {
    return checkVideoResolutionCanPresentForSize(size, Screens::shared().deepestScreen());
}

bool SXVideoRecordSettingsWindowViewModel::checkVideoResolutionCanPresentForSize(
    Size size, const ScreenInfo& screen) {
    return screen.frame.width() >= size.width && screen.frame.height() >= size.height;
}

Rect SXVideoRecordSettingsWindowViewModel::frameForVideoRecordByWindowFrame(
    const Rect& windowFrame) {
    (void)windowFrame;
    return frameForVideoRecordByWindowFrame(SXToolController::videoRecordSize(),
                                            Screens::shared().deepestScreen());
}

Rect SXVideoRecordSettingsWindowViewModel::frameForVideoRecordByWindowFrame(
    uint64_t area, const ScreenInfo& screen) {
    const Size size = sizeForVideoRecordSize(area, screen);
    const Rect& s = screen.frame;
    double x = s.minX() + (s.width() - size.width) / 2;
    double y = s.minY() + (s.height() - size.height) / 2;
    x = std::min(x, s.maxX() - size.width);
    y = std::min(y, s.maxY() - size.height);
    return Rect{x, y, size.width, size.height};
}

}  // namespace sx
