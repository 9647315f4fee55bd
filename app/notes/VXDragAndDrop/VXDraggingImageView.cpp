#include "app/notes/VXDragAndDrop/VXDraggingImageView.h"

#include <QPainter>
#include <QStandardPaths>

namespace sx {

VXDraggingImageView::VXDraggingImageView(QWidget* parent) : QWidget(parent) {}

VXDraggingImageView::~VXDraggingImageView() = default;

void VXDraggingImageView::setImageData(const Bytes& data) {
    imageData_ = data;
    if (data.empty()) {
        image_ = {};
    } else {
        QImage decoded;
        if (decoded.loadFromData(data.data(), static_cast<int>(data.size()))) image_ = decoded;
    }
    update();
}

void VXDraggingImageView::setImage(const QImage& image) {
    image_ = image;
    update();
}

void VXDraggingImageView::setBackgroundColor(const QColor& color) {
    backgroundColor_ = color;
    update();
}

const std::filesystem::path& VXDraggingImageView::cacheFolder() const {
    if (cacheFolder_.empty()) {
        cacheFolder_ =
            QStandardPaths::writableLocation(QStandardPaths::CacheLocation).toStdString();
    }
    return cacheFolder_;
}

void VXDraggingImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), backgroundColor_);
    if (image_.isNull()) return;
    QSize size = image_.size();
    if (size.width() > width() || size.height() > height()) {
        size.scale(this->size(), Qt::KeepAspectRatio);
    }
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image_);
}

}  // namespace sx
