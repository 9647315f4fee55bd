#include "platform/layers/LayerRenderer.h"

#include "platform/layers/Layer.h"

#include <QPainterPath>

#include <cmath>
#include <vector>

namespace sx {
namespace {

// How a whole group (an image of the layer's subtree) lands on what lies
// beneath: the group's alpha says how much of it is cleared.
QPainter::CompositionMode groupMode(CompositionMode m) {
    return m == CompositionMode::Normal ? QPainter::CompositionMode_SourceOver
                                        : QPainter::CompositionMode_DestinationOut;
}

// How a single layer's own drawing lands when it is drawn directly.
QPainter::CompositionMode directMode(CompositionMode m) {
    switch (m) {
        case CompositionMode::Clear:
            return QPainter::CompositionMode_Clear;
        case CompositionMode::DestinationOut:
            return QPainter::CompositionMode_DestinationOut;
        case CompositionMode::Normal:
            break;
    }
    return QPainter::CompositionMode_SourceOver;
}

// How an image of a layer's drawing lands where the layer is drawn
// directly: a layer in the clearing mode clears by what it drew.
QPainter::CompositionMode imageMode(const QPainter& p) {
    return p.compositionMode() == QPainter::CompositionMode_Clear
               ? QPainter::CompositionMode_DestinationOut
               : p.compositionMode();
}

// A frame meant to start at 90 may come out at 90.00000000000001; reached
// through another chain of offsets (a rasterized ancestor's image instead of
// the view) the same layer could land a hair on the other side of a pixel
// edge and be antialiased differently. Offsets on the device's axes are
// therefore put on a 1/65536 grid before drawing.
QTransform drawingTransform(const QTransform& t) {
    if (t.type() > QTransform::TxScale) return t;
    auto snap = [](double v) { return std::round(v * 65536.0) / 65536.0; };
    return QTransform(t.m11(), 0, 0, t.m22(), snap(t.dx()), snap(t.dy()));
}

QImage newTransparentImage(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

}  // namespace

RenderTarget LayerRenderer::targetFor(QPainter& painter) {
    RenderTarget t;
    t.painter = &painter;
    // What the painter adds below its world transform (view, pixel ratio,
    // widget offset in the backing store).
    const QTransform deviceMatrix = painter.worldTransform().inverted() * painter.deviceTransform();
    t.deviceWorld = deviceMatrix.inverted();
    const QPaintDevice* d = painter.device();
    const QRect full = deviceMatrix.mapRect(QRectF(0, 0, d->width(), d->height())).toAlignedRect();
    if (painter.hasClipping()) {
        t.deviceClip =
            painter.deviceTransform().mapRect(painter.clipBoundingRect()).toAlignedRect() & full;
    } else {
        t.deviceClip = full;
    }
    return t;
}

void LayerRenderer::renderLayer(Layer& layer, const RenderTarget& target, const LayerBox& cull) {
    if (layer.hidden_ || layer.opacity_ <= 0 || cull.isEmpty()) return;
    if (layer.raster_) return renderRasterized(layer, target, cull);
    const bool group = layer.mask_ || layer.opacity_ < 1 ||
                       (layer.mode_ != CompositionMode::Normal && !layer.sublayers_.empty());
    if (group) return renderGroup(layer, target, cull);
    if (layer.mode_ == CompositionMode::Normal) return renderContent(layer, target, cull);
    QPainter& p = *target.painter;
    p.setCompositionMode(directMode(layer.mode_));
    renderContent(layer, target, cull);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void LayerRenderer::renderSublayer(Layer& child, const RenderTarget& target, const LayerBox& cull) {
    QPainter& p = *target.painter;
    const QTransform saved = p.worldTransform();
    p.setWorldTransform(drawingTransform(child.toSuper() * saved));
    renderLayer(child, target, child.mapFromSuper(cull));
    p.setWorldTransform(saved);
}

void LayerRenderer::renderContent(Layer& layer, const RenderTarget& target, const LayerBox& cull,
                                  size_t sublayerEnd) {
    auto body = [&layer, sublayerEnd](const RenderTarget& t, const LayerBox& area) {
        QPainter& p = *t.painter;
        drawBackground(p, layer);
        drawContents(t, layer);
        if (layer.drawsInContext()) drawOwnDrawing(t, layer);
        const size_t n = std::min(sublayerEnd, layer.sublayers_.size());
        for (size_t i = 0; i < n; ++i) {
            if (layer.childBox(i).intersects(area)) renderSublayer(*layer.sublayers_[i], t, area);
        }
        drawBorder(p, layer);
    };
    if (layer.masksToBounds_) {
        clipToBounds(layer, target, cull, body);
    } else {
        body(target, cull);
    }
}

// A rectangle on the device's axes clips as whole pixels. Any other shape
// (turned, or with rounded corners) would make Qt antialias the clip and
// combine it with the clip of the repaint, and the result would depend on
// which part of the view is repainted; so the drawing goes to an image of its
// own, the outside is cut away by filling it, and the image is laid down.
void LayerRenderer::clipToBounds(Layer& layer, const RenderTarget& target, const LayerBox& cull,
                                 const Drawing& draw) {
    QPainter& p = *target.painter;
    const LayerBox bounds = layer.boundsBox();
    const LayerBox inner = cull.intersected(bounds);
    const double radius = layer.cornerRadius_;
    const QTransform device = p.deviceTransform();
    if (device.type() <= QTransform::TxScale && !(radius > 0)) {
        p.save();
        p.setClipRect(bounds.toQRectF(), Qt::IntersectClip);
        draw(target, inner);
        p.restore();
        return;
    }
    const QRect r = deviceRectAround(bounds.mapped(device)) & target.deviceClip;
    if (r.isEmpty()) return;
    QImage image = newTransparentImage(r.size());
    {
        QPainter gp(&image);
        setLayerRenderHints(gp);
        const QTransform imageDevice = device * QTransform::fromTranslate(-r.x(), -r.y());
        gp.setWorldTransform(imageDevice);
        draw(RenderTarget{&gp, QRect(QPoint(), r.size()), QTransform()}, inner);
        cutOutside(gp, image.rect(), bounds, radius);
    }
    composite(target, image, r.topLeft(), p.opacity(), imageMode(p));
}

// Clears what an image painter (world: layer coordinates) holds outside the
// bounds, by coverage, without any clip.
void LayerRenderer::cutOutside(QPainter& painter, const QRect& imageRect, const LayerBox& bounds,
                               double radius) {
    QPainterPath outside;
    outside.setFillRule(Qt::OddEvenFill);
    outside.addRect(LayerBox::of(QRectF(imageRect))
                        .mapped(painter.worldTransform().inverted())
                        .grown(1)
                        .toQRectF());
    if (radius > 0) {
        outside.addRoundedRect(bounds.toQRectF(), radius, radius);
    } else {
        outside.addRect(bounds.toQRectF());
    }
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.fillPath(outside, Qt::black);
    painter.restore();
}

// A layer's own drawing is kept like a backing store: an image at device
// size, drawn again only after setNeedsDisplay() or a change of bounds or
// transform. Besides saving the work, this keeps text clear of Qt placing
// glyphs differently near a device's edge.
void LayerRenderer::drawOwnDrawing(const RenderTarget& target, Layer& layer) {
    QPainter& p = *target.painter;
    if (!layer.clipsDrawingToBounds()) {
        p.save();
        layer.drawInContext(p);
        p.restore();
        return;
    }
    const LayerBox bounds = layer.boundsBox();
    if (!layer.drawingRaster_) layer.drawingRaster_ = std::make_unique<RasterCache>();
    RasterCache& raster = *layer.drawingRaster_;
    const QTransform device = p.deviceTransform();
    if (!raster.prepare(device, bounds)) {
        // Too large to keep: draw it directly.
        p.save();
        p.setClipRect(bounds.toQRectF(), Qt::IntersectClip);
        layer.drawInContext(p);
        p.restore();
        return;
    }
    raster.refresh([&layer, &bounds](QPainter& ip, const QRect& area, const LayerBox&) {
        ip.save();
        layer.drawInContext(ip);
        ip.restore();
        cutOutside(ip, area, bounds, 0);
    });
    raster.draw(target, device, p.opacity(), imageMode(p));
}

void LayerRenderer::renderGroup(Layer& layer, const RenderTarget& target, const LayerBox& cull) {
    const QTransform device = target.painter->deviceTransform();
    const QRect r = deviceRectAround(layer.subtreeExtent().mapped(device)) & target.deviceClip;
    if (r.isEmpty()) return;
    QImage image = newTransparentImage(r.size());
    {
        QPainter gp(&image);
        setLayerRenderHints(gp);
        gp.setWorldTransform(device * QTransform::fromTranslate(-r.x(), -r.y()));
        const RenderTarget group{&gp, QRect(QPoint(), r.size()), QTransform()};
        renderContent(layer, group, cull);
        if (layer.mask_) applyMask(layer, group, cull);
    }
    composite(target, image, r.topLeft(), layer.opacity_, groupMode(layer.mode_));
}

void LayerRenderer::renderRasterized(Layer& layer, const RenderTarget& target,
                                     const LayerBox& cull) {
    RasterCache& cache = *layer.raster_;
    const QTransform device = target.painter->deviceTransform();
    if (!cache.prepare(device, layer.subtreeExtent())) return renderGroup(layer, target, cull);
    const size_t liveFrom = layer.liveFrom();
    const bool concurrent =
        layer.drawsAsync_ && cache.refreshWouldUseBands() && readyForThreads(layer, liveFrom);
    cache.refresh(
        [&layer, liveFrom](QPainter& cp, const QRect& clip, const LayerBox& area) {
            renderContent(layer, RenderTarget{&cp, clip, QTransform()}, area, liveFrom);
        },
        concurrent);
    const bool hasLive = liveFrom < layer.sublayers_.size();
    if (!layer.mask_ &&
        (!hasLive || (layer.opacity_ >= 1 && layer.mode_ == CompositionMode::Normal))) {
        cache.draw(target, device, layer.opacity_, groupMode(layer.mode_));
        if (hasLive) renderLive(layer, target, cull);
        return;
    }
    const QRect r = deviceRectAround(layer.subtreeExtent().mapped(device)) & target.deviceClip;
    if (r.isEmpty()) return;
    QImage image = newTransparentImage(r.size());
    {
        QPainter gp(&image);
        setLayerRenderHints(gp);
        const QTransform groupDevice = device * QTransform::fromTranslate(-r.x(), -r.y());
        gp.setWorldTransform(groupDevice);
        const RenderTarget group{&gp, QRect(QPoint(), r.size()), QTransform()};
        cache.draw(group, groupDevice, 1, QPainter::CompositionMode_SourceOver);
        if (hasLive) renderLive(layer, group, cull);
        if (layer.mask_) applyMask(layer, group, cull);
    }
    composite(target, image, r.topLeft(), layer.opacity_, groupMode(layer.mode_));
}

bool LayerRenderer::paintIntoImage(Layer& layer, Layer& child, const LayerBox& area,
                                   const std::function<void(QPainter&)>& paint) {
    return layer.raster_->paintOver(
        [&layer, &child, &paint](QPainter& cp, const QRect& clip, const LayerBox& cull) {
            // As renderSublayer and renderLayer place and compose the child.
            auto draw = [&child, &paint](const RenderTarget& t, const LayerBox&) {
                QPainter& p = *t.painter;
                const QTransform saved = p.worldTransform();
                p.setWorldTransform(drawingTransform(child.toSuper() * saved));
                p.save();
                p.setCompositionMode(directMode(child.mode_));
                paint(p);
                p.restore();
                p.setWorldTransform(saved);
            };
            const RenderTarget target{&cp, clip, QTransform()};
            if (layer.masksToBounds_) {
                clipToBounds(layer, target, cull, draw);
            } else {
                draw(target, cull);
            }
        },
        area);
}

bool LayerRenderer::readyForThreads(const Layer& layer, size_t end) {
    auto drawsByReading = [](const Layer& l) {
        return l.contents_.isNull() && !l.mask_ &&
               !(l.drawsInContext() && l.clipsDrawingToBounds());
    };
    if (!drawsByReading(layer)) return false;
    layer.subtreeExtent();
    std::vector<const Layer*> pending;
    for (size_t i = 0; i < std::min(end, layer.sublayers_.size()); ++i)
        pending.push_back(layer.sublayers_[i].get());
    while (!pending.empty()) {
        const Layer& l = *pending.back();
        pending.pop_back();
        if (!drawsByReading(l) || l.raster_) return false;
        l.toSuper();
        l.subtreeExtent();
        for (const LayerPtr& child : l.sublayers_) pending.push_back(child.get());
    }
    return true;
}

bool LayerRenderer::drawIntoImage(Layer& layer, size_t index) {
    Layer& child = *layer.sublayers_[index];
    return layer.raster_->paintOver(
        [&layer, &child](QPainter& cp, const QRect& clip, const LayerBox& area) {
            auto draw = [&child](const RenderTarget& t, const LayerBox& a) {
                renderSublayer(child, t, a);
            };
            const RenderTarget target{&cp, clip, QTransform()};
            if (layer.masksToBounds_) {
                clipToBounds(layer, target, area, draw);
            } else {
                draw(target, area);
            }
        },
        layer.childBox(index));
}

// The live sublayers of a rasterized layer, over its image.
void LayerRenderer::renderLive(Layer& layer, const RenderTarget& target, const LayerBox& cull) {
    auto live = [&layer](const RenderTarget& t, const LayerBox& area) {
        for (size_t i = layer.liveFrom(); i < layer.sublayers_.size(); ++i) {
            if (layer.childBox(i).intersects(area)) renderSublayer(*layer.sublayers_[i], t, area);
        }
    };
    if (layer.masksToBounds_) {
        clipToBounds(layer, target, cull, live);
    } else {
        live(target, cull);
    }
}

void LayerRenderer::applyMask(Layer& layer, const RenderTarget& group, const LayerBox& cull) {
    QPainter& gp = *group.painter;
    QImage alpha = newTransparentImage(group.deviceClip.size());
    {
        QPainter mp(&alpha);
        setLayerRenderHints(mp);
        mp.setWorldTransform(gp.worldTransform());
        const RenderTarget maskTarget{&mp, group.deviceClip, QTransform()};
        if (layer.maskExtent().intersects(cull)) renderSublayer(*layer.mask_, maskTarget, cull);
    }
    gp.save();
    gp.resetTransform();
    gp.setClipping(false);
    gp.setOpacity(1);
    gp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    gp.drawImage(QPoint(0, 0), alpha);
    gp.restore();
}

void LayerRenderer::composite(const RenderTarget& target, const QImage& image, QPoint devicePos,
                              double opacity, QPainter::CompositionMode mode) {
    QPainter& p = *target.painter;
    p.save();
    p.setWorldTransform(target.deviceWorld);
    p.setOpacity(opacity);
    p.setCompositionMode(mode);
    p.drawImage(devicePos, image);
    p.restore();
}

void LayerRenderer::drawBackground(QPainter& p, const Layer& layer) {
    if (layer.background_.alpha() == 0) return;
    const QRectF r = layer.boundsBox().toQRectF();
    // Filled as a path: Qt's rectangle fill clips its edges against the clip
    // rectangle, which would make a partial repaint differ from a full one.
    QPainterPath path;
    if (layer.cornerRadius_ > 0) {
        path.addRoundedRect(r, layer.cornerRadius_, layer.cornerRadius_);
    } else {
        path.addRect(r);
    }
    p.fillPath(path, layer.background_);
}

namespace {

// Images are stored top row first; in y-up space that row belongs at the
// top edge, so draw through a local flip.
void drawImageUpright(QPainter& p, const QImage& image, const LayerBox& box) {
    p.save();
    p.translate(0, box.y0 + box.y1);
    p.scale(1, -1);
    p.drawImage(box.toQRectF(), image);
    p.restore();
}

bool nearlyInteger(double v) {
    return std::abs(v - std::round(v)) < 1e-6;
}

}  // namespace

// Qt samples a scaled or turned image stepping along each span from where
// the span starts, so its pixels would depend on the part of the view being
// repainted. The image is therefore drawn once at its device size and
// transform and copied from there; an image already at device size is
// copied as it is.
void LayerRenderer::drawContents(const RenderTarget& target, Layer& layer) {
    const QImage& image = layer.contents_;
    if (image.isNull()) return;
    QPainter& p = *target.painter;
    const QTransform device = p.deviceTransform();
    const LayerBox b = layer.boundsBox();
    if (device.type() <= QTransform::TxScale && device.m11() > 0 && device.m22() < 0) {
        const QPointF topLeft = device.map(QPointF(b.x0, b.y1));
        if (std::abs((b.x1 - b.x0) * device.m11() - image.width()) < 1e-6 &&
            std::abs((b.y1 - b.y0) * -device.m22() - image.height()) < 1e-6 &&
            nearlyInteger(topLeft.x()) && nearlyInteger(topLeft.y())) {
            p.save();
            p.setCompositionMode(imageMode(p));
            p.setWorldTransform(target.deviceWorld);
            p.drawImage(QRect(topLeft.toPoint(), image.size()), image);
            p.restore();
            return;
        }
    }
    if (!layer.contentsRaster_) layer.contentsRaster_ = std::make_unique<RasterCache>();
    RasterCache& raster = *layer.contentsRaster_;
    if (!raster.prepare(device, b)) return drawImageUpright(p, image, b);
    raster.refresh(
        [&](QPainter& ip, const QRect&, const LayerBox&) { drawImageUpright(ip, image, b); });
    raster.draw(target, device, p.opacity(), imageMode(p));
}

void LayerRenderer::drawBorder(QPainter& p, const Layer& layer) {
    const double w = layer.borderWidth_;
    if (!(w > 0) || layer.borderColor_.alpha() == 0) return;
    const QRectF r = layer.boundsBox().toQRectF();
    const double radius = layer.cornerRadius_;
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    if (radius > 0) {
        path.addRoundedRect(r, radius, radius);
    } else {
        path.addRect(r);
    }
    const QRectF inner = r.adjusted(w, w, -w, -w);
    if (inner.width() > 0 && inner.height() > 0) {
        const double innerRadius = std::max(0.0, radius - w);
        if (innerRadius > 0) {
            path.addRoundedRect(inner, innerRadius, innerRadius);
        } else {
            path.addRect(inner);
        }
    }
    p.fillPath(path, layer.borderColor_);
}

}  // namespace sx
