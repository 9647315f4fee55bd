// The popup tool menus: the buttons of each kind, their layout in a row or a
// matrix, and what a click on a real button stores, posts, sends and hands
// to the completion.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXMatomoController.h"
#include "app/shell/Buttons/SXToolBarButton.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "app/shell/MenuWindowController/MenuWindowController.h"
#include "app/shell/MenuWindowController/MenuWindowView.h"
#include "platform/NotificationCenter.h"
#include "tests/app/shell/TablesTestSupport.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

using P = PreferenceController;
using Tags = std::vector<uint64_t>;

// The settings a menu may write, read together.
struct Stored {
    // Seven fields share one type, so stored() must fill them in this order; two swapped there
    // would still compile.
    uint64_t toolState, insertObjectType, penSize, penColor, boardType, nowUseBoardType, noteType;
    std::optional<std::vector<uint64_t>> recentColors;
    // Compares all eight settings, so a menu that writes one it should leave alone fails a test as
    // surely as one that misses a write.
    bool operator==(const Stored&) const = default;
};

Stored stored() {
    return {P::toolState(),
            P::insertObjectType(),
            P::penSize(),
            P::penColor(),
            P::boardType(),
            P::nowUseBoardType(),
            P::toolBarPostItNoteType(),
            P::recentColors()};
}

class Menus : public test::ToolbarSettings {
protected:
    // A failed ASSERT here ends the set-up, and gtest then skips the test body but still runs
    // TearDown.
    void SetUp() override {
        test::ToolbarSettings::SetUp();
        // Values no menu choice writes, so that every write shows.
        ASSERT_TRUE(P::setToolState(2));
        ASSERT_TRUE(P::setInsertObjectType(7));
        ASSERT_TRUE(P::setPenSize(2));
        ASSERT_TRUE(P::setPenColor(25));
        ASSERT_TRUE(P::setBoardType(1));
        ASSERT_TRUE(P::setNowUseBoardType(1));
        ASSERT_TRUE(P::setToolBarPostItNoteType(1));
        // Four different colours, so that both the new front entry and the one that drops off the
        // end can be seen after a choice.
        ASSERT_TRUE(P::setRecentColors(std::vector<uint64_t>{1, 2, 3, 4}));
        // The lambda counts into this fixture, so its token is a member declared after posted and
        // is destroyed before it.
        shapeChanges = NotificationCenter::defaultCenter().addObserver(
            kDrawingObjectTypeChangedNotification, [this](const Notification&) { ++posted; });
    }
    // The menu goes first, then whatever Qt was asked to delete later. No event loop runs here to
    // do that, so the deferred deletes are sent by hand before the base class tears down.
    void TearDown() override {
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        test::ToolbarSettings::TearDown();
    }

    // Shows a new menu whose completion and feature sender record into the fixture. The previous
    // menu is destroyed by the assignment, so a reference returned by an earlier call must not be
    // used after the next one.
    MenuWindowController& open(uint64_t type, uint64_t rowCount = 3) {
        controller = std::make_unique<MenuWindowController>(
            type, rowCount, [this](uint64_t tag) { completed.push_back(tag); });
        controller->setFeatureSender([this](unsigned feature) { features.push_back(feature); });
        controller->showWindowAtOrigin(Point(100, 100));
        return *controller;
    }

    // The mouse events are delivered before mouseClick returns, so callers can check results at
    // once. The point (5, 5) lies inside a 32 by 27 button. A bad index fails the test but returns
    // only from this method, and the caller goes on.
    void click(size_t index) {
        ASSERT_LT(index, controller->menuButtons().size());
        QTest::mouseClick(controller->menuButtons()[index], Qt::LeftButton, {}, QPoint(5, 5));
    }

    std::unique_ptr<MenuWindowController> controller;
    // Adds up over all menus a test opens, as features and posted do; a test that wants one menu's
    // choices clears it first.
    Tags completed;
    std::vector<unsigned> features;
    int posted = 0;
    ObserverToken shapeChanges;
};

// Keeps the order of menuButtons(), so comparing the result checks the order of the buttons as
// well as their tags.
Tags tagsOf(const MenuWindowController& menu) {
    Tags tags;
    for (const SXToolBarButton* b : menu.menuButtons()) {
        tags.push_back(MenuWindowController::tagOfButton(b));
    }
    return tags;
}

// ---- Buttons and layout -------------------------------------------------------------

struct KindCase {
    uint64_t type;
    uint64_t rowCount;
    Tags tags;
    QSize window;
    std::map<size_t, QRect> someFrames;  // by button index, in widget coordinates
};

TEST_F(Menus, EachKindHasItsButtonsInARowOrAMatrix) {
    Tags colors;
    // The colour menu's tags run from 1 to 24 in button order, so button 8 carries tag 9.
    for (uint64_t c = 1; c <= 24; ++c) colors.push_back(c);
    // A row has no gaps: five buttons take 5 * 32 = 160, and button 4 starts at 128. The matrix
    // puts 4 around and between its buttons. In rows of 3, 24 colours make 8 rows, so the window
    // is 3 * 32 + 4 * 4 = 112 wide and 8 * 27 + 9 * 4 = 252 high. Button 0 is at y = 252 - 4 - 27
    // = 221, and each further row is 31 less, so button 23, in row 7 and column 2, is at (76, 4).
    const std::vector<KindCase> cases = {
        {6,
         3,
         {3, 5, 4, 6, 7},
         {160, 27},
         {{0, {0, 0, 32, 27}}, {1, {32, 0, 32, 27}}, {4, {128, 0, 32, 27}}}},
        {8, 3, {9, 7, 5, 3, 1}, {160, 27}, {{0, {0, 0, 32, 27}}, {2, {64, 0, 32, 27}}}},
        {11, 3, {5, 4, 3, 2}, {128, 27}, {{0, {0, 0, 32, 27}}, {3, {96, 0, 32, 27}}}},
        {14, 3, {1}, {32, 27}, {{0, {0, 0, 32, 27}}}},
        {28, 3, {2, 1, 0}, {96, 27}, {{0, {0, 0, 32, 27}}, {2, {64, 0, 32, 27}}}},
        // The first row lies at the bottom: y grows upward in the menu.
        {19,
         3,
         colors,
         {112, 252},
         {{0, {4, 221, 32, 27}},
          {1, {40, 221, 32, 27}},
          {2, {76, 221, 32, 27}},
          {3, {4, 190, 32, 27}},
          {23, {76, 4, 32, 27}}}},
        {19,
         8,
         colors,
         {292, 97},
         {{0, {4, 66, 32, 27}},
          {7, {256, 66, 32, 27}},
          {8, {4, 35, 32, 27}},
          {23, {256, 4, 32, 27}}}},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.type) + " rows of " + std::to_string(c.rowCount));
        MenuWindowController& menu = open(c.type, c.rowCount);
        EXPECT_EQ(tagsOf(menu), c.tags);
        EXPECT_EQ(menu.window()->size(), c.window);
        EXPECT_EQ(menu.contentView()->geometry(), QRect(QPoint(0, 0), c.window));
        for (const auto& [i, frame] : c.someFrames) {
            EXPECT_EQ(menu.menuButtons()[i]->geometry(), frame) << "button " << i;
        }
        for (const SXToolBarButton* b : menu.menuButtons()) {
            EXPECT_TRUE(b->hasEnterAndExitAction());
            EXPECT_EQ(b->bgColor(), QColor(MenuWindowController::kButtonColor));
            EXPECT_FALSE(b->image().isNull()) << "button " << MenuWindowController::tagOfButton(b);
        }
        // The whole matrix is inside the window.
        const QRect last = menu.menuButtons().back()->geometry();
        // Both matrices are full, 24 being a multiple of 3 and of 8, so the last button sits in
        // the corner diagonally opposite button 0.
        EXPECT_TRUE(QRect(QPoint(0, 0), c.window).contains(last));
    }
}

TEST_F(Menus, ChoiceImagesExistInEveryStateAndShowTheirNormalState) {
    // Kind 19 is left out; the tooltip test checks one of its images by pixel colour instead.
    for (uint64_t type : {6, 8, 11, 14, 28}) {
        MenuWindowController& menu = open(type);
        for (const SXToolBarButton* b : menu.menuButtons()) {
            SCOPED_TRACE(b->imageName());
            for (const char* state : {"-Normal", "-Highlighted", "-Selected"}) {
                EXPECT_FALSE(imageWithName(b->imageName() + state).isNull()) << state;
            }
            // QImage compares by content, so the button may hold its own copy of the picture.
            EXPECT_EQ(b->image(), imageWithName(b->imageName() + "-Normal"));
        }
    }
}

TEST_F(Menus, TooltipsNameTheChoiceAndItsHotKey) {
    // Three forms of hot key: a modifier with a letter, which the tooltip shows as Alt+C; an empty
    // list, which leaves the name alone with no second line; and a function key given by number,
    // shown as Meta+F9.
    ASSERT_TRUE(P::setHotkeys(std::vector<std::string>{"⌥", "c"}, 100013));
    ASSERT_TRUE(P::setHotkeys(std::vector<std::string>{}, 100012));
    ASSERT_TRUE(P::setHotkeys(std::vector<std::string>{"⌃", "Function", "101"}, 100035));
    MenuWindowController& shapes = open(6);
    EXPECT_EQ(shapes.menuButtons()[0]->toolTip().toStdString(), localized("MLS_Line"));
    EXPECT_EQ(shapes.menuButtons()[1]->toolTip().toStdString(),
              localized("MLS_Circle") + "\nAlt+C");
    MenuWindowController& boards = open(11);
    EXPECT_EQ(boards.menuButtons()[0]->toolTip().toStdString(),
              localized("MLS_CloudBoard") + "\nMeta+F9");
    MenuWindowController& colors = open(19);
    EXPECT_TRUE(colors.menuButtons()[0]->toolTip().isEmpty());
    // Button 8 has tag 9, the colour that the PenColorRed case chooses.
    EXPECT_EQ(colors.menuButtons()[8]->image().pixelColor(10, 10), QColor("#FF0000"));
}

// ---- Choices -----------------------------------------------------------------------------

struct ClickCase {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    uint64_t type;
    // The position in menuButtons(), while tag is what that button must report: in kind 11, with
    // tags 5, 4, 3, 2, index 2 gives tag 3.
    size_t index;
    uint64_t tag;
    // Edits a snapshot taken before the click; what it leaves untouched must still be unchanged
    // afterwards.
    std::function<void(Stored&)> writes;  // what the choice changes
    std::vector<unsigned> features;
    int posted;
    bool closes;
};

class MenuChoices : public Menus, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(MenuChoices, StoreSendPostThenComplete) {
    const ClickCase& c = GetParam();
    Stored expected = stored();
    // The expected state is built before any menu opens, so a setting written merely by opening
    // one would also show as a difference.
    c.writes(expected);
    MenuWindowController& menu = open(c.type);
    ASSERT_TRUE(menu.window()->isVisible());
    // The completion sees the settings already written.
    std::optional<Stored> seen;
    // Replaces the menu just opened with one whose completion also reads the settings. It captures
    // the local variable seen by reference, which holds because the only click comes before the
    // test body ends.
    controller = std::make_unique<MenuWindowController>(c.type, 3, [&](uint64_t tag) {
        completed.push_back(tag);
        seen = stored();
    });
    controller->setFeatureSender([this](unsigned f) { features.push_back(f); });
    controller->showWindowAtOrigin(Point(100, 100));
    click(c.index);
    // A list of one element, so a completion that is called twice fails here.
    EXPECT_EQ(completed, Tags{c.tag});
    // Testing seen first turns a completion that never ran into a failure instead of a read of an
    // empty optional.
    EXPECT_TRUE(seen && *seen == expected);
    // Read again after the click, to catch a write made once the completion has returned.
    EXPECT_TRUE(stored() == expected);
    EXPECT_EQ(features, c.features);
    EXPECT_EQ(posted, c.posted);
    EXPECT_EQ(controller->window()->isVisible(), !c.closes);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MenuChoices,
    ::testing::Values(
        ClickCase{"ShapeCircle",
                  6,
                  1,
                  5,
                  [](Stored& s) { s.toolState = 1, s.insertObjectType = 5; },
                  {SXMatomoFeatureEllipse},
                  1,
                  false},
        ClickCase{"ShapeLine",
                  6,
                  0,
                  3,
                  [](Stored& s) { s.toolState = 1, s.insertObjectType = 3; },
                  {SXMatomoFeatureLine},
                  1,
                  false},
        ClickCase{"ShapeDoubleArrow",
                  6,
                  4,
                  7,
                  [](Stored& s) { s.toolState = 1, s.insertObjectType = 7; },
                  {SXMatomoFeatureDoubleArrow},
                  1,
                  false},
        ClickCase{"PenSizeVeryThick", 8, 0, 9, [](Stored& s) { s.penSize = 9; }, {}, 0, false},
        ClickCase{"PenSizeVeryThin", 8, 4, 1, [](Stored& s) { s.penSize = 1; }, {}, 0, false},
        ClickCase{"PenColorRed",
                  19,
                  8,
                  9,
                  [](Stored& s) {
                      // The chosen colour goes to the front and the list stays at four: 1, 2, 3, 4
                      // becomes 9, 1, 2, 3, and 4 drops off.
                      s.penColor = 9, s.recentColors = std::vector<uint64_t>{9, 1, 2, 3};
                  },
                  {},
                  0,
                  false},
        ClickCase{"BoardBlack",
                  11,
                  2,
                  3,
                  [](Stored& s) { s.boardType = 3, s.nowUseBoardType = 3; },
                  {},
                  0,
                  true},
        ClickCase{"BoardCloud",
                  11,
                  0,
                  5,
                  [](Stored& s) { s.boardType = 5, s.nowUseBoardType = 5; },
                  {},
                  0,
                  true},
        ClickCase{
            "WebcamSettings", 14, 0, 1, [](Stored&) {}, {SXMatomoFeatureCameraMenu}, 0, false},
        ClickCase{"MediaNote", 28, 2, 0, [](Stored& s) { s.noteType = 0; }, {}, 0, true},
        ClickCase{"WizardLeavesTheNoteKind", 28, 0, 2, [](Stored&) {}, {}, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Menus, WithoutWritingToTheSettingsAChoiceOnlyReachesTheCompletion) {
    const Stored before = stored();
    for (uint64_t type : {6, 8, 19, 11, 14, 28}) {
        SCOPED_TRACE("kind " + std::to_string(type));
        // Completions add up over the loop, while features and posted are left alone so that the
        // checks at the end cover all six kinds.
        completed.clear();
        open(type);
        controller->setWriteToUserDefault(false);
        // The last button, which exists even in kind 14 with its single button; in kind 19 it is
        // index 23 with tag 24.
        click(controller->menuButtons().size() - 1);
        EXPECT_EQ(completed, Tags{tagsOf(*controller).back()});
    }
    EXPECT_TRUE(stored() == before);
    EXPECT_TRUE(features.empty());
    EXPECT_EQ(posted, 0);
}

// A size choice leaves the window open, so one menu takes all three clicks. Indexes 1, 3 and 1 in
// the tags 9, 7, 5, 3, 1 give 7, 3 and 7, and the last one stays stored.
TEST_F(Menus, RepeatedSizeChoicesEachStoreAndComplete) {
    open(8);
    click(1);
    click(3);
    click(1);
    EXPECT_EQ(completed, (Tags{7, 3, 7}));
    EXPECT_EQ(P::penSize(), 7u);
    EXPECT_TRUE(controller->window()->isVisible());
}

TEST_F(Menus, ACompletionMayDestroyTheMenu) {
    // Kinds 11 and 28 close on a choice and kind 6 stays open, so both ways out of a click are run
    // with the controller already gone.
    for (uint64_t type : {11, 28, 6}) {
        controller = std::make_unique<MenuWindowController>(type, 3, [this](uint64_t tag) {
            completed.push_back(tag);
            // Comes last in the lambda because the controller may own the very function that is
            // running; nothing captured may be used after it.
            controller.reset();
        });
        controller->setFeatureSender([](unsigned) {});
        controller->showWindowAtOrigin(Point(0, 0));
        QTest::mouseClick(controller->menuButtons()[0], Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_FALSE(controller);
        // Clears what this menu left for deferred deletion before the next kind opens.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(completed, (Tags{5, 2, 3}));
}

TEST_F(Menus, AChoiceWithoutACompletionIsReportedAndStoresNothing) {
    const Stored before = stored();
    controller = std::make_unique<MenuWindowController>(11, 3, nullptr);
    controller->setFeatureSender([this](unsigned f) { features.push_back(f); });
    controller->showWindowAtOrigin(Point(0, 0));
    // Created after the menu is shown, so that only warnings raised by the click count.
    test::WarningCapture warnings;
    click(0);
    EXPECT_TRUE(warnings.contains("nobody to take it"));
    EXPECT_TRUE(stored() == before);
    EXPECT_FALSE(controller->window()->isVisible());
}

TEST_F(Menus, UnknownKindsAndEmptyMatricesAreReported) {
    test::WarningCapture warnings;
    open(5);
    EXPECT_TRUE(controller->menuButtons().empty());
    EXPECT_TRUE(warnings.contains("no menu for the toolbar button 5"));
    // A row length of 0 is reported and laid out as one button per row: 32 + 2 * 4 = 40 wide, with
    // 24 buttons and 25 gaps in height.
    open(19, 0);
    EXPECT_TRUE(warnings.contains("rows of 0 buttons"));
    EXPECT_EQ(controller->menuButtons().size(), 24u);
    EXPECT_EQ(controller->window()->size(), QSize(40, 27 * 24 + 4 * 25));
}

TEST_F(Menus, LeavingTheMenuClosesIt) {
    open(8);
    EXPECT_TRUE(controller->canCloseWindow());
    // The enter event is made by hand, so the real pointer plays no part. Its global point is the
    // window's origin at 100 plus the local 5.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(105, 105));
    QApplication::sendEvent(controller->window(), &enter);
    EXPECT_TRUE(controller->hasFocused());
    // While the pointer is inside, the menu refuses to close; the leave event below must clear
    // that state and close the window.
    EXPECT_FALSE(controller->canCloseWindow());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(controller->window(), &leave);
    EXPECT_FALSE(controller->hasFocused());
    EXPECT_FALSE(controller->window()->isVisible());
}

TEST_F(Menus, TheWindowIsAFramelessToolThatStaysOnTop) {
    open(6);
    const Qt::WindowFlags flags = controller->window()->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    // The window type is a value spread over several shared bits, so it is masked out and compared
    // whole; testFlag would also accept other types that contain the same bits.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
}

// ---- Pictures for a person ------------------------------------------------------------------

TEST_F(Menus, Screenshots) {
    const char* dir = std::getenv("SX_SCREENSHOT_DIR");
    // An empty variable counts as unset, so an ordinary run skips this test and writes no files.
    if (!dir || !*dir) GTEST_SKIP() << "set SX_SCREENSHOT_DIR to write the screenshots";
    const QString folder = QString::fromLocal8Bit(dir);
    QDir().mkpath(folder);
    const std::vector<std::pair<uint64_t, const char*>> kinds = {
        {6, "menu-shape"},  {8, "menu-pen-size"}, {19, "menu-pen-color"},
        {11, "menu-board"}, {14, "menu-webcam"},  {28, "menu-add-note"}};
    for (const auto& [type, name] : kinds) {
        open(type);
        // Twice the pixels at a ratio of 2 keeps the menu's own coordinates: a 160 by 27 menu
        // gives a picture of 320 by 54.
        QImage shot(controller->window()->size() * 2, QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(2);
        // A new QImage starts with undefined pixels, so it must be filled before anything is drawn
        // on it.
        shot.fill(QColor("#E8E8E8"));
        QPainter painter(&shot);
        controller->window()->render(&painter, QPoint(), QRegion(),
                                     QWidget::DrawWindowBackground | QWidget::DrawChildren);
        // The painter has to let go of the image before it is saved.
        painter.end();
        ASSERT_TRUE(shot.save(folder + "/" + name + ".png"));
    }
    // The colour matrix once more in rows of 8, drawn at its plain size of 292 by 97.
    open(19, 8);
    QImage board(controller->window()->size(), QImage::Format_ARGB32_Premultiplied);
    board.fill(QColor("#E8E8E8"));
    QPainter painter(&board);
    controller->window()->render(&painter);
    painter.end();
    ASSERT_TRUE(board.save(folder + "/menu-board-pen-color.png"));
}

}  // namespace
}  // namespace sx
