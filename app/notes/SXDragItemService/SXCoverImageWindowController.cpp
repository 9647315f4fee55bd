/*
 * Shows an enlarged picture beside a note in one frameless window that lets the mouse through. The
 * plain functions come first: the size follows from the picture, the frame from that size and the
 * note's frame, and the picture is redrawn to the same size. The static open and close calls then
 * work on the single shared window, which is reused each time.
 */
#include "app/notes/SXDragItemService/SXCoverImageWindowController.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>
#include <QtDebug>

#include <cmath>

#include "platform/MainLoop.h"
#include "platform/windows/OverlayWindow.h"
#include "platform/windows/WindowLevels.h"

namespace sx {

namespace {
constexpr double kPreviewSide = 500;
}  // namespace

Size coverImageSizeForImageSize(Size imageSize) {
    const double w = imageSize.width;
    const double h = imageSize.height;
    // Written as !(w > 0) so that NaN is refused along with zero and negative sizes; infinity
    // needs its own test.
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h)) return {0, 0};
    // 1000 by 400 gives 500 by 200, and 300 by 600 gives 250 by 500. Smaller pictures are
    // enlarged: 100 by 50 gives 500 by 250.
    if (w >= h) return {kPreviewSide, h * kPreviewSide / w};
    return {w * kPreviewSide / h, kPreviewSide};
}

Rect coverImageFrameForNoteFrame(const Rect& noteFrame, Size previewSize) {
    // For a 500 by 500 preview, a note starting at x 300 and 200 wide gives -200, so the preview
    // goes to 500, the note's right edge. With y up, a note top at 400 gives -100, which becomes
    // 0.
    double x = noteFrame.minX() - previewSize.width;
    if (x < 0) x = noteFrame.maxX();
    double y = noteFrame.maxY() - previewSize.height;
    if (y < 0) y = 0;
    return Rect(x, y, previewSize.width, previewSize.height);
}

QImage imageResize(const QImage& image, Size size) {
    const int w = static_cast<int>(std::lround(size.width));
    const int h = static_cast<int>(std::lround(size.height));
    // Tested after rounding: a 5000 by 2 picture asks for 500 by 0.2, whose height rounds to 0,
    // and gives a null image.
    if (image.isNull() || w <= 0 || h <= 0) return {};
    QImage resized(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels until it is filled.
    resized.fill(Qt::transparent);
    QPainter painter(&resized);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Source replaces the pixels with their alpha instead of blending, so transparent parts stay
    // transparent.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRect(0, 0, w, h), image);
    return resized;
}

SXCoverImageWindowController& SXCoverImageWindowController::sharedWindowController() {
    Q_ASSERT(isMainThread());
    // Lives for the process, like the note service that opens it.
    static auto* shared = new SXCoverImageWindowController;
    return *shared;
}

SXCoverImageWindowController::SXCoverImageWindowController()
    : window_(std::make_unique<QWidget>(
          nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)) {
    window_->setObjectName("SXCoverImageWindow");
    window_->setAttribute(Qt::WA_ShowWithoutActivating);
    // The pointer rests on the note beside it; the preview must not take it.
    window_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    coverImageView_ = new QLabel(window_.get());
    coverImageView_->setObjectName("coverImageView");
    coverImageView_->setAlignment(Qt::AlignCenter);
    // The frame decides the size; the picture is already made to fit it.
    coverImageView_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    coverImageView_->setMinimumSize(1, 1);
    coverImageView_->setStyleSheet("background: white; border: 1px solid #9a9a9a;");
    layout->addWidget(coverImageView_);
    setWindowLevel(window_.get(), kWindowLevel);
}

QWidget* SXCoverImageWindowController::window() const {
    return window_.get();
}

bool SXCoverImageWindowController::isVisible() const {
    return window_->isVisible();
}

void SXCoverImageWindowController::openWindowWithImage(const QImage& image,
                                                       const Rect& windowFrame) {
    SXCoverImageWindowController& shared = sharedWindowController();
    QWidget* window = shared.window();
    if (windowFrame.isEmpty()) {
        // A window of no size cannot be mapped on X11; it would show nothing.
        qInfo("notes: the note's picture has no size; no preview is shown");
        // A preview still open for another note must not stay up.
        window->close();
        return;
    }
    // A null image clears the label, so the previous note's picture does not show again.
    shared.coverImageView_->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
    setWindowFrameInScreenSpace(window, windowFrame);
    window->show();
    window->raise();
}

void SXCoverImageWindowController::closeWindow() {
    // Closing only hides the widget, since WA_DeleteOnClose is not set. If nothing was opened yet,
    // this call makes the window, so a QApplication must exist.
    sharedWindowController().window()->close();
}

}  // namespace sx
