/*
 * Converts the platform's screen list into display rectangles whose y axis grows downward, and
 * links the device layer to it. ScreenDisplayQuery wraps the conversion as a query that reads the
 * shared screens anew at each call. WatchScreenChanges passes the change signal on to the layer.
 */
#include "tabletservice/device/ScreenDisplays.h"

#include <algorithm>

std::vector<sx::DisplayBounds> DisplayBoundsOf(const std::vector<sx::ScreenInfo>& screens) {
    const auto primary = std::find_if(screens.begin(), screens.end(),
                                      [](const sx::ScreenInfo& s) { return s.primary; });
    // Without a primary screen the first one supplies the reference height, and the list then
    // keeps the system's order.
    const double primaryHeight = primary != screens.end() ? primary->frame.height()
                                 : screens.empty()        ? 0
                                                          : screens.front().frame.height();
    std::vector<sx::DisplayBounds> out;
    const auto add = [&](const sx::ScreenInfo& s) {
        // Flips the y axis against the reference height: with 1080, a frame spanning y 0 to 900
        // gets top 180 and bottom 1080.
        const double top = primaryHeight - s.frame.maxY();
        out.push_back({int32_t(s.frame.minX()), int32_t(top), int32_t(s.frame.maxX()),
                       int32_t(top + s.frame.height())});
    };
    if (primary != screens.end()) add(*primary);
    for (auto it = screens.begin(); it != screens.end(); ++it) {
        if (it != primary) add(*it);
    }
    return out;
}

TabletDevices::DisplayQuery ScreenDisplayQuery() {
    return []() -> std::optional<std::vector<sx::DisplayBounds>> {
        std::vector<sx::DisplayBounds> bounds = DisplayBoundsOf(sx::Screens::shared().screens());
        if (bounds.empty()) return std::nullopt;
        return bounds;
    };
}

QMetaObject::Connection WatchScreenChanges(TabletDevices& layer) {
    return QObject::connect(&sx::Screens::shared(), &sx::Screens::screensChanged,
                            [&layer] { layer.OnDisplaysReconfigured(); });
}
