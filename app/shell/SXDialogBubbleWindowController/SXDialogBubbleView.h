#pragma once
// The speech bubble behind an explanation: a white rounded body with a
// black outline and a triangular pointer at mid-height on its left or right
// side.

#include <QPainterPath>
#include <QWidget>

namespace sx {

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

// The closed outline for a bubble of the given size: the body from
// x = left + 4 to x = width - right, inset by top and bottom, with corners of
// radius 17; the pointer, 20 high, spans height/2 - 10 to height/2 + 10 on
// the body's right edge with its tip at (width, height/2), or on its left
// edge with its tip at (0, height/2) when leftBubble.
QPainterPath bubbleOutline(QSizeF size, const EdgeInsets& insets, bool leftBubble);

class SXDialogBubbleView : public QWidget {
    Q_OBJECT
public:
    explicit SXDialogBubbleView(QWidget* parent = nullptr);

    bool leftBubble() const { return leftBubble_; }
    void setLeftBubble(bool left);
    EdgeInsets contentEdgeInsets() const { return insets_; }
    void setContentEdgeInsets(const EdgeInsets& insets);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool leftBubble_ = false;
    EdgeInsets insets_;
};

}  // namespace sx
