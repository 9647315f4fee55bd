#pragma once
// The full-screen busy window: a clear window over the deepest screen's
// visible frame with a rounded panel in its middle that carries the busy
// cover.

#include <QWidget>

#include <memory>

namespace sx {

class BusyWindow : public QWidget {
    Q_OBJECT
public:
    BusyWindow();
    // The panel that carries the busy cover.
    QWidget* busyView() const { return busyView_; }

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
    // Lowers the count once, then hides the window whatever the count is.
    static void endBusy();

    BusyWindow* window() const { return window_.get(); }
    QWidget* busyView() const { return window_->busyView(); }

private:
    std::unique_ptr<BusyWindow> window_;
};

}  // namespace sx
