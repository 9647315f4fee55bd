#include "app/canvas/InkStyle.h"

#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/SXToolController.h"

namespace sx {

InkStyle InkStyle::penInForce() {
    InkStyle style;
    style.color =
        SXToolController::sharedInstance().systemPenColor().value_or(QColor(Qt::transparent));
    style.width =
        static_cast<double>(PreferenceController::orZero(PreferenceController::penSize()));
    style.penType = PreferenceController::orZero(PreferenceController::penType());
    return style;
}

}  // namespace sx
