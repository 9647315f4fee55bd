#include "platform/layers/InkRasterizer.h"

#include <QImage>
#include <QPaintDevice>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace sx {
namespace {

// How far a straight piece may lie from its curve, in device pixels.
constexpr double kFlatness = 0.1;
// Curves are cut into at most this many pieces, whatever their size.
constexpr int kMaxPieces = 256;
// The stroke's box is covered in stripes of this many rows, so that the
// scratch image stays small whatever the stroke's size.
constexpr int kStripeRows = 64;
// Device coordinates are kept well inside int's range.
constexpr double kCoordinateLimit = 1 << 28;

struct Segment {
    double ax, ay, bx, by;
    double x0, y0, x1, y1;  // box, grown by the reach
};

struct Scratch {
    std::vector<Segment> segments;
    std::vector<uint8_t> coverage;
    std::vector<uint32_t> pixels;
};

Scratch& scratch() {
    static thread_local Scratch s;
    return s;
}

// The scale of a transform that keeps the axes and scales both alike; 0 for
// any other.
double uniformScale(const QTransform& t) {
    if (t.type() > QTransform::TxScale) return 0;
    const double sx = std::abs(t.m11()), sy = std::abs(t.m22());
    if (!(sx > 0) || std::abs(sx - sy) > 1e-9 * sx) return 0;
    return sx;
}

// The path cut into straight pieces in device coordinates.
class Flattener {
public:
    Flattener(const QTransform& device, double reach, std::vector<Segment>& out)
        : device_(device), reach_(reach), out_(out) {}

    void run(const QPainterPath& path) {
        const int n = path.elementCount();
        for (int i = 0; i < n; ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            const QPointF p = device_.map(QPointF(e.x, e.y));
            switch (e.type) {
                case QPainterPath::MoveToElement:
                    current_ = p;
                    break;
                case QPainterPath::LineToElement:
                    add(current_, p);
                    current_ = p;
                    break;
                case QPainterPath::CurveToElement:
                    if (i + 2 < n) {
                        const QPointF c2 = device_.map(QPointF(path.elementAt(i + 1)));
                        const QPointF end = device_.map(QPointF(path.elementAt(i + 2)));
                        cubic(current_, p, c2, end);
                        current_ = end;
                        i += 2;
                    }
                    break;
                case QPainterPath::CurveToDataElement:
                    break;
            }
        }
    }

private:
    void cubic(QPointF p0, QPointF p1, QPointF p2, QPointF p3) {
        // A cubic lies within 3/4 of its largest second difference, divided
        // by the square of the number of pieces, of their chords.
        const QPointF d1 = p0 - 2 * p1 + p2, d2 = p1 - 2 * p2 + p3;
        const double dd = std::max(std::hypot(d1.x(), d1.y()), std::hypot(d2.x(), d2.y()));
        const double wanted = std::ceil(std::sqrt(0.75 * dd / kFlatness));
        const int pieces = std::isfinite(wanted) ? std::clamp(int(wanted), 1, kMaxPieces) : 1;
        QPointF from = p0;
        for (int k = 1; k <= pieces; ++k) {
            const double t = double(k) / pieces, u = 1 - t;
            const QPointF to = k == pieces ? p3
                                           : u * u * u * p0 + 3 * u * u * t * p1 +
                                                 3 * u * t * t * p2 + t * t * t * p3;
            add(from, to);
            from = to;
        }
    }

    void add(QPointF a, QPointF b) {
        if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) ||
            !std::isfinite(b.y())) {
            return;
        }
        auto limit = [](double v) { return std::clamp(v, -kCoordinateLimit, kCoordinateLimit); };
        Segment s{limit(a.x()), limit(a.y()), limit(b.x()), limit(b.y()), 0, 0, 0, 0};
        s.x0 = std::min(s.ax, s.bx) - reach_;
        s.x1 = std::max(s.ax, s.bx) + reach_;
        s.y0 = std::min(s.ay, s.by) - reach_;
        s.y1 = std::max(s.ay, s.by) + reach_;
        out_.push_back(s);
    }

    QTransform device_;
    double reach_;
    std::vector<Segment>& out_;
    QPointF current_;
};

// Raises the coverage of the pixels within reach of one piece; `cov` holds
// the rows [top, top + rows) of the columns [left, left + width).
void cover(const Segment& s, double radius, uint8_t* cov, int left, int top, int width, int rows) {
    const int cx0 = std::max(left, int(std::floor(s.x0)));
    const int cx1 = std::min(left + width - 1, int(std::floor(s.x1)));
    const int cy0 = std::max(top, int(std::floor(s.y0)));
    const int cy1 = std::min(top + rows - 1, int(std::floor(s.y1)));
    if (cx0 > cx1 || cy0 > cy1) return;
    const double dx = s.bx - s.ax, dy = s.by - s.ay;
    const double length2 = dx * dx + dy * dy;
    const double outer = radius + 0.5, inner = radius - 0.5;
    const double outer2 = outer * outer;
    const double inner2 = inner > 0 ? inner * inner : -1;
    for (int y = cy0; y <= cy1; ++y) {
        const double py = y + 0.5 - s.ay;
        uint8_t* row = cov + size_t(y - top) * size_t(width) - left;
        for (int x = cx0; x <= cx1; ++x) {
            if (row[x] == 255) continue;
            const double px = x + 0.5 - s.ax;
            double t = length2 > 0 ? (px * dx + py * dy) / length2 : 0;
            t = std::clamp(t, 0.0, 1.0);
            const double ex = px - t * dx, ey = py - t * dy;
            const double d2 = ex * ex + ey * ey;
            if (d2 >= outer2) continue;
            uint8_t a = 255;
            if (d2 > inner2) a = uint8_t(std::lround((outer - std::sqrt(d2)) * 255));
            row[x] = std::max(row[x], a);
        }
    }
}

}  // namespace

bool strokeInk(QPainter& painter, const QPainterPath& centre, const QColor& color, double width) {
    const QTransform device = painter.deviceTransform();
    const double scale = uniformScale(device);
    if (!(scale > 0)) return false;
    if (centre.isEmpty() || color.alpha() == 0 || !(width > 0) || !std::isfinite(width))
        return true;
    const double radius = std::min(width * scale / 2, kCoordinateLimit);
    const double reach = radius + 1;

    Scratch& work = scratch();
    work.segments.clear();
    Flattener(device, reach, work.segments).run(centre);
    if (work.segments.empty()) return true;

    // What may be drawn: the device, the clip, the stroke's box.
    const QPaintDevice* target = painter.device();
    QRectF area(0, 0, target->width(), target->height());
    if (painter.hasClipping()) area &= device.mapRect(painter.clipBoundingRect());
    double x0 = kCoordinateLimit, y0 = kCoordinateLimit, x1 = -kCoordinateLimit,
           y1 = -kCoordinateLimit;
    for (const Segment& s : work.segments) {
        x0 = std::min(x0, s.x0);
        y0 = std::min(y0, s.y0);
        x1 = std::max(x1, s.x1);
        y1 = std::max(y1, s.y1);
    }
    area &= QRectF(QPointF(x0, y0), QPointF(x1, y1));
    const QRect box = area.toAlignedRect();
    if (box.isEmpty()) return true;

    const QRgb premultiplied = qPremultiply(color.rgba());
    const uint32_t channels[4] = {uint32_t(qAlpha(premultiplied)), uint32_t(qRed(premultiplied)),
                                  uint32_t(qGreen(premultiplied)), uint32_t(qBlue(premultiplied))};
    auto shade = [&channels](uint32_t a) {
        auto part = [a](uint32_t c) { return (c * a + 127) / 255; };
        return (part(channels[0]) << 24) | (part(channels[1]) << 16) | (part(channels[2]) << 8) |
               part(channels[3]);
    };

    painter.save();
    // Device pixels as the world, whatever lies below the world transform.
    painter.setWorldTransform((painter.worldTransform().inverted() * device).inverted());
    // The clearing mode clears by what the image holds, not the whole image.
    if (painter.compositionMode() == QPainter::CompositionMode_Clear)
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    const int columns = box.width();
    for (int top = box.top(); top <= box.bottom(); top += kStripeRows) {
        const int rows = std::min(kStripeRows, box.bottom() + 1 - top);
        work.coverage.assign(size_t(columns) * size_t(rows), 0);
        bool any = false;
        for (const Segment& s : work.segments) {
            if (s.y1 < top || s.y0 >= top + rows || s.x1 < box.left() || s.x0 > box.right() + 1)
                continue;
            cover(s, radius, work.coverage.data(), box.left(), top, columns, rows);
            any = true;
        }
        if (!any) continue;
        work.pixels.resize(work.coverage.size());
        for (size_t i = 0; i < work.coverage.size(); ++i) {
            const uint8_t a = work.coverage[i];
            work.pixels[i] = a ? shade(a) : 0;
        }
        const QImage stripe(reinterpret_cast<const uchar*>(work.pixels.data()), columns, rows,
                            qsizetype(columns) * 4, QImage::Format_ARGB32_Premultiplied);
        painter.drawImage(QPoint(box.left(), top), stripe);
    }
    painter.restore();
    return true;
}

}  // namespace sx
