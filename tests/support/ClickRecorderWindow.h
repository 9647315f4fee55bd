#pragma once
// A plain window filled with one colour that records the mouse and key
// events it receives: what lies beneath an overlay in click-through checks,
// and a target for the X driver's own checks.

#include <QColor>
#include <QEvent>
#include <QWidget>

#include <vector>

class QKeyEvent;
class QMouseEvent;

namespace sx::test {

class ClickRecorderWindow : public QWidget {
    Q_OBJECT
public:
    struct Event {
        QEvent::Type type;       // press, release, move, key press, key release
        Qt::MouseButton button;  // the button that changed (presses, releases)
        QPoint local;            // top-left coordinates in the window
        int key = 0;             // key events
    };

    explicit ClickRecorderWindow(QColor fill = QColor(40, 90, 200), QWidget* parent = nullptr);
    const std::vector<Event>& events() const { return events_; }
    std::vector<Event> presses() const;
    void clear() { events_.clear(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void record(QEvent::Type type, QMouseEvent* event);

    QColor fill_;
    std::vector<Event> events_;
};

}  // namespace sx::test
