#pragma once
// An SXButton1 with a round count badge over its top-right corner. The badge
// is a sibling of the button in the button's parent, so that it can stand
// out of the button's bounds, and it follows the button's frame.

#include <QPointer>
#include <QPushButton>

#include <cstdint>

#include "app/shell/Buttons/SXButton1.h"

namespace sx {

inline constexpr const char* kBadgeColor = "#3C675D";
inline constexpr int kBadgeSide = 20;

class SXBadgeButton : public SXButton1 {
    Q_OBJECT
public:
    explicit SXBadgeButton(QWidget* parent = nullptr);
    explicit SXBadgeButton(const QString& title, QWidget* parent = nullptr);
    ~SXBadgeButton() override;

    // The count with at least two digits ("07", "42", "123"); 0 hides the
    // badge.
    void setCount(uint64_t count);
    uint64_t count() const { return count_; }

    QPushButton* countButton() const { return countButton_; }

    // The badge's origin in the button's coordinates for a button of the
    // given width: (width - badge width / 2 + 3, -badge height / 4).
    static QPoint badgeOrigin(int buttonWidth, QSize badge);

protected:
    bool event(QEvent* event) override;

private:
    void placeBadge();

    QPointer<QPushButton> countButton_;
    uint64_t count_ = 0;
};

}  // namespace sx
