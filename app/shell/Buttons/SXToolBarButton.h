#pragma once
// A toolbar image button: its state images follow the mouse (hover,
// press), a colour can show behind the image while hovered, and a delegate
// hears when the mouse enters and leaves. The hover handling works only
// while the button's tracking is installed (addEnterAndExitAction).

#include <QAbstractButton>
#include <QColor>
#include <QImage>

#include <string>

namespace sx {

class SXToolBarButton;

// Told when the mouse enters or leaves a tracked button. Methods do nothing
// unless overridden.
class SXToolBarButtonDelegate {
public:
    virtual ~SXToolBarButtonDelegate() = default;
    virtual void toolbarButtonEnter(SXToolBarButton* button) { (void)button; }
    virtual void toolbarButtonExit(SXToolBarButton* button) { (void)button; }
};

class SXToolBarButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SXToolBarButton(QWidget* parent = nullptr);

    SXToolBarButtonDelegate* delegate() const { return delegate_; }
    void setDelegate(SXToolBarButtonDelegate* delegate) { delegate_ = delegate; }  // not owned

    // Base name of the state images.
    const std::string& imageName() const { return imageName_; }
    void setImageName(const std::string& name) { imageName_ = name; }

    // Shown behind the image while hovered; invalid means none.
    QColor bgColor() const { return bgColor_; }
    void setBgColor(const QColor& color) { bgColor_ = color; }

    bool forbidMouseDownAppearance() const { return forbidMouseDownAppearance_; }
    void setForbidMouseDownAppearance(bool forbid) { forbidMouseDownAppearance_ = forbid; }

    // The image shown, and the one shown instead while the button is checked.
    QImage image() const { return image_; }
    void setImage(const QImage& image);
    QImage alternateImage() const { return alternateImage_; }
    void setAlternateImage(const QImage& image);

    // The colour painted behind the image now (transparent when none).
    QColor backgroundColor() const { return background_; }

    void addEnterAndExitAction();
    void removeEnterAndExitAction();
    bool hasEnterAndExitAction() const { return tracking_; }

    void showHoverColor();
    void unhoverColor();
    // Clear background and the "-Normal" image, when there is one.
    void showNormalAppearance();
    // Off, or no alternate image to show instead.
    bool canHoverAction() const;

    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Shows the state image when it exists; otherwise the image stays.
    void showStateImage(const char* suffix);
    void setBackground(const QColor& color);

    SXToolBarButtonDelegate* delegate_ = nullptr;
    std::string imageName_;
    QColor bgColor_;
    bool forbidMouseDownAppearance_ = false;
    QImage image_;
    QImage alternateImage_;
    QColor background_ = Qt::transparent;
    bool tracking_ = false;
};

}  // namespace sx
