#pragma once
// A push button that shows the pointing-hand cursor while the mouse is on it.

#include <QPushButton>

namespace sx {

class SXTrackingAreaButton : public QPushButton {
    Q_OBJECT
public:
    explicit SXTrackingAreaButton(QWidget* parent = nullptr);
    explicit SXTrackingAreaButton(const QString& title, QWidget* parent = nullptr);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

}  // namespace sx
