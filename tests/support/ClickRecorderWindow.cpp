/*
 * Mouse presses, releases and moves go through record(), while key events are appended directly,
 * so events_ holds both kinds in one list in order of arrival. presses() filters that list on each
 * call, and painting never touches it.
 */
#include "tests/support/ClickRecorderWindow.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace sx::test {

ClickRecorderWindow::ClickRecorderWindow(QColor fill, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), fill_(fill) {
    // Closing this window does not count towards Qt's quit when the last window closes, so a
    // test's application keeps running.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Key events go to the focused widget, so the window must be able to take focus by click or
    // tab.
    setFocusPolicy(Qt::StrongFocus);
}

std::vector<ClickRecorderWindow::Event> ClickRecorderWindow::presses() const {
    std::vector<Event> list;
    for (const Event& e : events_)
        if (e.type == QEvent::MouseButtonPress) list.push_back(e);
    return list;
}

void ClickRecorderWindow::record(QEvent::Type type, QMouseEvent* event) {
    events_.push_back({type, event->button(), event->position().toPoint()});
    event->accept();
}

void ClickRecorderWindow::mousePressEvent(QMouseEvent* event) {
    record(QEvent::MouseButtonPress, event);
}

void ClickRecorderWindow::mouseReleaseEvent(QMouseEvent* event) {
    record(QEvent::MouseButtonRelease, event);
}

void ClickRecorderWindow::mouseMoveEvent(QMouseEvent* event) {
    // For a move, button() is Qt::NoButton; without mouse tracking, moves arrive only while a
    // button is held.
    record(QEvent::MouseMove, event);
}

void ClickRecorderWindow::keyPressEvent(QKeyEvent* event) {
    events_.push_back({QEvent::KeyPress, Qt::NoButton, {}, event->key()});
}

void ClickRecorderWindow::keyReleaseEvent(QKeyEvent* event) {
    events_.push_back({QEvent::KeyRelease, Qt::NoButton, {}, event->key()});
}

// The colour as it is, alpha included, so that an overlay made from this
// window shows it translucent.
void ClickRecorderWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), fill_);
}

}  // namespace sx::test
