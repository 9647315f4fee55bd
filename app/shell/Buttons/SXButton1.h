#pragma once
// A rounded, bordered text button whose background colour follows the
// mouse: normal, highlighted while hovered, down while pressed.

#include <QColor>
#include <QPushButton>

class QHBoxLayout;

namespace sx {

inline constexpr const char* kButton1BorderColor = "#B2D2CB";
inline constexpr const char* kButton1NormalColor = "#DCEFEB";
inline constexpr const char* kButton1HighlightedColor = "#F1FCFA";
inline constexpr const char* kButton1DownColor = "#CEE2DE";
inline constexpr double kButton1CornerRadius = 5;
inline constexpr double kButton1BorderWidth = 1;

class SXButton1 : public QPushButton {
    Q_OBJECT
public:
    explicit SXButton1(QWidget* parent = nullptr);
    explicit SXButton1(const QString& title, QWidget* parent = nullptr);

    QColor normalColor() const { return normalColor_; }
    void setNormalColor(const QColor& color) { normalColor_ = color; }
    QColor highlightedColor() const { return highlightedColor_; }
    void setHighlightedColor(const QColor& color) { highlightedColor_ = color; }
    QColor downColor() const { return downColor_; }
    void setDownColor(const QColor& color) { downColor_ = color; }
    // The colour painted until the mouse next comes or goes, for a button
    // given other colours than the defaults it was made with.
    void setLayerBackgroundColor(const QColor& color) { setBackground(color); }

    // The colour painted now.
    QColor backgroundColor() const { return background_; }
    QColor borderColor() const { return border_; }

    void addEnterAndExitAction() { tracking_ = true; }
    bool hasEnterAndExitAction() const { return tracking_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setBackground(const QColor& color);

    QColor normalColor_;
    QColor highlightedColor_;
    QColor downColor_;
    QColor background_;
    QColor border_;
    bool tracking_ = false;
};

// A dialog's closing row, pushed to the right: Cancel, then the button that
// confirms, both with black titles. The buttons belong to `parent`.
struct DialogButtonRow {
    QHBoxLayout* layout = nullptr;
    SXButton1* cancel = nullptr;
    SXButton1* done = nullptr;
};
DialogButtonRow makeDialogButtonRow(QWidget* parent, const QString& cancelTitle,
                                    const QString& doneTitle);

}  // namespace sx
