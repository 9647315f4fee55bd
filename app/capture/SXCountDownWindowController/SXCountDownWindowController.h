#pragma once
// The count-down before a recording: a dimmed cover over the deepest
// screen's visible frame with a big number that counts 3, 2, 1 and then runs
// the completion.
//
// Rules:
// - Main thread only.
// - A tick every `tickInterval` lowers the number by one; on the third tick
//   the window closes, the clock stops and the completion runs, once. A
//   second start while counting replaces the completion and counts afresh.
// - The completion runs after the window has closed, and may release the
//   controller.
// - A controller released before the end stops its clock and drops the
//   completion.

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/shell/MainWindowCoordinator/CoordinatorWindowFactories.h"

class QLabel;
class QWidget;

namespace sx {

class SXCountDownWindowController final : public QObject, public CountDownWindow {
    Q_OBJECT
public:
    static constexpr uint64_t kTicks = 3;

    explicit SXCountDownWindowController(
        std::chrono::milliseconds tickInterval = std::chrono::seconds(1));
    ~SXCountDownWindowController() override;

    QWidget* window() const;
    QLabel* countDownLabel() const { return countDownLabel_; }
    uint64_t countDownTime() const { return countDownTime_; }

    // ---- CoordinatedWindow ---------------------------------------------------------------
    void showWindow() override;
    void makeKeyAndOrderFront() override;
    void orderOut() override;
    void close() override;
    bool isVisible() const override;
    Rect frame() const override;
    void setFrameOrigin(Point origin) override;

    // ---- CountDownWindow -------------------------------------------------------------------
    void startCountDownWithCompletion(std::function<void()> completion) override;

    // Shows the number still to count.
    void showCountDownMsg();
    // One tick of the clock.
    void updateTimeDisplay();
    void finishCountDownAndRequestCompletion();

private:
    void windowDidLoad();

    std::unique_ptr<QWidget> window_;
    QLabel* countDownLabel_ = nullptr;  // child of the window
    QTimer timer_;
    uint64_t countDownTime_ = 0;
    std::function<void()> completion_;
};

}  // namespace sx
