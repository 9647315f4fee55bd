#pragma once
// The popup tool menu's content view: it holds the choice buttons on a
// plate of the menu's green and draws nothing else.

#include <QWidget>

namespace sx {

class MenuWindowView : public QWidget {
    Q_OBJECT
public:
    explicit MenuWindowView(QWidget* parent = nullptr);
};

}  // namespace sx
