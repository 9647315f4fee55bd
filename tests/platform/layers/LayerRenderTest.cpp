/*
 * Paints small layer trees into images and reads pixels back, so that orientation, masking, group
 * opacity, erasing strokes, clipping and the host widget are judged by colour. The usual path is
 * to build a white root, add layers, call renderView and sample the result. Two coordinate systems
 * meet here: pixelAtRoot takes root points with y growing up, while pixelColor takes image rows
 * counted from the top. An image is a snapshot, so a later change to the tree needs a new render.
 * Fonts and widgets need a running QApplication.
 */
#include "platform/layers/Layer.h"
#include "platform/layers/LayerHostWidget.h"
#include "platform/layers/ShapeLayer.h"
#include "platform/layers/TextLayer.h"

#include "tests/platform/layers/LayerTestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>

#include <cstdlib>
#include <numbers>

namespace sx {
namespace {

using test::colorLayer;
using test::near;
using test::pixelAtRoot;
using test::renderView;

// Red, blue and white are opaque with channels of 0 or 255, so they survive a premultiplied image
// unchanged and can be compared exactly. Blended results go through near instead.
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kWhite(255, 255, 255);
const QColor kClear(0, 0, 0, 0);

// The white backing tells "nothing drawn here" apart from the transparent image behind the root.
// The ink helpers depend on it too, since a transparent pixel reads as black, with lightness 0.
LayerPtr whiteRoot(double w, double h) {
    auto root = std::make_shared<Layer>();
    root->setFrame(Rect(0, 0, w, h));
    root->setBackgroundColor(kWhite);
    return root;
}

// Top row red, bottom row blue.
QImage twoRowImage() {
    QImage image(2, 2, QImage::Format_ARGB32_Premultiplied);
    image.setPixelColor(0, 0, kRed);
    image.setPixelColor(1, 0, kRed);
    image.setPixelColor(0, 1, kBlue);
    image.setPixelColor(1, 1, kBlue);
    return image;
}

// Ink extent per row of the dark pixels inside a view rectangle.
struct InkRows {
    int first = -1, last = -1;
    // Measures from the first dark pixel to the last, gaps included: dark pixels at columns 102
    // and 110 alone give 9. A row without ink gives 0.
    int widthAt(const QImage& view, const QRect& area, int row) const {
        int x0 = -1, x1 = -1;
        for (int x = area.left(); x <= area.right(); ++x) {
            if (view.pixelColor(x, row).lightness() < 128) {
                if (x0 < 0) x0 = x;
                x1 = x;
            }
        }
        return x0 < 0 ? 0 : x1 - x0 + 1;
    }
};

// Both rows stay -1 when the area has no dark pixel, so check first before using it as a row
// number.
InkRows inkRows(const QImage& view, const QRect& area) {
    InkRows r;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (view.pixelColor(x, y).lightness() < 128) {
                if (r.first < 0) r.first = y;
                r.last = y;
                break;
            }
        }
    }
    return r;
}

TEST(LayerRenderTest, YGrowsUpFromTheBottomLeft) {
    auto root = whiteRoot(100, 80);
    // In a view 80 high the square covers rows 70..79 and columns 0..9. The samples at column 10
    // and row 69 are the first pixels beyond it.
    root->addSublayer(colorLayer(Rect(0, 0, 10, 10), kRed));
    const QImage view = renderView(*root, QSize(100, 80));
    EXPECT_EQ(view.pixelColor(2, 77), kRed);  // bottom-left of the view
    EXPECT_EQ(view.pixelColor(2, 2), kWhite);
    EXPECT_EQ(view.pixelColor(10, 77), kWhite);
    EXPECT_EQ(view.pixelColor(2, 69), kWhite);
    EXPECT_EQ(pixelAtRoot(view, 5, 5), kRed);
}

TEST(LayerRenderTest, ContentsAndTextAreRightSideUp) {
    auto root = whiteRoot(200, 200);
    auto picture = std::make_shared<Layer>();
    picture->setFrame(Rect(20, 20, 40, 40));
    picture->setContents(twoRowImage());
    root->addSublayer(picture);

    auto text = std::make_shared<TextLayer>();
    text->setFrame(Rect(100, 100, 90, 90));
    text->setString("T");
    QFont font("DejaVu Sans");
    font.setPixelSize(70);
    text->setFont(font);
    text->setForegroundColor(Qt::black);
    root->addSublayer(text);

    const QImage view = renderView(*root, QSize(200, 200));
    // The picture spans y 20..60 in root, so y 55 is in its upper half, where row 0 of the image
    // belongs. Drawing it without undoing the y flip would swap the two colours.
    EXPECT_EQ(pixelAtRoot(view, 40, 55), kRed);  // upper half of the picture
    EXPECT_EQ(pixelAtRoot(view, 40, 25), kBlue);

    // The T's bar is at the top and its stem below, against the top edge.
    const QRect area(100, 10, 90, 90);  // the text layer in view coordinates
    const InkRows rows = inkRows(view, area);
    // Stops the test when no ink was found, as the widths below would be read from meaningless
    // rows.
    ASSERT_GE(rows.first, 0);
    EXPECT_LT(rows.first, area.top() + 25);
    // One row in from each end avoids the faint, antialiased edge rows. Upside down, the narrow
    // stem would come first and the comparison would fail.
    EXPECT_GT(rows.widthAt(view, area, rows.first + 1),
              3 * rows.widthAt(view, area, rows.last - 1));

    // The same holds in an image made from the layer.
    const QImage image = root->imageFromLayer(1);
    // The image's rows count from the top, so the root height of 55 is looked up at row 145.
    EXPECT_EQ(image.pixelColor(40, 200 - 55), kRed);
    EXPECT_EQ(image.pixelColor(40, 200 - 25), kBlue);
}

TEST(LayerRenderTest, WrappedTextTakesMoreLines) {
    auto measure = [](bool wrapped) {
        auto root = whiteRoot(120, 200);
        auto text = std::make_shared<TextLayer>();
        text->setFrame(Rect(0, 0, 120, 200));
        text->setString("wide words wrap here");
        QFont font("DejaVu Sans");
        font.setPixelSize(20);
        text->setFont(font);
        text->setForegroundColor(Qt::black);
        text->setWrapped(wrapped);
        root->addSublayer(text);
        const InkRows rows = inkRows(renderView(*root, QSize(120, 200)), QRect(0, 0, 120, 200));
        return rows.last - rows.first;
    };
    // Compares ink heights, so one line of 18 rows asks for more than 27 when wrapped. If nothing
    // were drawn, both heights would be 0 and the test would still fail, as 0 is not greater than
    // 0.
    EXPECT_GT(measure(true), measure(false) * 3 / 2);
}

TEST(LayerRenderTest, MaskOpacityAndHiddenShapeWhatShows) {
    auto root = whiteRoot(200, 100);

    // Masked by a layer covering its left half.
    auto masked = colorLayer(Rect(10, 10, 40, 40), kRed);
    // The mask's frame is in the masked layer's coordinates, so it covers x 10..30 in root. Its
    // blue does not show: it decides where the layer appears, not in which colour.
    masked->setMask(colorLayer(Rect(0, 0, 20, 40), kBlue));
    root->addSublayer(masked);

    // Half-transparent as one group: where the children overlap only the
    // upper one shows through.
    auto faded = std::make_shared<Layer>();
    faded->setFrame(Rect(60, 10, 60, 40));
    faded->setOpacity(0.5);
    faded->addSublayer(colorLayer(Rect(0, 0, 40, 40), kRed));
    faded->addSublayer(colorLayer(Rect(20, 0, 40, 40), kBlue));
    root->addSublayer(faded);

    auto hiddenParent = std::make_shared<Layer>();
    hiddenParent->setFrame(Rect(140, 10, 40, 40));
    hiddenParent->addSublayer(colorLayer(Rect(0, 0, 40, 40), kRed));
    hiddenParent->setHidden(true);
    root->addSublayer(hiddenParent);

    const QImage view = renderView(*root, QSize(200, 100));
    EXPECT_EQ(pixelAtRoot(view, 20, 30), kRed);
    EXPECT_EQ(pixelAtRoot(view, 40, 30), kWhite);
    EXPECT_TRUE(near(pixelAtRoot(view, 70, 30), QColor(255, 127, 127)))
        << pixelAtRoot(view, 70, 30).name().toStdString();
    // In the overlap blue hides red before the group is faded, so half blue over white gives (127,
    // 127, 255). Fading each child by itself would let red through and give about (127, 63, 191).
    EXPECT_TRUE(near(pixelAtRoot(view, 90, 30), QColor(127, 127, 255)))
        << pixelAtRoot(view, 90, 30).name().toStdString();
    EXPECT_EQ(pixelAtRoot(view, 160, 30), kWhite);

    // Undoing both settings must bring the pixels back, which shows that neither altered the
    // layers beneath for good.
    hiddenParent->setHidden(false);
    masked->setMask(nullptr);
    const QImage after = renderView(*root, QSize(200, 100));
    EXPECT_EQ(pixelAtRoot(after, 160, 30), kRed);
    EXPECT_EQ(pixelAtRoot(after, 40, 30), kRed);
}

TEST(LayerRenderTest, ClearingStrokePunchesOnlyItsRasterizedAncestor) {
    auto root = whiteRoot(100, 100);
    auto sheet = colorLayer(Rect(0, 0, 100, 100), kBlue);
    // Gives the sheet a raster of its own for the stroke to erase from. The result is then laid
    // over root, whose white appears in the gap.
    sheet->setShouldRasterize(true);
    root->addSublayer(sheet);

    // DestinationOut keeps the destination times one minus the source's alpha. With an opaque
    // black stroke that leaves nothing, so both modes must give the same picture.
    for (CompositionMode mode : {CompositionMode::Clear, CompositionMode::DestinationOut}) {
        auto eraser = std::make_shared<ShapeLayer>();
        eraser->setFrame(Rect(0, 0, 100, 100));
        BezierPath line;
        line.moveTo({10, 50});
        line.lineTo({90, 50});
        eraser->setPath(line);
        eraser->setFillColor(Qt::transparent);
        eraser->setStrokeColor(Qt::black);
        eraser->setLineWidth(10);
        eraser->setCompositionMode(mode);
        sheet->addSublayer(eraser);

        const QImage view = renderView(*root, QSize(100, 100));
        EXPECT_EQ(pixelAtRoot(view, 50, 50), kWhite) << int(mode);  // the root shows through
        // The stroke of width 10 covers y 45..55, so this point is above it, and the next one is 5
        // to the left of where the line starts.
        EXPECT_EQ(pixelAtRoot(view, 50, 60), kBlue);
        EXPECT_EQ(pixelAtRoot(view, 5, 50), kBlue);
        // Without this the first eraser's gap would still be there in the second pass and would
        // hide a mode that does nothing.
        eraser->removeFromSuperlayer();
    }
}

TEST(LayerRenderTest, ShapeFillsThenStrokesItsPathBeyondItsBounds) {
    auto root = whiteRoot(100, 100);
    auto shape = std::make_shared<ShapeLayer>();
    shape->setFrame(Rect(10, 10, 10, 10));
    BezierPath box;
    box.moveTo({0, 0});
    box.lineTo({60, 0});
    box.lineTo({60, 60});
    box.lineTo({0, 60});
    box.closePath();
    shape->setPath(box);
    shape->setFillColor(kBlue);
    shape->setStrokeColor(kRed);
    // The path's right edge is at x 10 + 60 = 70 in root, and the stroke is centred on it,
    // covering 67..73. That makes 70 red and 74 white, although the layer's own bounds end at 20.
    shape->setLineWidth(6);
    root->addSublayer(shape);

    const QImage view = renderView(*root, QSize(100, 100));
    EXPECT_EQ(pixelAtRoot(view, 40, 40), kBlue);
    EXPECT_EQ(pixelAtRoot(view, 70, 40), kRed);  // on the right edge, outside the bounds
    EXPECT_EQ(pixelAtRoot(view, 74, 40), kWhite);
}

TEST(LayerRenderTest, MasksToBoundsClipsAndTheBorderLiesOnTop) {
    auto root = whiteRoot(100, 100);
    auto box = std::make_shared<Layer>();
    box->setFrame(Rect(20, 20, 40, 40));
    box->setMasksToBounds(true);
    box->setBorderWidth(4);
    box->setBorderColor(kBlue);
    // In root the child spans x 10..90 and y 10..40, while the box spans 20..60 both ways. It
    // therefore sticks out on the left, runs under the border and leaves the box's upper part
    // empty.
    box->addSublayer(colorLayer(Rect(-10, -10, 80, 30), kRed));
    root->addSublayer(box);

    const QImage view = renderView(*root, QSize(100, 100));
    EXPECT_EQ(pixelAtRoot(view, 15, 25), kWhite);  // child clipped outside the box
    EXPECT_EQ(pixelAtRoot(view, 30, 30), kRed);
    EXPECT_EQ(pixelAtRoot(view, 21, 30), kBlue);  // border over the child
    EXPECT_EQ(pixelAtRoot(view, 40, 50), kWhite);
}

TEST(LayerRenderTest, ImageFromLayerHasTheBoundsAsPointSize) {
    auto layer = colorLayer(Rect(0, 0, 30, 20), kRed);
    // The shifted origin checks that the image starts at the bounds' corner rather than at (0, 0).
    // At scale 2 the child fills columns 0..19 and rows 20..39, so column 30 is already past it.
    layer->setBounds(Rect(5, 5, 30, 20));
    layer->addSublayer(colorLayer(Rect(5, 5, 10, 10), kBlue));  // the bounds' bottom-left corner
    const QImage image = layer->imageFromLayer(2);
    EXPECT_EQ(image.size(), QSize(60, 40));
    EXPECT_EQ(image.devicePixelRatio(), 2);
    EXPECT_EQ(image.deviceIndependentSize(), QSizeF(30, 20));
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(image.pixelColor(2, 38), kBlue);
    EXPECT_EQ(image.pixelColor(30, 38), kRed);
    // A new layer has empty bounds, and a null image is the answer to that.
    EXPECT_TRUE(Layer().imageFromLayer(1).isNull());
}

TEST(LayerRenderTest, HostWidgetFlipsOnceAndMapsPointerPositions) {
    LayerHostWidget widget;
    // The size has to be set first, because setRootLayer fits the root to the widget as it is at
    // that moment.
    widget.resize(120, 90);
    auto root = std::make_shared<Layer>();
    root->setBackgroundColor(kWhite);
    widget.setRootLayer(root);
    EXPECT_EQ(root->frame(), Rect(0, 0, 120, 90));
    root->addSublayer(colorLayer(Rect(0, 0, 10, 10), kRed));

    const QImage shot = widget.grab().toImage();
    EXPECT_EQ(shot.pixelColor(3, 87), kRed);
    EXPECT_EQ(shot.pixelColor(3, 3), kWhite);

    const QPointF at(10, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // The widget is 90 high, so y 5 from the top is 90 - 5 = 85 in root coordinates.
    EXPECT_EQ(widget.pointFromEvent(press), (Point{10, 85}));

    widget.resize(200, 100);
    // Qt holds back the resize event of a widget that is not shown, so it is delivered by hand
    // here.
    QResizeEvent resize(QSize(200, 100), QSize(120, 90));
    QApplication::sendEvent(&widget, &resize);
    EXPECT_EQ(root->frame(), Rect(0, 0, 200, 100));

    // Damage in root coordinates becomes a repaint of the flipped view rectangle.
    struct Recorder : LayerHostWidget {
        QRegion painted;
        void paintEvent(QPaintEvent* e) override {
            // Collects the regions first and then lets the real painting run, so the widget
            // behaves as usual.
            painted += e->region();
            LayerHostWidget::paintEvent(e);
        }
    } shown;
    shown.resize(120, 90);
    auto shownRoot = std::make_shared<Layer>();
    shown.setRootLayer(shownRoot);
    auto patch = colorLayer(Rect(10, 60, 20, 10), kRed);  // view y 20..30
    shownRoot->addSublayer(patch);
    shown.show();
    // Lets the first, full paint happen before the record is emptied. Otherwise it would be
    // counted as damage from the colour change.
    QApplication::processEvents();
    shown.painted = QRegion();
    patch->setBackgroundColor(kBlue);
    QApplication::processEvents();
    EXPECT_TRUE(shown.painted.contains(QRect(10, 20, 20, 10)));
    // Allows 2 pixels of spread on each side of the patch, so 10 - 2 = 8 and 20 + 4 = 24.
    // Repainting the whole widget would fail here.
    EXPECT_TRUE(QRect(8, 18, 24, 14).contains(shown.painted.boundingRect()))
        << shown.painted.boundingRect().x() << "," << shown.painted.boundingRect().y() << " "
        << shown.painted.boundingRect().width() << "x" << shown.painted.boundingRect().height();
    // Comes after the region checks because grab paints the widget again and would add to the
    // record.
    EXPECT_EQ(shown.grab().toImage().pixelColor(15, 25), kBlue);

    // The root lets go of a widget that goes away.
    {
        LayerHostWidget other;
        other.setRootLayer(root);
        EXPECT_EQ(root->host(), &other);
    }
    // The second widget took over as host, and its end clears the link rather than handing the
    // root back to the first.
    EXPECT_EQ(root->host(), nullptr);
}

}  // namespace
}  // namespace sx
