/*
 * Shows a picture and lets the user drag it out as a file. A left press starts the drag at once:
 * the payload is built first, with a picture that has no file of its own being written to the
 * cache folder under a free name, and then the drag runs in a nested event loop until the drop.
 * Files travel as URLs, optionally beside data of a custom type supplied by a handler. A payload
 * with neither stops the drag before it starts. The result of the drop is stored and passed to the
 * finished handler, unless the view was deleted in the meantime.
 */
#include "app/notes/VXDragAndDrop/VXDraggingImageView.h"

#include <QDir>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>

#include <system_error>

#include "app/foundation/Extension/Image+Exif.h"

namespace sx {

namespace {

// Past this many taken names the folder is not one a person keeps by hand;
// giving up beats walking it forever.
constexpr int kMaxNameSuffix = 10'000;
// Names that another writer takes between our check and our create.
constexpr int kMaxCreateAttempts = 16;

// The explicit length 2 keeps the NUL in the set of refused characters; as a plain C string the
// literal would end at the slash. Refusing slashes and dot names keeps the joined path directly
// inside the chosen folder.
bool isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

// When the status can't be read for a reason other than absence, the type is none rather than
// not_found, so the entry counts as taken. The doubtful case thus leads to another name, not to a
// write.
bool entryExists(const std::filesystem::path& path) {
    std::error_code ec;
    // A dangling link is an entry too: writing "through" it is what we must
    // never do.
    return std::filesystem::symlink_status(path, ec).type() !=
           std::filesystem::file_type::not_found;
}

}  // namespace

VXDraggingImageView::VXDraggingImageView(QWidget* parent) : QWidget(parent) {}

VXDraggingImageView::~VXDraggingImageView() = default;

// The raw bytes are kept beside the decoded picture because a drag with sourceType 1 offers them
// unchanged instead of encoding the picture again. Empty data clears both.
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

// The folder is looked up on first use and remembered; a value already set is kept.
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
    // Pictures are only ever shrunk here, never enlarged. A 400x200 picture in a 100x100 view
    // becomes 100x50 and is drawn at (0, 25); a 40x20 one keeps its size and lands at (30, 40).
    if (size.width() > width() || size.height() > height()) {
        size.scale(this->size(), Qt::KeepAspectRatio);
    }
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image_);
}

// A left press runs the whole drag before this returns, so an override has to do its preparation
// before calling it, as SXDraggingImageView does with its delegate. The view may be gone on
// return, so code after the call must not touch members unchecked.
void VXDraggingImageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    beginDraggingWithEvent(event);
}

void VXDraggingImageView::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------- the drag

void VXDraggingImageView::beginDraggingWithEvent(QMouseEvent* event) {
    // The nested loop of a running drag can deliver further events to this view; the flag stops a
    // second drag from starting inside the first.
    if (disableDragging || dragging_) return;
    std::unique_ptr<QMimeData> data = draggingMimeData();
    if (!data) return;
    QPointer<QDrag> drag = new QDrag(this);  // a child of the view until it is done
    drag->setMimeData(data.release());       // the drag owns its data
    if (!image_.isNull() && width() > 0 && height() > 0) {
        drag->setPixmap(QPixmap::fromImage(
            image_.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        if (event) drag->setHotSpot(event->position().toPoint());
    }
    dragging_ = true;
    // The drag's loop runs events: the note may be closed, and this view
    // deleted, before the drop.
    const QPointer<VXDraggingImageView> self(this);
    const Qt::DropAction action = drag->exec(Qt::CopyAction, Qt::CopyAction);
    // If the view is gone, its members must not be touched, so the finished handler isn't run
    // either. The drag was its child and went with it.
    if (!self) return;
    dragging_ = false;
    if (drag) drag->deleteLater();
    endDraggingWithOperation(action);
}

// Collects what the drag offers, or returns null if nothing could be offered. A real file path
// takes precedence over the picture, and the additional files are added in either case. Building
// the payload has a side effect: without a real path, the picture is written to disk here, before
// the user has dropped anything.
std::unique_ptr<QMimeData> VXDraggingImageView::draggingMimeData() {
    std::vector<DraggedObject> objects;
    if (!realFilePath.empty()) {
        objects.emplace_back(realFilePath);
    } else if (!image_.isNull() || (sourceType == 1 && !imageData_.empty())) {
        objects.emplace_back(image_);
    }
    for (const std::string& file : additionalFiles) objects.emplace_back(file);

    QList<QUrl> urls;
    for (const DraggedObject& object : objects) {
        const std::optional<VXDraggingItemModel> item = draggingItemWithObject(object);
        // An object that fails is left out and the others still go.
        if (!item) continue;
        if (item->provideDataForType(QLatin1String(VXDraggingItemModel::kFileURLType))) {
            urls.push_back(item->fileURL());
        }
    }

    auto data = std::make_unique<QMimeData>();
    bool carriesSomething = false;
    if (customTypeHandler) {
        std::string type;
        std::function<Bytes()> provider;
        if (customTypeHandler(type, provider) && !type.empty() && provider) {
            const Bytes bytes = provider();
            if (bytes.empty()) {
                qWarning("drag: error :the %s data came out empty and is left out", type.c_str());
            } else {
                data->setData(QString::fromStdString(type),
                              QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                         qsizetype(bytes.size())));
                carriesSomething = true;
            }
        }
    }
    if (!urls.isEmpty()) {
        data->setUrls(urls);
        carriesSomething = true;
    }
    if (!carriesSomething) {
        qWarning("drag: nothing to drag: no picture or file could be offered");
        return nullptr;
    }
    return data;
}

std::optional<VXDraggingItemModel> VXDraggingImageView::draggingItemWithObject(
    const DraggedObject& object) {
    if (const auto* path = std::get_if<std::string>(&object)) {
        const QString text = QString::fromStdString(*path);
        // A path gets "file:" and percent-encoding; a URL text stays as it is.
        VXDraggingItemModel item(
            text.startsWith(QLatin1String("file:"))
                ? *path
                : QUrl::fromLocalFile(text).toString(QUrl::FullyEncoded).toStdString());
        return item;
    }
    const QImage& image = std::get<QImage>(object);
    const Bytes bytes =
        sourceType == 1 && !imageData_.empty() ? imageData_ : pngDataFromImage(image);
    if (bytes.empty()) {
        qWarning("drag: error :the picture has no PNG form and is left out of the drag");
        return std::nullopt;
    }
    const std::optional<std::filesystem::path> saved =
        savedPathWithImageData(bytes, cacheFolder(), requestTargetFileName());
    if (!saved) return std::nullopt;
    return VXDraggingItemModel(QUrl::fromLocalFile(QString::fromStdString(saved->string()))
                                   .toString(QUrl::FullyEncoded)
                                   .toStdString());
}

std::string VXDraggingImageView::requestTargetFileName() const {
    std::string name = imageNameHandler ? imageNameHandler() : std::string();
    return name.empty() ? std::string("default.jpg") : name;
}

// Returns a name that was free when checked, or an empty string on failure. Nothing is reserved,
// so the caller must still create the file exclusively. If "a.png" is taken, "a(1).png" is tried,
// then "a(2).png"; a taken ".profile" gives ".profile(1)".
std::string VXDraggingImageView::uniqueFileNameInFolder(const std::string& folder,
                                                        const std::string& oriFilename) {
    if (!isPlainFileName(oriFilename)) {
        qWarning("drag: error :'%s' is no plain file name", oriFilename.c_str());
        return {};
    }
    std::string folderText = folder;
    for (size_t at; (at = folderText.find("file:")) != std::string::npos;) folderText.erase(at, 5);
    const std::filesystem::path base(folderText);
    if (!entryExists(base / oriFilename)) return oriFilename;

    // "a.tar.gz" becomes "a.tar(1).gz"; a leading dot starts a hidden name,
    // not an extension.
    const size_t dot = oriFilename.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? oriFilename.substr(0, dot) : oriFilename;
    const std::string extension = hasExtension ? oriFilename.substr(dot) : std::string();
    for (int n = 1; n <= kMaxNameSuffix; ++n) {
        std::string candidate = stem + "(" + std::to_string(n) + ")" + extension;
        if (!entryExists(base / candidate)) return candidate;
    }
    qWarning("drag: error :no free name for %s in %s", oriFilename.c_str(), folderText.c_str());
    return {};
}

Bytes VXDraggingImageView::pngDataFromImage(const QImage& image) {
    if (image.isNull()) return {};
    return pngRepresentation(image);
}

// Writes the bytes to a new file and returns its path; an existing entry is never overwritten. The
// name is chosen afresh on each attempt, because another writer may have taken the previous one.
std::optional<std::filesystem::path> VXDraggingImageView::savedPathWithImageData(
    const Bytes& data, const std::filesystem::path& destinationFolder, const std::string& name) {
    const QString folder = QString::fromStdString(destinationFolder.string());
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        qWarning("drag: error :cannot make the folder '%s' for the dragged picture",
                 qPrintable(folder));
        return std::nullopt;
    }
    for (int attempt = 0; attempt < kMaxCreateAttempts; ++attempt) {
        const std::string unique = uniqueFileNameInFolder(destinationFolder.string(), name);
        if (unique.empty()) return std::nullopt;
        const std::filesystem::path path = destinationFolder / unique;
        QFile file(QString::fromStdString(path.string()));
        // NewOnly is O_EXCL: a file (or link) that turned up since the name
        // was checked is left alone and the next name is tried.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // An entry at this path means the name was lost to someone else, so another is tried.
            // Otherwise the failure lies elsewhere, such as in missing permission, and a new name
            // wouldn't help.
            if (entryExists(path)) continue;
            qWarning("drag: error :%s: %s", path.c_str(), qPrintable(file.errorString()));
            return std::nullopt;
        }
        const qint64 written =
            file.write(reinterpret_cast<const char*>(data.data()), qint64(data.size()));
        // The write is buffered, so a full disk may only show up at the flush; checking the count
        // alone could report a cut-off picture as saved.
        if (written != qint64(data.size()) || !file.flush()) {
            qWarning("drag: error :%s: %s", path.c_str(), qPrintable(file.errorString()));
            // The file is ours (made just now); a half picture helps no one.
            file.remove();
            return std::nullopt;
        }
        file.close();
        return path;
    }
    qWarning("drag: error :every name for %s in %s was taken while writing", name.c_str(),
             destinationFolder.c_str());
    return std::nullopt;
}

void VXDraggingImageView::endDraggingWithOperation(Qt::DropAction action) {
    // Stored before the handler runs, so the handler can already rely on it. An ignored action,
    // meaning a cancelled or refused drop, is reported as false.
    lastDropAction_ = action;
    if (draggingFinishedHandler) draggingFinishedHandler(action != Qt::IgnoreAction);
}

}  // namespace sx
