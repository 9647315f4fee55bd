#pragma once
// The floating bars' window: a plate of one colour with rounded corners on a
// clear background, never taking the keyboard, named for the tools that find
// windows by their title.

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace sx {

class RoundedPlateWindow final : public QWidget {
public:
    RoundedPlateWindow(QColor color, double cornerRadius, const QString& title)
        : color_(color), cornerRadius_(cornerRadius) {
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        setAttribute(Qt::WA_TranslucentBackground);
        setWindowTitle(title);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath plate;
        plate.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
        painter.fillPath(plate, color_);
    }

private:
    QColor color_;
    double cornerRadius_;
};

}  // namespace sx
