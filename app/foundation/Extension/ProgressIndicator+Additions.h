#pragma once
// A progress indicator tinted by a colour clamp: every pixel it draws takes
// exactly the one colour and keeps its own alpha.

#include <QColor>
#include <QGraphicsEffect>
#include <QProgressBar>

namespace sx {

class ColorClampEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit ColorClampEffect(const QColor& color, QObject* parent = nullptr);
    QColor color() const { return color_; }
    void setColor(const QColor& color);

protected:
    void draw(QPainter* painter) override;

private:
    QColor color_;
};

// Tints the indicator; an invalid colour changes nothing.
void setIndicatorColor(QProgressBar* indicator, const QColor& color);

}  // namespace sx
