#pragma once
// An image view that drags its picture out as a file. One drag serves two
// kinds of receiver: our boards take the custom type that customTypeHandler
// adds (the note's payload), every other program takes the file URL of the
// picture, written into the cache folder under a fresh name, or of
// realFilePath when that is set, plus one URL per additionalFiles entry.
//
// Rules:
// - Main thread only.
// - A press starts the drag unless disableDragging is on; when the drag
//   ends, draggingFinishedHandler hears whether a receiver took it; a view
//   deleted while its drag runs reports nothing.
// - sourceType 0 drags the shown image as PNG; 1 drags imageData when set.
// - setImageData shows the picture the bytes make; bytes that make none
//   leave the shown image as it was; empty bytes clear it.
// - The image is drawn scaled down to fit, keeping its proportions, and
//   centred on the background colour.
// - A drag carries one QMimeData: the custom type with its provider's bytes
//   (asked once per drag), and "text/uri-list" with one URL per item whose
//   file is there: the written picture or realFilePath first, then
//   additionalFiles. An item whose picture could not be written, or whose
//   file is missing, is logged "error :..." and carries no URL.
// - Pictures are written into cacheFolder() under imageNameHandler's name
//   made unique there ("a.png", "a(1).png", ...), created exclusively: a
//   file already there is never replaced, and a name taken between the
//   check and the write moves on to the next free one.
// - The press starts the drag at once, as a thumbnail is grabbed rather
//   than clicked; QDrag::exec runs its own loop until the drop.

#include <QColor>
#include <QImage>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/notes/VXDragAndDrop/VXDraggingItemModel.h"

#include "platform/KeyedArchive.h"

class QMimeData;
class QMouseEvent;

namespace sx {

class VXDraggingImageView : public QWidget {
    Q_OBJECT
public:
    explicit VXDraggingImageView(QWidget* parent = nullptr);
    ~VXDraggingImageView() override;

    // The file name a dragged picture is written under.
    std::function<std::string()> imageNameHandler;
    // A further type for the dragged item: fills the type and a provider of
    // its bytes, and answers whether it did.
    std::function<bool(std::string& type, std::function<Bytes()>& provider)> customTypeHandler;
    // The drag ended; true when a receiver took it.
    std::function<void(bool accepted)> draggingFinishedHandler;
    int sourceType = 0;
    bool disableDragging = false;
    // When not empty, the drag carries this file instead of the picture.
    std::string realFilePath;
    std::vector<std::string> additionalFiles;

    void setImageData(const Bytes& data);
    const Bytes& imageData() const { return imageData_; }
    void setImage(const QImage& image);
    const QImage& image() const { return image_; }
    void setBackgroundColor(const QColor& color);
    const QColor& backgroundColor() const { return backgroundColor_; }
    // Where dragged pictures are written; the user's cache folder unless set.
    void setCacheFolder(std::filesystem::path folder) { cacheFolder_ = std::move(folder); }
    const std::filesystem::path& cacheFolder() const;

    // ---- The drag ------------------------------------------------------------------------
    // What one item of a drag stands for: the shown picture, or a file path.
    using DraggedObject = std::variant<QImage, std::string>;

    // Starts the drag unless disableDragging is on or it would carry
    // nothing; returns when the drag has ended. `event` may be null.
    void beginDraggingWithEvent(QMouseEvent* event);
    // The drag's data, built as beginDraggingWithEvent builds it (pictures
    // are written); null when it would carry nothing.
    std::unique_ptr<QMimeData> draggingMimeData();
    // One item: the picture written into the cache folder, or the file
    // path as a URL. None when the picture cannot be written (logged).
    std::optional<VXDraggingItemModel> draggingItemWithObject(const DraggedObject& object);
    // The name handler's name, or "default.jpg" without one.
    std::string requestTargetFileName() const;
    // `oriFilename` in `folder` ("file:" removed) when no entry has it,
    // else the first free "name(n).ext"; empty when the name is no plain
    // file name.
    static std::string uniqueFileNameInFolder(const std::string& folder,
                                              const std::string& oriFilename);
    static Bytes pngDataFromImage(const QImage& image);
    // Writes `data` into `destinationFolder` under `name` made unique, never
    // replacing a file; the written path, or none with "error :..." logged.
    static std::optional<std::filesystem::path> savedPathWithImageData(
        const Bytes& data, const std::filesystem::path& destinationFolder, const std::string& name);
    // Tells draggingFinishedHandler whether a receiver took the drag.
    void endDraggingWithOperation(Qt::DropAction action);
    // The drop action of the last drag that ended (IgnoreAction before one).
    Qt::DropAction lastDropAction() const { return lastDropAction_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    Bytes imageData_;
    QImage image_;
    QColor backgroundColor_ = Qt::transparent;
    mutable std::filesystem::path cacheFolder_;
    Qt::DropAction lastDropAction_ = Qt::IgnoreAction;
    bool dragging_ = false;
};

}  // namespace sx
