/*
 * Dims a screen, counts down in large digits on a round plate and then calls a completion once.
 * Each timer tick goes through updateTimeDisplay, which advances countDownTime_, redraws the
 * number and, at kTicks, finishes. countDownTime_ counts the ticks gone by, so the label shows
 * what is left of kTicks. Starting again resets the count and replaces the completion.
 */
#include "app/capture/SXCountDownWindowController/SXCountDownWindowController.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

#include "platform/Screens.h"
#include "platform/windows/OverlayWindow.h"
#include "platform/windows/WindowLevels.h"

namespace sx {

namespace {

constexpr int kWindowLevel = 8;
constexpr int kLabelSide = 180;
constexpr double kCoverAlpha = 0.2;

// Dims whatever lies beneath; the window itself has no background.
class SXCountDownWindow final : public QWidget {
public:
    SXCountDownWindow() {
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                       Qt::NoDropShadowWindowHint);
        setAttribute(Qt::WA_TranslucentBackground);
        setWindowTitle(QStringLiteral("Count-down"));
    }

protected:
    // Black at 0.2 leaves 80 % of what lies beneath: a white of 255 shows as 204.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor cover(Qt::black);
        cover.setAlphaF(kCoverAlpha);
        painter.fillRect(rect(), cover);
    }
};

// The number on its round plate.
class CountDownLabel final : public QLabel {
public:
    explicit CountDownLabel(QWidget* parent) : QLabel(parent) {
        setFixedSize(kLabelSide, kLabelSide);
        setAlignment(Qt::AlignCenter);
        QPalette palette = this->palette();
        // QLabel draws its plain text in the WindowText colour, so this sets the colour of the
        // digits.
        palette.setColor(QPalette::WindowText, QColor("#E0201A"));
        setPalette(palette);
        QFont font = this->font();
        font.setPointSize(96);
        font.setBold(true);
        setFont(font);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            // Half the shorter side makes the plate a circle, with radius 90 for the fixed side of
            // 180.
            const double radius = std::min(width() / 2.0, height() / 2.0);
            QPainterPath plate;
            plate.addRoundedRect(QRectF(rect()), radius, radius);
            painter.fillPath(plate, QColor("#FF7B7B"));
        }
        QLabel::paintEvent(event);
    }
};

}  // namespace

SXCountDownWindowController::SXCountDownWindowController(std::chrono::milliseconds tickInterval) {
    timer_.setInterval(tickInterval);
    connect(&timer_, &QTimer::timeout, this, [this] { updateTimeDisplay(); });
    window_ = std::make_unique<SXCountDownWindow>();
    windowDidLoad();
}

// Destroying the controller cancels a running count: the completion is dropped without being
// called.
SXCountDownWindowController::~SXCountDownWindowController() {
    timer_.stop();
    completion_ = nullptr;
}

void SXCountDownWindowController::windowDidLoad() {
    QWidget* w = window_.get();
    setWindowLevel(w, kWindowLevel);
    // Clicks go to what is being recorded, never to the cover.
    setTransparentForInput(w, true);
    countDownLabel_ = new CountDownLabel(w);
    auto* layout = new QVBoxLayout(w);
    layout->addWidget(countDownLabel_, 0, Qt::AlignCenter);
    // The screen is chosen once, at construction; starting a count does not look it up again.
    setWindowFrameInScreenSpace(w, Screens::shared().deepestScreen().visibleFrame);
    // Needs countDownLabel_, so the label has to be made before this.
    showCountDownMsg();
}

QWidget* SXCountDownWindowController::window() const {
    return window_.get();
}

void SXCountDownWindowController::showWindow() {
    window_->show();
}

// Raises without activating, so the keyboard stays with the application in use.
void SXCountDownWindowController::makeKeyAndOrderFront() {
    showWindow();
    window_->raise();
}

// Only hides the window: the timer keeps running, and a count under way still ends in its
// completion.
void SXCountDownWindowController::orderOut() {
    window_->hide();
}

void SXCountDownWindowController::close() {
    window_->close();
}

bool SXCountDownWindowController::isVisible() const {
    return window_->isVisible();
}

Rect SXCountDownWindowController::frame() const {
    return window_->isVisible() ? windowFrameInScreenSpace(window_.get()) : Rect{};
}

// Only the position changes; the current size is passed back in.
void SXCountDownWindowController::setFrameOrigin(Point origin) {
    const QSize size = window_->size();
    setWindowFrameInScreenSpace(
        window_.get(), Rect{origin.x, origin.y, double(size.width()), double(size.height())});
}

// The first tick comes one full interval after the start, so the starting number stays up that
// long. A call during a count restarts the timer, and the earlier completion is never called.
void SXCountDownWindowController::startCountDownWithCompletion(std::function<void()> completion) {
    completion_ = std::move(completion);
    countDownTime_ = 0;
    showCountDownMsg();
    timer_.start();
}

void SXCountDownWindowController::showCountDownMsg() {
    // The min keeps the number from going below 0 should the count ever pass kTicks.
    countDownLabel_->setNum(static_cast<int>(kTicks - std::min(countDownTime_, kTicks)));
}

void SXCountDownWindowController::updateTimeDisplay() {
    countDownTime_ += 1;
    showCountDownMsg();
    // The last tick sets the label to 0 and closes the window in the same call.
    if (countDownTime_ >= kTicks) finishCountDownAndRequestCompletion();
}

// The cover is closed and the timer stopped before the completion runs, so the completion may also
// start a new count.
void SXCountDownWindowController::finishCountDownAndRequestCompletion() {
    window_->close();
    timer_.stop();
    // The completion may release this controller.
    std::function<void()> completion = std::move(completion_);
    // A moved-from std::function has an unspecified value, so it is cleared explicitly. After the
    // completion is called, no member may be touched.
    completion_ = nullptr;
    if (completion) completion();
}

}  // namespace sx
