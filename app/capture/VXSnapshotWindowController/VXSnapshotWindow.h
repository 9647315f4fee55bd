#pragma once
// The borderless overlay window of a screenshot: it covers the screen it is
// given, takes every click and the keyboard, and cannot be moved.
//
// Rules:
// - Esc goes to the window's delegate; every other key is swallowed, so no
//   key reaches what lies beneath while a shot is taken.
// - The mask colour is the window's background; the content view paints it.
//   Its alpha decides how much of the screen shows through (0.5 while
//   waiting, 0.01 once a selection stands, when the overlay must still take
//   every click).
// - Level 1000 (platform/windows/WindowLevels.h), above every other window
//   of the program.
//
// Main thread only.

#include <QColor>
#include <QWidget>

namespace sx {

class VXSnapshotWindow;

class VXSnapshotWindowDelegate {
public:
    virtual ~VXSnapshotWindowDelegate() = default;
    virtual void snapshotWindowPressEscKey(VXSnapshotWindow& window) { (void)window; }
};

class VXSnapshotWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLevel = 1000;

    VXSnapshotWindow();

    void setSnapshotWindowDelegate(VXSnapshotWindowDelegate* delegate) { delegate_ = delegate; }

    QColor maskColor() const { return maskColor_; }
    // An invalid colour is ignored.
    void setMaskColor(const QColor& color);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QColor maskColor_{0, 0, 0, 128};
    VXSnapshotWindowDelegate* delegate_ = nullptr;  // not owned
};

}  // namespace sx
