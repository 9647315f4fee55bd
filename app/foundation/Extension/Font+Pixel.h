#pragma once
// System fonts by size. Sizes are Qt point sizes.

#include <QFont>

namespace sx {

// The standard size of control texts and the smaller size of labels.
inline constexpr double kSystemFontSize = 13;
inline constexpr double kLabelFontSize = 10;

// The system's general font at the point size.
QFont systemFontOfSize(double pointSize);

// The system font for a size given in pixels: point size pixels / 0.523.
QFont systemFontOfPixel(double pixels);

}  // namespace sx
