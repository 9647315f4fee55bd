// Every object kind as the board shows it: a layer host widget painting a
// white board with one object, selected and not. With SX_SHAPES_RENDER_DIR
// set, the pictures are also written there as PNG files to look at.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "app/canvas/Layers/SXArrowShapeLayer.h"
#include "app/canvas/Layers/SXCircleShapeLayer.h"
#include "app/canvas/Layers/SXDoubleArrowShapeLayer.h"
#include "app/canvas/Layers/SXImageInkShapeLayer.h"
#include "app/canvas/Layers/SXImageShapeLayer.h"
#include "app/canvas/Layers/SXLineShapeLayer.h"
#include "app/canvas/Layers/SXRectangleShapeLayer.h"
#include "platform/layers/LayerHostWidget.h"
#include "platform/layers/LayerTreePainter.h"
#include "tests/app/canvas/ShapeLayerTestSupport.h"

using namespace sx;
using namespace sx::test;
using Type = DrawingObjectType;

namespace {

constexpr int kViewWidth = 340;
constexpr int kViewHeight = 240;
const QColor kBlueInk("#1C6A9D");
const QColor kGlyph("#4A4A4A");  // the button images' normal glyph colour

bool near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string describe(const QColor& c) {
    return c.name(QColor::HexArgb).toStdString();
}

// A picture whose upper half is red and lower half blue, with a yellow sun
// top left, so that a picture drawn upside down or mirrored shows.
QImage picture(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.fillRect(0, 0, w, h / 2, QColor("#E74C3C"));
    p.fillRect(0, h / 2, w, h - h / 2, QColor("#00ADEF"));
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor("#F1C40F"));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(w * 0.2, h * 0.25), h * 0.15, h * 0.15);
    return image;
}

// Note strokes as a note leaves them: blue ink on a clear picture, a loop
// in the upper half and a wave in the lower half.
QImage noteStrokes(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kBlueInk, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawEllipse(QPointF(w * 0.3, h * 0.25), w * 0.12, h * 0.15);
    QPainterPath wave;
    wave.moveTo(w * 0.1, h * 0.75);
    wave.cubicTo(w * 0.3, h * 0.5, w * 0.5, h * 1.0, w * 0.9, h * 0.7);
    p.drawPath(wave);
    return image;
}

struct Kind {
    const char* name;
    Type type;
    Point first, second;
    // Content points that must show the object's own colours, both states.
    std::vector<std::pair<Point, QColor>> probes;
};

class ShapeRender : public BoardFixture {
protected:
    void SetUp() override {
        BoardFixture::SetUp();
        host.resize(kViewWidth, kViewHeight);
        board = std::make_shared<Layer>();
        board->setBackgroundColor(Qt::white);
        host.setRootLayer(board);
    }

    std::shared_ptr<SXCommonShapeLayer> make(const Kind& k) {
        const int w = int(std::abs(k.second.x - k.first.x));
        const int h = int(std::abs(k.second.y - k.first.y));
        switch (k.type) {
            case Type::Line:
                return SXLineShapeLayer::shapeLayerForDrawingModel(
                    model(k.type, k.first, k.second));
            case Type::Arrow:
                return SXArrowShapeLayer::shapeLayerForDrawingModel(
                    model(k.type, k.first, k.second));
            case Type::DoubleArrow:
                return SXDoubleArrowShapeLayer::shapeLayerForDrawingModel(
                    model(k.type, k.first, k.second));
            case Type::Rectangle:
                return SXRectangleShapeLayer::shapeLayerForDrawingModel(
                    model(k.type, k.first, k.second));
            case Type::Circle:
                return SXCircleShapeLayer::shapeLayerForDrawingModel(
                    model(k.type, k.first, k.second));
            case Type::NoteInk:
                return SXImageInkShapeLayer::shapeLayerForDrawingModel(
                    model(k.type, k.first, k.second, noteStrokes(w, h)));
            default:
                return SXImageShapeLayer::shapeLayerForDrawingModel(
                    model(k.type, k.first, k.second, picture(w, h)));
        }
    }

    // What the widget shows.
    QImage shot() { return host.grab().toImage().convertToFormat(QImage::Format_ARGB32); }

    QColor pixel(const QImage& view, Point contentPoint) {
        const QPointF v = viewPointFromRoot(contentPoint, view.height());
        return view.pixelColor(int(std::floor(v.x())), int(std::floor(v.y())));
    }

    void save(const QImage& view, const std::string& name) {
        const char* dir = std::getenv("SX_SHAPES_RENDER_DIR");
        if (!dir || !*dir) return;
        QDir().mkpath(dir);
        EXPECT_TRUE(
            view.save(QString::fromUtf8(dir) + "/" + QString::fromStdString(name) + ".png"));
    }

    LayerHostWidget host;
    LayerPtr board;
};

TEST_F(ShapeRender, EveryKindSelectedAndNot) {
    PreferenceController::setPenSize(3);
    PreferenceController::setPenColor(kBlue);
    const QColor red("#E74C3C"), sky("#00ADEF");
    const double s36 = std::sin(std::numbers::pi / 5), c36 = std::cos(std::numbers::pi / 5);
    const Kind kinds[] = {
        {"line", Type::Line, {60, 50}, {280, 170}, {{{115, 80}, kBlueInk}}},
        {"arrow",
         Type::Arrow,
         {60, 60},
         {280, 160},
         // the shaft and the middle of a head stroke (the shaft turns by atan(100/220))
         {{{170, 110}, kBlueInk},
          {{280 - 25 * std::cos(std::atan2(100, 220) - std::numbers::pi / 5),
            160 - 25 * std::sin(std::atan2(100, 220) - std::numbers::pi / 5)},
           kBlueInk}}},
        {"double-arrow",
         Type::DoubleArrow,
         {60, 120},
         {280, 120},
         {{{170, 120}, kBlueInk},
          {{60 + 25 * c36, 120 + 25 * s36}, kBlueInk},
          {{280 - 25 * c36, 120 - 25 * s36}, kBlueInk}}},
        {"rectangle",
         Type::Rectangle,
         {60, 50},
         {260, 170},
         {{{110, 50}, kBlueInk}, {{260, 140}, kBlueInk}, {{160, 110}, Qt::white}}},
        {"circle",
         Type::Circle,
         {60, 50},
         {260, 170},
         {{{160 + 100 * std::cos(0.8), 110 + 60 * std::sin(0.8)}, kBlueInk},
          {{160, 110}, Qt::white}}},
        {"picture",
         Type::Image,
         {60, 50},
         {260, 170},
         {{{200, 150}, red}, {{200, 70}, sky}, {{60 + 40, 170 - 30}, QColor("#F1C40F")}}},
        {"board-picture",
         Type::BoardImage,
         {60, 50},
         {260, 170},
         {{{200, 150}, red}, {{200, 70}, sky}}},
        {"note-ink",
         Type::NoteInk,
         {60, 30},
         {260, 150},
         // the loop's left and right sides in the upper half
         {{{60 + 200 * 0.18, 150 - 120 * 0.25}, kBlueInk}, {{160, 90}, Qt::white}}},
    };
    for (const Kind& k : kinds) {
        for (const bool selected : {true, false}) {
            const std::string name = std::string(k.name) + (selected ? "-selected" : "-unselected");
            SCOPED_TRACE(name);
            auto layer = make(k);
            board->addSublayer(layer);
            layer->redraw();
            layer->updateChildrenLayerFrame();
            if (selected) {
                layer->selected();
            } else {
                layer->unSelected();
            }
            const QImage view = shot();
            save(view, name);

            for (const auto& [at, color] : k.probes)
                EXPECT_TRUE(near(pixel(view, at), color, 40))
                    << toString(at) << " shows " << describe(pixel(view, at));

            // Handles centred on the outline, only while selected.
            for (const auto& h : layer->edgeShapeLayers()) {
                const QColor under = pixel(view, h->convertPointTo({8, 8}, board.get()));
                EXPECT_EQ(near(under, kHandleFill, 8), selected) << describe(under);
            }
            // The more button's middle dot above the top-right of boxed objects;
            // never on a board picture.
            if (k.type == Type::Rectangle || k.type == Type::Image || k.type == Type::BoardImage) {
                const Point moreAt = {k.second.x - 21, k.second.y + 21};
                const bool shown = selected && k.type != Type::BoardImage;
                EXPECT_EQ(near(pixel(view, moreAt), kGlyph, 30), shown)
                    << describe(pixel(view, moreAt));
            }
            if (k.type == Type::NoteInk) {
                auto ink = std::static_pointer_cast<SXImageInkShapeLayer>(layer);
                const Point swatch = centerInContent(*ink->penColorButtonLayer(), *board);
                const Point dot = centerInContent(*ink->penSizeButtonLayer(), *board);
                EXPECT_EQ(near(pixel(view, swatch), kBlueInk, 8), selected);
                EXPECT_EQ(near(pixel(view, dot), kBlueInk, 8), selected);
            }
            layer->removeFromSuperlayer();
        }
    }
}

TEST_F(ShapeRender, TurnedObjectsCarryTheirHandlesAndButtons) {
    PreferenceController::setBoardType(3);  // a blackboard: white rims on note ink
    board->setBackgroundColor(QColor("#1E2B26"));
    const Kind kinds[] = {
        {"rectangle-turned", Type::Rectangle, {90, 60}, {250, 160}, {}},
        {"note-ink-blackboard", Type::NoteInk, {60, 30}, {260, 150}, {}},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        auto layer = make(k);
        board->addSublayer(layer);
        layer->redraw();
        if (k.type == Type::Rectangle) layer->setAngle(0.35);
        layer->updateChildrenLayerFrame();
        layer->selected();
        const QImage view = shot();
        save(view, std::string(k.name) + "-selected");
        for (const auto& h : layer->edgeShapeLayers()) {
            const QColor under = pixel(view, h->convertPointTo({8, 8}, board.get()));
            EXPECT_TRUE(near(under, kHandleFill, 8)) << describe(under);
        }
        const Point moreAt = layer->pointToContentLayer(layer->moreButtonLayer()->position());
        EXPECT_TRUE(near(pixel(view, moreAt), kGlyph, 30)) << describe(pixel(view, moreAt));
        layer->removeFromSuperlayer();
    }
}

TEST_F(ShapeRender, ImageFromLayerRendersTheObjectInItsBounds) {
    auto layer = SXRectangleShapeLayer::shapeLayerForDrawingModel(
        model(Type::Rectangle, {60, 50}, {260, 170}));
    board->addSublayer(layer);
    layer->redraw();
    layer->unSelected();
    const QImage image = layer->imageFromLayer();
    ASSERT_EQ(image.size(), QSize(200, 120));
    // The bottom edge runs along the last row, the left edge down the first column.
    EXPECT_TRUE(near(image.pixelColor(100, 119), kBlueInk, 40))
        << describe(image.pixelColor(100, 119));
    EXPECT_TRUE(near(image.pixelColor(0, 60), kBlueInk, 40)) << describe(image.pixelColor(0, 60));
    EXPECT_EQ(image.pixelColor(100, 60).alpha(), 0);
}

}  // namespace
