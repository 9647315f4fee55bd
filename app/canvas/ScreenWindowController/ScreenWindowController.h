#pragma once
// One board: its window over the visible area of the deepest screen, the
// canvas controller that does all its drawing, and the page bar and page
// list while they are presented. The controller forwards the window's
// pointer events to the canvas, answers the canvas's completions, keeps the
// window the size of the screen (rescaling every page and the undo history
// when that size changes), decides when clicks pass through the window, and
// reports to its delegate, the toolbar's window.
//
// Board kinds differ in their background and in a few particulars; they are
// the subclasses in ScreenWindowControllerKinds.h. Main thread only.

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/canvas/SXScreenSideWindowController/SXScreenSideWindowController.h"
#include "app/canvas/SXScreenToolBarWindowController/SXScreenToolBarWindowController.h"
#include "app/canvas/ScreenWindowController/BoardMenuCommand.h"
#include "app/canvas/ScreenWindowController/ScreenWindow.h"
#include "app/canvas/ScreenWindowController/ScreenWindowView.h"
#include "app/canvas/ScreenWindowController/ScreenWindowViewModel.h"
#include "platform/Geometry.h"
#include "platform/NotificationCenter.h"

namespace sx {

class ScreenWindowController;

// What a board tells the toolbar's window. Every call has a do-nothing default.
class ScreenWindowControllerDelegate {
public:
    virtual ~ScreenWindowControllerDelegate() = default;
    virtual void screenWindowControllerDidEndInsertObject(ScreenWindowController&) {}
    virtual void screenWindowControllerDidChooseMenuCommand(ScreenWindowController&,
                                                            const BoardMenuChoice& /*choice*/) {}
    virtual void screenWindowControllerDidBecomeKeyWindow(ScreenWindowController&) {}
    virtual void screenWindowControllerReceivePostItNote(ScreenWindowController&) {}
};

class ScreenWindowController : public QObject,
                               public ScreenWindowViewDelegate,
                               public SXScreenToolBarWindowControllerDelegate,
                               public SXScreenSideWindowControllerDelegate {
    Q_OBJECT
public:
    // Board kinds as the preferences store them.
    static constexpr uint64_t kScreenAnnotation = 1;
    static constexpr uint64_t kWhiteboard = 2;
    static constexpr uint64_t kBlackboard = 3;
    static constexpr uint64_t kDiscussionBoard = 4;
    static constexpr uint64_t kTemporaryWhiteboard = 6;

    // What makes one board kind differ from another.
    struct BoardStyle {
        uint64_t boardType = 0;
        QColor background;
        bool drawsOverDesktop = false;  // the screen-annotation board
    };

    explicit ScreenWindowController(const BoardStyle& style);
    ~ScreenWindowController() override;

    uint64_t boardType() const { return style_.boardType; }
    ScreenWindowControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(ScreenWindowControllerDelegate* delegate) { delegate_ = delegate; }
    ScreenWindow* window() const { return window_.get(); }
    ScreenWindowViewModel& screenWindowViewModel() { return *viewModel_; }

    // Shows the window over the deepest screen's visible frame, in front
    // and active; closing hides it and keeps everything it holds.
    void showWindow();
    void close();
    bool isVisible() const;

    // Clicks pass through the window exactly when the cursor tool is in
    // force on an empty screen-annotation board.
    void checkCanReceiveMouseEvent();
    bool ignoresMouseEvents() const { return ignoresMouseEvents_; }

    // ---- Requests of the toolbar ------------------------------------------

    void onClickClearScreen();
    void onClickUndo();
    void resetAllData();
    void updateCursorImage();
    bool canUndo() const;
    void deleteSelectedObject();
    // Whether any of the board's pages holds an object.
    bool hasMapObject() const;
    // A board note taken back: its pages become the board's (see
    // ScreenWindowViewModel::redrawPagesFromScreenWindowDrawingModels).
    void redrawDataFromScreenWindowDrawingModels(const DrawingModelList& models);
    void fetchSnapshotBgImageAndUpdate();
    void showInsertObjectAlertView();
    virtual void insertImages(const std::vector<QImage>& images);
    void onClickScreenshot() {}

    // ---- Page bar and page list -------------------------------------------

    void presentToolBarWindowController();
    void dismissToolBarWindowController();
    void presentSideWindowController();
    void dismissSideWindowController();
    void setBottomToolBarCurPage(uint64_t curPage, uint64_t totalPage);
    SXScreenToolBarWindowController* toolbarWindowController() const { return toolbar_.get(); }
    SXScreenSideWindowController* sideWindowController() const { return side_.get(); }

    void screenToolBarWindowControllerRequestPageChanged() override;
    void screenToolBarWindowControllerRequestInsertPage() override;
    void screenToolBarWindowControllerRequestDeleteInsertPage() override;
    void screenSideWindowControllerDidSelectPage(uint64_t page) override;

    // ---- The window's events -----------------------------------------------

    void screenWindowViewMouseDown(Point point) override;
    void screenWindowViewMouseDragged(Point point) override;
    void screenWindowViewMouseUp(Point point, int clickCount) override;
    void screenWindowViewMouseMoved(Point point) override;
    void screenWindowViewMouseEntered() override;
    void screenWindowViewRightMouseClickAtPoint(Point point) override;
    void screenWindowViewDropNotePayload(const QByteArray& payload, Point point) override;
    void screenWindowViewNoSupportMsg() override;

    // The window became active, or its screen or the screens changed.
    void windowDidBecomeKey();
    void windowDidResignMain();
    void windowDidChangeScreen();

private:
    // The window takes the deepest screen's visible frame; the board's
    // objects follow when its size changed.
    void fitWindowToScreen();

    BoardStyle style_;
    ScreenWindowControllerDelegate* delegate_ = nullptr;  // not owned: the toolbar's window
    std::unique_ptr<ScreenWindow> window_;
    std::unique_ptr<ScreenWindowViewModel> viewModel_;
    std::unique_ptr<SXScreenToolBarWindowController> toolbar_;
    std::unique_ptr<SXScreenSideWindowController> side_;
    Size contentSize_;  // what the board's objects are laid out for
    bool ignoresMouseEvents_ = false;
    std::vector<ObserverToken> observers_;
};

}  // namespace sx
