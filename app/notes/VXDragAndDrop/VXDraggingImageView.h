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
//   ends, draggingFinishedHandler hears whether a receiver took it.
// - sourceType 0 drags the shown image as PNG; 1 drags imageData when set.
// - setImageData shows the picture the bytes make; bytes that make none
//   leave the shown image as it was; empty bytes clear it.
// - The image is drawn scaled down to fit, keeping its proportions, and
//   centred on the background colour.

#include <QColor>
#include <QImage>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/KeyedArchive.h"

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

protected:
    void paintEvent(QPaintEvent* event) override;

    Bytes imageData_;
    QImage image_;
    QColor backgroundColor_ = Qt::transparent;
    mutable std::filesystem::path cacheFolder_;
};

}  // namespace sx
