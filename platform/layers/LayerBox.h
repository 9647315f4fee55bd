#pragma once
// A plain min/max box for the layer tree's bookkeeping (extents, damage,
// culling): cheaper to test and combine than Rect, and empty when inverted.
// Internal to the layer code.

#include "platform/Geometry.h"

#include <QRectF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <limits>

namespace sx {

struct LayerBox {
    double x0 = std::numeric_limits<double>::infinity();
    double y0 = std::numeric_limits<double>::infinity();
    double x1 = -std::numeric_limits<double>::infinity();
    double y1 = -std::numeric_limits<double>::infinity();

    static LayerBox of(const Rect& r) {
        if (r.isNull()) return {};
        return {r.minX(), r.minY(), r.maxX(), r.maxY()};
    }
    static LayerBox of(const QRectF& r) { return {r.left(), r.top(), r.right(), r.bottom()}; }

    // A zero-area box still counts: a point or a line has a place.
    bool isEmpty() const { return !(x0 <= x1 && y0 <= y1); }
    Rect toRect() const { return isEmpty() ? Rect::null() : Rect(x0, y0, x1 - x0, y1 - y0); }
    QRectF toQRectF() const { return isEmpty() ? QRectF() : QRectF(x0, y0, x1 - x0, y1 - y0); }

    // Touching counts as meeting, so culling never drops an edge.
    bool intersects(const LayerBox& o) const {
        return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1;
    }
    bool contains(const LayerBox& o) const {
        return o.isEmpty() || (x0 <= o.x0 && o.x1 <= x1 && y0 <= o.y0 && o.y1 <= y1);
    }
    void unite(const LayerBox& o) {
        x0 = std::min(x0, o.x0);
        y0 = std::min(y0, o.y0);
        x1 = std::max(x1, o.x1);
        y1 = std::max(y1, o.y1);
    }
    void intersect(const LayerBox& o) {
        x0 = std::max(x0, o.x0);
        y0 = std::max(y0, o.y0);
        x1 = std::min(x1, o.x1);
        y1 = std::min(y1, o.y1);
        if (isEmpty()) *this = LayerBox{};
    }
    LayerBox united(const LayerBox& o) const {
        LayerBox b = *this;
        b.unite(o);
        return b;
    }
    LayerBox intersected(const LayerBox& o) const {
        LayerBox b = *this;
        b.intersect(o);
        return b;
    }
    LayerBox grown(double d) const {
        if (isEmpty()) return *this;
        return {x0 - d, y0 - d, x1 + d, y1 + d};
    }
    LayerBox offset(double dx, double dy) const {
        if (isEmpty()) return *this;
        return {x0 + dx, y0 + dy, x1 + dx, y1 + dy};
    }
    // The box around the transformed corners.
    LayerBox mapped(const QTransform& t) const {
        if (isEmpty()) return *this;
        if (t.type() <= QTransform::TxTranslate) return offset(t.dx(), t.dy());
        LayerBox out;
        const double xs[2] = {x0, x1};
        const double ys[2] = {y0, y1};
        for (double x : xs) {
            for (double y : ys) {
                double tx, ty;
                t.map(x, y, &tx, &ty);
                out.x0 = std::min(out.x0, tx);
                out.y0 = std::min(out.y0, ty);
                out.x1 = std::max(out.x1, tx);
                out.y1 = std::max(out.y1, ty);
            }
        }
        return out;
    }
};

}  // namespace sx
