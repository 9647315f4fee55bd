#pragma once
// The page bar: a small floating window under a board with buttons for the
// first, previous, next and last page, insert and delete, and the page
// number "current/total".
//
// The bar keeps its own numbers (curPage counted from 0) and asks its
// delegate, the board window controller, to act:
//
//   first     curPage 0, display, request a page change
//   previous  when curPage > 0: curPage - 1, display, request a page change
//   next      when curPage + 1 < totalPage: curPage + 1, display, request
//   last      curPage totalPage - 1, display, request a page change
//   insert    request an insertion first, then totalPage + 1, curPage + 1,
//             display
//   delete    only with at least two pages: request a deletion first, then
//             totalPage - 1, curPage - 1 when above 0, display
//
// So the delegate sees the new page for a change and the old numbers for an
// insertion or a deletion. Each click writes "<method>, curPage:<n>" to the
// log with the page after the click; a click that does nothing at a bound
// says so in the log too.
//
// Setting the numbers does not redraw the label; updatePageInfoDisplay()
// does. The window is frameless and floats above the board; the pointer is
// the arrow over it.
//
// Main thread only.

#include <QLabel>
#include <QWidget>

#include <cstdint>
#include <memory>

namespace sx {

class SXTrackingAreaButton;

// The board window controller answers. Every request does nothing unless
// overridden.
class SXScreenToolBarWindowControllerDelegate {
public:
    virtual ~SXScreenToolBarWindowControllerDelegate() = default;
    virtual void screenToolBarWindowControllerRequestPageChanged() {}
    virtual void screenToolBarWindowControllerRequestInsertPage() {}
    virtual void screenToolBarWindowControllerRequestDeleteInsertPage() {}
};

class SXScreenToolBarWindowController {
public:
    SXScreenToolBarWindowController();
    ~SXScreenToolBarWindowController();
    SXScreenToolBarWindowController(const SXScreenToolBarWindowController&) = delete;
    SXScreenToolBarWindowController& operator=(const SXScreenToolBarWindowController&) = delete;

    // Not owned; null for none.
    SXScreenToolBarWindowControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(SXScreenToolBarWindowControllerDelegate* delegate) { delegate_ = delegate; }

    // 1 and 0 for a new bar.
    uint64_t totalPage() const { return totalPage_; }
    void setTotalPage(uint64_t totalPage) { totalPage_ = totalPage; }
    uint64_t curPage() const { return curPage_; }
    void setCurPage(uint64_t curPage) { curPage_ = curPage; }

    // The label shows curPage + 1 and totalPage as "%td/%td".
    void updatePageInfoDisplay();

    // The buttons' actions, as the table above says.
    void onClickStartPage();
    void onClickLastPage();  // the previous page
    void onClickNextPage();
    void onClickEndPage();
    void onClickInsertPage();
    void onClickDeletePage();

    // The delegate's requests, when there is a delegate.
    void requestPageChanged();
    void requestInsertPage();
    void requestDeletePage();

    QWidget* window() const { return window_.get(); }
    SXTrackingAreaButton* startPageButton() const { return startPageButton_; }
    SXTrackingAreaButton* lastPageButton() const { return lastPageButton_; }
    SXTrackingAreaButton* nextPageButton() const { return nextPageButton_; }
    SXTrackingAreaButton* endPageButton() const { return endPageButton_; }
    SXTrackingAreaButton* insertPageButton() const { return insertPageButton_; }
    SXTrackingAreaButton* deletePageButton() const { return deletePageButton_; }
    QLabel* pageNumberLabel() const { return pageNumberLabel_; }

private:
    void log(const char* method) const;

    std::unique_ptr<QWidget> window_;
    SXTrackingAreaButton* startPageButton_;
    SXTrackingAreaButton* lastPageButton_;
    SXTrackingAreaButton* nextPageButton_;
    SXTrackingAreaButton* endPageButton_;
    SXTrackingAreaButton* insertPageButton_;
    SXTrackingAreaButton* deletePageButton_;
    QLabel* pageNumberLabel_;
    SXScreenToolBarWindowControllerDelegate* delegate_ = nullptr;
    uint64_t totalPage_ = 1;
    uint64_t curPage_ = 0;
};

}  // namespace sx
