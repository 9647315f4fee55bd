/*
 * Shows one indicator at a time in a reusable window and fades it out. Each show stores the text
 * or mode, sizes and places the window, resets the opacity and restarts the timer. The timer ticks
 * then lower alpha_ until the window hides. Painting reads only the stored text_, mode_ and
 * alpha_, so these must be set before a repaint is asked for.
 */
#include "tabletapps/glimmerbar/GLBWindow.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "platform/Screens.h"
#include "tabletapps/glimmerbar/GlimmerbarPictures.h"

namespace sx {

GLBWindow::GLBWindow(QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool |
                          Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setWindowTitle("Glimmerbar");
    resize(kPictureWidth, kHeight);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &GLBWindow::onTimerEvent);
}

void GLBWindow::showScreenIndicator(const std::optional<QString>& text, IndicatorMode mode) {
    stopTimer();
    text_ = text;
    mode_ = mode;
    const int width = text ? kTextWidth : kPictureWidth;
    const ScreenInfo main = Screens::shared().mainScreen();
    // Integer halves, as the design places it.
    const int x = (int(main.frame.size.width) - width) / 2;
    // The display's origin is added because the offsets are relative to the display. On a display
    // 1440 points wide, a text gives x = (1440 - 225) / 2 = 607, with the half dropped.
    const Rect frame{{main.frame.origin.x + x, main.frame.origin.y + kBottomOffset},
                     {double(width), double(kHeight)}};
    setGeometry(toQtSpace(frame, main.frame.size.height));
    alpha_ = 1.0;
    setWindowOpacity(alpha_);
    show();
    raise();
    // If the window is still up from an earlier show, show() alone need not repaint it, so the new
    // content is asked for here.
    update();
    startTimer();
}

void GLBWindow::startTimer() {
    firstTick_ = true;
    timer_.start(kFirstTickMs);
}

void GLBWindow::stopTimer() {
    timer_.stop();
}

void GLBWindow::onTimerEvent() {
    // The long first interval is the hold at full opacity. The timer repeats, so its interval is
    // cut once, here, and later ticks keep the short one.
    if (firstTick_) {
        firstTick_ = false;
        timer_.setInterval(kTickMs);
    }
    if (alpha_ >= 0.3) {
        alpha_ *= 0.7;
        setWindowOpacity(alpha_);
        update();
        return;
    }
    hide();
    stopTimer();
}

void GLBWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Offscreen and without a compositor the window's opacity is not
    // applied; painting with it keeps the fade visible everywhere.
    p.setOpacity(alpha_);
    const QRectF area = QRectF(rect()).adjusted(4, 4, -4, -4);
    if (text_) {
        // The text sits on a white button.
        QPainterPath button;
        // The area is 120 high (128 less 4 on each side); taking 34 off top and bottom leaves a
        // button 52 high.
        button.addRoundedRect(area.adjusted(0, 34, 0, -34), 10, 10);
        p.fillPath(button, Qt::white);
        p.setPen(QPen(QColor("#9A9A9A"), 1));
        p.drawPath(button);
        QFont font = p.font();
        font.setPixelSize(22);
        p.setFont(font);
        p.setPen(QColor("#202020"));
        const QString shown =
            p.fontMetrics().elidedText(*text_, Qt::ElideRight, int(area.width()) - 16);
        p.drawText(area, Qt::AlignCenter, shown);
        return;
    }
    QPainterPath back;
    back.addRoundedRect(area, 18, 18);
    p.fillPath(back, QColor(30, 30, 30, 200));
    const int side = int(area.height()) - 24;
    const QPixmap picture = glimmerbarPicture(
        mode_ == IndicatorMode::Eraser ? "Eraser24" : "Tablet24", side, devicePixelRatioF());
    p.drawPixmap(QPointF(area.center().x() - side / 2.0, area.center().y() - side / 2.0), picture);
}

}  // namespace sx
