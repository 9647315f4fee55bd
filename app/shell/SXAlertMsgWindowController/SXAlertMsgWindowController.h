#pragma once
// The process-wide centre message: a translucent window over the deepest
// screen that shows a short text, and for a timed message hides it after the
// given time and then runs a completion.
//
// Timed hides wait on a serial queue of their own, one after another in the
// order of the calls; the hiding and the completion run on the main thread.
// A hide only removes the message its own call showed: once a newer message
// is up, an older call's time running out runs that call's completion and
// leaves the newer message alone, so every message stays for its full time.

#include <QWidget>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace sx {

class SerialQueue;

class SXAlertMsgWindow : public QWidget {
    Q_OBJECT
public:
    SXAlertMsgWindow();
    void setBackgroundAlpha(double alpha);
    double backgroundAlpha() const { return alpha_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double alpha_ = 0.2;
};

class SXAlertMsgWindowController {
public:
    // A controller of its own; the program uses the shared one.
    SXAlertMsgWindowController();
    ~SXAlertMsgWindowController();
    SXAlertMsgWindowController(const SXAlertMsgWindowController&) = delete;
    SXAlertMsgWindowController& operator=(const SXAlertMsgWindowController&) = delete;

    // Made on first use; lives until the application object goes.
    static SXAlertMsgWindowController& sharedWindowController();

    // Shows the message at once and, after `duration` seconds, hides it (when
    // no newer message replaced it) and runs the completion. An empty text
    // shows nothing but still runs the completion after the duration.
    void showCenterMsg(const std::string& text, double backgroundColorAlpha, double duration,
                       std::function<void()> completion);

    // Shows the message and leaves it up; an empty text does nothing.
    void showCenterMsg(const std::string& text, double backgroundColorAlpha);

    // Removes the message and closes the window.
    void hideCenterMsg();

    SXAlertMsgWindow* window() const { return window_.get(); }

private:
    void scheduleHide(uint64_t shownMessage, double duration, std::function<void()> completion);

    std::unique_ptr<SXAlertMsgWindow> window_;
    // Counts the messages shown; 0 means "showed nothing".
    uint64_t messageNumber_ = 0;
    // Shared with the queued steps: the destructor wakes a sleeping step
    // through `wait_`, and `alive_` tells a step's main-thread half whether
    // the controller is still there.
    struct Wait {
        std::mutex mutex;
        std::condition_variable wake;
        bool stopping = false;
    };
    std::shared_ptr<Wait> wait_;
    std::shared_ptr<bool> alive_;
    std::unique_ptr<SerialQueue> operationQueue_;
};

}  // namespace sx
