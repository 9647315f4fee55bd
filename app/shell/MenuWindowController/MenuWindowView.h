#pragma once
// The popup tool menu's content view: it holds the choice buttons and
// draws nothing of its own, so the buttons' colours are all the menu shows.

#include <QWidget>

namespace sx {

class MenuWindowView : public QWidget {
    Q_OBJECT
public:
    explicit MenuWindowView(QWidget* parent = nullptr);
};

}  // namespace sx
