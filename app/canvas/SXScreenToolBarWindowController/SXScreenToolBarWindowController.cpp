/*
 * Builds a fixed-size bar of six page buttons around a page label and keeps its own page numbers,
 * curPage_ from 0 and totalPage_. A click runs a handler that checks the limits, changes the
 * numbers, refreshes the label and calls the delegate. The calls carry no page, so their order
 * against the change matters: moving to a page changes the numbers first, while inserting and
 * deleting call the delegate first. Without a delegate the numbers still move.
 */
#include "app/canvas/SXScreenToolBarWindowController/SXScreenToolBarWindowController.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QtGlobal>

#include "app/canvas/PageGlyphs.h"
#include "app/foundation/Extension/Font+Pixel.h"
#include "app/shell/Buttons/SXTrackingAreaButton.h"
#include "platform/windows/OverlayWindow.h"

namespace sx {
namespace {

constexpr int kButtonSide = 32;
constexpr int kLabelWidth = 72;
constexpr int kMargin = 6;

// The button belongs to the parent passed in; the name becomes its object name. The icon is drawn
// at its full 24 points inside a 32-point button.
SXTrackingAreaButton* makeButton(QWidget* parent, PageGlyph glyph, const char* name) {
    auto* button = new SXTrackingAreaButton(parent);
    button->setObjectName(name);
    button->setIcon(pageGlyph(glyph));
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(kButtonSide, kButtonSide);
    button->setFlat(true);
    // Clicks go to the board, not the keyboard focus.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

SXScreenToolBarWindowController::SXScreenToolBarWindowController()
    : window_(std::make_unique<QWidget>(nullptr, Qt::Tool)) {
    window_->setObjectName("SXScreenToolBarWindow");
    window_->setAttribute(Qt::WA_QuitOnClose, false);
    makeOverlayWindow(window_.get());
    window_->setCursor(Qt::ArrowCursor);

    auto* plate = new QFrame(window_.get());
    plate->setObjectName("pageBarPlate");
    // The rule names the plate by its id because QLabel is a QFrame too: a plain QFrame rule would
    // also give the page label a background and round corners.
    plate->setStyleSheet(
        "QFrame#pageBarPlate { background: rgba(39, 39, 39, 235); border-radius: 8px; }"
        "QLabel { color: #E8E8E8; }");
    auto* outer = new QHBoxLayout(window_.get());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(plate);

    startPageButton_ = makeButton(plate, PageGlyph::First, "startPageButton");
    // The lastPage button steps back one page; going to the final page is the endPage button's
    // work.
    lastPageButton_ = makeButton(plate, PageGlyph::Previous, "lastPageButton");
    nextPageButton_ = makeButton(plate, PageGlyph::Next, "nextPageButton");
    endPageButton_ = makeButton(plate, PageGlyph::Last, "endPageButton");
    insertPageButton_ = makeButton(plate, PageGlyph::Insert, "insertPageButton");
    deletePageButton_ = makeButton(plate, PageGlyph::Delete, "deletePageButton");
    pageNumberLabel_ = new QLabel(plate);
    pageNumberLabel_->setObjectName("pageNumberLabel");
    pageNumberLabel_->setAlignment(Qt::AlignCenter);
    // A fixed width keeps the buttons in place when the text grows, say from 9/9 to 10/10.
    pageNumberLabel_->setFixedWidth(kLabelWidth);
    pageNumberLabel_->setFont(systemFontOfSize(kSystemFontSize));

    auto* row = new QHBoxLayout(plate);
    row->setContentsMargins(kMargin, kMargin / 2, kMargin, kMargin / 2);
    row->setSpacing(2);
    row->addWidget(startPageButton_);
    row->addWidget(lastPageButton_);
    row->addWidget(pageNumberLabel_);
    row->addWidget(nextPageButton_);
    row->addWidget(endPageButton_);
    row->addSpacing(kMargin);
    row->addWidget(insertPageButton_);
    row->addWidget(deletePageButton_);

    // Ties a button's click to a handler, with the window as context, so that the connections end
    // with the window.
    const auto on = [this](SXTrackingAreaButton* button,
                           void (SXScreenToolBarWindowController::*action)()) {
        QObject::connect(button, &QPushButton::clicked, window_.get(),
                         [this, action] { (this->*action)(); });
    };
    on(startPageButton_, &SXScreenToolBarWindowController::onClickStartPage);
    on(lastPageButton_, &SXScreenToolBarWindowController::onClickLastPage);
    on(nextPageButton_, &SXScreenToolBarWindowController::onClickNextPage);
    on(endPageButton_, &SXScreenToolBarWindowController::onClickEndPage);
    on(insertPageButton_, &SXScreenToolBarWindowController::onClickInsertPage);
    on(deletePageButton_, &SXScreenToolBarWindowController::onClickDeletePage);

    window_->adjustSize();
    // The size the layout asks for is taken once and then frozen; later label texts cannot change
    // it, as the label's width is fixed.
    window_->setFixedSize(window_->size());
    updatePageInfoDisplay();
}

SXScreenToolBarWindowController::~SXScreenToolBarWindowController() {
    delegate_ = nullptr;
}

void SXScreenToolBarWindowController::updatePageInfoDisplay() {
    // The label counts from 1: curPage_ 0 of 5 pages reads 1/5.
    pageNumberLabel_->setText(QString("%1/%2").arg(curPage_ + 1).arg(totalPage_));
}

void SXScreenToolBarWindowController::log(const char* method) const {
    qDebug("SXScreenToolBarWindowController::%s, curPage:%llu", method,
           static_cast<unsigned long long>(curPage_));
}

void SXScreenToolBarWindowController::onClickStartPage() {
    // Set before the delegate is called, so a delegate that reads the bar finds the new page. The
    // request goes out even when the first page was already on show.
    curPage_ = 0;
    log("onClickStartPage");
    updatePageInfoDisplay();
    requestPageChanged();
}

void SXScreenToolBarWindowController::onClickLastPage() {
    // Tested before the decrement, so curPage_ does not go below 0; on the first page the delegate
    // is not called.
    if (curPage_ == 0) {
        log("onClickLastPage");
        qInfo("SXScreenToolBarWindowController: already on the first page");
        return;
    }
    --curPage_;
    log("onClickLastPage");
    updatePageInfoDisplay();
    requestPageChanged();
}

void SXScreenToolBarWindowController::onClickNextPage() {
    // Adding on the left avoids taking 1 from a total of 0: with no pages, 1 >= 0 stops here. With
    // 5 pages, index 3 may move on (4 < 5) and index 4 may not.
    if (curPage_ + 1 >= totalPage_) {
        log("onClickNextPage");
        qInfo("SXScreenToolBarWindowController: already on the last page");
        return;
    }
    ++curPage_;
    log("onClickNextPage");
    updatePageInfoDisplay();
    requestPageChanged();
}

void SXScreenToolBarWindowController::onClickEndPage() {
    // A bar told of no page at all still points at a first page.
    curPage_ = totalPage_ > 0 ? totalPage_ - 1 : 0;
    log("onClickEndPage");
    updatePageInfoDisplay();
    requestPageChanged();
}

void SXScreenToolBarWindowController::onClickInsertPage() {
    // The board inserts after the page it is told is on show, so it hears
    // before the numbers move.
    requestInsertPage();
    ++totalPage_;
    // The new page follows the current one and becomes the current one: 2/5 turns into 3/6. No
    // separate page change is requested.
    ++curPage_;
    log("onClickInsertPage");
    updatePageInfoDisplay();
}

void SXScreenToolBarWindowController::onClickDeletePage() {
    // At least one page remains, so the total cannot drop below 1 here.
    if (totalPage_ < 2) {
        log("onClickDeletePage");
        qInfo("SXScreenToolBarWindowController: the only page is not deleted");
        return;
    }
    // The delegate is called while curPage_ still points at the page to be deleted.
    requestDeletePage();
    --totalPage_;
    // The page before the deleted one becomes current: 3/5 turns into 2/4. On the first page the
    // index stays 0, so 1/5 turns into 1/4. Either way the index stays below the new total.
    if (curPage_ > 0) --curPage_;
    log("onClickDeletePage");
    updatePageInfoDisplay();
}

void SXScreenToolBarWindowController::requestPageChanged() {
    if (delegate_) delegate_->screenToolBarWindowControllerRequestPageChanged();
}

void SXScreenToolBarWindowController::requestInsertPage() {
    if (delegate_) delegate_->screenToolBarWindowControllerRequestInsertPage();
}

void SXScreenToolBarWindowController::requestDeletePage() {
    // Despite the word Insert in its name, this is the call that the delete button leads to.
    if (delegate_) delegate_->screenToolBarWindowControllerRequestDeleteInsertPage();
}

}  // namespace sx
