#pragma once
// A view that takes dropped pictures, picture files, texts and the custom
// types its owner lists, and hands what it received to droppingHandler.
//
// Rules:
// - Main thread only. Points are in the view's own coordinates (y down).
// - The view answers drags that carry a picture ("image/png" or Qt's own
//   image), file URLs or text. A drag that carries only a custom type and
//   none of those is refused at entry, even when the type is listed: the
//   custom type is read from drags that also carry one of the others.
// - disableDropping refuses at entry and on every move.
// - What a drop gives, first found wins: a listed custom type's bytes (as
//   they came), then the picture in a dropped file (enableFileType), then a
//   text (enableFileType), then a dropped picture (enableNSImageType).
// - A dropped file is only ever read: it must be a regular file no larger
//   than VXCustomDragModel::kMaxImageBytes, and its picture's size is read
//   from its header and checked against VXCustomDragModel's image caps
//   before a pixel is decoded. Nothing is written, kept or removed through
//   a dropped path.
// - A drop that reads nothing is refused and logged, also after an earlier
//   good drop: recievedData is cleared when each drop begins.
// - While an accepted drag is over the view its border shows the accent
//   colour, 2 pixels wide.

#include <QImage>
#include <QSize>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/KeyedArchive.h"

class QMimeData;

namespace sx {

// A picture dropped on the view, as PNG bytes; sourceURL names the file it
// was read from, when it came from one.
struct VXDroppedImage {
    Bytes pngData;
    QUrl sourceURL;
};
// The bytes of a custom type the view lists, as the drag gave them.
struct VXDroppedCustomData {
    std::string type;
    Bytes data;
};
struct VXDroppedText {
    std::string text;
};
using VXDroppedObject =
    std::variant<std::monostate, VXDroppedImage, VXDroppedCustomData, VXDroppedText>;

class VXDroppingView : public QWidget {
    Q_OBJECT
public:
    explicit VXDroppingView(QWidget* parent = nullptr);
    ~VXDroppingView() override;

    // Further MIME types read from a drop, in order of preference.
    std::vector<std::string> customPasteboardTypes;
    bool enableNSImageType = true;
    bool enableFileType = true;
    bool disableDropping = false;
    // A drop completed: the drag's source (null from another program), what
    // was received and where it was let go.
    std::function<void(QObject* source, const VXDroppedObject& object, QPoint point)>
        droppingHandler;
    // A drag moves over the view: the point and the drag image's size.
    std::function<void(QPoint point, QSize draggingImageSize)> mouseMovingHandler;

    VXDroppedObject recievedData;
    // The drag image of the current drag: that of one of our dragging views
    // (its size); zero for a drag from elsewhere, whose image Qt keeps.
    QSize draggingImageSize;

    bool isHighlighted() const { return highlighted_; }
    void highlight();
    void unhighlight();

    // Whether a drag carrying `data` may be let go here (the entry check).
    bool canAcceptMimeData(const QMimeData& data) const;
    // What a drop of `data` gives; monostate when it reads nothing.
    VXDroppedObject readObjectFromMimeData(const QMimeData& data) const;
    // The picture in a dropped file, within the caps; none (logged) else.
    static std::optional<VXDroppedImage> imageFromFileURL(const QUrl& url);

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool highlighted_ = false;
};

}  // namespace sx
