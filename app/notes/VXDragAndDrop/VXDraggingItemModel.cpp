/*
 * Turns an item's path text into a local file URL, and that URL into the bytes a receiver gets,
 * checking that the file exists at each request.
 */
#include "app/notes/VXDragAndDrop/VXDraggingItemModel.h"

#include <QFileInfo>

namespace sx {

QUrl VXDraggingItemModel::fileURL() const {
    const QString text = QString::fromStdString(itemPath);
    if (text.isEmpty()) return {};
    const QUrl url =
        text.startsWith(QLatin1String("file:")) ? QUrl(text) : QUrl::fromLocalFile(text);
    // fromLocalFile also accepts a relative path such as "a.png", hence the isAbsolute test.
    if (!url.isValid() || !url.isLocalFile() || !QFileInfo(url.toLocalFile()).isAbsolute())
        return {};
    return url;
}

std::optional<QByteArray> VXDraggingItemModel::provideDataForType(const QString& type) const {
    if (type != QLatin1String(kFileURLType)) return std::nullopt;
    const QUrl url = fileURL();
    if (!url.isValid()) {
        qWarning("drag: error :the dragged item '%s' is not a local file", itemPath.c_str());
        return std::nullopt;
    }
    if (!QFileInfo::exists(url.toLocalFile())) {
        qWarning("drag: error :the dragged file %s is not there", qPrintable(url.toLocalFile()));
        return std::nullopt;
    }
    return url.toEncoded() + "\r\n";
}

}  // namespace sx
