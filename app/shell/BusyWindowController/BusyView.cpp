#include "app/shell/BusyWindowController/BusyView.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace sx {
namespace {

constexpr int kSpokes = 12;
constexpr int kStepMilliseconds = 80;
constexpr int kMaxIndicatorSide = 30;
constexpr int kLabelGap = 2;
constexpr int kLabelSideMargins = 40;
constexpr int kLabelHeight = 60;

}  // namespace

BusySpinner::BusySpinner(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_.setInterval(kStepMilliseconds);
    connect(&timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % kSpokes;
        update();
    });
    timer_.start();
}

void BusySpinner::paintEvent(QPaintEvent*) {
    const double side = std::min(width(), height());
    if (side <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const double outer = side / 2;
    const double inner = outer * 0.45;
    QPen pen(QColor(60, 60, 60));
    pen.setWidthF(std::max(1.0, side / 12));
    pen.setCapStyle(Qt::RoundCap);
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the current step is darkest; the ones behind it fade.
        const int age = (step_ - i + kSpokes) % kSpokes;
        QColor color = pen.color();
        color.setAlphaF(float(1.0 - 0.8 * age / (kSpokes - 1)));
        pen.setColor(color);
        painter.setPen(pen);
        painter.save();
        painter.rotate(360.0 * i / kSpokes);
        painter.drawLine(QPointF(0, -inner), QPointF(0, -outer + pen.widthF() / 2));
        painter.restore();
    }
}

BusyView::BusyView(QWidget* parent)
    : QWidget(parent), indicator_(new BusySpinner(this)), label_(new QLabel(this)) {
    setObjectName("_BusyView");
    label_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label_->setWordWrap(true);
    label_->setTextFormat(Qt::PlainText);
    label_->setTextInteractionFlags(Qt::NoTextInteraction);
    label_->setAutoFillBackground(false);
    label_->setFrameShape(QFrame::NoFrame);
    layoutContents();
}

int BusyView::indicatorSide(QSize cover) {
    return std::max(0, std::min({kMaxIndicatorSide, cover.width() - 2, cover.height() - 2}));
}

void BusyView::layoutContents() {
    const int side = indicatorSide(size());
    const int x = (width() - side) / 2;
    const int y = (height() - side) / 2;
    indicator_->setGeometry(x, y, side, side);
    const int labelWidth = std::max(0, width() - kLabelSideMargins);
    label_->setGeometry((width() - labelWidth) / 2, y + side + kLabelGap, labelWidth, kLabelHeight);
}

void BusyView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(1, 1, 1, 0.7f));
}

void BusyView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutContents();
}

// Accepting the events keeps them from the covered view and its parents.
void BusyView::mousePressEvent(QMouseEvent* event) {
    event->accept();
}
void BusyView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}
void BusyView::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

}  // namespace sx
