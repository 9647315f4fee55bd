#pragma once
// Tells the user that the cloud board is waiting for its server, and gives
// a way out. Made when a request goes out; when no answer has come after
// kDelaySeconds (short enough that the user sees it within a second, long
// enough that a quick answer shows nothing), the busy cover goes on the
// window that waits, or, for a wait that has no window of its own (the
// door's version check), the busy window over the screen. It says
// "MLS_CloudBoardWaiting" and has a Cancel button, which calls `cancel`
// once: the caller stops its requests there. end() or the destructor takes
// it all down.
//
// Main thread only; the main loop must turn for the cover to come.

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace sx {

class CloudBoardWaiting {
public:
    static constexpr int kDelayMilliseconds = 300;

    // `view` null: the busy window.
    CloudBoardWaiting(QWidget* view, std::function<void()> cancel);
    ~CloudBoardWaiting();
    CloudBoardWaiting(const CloudBoardWaiting&) = delete;
    CloudBoardWaiting& operator=(const CloudBoardWaiting&) = delete;

    void end();
    bool isShown() const { return shown_; }

private:
    void show();

    QPointer<QWidget> view_;
    bool onScreen_;  // the busy window, not a cover on a view
    QTimer timer_;
    bool shown_ = false;
    bool ended_ = false;
    std::function<void()> cancel_;
    // The cover may outlive this object when someone else keeps it up.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace sx
