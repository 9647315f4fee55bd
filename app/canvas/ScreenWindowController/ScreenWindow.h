#pragma once
// The board window: a frameless, translucent window above normal windows,
// holding the board's content view over all of it. It can become the active
// window and tells its owner when it does and when it moves to another
// screen.
//
// Translucency needs a compositing manager. Without one, what lies beneath a
// translucent window cannot show through it, so the window paints a picture
// of the desktop taken just before it appeared (setFrozenDesktop): the
// screen-annotation board then writes over a still picture of the screen.

#include <QImage>
#include <QWidget>

#include <functional>

namespace sx {

class ScreenWindowView;

class ScreenWindow : public QWidget {
    Q_OBJECT
public:
    ScreenWindow();
    ~ScreenWindow() override;

    ScreenWindowView* contentView() const { return contentView_; }

    // Painted beneath the content view; null for none.
    void setFrozenDesktop(const QImage& picture);
    const QImage& frozenDesktop() const { return frozenDesktop_; }

    std::function<void()> onBecomeKey;
    std::function<void()> onResignKey;
    std::function<void()> onScreenChanged;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    ScreenWindowView* contentView_;  // child widget
    QImage frozenDesktop_;
    bool watchingScreen_ = false;
};

}  // namespace sx
