/*
 * Chooses a pointer picture and hot spot from the tool state and board type, then applies the
 * choice to a widget. The choice is made first as plain data: a name, a hot spot and an arrow
 * flag. The setter then fetches the picture again by that name to build the real cursor. Each
 * choice for a widget raises a count stored on the widget itself, which is how a postponed arrow
 * finds out that it is out of date.
 */
#include "app/canvas/SXToolController+Cursor.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <QtGlobal>

#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/PreferenceController.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/windows/OverlayWindow.h"

namespace sx {
namespace {

// Counts the cursors chosen for a widget, so that an arrow still waiting for
// its turn knows when a later choice has overtaken it.
constexpr char kCursorChoiceProperty[] = "sxToolCursorChoice";

// A widget without the property reads as 0, so its first choice is number 1.
uint64_t nextChoice(QWidget* target) {
    const uint64_t choice = target->property(kCursorChoiceProperty).toULongLong() + 1;
    target->setProperty(kCursorChoiceProperty, QVariant::fromValue<qulonglong>(choice));
    return choice;
}

// The null image is handed back after the warning; each caller has to turn it into the arrow
// itself.
QImage toolImage(const std::string& name, const ToolImageLookup& images) {
    QImage image = images(name);
    if (image.isNull())
        qWarning("tool cursor: the image \"%s\" is missing; the arrow stands in", name.c_str());
    return image;
}

}  // namespace

ToolCursor toolCursorFor(uint64_t toolState, uint64_t boardType) {
    return toolCursorFor(toolState, boardType, imageWithName);
}

// The lookup is called only for states that have a picture, and must not be an empty function
// then.
ToolCursor toolCursorFor(uint64_t toolState, uint64_t boardType, const ToolImageLookup& images) {
    std::string name;
    switch (toolState) {
        case kToolStateEraser:
            name = std::string("ic_cusor_eraser") + "-Normal";
            break;
        case kToolStateLaser:
            name = "laser_red-light";
            break;
        case kToolStatePen:
            name = "ic_cursor_pen";
            break;
        case kToolStateMagnifier: {
            const bool whiteBoard =
                boardType == kBoardTypeWhiteboard || boardType == kBoardTypeDiscussion;
            name = std::string("ic_menu_zoom") + (whiteBoard ? "-Normal" : "-Highlighted");
            break;
        }
        default:
            return {{}, {}, true};
    }
    const QImage image = toolImage(name, images);
    // The name is kept although the arrow stands in. The setter relies on this to tell a missing
    // picture, set at once, from a tool without one, set later.
    if (image.isNull()) return {name, {}, true};
    // Size in points, not pixels: a 32 pixel picture at ratio 2 counts as 16, which puts the
    // laser's hot spot at 8.
    const QSizeF size = image.deviceIndependentSize();
    Point hotSpot;
    switch (toolState) {
        case kToolStateEraser:
            // The bottom row is height - 1, as rows count from 0: a picture 20 high gets 19, still
            // inside it.
            hotSpot = {0, size.height() - 1};
            break;
        case kToolStateLaser:
            hotSpot = {size.width() / 2, size.height() / 2};
            break;
        case kToolStateMagnifier:
            hotSpot = {size.width() / 4, size.height() / 4};
            break;
        default:
            break;
    }
    return {name, hotSpot, false};
}

ToolCursor toolCursorForPreference() {
    return toolCursorFor(PreferenceController::toolState(),
                         PreferenceController::nowUseBoardType());
}

void setCustomCursorImageByPreference(QWidget* target) {
    Q_ASSERT(isMainThread());
    // Read once, so the cursor and the notification below go by the same state.
    const uint64_t toolState = PreferenceController::toolState();
    const ToolCursor chosen = toolCursorFor(toolState, PreferenceController::nowUseBoardType());
    if (!target) {
        qWarning("setCustomCursorImageByPreference: no widget to set the cursor on");
    } else if (chosen.systemArrow && chosen.imageName.empty()) {
        // The arrow follows on a later turn; a cursor chosen for the widget
        // before then must not be overwritten by it.
        const uint64_t choice = nextChoice(target);
        // The guarded pointer turns null if the widget is destroyed before this runs. Of several
        // arrows waiting for one widget, only the latest choice can still match the count.
        runLater([target = QPointer<QWidget>(target), choice] {
            if (target && target->property(kCursorChoiceProperty).toULongLong() == choice)
                target->setCursor(Qt::ArrowCursor);
        });
    } else {
        // The number itself is not needed here; raising the count is what cancels an arrow still
        // waiting.
        nextChoice(target);
        target->setCursor(chosen.systemArrow
                              ? QCursor(Qt::ArrowCursor)
                              : cursorFromImage(imageWithName(chosen.imageName), chosen.hotSpot));
    }
    // Tests the tool state rather than the chosen cursor, so the post also happens when the
    // magnifier's picture is missing.
    if (toolState == kToolStateMagnifier)
        NotificationCenter::defaultCenter().post(kSetMagnifierCursorNotification);
}

QCursor hitScaleCursor() {
    const QImage dot = toolImage("ic_dot02", imageWithName);
    if (dot.isNull()) return QCursor(Qt::ArrowCursor);
    // Example: a 16 by 16 dot is scaled to 8 by 8, and its hot spot becomes (2, 2).
    const QImage scaled = imageScalingMaxLength(dot, dot.deviceIndependentSize().width() / 2);
    const QSizeF size = scaled.deviceIndependentSize();
    return cursorFromImage(scaled, {size.width() / 4, size.height() / 4});
}

}  // namespace sx
