#pragma once
// The on-screen indicator: a borderless window near the bottom of the main
// display that shows the pen or the eraser picture, or a hot cell's text on
// a white button, then fades. It never takes focus or input: it lets clicks
// through to what lies below and shows without activating the program.
//
// Placement, in screen space (y up, platform/Screens.h): centred on the main
// display, its bottom edge 108 points above the display's bottom edge. A
// picture needs 128 points of width, a text 225.
//
// Fade: a show sets full opacity and starts the timer; it first fires 0.6 s
// later, then every 0.03 s. Each tick multiplies the opacity by 0.7 while it
// is 0.3 or more; the tick that finds it below hides the window and stops
// the timer (1.0, 0.7, 0.49, 0.343, 0.2401, hidden: about 0.72 s). A new
// show restarts the fade from full opacity.

#include <QString>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace sx {

enum class IndicatorMode { Text = 0, Pen = 1, Eraser = 2 };

class GLBWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPictureWidth = 128;
    static constexpr int kTextWidth = 225;
    static constexpr int kHeight = 128;
    static constexpr int kBottomOffset = 108;
    static constexpr int kFirstTickMs = 600;
    static constexpr int kTickMs = 30;

    explicit GLBWindow(QWidget* parent = nullptr);

    // With a text, the text; without, the picture of `mode` (Pen or Eraser).
    void showScreenIndicator(const std::optional<QString>& text, IndicatorMode mode);

    // What the window shows (for whoever checks it).
    std::optional<QString> shownText() const { return text_; }
    IndicatorMode shownMode() const { return mode_; }
    qreal alpha() const { return alpha_; }
    bool fading() const { return timer_.isActive(); }

    // One tick of the fade, as the timer runs it.
    void onTimerEvent();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void startTimer();
    void stopTimer();

    QTimer timer_;
    bool firstTick_ = true;
    qreal alpha_ = 1.0;
    std::optional<QString> text_;
    IndicatorMode mode_ = IndicatorMode::Pen;
};

}  // namespace sx
