#pragma once
// State images of the image buttons: a base name plus "-Normal",
// "-Highlighted" or "-Selected", looked up among the program's images.

#include <QImage>
#include <QPainter>
#include <QRect>

#include <string>

namespace sx {

inline constexpr const char* kNormalSuffix = "-Normal";
inline constexpr const char* kHighlightedSuffix = "-Highlighted";
inline constexpr const char* kSelectedSuffix = "-Selected";

// The image of the base name in the state; null when there is none.
QImage stateImage(const std::string& imageName, const char* suffix);

// Draws the image centred in the bounds at its point size, scaled down to
// fit when larger; dimmed to half when the button is disabled.
void paintButtonImage(QPainter& painter, const QRect& bounds, const QImage& image, bool enabled);

}  // namespace sx
