#pragma once
// The recording areas the settings bar offers, and the frame of a
// fixed-size region. Sizes in the table are device pixels; what the bar asks
// for is points on the deepest screen, so every size is divided by that
// screen's scale.
//
// Rules:
// - Areas are the stored values of SXToolController::videoRecordSize: a
//   menu entry's position equals its area, the separator (3) included, so
//   the stored value never has to be translated.
// - Only areas 4 to 8 have a fixed size; every other area has the zero size.
// - The overloads that take a screen are the rules; the others apply them
//   to the deepest screen and the stored area.

#include <cstdint>
#include <span>
#include <string>

#include "platform/Geometry.h"
#include "platform/Screens.h"

namespace sx {

inline constexpr uint64_t kVideoRecordSizeFree = 0;
inline constexpr uint64_t kVideoRecordSizeWindow = 1;
inline constexpr uint64_t kVideoRecordSizeFullScreen = 2;
inline constexpr uint64_t kVideoRecordSizeSeparator = 3;
inline constexpr uint64_t kVideoRecordSizeFirstFixed = 4;
inline constexpr uint64_t kVideoRecordSizeLastFixed = 8;

struct VideoRecordAreaEntry {
    uint64_t area;
    // A localization key for the first three, the title as shown for the
    // fixed sizes, empty for the separator.
    const char* title;
    bool localized;
    Size pixels;  // zero for areas without a fixed size
};

class SXVideoRecordSettingsWindowViewModel {
public:
    // The region menu's entries in menu order.
    static std::span<const VideoRecordAreaEntry> videoRecordAreaEntries();

    static Size sizeForVideoRecordSize(uint64_t area);
    static Size sizeForVideoRecordSize(uint64_t area, const ScreenInfo& screen);

    // Whether the screen's frame is at least that wide and that high.
    static bool checkVideoResolutionCanPresentForSize(Size size);
    static bool checkVideoResolutionCanPresentForSize(Size size, const ScreenInfo& screen);

    // The stored area's size centred on the screen, then pulled left and
    // down so that it does not pass the screen's right or top edge. The
    // window frame is not consulted: a fixed size always starts centred.
    static Rect frameForVideoRecordByWindowFrame(const Rect& windowFrame);
    static Rect frameForVideoRecordByWindowFrame(uint64_t area, const ScreenInfo& screen);
};

}  // namespace sx
