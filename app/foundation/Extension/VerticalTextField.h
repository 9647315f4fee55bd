#pragma once
// A label whose text is centred vertically: the text is drawn in a rectangle
// as high as the text, centred in the label, its horizontal alignment kept.
// Usable from interface files as a promoted QLabel.

#include <QLabel>

namespace sx {

class VerticalTextField : public QLabel {
    Q_OBJECT
public:
    explicit VerticalTextField(QWidget* parent = nullptr);
    explicit VerticalTextField(const QString& text, QWidget* parent = nullptr);

    // The label's text rectangle within the bounds (less margins and indent),
    // made as high as the text and centred vertically when the text is lower
    // than it; unchanged otherwise.
    QRectF titleRectForBounds(const QRectF& bounds) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int textFlags() const;
};

}  // namespace sx
