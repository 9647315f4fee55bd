#pragma once
// A board's content view: the layer host whose root layer is the board's
// content layer. It turns the window system's pointer events into board
// points (y up) for its delegate, with the click count of each press, and
// answers drops on the board.

#include <QString>

#include "platform/Geometry.h"
#include "platform/layers/LayerHostWidget.h"

namespace sx {

// The board controller's side of its view. Every call has a do-nothing
// default.
class ScreenWindowViewDelegate {
public:
    virtual ~ScreenWindowViewDelegate() = default;
    virtual void screenWindowViewMouseDown(Point) {}
    virtual void screenWindowViewMouseDragged(Point) {}
    virtual void screenWindowViewMouseUp(Point, int /*clickCount*/) {}
    virtual void screenWindowViewMouseMoved(Point) {}
    virtual void screenWindowViewMouseEntered() {}
    virtual void screenWindowViewRightMouseClickAtPoint(Point) {}
    // A post-it note dropped on the board: its payload as the clipboard
    // carries it, and where it was let go.
    virtual void screenWindowViewDropNotePayload(const QByteArray&, Point) {}
    // Anything else dropped on the board.
    virtual void screenWindowViewNoSupportMsg() {}
};

class ScreenWindowView : public LayerHostWidget {
    Q_OBJECT
public:
    // The type under which post-it notes travel in drags and on the clipboard.
    static constexpr const char* kNotePayloadType = "com.vantorix.pasteboard.type.custom";

    explicit ScreenWindowView(QWidget* parent = nullptr);

    void setDelegate(ScreenWindowViewDelegate* delegate) { delegate_ = delegate; }
    ScreenWindowViewDelegate* delegate() const { return delegate_; }
    // The screen-annotation board takes no drop at all.
    void setDisableDropping(bool disable);
    // How many left-button gestures have ended here: whoever drives the view
    // can tell when the last release has been handled.
    uint64_t finishedGestures() const { return finishedGestures_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    ScreenWindowViewDelegate* delegate_ = nullptr;  // not owned: the board controller
    int clickCount_ = 1;
    bool leftDown_ = false;
    uint64_t finishedGestures_ = 0;
};

}  // namespace sx
