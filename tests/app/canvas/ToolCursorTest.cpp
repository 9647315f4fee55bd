// Tool cursors: the table by tool and board, the pictures behind it, when
// the cursor is set, and the magnifier's notification.

#include <gtest/gtest.h>

#include <QPixmap>
#include <QWidget>

#include <memory>
#include <string>

#include "app/canvas/SXToolController+Cursor.h"
#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsDomain.h"
#include "tests/support/WarningCapture.h"

namespace sx {
namespace {

using P = PreferenceController;
// Checks cursor choice in two stages. toolCursorFor maps a tool state and a board type to a
// picture name, a hot spot and an arrow flag, and the table tests compare that result with the
// real pictures. setCustomCursorImageByPreference reads tool and board from the preferences and
// puts the cursor on a widget: a picture at once, the arrow on a later turn of the event loop.
// That delay is why several tests queue a call of their own and wait for it, at most kWait, before
// looking at the widget.
constexpr double kWait = 5;

// --- The table ----------------------------------------------------------------------

struct Row {
    const char* name;
    uint64_t toolState;
    uint64_t boardType;
    std::string image;                     // empty: the system arrow
    // Left empty in the arrow rows, where it must not be called.
    std::function<Point(QSizeF)> hotSpot;  // from the picture's size
};

Point topLeft(QSizeF) {
    return {0, 0};
}
// The last pixel row is height - 1, so a 32 by 32 picture gives (0, 31); 32 would lie outside it.
Point bottomLeft(QSizeF s) {
    return {0, s.height() - 1};
}
Point centre(QSizeF s) {
    return {s.width() / 2, s.height() / 2};
}
// For a 32 by 32 picture this is (8, 8).
Point quarter(QSizeF s) {
    return {s.width() / 4, s.height() / 4};
}

// GoogleTest finds this overload through Row's namespace and prints the name in failures instead
// of the struct's raw bytes.
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

class ToolCursorTable : public ::testing::TestWithParam<Row> {};

TEST_P(ToolCursorTable, PictureAndHotSpotFollowToolAndBoard) {
    const Row& row = GetParam();
    const ToolCursor cursor = toolCursorFor(row.toolState, row.boardType);
    EXPECT_EQ(cursor.imageName, row.image);
    EXPECT_EQ(cursor.systemArrow, row.image.empty());
    // Has to come before the hot spot check, since calling an empty std::function throws.
    if (row.image.empty()) return;
    const QImage picture = imageWithName(row.image);
    ASSERT_FALSE(picture.isNull()) << row.image << " is not among the program's images";
    // Uses the size without the device pixel ratio, so a high-density picture would not shift the
    // expected spot.
    EXPECT_EQ(cursor.hotSpot, row.hotSpot(picture.deviceIndependentSize()));
}

// Tool 6 is the only one listed with several boards, as its picture depends on the board. States
// 1, 2, 4 and 8 and a missing setting have no picture and fall back to the arrow.
INSTANTIATE_TEST_SUITE_P(
    ToolsAndBoards, ToolCursorTable,
    ::testing::Values(Row{"Eraser", 5, 2, "ic_cusor_eraser-Normal", bottomLeft},
                      Row{"Laser", 7, 1, "laser_red-light", centre},
                      Row{"Pen", 3, 3, "ic_cursor_pen", topLeft},
                      Row{"MagnifierOnScreenBoard", 6, 1, "ic_menu_zoom-Highlighted", quarter},
                      Row{"MagnifierOnWhiteboard", 6, 2, "ic_menu_zoom-Normal", quarter},
                      Row{"MagnifierOnBlackboard", 6, 3, "ic_menu_zoom-Highlighted", quarter},
                      Row{"MagnifierOnDiscussionBoard", 6, 4, "ic_menu_zoom-Normal", quarter},
                      // Only boards 2 and 4 count as white, the temporary one does not.
                      Row{"MagnifierOnTemporaryWhiteboard", 6, 6, "ic_menu_zoom-Highlighted",
                          quarter},
                      Row{"CursorTool", 2, 1, "", {}}, Row{"Shapes", 4, 2, "", {}},
                      Row{"StateOne", 1, 2, "", {}}, Row{"Text", 8, 2, "", {}},
                      Row{"Missing", PreferenceController::kMissingInteger, 2, "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToolCursorPictures, EachIsAPictureOnATransparentGround) {
    for (const char* name : {"ic_cusor_eraser-Normal", "laser_red-light", "ic_cursor_pen",
                             "ic_menu_zoom-Highlighted", "ic_menu_zoom-Normal", "ic_dot02"}) {
        const QImage picture = imageWithName(name);
        ASSERT_FALSE(picture.isNull()) << name;
        EXPECT_TRUE(picture.hasAlphaChannel()) << name;
        EXPECT_EQ(picture.size(), QSize(32, 32)) << name;
        // An alpha channel alone proves nothing about the pixels, so the top-right one is read as
        // well.
        EXPECT_EQ(picture.pixelColor(31, 0).alpha(), 0) << name << ": corner not transparent";
        int opaque = 0;
        // Counts nearly solid pixels; more than 20 of the 1024 must be, or the cursor could hardly
        // be seen.
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                opaque += picture.pixelColor(x, y).alpha() > 200;
        EXPECT_GT(opaque, 20) << name << " shows next to nothing";
    }
}

TEST(ToolCursorPictures, AMissingPictureGivesTheArrowAndSaysWhich) {
    test::WarningCapture warnings;
    // The third argument replaces the picture loader, and its null image plays the missing file.
    // The name is still reported beside the arrow flag, so a caller can tell this from a tool that
    // has no picture.
    const ToolCursor cursor = toolCursorFor(3, 2, [](const std::string&) { return QImage(); });
    EXPECT_TRUE(cursor.systemArrow);
    EXPECT_EQ(cursor.imageName, "ic_cursor_pen");
    EXPECT_TRUE(warnings.contains("\"ic_cursor_pen\" is missing"));
}

TEST(ToolCursorPictures, HitScaleCursorIsTheDotAtHalfItsWidth) {
    const QImage dot = imageWithName("ic_dot02");
    ASSERT_FALSE(dot.isNull());
    const QCursor cursor = hitScaleCursor();
    // A 32 by 32 dot gives a 16 by 16 cursor, and its hot spot is a quarter of that, (4, 4).
    const QSize half = dot.size() / 2;
    EXPECT_EQ(cursor.pixmap().deviceIndependentSize().toSize(), half);
    EXPECT_EQ(cursor.hotSpot(), QPoint(half.width() / 4, half.height() / 4));
}

// --- Setting the cursor ----------------------------------------------------------

class SettingCursor : public ::testing::Test {
protected:
    void SetUp() override {
        // A fresh settings domain keeps one test's tool and board from reaching the next.
        VXSettingsController::setSharedDomainForTesting(std::make_shared<SettingsDomain>());
        magnifierPosts = NotificationCenter::defaultCenter().addObserver(
            kSetMagnifierCursorNotification, [this](const Notification& n) {
                ++posted;
                // Stays true once a post has carried an object, even if later ones do not.
                postedWithObject |= n.object.has_value();
            });
    }
    void TearDown() override { VXSettingsController::setSharedDomainForTesting(nullptr); }

    // Stores tool and board first, because the cursor call reads them from the preferences. A
    // failed ASSERT here leaves only this helper, not the test that called it.
    void choose(uint64_t toolState, uint64_t board = 1) {
        ASSERT_TRUE(P::setToolState(toolState));
        ASSERT_TRUE(P::setNowUseBoardType(board));
        setCustomCursorImageByPreference(&target);
    }

    // Every call queued so far to a later turn has run.
    static void afterLaterTurns() {
        bool ran = false;
        // Queued behind the calls already waiting, so once this one has run they have had their
        // turn too.
        runLater([&] { ran = true; });
        ASSERT_TRUE(waitUntil([&] { return ran; }, kWait));
    }

    QWidget target;
    ObserverToken magnifierPosts;
    int posted = 0;
    bool postedWithObject = false;
};

TEST_F(SettingCursor, APictureIsSetAtOnce) {
    choose(3);
    EXPECT_EQ(target.cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(target.cursor().hotSpot(), QPoint(0, 0));
    // Images in different formats compare as unequal, and the trip through a pixmap may change the
    // format, so both sides are converted first.
    EXPECT_EQ(
        target.cursor().pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
        imageWithName("ic_cursor_pen").convertToFormat(QImage::Format_ARGB32_Premultiplied));
    EXPECT_EQ(posted, 0) << "only the magnifier posts";
}

TEST_F(SettingCursor, TheArrowComesOnALaterTurn) {
    // Gives the widget a picture to begin with; a plain widget already shows the arrow, and the
    // delay could not be seen.
    choose(3);
    choose(2);
    EXPECT_EQ(target.cursor().shape(), Qt::BitmapCursor) << "the arrow came at once";
    afterLaterTurns();
    EXPECT_EQ(target.cursor().shape(), Qt::ArrowCursor);
}

// The arrow still waiting for its turn must not replace a cursor chosen
// after it.
TEST_F(SettingCursor, ALaterChoiceWinsOverAWaitingArrow) {
    choose(2);
    choose(5);
    afterLaterTurns();
    EXPECT_EQ(target.cursor().shape(), Qt::BitmapCursor);
    // The eraser's bottom-left spot, which shows that the later choice is in place and not just
    // some picture.
    EXPECT_EQ(target.cursor().hotSpot(), QPoint(0, 31));
}

TEST_F(SettingCursor, AWaitingArrowForAnotherWidgetDoesNotCount) {
    QWidget other;
    choose(2);  // the arrow for `target`, waiting
    ASSERT_TRUE(P::setToolState(3));
    // Called directly because choose() works on `target`. The newer request for this widget must
    // not cancel the arrow waiting for the other one.
    setCustomCursorImageByPreference(&other);
    afterLaterTurns();
    EXPECT_EQ(target.cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(other.cursor().shape(), Qt::BitmapCursor);
}

TEST_F(SettingCursor, AWidgetGoneBeforeItsArrowIsLeftAlone) {
    auto gone = std::make_unique<QWidget>();
    ASSERT_TRUE(P::setToolState(2));
    setCustomCursorImageByPreference(gone.get());
    // Destroys the widget after its arrow was queued and before the loop turns, so the queued call
    // has to notice that it is gone.
    gone.reset();
    afterLaterTurns();  // AddressSanitizer would stop a use after free
}

TEST_F(SettingCursor, TheMagnifierPostsWithNoObject) {
    choose(6, 2);
    EXPECT_EQ(posted, 1);
    EXPECT_FALSE(postedWithObject);
    // A quarter of 32 in both directions; board 2 is one of the two that take the "Normal"
    // picture.
    EXPECT_EQ(target.cursor().hotSpot(), QPoint(8, 8));
    EXPECT_EQ(
        target.cursor().pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
        imageWithName("ic_menu_zoom-Normal").convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

TEST_F(SettingCursor, NoWidgetIsReportedAndTheMagnifierStillPosts) {
    test::WarningCapture warnings;
    ASSERT_TRUE(P::setToolState(6));
    setCustomCursorImageByPreference(nullptr);
    EXPECT_TRUE(warnings.contains("no widget"));
    // The post does not hang on having a widget: the warning is given and the magnifier's
    // observers still hear of it once.
    EXPECT_EQ(posted, 1);
}

}  // namespace
}  // namespace sx
