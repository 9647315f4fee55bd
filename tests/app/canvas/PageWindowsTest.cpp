// The page bar and the page list, offscreen: the bar's numbers and requests
// for every button and at the bounds, the list's items, choices and sizes,
// and where the list window opens and folds.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/canvas/BoardPagesSource.h"
#include "app/canvas/SXScreenSideWindowController/SXScreenSideWindowController.h"
#include "app/canvas/SXScreenToolBarWindowController/SXScreenToolBarWindowController.h"
#include "app/shell/Buttons/SXTrackingAreaButton.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/windows/OverlayWindow.h"

namespace sx {
namespace {

// Upper limit for waitUntil, used where the list view has yet to lay out its items. The ASSERT
// around each wait ends the test if the layout does not come.
constexpr double kWait = 5;

// Collects the lines logged while it lives: traces at the debug level, the
// reasons a click does nothing at the information level.
class LoggedLines {
public:
    // The object is published before the handler is installed, since the handler reaches it
    // through the static pointer. Just one may live at a time: a second would overwrite both
    // statics, and its saved "previous" handler would be this same function, which would then call
    // itself.
    LoggedLines() {
        current = this;
        previous = qInstallMessageHandler(handler);
    }
    // The reverse order of the constructor: the old handler is back before the pointer is cleared.
    ~LoggedLines() {
        qInstallMessageHandler(previous);
        current = nullptr;
    }
    std::vector<std::string> lines;

private:
    // Static because Qt takes a plain function pointer. Debug and information lines are kept here
    // and not printed, while warnings and worse go on to the handler that was installed before.
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if ((type == QtDebugMsg || type == QtInfoMsg) && current)
            current->lines.push_back(text.toStdString());
        else if (previous)
            previous(type, context, text);
    }
    static inline LoggedLines* current = nullptr;
    static inline QtMessageHandler previous = nullptr;
};

// --- Page bar -----------------------------------------------------------------------

// Each request with the numbers the bar held when it was made.
struct BarRecorder : SXScreenToolBarWindowControllerDelegate {
    // Set after construction and needed before the first request, because note() reads the numbers
    // through it.
    SXScreenToolBarWindowController* bar = nullptr;
    std::vector<std::string> calls;
    // Reads the numbers during the call, so the text shows whether the bar moved them before or
    // after asking: "insert 1/3" followed by a final 2 of 4 means it asked first.
    void note(const char* what) {
        calls.push_back(std::string(what) + " " + std::to_string(bar->curPage()) + "/" +
                        std::to_string(bar->totalPage()));
    }
    void screenToolBarWindowControllerRequestPageChanged() override { note("change"); }
    void screenToolBarWindowControllerRequestInsertPage() override { note("insert"); }
    void screenToolBarWindowControllerRequestDeleteInsertPage() override { note("delete"); }
};

using ButtonOf = SXTrackingAreaButton* (SXScreenToolBarWindowController::*)() const;

// Page numbers here count from 0, as in curPage(), while the label counts from 1: page 2 of 3 is
// shown as "3/3".
struct BarCase {
    // Also used as the last part of the test's name, so it has to be unique and free of spaces and
    // punctuation.
    const char* name;
    uint64_t total;
    uint64_t cur;
    ButtonOf button;
    uint64_t totalAfter;
    uint64_t curAfter;
    std::vector<std::string> calls;  // "<request> <curPage>/<totalPage>" when made
    std::string logged;              // the click's log line
};

// GoogleTest finds this through the namespace of BarCase, so it must stay beside the struct.
// Without it a failing case would be shown as raw bytes.
void PrintTo(const BarCase& c, std::ostream* os) {
    *os << c.name;
}

class PageBarButtons : public ::testing::TestWithParam<BarCase> {};

TEST_P(PageBarButtons, MoveTheNumbersAndAskTheBoard) {
    const BarCase& c = GetParam();
    SXScreenToolBarWindowController bar;
    BarRecorder board;
    board.bar = &bar;
    bar.setDelegate(&board);
    bar.setTotalPage(c.total);
    bar.setCurPage(c.cur);
    // The setters leave the label alone, so the numbers have to be shown explicitly before the
    // click.
    bar.updatePageInfoDisplay();
    // Created after the preparation, so that the count of lines below covers the click alone.
    LoggedLines log;
    (bar.*c.button)()->click();
    EXPECT_EQ(bar.totalPage(), c.totalAfter);
    EXPECT_EQ(bar.curPage(), c.curAfter);
    EXPECT_EQ(board.calls, c.calls);
    EXPECT_EQ(bar.pageNumberLabel()->text().toStdString(),
              std::to_string(c.curAfter + 1) + "/" + std::to_string(c.totalAfter));
    ASSERT_FALSE(log.lines.empty());
    // The trace comes first and names the page after the click, not before it: "Next" from page 0
    // logs curPage:1. If the click does nothing, a second line follows with the reason.
    EXPECT_EQ(log.lines.front(), "SXScreenToolBarWindowController::" + c.logged);
    // A click that does nothing says why.
    EXPECT_EQ(log.lines.size(), c.calls.empty() ? 2u : 1u);
}

using C = SXScreenToolBarWindowController;
// Previous on the first page, next on the last page and deleting the only page leave the numbers
// as they are and send no request. Going to the first page asks the board even when it is already
// shown. Inserting at page 1 of 3 moves on to page 2 of 4. Deleting page 2 of 3 steps back to page
// 1 of 2, but deleting page 0 stays at 0, as there is nothing before it.
INSTANTIATE_TEST_SUITE_P(
    Clicks, PageBarButtons,
    ::testing::Values(
        BarCase{"First",
                3,
                2,
                &C::startPageButton,
                3,
                0,
                {"change 0/3"},
                "onClickStartPage, curPage:0"},
        BarCase{"FirstOnFirst",
                3,
                0,
                &C::startPageButton,
                3,
                0,
                {"change 0/3"},
                "onClickStartPage, curPage:0"},
        BarCase{"Previous",
                3,
                2,
                &C::lastPageButton,
                3,
                1,
                {"change 1/3"},
                "onClickLastPage, curPage:1"},
        BarCase{
            "PreviousOnFirst", 3, 0, &C::lastPageButton, 3, 0, {}, "onClickLastPage, curPage:0"},
        BarCase{
            "Next", 3, 0, &C::nextPageButton, 3, 1, {"change 1/3"}, "onClickNextPage, curPage:1"},
        BarCase{"NextOnLast", 3, 2, &C::nextPageButton, 3, 2, {}, "onClickNextPage, curPage:2"},
        BarCase{"Last", 3, 0, &C::endPageButton, 3, 2, {"change 2/3"}, "onClickEndPage, curPage:2"},
        // The board hears of an insertion or a deletion before the numbers move.
        BarCase{"Insert",
                3,
                1,
                &C::insertPageButton,
                4,
                2,
                {"insert 1/3"},
                "onClickInsertPage, curPage:2"},
        BarCase{"InsertOnOnlyPage",
                1,
                0,
                &C::insertPageButton,
                2,
                1,
                {"insert 0/1"},
                "onClickInsertPage, curPage:1"},
        BarCase{"Delete",
                3,
                2,
                &C::deletePageButton,
                2,
                1,
                {"delete 2/3"},
                "onClickDeletePage, curPage:1"},
        BarCase{"DeleteFirst",
                3,
                0,
                &C::deletePageButton,
                2,
                0,
                {"delete 0/3"},
                "onClickDeletePage, curPage:0"},
        BarCase{"DeleteOnlyPage",
                1,
                0,
                &C::deletePageButton,
                1,
                0,
                {},
                "onClickDeletePage, curPage:0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageBar, ANewBarShowsOneOfOne) {
    SXScreenToolBarWindowController bar;
    EXPECT_EQ(bar.pageNumberLabel()->text(), "1/1");
    EXPECT_EQ(bar.totalPage(), 1u);
    EXPECT_EQ(bar.curPage(), 0u);
}

TEST(PageBar, NumbersShowOnlyWhenTheDisplayIsUpdated) {
    SXScreenToolBarWindowController bar;
    bar.setTotalPage(12);
    bar.setCurPage(10);
    EXPECT_EQ(bar.pageNumberLabel()->text(), "1/1");
    bar.updatePageInfoDisplay();
    EXPECT_EQ(bar.pageNumberLabel()->text(), "11/12");
}

// The buttons must work with no one to ask. Two insertions lead from page 0 of 1 to page 2 of 3,
// the step back gives page 1, and the deletion leaves page 0 of 2, shown as "1/2".
TEST(PageBar, WorksWithoutADelegate) {
    SXScreenToolBarWindowController bar;
    bar.insertPageButton()->click();
    bar.insertPageButton()->click();
    bar.lastPageButton()->click();
    bar.deletePageButton()->click();
    EXPECT_EQ(bar.pageNumberLabel()->text(), "1/2");
}

TEST(PageBar, IsASmallFloatingWindowWithTheArrow) {
    SXScreenToolBarWindowController bar;
    QWidget* window = bar.window();
    // The window flags and the size limits below make sense for a top-level window, so the test
    // stops here if the bar is not one.
    ASSERT_TRUE(window->isWindow());
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
    EXPECT_LE(window->width(), 480);
    EXPECT_LE(window->height(), 64);
    for (auto* button : {bar.startPageButton(), bar.lastPageButton(), bar.nextPageButton(),
                         bar.endPageButton(), bar.insertPageButton(), bar.deletePageButton()}) {
        EXPECT_EQ(button->window(), window);
        EXPECT_FALSE(button->icon().isNull()) << button->objectName().toStdString();
    }
}

// --- Page list ----------------------------------------------------------------------

// Pages of different colours; counts the pictures asked for.
struct Pages : BoardPagesSource {
    // Can be changed behind the list's back. The list has to be told to reload, or be entered by
    // the pointer, before it shows the new count.
    uint64_t pages = 3;
    std::vector<uint64_t> asked;
    uint64_t totalPage() const override { return pages; }
    QImage bgImageAtIndex(uint64_t index) override {
        // Records direct calls from a test as well as those of the list, so a test that counts
        // pictures must not ask for any itself.
        asked.push_back(index);
        QImage picture(160, 90, QImage::Format_RGB32);
        // The hue grows by 40 degrees per page, so pages 0, 1 and 2 get 0, 40 and 80 and their
        // pictures can be told apart. Page 9 would reach 360 and look like page 0 again.
        picture.fill(QColor::fromHsv(int(index * 40 % 360), 200, 200));
        return picture;
    }
};

struct ListRecorder : SXScreenSideWindowControllerDelegate {
    std::vector<uint64_t> chosen;
    void screenSideWindowControllerDidSelectPage(uint64_t page) override { chosen.push_back(page); }
};

ScreenInfo screen(const char* name, Rect frame, Rect visible, int depth, bool primary) {
    ScreenInfo info;
    info.name = name;
    info.frame = frame;
    info.visibleFrame = visible;
    info.depth = depth;
    info.primary = primary;
    return info;
}

class PageList : public ::testing::Test {
protected:
    // The screens are replaced first, so that anything the list works out from here on uses them.
    // The window is shown because a child widget counts as visible in Qt only while its window is.
    void SetUp() override {
        // The deeper screen is the one beside the primary.
        Screens::shared().setScreensForTesting(
            {screen("main", Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 875), 24, true),
             screen("side", Rect(1440, 0, 1920, 1080), kVisible, 30, false)});
        list.setDelegate(&board);
        list.setViewModel(&pages);
        list.window()->show();
    }
    void TearDown() override { Screens::shared().clearScreensForTesting(); }

    QAbstractItemModel* items() { return list.collectionView()->model(); }
    QModelIndex item(int row) { return items()->index(row, 0); }

    // Sends the event straight to the window without moving the real pointer. sendEvent returns
    // after delivery, so the effects can be checked on the next line and the event may live on the
    // stack.
    void enter() {
        const QPointF inside(5, 5);
        QEnterEvent event(inside, inside, list.window()->mapToGlobal(inside));
        QApplication::sendEvent(list.window(), &event);
    }
    void leave() {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(list.window(), &event);
    }

    // The window sits at the left edge of the visible area and is centred in its height: the
    // middle is 40 + 1000 / 2 = 540, less half the window's height. Folding and opening change the
    // width alone.
    Rect expectedFrame(double width) const {
        const double height = SXScreenSideWindowController::kInitialHeight;
        return Rect(kVisible.minX(), kVisible.midY() - height / 2, width, height);
    }

    // Has the same left edge and the same middle, 540, as the full frame of that screen. The two
    // are told apart by the shape of the items, 1000 to 1920 here against 1080 to 1920 for the
    // frame.
    const Rect kVisible{1440, 40, 1920, 1000};
    Pages pages;
    ListRecorder board;
    // Declared last and so destroyed first, while the page source and the delegate it was given
    // still exist.
    SXScreenSideWindowController list;
};

TEST_F(PageList, HasAnItemPerPageNumberedAsThePageBarNumbersThem) {
    ASSERT_EQ(items()->rowCount(), 3);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(items()->data(item(row), Qt::DisplayRole).toString(), QString::number(row + 1));
    const QImage second = items()->data(item(1), Qt::DecorationRole).value<QImage>();
    EXPECT_EQ(second, pages.bgImageAtIndex(1));
}

TEST_F(PageList, AsksForEachPictureOncePerReload) {
    for (int round = 0; round < 3; ++round)
        for (int row = 0; row < 3; ++row) items()->data(item(row), Qt::DecorationRole);
    // Sorted because the order does not matter here and the view may ask for pictures too. Nine
    // reads of three items must still lead to three requests, so the list keeps the pictures it
    // has received.
    std::vector<uint64_t> asked = pages.asked;
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<uint64_t>{0, 1, 2}));
    pages.asked.clear();
    pages.pages = 5;
    list.reloadData();
    ASSERT_EQ(items()->rowCount(), 5);
    items()->data(item(4), Qt::DecorationRole);
    items()->data(item(1), Qt::DecorationRole);
    // Page 1 was asked for before the reload and is asked for again, so a reload drops the kept
    // pictures. Pages that were not read are not fetched in advance.
    EXPECT_EQ(pages.asked, (std::vector<uint64_t>{4, 1}));
}

TEST_F(PageList, WithoutAViewModelListsNothing) {
    list.setViewModel(nullptr);
    EXPECT_EQ(items()->rowCount(), 0);
    // With no rows, item(0) is an invalid index, and the model must answer it with an empty value.
    EXPECT_FALSE(items()->data(item(0), Qt::DecorationRole).isValid());
}

TEST_F(PageList, FoldsAndOpensAtTheDeepestScreensLeftEdge) {
    list.moveWindowToLeftSide();
    EXPECT_EQ(windowFrameInScreenSpace(list.window()),
              expectedFrame(list.leftArrowButton()->width()));
    EXPECT_EQ(list.leftArrowButton()->width(), SXScreenSideWindowController::kHandleWidth);
    list.alignmentWindowToLeftSide();
    EXPECT_EQ(windowFrameInScreenSpace(list.window()), expectedFrame(300));
}

TEST_F(PageList, HoverOpensAndReloadsThenFolds) {
    list.moveWindowToLeftSide();
    // Changed without a call to reloadData(), so the four rows expected below can come from
    // nothing but the reload on entering.
    pages.pages = 4;
    enter();
    EXPECT_EQ(windowFrameInScreenSpace(list.window()), expectedFrame(300));
    EXPECT_TRUE(list.collectionView()->isVisible());
    EXPECT_TRUE(list.leftArrowButton()->isVisible()) << "the handle left its place";
    EXPECT_EQ(items()->rowCount(), 4) << "entering did not reload";
    leave();
    EXPECT_EQ(windowFrameInScreenSpace(list.window()),
              expectedFrame(SXScreenSideWindowController::kHandleWidth));
    EXPECT_FALSE(list.collectionView()->isVisible());
    EXPECT_TRUE(list.leftArrowButton()->isVisible());
}

TEST_F(PageList, StaysPutOnHoverWhenItMayNotMove) {
    list.setCanMoveToLeftSide(false);
    // The setting stops the reaction to the pointer, not this direct call, which still folds the
    // window to the handle's width. For the same reason the list opened by a click stays open when
    // the pointer leaves.
    list.moveWindowToLeftSide();
    enter();
    EXPECT_EQ(windowFrameInScreenSpace(list.window()),
              expectedFrame(SXScreenSideWindowController::kHandleWidth));
    EXPECT_TRUE(list.leftArrowButton()->isVisible());
    // The handle still opens it when clicked.
    list.leftArrowButton()->click();
    EXPECT_EQ(windowFrameInScreenSpace(list.window()), expectedFrame(300));
    leave();
    EXPECT_EQ(windowFrameInScreenSpace(list.window()), expectedFrame(300));
}

// The pointer that opened the list on its way to the handle clicks where
// the handle was: that click opens the list and chooses no page.
TEST_F(PageList, AClickOnTheHandleOfTheOpenListChoosesNoPage) {
    list.moveWindowToLeftSide();
    // Taken while the list is folded, because opening may change what lies at this place.
    const QPoint handle = list.leftArrowButton()->geometry().center();
    enter();
    QListView* view = list.collectionView();
    ASSERT_TRUE(view->isVisible());
    // A list view lays out its items later, from the event loop. Clicking before that could miss
    // the items and pass without proving anything.
    ASSERT_TRUE(waitUntil([&] { return view->visualRect(item(1)).isValid(); }, kWait));
    // Picks whatever child is on top at the old place of the handle, as a real click would. The
    // position is then mapped, since mouseClick expects the coordinates of the widget it is given.
    QWidget* under = list.window()->childAt(handle);
    ASSERT_NE(under, nullptr);
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(list.window(), handle));
    // The message is evaluated just when the check fails, and then the list holds a page, so
    // front() is not called on an empty vector.
    EXPECT_TRUE(board.chosen.empty()) << "opening the list chose page " << board.chosen.front();
    EXPECT_EQ(windowFrameInScreenSpace(list.window()), expectedFrame(300));
}

TEST_F(PageList, ItemsHaveTheBoardsShapeAtTheListsWidth) {
    enter();
    QListView* view = list.collectionView();
    const double width = view->viewport()->width();
    ASSERT_GT(width, 200);
    const Size size = list.itemSize();
    EXPECT_EQ(size.width, width);
    // The height follows from the visible area of the screen: a width of 240 would give 240 * 1000
    // / 1920 = 125.
    EXPECT_DOUBLE_EQ(size.height, width * kVisible.height() / kVisible.width());
    ASSERT_TRUE(waitUntil([&] { return view->visualRect(item(0)).isValid(); }, kWait));
    EXPECT_EQ(view->visualRect(item(0)).size(), QSize(int(width), int(size.height)));
    // QRect's bottom() is the last row inside the rectangle, so one more means that the items
    // touch without a gap.
    EXPECT_EQ(view->visualRect(item(1)).top(), view->visualRect(item(0)).bottom() + 1);
}

TEST_F(PageList, ItemsAreSquareWithoutAScreen) {
    // With no screen there is no shape to copy, and the height falls back to the width instead of
    // being computed from an empty frame.
    Screens::shared().setScreensForTesting({});
    const Size size = list.itemSize();
    EXPECT_EQ(size.width, size.height);
}

TEST_F(PageList, ClickingAPictureChoosesItsPage) {
    enter();
    QListView* view = list.collectionView();
    ASSERT_TRUE(waitUntil([&] { return view->visualRect(item(2)).isValid(); }, kWait));
    // The click goes to the viewport, which receives a list view's mouse events and whose
    // coordinates visualRect uses. The page reported is the row, counted from 0, and not the
    // number shown on the item.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item(2)).center());
    EXPECT_EQ(board.chosen, std::vector<uint64_t>{2});
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item(0)).center());
    EXPECT_EQ(board.chosen, (std::vector<uint64_t>{2, 0}));
}

TEST_F(PageList, APictureUnderThePointerShowsThePointingHand) {
    enter();
    QListView* view = list.collectionView();
    ASSERT_TRUE(waitUntil([&] { return view->visualRect(item(0)).isValid(); }, kWait));
    // Started after the list was opened and laid out, so that the exact comparison below sees the
    // single line caused by the move.
    LoggedLines log;
    const QPointF over = view->visualRect(item(0)).center();
    QMouseEvent move(QEvent::MouseMove, over, view->viewport()->mapToGlobal(over), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(log.lines, std::vector<std::string>{"SXScreenSideCollectionViewItem::mouseEntered"});
    // The hand belongs to the viewport alone. Set on the window, it would also show over the
    // handle.
    EXPECT_EQ(list.window()->cursor().shape(), Qt::ArrowCursor);
}

}  // namespace
}  // namespace sx
