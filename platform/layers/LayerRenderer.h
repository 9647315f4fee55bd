#pragma once
// Draws a layer tree with QPainter. Internal to the layer code: callers use
// Layer::renderInContext, Layer::imageFromLayer or paintLayerTree.
//
// Order within a layer: background, contents, drawInContext, sublayers,
// border. Sublayers whose cached box misses the area being drawn are skipped
// without being visited. A layer with opacity below 1, a mask, or a
// composition mode over sublayers is drawn as one group through an image the
// size of the damaged part it covers; so is the clipped part of a layer that
// masks to rounded or turned bounds. A rasterized layer draws from its kept
// image, then its live sublayers over it.
//
// Every step gives the same pixels whatever part of the view is being
// repainted: Qt paths whose results depend on the clip (rectangle and line
// fast paths, scaled image sampling, antialiased clip paths, glyphs near a
// device edge) are avoided, and offsets are put on a fine grid. Group images
// are cut to the repainted area, so a curve inside one is flattened at a
// different place in the image, which can very rarely move an edge pixel by
// one level.

#include "platform/layers/LayerBox.h"
#include "platform/layers/RasterCache.h"

#include <cstdint>
#include <functional>

namespace sx {

class Layer;

class LayerRenderer {
public:
    // A target for a painter as it stands: its clip (or the whole device)
    // bounds the pass.
    static RenderTarget targetFor(QPainter& painter);
    // The painter's world transform maps the layer's coordinates; `cull` is
    // the area to draw, in the same coordinates.
    static void renderLayer(Layer& layer, const RenderTarget& target, const LayerBox& cull);
    // Draws sublayer `index` of a rasterized layer over its kept image, where
    // it lies on top of everything in it. False when there is no image yet.
    static bool drawIntoImage(Layer& layer, size_t index);
    // Draws `paint` (the painter set up as for `child`'s drawInContext) into
    // the kept image of its rasterized superlayer `layer` within `area`
    // (layer's coordinates). False when there is no image yet.
    static bool paintIntoImage(Layer& layer, Layer& child, const LayerBox& area,
                               const std::function<void(QPainter&)>& paint);

private:
    using Drawing = std::function<void(const RenderTarget& target, const LayerBox& cull)>;

    static void renderSublayer(Layer& child, const RenderTarget& target, const LayerBox& cull);
    // Sublayers from `sublayerEnd` up are left out.
    static void renderContent(Layer& layer, const RenderTarget& target, const LayerBox& cull,
                              size_t sublayerEnd = SIZE_MAX);
    static void renderLive(Layer& layer, const RenderTarget& target, const LayerBox& cull);
    static void clipToBounds(Layer& layer, const RenderTarget& target, const LayerBox& cull,
                             const Drawing& draw);
    static void cutOutside(QPainter& painter, const QRect& imageRect, const LayerBox& bounds,
                           double radius);
    static void drawOwnDrawing(const RenderTarget& target, Layer& layer);
    static void renderGroup(Layer& layer, const RenderTarget& target, const LayerBox& cull);
    static void renderRasterized(Layer& layer, const RenderTarget& target, const LayerBox& cull);
    // Whether the first `end` sublayers of `layer` (and the layer itself)
    // can be drawn on several threads at once; readies the boxes and
    // transforms they cache, so that drawing them only reads.
    static bool readyForThreads(const Layer& layer, size_t end);
    static void applyMask(Layer& layer, const RenderTarget& group, const LayerBox& cull);
    static void composite(const RenderTarget& target, const QImage& image, QPoint devicePos,
                          double opacity, QPainter::CompositionMode mode);
    static void drawBackground(QPainter& p, const Layer& layer);
    static void drawContents(const RenderTarget& target, Layer& layer);
    static void drawBorder(QPainter& p, const Layer& layer);
};

}  // namespace sx
