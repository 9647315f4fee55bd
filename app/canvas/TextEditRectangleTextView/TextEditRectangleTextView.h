#pragma once
// The in-place editor of a text rectangle: a plain-text field that can be
// turned by any angle, as the object under it is. Qt's text widgets cannot
// turn, so the field keeps its own QTextDocument and cursor and paints them
// under the object's transform, caret and selection included.
//
// Geometry: the editor's frame is the object's unrotated rectangle in the
// board view's coordinates (y up), turned by rotateAngle degrees (counter-
// clockwise) about its centre. The widget itself is a child of the board
// view covering the turned frame's bounding box; it is masked to the turned
// frame, so a press anywhere else reaches the board beneath.
//
// Rules:
// - The text is plain text in one font and one colour.
// - The editor grows downward along its own axis when its text needs more
//   height than it has, keeping its top edge where it is; it never shrinks.
// - The document keeps its own undo history; typing merges as usual.
// - Input methods: the preedit text shows at the caret, underlined, and the
//   cursor rectangle is answered in widget coordinates.
// - A key the field does not take (a shortcut it has no use for, an
//   unprintable character) is left to the widgets above; a paste with no
//   text on the clipboard is logged.
//
// Main thread only.

#include <QBasicTimer>
#include <QColor>
#include <QFont>
#include <QTextCursor>
#include <QTextDocument>
#include <QTransform>
#include <QWidget>

#include <functional>

#include "platform/Geometry.h"

namespace sx {

class TextEditRectangleTextView : public QWidget {
    Q_OBJECT
public:
    // The horizontal space kept free on each side of a line.
    static constexpr double kLineFragmentPadding = 5;

    // An empty editor of the frame (board-view coordinates, y up) over the
    // board view `boardView`, which becomes its parent.
    TextEditRectangleTextView(const Rect& frame, QWidget* boardView);
    ~TextEditRectangleTextView() override;

    // The unrotated frame, board-view coordinates.
    Rect frame() const { return frame_; }
    void setFrame(const Rect& frame);
    double rotateAngle() const { return rotateAngle_; }  // degrees
    void setRotateAngle(double degrees);

    QString text() const;
    // Replaces the text (not undoable in the editor) and puts the caret at its end.
    void setText(const QString& text);
    QFont textFont() const { return document_.defaultFont(); }
    void setTextFont(const QFont& font);
    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor& color);

    QTextDocument& document() { return document_; }
    const QTextCursor& textCursor() const { return cursor_; }
    void setTextCursor(const QTextCursor& cursor);
    QString preeditText() const { return preedit_; }

    // Whether the caret shows at this moment of its blinking.
    bool caretShown() const { return caretOn_; }
    // The caret's rectangle in document coordinates (top-left origin, y down).
    QRectF caretRectInDocument() const;
    // Document coordinates to widget coordinates.
    QTransform documentToWidget() const;
    // A document point to the board view (y up).
    Point documentPointToBoard(QPointF documentPoint) const;

    // The height the text needs at the editor's current width.
    float estimateHeightForString(const QString& text) const;
    static float heightForString(const QString& text, const QFont& font, float width,
                                 float padding);
    // The point turned about the centre by the angle (degrees).
    static Point pointByRotateAngle(double angle, Point center, Point origin);

    // Grows the frame to fit the text (see the rules above).
    void didChangeText();

    // Called at every change of the text or of the caret or selection.
    void setSelectionDidChange(std::function<void()> handler) {
        selectionDidChange_ = std::move(handler);
    }

    // Paints the editor as it shows now (tests and benchmarks grab this);
    // with an area (widget coordinates), only the lines that reach into it.
    void paintInto(QPainter& painter, const QRect& area = {}) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool event(QEvent* event) override;

private:
    void placeWidget();
    int hitPosition(QPointF widgetPoint, bool* inside) const;
    void changed(bool textChanged);
    void restartBlinking();
    bool handleShortcut(QKeyEvent* event);
    void copy();
    void paste();
    void clearPreedit();

    QTextDocument document_;
    QTextCursor cursor_;
    Rect frame_;
    double rotateAngle_ = 0;
    QColor textColor_ = Qt::black;
    QString preedit_;
    int preeditCursor_ = 0;
    bool caretOn_ = true;
    QBasicTimer blink_;
    QPointF widgetOrigin_;  // the widget's top-left in the board view (y down)
    std::function<void()> selectionDidChange_;
};

}  // namespace sx
