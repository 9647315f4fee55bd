#pragma once
// A button of the main toolbar: a tool button that knows its tag and has a
// resting background of its own under the hover colour, which is how the bar
// paints a button selected (the selection pattern) or at rest (light grey
// for the show/hide and cursor buttons, clear for the rest). A button whose
// image is a plain colour gets a thin grey border so it shows on any
// background.

#include <QColor>

#include <cstdint>

#include "app/shell/Buttons/SXToolBarButton.h"

namespace sx {

class MainToolbarButton : public SXToolBarButton {
    Q_OBJECT
public:
    explicit MainToolbarButton(uint64_t tag, QWidget* parent = nullptr);

    // A button's tag can change while it lives (board and minimise, show and
    // hide the bar swap in place).
    uint64_t tag() const { return tag_; }
    void setTag(uint64_t tag) { tag_ = tag; }

    // Invalid or transparent: nothing painted under the image.
    QColor layerBackgroundColor() const { return layerBackground_; }
    void setLayerBackgroundColor(const QColor& color);
    // A brush for patterned backgrounds; wins over the colour while set.
    void setLayerBackgroundImage(const QImage& pattern);
    bool hasLayerBackgroundImage() const { return !layerPattern_.isNull(); }

    bool hasBorder() const { return border_; }
    void setBorder(bool border);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    uint64_t tag_;
    QColor layerBackground_;
    QImage layerPattern_;
    bool border_ = false;
};

}  // namespace sx
