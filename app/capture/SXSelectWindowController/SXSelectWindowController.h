#pragma once
// The window picker: a dimmed overlay over the whole deepest screen that
// outlines the window under the pointer and, on a click, hands that window's
// frame to its delegate. Escape closes it and tells the delegate that
// nothing was picked.
//
// Rules:
// - Candidates come from the screen grabber's window list, front to back.
//   Left out: the picker itself, the program's boards, region window and
//   screenshot overlay, our windows that let the pointer through (the centre
//   message), windows named "Cursor" or owned by "Dock", and another
//   program's window as large as the whole screen (a desktop). The
//   program's toolbar and note windows can be picked.
// - Frames handed out are in the picker's window coordinates (y up).
// - The delegate is not owned and is told only when it is an
//   SXSelectWindowControllerDelegate; a click picked for another kind of
//   delegate is logged, not lost unseen.
// - The hint "MLS_PickerAWindowAlertMsg" stays in the centre message while
//   the picker is open.
// - Shown, it takes the keyboard, so that Escape works without a click
//   first: the window is activated once the window system has mapped it,
//   and takes the keyboard back from a window of ours that lets the pointer
//   through (the centre message with the hint activates itself when it
//   appears, after the picker).
// - The delegate hears one ending: a picked frame or the cancel; a window
//   closed in any other way tells nothing.
// - Main thread only. The delegate may destroy the controller from its
//   callback.

#include <QWidget>

#include <memory>

#include "app/shell/MainWindowCoordinator/CoordinatorWindowFactories.h"
#include "platform/Geometry.h"
#include "platform/capture/ScreenGrabber.h"

namespace sx {

class SXRectangleView;
class SXSelectWindowController;

class SXSelectWindowControllerDelegate : public PickerWindowDelegate {
public:
    virtual void selectWindowControllerDidSelectFrame(SXSelectWindowController& controller,
                                                      const Rect& frame) = 0;
    // Escape ended the picker; its window is closed already.
    virtual void selectWindowControllerDidCancel(SXSelectWindowController& controller) {
        (void)controller;
    }
};

class SXSelectWindow : public QWidget {
    Q_OBJECT
public:
    explicit SXSelectWindow(SXSelectWindowController& controller);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    SXSelectWindowController& controller_;
};

class SXSelectWindowController final : public CoordinatedWindow {
public:
    // The grabber lists the windows on screen; the controller keeps it.
    explicit SXSelectWindowController(std::unique_ptr<ScreenGrabber> grabber);
    ~SXSelectWindowController() override;
    SXSelectWindowController(const SXSelectWindowController&) = delete;
    SXSelectWindowController& operator=(const SXSelectWindowController&) = delete;

    void setDelegate(PickerWindowDelegate* delegate) { delegate_ = delegate; }
    PickerWindowDelegate* delegate() const { return delegate_; }

    // The frame of the window under the point (both in the picker's window
    // coordinates), or the zero rectangle.
    Rect hitWindowFrameByPoint(Point windowPoint);
    void showRectangleViewForFrame(const Rect& frame);
    void hidenRectangleView();

    // Pointer handling, in screen space.
    void mouseMoved(Point screenPoint);
    void mouseDown();
    // Closes the window, then tells the delegate.
    void cancel();
    void windowDidClose();

    void setFrame(const Rect& frame);
    SXSelectWindow* window() const { return window_.get(); }
    // Null while nothing is outlined.
    SXRectangleView* rectangleView() const { return rectangleView_; }

    // CoordinatedWindow
    void showWindow() override;
    void makeKeyAndOrderFront() override;
    void orderOut() override;
    void close() override;
    bool isVisible() const override;
    Rect frame() const override;
    void setFrameOrigin(Point origin) override;

private:
    std::unique_ptr<ScreenGrabber> grabber_;
    PickerWindowDelegate* delegate_ = nullptr;  // not owned
    std::unique_ptr<SXSelectWindow> window_;
    SXRectangleView* rectangleView_ = nullptr;  // owned by the window
    bool hintShown_ = false;
    bool cancelled_ = false;
};

// The picker over the options' frame, with the system's window list unless
// a grabber is given.
std::unique_ptr<SXSelectWindowController> makeSelectWindow(
    PickerWindowDelegate* delegate, const PickerWindowOptions& options,
    std::unique_ptr<ScreenGrabber> grabber = nullptr);

}  // namespace sx
