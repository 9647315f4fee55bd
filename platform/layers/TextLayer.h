#pragma once
// A layer that draws a string in its bounds, right side up, from the top
// edge down, clipped to the bounds.
//
// Font sizes are in layer units: a font of 36 points (or pixels) is 36 units
// tall whatever the device. Defaults follow the usual text-layer conventions:
// size 36, white text, natural alignment, no wrapping.

#include "platform/layers/Layer.h"

#include <QFont>

#include <string>

namespace sx {

enum class TextAlignment { Natural, Left, Right, Center, Justified };

class TextLayer : public Layer {
public:
    TextLayer();

    const std::string& string() const { return string_; }  // UTF-8
    void setString(std::string s);
    const QFont& font() const { return font_; }
    void setFont(const QFont& f);
    QColor foregroundColor() const { return foreground_; }
    void setForegroundColor(const QColor& c);
    TextAlignment alignment() const { return alignment_; }
    void setAlignment(TextAlignment a);
    bool isWrapped() const { return wrapped_; }
    void setWrapped(bool w);

protected:
    void drawInContext(QPainter& painter) override;
    bool drawsInContext() const override { return true; }

private:
    std::string string_;
    QString text_;  // string_ decoded once
    QFont font_;
    QColor foreground_ = Qt::white;
    TextAlignment alignment_ = TextAlignment::Natural;
    bool wrapped_ = false;
};

}  // namespace sx
