/*
 * Runs a window at the screen's left edge that switches between a narrow handle and a list of page
 * pictures. Window passes pointer and size events to the controller through callbacks: entering
 * and leaving lead to open and fold, which place the window anew, and the resize that follows lets
 * layoutChildren share out the width. PagesModel reads the page count on reload and fetches
 * pictures as the view asks for them. A selection in the view goes to the delegate as a row
 * number, which is the page's index from 0.
 */
#include "app/canvas/SXScreenSideWindowController/SXScreenSideWindowController.h"

#include <QAbstractListModel>
#include <QEnterEvent>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPainterPath>
#include <QtGlobal>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <map>

#include "app/canvas/BoardPagesSource.h"
#include "app/canvas/PageGlyphs.h"
#include "app/canvas/SXScreenSideWindowController/SXScreenSideCollectionViewItem.h"
#include "app/shell/Buttons/SXTrackingAreaButton.h"
#include "platform/Screens.h"
#include "platform/windows/OverlayWindow.h"

namespace sx {

// --- Window -----------------------------------------------------------------------

// The floating window: a dark rounded plate that tells its controller when
// the pointer comes and goes and when its size changes.
class SXScreenSideWindowController::Window : public QWidget {
public:
    Window() : QWidget(nullptr, Qt::Tool) {
        setObjectName("SXScreenSideWindow");
        // Qt leaves a window without this attribute out when it decides whether the last window
        // has closed, so this one does not keep the program running.
        setAttribute(Qt::WA_QuitOnClose, false);
    }

    // Empty until the controller's constructor sets them and again once its destructor clears
    // them, so each event handler tests its callback first.
    std::function<void()> onEnter;
    std::function<void()> onLeave;
    std::function<void()> onResize;

protected:
    void enterEvent(QEnterEvent* event) override {
        QWidget::enterEvent(event);
        if (onEnter) onEnter();
    }
    void leaveEvent(QEvent* event) override {
        QWidget::leaveEvent(event);
        if (onLeave) onLeave();
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (onResize) onResize();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath plate;
        plate.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(plate, QColor(0x27, 0x27, 0x27, 235));
    }
};

// --- Pages ------------------------------------------------------------------------

// One row per page of the source. A page's picture is asked for when the
// row is first drawn and kept until the next reload: the source may take a
// new picture of the board for it.
class SXScreenSideWindowController::PagesModel : public QAbstractListModel {
public:
    explicit PagesModel(QObject* parent) : QAbstractListModel(parent) {}

    void reload(BoardPagesSource* source) {
        // The reset brackets the whole change, so the view never sees the new count with old
        // pictures. It also clears the view's selection without a selectionChanged signal, so a
        // reload reports no page to the delegate.
        beginResetModel();
        source_ = source;
        pictures_.clear();
        rows_ = 0;
        if (source_) {
            const uint64_t total = source_->totalPage();
            if (total > uint64_t(INT_MAX))
                qWarning("page list: %llu pages; only the first %d are listed",
                         static_cast<unsigned long long>(total), INT_MAX);
            // The limit is applied in 64 bits, before the cast: a total above INT_MAX cast
            // directly could come out negative.
            rows_ = int(std::min<uint64_t>(total, INT_MAX));
        }
        endResetModel();
    }

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows_; }

    QVariant data(const QModelIndex& index, int role) const override {
        // Without a source rows_ is 0, so this test also keeps the picture case below from calling
        // through a null source_.
        if (!index.isValid() || index.row() >= rows_) return {};
        switch (role) {
            case Qt::DisplayRole:
                // Numbered as the page bar numbers them.
                return QString::number(index.row() + 1);
            // The source is asked only when the row has no entry yet. A null picture is stored
            // like any other, so a page that gave none is not asked again until the next reload.
            case Qt::DecorationRole: {
                auto it = pictures_.find(index.row());
                if (it == pictures_.end())
                    it = pictures_
                             .emplace(index.row(), source_->bgImageAtIndex(uint64_t(index.row())))
                             .first;
                return it->second;
            }
            default:
                return {};
        }
    }

private:
    BoardPagesSource* source_ = nullptr;
    int rows_ = 0;
    // Keyed by row and filled from data(), which is const, hence mutable.
    mutable std::map<int, QImage> pictures_;
};

// --- Controller -------------------------------------------------------------------

SXScreenSideWindowController::SXScreenSideWindowController() : window_(std::make_unique<Window>()) {
    makeOverlayWindow(window_.get());
    window_->setCursor(Qt::ArrowCursor);

    leftArrowButton_ = new SXTrackingAreaButton(window_.get());
    leftArrowButton_->setObjectName("leftArrowButton");
    leftArrowButton_->setIcon(pageGlyph(PageGlyph::Unfold));
    leftArrowButton_->setIconSize(QSize(kHandleWidth, kHandleWidth));
    leftArrowButton_->setFlat(true);
    // A click on the handle leaves the keyboard focus where it is.
    leftArrowButton_->setFocusPolicy(Qt::NoFocus);
    leftArrowButton_->setFixedWidth(kHandleWidth);

    collectionView_ = new QListView(window_.get());
    collectionView_->setObjectName("collectionView");
    collectionView_->setViewMode(QListView::ListMode);
    collectionView_->setFlow(QListView::TopToBottom);
    collectionView_->setResizeMode(QListView::Adjust);
    // Lets the view measure one item and use that size for every row, which holds because the
    // delegate's size does not depend on the index.
    collectionView_->setUniformItemSizes(true);
    collectionView_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Items are as wide as the list; a scroll bar taking some of that width
    // would make them narrower and shorter, and could come and go at the
    // height where they just fit. The wheel scrolls.
    collectionView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    collectionView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    collectionView_->setFrameShape(QFrame::NoFrame);
    collectionView_->setSpacing(0);
    // Without tracking, the entered and viewportEntered signals used below would come only while a
    // mouse button is down.
    collectionView_->setMouseTracking(true);
    collectionView_->setStyleSheet("QListView { background: transparent; }");
    model_ = new PagesModel(collectionView_);
    collectionView_->setModel(model_);
    collectionView_->setItemDelegate(new SXScreenSideCollectionViewItem(
        [this] {
            // Item sizes are whole points, the height rounded down: a list 276 wide on a visible
            // frame of 1920 x 1080 gives 155.25, so 155.
            const Size size = itemSize();
            return QSize(int(size.width), int(std::floor(size.height)));
        },
        collectionView_));

    // The window is the context object of these connections, so they end with it.
    QObject::connect(collectionView_, &QAbstractItemView::entered, window_.get(),
                     [this](const QModelIndex&) {
                         qDebug("SXScreenSideCollectionViewItem::mouseEntered");
                         collectionView_->viewport()->setCursor(Qt::PointingHandCursor);
                     });
    QObject::connect(collectionView_, &QAbstractItemView::viewportEntered, window_.get(),
                     [this] { collectionView_->viewport()->setCursor(Qt::ArrowCursor); });
    // Must come after setModel, which gives the view a new selection model; a connection made
    // earlier would stay with the old one.
    QObject::connect(
        collectionView_->selectionModel(), &QItemSelectionModel::selectionChanged, window_.get(),
        [this] {
            const QModelIndexList chosen = collectionView_->selectionModel()->selectedIndexes();
            // Clearing the selection also raises the signal, with nothing chosen; the delegate
            // hears of real choices only.
            if (chosen.isEmpty() || !delegate_) return;
            const auto first = std::min_element(
                chosen.begin(), chosen.end(),
                [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
            delegate_->screenSideWindowControllerDidSelectPage(uint64_t(first->row()));
        });
    QObject::connect(leftArrowButton_, &QPushButton::clicked, window_.get(), [this] { open(); });

    window_->onEnter = [this] { mouseEntered(); };
    window_->onLeave = [this] { mouseExited(); };
    // Set once both children exist, since layoutChildren uses them.
    window_->onResize = [this] { layoutChildren(); };

    // The start state is folded: list hidden, window as wide as the handle.
    collectionView_->hide();
    window_->resize(kHandleWidth, kInitialHeight);
    // A hidden window gets its resize event only when it is about to be shown, so the children are
    // placed here by hand.
    layoutChildren();
}

SXScreenSideWindowController::~SXScreenSideWindowController() {
    delegate_ = nullptr;
    // The window's signals must not reach a controller being taken apart.
    window_->onEnter = nullptr;
    window_->onLeave = nullptr;
    window_->onResize = nullptr;
}

QWidget* SXScreenSideWindowController::window() const {
    return window_.get();
}

void SXScreenSideWindowController::setViewModel(BoardPagesSource* viewModel) {
    viewModel_ = viewModel;
    reloadData();
}

void SXScreenSideWindowController::reloadData() {
    model_->reload(viewModel_);
}

Size SXScreenSideWindowController::itemSize() const {
    const double width = collectionView_->viewport()->width();
    const Rect visible = Screens::shared().deepestScreen().visibleFrame;
    if (visible.width() <= 0) return {width, width};
    return {width, width * visible.height() / visible.width()};
}

// Changes only the width and the position; the height is read back from the window. With a visible
// frame from 0 to 1040 and a window 480 high, the origin is 520 - 240 = 280.
void SXScreenSideWindowController::placeWindow(double width) {
    const Rect visible = Screens::shared().deepestScreen().visibleFrame;
    const double height = windowFrameInScreenSpace(window_.get()).height();
    setWindowFrameInScreenSpace(window_.get(),
                                Rect(visible.minX(), visible.midY() - height / 2, width, height));
}

void SXScreenSideWindowController::alignmentWindowToLeftSide() {
    placeWindow(kOpenWidth);
}

void SXScreenSideWindowController::moveWindowToLeftSide() {
    // The handle's fixed width is the folded width, so the window shrinks to just the button.
    placeWindow(leftArrowButton_->width());
}

void SXScreenSideWindowController::open() {
    // The handle stays where it was: the click the pointer came to give it
    // lands on it, not on the picture that would otherwise open under it.
    collectionView_->show();
    // Widening comes before the reload: on a visible window the resize runs layoutChildren, so the
    // list already has its 276 points when the rows are laid out. Each opening reloads, which
    // drops the kept pictures and picks up a changed page count.
    alignmentWindowToLeftSide();
    reloadData();
}

// The model keeps its rows and pictures while folded; they are replaced at the next open.
void SXScreenSideWindowController::fold() {
    collectionView_->hide();
    moveWindowToLeftSide();
}

void SXScreenSideWindowController::mouseEntered() {
    window_->setCursor(Qt::ArrowCursor);
    if (canMoveToLeftSide_) open();
}

void SXScreenSideWindowController::mouseExited() {
    // With the flag off neither entering nor leaving changes anything, so the window stays as it
    // is, open or folded; a click on the handle still opens it.
    if (canMoveToLeftSide_) fold();
}

void SXScreenSideWindowController::layoutChildren() {
    const QRect area = window_->rect();
    leftArrowButton_->setGeometry(0, 0, kHandleWidth, area.height());
    // The list gets what the handle leaves: 276 of 300 when open, nothing of 24 when folded.
    collectionView_->setGeometry(area.adjusted(kHandleWidth, 0, 0, 0));
}

}  // namespace sx
