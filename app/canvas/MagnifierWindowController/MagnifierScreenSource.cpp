/*
 * Keeps a still picture and fresh grabs complementary by copying pixels both ways: uncovered fresh
 * pixels go into the still picture, and covered ones are filled from it. Both copies count in the
 * still picture's pixel grid, whose origin is the top-left corner of the frame given to begin. The
 * state lasts from begin to end.
 */
#include "app/canvas/MagnifierWindowController/MagnifierScreenSource.h"

#include <QPainter>

#include <cmath>

#include "platform/windows/OverlayWindow.h"

namespace sx {

MagnifierScreenSource::MagnifierScreenSource()
    : MagnifierScreenSource([](const Rect& area) { return grabDesktop(area); }) {}

MagnifierScreenSource::MagnifierScreenSource(Grab grab) : grab_(std::move(grab)) {}

bool MagnifierScreenSource::begin(const Rect& screenFrame) {
    // A failed grab also replaces an earlier picture, so nothing stale is served afterwards.
    still_ = grab_ ? grab_(screenFrame) : QImage();
    stillFrame_ = screenFrame;
    if (still_.isNull()) {
        qWarning(
            "magnifier: the screen could not be read before the lens showed; the lens "
            "may show itself");
        return false;
    }
    // QPainter cannot paint on every image format, and imageOfArea paints into this picture.
    if (still_.format() != QImage::Format_RGB32 && still_.format() != QImage::Format_ARGB32)
        still_ = still_.convertToFormat(QImage::Format_RGB32);
    // Copies between the pictures go pixel for pixel.
    stillRatio_ = still_.devicePixelRatio();
    still_.setDevicePixelRatio(1);
    return true;
}

void MagnifierScreenSource::end() {
    still_ = QImage();
    stillFrame_ = Rect();
}

// Rounds outward, so a partly touched pixel counts as inside, and flips y. With a still frame at
// (0, 0), 1000 high, and ratio 1.5, a 5 by 5 rectangle at (10, 20) gives columns 15 to 22 and rows
// 1462 to 1469. The result may lie outside the picture; callers clip it.
QRect MagnifierScreenSource::stillPixels(const Rect& r) const {
    const double ratio = stillRatio_;
    const double left = std::floor((r.minX() - stillFrame_.minX()) * ratio);
    const double top = std::floor((stillFrame_.maxY() - r.maxY()) * ratio);
    const double right = std::ceil((r.maxX() - stillFrame_.minX()) * ratio);
    const double bottom = std::ceil((stillFrame_.maxY() - r.minY()) * ratio);
    return QRect(QPoint(int(left), int(top)), QPoint(int(right) - 1, int(bottom) - 1));
}

QImage MagnifierScreenSource::imageOfArea(const Rect& area, const std::vector<Rect>& lensFrames) {
    QImage fresh = grab_ ? grab_(area) : QImage();
    if (fresh.isNull() || still_.isNull()) return fresh;
    if (fresh.format() != still_.format()) fresh = fresh.convertToFormat(still_.format());
    const double ratio = fresh.devicePixelRatio();
    fresh.setDevicePixelRatio(1);

    // Both pictures in the still picture's pixels: the area's pixel
    // rectangle there, and the lens frames within it.
    const QRect areaPixels(stillPixels(area).topLeft(), fresh.size());
    const QRect stillBounds = still_.rect();
    QRegion lens;
    for (const Rect& frame : lensFrames) lens += stillPixels(frame) & areaPixels;

    // Fresh pixels the lens did not cover bring the still picture up to date.
    const QRegion uncovered = QRegion(areaPixels & stillBounds) - lens;
    {
        // The braces end this painter before the still picture is drawn from below.
        QPainter toStill(&still_);
        toStill.setCompositionMode(QPainter::CompositionMode_Source);
        // With the area at (100, 50), a piece at (110, 60) is read from (10, 10) of the fresh
        // grab.
        for (const QRect& r : uncovered)
            toStill.drawImage(r.topLeft(), fresh, r.translated(-areaPixels.topLeft()));
    }
    // Where the lens was, the still picture stands in.
    const QRegion covered = lens & QRegion(stillBounds);
    if (!covered.isEmpty()) {
        QPainter fromStill(&fresh);
        fromStill.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& r : covered)
            fromStill.drawImage(r.topLeft() - areaPixels.topLeft(), still_, r);
    }
    // Restores the size in points that the caller expects of its grab.
    fresh.setDevicePixelRatio(ratio);
    return fresh;
}

}  // namespace sx
