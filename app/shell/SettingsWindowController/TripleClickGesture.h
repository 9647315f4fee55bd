#pragma once
// A click gesture that needs three clicks, attached to any widget (a label or
// an image shows no button, so they get no click of their own).
//
// Rules:
// - Clicks are counted at the left button's release inside the widget: a
//   release comes once per click whatever the window system makes of double
//   clicks, so three releases are three clicks.
// - Each click must come within the double-click interval of the one before
//   and within the drag distance of it, else it starts a new count.
// - The action runs on a later turn of the main loop, after the release has
//   been delivered, so that it may run a modal dialog; a gesture whose
//   widget has gone by then runs nothing.
// - The gesture is the widget's Qt child: it goes with the widget. It never
//   consumes an event.

#include <QObject>
#include <QPointF>

#include <functional>

class QWidget;

namespace sx {

class TripleClickGesture : public QObject {
public:
    TripleClickGesture(QWidget* target, std::function<void()> action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> action_;
    int clicks_ = 0;
    quint64 lastRelease_ = 0;
    QPointF lastPosition_;
};

}  // namespace sx
