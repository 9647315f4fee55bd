/*
 * Judges a drag in two stages: entry looks only at the offered formats, file suffixes and the
 * view's switches, while the drop reads and decodes the data, so a drag accepted at entry can
 * still be refused when let go. Outside bytes, from a file or from the drag itself, go through one
 * capped decoder, and pictures leave it re-encoded as PNG. The highlight and the stored drag image
 * size belong to the current drag: entry sets them, moves pass the size on, and leaving or
 * dropping ends the highlight.
 */
#include "app/notes/VXDragAndDrop/VXDroppingView.h"

#include <QBuffer>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>

#include "app/canvas/VXCustomDragModel.h"
#include "app/foundation/Extension/Image+Exif.h"
#include "app/notes/VXDragAndDrop/VXDraggingImageView.h"

namespace sx {

namespace {

const QString kPNGType = QStringLiteral("image/png");
const QString kQtImageType = QStringLiteral("application/x-qt-image");
const QString kTextType = QStringLiteral("text/plain");

Bytes toBytes(const QByteArray& data) {
    return Bytes(reinterpret_cast<const uint8_t*>(data.constData()),
                 reinterpret_cast<const uint8_t*>(data.constData()) + data.size());
}

// The product is taken in 64 bits, so two large sides cannot overflow before the comparison. A
// size that is unknown (-1 by -1 in Qt) or has a zero side fails here as well.
bool withinImageCaps(QSize size) {
    return size.isValid() && !size.isEmpty() && size.width() <= VXCustomDragModel::kMaxImageSide &&
           size.height() <= VXCustomDragModel::kMaxImageSide &&
           int64_t(size.width()) * size.height() <= VXCustomDragModel::kMaxImagePixels;
}

// The picture in outside bytes, its size checked from the header before a
// pixel is decoded; null when it is no picture or breaks a cap.
QImage decodeCapped(const QByteArray& bytes, const QString& from) {
    if (bytes.isEmpty() || size_t(bytes.size()) > VXCustomDragModel::kMaxImageBytes) {
        qWarning("drop: the picture from %s is empty or over %zu bytes", qPrintable(from),
                 VXCustomDragModel::kMaxImageBytes);
        return {};
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    // The reader's size is invalid when the header yields none, so a format that cannot tell its
    // size up front is refused rather than decoded unchecked.
    if (!withinImageCaps(reader.size())) {
        qWarning("drop: the picture from %s has no size or is over the caps", qPrintable(from));
        return {};
    }
    QImage image = reader.read();
    if (image.isNull()) {
        qWarning("drop: the picture from %s does not decode: %s", qPrintable(from),
                 qPrintable(reader.errorString()));
    }
    return image;
}

// Goes by the suffix alone and opens nothing, which keeps the entry check cheap: "A.PNG" passes as
// "png" whatever it holds, and the contents are judged at the drop.
bool looksLikePictureFile(const QUrl& url) {
    if (!url.isLocalFile()) return false;
    const QFileInfo info(url.toLocalFile());
    return info.isFile() &&
           QImageReader::supportedImageFormats().contains(info.suffix().toLower().toLatin1());
}

}  // namespace

VXDroppingView::VXDroppingView(QWidget* parent) : QWidget(parent) {
    setAcceptDrops(true);
}

VXDroppingView::~VXDroppingView() = default;

void VXDroppingView::highlight() {
    highlighted_ = true;
    update();
}

void VXDroppingView::unhighlight() {
    highlighted_ = false;
    update();
}

void VXDroppingView::paintEvent(QPaintEvent*) {
    if (!highlighted_) return;
    QPainter painter(this);
    QColor accent = palette().color(QPalette::Active, QPalette::Highlight);
    if (!accent.isValid()) accent = QColor(0, 122, 255);
    painter.setPen(QPen(accent, 2));
    painter.setBrush(Qt::NoBrush);
    // The 2 pixel pen is centred on the rectangle's edge, so the edge moves in by 1 to keep the
    // whole stroke visible: in a view 100 wide the right edge lies at 99 and the stroke covers 98
    // to 100.
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}

bool VXDroppingView::canAcceptMimeData(const QMimeData& data) const {
    if (disableDropping) return false;
    const bool registered = data.hasFormat(kPNGType) || data.hasFormat(kQtImageType) ||
                            data.hasUrls() || data.hasFormat(kTextType);
    if (!registered) return false;
    for (const std::string& type : customPasteboardTypes) {
        if (data.hasFormat(QString::fromStdString(type))) return true;
    }
    if (enableFileType) {
        for (const QUrl& url : data.urls()) {
            if (looksLikePictureFile(url)) return true;
        }
        // Text is accepted by its format alone; whether it is empty shows only when the drop is
        // read.
        if (data.hasFormat(kTextType)) return true;
    }
    return enableNSImageType && (data.hasFormat(kPNGType) || data.hasFormat(kQtImageType));
}

std::optional<VXDroppedImage> VXDroppingView::imageFromFileURL(const QUrl& url) {
    if (!url.isLocalFile()) {
        qWarning("drop: %s is not a local file", qPrintable(url.toString(QUrl::RemoveQuery)));
        return std::nullopt;
    }
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    // Only regular files: a FIFO or a device would hold the read forever.
    if (!info.isFile()) {
        qWarning("drop: %s is not a regular file", qPrintable(path));
        return std::nullopt;
    }
    if (size_t(info.size()) > VXCustomDragModel::kMaxImageBytes) {
        qWarning("drop: %s is over %zu bytes", qPrintable(path), VXCustomDragModel::kMaxImageBytes);
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("drop: %s cannot be read: %s", qPrintable(path), qPrintable(file.errorString()));
        return std::nullopt;
    }
    // The file may grow after the size was looked at; the read is capped.
    const QByteArray bytes = file.read(qint64(VXCustomDragModel::kMaxImageBytes) + 1);
    // The one byte asked for beyond the limit exposes a file that grew: its length is then
    // kMaxImageBytes + 1, which decodeCapped refuses, instead of a cut-off picture being decoded.
    const QImage image = decodeCapped(bytes, path);
    if (image.isNull()) return std::nullopt;
    return VXDroppedImage{pngRepresentation(image), url};
}

// Tries the kinds in order and returns at the first that yields something. A kind that is present
// but unreadable is passed over, so the next one still gets its chance; monostate means that all
// of them failed.
VXDroppedObject VXDroppingView::readObjectFromMimeData(const QMimeData& data) const {
    for (const std::string& type : customPasteboardTypes) {
        const QString format = QString::fromStdString(type);
        if (!data.hasFormat(format)) continue;
        const QByteArray bytes = data.data(format);
        if (bytes.isEmpty() || size_t(bytes.size()) > VXCustomDragModel::kMaxPayloadBytes) {
            qWarning("drop: the %s data is empty or over %zu bytes", type.c_str(),
                     VXCustomDragModel::kMaxPayloadBytes);
            continue;
        }
        return VXDroppedCustomData{type, toBytes(bytes)};
    }
    if (enableFileType) {
        // The first file that reads as a picture wins and the rest are not opened. Dropping
        // "notes.txt" and then "b.png" logs the first and gives the second.
        for (const QUrl& url : data.urls()) {
            if (auto image = imageFromFileURL(url)) return *std::move(image);
        }
        // Also reached when the drag has URLs but none gave a picture; text offered beside them is
        // then the result.
        if (data.hasFormat(kTextType)) {
            const QString text = QString::fromUtf8(data.data(kTextType));
            if (!text.isEmpty()) return VXDroppedText{text.toStdString()};
        }
    }
    if (enableNSImageType) {
        QImage image;
        // Encoded PNG bytes come first because their size can be checked before decoding.
        if (data.hasFormat(kPNGType)) {
            image = decodeCapped(data.data(kPNGType), kPNGType);
        } else if (data.hasFormat(kQtImageType)) {
            // Our own process's picture, already decoded: only its size is
            // held to the caps.
            image = qvariant_cast<QImage>(data.imageData());
            // A failed cast gives a null image of size 0 by 0, which the caps test rejects too.
            if (!withinImageCaps(image.size())) image = {};
        }
        if (!image.isNull()) return VXDroppedImage{pngRepresentation(image), {}};
    }
    return std::monostate{};
}

void VXDroppingView::dragEnterEvent(QDragEnterEvent* event) {
    // Cleared before any test, so a size left by an earlier drag cannot reach mouseMovingHandler
    // during this one.
    draggingImageSize = {};
    if (!event->mimeData() || !canAcceptMimeData(*event->mimeData())) {
        event->ignore();
        return;
    }
    // Our dragging views drag an image the size of the view.
    if (const auto* source = qobject_cast<const VXDraggingImageView*>(event->source())) {
        if (!source->image().isNull()) draggingImageSize = source->size();
    }
    highlight();
    // The action is fixed to copy whatever the source proposes: a source told that its data was
    // moved might remove the original. accept() keeps the action set here.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void VXDroppingView::dragMoveEvent(QDragMoveEvent* event) {
    if (disableDropping) {
        event->ignore();
        return;
    }
    // The contents are not examined again, as Qt sends moves only after the entry was accepted;
    // disableDropping is tested anew because it may change during the drag.
    if (mouseMovingHandler) mouseMovingHandler(event->position().toPoint(), draggingImageSize);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void VXDroppingView::dragLeaveEvent(QDragLeaveEvent* event) {
    unhighlight();
    event->accept();
}

void VXDroppingView::dropEvent(QDropEvent* event) {
    // Qt sends no leave event after a drop, so the border has to be removed here, on every path
    // out.
    unhighlight();
    recievedData = std::monostate{};
    if (disableDropping || !event->mimeData()) {
        event->ignore();
        return;
    }
    // Stored before the handler runs, so the handler and later readers of the member see the same
    // object. It stays monostate when the drop is refused.
    recievedData = readObjectFromMimeData(*event->mimeData());
    if (std::holds_alternative<std::monostate>(recievedData)) {
        qWarning("drop: refused: nothing in it could be read (%s)",
                 qPrintable(event->mimeData()->formats().join(QLatin1String(", "))));
        event->ignore();
        return;
    }
    // Runs only once something was read, so a refused drop does not pull the window to the front.
    if (QWidget* destination = window()) {
        destination->raise();
        destination->activateWindow();
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (droppingHandler)
        droppingHandler(event->source(), recievedData, event->position().toPoint());
}

}  // namespace sx
