#pragma once
// The busy cover: a whitish sheet over a view with a spinning indicator and a
// message label in its middle. It swallows mouse presses, so clicks never
// reach the controls it covers. A wait the user may end also has a Cancel
// button under the label (setCancelAction); the spinner, the label and the
// button are then centred together.

#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <functional>

class QPushButton;

namespace sx {

// An indeterminate spinner: twelve spokes turning one step every 80 ms.
class BusySpinner : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(QWidget* parent = nullptr);
    bool isAnimating() const { return timer_.isActive(); }
    void startAnimation() { timer_.start(); }
    void stopAnimation() { timer_.stop(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer timer_;
    int step_ = 0;
};

class BusyView : public QWidget {
    Q_OBJECT
public:
    explicit BusyView(QWidget* parent = nullptr);

    BusySpinner* indicator() const { return indicator_; }
    QLabel* messageLabel() const { return label_; }
    // Null until setCancelAction.
    QPushButton* cancelButton() const { return cancel_; }

    // Shows a button titled `title` under the label; each click (or Escape
    // while the cover has the focus) calls `onCancel`.
    void setCancelAction(const QString& title, std::function<void()> onCancel);

    // The indicator's side for a cover of the given size: the smallest of
    // 30, width - 2 and height - 2 (never negative).
    static int indicatorSide(QSize cover);

    // Places the indicator and the label for the cover's size. Runs at every
    // resize; call it after giving a cover that is not yet shown its frame,
    // as Qt holds back the resize events of hidden widgets.
    void layoutContents();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    BusySpinner* indicator_;
    QLabel* label_;
    QPushButton* cancel_ = nullptr;
    std::function<void()> onCancel_;
};

}  // namespace sx
