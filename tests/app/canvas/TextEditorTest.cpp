// The in-place text editor on its own: keys, selection, clipboard, input
// methods, its own undo, caret and growth along a turned axis.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMouseEvent>
#include <QPainter>

#include <memory>
#include <numbers>

#include "app/canvas/Layers/SXTextShapeLayer.h"
#include "app/canvas/TextEditRectangleTextView/TextEditRectangleTextView.h"
#include "tests/app/canvas/TextTestSupport.h"
#include "tests/support/WarningCapture.h"

namespace sx::test {
namespace {

// gtest builds a new fixture for each test, so text, undo steps and rotation do not carry over
// from one to the next.
class TextEditor : public ::testing::Test {
protected:
    void SetUp() override {
        board = std::make_unique<QWidget>();
        board->resize(800, 600);
        // The frame is in board coordinates, where y grows upward; widget and document coordinates
        // grow downward. The tests convert with documentToWidget and documentPointToBoard.
        editor = new TextEditRectangleTextView(Rect(100, 400, 200, 100), board.get());
        // Several checks lean on this size: three letters must move the caret by more than 20, and
        // five lines must outgrow a frame 100 high.
        editor->setTextFont(SXTextShapeLayer::textFontOfSize(24));
    }

    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) { sendKey(editor, k, m); }
    int position() const { return editor->textCursor().position(); }
    QString selected() const { return editor->textCursor().selectedText(); }

    std::unique_ptr<QWidget> board;
    TextEditRectangleTextView* editor = nullptr;  // owned by the board
};

TEST_F(TextEditor, TypingPutsTheTextAndTheCaretAfterIt) {
    int changes = 0;
    // Set before typing, so the count covers one call for each of the three letters.
    editor->setSelectionDidChange([&] { ++changes; });
    const QRectF before = editor->caretRectInDocument();
    typeText(editor, "abc");
    EXPECT_EQ(editor->text(), "abc");
    EXPECT_EQ(position(), 3);
    EXPECT_EQ(changes, 3) << "the board hears of every keystroke";
    const QRectF after = editor->caretRectInDocument();
    EXPECT_GT(after.x(), before.x() + 20) << "the caret moved past three glyphs";
    EXPECT_EQ(after.width(), 1) << "the caret is never wider than a point";
    EXPECT_NEAR(after.y(), before.y(), 0.5);
}

// One row of the table: start is set as the text, the keys are sent in order, then typedAfter is
// typed. Typing a letter at the end makes the caret's place visible in the text; an empty
// typedAfter leaves the result of the keys as it is.
struct KeyCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    const char* start;
    std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
    const char* typedAfter;
    const char* text;
    const char* selection;
};

class EditorKeys : public TextEditor, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(EditorKeys, EditAsInATextField) {
    const KeyCase& c = GetParam();
    // The clipboard belongs to the whole application, so text copied by one row would otherwise
    // still be there for the next.
    QApplication::clipboard()->clear();
    // The rows count on the caret standing at the end after this call: Backspace alone turns
    // "hello" into "hell", and two Lefts put the X before "lo".
    editor->setText(c.start);
    for (const auto& [k, m] : c.keys) key(k, m);
    typeText(editor, c.typedAfter);
    EXPECT_EQ(editor->text(), QString::fromUtf8(c.text));
    EXPECT_EQ(selected(), QString::fromUtf8(c.selection));
}

constexpr auto kNone = Qt::NoModifier;
constexpr auto kShift = Qt::ShiftModifier;
constexpr auto kCtrl = Qt::ControlModifier;

// In CopyAndPaste, End drops the selection first; without it the paste would replace the selected
// "hello" and the text would not double. In CutAndPasteAtTheStart, two Shift+Lefts select "ld",
// the cut leaves "hello wor", and pasting after Home gives "ldhello wor". In UpFromTheSecondLine,
// the caret keeps its column and lands after "ab".
INSTANTIATE_TEST_SUITE_P(
    Table, EditorKeys,
    ::testing::Values(
        KeyCase{"LeftThenType",
                "hello",
                {{Qt::Key_Left, kNone}, {Qt::Key_Left, kNone}},
                "X",
                "helXlo",
                ""},
        KeyCase{"HomeThenDelete",
                "hello",
                {{Qt::Key_Home, kNone}, {Qt::Key_Delete, kNone}},
                "",
                "ello",
                ""},
        KeyCase{"EndAfterHome",
                "hello",
                {{Qt::Key_Home, kNone}, {Qt::Key_End, kNone}},
                "!",
                "hello!",
                ""},
        KeyCase{"Backspace", "hello", {{Qt::Key_Backspace, kNone}}, "", "hell", ""},
        KeyCase{"ShiftLeftSelects",
                "hello",
                {{Qt::Key_Left, kShift}, {Qt::Key_Left, kShift}},
                "",
                "hello",
                "lo"},
        KeyCase{"ShiftHomeThenBackspace",
                "hello",
                {{Qt::Key_Left, kNone}, {Qt::Key_Home, kShift}, {Qt::Key_Backspace, kNone}},
                "",
                "o",
                ""},
        KeyCase{"SelectAllThenType", "hello", {{Qt::Key_A, kCtrl}}, "Z", "Z", ""},
        KeyCase{"CopyAndPaste",
                "hello",
                {{Qt::Key_A, kCtrl}, {Qt::Key_C, kCtrl}, {Qt::Key_End, kNone}, {Qt::Key_V, kCtrl}},
                "",
                "hellohello",
                ""},
        KeyCase{"CutAndPasteAtTheStart",
                "hello world",
                {{Qt::Key_Left, kShift},
                 {Qt::Key_Left, kShift},
                 {Qt::Key_X, kCtrl},
                 {Qt::Key_Home, kNone},
                 {Qt::Key_V, kCtrl}},
                "",
                "ldhello wor",
                ""},
        KeyCase{"UpFromTheSecondLine", "ab\ncd", {{Qt::Key_Up, kNone}}, "X", "abX\ncd", ""},
        KeyCase{"ReturnBreaksTheLine",
                "ab",
                {{Qt::Key_Left, kNone}, {Qt::Key_Return, kNone}},
                "",
                "a\nb",
                ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextEditor, UndoTakesBackTypingAndRedoBringsItBack) {
    typeText(editor, "hello");
    // A deletion does not merge with the typing before it, so the first undo restores just the "o"
    // and the second removes the whole word.
    key(Qt::Key_Backspace);
    ASSERT_EQ(editor->text(), "hell");
    key(Qt::Key_Z, kCtrl);
    EXPECT_EQ(editor->text(), "hello");
    key(Qt::Key_Z, kCtrl);
    EXPECT_EQ(editor->text(), "") << "typing in one go is one undo step";
    // Redo replays the steps in their first order, so one redo brings back the typed word and not
    // yet the deletion that gave "hell".
    key(Qt::Key_Z, kCtrl | kShift);
    EXPECT_EQ(editor->text(), "hello");
}

TEST_F(TextEditor, PastingAnEmptyClipboardSaysSo) {
    QApplication::clipboard()->clear();
    typeText(editor, "ab");
    // Created after the typing, right before the paste, so the warning found below comes from the
    // paste.
    WarningCapture warnings;
    key(Qt::Key_V, kCtrl);
    EXPECT_EQ(editor->text(), "ab");
    EXPECT_TRUE(warnings.contains("clipboard holds no text"));
}

TEST_F(TextEditor, PreeditShowsAtTheCaretUntilCommitted) {
    typeText(editor, "ab");
    // Taken before composing starts, as the point from which the caret's shift is measured.
    const QRectF plain = editor->caretRectInDocument();
    QInputMethodEvent compose("ni", {});
    QCoreApplication::sendEvent(editor, &compose);
    EXPECT_EQ(editor->text(), "ab") << "preedit text is not in the text yet";
    EXPECT_EQ(editor->preeditText(), "ni");
    EXPECT_GT(editor->caretRectInDocument().x(), plain.x() + 5) << "the caret follows the preedit";
    // Asked through QWidget, where this method is public; being virtual, it still answers for the
    // editor. Input methods use the rectangle to place their candidate window, so it must be in
    // widget coordinates and include the preedit, hence the mapping in the comparison.
    const QRectF asked =
        static_cast<QWidget*>(editor)->inputMethodQuery(Qt::ImCursorRectangle).toRectF();
    EXPECT_EQ(asked, editor->documentToWidget().mapRect(editor->caretRectInDocument()));
    EXPECT_TRUE(QRectF(editor->rect()).contains(asked.center()));

    // This event carries no preedit string, so delivering it both clears "ni" and inserts the
    // committed character. That character is one position in the text though several bytes in
    // UTF-8, which takes the caret from 2 to 3.
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("你"));
    QCoreApplication::sendEvent(editor, &commit);
    EXPECT_EQ(editor->text(), QString::fromUtf8("ab你"));
    EXPECT_EQ(editor->preeditText(), "");
    EXPECT_EQ(position(), 3);
}

TEST_F(TextEditor, DraggingThePointerSelects) {
    editor->setText("hello world");
    // Mouse events carry widget coordinates, while the points of interest are known in the
    // document, so both ends are mapped.
    const QTransform toWidget = editor->documentToWidget();
    const QPointF start = toWidget.map(QPointF(6, 10));
    // Read before the press, while the caret still stands at the end of the text where setText
    // left it. The press moves it.
    const QPointF end = toWidget.map(editor->caretRectInDocument().center());
    QMouseEvent press(QEvent::MouseButtonPress, start, editor->mapToGlobal(start), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(editor, &press);
    // A move has no button of its own; the held left button in the second argument is what makes
    // it a drag.
    QMouseEvent move(QEvent::MouseMove, end, editor->mapToGlobal(end), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(editor, &move);
    EXPECT_EQ(selected(), "hello world");

    // A press outside the turned frame is not the editor's: the board takes it.
    QMouseEvent outside(QEvent::MouseButtonPress, toWidget.map(QPointF(-30, -30)), QPointF(),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // Starts out accepted, so the false read below has to be a result of the delivery.
    outside.setAccepted(true);
    QCoreApplication::sendEvent(editor, &outside);
    EXPECT_FALSE(outside.isAccepted());
}

TEST_F(TextEditor, GrowsDownItsOwnTurnedAxisAndNeverShrinks) {
    editor->setRotateAngle(30);
    // The frame is 200 wide, so document point (100, 0) is the middle of the top edge, the point
    // that must stay put while the editor grows.
    const Point topMiddle = editor->documentPointToBoard({100, 0});
    typeText(editor, "one\ntwo\nthree\nfour\nfive");
    // This is the rectangle before turning, and the turn is about its centre. To hold the turned
    // top edge still, growing has to move the centre, and the frame's origin with it.
    const Rect grown = editor->frame();
    EXPECT_GT(grown.height(), 100);
    EXPECT_EQ(grown.width(), 200);
    EXPECT_FLOAT_EQ(grown.height(), editor->estimateHeightForString(editor->text()));
    const Point after = editor->documentPointToBoard({100, 0});
    EXPECT_NEAR(after.x, topMiddle.x, 1e-6) << "the top edge stays";
    EXPECT_NEAR(after.y, topMiddle.y, 1e-6);
    // Down the turned axis: the centre moved along (sin 30, -cos 30).
    const Point centre{grown.minX() + 100, grown.minY() + grown.height() / 2};
    // From the top edge to the centre is half the height. If the frame grew to 160, the centre
    // would lie 80 away: 40 to the right and about 69.3 lower on the board.
    const double away = grown.height() / 2;
    EXPECT_NEAR(centre.x, topMiddle.x + away * std::sin(std::numbers::pi / 6), 1e-6);
    EXPECT_NEAR(centre.y, topMiddle.y - away * std::cos(std::numbers::pi / 6), 1e-6);

    // The text is 23 characters long with its line breaks, so 20 deletions leave "one", a single
    // line that needs far less than the grown height.
    for (int i = 0; i < 20; ++i) key(Qt::Key_Backspace);
    EXPECT_EQ(editor->frame().height(), grown.height()) << "deleting lines leaves the size";
}

TEST_F(TextEditor, PaintsItsTextTurned) {
    editor->setTextColor(Qt::black);
    editor->setRotateAngle(90);
    typeText(editor, "MMMMMM");
    // Filled with white beneath black text, so any dark pixel found later is ink.
    QImage image(editor->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        editor->paintInto(painter);
    }
    // Turned a quarter counter-clockwise, the line runs upward on the
    // screen: the ink lies in a column narrower than it is tall.
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Grows ink to the bounding box of the dark pixels. The threshold is mid grey, so
            // faint smoothed edges of the glyphs do not count.
            if (qGray(image.pixel(x, y)) < 128) ink |= QRect(x, y, 1, 1);
        }
    }
    ASSERT_FALSE(ink.isEmpty()) << "the text is painted";
    // Six wide letters on one line are much longer than they are high, so unturned text would fail
    // this clearly.
    EXPECT_GT(ink.height(), 2 * ink.width());
}

TEST(TextEditorGeometry, PointByRotateAngle) {
    struct Row {
        double angle;
        Point centre, point, want;
    };
    // Angles are in degrees, counter-clockwise with y upward. In the third row the point lies (0,
    // 2) from the centre; a turn of -90 makes that (2, 0), which gives (12, 10). The tolerance
    // covers sines and cosines that do not come out as exact zeros.
    for (const Row& r : {Row{90, {0, 0}, {1, 0}, {0, 1}}, Row{180, {1, 1}, {2, 1}, {0, 1}},
                         Row{-90, {10, 10}, {10, 12}, {12, 10}}, Row{0, {3, 3}, {5, 7}, {5, 7}}}) {
        const Point got = TextEditRectangleTextView::pointByRotateAngle(r.angle, r.centre, r.point);
        EXPECT_NEAR(got.x, r.want.x, 1e-9) << r.angle;
        EXPECT_NEAR(got.y, r.want.y, 1e-9) << r.angle;
    }
}

}  // namespace
}  // namespace sx::test
