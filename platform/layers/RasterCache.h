#pragma once
// An image of something drawn in device pixels, kept to be copied instead
// of drawn again: a rasterized layer's subtree, or a layer's contents image
// at its on-screen size. Internal to the layer code.
//
// The image is rendered with the full device transform (rotation and scale
// included) onto the device's pixel grid, so copying from it gives exactly
// the pixels a direct render would, whatever part of the view is being
// repainted. Moving by whole device pixels keeps it; any other change of the
// transform renders it again.

#include "platform/layers/LayerBox.h"

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QTransform>

#include <functional>

namespace sx {

// Where a render pass draws.
struct RenderTarget {
    QPainter* painter = nullptr;
    QRect deviceClip;        // device pixels this pass may touch
    QTransform deviceWorld;  // the world transform under which user space is device pixels
};

class RasterCache {
public:
    // Draws the content (painter world: layer coordinates) limited to
    // `deviceClip` (image pixels) and to `cull` (layer coordinates).
    using Renderer =
        std::function<void(QPainter& painter, const QRect& deviceClip, const LayerBox& cull)>;

    // Makes the image fit content lying in `extent` drawn with device
    // transform `device`; starts over when the transform changed other than
    // by whole pixels or the extent outgrew the image. False when the image
    // would be too large to keep.
    bool prepare(const QTransform& device, const LayerBox& extent);
    // Marks an area (layer coordinates) for rendering again.
    void addDirty(const LayerBox& area);
    void invalidate();
    // Renders the dirty areas again. With `concurrent`, a large dirty area is
    // cut into bands of rows drawn side by side on up to maxThreads()
    // threads, each with a painter of its own on its rows of the image;
    // `render` must then be safe to call from any thread at once.
    void refresh(const Renderer& render, bool concurrent = false);
    // Whether refresh(render, true) would cut the work into bands now.
    bool refreshWouldUseBands() const;
    // How many threads a concurrent refresh may use (the machine's, at most
    // 8, by default); 1 keeps every refresh on the calling thread.
    static unsigned maxThreads();
    static void setMaxThreads(unsigned threads);
    // Draws over the image within `area` (layer coordinates), without
    // clearing it first. False when there is no image to draw on.
    bool paintOver(const Renderer& render, const LayerBox& area);
    // Copies the image for device transform `device` (the one given to
    // prepare, or one differing from it by whole pixels).
    void draw(const RenderTarget& target, const QTransform& device, double opacity,
              QPainter::CompositionMode mode) const;
    // The device pixels the image covers at that transform.
    QRect deviceRect(const QTransform& device) const;

private:
    QPoint originFor(const QTransform& device) const;

    void paintRect(QPainter& painter, const QRect& r, const Renderer& render) const;

    QImage image_;
    QTransform layerToImage_;
    bool valid_ = false;
    bool blank_ = false;  // nothing drawn into a fresh image yet: it is all clear
    QRegion dirty_;
};

// Rounds a box outward to whole pixels, one more pixel all round so that
// antialiased edges are always inside.
QRect deviceRectAround(const LayerBox& deviceBox);

// A premultiplied ARGB image, all clear, for the layer code's large images
// (kept renders, views); null when there is no memory for it.
QImage newClearImage(QSize size);

// Antialiasing, smooth image scaling and text antialiasing, as every layer
// render uses.
void setLayerRenderHints(QPainter& painter);

}  // namespace sx
