/*
 * Sets up a frameless, translucent window at the overlay level and handles its keys, passing Esc
 * to the delegate and dropping the rest.
 */
#include "app/capture/VXSnapshotWindowController/VXSnapshotWindow.h"

#include <QKeyEvent>

#include "platform/windows/OverlayWindow.h"
#include "platform/windows/WindowLevels.h"

namespace sx {

VXSnapshotWindow::VXSnapshotWindow() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool) {
    setObjectName("VXSnapshotWindow");
    setWindowTitle("Snapshot");
    // The mask's alpha and the cleared selection need a window with transparency; otherwise the
    // screen beneath would not show through.
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    makeOverlayWindow(this);
    setWindowLevel(this, kLevel);
}

void VXSnapshotWindow::setMaskColor(const QColor& color) {
    if (!color.isValid()) return;
    maskColor_ = color;
    update();
}

void VXSnapshotWindow::keyPressEvent(QKeyEvent* event) {
    event->accept();
    if (event->key() == Qt::Key_Escape && delegate_) delegate_->snapshotWindowPressEscKey(*this);
}

}  // namespace sx
