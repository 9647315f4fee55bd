#pragma once
// The red record button: clear when idle, a pale red while hovered, red while
// pressed with its content white, and its content red again once the press
// ends. The button draws no pressed shading of its own; the colours show the
// states. Main thread only.

#include <QColor>

#include "app/shell/Buttons/SXButton1.h"

namespace sx {

class SXScreenRecordButton : public SXButton1 {
    Q_OBJECT
public:
    static constexpr const char* kDownColor = "#FF5454";
    static constexpr const char* kHighlightedColor = "#FFF6F6";
    static constexpr const char* kContentTintColor = "#FF5454";

    explicit SXScreenRecordButton(QWidget* parent = nullptr);
    explicit SXScreenRecordButton(const QString& title, QWidget* parent = nullptr);

    // The colour of the title.
    QColor contentTintColor() const { return contentTint_; }
    void setContentTintColor(const QColor& color);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor contentTint_;
};

}  // namespace sx
