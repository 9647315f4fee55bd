/*
 * Paints one item of the page list from two model roles, the picture under DecorationRole and the
 * label under DisplayRole. The picture is fitted into the inset item first, and the frame and the
 * badge are then placed by the rectangle it really takes, so they follow its shape and not the
 * item's. Sizes come from the callback given at construction, asked anew at each sizeHint.
 */
#include "app/canvas/SXScreenSideWindowController/SXScreenSideCollectionViewItem.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "app/foundation/Extension/Font+Pixel.h"

namespace sx {
namespace {

constexpr int kInset = 6;
constexpr int kBadgePadding = 4;
const QColor kSelected(0x49, 0xC9, 0xAB);
const QColor kHovered(0x9A, 0x9A, 0x9A);
const QColor kBadge(0x27, 0x27, 0x27, 220);
const QColor kBadgeText(0xE8, 0xE8, 0xE8);
const QColor kEmpty(0x3A, 0x3A, 0x3A);

// The picture fitted into the box, keeping its shape, centred.
QRectF fitted(QSizeF picture, const QRectF& box) {
    // A null picture has an empty size and takes the whole box, which paint then fills with the
    // placeholder colour.
    if (picture.isEmpty()) return box;
    // For example, a 1920 x 1080 picture in a 264 x 143 box is limited by the height: it becomes
    // about 254 x 143, with some 5 points free on either side.
    const QSizeF size = picture.scaled(box.size(), Qt::KeepAspectRatio);
    return QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

}  // namespace

SXScreenSideCollectionViewItem::SXScreenSideCollectionViewItem(std::function<QSize()> itemSize,
                                                               QObject* parent)
    : QStyledItemDelegate(parent), itemSize_(std::move(itemSize)) {}

QSize SXScreenSideCollectionViewItem::sizeHint(const QStyleOptionViewItem&,
                                               const QModelIndex&) const {
    return itemSize_();
}

void SXScreenSideCollectionViewItem::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
    // The view uses one painter for its items, so pen, font and hints are put back at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = QRectF(option.rect).adjusted(kInset, kInset, -kInset, -kInset);

    const QImage picture = index.data(Qt::DecorationRole).value<QImage>();
    const QRectF shown = fitted(picture.deviceIndependentSize(), box);
    if (picture.isNull())
        painter->fillRect(shown, kEmpty);
    else
        painter->drawImage(shown, picture);

    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    if (selected || hovered) {
        painter->setPen(QPen(selected ? kSelected : kHovered, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(shown.adjusted(-1, -1, 1, 1));
    }

    const QString label = index.data(Qt::DisplayRole).toString();
    const QFont font = systemFontOfSize(kLabelFontSize + 2);
    const QFontMetrics metrics(font);
    const QSizeF badgeSize(metrics.horizontalAdvance(label) + 2 * kBadgePadding,
                           metrics.height() + kBadgePadding);
    const QRectF badge(shown.left() + kBadgePadding,
                       shown.bottom() - kBadgePadding - badgeSize.height(), badgeSize.width(),
                       badgeSize.height());
    QPainterPath plate;
    plate.addRoundedRect(badge, 4, 4);
    painter->fillPath(plate, kBadge);
    painter->setFont(font);
    painter->setPen(kBadgeText);
    painter->drawText(badge, Qt::AlignCenter, label);
    painter->restore();
}

}  // namespace sx
