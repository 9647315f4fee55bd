#include "app/shell/MenuWindowController/MenuWindowView.h"

namespace sx {

MenuWindowView::MenuWindowView(QWidget* parent) : QWidget(parent) {
    setObjectName("MenuWindowView");
    // The window itself is clear (an overlay); without a plate the gaps of
    // the colour matrix would show the desktop through the menu.
    QPalette plate = palette();
    plate.setColor(QPalette::Window, QColor(0x49, 0xC9, 0xAB));
    setPalette(plate);
    setAutoFillBackground(true);
}

}  // namespace sx
