/*
 * Provides a rotatable text field that edits a QTextDocument through one cursor and handles
 * painting, caret, keys, mouse and input methods itself. The frame is in board coordinates with y
 * up, while document and widget have y down; documentPointToBoard and documentToWidget convert
 * between them, and placeWidget fits the widget around the turned frame. Edits and cursor moves
 * end in changed(), which grows the frame if the text changed, restarts the blink, repaints and
 * calls the selection callback. Text still being composed lives only in the block's layout, so it
 * has to be cleared there separately.
 */
#include "app/canvas/TextEditRectangleTextView/TextEditRectangleTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sx {
namespace {

// Room around the frame for the caret at its edges.
constexpr double kMaskMargin = 2;

// Ties a platform key binding to a cursor move. The mode decides whether the anchor follows the
// caret or stays behind to form a selection.
struct Motion {
    QKeySequence::StandardKey key;
    QTextCursor::MoveOperation move;
    QTextCursor::MoveMode mode;
};

constexpr QTextCursor::MoveMode kMove = QTextCursor::MoveAnchor;
constexpr QTextCursor::MoveMode kSelect = QTextCursor::KeepAnchor;

// Both event() and handleShortcut scan this table, so a row added here is claimed from the
// program's shortcuts and carried out without further code.
constexpr Motion kMotions[] = {
    {QKeySequence::MoveToNextChar, QTextCursor::NextCharacter, kMove},
    {QKeySequence::MoveToPreviousChar, QTextCursor::PreviousCharacter, kMove},
    {QKeySequence::MoveToNextWord, QTextCursor::NextWord, kMove},
    {QKeySequence::MoveToPreviousWord, QTextCursor::PreviousWord, kMove},
    {QKeySequence::MoveToNextLine, QTextCursor::Down, kMove},
    {QKeySequence::MoveToPreviousLine, QTextCursor::Up, kMove},
    {QKeySequence::MoveToStartOfLine, QTextCursor::StartOfLine, kMove},
    {QKeySequence::MoveToEndOfLine, QTextCursor::EndOfLine, kMove},
    {QKeySequence::MoveToStartOfBlock, QTextCursor::StartOfBlock, kMove},
    {QKeySequence::MoveToEndOfBlock, QTextCursor::EndOfBlock, kMove},
    {QKeySequence::MoveToStartOfDocument, QTextCursor::Start, kMove},
    {QKeySequence::MoveToEndOfDocument, QTextCursor::End, kMove},
    {QKeySequence::SelectNextChar, QTextCursor::NextCharacter, kSelect},
    {QKeySequence::SelectPreviousChar, QTextCursor::PreviousCharacter, kSelect},
    {QKeySequence::SelectNextWord, QTextCursor::NextWord, kSelect},
    {QKeySequence::SelectPreviousWord, QTextCursor::PreviousWord, kSelect},
    {QKeySequence::SelectNextLine, QTextCursor::Down, kSelect},
    {QKeySequence::SelectPreviousLine, QTextCursor::Up, kSelect},
    {QKeySequence::SelectStartOfLine, QTextCursor::StartOfLine, kSelect},
    {QKeySequence::SelectEndOfLine, QTextCursor::EndOfLine, kSelect},
    {QKeySequence::SelectStartOfBlock, QTextCursor::StartOfBlock, kSelect},
    {QKeySequence::SelectEndOfBlock, QTextCursor::EndOfBlock, kSelect},
    {QKeySequence::SelectStartOfDocument, QTextCursor::Start, kSelect},
    {QKeySequence::SelectEndOfDocument, QTextCursor::End, kSelect},
};

// Only event() reads this list, to claim the keys. What they do is written out in handleShortcut,
// so a key added here needs a branch there too.
constexpr QKeySequence::StandardKey kEditingKeys[] = {
    QKeySequence::Undo,   QKeySequence::Redo,      QKeySequence::SelectAll,
    QKeySequence::Copy,   QKeySequence::Cut,       QKeySequence::Paste,
    QKeySequence::Delete, QKeySequence::Backspace, QKeySequence::InsertParagraphSeparator,
};

// True when the key carries text and each character of it is printable or a tab. Return and
// Backspace yield control characters at most, so they fail here and are left to handleShortcut.
// Ctrl and Meta combinations are refused even when they carry text.
bool isTypedText(const QKeyEvent& event) {
    const QString text = event.text();
    if (text.isEmpty()) return false;
    if (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return false;
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c.isPrint() || c == QLatin1Char('\t'); });
}

}  // namespace

TextEditRectangleTextView::TextEditRectangleTextView(const Rect& frame, QWidget* boardView)
    : QWidget(boardView), cursor_(&document_) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setCursor(Qt::IBeamCursor);
    // With no margin of its own, the document's height is the height of the text, which the frame
    // growth relies on. The side padding is added by hand wherever document and frame coordinates
    // meet.
    document_.setDocumentMargin(0);
    document_.setUndoRedoEnabled(true);
    setFrame(frame);
    restartBlinking();
}

TextEditRectangleTextView::~TextEditRectangleTextView() = default;

// ---------------------------------------------------------------- geometry

void TextEditRectangleTextView::setFrame(const Rect& frame) {
    frame_ = frame;
    // Lines wrap at the frame width less the padding on both sides. The lower bound of 0 keeps a
    // very narrow frame from giving a negative width, as Qt takes -1 to mean no wrapping.
    document_.setTextWidth(std::max(0.0, frame.width() - 2 * kLineFragmentPadding));
    placeWidget();
    update();
}

void TextEditRectangleTextView::setRotateAngle(double degrees) {
    rotateAngle_ = degrees;
    placeWidget();
    update();
}

// Turns origin about center, counter-clockwise for positive degrees when y points up: 90 degrees
// about (0, 0) takes (1, 0) to (0, 1).
Point TextEditRectangleTextView::pointByRotateAngle(double angle, Point center, Point origin) {
    const double r = angle * std::numbers::pi / 180;
    const double x = origin.x - center.x, y = origin.y - center.y;
    return {center.x + x * std::cos(r) - y * std::sin(r),
            center.y + x * std::sin(r) + y * std::cos(r)};
}

// Takes a point measured from the frame's top left corner with y down, flips it to y up, then
// turns it about the frame's centre. For a frame at (10, 20) of size 100 by 40 with no rotation,
// (0, 0) gives (10, 60), the top left corner on the board.
Point TextEditRectangleTextView::documentPointToBoard(QPointF p) const {
    const Point c{frame_.minX() + frame_.width() / 2, frame_.minY() + frame_.height() / 2};
    const Point unturned{c.x + p.x() - frame_.width() / 2, c.y + frame_.height() / 2 - p.y()};
    return pointByRotateAngle(rotateAngle_, c, unturned);
}

// QTransform applies the last call first: a point is shifted so that the frame's centre is the
// origin, then turned, then moved to the centre's place in the widget. With a parent 500 high, a
// centre at board y 40 lies at view y 460. The result depends on widgetOrigin_, so that must be
// current.
QTransform TextEditRectangleTextView::documentToWidget() const {
    const double viewHeight = parentWidget() ? parentWidget()->height() : 0;
    const QPointF centre(frame_.minX() + frame_.width() / 2,
                         viewHeight - (frame_.minY() + frame_.height() / 2));
    QTransform t;
    t.translate(centre.x() - widgetOrigin_.x(), centre.y() - widgetOrigin_.y());
    // Counter-clockwise with y up is clockwise-negative with y down.
    t.rotate(-rotateAngle_);
    t.translate(-frame_.width() / 2, -frame_.height() / 2);
    return t;
}

// Sizes the widget to the upright box around the turned frame and its margin. The parent's height
// enters the result, so the placement holds only for the height read here.
void TextEditRectangleTextView::placeWidget() {
    const double viewHeight = parentWidget() ? parentWidget()->height() : 0;
    const QRectF outer(-kMaskMargin, -kMaskMargin, frame_.width() + 2 * kMaskMargin,
                       frame_.height() + 2 * kMaskMargin);
    QPolygonF inView;
    for (QPointF corner :
         {outer.topLeft(), outer.topRight(), outer.bottomRight(), outer.bottomLeft()}) {
        const Point b = documentPointToBoard(corner);
        inView << QPointF(b.x, viewHeight - b.y);
    }
    // toAlignedRect rounds outwards, so no edge of the turned frame is cut off.
    const QRect box = inView.boundingRect().toAlignedRect();
    // Must be set before the mask is built below, because documentToWidget subtracts it.
    widgetOrigin_ = box.topLeft();
    setGeometry(box);
    // The box has empty corners when the frame is turned. The mask leaves them out of the widget,
    // so the board shows there and receives the mouse.
    setMask(QRegion(documentToWidget().map(QPolygonF(outer)).toPolygon()));
}

// ---------------------------------------------------------------- text

QString TextEditRectangleTextView::text() const {
    return document_.toPlainText();
}

void TextEditRectangleTextView::setText(const QString& text) {
    // Has to come before the text is replaced, while cursor_ still points at the block whose
    // layout holds the composed text.
    clearPreedit();
    document_.setPlainText(text);
    // A new cursor drops the old selection. The undo history is gone as well, since setPlainText
    // resets it.
    cursor_ = QTextCursor(&document_);
    cursor_.movePosition(QTextCursor::End);
    changed(true);
}

void TextEditRectangleTextView::setTextFont(const QFont& font) {
    document_.setDefaultFont(font);
    changed(true);
}

void TextEditRectangleTextView::setTextColor(const QColor& color) {
    // The colour is applied only while painting and does not affect the layout, so a repaint is
    // enough.
    textColor_ = color;
    update();
}

void TextEditRectangleTextView::setTextCursor(const QTextCursor& cursor) {
    // Positions from another document mean nothing here, and later edits through such a cursor
    // would change that document instead.
    if (cursor.document() != &document_) {
        qWarning("TextEditRectangleTextView: a cursor of another document was refused");
        return;
    }
    cursor_ = cursor;
    changed(false);
}

// Measures in a throwaway document set up with the same zero margin and wrapping rule as the
// editor, so that the result agrees with the editor's own layout.
float TextEditRectangleTextView::heightForString(const QString& text, const QFont& font,
                                                 float width, float padding) {
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setDefaultFont(font);
    document.setPlainText(text);
    document.setTextWidth(std::max(0.0f, width - 2 * padding));
    return float(document.size().height());
}

// The shortcut is taken only when nothing is being composed: the live layout includes composed
// text, which toPlainText leaves out, so its height could be too large for the given string.
float TextEditRectangleTextView::estimateHeightForString(const QString& text) const {
    // The editor's own document is laid out already; laying the same text
    // out again in a fresh one at every keystroke would cost as much again.
    if (preedit_.isEmpty() && text == document_.toPlainText()) {
        return float(document_.size().height());
    }
    return heightForString(text, document_.defaultFont(), float(frame_.width()),
                           float(kLineFragmentPadding));
}

// Grows the frame to fit the text and never shrinks it. With no rotation, a frame at (10, 20) of
// size 100 by 40 that needs 60 has its top middle at (60, 60). The new centre is (60, 30) and the
// new frame is (10, 0) of size 100 by 60, with the top still at y 60. For a turned frame the
// centre is swung about the top middle by the same angle.
void TextEditRectangleTextView::didChangeText() {
    const double needed = estimateHeightForString(text());
    const double h = frame_.height();
    if (needed < h) return;
    // The top edge stays where it is; the frame reaches further down its
    // own axis.
    const Point topMiddle = documentPointToBoard({frame_.width() / 2, 0});
    const Point centre =
        pointByRotateAngle(rotateAngle_, topMiddle, {topMiddle.x, topMiddle.y - needed / 2});
    setFrame(Rect(centre.x - frame_.width() / 2, centre.y - needed / 2, frame_.width(), needed));
}

// Common end of edits and cursor moves. The frame grows first and the callback runs last, so the
// callback sees the final geometry.
void TextEditRectangleTextView::changed(bool textChanged) {
    if (textChanged) didChangeText();
    restartBlinking();
    update();
    if (selectionDidChange_) selectionDidChange_();
}

// ---------------------------------------------------------------- painting

QRectF TextEditRectangleTextView::caretRectInDocument() const {
    const QTextBlock block = cursor_.block();
    // Asking for the block's rectangle lays the block out.
    document_.documentLayout()->blockBoundingRect(block);
    const QTextLayout* layout = block.layout();
    int pos = cursor_.positionInBlock();
    // The layout counts composed characters as part of the block while the cursor does not. With
    // the cursor at 4 and the input method's caret after 2 composed characters, the caret is drawn
    // at layout position 6.
    if (!preedit_.isEmpty()) pos += preeditCursor_;
    const QTextLine line = layout ? layout->lineForTextPosition(pos) : QTextLine();
    // Without a laid-out line, the caret falls back to the start of the text at the default font's
    // height.
    if (!line.isValid()) {
        const QFontMetricsF metrics(document_.defaultFont());
        return QRectF(kLineFragmentPadding, 0, 1, metrics.height());
    }
    // Line coordinates are relative to the block, so the block's own position is added to reach
    // document coordinates.
    const QPointF at = layout->position();
    return QRectF(kLineFragmentPadding + at.x() + line.cursorToX(pos), at.y() + line.y(), 1,
                  line.height());
}

void TextEditRectangleTextView::paintInto(QPainter& painter, const QRect& area) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // Combined with the painter's present transform rather than replacing it, so a caller may have
    // set one beforehand.
    painter.setTransform(documentToWidget(), true);
    if (caretOn_ && !cursor_.hasSelection()) {
        // Drawn first so that the glyphs stay readable over it.
        painter.fillRect(caretRectInDocument(), textColor_);
    }
    // The layout knows nothing of the side padding, so the text is shifted here. The caret
    // rectangle already includes it and must be filled before this shift.
    painter.translate(kLineFragmentPadding, 0);
    QAbstractTextDocumentLayout::PaintContext context;
    context.cursorPosition = -1;  // the caret is ours
    // An empty area sets no clip, and the whole document is drawn.
    if (!area.isEmpty()) {
        // A long text reaches far beyond the board; lines outside what is
        // repainted are not drawn at all.
        context.clip = documentToWidget()
                           .inverted()
                           .mapRect(QRectF(area))
                           .translated(-kLineFragmentPadding, 0)
                           .adjusted(-2, -2, 2, 2);
    }
    context.palette = palette();
    context.palette.setColor(QPalette::Text, textColor_);
    // The document stores no highlight, so the selection is handed to the layout as a temporary
    // format for this one drawing.
    if (cursor_.hasSelection()) {
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = cursor_;
        selection.format.setBackground(palette().color(QPalette::Highlight));
        selection.format.setForeground(palette().color(QPalette::HighlightedText));
        context.selections.append(selection);
    }
    document_.documentLayout()->draw(&painter, context);
    painter.restore();
}

void TextEditRectangleTextView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    paintInto(painter, event->rect());
}

// Shows the caret at once and starts a new phase, so it stays solid during steady typing. The
// flash time covers one on and one off phase, hence the half: 1000 ms toggles every 500 ms. A time
// of 0 or less means a caret that does not blink.
void TextEditRectangleTextView::restartBlinking() {
    caretOn_ = true;
    const int period = QGuiApplication::styleHints()->cursorFlashTime();
    if (period > 0) {
        blink_.start(period / 2, this);
    } else {
        blink_.stop();
    }
}

void TextEditRectangleTextView::timerEvent(QTimerEvent* event) {
    if (event->timerId() != blink_.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    caretOn_ = !caretOn_;
    update();
}

// ---------------------------------------------------------------- keys

bool TextEditRectangleTextView::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // Typing belongs to the field, not to the program's hot keys.
        auto* key = static_cast<QKeyEvent*>(event);
        bool ours = isTypedText(*key);
        for (const Motion& m : kMotions) ours = ours || key->matches(m.key);
        for (auto k : kEditingKeys) ours = ours || key->matches(k);
        // Accepting the override makes Qt deliver the key as an ordinary key press instead of
        // firing a matching shortcut. The edit itself happens later, in keyPressEvent.
        if (ours) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

bool TextEditRectangleTextView::focusNextPrevChild(bool) {
    return false;  // Tab is typed, not a way out of the field
}

// Returns true when the key was used. Branches that leave the text alone return early, and the
// others fall through to the shared changed(true) at the end.
bool TextEditRectangleTextView::handleShortcut(QKeyEvent* event) {
    for (const Motion& m : kMotions) {
        if (!event->matches(m.key)) continue;
        cursor_.movePosition(m.move, m.mode);
        changed(false);
        return true;
    }
    if (event->matches(QKeySequence::Undo)) {
        // Passing the cursor lets the document move it to the place where the change was undone.
        document_.undo(&cursor_);
    } else if (event->matches(QKeySequence::Redo)) {
        document_.redo(&cursor_);
    } else if (event->matches(QKeySequence::SelectAll)) {
        cursor_.select(QTextCursor::Document);
        changed(false);
        return true;
    } else if (event->matches(QKeySequence::Copy)) {
        copy();
        return true;
    } else if (event->matches(QKeySequence::Cut)) {
        copy();
        cursor_.removeSelectedText();
    } else if (event->matches(QKeySequence::Paste)) {
        paste();
    } else if (event->matches(QKeySequence::Delete)) {
        // With a selection, this and deletePreviousChar remove the selected text instead of a
        // single character.
        cursor_.deleteChar();
    } else if (event->matches(QKeySequence::Backspace) || event->key() == Qt::Key_Backspace) {
        // The plain key test also catches Backspace with modifiers that the standard binding does
        // not match. The Return and Enter tests below work the same way.
        cursor_.deletePreviousChar();
    } else if (event->matches(QKeySequence::InsertParagraphSeparator) ||
               event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        cursor_.insertBlock();
    } else {
        return false;
    }
    changed(true);
    return true;
}

// Shortcuts are tried before typed text. A key that is neither is ignored, which lets Qt offer it
// to the parent widget.
void TextEditRectangleTextView::keyPressEvent(QKeyEvent* event) {
    if (handleShortcut(event)) {
        event->accept();
        return;
    }
    if (isTypedText(*event)) {
        // insertText replaces the selection, if there is one.
        cursor_.insertText(event->text());
        changed(true);
        event->accept();
        return;
    }
    event->ignore();
}

void TextEditRectangleTextView::copy() {
    // Copying without a selection leaves the clipboard's contents as they were.
    if (!cursor_.hasSelection()) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        qWarning("TextEditRectangleTextView: copy failed: there is no clipboard");
        return;
    }
    // Going through a fragment gives ordinary newlines between paragraphs, where selectedText
    // would give Unicode paragraph separators.
    clipboard->setText(QTextDocumentFragment(cursor_).toPlainText());
}

void TextEditRectangleTextView::paste() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QString text = clipboard ? clipboard->text() : QString();
    if (text.isEmpty()) {
        qWarning("TextEditRectangleTextView: nothing pasted: the clipboard holds no text");
        return;
    }
    // Only plain text is taken from the clipboard, so pasted text brings no formatting with it.
    // The caller reports the change.
    cursor_.insertText(text);
}

// ---------------------------------------------------------------- pointer

int TextEditRectangleTextView::hitPosition(QPointF widgetPoint, bool* inside) const {
    const QPointF p = documentToWidget().inverted().map(widgetPoint);
    if (inside) {
        *inside = p.x() >= -kMaskMargin && p.y() >= -kMaskMargin &&
                  p.x() <= frame_.width() + kMaskMargin && p.y() <= frame_.height() + kMaskMargin;
    }
    const int pos =
        document_.documentLayout()->hitTest(p - QPointF(kLineFragmentPadding, 0), Qt::FuzzyHit);
    // The character count includes the final paragraph separator, so one less is the end of the
    // text: "abc" counts 4 and gives 3.
    return pos < 0 ? document_.characterCount() - 1 : pos;
}

void TextEditRectangleTextView::mousePressEvent(QMouseEvent* event) {
    bool inside = false;
    const int pos = hitPosition(event->position(), &inside);
    if (!inside || event->button() != Qt::LeftButton) {
        event->ignore();  // the board beneath takes it
        return;
    }
    event->accept();
    setFocus(Qt::MouseFocusReason);
    // With Shift, the anchor stays where it was and the selection stretches to the click.
    cursor_.setPosition(pos, event->modifiers().testFlag(Qt::ShiftModifier) ? kSelect : kMove);
    changed(false);
}

void TextEditRectangleTextView::mouseMoveEvent(QMouseEvent* event) {
    if (!event->buttons().testFlag(Qt::LeftButton)) return;
    event->accept();
    // The anchor set by the press stays put, so dragging selects from there. Points outside the
    // frame are welcome, since the hit test finds the nearest position.
    cursor_.setPosition(hitPosition(event->position(), nullptr), kSelect);
    changed(false);
}

void TextEditRectangleTextView::mouseDoubleClickEvent(QMouseEvent* event) {
    bool inside = false;
    const int pos = hitPosition(event->position(), &inside);
    if (!inside || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    // The caret must be placed first, because the word selected is the one under it.
    cursor_.setPosition(pos);
    cursor_.select(QTextCursor::WordUnderCursor);
    changed(false);
}

void TextEditRectangleTextView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    restartBlinking();
    update();
}

void TextEditRectangleTextView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

// ---------------------------------------------------------------- input methods

void TextEditRectangleTextView::clearPreedit() {
    if (preedit_.isEmpty()) return;
    preedit_.clear();
    preeditCursor_ = 0;
    if (QTextLayout* layout = cursor_.block().layout()) layout->setPreeditArea(-1, QString());
    document_.markContentsDirty(cursor_.block().position(), cursor_.block().length());
}

// Handles one step of composition in a fixed order: the old composed text goes, then any
// replacement and committed text change the document, and last the new composed text is placed at
// the resulting cursor.
void TextEditRectangleTextView::inputMethodEvent(QInputMethodEvent* event) {
    clearPreedit();
    bool textChanged = false;
    if (event->replacementLength() > 0) {
        // The start is relative to the cursor and may be negative: with the cursor at 10, a start
        // of -3 and a length of 3 remove positions 7 to 10.
        const int start = cursor_.position() + event->replacementStart();
        cursor_.setPosition(start);
        cursor_.setPosition(start + event->replacementLength(), kSelect);
        cursor_.removeSelectedText();
        textChanged = true;
    }
    if (!event->commitString().isEmpty()) {
        cursor_.insertText(event->commitString());
        textChanged = true;
    }
    preedit_ = event->preeditString();
    // The caret goes to the end of the composed text unless an attribute below places it
    // elsewhere, clamped to the text's length.
    preeditCursor_ = preedit_.size();
    for (const QInputMethodEvent::Attribute& a : event->attributes()) {
        if (a.type == QInputMethodEvent::Cursor)
            preeditCursor_ = std::clamp(a.start, 0, int(preedit_.size()));
    }
    if (!preedit_.isEmpty()) {
        QTextLayout* layout = cursor_.block().layout();
        if (layout) {
            // Composed text is put into the layout only, so text() and the undo history do not
            // contain it.
            layout->setPreeditArea(cursor_.positionInBlock(), preedit_);
            QTextCharFormat underline;
            underline.setFontUnderline(true);
            layout->setFormats({{cursor_.positionInBlock(), int(preedit_.size()), underline}});
        }
        document_.markContentsDirty(cursor_.block().position(), cursor_.block().length());
    }
    event->accept();
    // A step that only alters composed text passes false, so it does not grow the frame.
    changed(textChanged);
}

QVariant TextEditRectangleTextView::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
        case Qt::ImEnabled:
            return true;
        case Qt::ImCursorRectangle:
            // Given in widget coordinates. For a turned frame this is the upright box around the
            // slanted caret.
            return documentToWidget().mapRect(caretRectInDocument());
        case Qt::ImFont:
            return document_.defaultFont();
        case Qt::ImCursorPosition:
            return cursor_.positionInBlock();
        case Qt::ImAnchorPosition:
            // The surrounding text reported is just the current block, so positions are counted
            // from its start: an anchor at 25 in a block starting at 20 gives 5.
            return cursor_.anchor() - cursor_.block().position();
        case Qt::ImSurroundingText:
            return cursor_.block().text();
        case Qt::ImCurrentSelection:
            return cursor_.selectedText();
        case Qt::ImHints:
            return int(Qt::ImhMultiLine);
        default:
            return QWidget::inputMethodQuery(query);
    }
}

}  // namespace sx
