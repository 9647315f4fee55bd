#pragma once
// One page in the page list: the page's picture filling the item, framed
// when selected or under the pointer, and the page's index (from 0) in a
// badge at its bottom-left corner. Items are as large as the list says.

#include <QStyledItemDelegate>

#include <functional>

namespace sx {

class SXScreenSideCollectionViewItem : public QStyledItemDelegate {
    Q_OBJECT
public:
    // `itemSize` gives the size of every item at the time it is asked.
    SXScreenSideCollectionViewItem(std::function<QSize()> itemSize, QObject* parent);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    std::function<QSize()> itemSize_;
};

}  // namespace sx
