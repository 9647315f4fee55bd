/*
 * Builds the style of a live stroke from the tool state and the settings, replaces widths that
 * would draw nothing, and copies the style into the stroke to be stored.
 */
#include "app/canvas/InkStyle.h"

#include <QtGlobal>

#include <mutex>

#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/SXToolController.h"

namespace sx {

namespace {

// A stored 0 counts as missing too. The warning appears once per process, since this runs each
// time the pen in force is read.
double usableWidth(uint64_t penSize) {
    if (penSize != PreferenceController::kMissingInteger && penSize > 0) {
        return static_cast<double>(penSize);
    }
    static std::once_flag told;
    std::call_once(told, [] {
        qWarning("Ink: the settings hold no pen width; strokes take the default width %g",
                 InkStyle::kDefaultWidth);
    });
    return InkStyle::kDefaultWidth;
}

}  // namespace

InkStyle InkStyle::penInForce() {
    const SXToolController& tools = SXToolController::sharedInstance();
    InkStyle style;
    style.penColor = PreferenceController::orZero(tools.systemSXPenColor());
    style.color = tools.colorForPenColor(style.penColor).value_or(QColor(Qt::transparent));
    style.width = usableWidth(PreferenceController::penSize());
    style.penType = PreferenceController::orZero(PreferenceController::penType());
    return style;
}

InkStyle InkStyle::withDrawableWidth() const {
    InkStyle style = *this;
    // The negated test also catches a NaN width, which a plain "width <= 0" would let through.
    if (!(style.width > 0)) style.width = kDefaultWidth;
    return style;
}

void InkStyle::applyTo(StrokeModel& stroke) const {
    stroke.penSize = width;
    stroke.penColor = penColor;
    stroke.penType = penType;
}

}  // namespace sx
