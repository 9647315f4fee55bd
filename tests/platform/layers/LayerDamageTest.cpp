/*
 * Edits layer trees and checks the damage rectangles that reach the root's host, first against
 * areas worked out by hand and then by their effect. RecordingHost gathers the rectangles in root
 * coordinates, and a test clears them before the edit it wants to measure, since building a tree
 * reports damage too. The later tests keep one view image up to date by repainting just the
 * reported region and require it to equal a render from scratch. RandomScene does this with seeded
 * random edits, so damage that is too small, or a stale image in a rasterized layer, shows up as a
 * differing pixel.
 */
#include "platform/layers/Layer.h"
#include "platform/layers/ShapeLayer.h"
#include "platform/layers/TextLayer.h"

#include "tests/platform/layers/LayerTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <numbers>
#include <random>

namespace sx {
namespace {

using test::colorLayer;
using test::RecordingHost;

// Compares edges instead of origin and size, so a mismatch names the side that is off. A failed
// ASSERT leaves just this function, and the calling test carries on.
void expectRectNear(const Rect& a, const Rect& b, double tol = 1e-9) {
    ASSERT_FALSE(a.isNull()) << "no damage, expected " << toString(b);
    EXPECT_NEAR(a.minX(), b.minX(), tol) << toString(a) << " vs " << toString(b);
    EXPECT_NEAR(a.minY(), b.minY(), tol) << toString(a) << " vs " << toString(b);
    EXPECT_NEAR(a.maxX(), b.maxX(), tol) << toString(a) << " vs " << toString(b);
    EXPECT_NEAR(a.maxY(), b.maxY(), tol) << toString(a) << " vs " << toString(b);
}

// A hosted root with one 20 x 20 red layer at (10, 10) inside a container
// at `containerFrame`.
struct DamageFixture {
    RecordingHost host;
    LayerPtr root = std::make_shared<Layer>();
    LayerPtr container = std::make_shared<Layer>();
    LayerPtr layer = colorLayer(Rect(10, 10, 20, 20), Qt::red);
    // The host is attached before the tree is built, so adding the layers may already report
    // damage. The clear at the end must stay last for a test to start from an empty list.
    explicit DamageFixture(const Rect& containerFrame = Rect(0, 0, 200, 200)) {
        root->setFrame(Rect(0, 0, 200, 200));
        root->setHost(&host);
        container->setFrame(containerFrame);
        root->addSublayer(container);
        container->addSublayer(layer);
        host.rects.clear();
    }
};

TEST(LayerDamageTest, AChangeReportsTheOldAndNewArea) {
    struct Case {
        const char* name;
        std::function<void(Layer&)> change;
        Rect expected;  // in the container
    };
    // Expected areas are the union of the layer's frame before and after the change. The layer
    // sits at 10 to 30 with its position at the centre, (20, 20), so doubling its width, by bounds
    // or by scale, spreads it over x from 0 to 40. Changes of look alone give the old frame, and a
    // new sublayer gives just its own area, moved by the layer's origin to (40, 10).
    const Case cases[] = {
        {"position",
         [](Layer& l) {
             // The centre moves to (60, 60), so the frame becomes 50 to 70, and its union with 10
             // to 30 is 10 to 70.
             l.setPosition({60, 60});
         },
         Rect(10, 10, 60, 60)},
        {"bounds", [](Layer& l) { l.setBounds(Rect(0, 0, 40, 20)); }, Rect(0, 10, 40, 20)},
        {"frame", [](Layer& l) { l.setFrame(Rect(100, 0, 5, 5)); }, Rect(10, 0, 95, 30)},
        {"anchor",
         [](Layer& l) {
             // The position stays at (20, 20) but now marks the corner, so the frame shifts to 20
             // to 40.
             l.setAnchorPoint({0, 0});
         },
         Rect(10, 10, 30, 30)},
        {"transform", [](Layer& l) { l.updateScaleX(2, 1); }, Rect(0, 10, 40, 20)},
        {"hidden", [](Layer& l) { l.setHidden(true); }, Rect(10, 10, 20, 20)},
        {"opacity", [](Layer& l) { l.setOpacity(0.5); }, Rect(10, 10, 20, 20)},
        {"background", [](Layer& l) { l.setBackgroundColor(Qt::blue); }, Rect(10, 10, 20, 20)},
        {"border", [](Layer& l) { l.setBorderWidth(2); }, Rect(10, 10, 20, 20)},
        {"contents", [](Layer& l) { l.setContents(QImage(4, 4, QImage::Format_ARGB32)); },
         Rect(10, 10, 20, 20)},
        {"removal", [](Layer& l) { l.removeFromSuperlayer(); }, Rect(10, 10, 20, 20)},
        {"mask", [](Layer& l) { l.setMask(colorLayer(Rect(0, 0, 5, 5), Qt::black)); },
         Rect(10, 10, 20, 20)},
        {"sublayer", [](Layer& l) { l.addSublayer(colorLayer(Rect(30, 0, 10, 10), Qt::blue)); },
         Rect(40, 10, 10, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second container has an origin other than zero, so damage left in container
        // coordinates would fail. It is also smaller than some results, which must still come
        // through whole because the container does not clip. Each round takes a new fixture, as
        // the change alters the layer.
        for (const Rect& containerFrame : {Rect(0, 0, 200, 200), Rect(50, 30, 100, 100)}) {
            DamageFixture f(containerFrame);
            c.change(*f.layer);
            expectRectNear(f.host.united(),
                           c.expected.offsetBy(containerFrame.minX(), containerFrame.minY()));
        }
    }
}

TEST(LayerDamageTest, UnchangedValuesAndHiddenSubtreesReportNothing) {
    DamageFixture f;
    // Each of these setters is given the value the layer already has.
    f.layer->setPosition(f.layer->position());
    f.layer->setBackgroundColor(Qt::red);
    f.layer->setOpacity(1);
    EXPECT_TRUE(f.host.rects.empty());

    f.container->setHidden(true);
    // Hiding the container is a change of its own, so its report is dropped before the edits made
    // while it is hidden.
    f.host.rects.clear();
    f.layer->setPosition({150, 150});
    f.layer->setBackgroundColor(Qt::green);
    EXPECT_TRUE(f.host.rects.empty());

    // Showing it again reports where its content now is.
    f.container->setHidden(false);
    // The layer moved while hidden and now covers 140 to 160. The expected area is the container's
    // whole frame together with that new place.
    expectRectNear(f.host.united(), Rect(0, 0, 200, 200).united(Rect(140, 140, 20, 20)));
}

TEST(LayerDamageTest, DamageIsClippedAndTransformedOnTheWayUp) {
    DamageFixture f(Rect(50, 50, 40, 40));
    f.container->setMasksToBounds(true);
    f.host.rects.clear();
    f.layer->setPosition({35, 35});  // frame 25..45, partly outside the 40 x 40 clip
    // The old frame 10 to 30 and the new one 25 to 45 unite to 10 to 45. The clip cuts this to 10
    // to 40, and the container's origin of 50 moves it to 60 to 90.
    expectRectNear(f.host.united(), Rect(60, 60, 30, 30));

    // Quarter turn of the container about its centre (70, 70).
    f.container->setTransform(QTransform().rotateRadians(std::numbers::pi / 2));
    f.host.rects.clear();
    f.layer->setBackgroundColor(Qt::blue);  // container (25..40, 25..40) after the clip
    // Unturned, the clipped part would lie at 75 to 90 on both axes, which is 5 to 20 from the
    // centre at 70. The quarter turn sends (x, y) to (-y, x), giving x from 50 to 65 and y from 75
    // to 90.
    expectRectNear(f.host.united(), Rect(50, 75, 15, 15), 1e-9);
}

TEST(LayerDamageTest, AppendingToAStrokeReportsOnlyTheSegment) {
    for (bool rasterizedParent : {false, true}) {
        SCOPED_TRACE(rasterizedParent);
        DamageFixture f(Rect(5, 7, 190, 190));
        f.container->setShouldRasterize(rasterizedParent);
        auto stroke = std::make_shared<ShapeLayer>();
        stroke->setFrame(Rect(0, 0, 190, 190));
        stroke->setFillColor(Qt::transparent);
        stroke->setStrokeColor(Qt::black);
        stroke->setLineWidth(4);
        stroke->setLineCap(LineCapStyle::Round);
        stroke->setLineJoin(LineJoinStyle::Round);
        BezierPath long_;
        long_.moveTo({0, 0});
        // A zigzag 150 units high, so damage covering the whole path is easy to tell from that of
        // one short segment.
        for (int i = 1; i <= 100; ++i) long_.lineTo({double(i), double(i % 2 ? 150 : 0)});
        stroke->setPath(long_);
        f.container->addSublayer(stroke);
        // Paint once so a rasterized container has its image.
        test::renderView(*f.root, QSize(200, 200));
        f.host.rects.clear();

        BezierPath segment;
        segment.moveTo({50, 50});
        segment.curveTo({60, 50}, {52, 55}, {58, 55});
        stroke->appendPath(segment);
        // The segment's control points span 50 to 60 by 50 to 55, and half the line width, 2, is
        // added on each side. The report is allowed to follow the control points: the curve itself
        // rises only to 53.75. The last step is the container's origin, (5, 7).
        const Rect expected = Rect(50 - 2, 50 - 2, 10 + 4, 5 + 4).offsetBy(5, 7);
        expectRectNear(f.host.united(), expected);
        EXPECT_EQ(stroke->path().elementCount(), 101u + 2u);

        // With a visible fill the whole path may change.
        stroke->setFillColor(Qt::red);
        f.host.rects.clear();
        stroke->appendPath(segment);
        // The same segment alone would be 9 units high, so this height can come only from the
        // zigzag.
        EXPECT_GT(f.host.united().height(), 150);
    }
}

TEST(LayerDamageTest, LiveInkStaysOverTheImageUntilPenUpAndMatchesAFreshRender) {
    RecordingHost host;
    auto root = std::make_shared<Layer>();
    root->setFrame(Rect(0, 0, 120, 90));
    root->setBackgroundColor(Qt::white);  // beneath the ink, so rounding would show
    root->setHost(&host);
    auto ink = std::make_shared<Layer>();
    ink->setFrame(Rect(0, 0, 120, 90));
    ink->setShouldRasterize(true);
    root->addSublayer(ink);
    auto stroke = [](QColor color) {
        auto s = std::make_shared<ShapeLayer>();
        s->setFrame(Rect(0, 0, 120, 90));
        s->setFillColor(Qt::transparent);
        s->setStrokeColor(color);
        s->setLineWidth(3);
        s->setLineCap(LineCapStyle::Round);
        s->setLineJoin(LineJoinStyle::Round);
        return s;
    };
    // Crossing translucent strokes make the ink layer's image sensitive to order and to anything
    // painted twice.
    for (int i = 0; i < 6; ++i) {
        auto s = stroke(QColor(40 * i, 0, 200, 160));
        BezierPath p;
        p.moveTo({5.0 + 15 * i, 5});
        p.curveTo({110 - 10.0 * i, 85}, {30, 80}, {90, 10});
        s->setPath(p);
        ink->addSublayer(s);
    }
    // Switching rasterization off and on drops the layer's image, so this render draws every
    // stroke again. The toggles may report damage of their own, which is cleared so that the next
    // repaint does not use it.
    auto fresh = [&] {
        ink->setShouldRasterize(false);
        ink->setShouldRasterize(true);
        QImage image = test::renderView(*root, QSize(120, 90));
        host.rects.clear();
        return image;
    };
    QImage view = fresh();
    // Patches the lasting view within the reported region alone. Whatever the damage misses keeps
    // its old pixels and fails the next comparison.
    auto repaint = [&] {
        QRegion region;
        for (const Rect& r : host.rects) region += viewRectFromRoot(r, 90);
        host.rects.clear();
        test::repaintView(view, *root, region);
    };

    auto live = stroke(QColor(200, 30, 30, 200));
    // Set before the layer joins the tree, so the stroke is live from its first segment.
    live->setLive(true);
    ink->addSublayer(live);
    Point last{10, 40};
    for (int i = 1; i <= 12; ++i) {
        const Point next{10.0 + 8 * i, 40 + (i % 3) * 6.0};
        BezierPath segment;
        segment.moveTo(last);
        segment.curveTo(next, {last.x + 3, last.y + 4}, {next.x - 3, next.y - 2});
        live->appendPath(segment);
        last = next;
        // Each append must give a single small rectangle. A segment is 8 units wide and the 3-unit
        // line adds 1.5 on each side, which makes 11, well under the limit.
        ASSERT_EQ(host.rects.size(), 1u);
        EXPECT_LT(host.rects[0].width(), 16);
        repaint();
    }
    // The comparison comes after twelve partial repaints, so small errors left by any of them
    // would have added up in the view.
    QImage expected = fresh();
    EXPECT_EQ(view, expected);

    live->setLive(false);  // pen up: the stroke joins the ink layer's image
    repaint();
    expected = fresh();
    EXPECT_EQ(view, expected);

    // A live layer under a finished one is kept in the image.
    auto second = stroke(Qt::black);
    second->setLive(true);
    ink->addSublayer(second);
    // This layer has no path and draws nothing. It matters only by its place above the live one,
    // which is then no longer on top when the dash is appended.
    ink->addSublayer(stroke(Qt::green));
    BezierPath dash;
    dash.moveTo({20, 70});
    dash.lineTo({100, 70});
    second->appendPath(dash);
    repaint();
    expected = fresh();
    EXPECT_EQ(view, expected);
}

// ---------------------------------------------------------------------------
// Rasterized caches under random edits: the view kept up to date by
// repainting only the reported damage must equal a render from scratch.

struct RandomScene {
    // Every random choice draws on this one generator, so a failing seed gives the same scene and
    // the same edits again. Adding or reordering a draw changes all that follows it.
    std::mt19937 rng;
    RecordingHost host;
    LayerPtr root = std::make_shared<Layer>();
    LayerPtr sheet = std::make_shared<Layer>();  // rasterized
    LayerPtr nested;                             // rasterized, inside the sheet
    std::vector<LayerPtr> all;                   // every layer below the sheet, masks too
    std::vector<std::shared_ptr<ShapeLayer>> strokes;
    // Layers taken out of the tree, kept alive here so that a later edit can put them back.
    std::vector<LayerPtr> removed;
    static constexpr int kWidth = 160, kHeight = 120;

    // Builds the starting tree with one of each kind of content the sheet's image has to handle:
    // strokes, boxes, a translucent group, a masked layer, a picture, text and an eraser. Layers
    // passed to keep, or made by newStroke, become targets for later edits.
    RandomScene(unsigned seed, bool withNested) : rng(seed) {
        root->setFrame(Rect(0, 0, kWidth, kHeight));
        root->setHost(&host);
        sheet->setFrame(Rect(8, 6, 144, 108));
        sheet->setBackgroundColor(QColor(250, 240, 200, 180));
        sheet->setShouldRasterize(true);
        root->addSublayer(sheet);

        // newStroke registers the layer itself, so it needs no call to keep.
        for (int i = 0; i < 12; ++i) sheet->addSublayer(newStroke());
        for (int i = 0; i < 4; ++i) {
            auto box = colorLayer(randomFrame(), randomColor());
            box->setCornerRadius(real(0, 8));
            box->setBorderWidth(real(0, 3));
            box->setBorderColor(randomColor());
            keep(box);
            sheet->addSublayer(box);
        }
        auto group = std::make_shared<Layer>();
        group->setFrame(randomFrame());
        group->setOpacity(0.6);
        group->addSublayer(keep(colorLayer(Rect(0, 0, 30, 20), randomColor())));
        group->addSublayer(keep(newStroke()));
        sheet->addSublayer(keep(group));

        auto masked = colorLayer(randomFrame(), randomColor());
        auto mask = std::make_shared<ShapeLayer>();
        mask->setFrame(Rect(0, 0, 40, 40));
        BezierPath disc;
        disc.moveTo({0, 20});
        disc.curveTo({20, 40}, {0, 31}, {9, 40});
        disc.curveTo({40, 20}, {31, 40}, {40, 31});
        // The controls at y = -10 pull this last curve down to y = -2.5, a little outside the
        // mask's own frame.
        disc.curveTo({0, 20}, {40, -10}, {0, -10});
        mask->setPath(disc);
        masked->setMask(mask);
        // Registered like the other layers, so edits change the mask while it is in use.
        keep(mask);
        sheet->addSublayer(keep(masked));

        auto picture = std::make_shared<Layer>();
        picture->setFrame(randomFrame());
        QImage image(3, 3, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 3; ++x) image.setPixelColor(x, y, randomColor());
        }
        picture->setContents(image);
        sheet->addSublayer(keep(picture));

        auto text = std::make_shared<TextLayer>();
        text->setFrame(randomFrame());
        text->setString("Ab");
        QFont font("DejaVu Sans");
        font.setPixelSize(16);
        text->setFont(font);
        text->setForegroundColor(randomColor());
        sheet->addSublayer(keep(text));

        auto eraser = newStroke();
        // With Clear, this stroke removes what lies beneath it in the sheet, so its result depends
        // on the order of the layers and on everything redrawn below it.
        eraser->setCompositionMode(CompositionMode::Clear);
        sheet->addSublayer(eraser);

        if (withNested) {
            nested = std::make_shared<Layer>();
            nested->setFrame(Rect(20, 10, 90, 70));
            nested->setShouldRasterize(true);
            for (int i = 0; i < 4; ++i) nested->addSublayer(newStroke());
            sheet->addSublayer(keep(nested));
        }

        // Drawn above the sheet, beside it in the root. Nothing may come
        // beneath the sheet, or plain rendering would differ by design (an
        // eraser inside the sheet would reach it), so this one is kept out
        // of the moves and reorders.
        auto over = newStroke();
        // Takes back the entry newStroke has just added, so it must come before any other call
        // that registers a layer. The stroke stays in `strokes`, and edits of its path, colour or
        // mode still reach it.
        all.pop_back();
        over->setFrame(Rect(0, 0, kWidth, kHeight));
        root->addSublayer(over);
    }

    double real(double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng);
    }
    int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    // Whole and fractional positions both occur.
    double coord(double lo, double hi) {
        // Half the draws are rounded, since edges on whole pixels and edges between them take
        // different amounts of each pixel.
        return integer(0, 1) ? std::round(real(lo, hi)) : real(lo, hi);
    }
    QColor randomColor() {
        // Two colours in three are opaque and the rest have an alpha of 140, so layers both hide
        // and blend with what is below.
        return QColor(integer(0, 255), integer(0, 255), integer(0, 255), integer(0, 2) ? 255 : 140);
    }
    // Origins start at -10 and sizes go up to 50, so some frames hang over the sheet's edges.
    Rect randomFrame() { return Rect(coord(-10, 120), coord(-10, 90), coord(4, 50), coord(4, 40)); }
    template <class L>
    std::shared_ptr<L> keep(std::shared_ptr<L> l) {
        // Hands the same pointer back with its own type, so a layer can be registered within the
        // call that adds it.
        all.push_back(l);
        return l;
    }

    BezierPath randomSegment() {
        BezierPath p;
        // Starting with a move makes the result usable both as a whole path and as a piece to
        // append, where it opens a subpath of its own.
        p.moveTo({coord(-5, 150), coord(-5, 110)});
        const int n = integer(1, 3);
        for (int i = 0; i < n; ++i) {
            if (integer(0, 1)) {
                p.lineTo({coord(-5, 150), coord(-5, 110)});
            } else {
                p.curveTo({coord(-5, 150), coord(-5, 110)}, {coord(-5, 150), coord(-5, 110)},
                          {coord(-5, 150), coord(-5, 110)});
            }
        }
        return p;
    }

    std::shared_ptr<ShapeLayer> newStroke() {
        auto s = std::make_shared<ShapeLayer>();
        // The frame matches the sheet's size and sits at its origin, so path coordinates are also
        // sheet coordinates.
        s->setFrame(Rect(0, 0, 144, 108));
        s->setPath(randomSegment());
        s->setStrokeColor(randomColor());
        // Four strokes in five have no fill. Appending to those can report just the new segment,
        // while a visible fill calls for the whole path.
        s->setFillColor(integer(0, 4) ? QColor(Qt::transparent) : randomColor());
        s->setLineWidth(real(0.5, 7));
        s->setLineCap(integer(0, 1) ? LineCapStyle::Round : LineCapStyle::Butt);
        s->setLineJoin(integer(0, 1) ? LineJoinStyle::Round : LineJoinStyle::Miter);
        strokes.push_back(s);
        all.push_back(s);
        return s;
    }

    // Needs a list that is not empty. The constructor fills it and later edits only add to it, so
    // removed layers can still be picked and changed while out of the tree.
    LayerPtr anyLayer() { return all[size_t(integer(0, int(all.size()) - 1))]; }
    std::shared_ptr<ShapeLayer> anyStroke() {
        return strokes[size_t(integer(0, int(strokes.size()) - 1))];
    }

    void randomEdit() {
        // The range must match the case labels below, or some edits would not be reached. Two
        // labels share the append, which makes it twice as likely as the others.
        switch (integer(0, 16)) {
            case 0: {
                LayerPtr l = anyLayer();
                l->setPosition(
                    {l->position().x + coord(-15, 15), l->position().y + coord(-15, 15)});
                break;
            }
            case 1:
            case 2:
                anyStroke()->appendPath(randomSegment());
                break;
            case 3:
                anyStroke()->setPath(randomSegment());
                break;
            case 4:
                anyLayer()->setBackgroundColor(integer(0, 2) ? randomColor()
                                                             : QColor(Qt::transparent));
                break;
            case 5:
                anyStroke()->setStrokeColor(randomColor());
                break;
            case 6: {
                LayerPtr l = anyLayer();
                l->setHidden(!l->isHidden());
                break;
            }
            case 7:
                anyLayer()->setOpacity(integer(0, 1) ? 1.0 : real(0.2, 1));
                break;
            case 8: {
                LayerPtr l = anyLayer();
                // A layer that has been taken out has no parent, and the edit then does nothing.
                if (LayerPtr parent = l->superlayer()) {
                    // The index is drawn while the layer is still among its parent's sublayers, so
                    // its upper end equals the full count, the layer included.
                    parent->insertSublayer(l, size_t(integer(0, int(parent->sublayers().size()))));
                }
                break;
            }
            case 9: {
                LayerPtr l = anyLayer();
                // The nested layer is not removed, so runs that ask for one keep it in the sheet
                // throughout. Picking it, or a layer with no parent, puts back the last one
                // removed instead, if there is one.
                if (l->superlayer() && l != nested) {
                    l->removeFromSuperlayer();
                    removed.push_back(l);
                } else if (!removed.empty()) {
                    LayerPtr back = removed.back();
                    removed.pop_back();
                    // The layer returns to the sheet even if it came from a group or the nested
                    // layer. This also keeps a layer from being placed inside itself.
                    sheet->insertSublayer(back, size_t(integer(0, int(sheet->sublayers().size()))));
                }
                break;
            }
            case 10:
                // Two times in three the layer is set upright, so turned layers do not take over
                // the scene as the steps add up.
                anyLayer()->rotateToAngle(integer(0, 2) ? 0.0 : real(-3, 3));
                break;
            case 11: {
                LayerPtr l = anyLayer();
                // Keeps the bounds' origin and changes the size alone, so the layer grows or
                // shrinks about its anchor.
                l->setBounds(Rect(l->bounds().origin, {coord(2, 60), coord(2, 60)}));
                break;
            }
            case 12: {
                // The sheet itself: whole pixels keep its image; fractions
                // and turns redo it.
                if (integer(0, 4) == 0) {
                    sheet->rotateToAngle(integer(0, 1) ? 0.0 : real(-0.5, 0.5));
                    break;
                }
                // Two moves in three are by whole pixels, from -3 to 3, and the rest by fractions.
                const double d = integer(0, 2) ? double(integer(-3, 3)) : real(-2, 2);
                sheet->setPosition({sheet->position().x + d, sheet->position().y});
                break;
            }
            case 13: {
                auto s = anyStroke();
                s->setCompositionMode(s->compositionMode() == CompositionMode::Normal
                                          ? CompositionMode::Clear
                                          : CompositionMode::Normal);
                break;
            }
            case 14: {
                LayerPtr l = anyLayer();
                l->setMasksToBounds(!l->masksToBounds());
                break;
            }
            case 15: {
                // Goes to the nested layer about half the time when there is one, which makes
                // damage pass through two rasterized images on its way to the root.
                LayerPtr into = nested && integer(0, 1) ? nested : sheet;
                auto s = newStroke();
                s->setLive(integer(0, 1));  // ink being drawn
                into->addSublayer(s);
                break;
            }
            case 16: {
                auto s = anyStroke();
                // Works on any stroke at any depth, so live strokes also turn up below finished
                // ones and outside the tree.
                s->setLive(!s->isLive());
                break;
            }
        }
    }

    // Empties the host's list, so each report serves one repaint. Parts outside the view are cut
    // off, as layers may lie partly or wholly beyond it.
    QRegion takeDamage() {
        QRegion region;
        for (const Rect& r : host.rects) region += viewRectFromRoot(r, kHeight);
        host.rects.clear();
        return region & QRect(0, 0, kWidth, kHeight);
    }

    // A render from scratch: every cache dropped, and with `plain` no
    // rasterization at all.
    QImage freshRender(bool plain) {
        // Both flags go off before either comes back, so no image outlives the reset. A plain
        // render happens while they are still off, and the second loop restores them afterwards.
        // Call this after the pending damage has been taken, because the reports are cleared at
        // the end and anything still waiting would be lost.
        std::vector<LayerPtr> cached = {sheet};
        if (nested) cached.push_back(nested);
        for (const LayerPtr& l : cached) l->setShouldRasterize(false);
        if (!plain) {
            for (const LayerPtr& l : cached) l->setShouldRasterize(true);
        }
        QImage image = test::renderView(*root, QSize(kWidth, kHeight));
        for (const LayerPtr& l : cached) l->setShouldRasterize(true);
        host.rects.clear();
        return image;
    }
};

// Sets `first` only when a difference is found, in row order. The loops use the size of `a`, so
// `b` must be at least as large.
int countDifferences(const QImage& a, const QImage& b, QPoint* first) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                if (n == 0) *first = QPoint(x, y);
                ++n;
            }
        }
    }
    return n;
}

class RasterCacheTest : public ::testing::TestWithParam<std::tuple<unsigned, bool>> {};

TEST_P(RasterCacheTest, IncrementalRepaintsMatchAFreshRender) {
    const auto [seed, withNested] = GetParam();
    RandomScene scene(seed, withNested);
    QImage view = test::renderView(*scene.root, QSize(RandomScene::kWidth, RandomScene::kHeight));
    // The full render above already shows the starting tree, so the reports from building it are
    // dropped.
    scene.host.rects.clear();

    for (int step = 1; step <= 240; ++step) {
        const int edits = scene.integer(1, 3);  // several changes may meet one paint
        for (int i = 0; i < edits; ++i) scene.randomEdit();
        // One repaint has to cover up to three edits, including an edit whose layer is moved or
        // hidden again by the next.
        test::repaintView(view, *scene.root, scene.takeDamage());
        // A check also resets the cached images. Spacing the checks 40 steps apart lets errors
        // gather in the images in between, and 240 steps give six checks.
        if (step % 40 != 0) continue;

        // A nested rasterized layer composites its own image, so only the
        // scene without one is comparable with plain rendering.
        for (bool plain : withNested ? std::vector<bool>{false} : std::vector<bool>{false, true}) {
            const QImage fresh = scene.freshRender(plain);
            QPoint at;
            const int diff = countDifferences(view, fresh, &at);
            ASSERT_EQ(diff, 0) << "step " << step << (plain ? " plain" : " cached")
                               << ", first at (" << at.x() << ", " << at.y() << ") view "
                               << view.pixelColor(at).name(QColor::HexArgb).toStdString()
                               << " fresh "
                               << fresh.pixelColor(at).name(QColor::HexArgb).toStdString();
        }
    }
}

// Range leaves out its end, so seeds 1 to 10 run, each with and without the nested layer, for 20
// runs.
INSTANTIATE_TEST_SUITE_P(Seeds, RasterCacheTest,
                         ::testing::Combine(::testing::Range(1u, 11u), ::testing::Bool()));

}  // namespace
}  // namespace sx
