/*
 * Gives the board its top-level window: it keeps the content view as large as itself, paints the
 * clear or frozen background beneath it, and passes activation and screen changes on through
 * callbacks its owner sets.
 */
#include "app/canvas/ScreenWindowController/ScreenWindow.h"

#include <QEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include "app/canvas/ScreenWindowController/ScreenWindowView.h"
#include "platform/windows/OverlayWindow.h"

namespace sx {

ScreenWindow::ScreenWindow() : contentView_(new ScreenWindowView(this)) {
    makeOverlayWindow(this);
    contentView_->setGeometry(rect());
}

ScreenWindow::~ScreenWindow() = default;

void ScreenWindow::setFrozenDesktop(const QImage& picture) {
    frozenDesktop_ = picture;
    update();
}

bool ScreenWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && onBecomeKey) {
        onBecomeKey();
    } else if (event->type() == QEvent::WindowDeactivate && onResignKey) {
        onResignKey();
    }
    return QWidget::event(event);
}

void ScreenWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Source mode replaces pixels, alpha included; with the default blending a transparent fill
    // would leave the old pixels standing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (frozenDesktop_.isNull()) {
        painter.fillRect(rect(), Qt::transparent);
    } else {
        painter.drawImage(rect(), frozenDesktop_);
    }
}

void ScreenWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    contentView_->setGeometry(rect());
}

void ScreenWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A native window must exist before its signal can be connected, and the flag keeps repeated
    // shows from connecting it twice.
    if (watchingScreen_ || !windowHandle()) return;
    watchingScreen_ = true;
    connect(windowHandle(), &QWindow::screenChanged, this, [this] {
        if (onScreenChanged) onScreenChanged();
    });
}

}  // namespace sx
