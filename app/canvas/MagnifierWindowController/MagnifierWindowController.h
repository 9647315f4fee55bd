#pragma once
// The magnifier tool's window: a clear window over the deepest screen's
// visible frame that takes the mouse. Pressing shows the lens above the
// pointer (MagnifierWindowViewModel), dragging moves it, releasing takes it
// away.
//
// Clicks meant for the program's other windows (the toolbar, notes) pass
// through: after a release, and on every move without a button, the window
// lets pointer input through exactly when the pointer is over one of them
// (SXToolController+WindowHit.h). Once input passes through, the window
// gets no more moves; it takes the mouse again when told to
// (setIgnoresMouseEvents(false)), which the toolbar does whenever a board
// sets the magnifier's cursor.
//
// The window is shown and closed, never destroyed before its controller.
// Its background is black at 1 % so that it looks clear while taking
// clicks; that needs a compositing manager, and without one the window
// shows a picture of the desktop taken as it opens instead.
//
// Main thread only.

#include <QObject>
#include <QWidget>

#include <memory>

#include "app/canvas/MagnifierWindowController/MagnifierWindowViewModel.h"
#include "platform/Geometry.h"

namespace sx {

class MagnifierWindowController : public QObject {
    Q_OBJECT
public:
    // The screen is read through `source`, the desktop unless given.
    MagnifierWindowController();
    explicit MagnifierWindowController(std::shared_ptr<MagnifierScreenSource> source);
    ~MagnifierWindowController() override;

    QWidget* window() const;
    QWidget* contentView() const;
    MagnifierWindowViewModel& viewModel() { return *viewModel_; }

    // Over the deepest screen's visible frame, in front and active.
    void makeKeyAndOrderFront();
    // Hides the window; a lens on it is taken away.
    void close();
    bool isVisible() const;
    void setIgnoresMouseEvents(bool ignores);
    bool ignoresMouseEvents() const;

    // ---- The window's events (points in the content view, y up; screen
    // points in screen space) ------------------------------------------------

    void mouseEntered();
    void mouseDown(Point point);
    void mouseDragged(Point point);
    void mouseUp(Point point, Point screenPoint);
    void mouseMoved(Point screenPoint);

private:
    class Window;
    class ContentView;

    // The window is declared before the view model so that the lens, a
    // child of the content view while shown, is taken off it before the
    // window goes.
    std::unique_ptr<Window> window_;
    std::unique_ptr<MagnifierWindowViewModel> viewModel_;
};

}  // namespace sx
