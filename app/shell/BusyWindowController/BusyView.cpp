/*
 * Lays a translucent sheet with a timer-driven spinner and a message over another view and accepts
 * the mouse presses that land on it. All geometry is computed by hand in layoutContents, which has
 * one arrangement for the plain cover and another once a Cancel button exists; construction,
 * resizing and setCancelAction all run it. A click on the button and the Escape key end in the
 * same callback. The cover does not hide itself on cancel; that is left to the callback.
 */
#include "app/shell/BusyWindowController/BusyView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cmath>

#include "app/shell/Buttons/SXButton1.h"

namespace sx {
namespace {

constexpr int kSpokes = 12;
constexpr int kStepMilliseconds = 80;
constexpr int kMaxIndicatorSide = 30;
constexpr int kLabelGap = 2;
constexpr int kLabelSideMargins = 40;
constexpr int kLabelHeight = 60;
constexpr int kCancelGap = 10;
constexpr int kCancelHeight = 30;
constexpr int kCancelMinWidth = 90;

}  // namespace

BusySpinner::BusySpinner(QWidget* parent) : QWidget(parent) {
    // Presses on the spinner go to the cover beneath it, which accepts them.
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
    // indicatorSide gives 0 for a cover of 2 pixels or less in either direction, which leaves
    // nothing to draw.
    if (side <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // With the origin in the middle, every spoke is the same upright line under a different
    // rotation.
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
        // Opacity falls evenly from 1.0 at age 0 to 0.2 at age 11. At step_ 3, spoke 3 has age 0,
        // spoke 2 has age 1 and spoke 4, next to be lit, has age 11.
        color.setAlphaF(float(1.0 - 0.8 * age / (kSpokes - 1)));
        pen.setColor(color);
        painter.setPen(pen);
        painter.save();
        painter.rotate(360.0 * i / kSpokes);
        // Drawn in by half the pen's width so that the round cap stays inside the square. For a
        // side of 30 the pen is 2.5 wide and the line runs from 6.75 to 13.75 above the centre.
        painter.drawLine(QPointF(0, -inner), QPointF(0, -outer + pen.widthF() / 2));
        painter.restore();
    }
}

BusyView::BusyView(QWidget* parent)
    : QWidget(parent), indicator_(new BusySpinner(this)), label_(new QLabel(this)) {
    setObjectName("_BusyView");
    label_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label_->setWordWrap(true);
    // Markup characters in a message show as written instead of being read as rich text.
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
    const int labelWidth = std::max(0, width() - kLabelSideMargins);
    if (!cancel_) {
        // Only the spinner is centred here and the label hangs below it: in a cover of 160 by 120
        // the spinner's top is at 45 and the label's at 77.
        const int y = (height() - side) / 2;
        indicator_->setGeometry(x, y, side, side);
        label_->setGeometry((width() - labelWidth) / 2, y + side + kLabelGap, labelWidth,
                            kLabelHeight);
        return;
    }
    // Spinner, message and button as one block in the middle, so that the
    // button stays on the cover however long the message is.
    const int labelHeight =
        label_->text().isEmpty()
            ? 0
            : std::min(kLabelHeight, label_->heightForWidth(std::max(1, labelWidth)));
    const int buttonWidth = std::max(kCancelMinWidth, cancel_->sizeHint().width() + 30);
    // In a cover of 320 by 170 with a label 60 high, the block is 30 + 2 + 60 + 10 + 30 = 132, so
    // it starts at 19 and the button ends at 151.
    const int block = side + kLabelGap + labelHeight + kCancelGap + kCancelHeight;
    // In a cover lower than the block, the block starts at the top edge, which keeps the spinner
    // in view.
    const int y = std::max(0, (height() - block) / 2);
    indicator_->setGeometry(x, y, side, side);
    label_->setGeometry((width() - labelWidth) / 2, y + side + kLabelGap, labelWidth, labelHeight);
    cancel_->setGeometry((width() - buttonWidth) / 2,
                         y + side + kLabelGap + labelHeight + kCancelGap, buttonWidth,
                         kCancelHeight);
}

void BusyView::setCancelAction(const QString& title, std::function<void()> onCancel) {
    // The button is made and connected once. Its click reads onCancel_ at that moment, so a later
    // call can replace the title and the callback without a second connection.
    if (!cancel_) {
        auto* button = new SXButton1(title, this);
        button->setObjectName(QStringLiteral("busyCancelButton"));
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, Qt::black);
        button->setPalette(palette);
        button->addEnterAndExitAction();
        connect(button, &QPushButton::clicked, this, [this] {
            if (onCancel_) onCancel_();
        });
        cancel_ = button;
    }
    cancel_->setText(title);
    onCancel_ = std::move(onCancel);
    cancel_->show();
    // A plain QWidget accepts no keyboard focus by default, and without focus Escape would not
    // arrive here. This only allows focus; it does not take it.
    setFocusPolicy(Qt::StrongFocus);
    layoutContents();
}

void BusyView::keyPressEvent(QKeyEvent* event) {
    if (cancel_ && onCancel_ && event->key() == Qt::Key_Escape) {
        event->accept();
        onCancel_();
        return;
    }
    // The base class ignores the key, so without a cancel action Escape travels on to the parent.
    QWidget::keyPressEvent(event);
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
