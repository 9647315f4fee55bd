#pragma once
// An on/off switch drawn by its images: "ic_switch_on" or "ic_switch_off"
// is both its image name and its state. A new switch is off and follows the
// mouse with its "-Highlighted", "-Normal" and "-Selected" images.

#include <QAbstractButton>
#include <QImage>

#include <string>

namespace sx {

inline constexpr const char* kSwitchOnImageName = "ic_switch_on";
inline constexpr const char* kSwitchOffImageName = "ic_switch_off";

class SwitchButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchButton(QWidget* parent = nullptr);

    const std::string& imageName() const { return imageName_; }
    QImage image() const { return image_; }

    void selected();
    void unselected();
    bool isSelected() const { return imageName_ == kSwitchOnImageName; }

    void addEnterAndExitAction() { tracking_ = true; }
    bool hasEnterAndExitAction() const { return tracking_; }

    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Sets the state image, or no image when there is none of that name.
    void showStateImage(const char* suffix);

    std::string imageName_;
    QImage image_;
    bool tracking_ = false;
};

}  // namespace sx
