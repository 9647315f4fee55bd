#pragma once
// A pop-up button (combo box) that fits its selected title.

#include <QComboBox>

namespace sx {

// With a selected item whose title is not empty: width floor(title width +
// 24) and height floor(title height) in the button's font; otherwise width 36
// and the height of "Temp". The bottom-left corner (the frame origin of the
// program's y-up layouts) stays.
void dynamicSizingForFittingContent(QComboBox* button);

}  // namespace sx
