#include "platform/layers/InkRasterizer.h"

#include <QImage>
#include <QPaintDevice>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace sx {
namespace {

// How far a straight piece may lie from its curve, in device pixels.
constexpr float kFlatness = 0.2f;
// Curves are cut into at most this many pieces, whatever their size.
constexpr int kMaxPieces = 256;
// Pixels measured for one stroke beyond which a stroke covering its box many
// times over is left to general path stroking.
constexpr double kMaxCoverageWork = 4e6;
// Device coordinates are kept well inside int's range.
constexpr float kCoordinateLimit = float(1 << 28);

struct Segment {
    float ax, ay, dx, dy, inverseLength2;
    float x0, y0, x1, y1;  // box, grown by the reach
};

// The touched columns of one row of the coverage.
struct Span {
    int from = INT32_MAX, to = INT32_MIN;
};

struct Scratch {
    std::vector<Segment> segments;
    std::vector<uint8_t> coverage;
    std::vector<Span> spans;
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
    Flattener(const QTransform& device, float reach, std::vector<Segment>& out)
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
        const double dd =
            std::sqrt(std::max(QPointF::dotProduct(d1, d1), QPointF::dotProduct(d2, d2)));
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
        auto limit = [](double v) {
            return float(std::clamp(v, double(-kCoordinateLimit), double(kCoordinateLimit)));
        };
        Segment s{};
        s.ax = limit(a.x());
        s.ay = limit(a.y());
        const float bx = limit(b.x()), by = limit(b.y());
        s.dx = bx - s.ax;
        s.dy = by - s.ay;
        const float length2 = s.dx * s.dx + s.dy * s.dy;
        s.inverseLength2 = length2 > 0 ? 1 / length2 : 0;
        s.x0 = std::min(s.ax, bx) - reach_;
        s.x1 = std::max(s.ax, bx) + reach_;
        s.y0 = std::min(s.ay, by) - reach_;
        s.y1 = std::max(s.ay, by) + reach_;
        out_.push_back(s);
    }

    QTransform device_;
    float reach_;
    std::vector<Segment>& out_;
    QPointF current_;
};

// Raises the coverage of the pixels within reach of one piece; `cov` holds
// the rows of `box`, whose touched columns `spans` widens.
void cover(const Segment& s, float radius, uint8_t* cov, Span* spans, const QRect& box) {
    const int cx0 = std::max(box.left(), int(std::floor(s.x0)));
    const int cx1 = std::min(box.right(), int(std::floor(s.x1)));
    const int cy0 = std::max(box.top(), int(std::floor(s.y0)));
    const int cy1 = std::min(box.bottom(), int(std::floor(s.y1)));
    if (cx0 > cx1 || cy0 > cy1) return;
    const float outer = radius + 0.5f, inner = radius - 0.5f;
    const float outer2 = outer * outer;
    const float inner2 = inner > 0 ? inner * inner : -1;
    const size_t width = size_t(box.width());
    for (int y = cy0; y <= cy1; ++y) {
        const float py = float(y) + 0.5f - s.ay;
        uint8_t* row = cov + size_t(y - box.top()) * width - box.left();
        int first = INT32_MAX, last = INT32_MIN;
        for (int x = cx0; x <= cx1; ++x) {
            const float px = float(x) + 0.5f - s.ax;
            const float t = std::clamp((px * s.dx + py * s.dy) * s.inverseLength2, 0.0f, 1.0f);
            const float ex = px - t * s.dx, ey = py - t * s.dy;
            const float d2 = ex * ex + ey * ey;
            if (d2 >= outer2) continue;
            const uint8_t a = d2 <= inner2 ? 255 : uint8_t((outer - std::sqrt(d2)) * 255.0f + 0.5f);
            if (a > row[x]) row[x] = a;
            first = std::min(first, x);
            last = x;
        }
        if (first <= last) {
            Span& span = spans[y - box.top()];
            span.from = std::min(span.from, first);
            span.to = std::max(span.to, last);
        }
    }
}

// x * a / 255 for the four channels, as Qt's raster blending rounds it.
inline uint32_t byteMul(uint32_t x, uint32_t a) {
    uint32_t t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = x + ((x >> 8) & 0xff00ff) + 0x800080;
    x &= 0xff00ff00;
    return x | t;
}

}  // namespace

bool strokeInk(QPainter& painter, const QPainterPath& centre, const QColor& color, double width) {
    const QTransform device = painter.deviceTransform();
    const double scale = uniformScale(device);
    if (!(scale > 0)) return false;
    if (centre.isEmpty() || color.alpha() == 0 || !(width > 0) || !std::isfinite(width))
        return true;
    const float radius = float(std::min(width * scale / 2, double(kCoordinateLimit)));
    const float reach = radius + 0.5f;

    Scratch& work = scratch();
    work.segments.clear();
    Flattener(device, reach, work.segments).run(centre);
    if (work.segments.empty()) return true;

    // What may be drawn: the device, the clip, the stroke's box.
    QPaintDevice* target = painter.device();
    QRect box(0, 0, target->width(), target->height());
    std::optional<QRegion> clip;
    bool clipOnPixels = true;
    if (painter.hasClipping()) {
        clip = device.map(painter.clipRegion());
        box &= clip->boundingRect();
        // A clip between pixel edges is left to the painter, which knows
        // which pixels it keeps.
        const QRectF exact = device.mapRect(painter.clipBoundingRect());
        for (const double edge : {exact.left(), exact.top(), exact.right(), exact.bottom()})
            clipOnPixels = clipOnPixels && std::abs(edge - std::round(edge)) < 1e-6;
    }
    float x0 = kCoordinateLimit, y0 = kCoordinateLimit, x1 = -kCoordinateLimit,
          y1 = -kCoordinateLimit;
    for (const Segment& s : work.segments) {
        x0 = std::min(x0, s.x0);
        y0 = std::min(y0, s.y0);
        x1 = std::max(x1, s.x1);
        y1 = std::max(y1, s.y1);
    }
    box &= QRect(QPoint(int(std::floor(x0)), int(std::floor(y0))),
                 QPoint(int(std::floor(x1)), int(std::floor(y1))));
    if (box.isEmpty()) return true;

    // Pieces each reaching over a large part of the stroke's box (a pen far
    // wider than handwriting) would be measured pixel by pixel many times
    // over; general path stroking does that in proportion to the outline.
    // Decided from the stroke alone, so that every repaint decides alike.
    double measured = 0;
    for (const Segment& s : work.segments) measured += double(s.x1 - s.x0) * double(s.y1 - s.y0);
    if (measured > kMaxCoverageWork && measured > 16.0 * (double(x1) - x0) * (double(y1) - y0)) {
        return false;
    }

    work.coverage.assign(size_t(box.width()) * size_t(box.height()), 0);
    work.spans.assign(size_t(box.height()), Span{});
    for (const Segment& s : work.segments)
        cover(s, radius, work.coverage.data(), work.spans.data(), box);

    const QRgb premultiplied = qPremultiply(color.rgba());
    const bool clearing = painter.compositionMode() == QPainter::CompositionMode_Clear;
    auto shade = [premultiplied](uint32_t a) { return byteMul(premultiplied, a); };

    // Straight into an image with a plain clip: only the touched pixels, as
    // Qt's raster engine would lay the gathered image down.
    QImage* image = target->devType() == QInternal::Image ? static_cast<QImage*>(target) : nullptr;
    const bool direct =
        image && image->format() == QImage::Format_ARGB32_Premultiplied && image->isDetached() &&
        painter.opacity() >= 1 && (!clip || clip->rectCount() == 1) &&
        (clearing || painter.compositionMode() == QPainter::CompositionMode_SourceOver);
    if (direct) {
        uchar* bits = image->bits();
        const qsizetype stride = image->bytesPerLine();
        for (int y = box.top(); y <= box.bottom(); ++y) {
            const Span& span = work.spans[size_t(y - box.top())];
            if (span.from > span.to) continue;
            const uint8_t* cov =
                work.coverage.data() + size_t(y - box.top()) * size_t(box.width()) - box.left();
            auto* row = reinterpret_cast<uint32_t*>(bits + y * stride);
            for (int x = span.from; x <= span.to; ++x) {
                const uint8_t a = cov[x];
                if (!a) continue;
                const uint32_t src = shade(a);
                if (clearing) {
                    row[x] = byteMul(row[x], qAlpha(~src));
                } else if (src >= 0xff000000) {
                    row[x] = src;
                } else if (src) {
                    row[x] = src + byteMul(row[x], qAlpha(~src));
                }
            }
        }
        return true;
    }

    // Anything else: the gathered image laid down by the painter.
    work.pixels.resize(work.coverage.size());
    for (size_t i = 0; i < work.coverage.size(); ++i) {
        const uint8_t a = work.coverage[i];
        work.pixels[i] = a ? shade(a) : 0;
    }
    const QImage gathered(reinterpret_cast<const uchar*>(work.pixels.data()), box.width(),
                          box.height(), qsizetype(box.width()) * 4,
                          QImage::Format_ARGB32_Premultiplied);
    painter.save();
    // Device pixels as the world, whatever lies below the world transform.
    painter.setWorldTransform((painter.worldTransform().inverted() * device).inverted());
    // The clearing mode clears by what the image holds, not the whole image.
    if (clearing) painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.drawImage(box.topLeft(), gathered);
    painter.restore();
    return true;
}

}  // namespace sx
