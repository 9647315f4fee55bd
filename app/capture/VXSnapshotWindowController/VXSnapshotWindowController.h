#pragma once
// The screenshot overlay: the user drags a rectangle over the whole screen
// and the picture under it goes to the delegate.
//
// Rules:
// - Coordinates are the overlay window's, y up; the window stands over the
//   frame it is given (screen space), normally the deepest screen's.
// - Waiting: mask alpha 0.5, cross-hair and point label follow the cursor.
//   Selecting (button down): the selection is cut out of the mask. Selected
//   (a non-empty mouse-up): the selection is grown to minSnapshotSize away
//   from its start, the toolbar stands beside it, the mask drops to alpha
//   0.01 so the screen shows through while the overlay still takes every
//   click. A mouse-up over an empty selection (a click, a straight line)
//   changes nothing: the overlay keeps waiting.
// - Confirm stores the selection, captures the picture under it through the
//   screen grabber, which leaves this program's own windows out, hands it to
//   the delegate and ends the overlay. A capture that fails or an empty
//   selection hands over a null image, with a warning.
// - Esc, the cancel button and (without a delegate that takes it) a right
//   click end the overlay: "VXSnapshotWindowController_DidEndSnapshotNotification"
//   is posted, the window goes, then the delegate hears
//   snapshotWindowControllerCancel. The controller lives on until its owner
//   drops it, and may be shown again.
// - The delegate and the grabber are not owned; the grabber must outlive the
//   controller.
//
// Main thread only.

#include <QAbstractButton>
#include <QColor>
#include <QObject>

#include <memory>

#include "app/capture/VXSnapshotWindowController/VXSnapshotContentView.h"
#include "app/capture/VXSnapshotWindowController/VXSnapshotWindow.h"
#include "app/shell/MainWindowCoordinator/CoordinatorWindowFactories.h"

class QLabel;

namespace sx {

class ScreenGrabber;

using VXSnapshotWindowControllerDelegate = SnapshotWindowDelegate;

// A button of the overlay's toolbar: a drawn glyph on a dark round plate,
// lighter while pressed. The glyph's name is the image name the button
// stands for ("ic_screenExit", "ic_ok", "ic_save", "ic_copy").
class VXSnapshotToolButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kSide = 36;
    explicit VXSnapshotToolButton(QWidget* parent);
    void setImageName(const std::string& name);
    const std::string& imageName() const { return imageName_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string imageName_;
};

inline constexpr const char* kVXSnapshotWillStartNotification =
    "VXSnapshotWindowController_WillStartSnapshotNotification";
inline constexpr const char* kVXSnapshotDidEndNotification =
    "VXSnapshotWindowController_DidEndSnapshotNotification";

class VXSnapshotWindowController : public QObject,
                                   public SnapshotWindow,
                                   public VXSnapshotContentViewDelegate,
                                   public VXSnapshotWindowDelegate {
    Q_OBJECT
public:
    // A null line colour draws white.
    explicit VXSnapshotWindowController(ScreenGrabber& grabber, const QColor& lineColor = {});
    ~VXSnapshotWindowController() override;

    VXSnapshotWindow* snapshotWindow() const { return window_.get(); }
    VXSnapshotContentView* snapshotView() const { return view_; }
    QWidget* pointView() const { return pointView_; }
    QLabel* pointLabel() const { return pointLabel_; }
    QWidget* toolBarView() const { return toolBarView_; }
    VXSnapshotToolButton* cancelButton() const { return cancelButton_; }
    VXSnapshotToolButton* snapshotButton() const { return snapshotButton_; }
    VXSnapshotToolButton* clipboardButton() const { return clipboardButton_; }

    Size minSnapshotSize;
    uint64_t snapshotType = 0;

    void setDelegate(VXSnapshotWindowControllerDelegate* delegate) { delegate_ = delegate; }
    VXSnapshotWindowControllerDelegate* delegate() const { return delegate_; }

    // Actions.
    void cancelSnapshotButton() { cancelAndCloseSnapshot(); }
    void useSnapshotButton();

    void cancelAndCloseSnapshot() override;
    void resetContentView();
    Rect getSnapshotRect() const override { return snapshotRect_; }
    Rect estimatedSnapshotRect() const { return view_->getSnapRect(); }
    QImage getScreenShotImage();
    void setMaskColor(const QColor& color);
    void resetPointViewOrigin(Point p);
    // `p` is the mouse-up point. Of the main screen's visible frame only the
    // width counts; tests may set it, else it is read from the screens.
    void resetToolBarViewOrigin(Point p);
    void setVisibleScreenWidth(double width) { visibleWidth_ = width; }

    // Mouse input, in window coordinates (y up).
    void mouseDown(Point p) override;
    void mouseDragged(Point p) override;
    void mouseMoved(Point p) override;
    void mouseUp(Point p) override;
    void snapshotContentViewRightMouseDown(VXSnapshotContentView& view, Point p) override;
    void snapshotWindowPressEscKey(VXSnapshotWindow& window) override;

    // CoordinatedWindow.
    void showWindow() override;
    void makeKeyAndOrderFront() override { showWindow(); }
    void orderOut() override;
    void close() override { orderOut(); }
    bool isVisible() const override;
    Rect frame() const override;
    void setFrameOrigin(Point origin) override;
    // The frame the overlay covers, in screen space.
    void setFrame(const Rect& frame);

    // Point placement of a small view in window coordinates (y up) turned
    // into the widget's Qt position.
    void placeInView(QWidget* widget, Point origin) const;
    // A child's origin in window coordinates (y up).
    Point originInView(const QWidget* widget) const;

protected:
    void windowDidBecomeKey();
    // The cancel button's own action; the program's overlays stay open.
    virtual void onClickCancelButton() { cancelSnapshotButton(); }

    ScreenGrabber& grabber_;
    std::unique_ptr<VXSnapshotWindow> window_;
    VXSnapshotContentView* view_ = nullptr;         // child of window_
    QWidget* pointView_ = nullptr;                  // child of view_
    QLabel* pointLabel_ = nullptr;                  // child of pointView_
    QWidget* toolBarView_ = nullptr;                // child of view_
    VXSnapshotToolButton* cancelButton_ = nullptr;  // children of toolBarView_
    VXSnapshotToolButton* snapshotButton_ = nullptr;
    VXSnapshotToolButton* clipboardButton_ = nullptr;
    // Packs the visible buttons left to right and sizes the toolbar to them.
    void layoutToolBar();
    VXSnapshotWindowControllerDelegate* delegate_ = nullptr;  // not owned

private:
    bool eventFilter(QObject* watched, QEvent* event) override;

    Rect snapshotRect_;
    double visibleWidth_ = 0;
};

}  // namespace sx
