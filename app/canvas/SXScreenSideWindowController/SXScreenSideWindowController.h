#pragma once
// The page list: a floating window at the left edge of the deepest screen
// with a picture of every page of a board. Folded, it is a narrow handle;
// the pointer entering it opens it and leaving it folds it again (while
// canMoveToLeftSide, the default), and clicking the handle opens it too.
// Open, the handle stays at the left edge and the pictures stand beside it,
// so that opening the list never chooses a page.
//
// Geometry, in screen space with the deepest screen's visible frame V:
//   open    left edge on V's left edge, centred vertically on V, 300 wide,
//           height unchanged
//   folded  the same place, as wide as the handle
// Each item is as wide as the list and as high as that width times V's
// height over its width (the board's shape); square when V has no width.
//
// The pages come from a BoardPagesSource (the board's view model), which the
// list does not own: setViewModel(nullptr) before the source goes. Each page's
// picture is asked for once per reload, when the item is first drawn.
// Pages are numbered from 1, as the page bar shows them; choosing a page
// tells the delegate its index (from 0). The pointer is the
// arrow over the window and a pointing hand over a picture.
//
// Main thread only.

#include <QListView>
#include <QWidget>

#include <cstdint>
#include <memory>

#include "platform/Geometry.h"

namespace sx {

class BoardPagesSource;
class SXTrackingAreaButton;

// The board window controller answers; does nothing unless overridden.
class SXScreenSideWindowControllerDelegate {
public:
    virtual ~SXScreenSideWindowControllerDelegate() = default;
    virtual void screenSideWindowControllerDidSelectPage(uint64_t page) { (void)page; }
};

class SXScreenSideWindowController {
public:
    static constexpr double kOpenWidth = 300;
    static constexpr int kHandleWidth = 24;
    static constexpr int kInitialHeight = 480;

    SXScreenSideWindowController();
    ~SXScreenSideWindowController();
    SXScreenSideWindowController(const SXScreenSideWindowController&) = delete;
    SXScreenSideWindowController& operator=(const SXScreenSideWindowController&) = delete;

    // Not owned; null for none.
    SXScreenSideWindowControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(SXScreenSideWindowControllerDelegate* delegate) { delegate_ = delegate; }

    // Not owned. Setting it reloads the list, so no item keeps asking a
    // source that was replaced.
    BoardPagesSource* viewModel() const { return viewModel_; }
    void setViewModel(BoardPagesSource* viewModel);

    bool canMoveToLeftSide() const { return canMoveToLeftSide_; }
    void setCanMoveToLeftSide(bool can) { canMoveToLeftSide_ = can; }

    // Asks the source again for the page count; pictures are asked anew.
    void reloadData();

    // Opens and folds the window in place (see above); neither changes
    // whether the list or the handle shows.
    void alignmentWindowToLeftSide();
    void moveWindowToLeftSide();

    // The pointer entering and leaving the window: shows the list, opens and
    // reloads, or hides the list and folds, while canMoveToLeftSide.
    void mouseEntered();
    void mouseExited();

    // The size of every item for the list's present width.
    Size itemSize() const;

    QWidget* window() const;
    QListView* collectionView() const { return collectionView_; }
    SXTrackingAreaButton* leftArrowButton() const { return leftArrowButton_; }

private:
    class Window;
    class PagesModel;

    void open();
    void fold();
    void layoutChildren();
    void placeWindow(double width);

    std::unique_ptr<Window> window_;
    SXTrackingAreaButton* leftArrowButton_;
    QListView* collectionView_;
    PagesModel* model_;
    SXScreenSideWindowControllerDelegate* delegate_ = nullptr;
    BoardPagesSource* viewModel_ = nullptr;
    bool canMoveToLeftSide_ = true;
};

}  // namespace sx
