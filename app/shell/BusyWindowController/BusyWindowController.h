#pragma once
// The full-screen busy window: a clear window over the deepest screen's
// visible frame with a rounded panel in its middle that carries the busy
// cover.

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

namespace sx {

class BusyWindow : public QWidget {
    Q_OBJECT
public:
    BusyWindow();
    // The panel that carries the busy cover.
    QWidget* busyView() const { return busyView_; }
    // The panel's size: the plain one, or the one of a wait the user may end.
    void setCancellable(bool cancellable);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* busyView_;
};

class BusyWindowController {
public:
    BusyWindowController();
    ~BusyWindowController();
    BusyWindowController(const BusyWindowController&) = delete;
    BusyWindowController& operator=(const BusyWindowController&) = delete;

    // Made on first use; lives until the application object goes.
    static BusyWindowController& sharedInstance();

    // Brings the busy window to the front and raises its view's busy count.
    static void startBusy();
    // The same for a wait the user may end: a larger panel with `message`
    // under the spinner and a button titled `cancelTitle` that calls
    // `onCancel`; the window is titled with the message. endBusy takes it
    // down like the plain one.
    static void startBusy(const std::string& message, const std::string& cancelTitle,
                          std::function<void()> onCancel);
    // Lowers the count once, then hides the window whatever the count is.
    static void endBusy();

    BusyWindow* window() const { return window_.get(); }
    QWidget* busyView() const { return window_->busyView(); }

private:
    std::unique_ptr<BusyWindow> window_;
};

}  // namespace sx
