#pragma once
// Button titles in a colour, title alignment, and a size-to-fit that keeps the
// right edge. Title colours live in the button's palette (ButtonText for push
// buttons, WindowText for check boxes and radio buttons) and hold in every
// state; titles are shown literally ("&" makes no shortcut).

#include <QAbstractButton>
#include <QColor>
#include <QString>

namespace sx {

// The title becomes the text in the colour, in the system font: at the label
// size (kLabelFontSize) when the text, measured in the 12-point default text
// font, is wider than the button, else at the standard size (kSystemFontSize).
void customButtonTitle(QAbstractButton* button, const QString& text, const QColor& color);

// The title keeps its text and font and takes the colour; a checked button
// shows the alternate colour instead when that one is valid.
void setTitleColor(QAbstractButton* button, const QColor& title, const QColor& alternateTitle);

// Left, right or centred title (justified counts as left). Push buttons show
// it; other buttons keep it in their "sxTitleAlignment" property for their
// own painting.
void setTitleAlignment(QAbstractButton* button, Qt::Alignment alignment);

// Sizes the widget to its size hint, then widens it to at least minWidth. The
// right edge and the bottom edge stay where they were (the bottom-left corner
// is the frame origin of the program's y-up layouts).
void sizeToFitByRightSideFixedWithMinWidth(QWidget* button, int minWidth);

}  // namespace sx
