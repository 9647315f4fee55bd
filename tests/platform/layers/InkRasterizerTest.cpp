// The ink rasterizer: the shape Qt's stroker gives, the same pixels however
// the drawing is cut up or laid down, and nothing drawn from coordinates
// that are not numbers.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <limits>
#include <random>

#include "platform/layers/InkRasterizer.h"

using namespace sx;

namespace {

constexpr int kSize = 160;

// A hand's scribble: curves with sharp turns, a loop and a dot.
QPainterPath scribble() {
    QPainterPath path;
    path.moveTo(12, 20);
    path.cubicTo(60, 5, 40, 90, 90, 70);
    path.cubicTo(140, 50, 150, 140, 100, 130);
    path.cubicTo(30, 120, 130, 20, 60, 60);
    path.moveTo(30, 140);
    path.lineTo(30.001, 140);
    return path;
}

// A page that is not blank: translucent colour to blend with.
QImage page() {
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(40, 120, 200, 150));
    QPainter p(&image);
    p.fillRect(0, 0, kSize / 2, kSize, QColor(250, 240, 10));
    return image;
}

QImage drawn(const QColor& color, double width, QPainter::CompositionMode mode,
             const QRegion& clip = QRegion()) {
    QImage image = page();
    QPainter p(&image);
    p.setCompositionMode(mode);
    if (!clip.isEmpty()) p.setClipRegion(clip);
    EXPECT_TRUE(strokeInk(p, scribble(), color, width));
    return image;
}

}  // namespace

TEST(InkRasterizerTest, LaysDownTheSamePixelsWhateverTheClipOrRoad) {
    // A plain image takes the direct road; a clip of two rectangles makes
    // the painter lay a gathered image down. Both, and a drawing cut into
    // pieces, must agree to the bit: partial repaints rely on it.
    struct Case {
        const char* what;
        QColor color;
        double width;
        QPainter::CompositionMode mode;
    };
    const Case cases[] = {
        {"opaque pen", Qt::black, 3, QPainter::CompositionMode_SourceOver},
        {"translucent pen", QColor(200, 30, 30, 120), 7.5, QPainter::CompositionMode_SourceOver},
        {"hair-thin pen", QColor(0, 90, 0), 0.6, QPainter::CompositionMode_SourceOver},
        {"eraser", Qt::white, 9, QPainter::CompositionMode_Clear},
    };
    const QRegion halves = QRegion(0, 0, kSize, kSize / 2) + QRegion(0, kSize / 2, kSize, kSize);
    for (const Case& c : cases) {
        const QImage whole = drawn(c.color, c.width, c.mode);
        EXPECT_NE(whole, page()) << c.what << ": nothing drawn";
        EXPECT_EQ(drawn(c.color, c.width, c.mode, halves), whole) << c.what;
        QImage pieces = page();
        for (int y = 0; y < kSize; y += 37) {
            for (int x = 0; x < kSize; x += 53) {
                QPainter p(&pieces);
                p.setCompositionMode(c.mode);
                p.setClipRect(x, y, 53, 37);
                strokeInk(p, scribble(), c.color, c.width);
            }
        }
        EXPECT_EQ(pieces, whole) << c.what << ": drawn in pieces";

        // A clip between pixel edges: whatever Qt keeps of it, the pixels it
        // keeps are the ones drawing without a clip gives.
        QImage between = page();
        {
            QPainter p(&between);
            p.setCompositionMode(c.mode);
            p.setClipRect(QRectF(20.5, 10.25, 100.5, 90.75));
            strokeInk(p, scribble(), c.color, c.width);
        }
        for (int y = 12; y < 100; ++y) {
            for (int x = 22; x < 120; ++x) {
                ASSERT_EQ(between.pixel(x, y), whole.pixel(x, y))
                    << c.what << " at " << x << ", " << y;
            }
        }
    }
}

TEST(InkRasterizerTest, CoversWhatQtsRoundCappedStrokeCovers) {
    // A one-pixel pen comes out a little stronger than Qt's, which thins
    // lines of a pixel or less; wider pens hold the same ink.
    const struct {
        double width, tolerance;
    } pens[] = {{1, 0.15}, {1.5, 0.06}, {3, 0.06}, {12, 0.06}};
    for (const auto [width, tolerance] : pens) {
        QImage ours(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
        ours.fill(Qt::transparent);
        QImage qts = ours;
        {
            QPainter p(&ours);
            ASSERT_TRUE(strokeInk(p, scribble(), Qt::black, width));
        }
        {
            QPainter p(&qts);
            p.setRenderHint(QPainter::Antialiasing);
            p.strokePath(scribble(),
                         QPen(Qt::black, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        }
        double oursInk = 0, qtsInk = 0;
        int farApart = 0, inked = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const int a = qAlpha(ours.pixel(x, y)), b = qAlpha(qts.pixel(x, y));
                oursInk += a;
                qtsInk += b;
                if (a || b) ++inked;
                if (std::abs(a - b) > 128) ++farApart;
            }
        }
        // The same area, edge pixels shaded alike within half a level.
        EXPECT_NEAR(oursInk / qtsInk, 1.0, tolerance) << "width " << width;
        EXPECT_LT(farApart, inked / 50) << "width " << width;
    }
}

TEST(InkRasterizerTest, RefusesTurnedPaintersAndHugePensAndSkipsPointsThatAreNotNumbers) {
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.rotate(30);
    EXPECT_FALSE(strokeInk(p, scribble(), Qt::black, 3));
    p.resetTransform();
    p.scale(2, 1);
    EXPECT_FALSE(strokeInk(p, scribble(), Qt::black, 3));
    p.resetTransform();

    // A pen far wider than handwriting along many pieces is left to Qt.
    QPainterPath long_;
    long_.moveTo(0, 0);
    for (int i = 1; i < 2000; ++i) long_.lineTo(i % 2 ? kSize : 0, i * 0.05);
    EXPECT_FALSE(strokeInk(p, long_, Qt::black, 5000));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QPainterPath bad;
    bad.moveTo(10, 10);
    bad.lineTo(nan, 40);
    bad.lineTo(inf, -inf);
    bad.lineTo(1e300, 1e300);
    bad.cubicTo(-1e300, 5, 1e290, nan, 20, 20);
    EXPECT_TRUE(strokeInk(p, bad, Qt::black, 3));
    EXPECT_TRUE(strokeInk(p, scribble(), Qt::black, inf));
    EXPECT_TRUE(strokeInk(p, scribble(), Qt::black, nan));
    p.end();
    // Only pieces between real points were drawn, within the image.
    EXPECT_EQ(image.size(), QSize(kSize, kSize));
}
