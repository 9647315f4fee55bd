/*
 * Counts left-button releases on one widget and runs an action at the third in quick succession.
 * The filter sees the widget's events but lets all of them through, and the count starts again
 * once the action is queued.
 */
#include "app/shell/SettingsWindowController/TripleClickGesture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWidget>

namespace sx {

TripleClickGesture::TripleClickGesture(QWidget* target, std::function<void()> action)
    : QObject(target), action_(std::move(action)) {
    target->installEventFilter(this);
}

bool TripleClickGesture::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const auto* widget = static_cast<QWidget*>(watched);
    if (mouse->button() != Qt::LeftButton ||
        !widget->rect().contains(mouse->position().toPoint())) {
        clicks_ = 0;
        return false;
    }
    const auto interval =
        static_cast<quint64>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    // The timestamps are unsigned, so the order test has to come before the subtraction: a release
    // stamped earlier than the last would wrap to a huge interval.
    const bool follows =
        clicks_ > 0 && mouse->timestamp() >= lastRelease_ &&
        mouse->timestamp() - lastRelease_ <= interval &&
        (mouse->position() - lastPosition_).manhattanLength() <= QApplication::startDragDistance();
    clicks_ = follows ? clicks_ + 1 : 1;
    lastRelease_ = mouse->timestamp();
    lastPosition_ = mouse->position();
    if (clicks_ == 3) {
        clicks_ = 0;
        QMetaObject::invokeMethod(
            this, [this] { action_(); }, Qt::QueuedConnection);
    }
    return false;
}

}  // namespace sx
