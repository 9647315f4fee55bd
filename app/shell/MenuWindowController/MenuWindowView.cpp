#include "app/shell/MenuWindowController/MenuWindowView.h"

namespace sx {

MenuWindowView::MenuWindowView(QWidget* parent) : QWidget(parent) {
    setObjectName("MenuWindowView");
}

}  // namespace sx
