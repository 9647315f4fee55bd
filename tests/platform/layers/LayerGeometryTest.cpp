/*
 * Pins down the geometry and tree rules of Layer through numbers alone, without painting: how the
 * frame follows from bounds, anchor, position and transform, how points and rectangles pass
 * between layers, which layer a hit test picks, and how edits keep order and parent links. The
 * tests share no state; each builds its own layers. Those driven by tables set up the layers, run
 * through the cases and attach the case's name or input to a failure.
 */
#include "platform/layers/Layer.h"

#include "tests/platform/layers/LayerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace sx {
namespace {

constexpr double kPi = std::numbers::pi;

// Position and size are compared within a tolerance because a quarter turn goes through cos(pi/2),
// which is about 6e-17 in doubles rather than 0. Whichever component is off, the failure prints
// both whole rectangles.
void expectRectNear(const Rect& a, const Rect& b, double tol = 1e-9) {
    EXPECT_NEAR(a.minX(), b.minX(), tol) << toString(a) << " vs " << toString(b);
    EXPECT_NEAR(a.minY(), b.minY(), tol) << toString(a) << " vs " << toString(b);
    EXPECT_NEAR(a.width(), b.width(), tol) << toString(a) << " vs " << toString(b);
    EXPECT_NEAR(a.height(), b.height(), tol) << toString(a) << " vs " << toString(b);
}

void expectPointNear(Point a, Point b, double tol = 1e-9) {
    EXPECT_NEAR(a.x, b.x, tol) << toString(a) << " vs " << toString(b);
    EXPECT_NEAR(a.y, b.y, tol) << toString(a) << " vs " << toString(b);
}

// The anchor is a fraction of the bounds, the position is where that anchor lands in the
// superlayer, and the transform acts about it. For bounds 40 x 20, anchor (0.5, 0.5) and position
// (100, 50) the frame starts at (100 - 20, 50 - 10) = (80, 40). A quarter turn takes (x, y) to
// (-y, x), so about the corner anchor the x range becomes -20..0 and the y range 0..40, which
// gives (80, 50, 20, 40).
TEST(LayerGeometryTest, FrameFollowsPositionAnchorBoundsAndTransform) {
    struct Case {
        const char* name;
        Rect bounds;
        Point anchor;
        Point position;
        QTransform transform;
        Rect frame;
    };
    const Case cases[] = {
        {"centre anchor", Rect(0, 0, 40, 20), {0.5, 0.5}, {100, 50}, {}, Rect(80, 40, 40, 20)},
        {"corner anchor", Rect(0, 0, 40, 20), {0, 0}, {100, 50}, {}, Rect(100, 50, 40, 20)},
        {"far anchor", Rect(0, 0, 40, 20), {1, 1}, {100, 50}, {}, Rect(60, 30, 40, 20)},
        {"bounds origin does not move the frame",
         Rect(7, -3, 40, 20),
         {0.5, 0.5},
         {100, 50},
         {},
         Rect(80, 40, 40, 20)},
        {"scale about the anchor",
         Rect(0, 0, 40, 20),
         {0.5, 0.5},
         {100, 50},
         QTransform::fromScale(2, 3),
         Rect(60, 20, 80, 60)},
        {"quarter turn about the centre",
         Rect(0, 0, 40, 20),
         {0.5, 0.5},
         {100, 50},
         QTransform().rotateRadians(kPi / 2),
         Rect(90, 30, 20, 40)},
        {"quarter turn about the corner",
         Rect(0, 0, 40, 20),
         {0, 0},
         {100, 50},
         QTransform().rotateRadians(kPi / 2),
         Rect(80, 50, 20, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layer l;
        l.setBounds(c.bounds);
        l.setAnchorPoint(c.anchor);
        l.setPosition(c.position);
        l.setTransform(c.transform);
        expectRectNear(l.frame(), c.frame);
    }
}

TEST(LayerGeometryTest, SetFrameSetsPositionAndBoundsSize) {
    Layer l;
    // The uneven anchor would expose swapped axes: the position must come out as 10 + 0.25 * 40 =
    // 20 and 20 + 1 * 30 = 50.
    l.setAnchorPoint({0.25, 1});
    l.setFrame(Rect(10, 20, 40, 30));
    EXPECT_EQ(l.bounds(), Rect(0, 0, 40, 30));
    EXPECT_EQ(l.position(), (Point{20, 50}));
    EXPECT_EQ(l.frame(), Rect(10, 20, 40, 30));

    // Under a quarter turn the bounds take the frame's size the other way round.
    l.setTransform(QTransform().rotateRadians(kPi / 2));
    l.setFrame(Rect(100, 100, 30, 60));
    EXPECT_NEAR(l.bounds().width(), 60, 1e-9);
    EXPECT_NEAR(l.bounds().height(), 30, 1e-9);
    expectRectNear(l.frame(), Rect(100, 100, 30, 60));

    // At 45 degrees the size cannot be chosen; the frame's origin still is.
    l.setTransform(QTransform().rotateRadians(kPi / 4));
    // Bounds of w x h turned by 45 degrees have a frame with both sides (w + h) / sqrt(2), so many
    // sizes give the same frame and a non-square one is out of reach. Hence no size is checked
    // here.
    l.setFrame(Rect(5, 6, 10, 10));
    EXPECT_NEAR(l.frame().minX(), 5, 1e-9);
    EXPECT_NEAR(l.frame().minY(), 6, 1e-9);
}

TEST(LayerGeometryTest, RotationReadsBackWithinPlusMinusPi) {
    struct Case {
        double set;
        double read;
    };
    // The angle is read back from the transform's range, not as it was set: 7.0 becomes 7.0 -
    // 6.283 = 0.717, and three quarters of a turn becomes minus one quarter.
    const Case cases[] = {{0, 0}, {1, 1}, {-2, -2}, {7.0, 7.0 - 2 * kPi}, {3 * kPi / 2, -kPi / 2}};
    for (const Case& c : cases) {
        Layer l;
        l.rotateToAngle(c.set);
        EXPECT_NEAR(l.rotation(), c.read, 1e-12) << c.set;
    }
    Layer l;
    l.rotateToAngle(1);
    // The scale replaces the earlier rotation instead of being combined with it, so the result
    // equals a pure scale exactly.
    l.updateScaleX(2, 3);
    EXPECT_EQ(l.transform(), QTransform::fromScale(2, 3));
    l.setIdentityTransform();
    EXPECT_TRUE(l.transform().isIdentity());
}

// root (identity) > a: 50 x 50 at (100, 100), quarter turn > b: 20 x 20 at (10, 0), scale 2.
struct NestedTree {
    LayerPtr root = std::make_shared<Layer>();
    LayerPtr a = std::make_shared<Layer>();
    LayerPtr b = std::make_shared<Layer>();
    // Lies outside a's branch, so a conversion between it and b has to climb to root and come down
    // again.
    LayerPtr sibling = std::make_shared<Layer>();
    NestedTree() {
        root->setFrame(Rect(0, 0, 200, 200));
        a->setBounds(Rect(0, 0, 50, 50));
        a->setPosition({100, 100});
        a->setTransform(QTransform().rotateRadians(kPi / 2));
        b->setBounds(Rect(0, 0, 20, 20));
        b->setPosition({10, 0});
        b->setTransform(QTransform::fromScale(2, 2));
        sibling->setFrame(Rect(30, 40, 10, 10));
        root->addSublayer(a);
        a->addSublayer(b);
        root->addSublayer(sibling);
    }
};

TEST(LayerGeometryTest, ConvertPointThroughNestedTransforms) {
    NestedTree t;
    struct Case {
        const char* name;
        const Layer* to;
        Point p;
        const Layer* from;
        Point expected;
    };
    // Traced for b to root: (20, 10) is (10, 0) from b's centre, doubled to (20, 0) and put at
    // (10, 0), which is (30, 0) in a. That is (5, -25) from a's centre, turned to (25, 5), so
    // (125, 105) in root. The way back for the sibling's origin runs (30, 40) in root, (-35, 95)
    // in a, (-12.5, 57.5) in b.
    const Case cases[] = {
        // a's right edge middle turns a quarter about a's centre (125, 125 -> 100, 125).
        {"a to root", t.root.get(), {50, 25}, t.a.get(), {100, 125}},
        {"b to a", t.a.get(), {20, 10}, t.b.get(), {30, 0}},
        {"b to root", t.root.get(), {20, 10}, t.b.get(), {125, 105}},
        {"root to b", t.b.get(), {125, 105}, t.root.get(), {20, 10}},
        {"sibling to b", t.b.get(), {0, 0}, t.sibling.get(), {-12.5, 57.5}},
        {"top space to b", t.b.get(), {125, 105}, nullptr, {20, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectPointNear(c.to->convertPointFrom(c.p, c.from), c.expected);
        // A null layer stands for the space above the root, which coincides with root's own here.
        // There is no object to call convertPointTo on in that case, so the reverse form is
        // skipped.
        if (c.from) expectPointNear(c.from->convertPointTo(c.p, c.to), c.expected);
    }

    // Round trips between random pairs, including a layer with itself, must return the starting
    // point. The fixed seed makes a failure repeatable.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(-300, 300);
    const Layer* layers[] = {t.root.get(), t.a.get(), t.b.get(), t.sibling.get()};
    for (int i = 0; i < 200; ++i) {
        const Layer* x = layers[rng() % 4];
        const Layer* y = layers[rng() % 4];
        const Point p{coord(rng), coord(rng)};
        expectPointNear(x->convertPointFrom(y->convertPointFrom(p, x), y), p, 1e-9);
    }

    // Scaling makes b's square 40 x 40, spanning x -10..30 and y -20..20 in a. The quarter turn
    // then moves it to x 105..145 and y 65..105 in root, so the corner that was the origin is no
    // longer the minimum.
    const Rect inRoot = t.root->convertRectFrom(Rect(0, 0, 20, 20), t.b.get());
    expectRectNear(inRoot, Rect(105, 65, 40, 40));
    expectRectNear(t.b->convertRectTo(Rect(0, 0, 20, 20), t.root.get()), inRoot);
}

TEST(LayerGeometryTest, MaskCoordinatesAreTheMaskedLayers) {
    NestedTree t;
    auto mask = std::make_shared<Layer>();
    mask->setFrame(Rect(5, 5, 10, 10));
    // The mask is not among b's sublayers, yet its frame is read in b's coordinates, so its origin
    // is b's (5, 5) and further conversion continues through b.
    t.b->setMask(mask);
    expectPointNear(t.b->convertPointFrom({0, 0}, mask.get()), {5, 5});
    expectPointNear(t.root->convertPointFrom({0, 0}, mask.get()),
                    t.root->convertPointFrom({5, 5}, t.b.get()));
}

TEST(LayerGeometryTest, HitTestFindsTheDeepestTopmostVisibleLayer) {
    auto root = std::make_shared<Layer>();
    root->setFrame(Rect(0, 0, 200, 200));
    root->setName("root");
    auto named = [](const char* name, const Rect& frame) {
        auto l = std::make_shared<Layer>();
        l->setName(name);
        l->setFrame(frame);
        return l;
    };
    auto back = named("back", Rect(10, 10, 60, 60));
    auto front = named("front", Rect(40, 40, 60, 60));
    auto child = named("child", Rect(0, 0, 10, 10));  // in front's corner, (40..50, 40..50)
    auto hidden = named("hidden", Rect(0, 150, 50, 50));
    auto clipper = named("clipper", Rect(120, 0, 40, 40));
    auto outside = named("outside", Rect(50, 0, 20, 20));  // beyond clipper's bounds
    auto turned = named("turned", Rect(140, 120, 40, 20));
    // The transform has to follow setFrame: the other way round, setFrame would swap the bounds to
    // suit the turn. As it is, the centre (160, 130) stays and the sides change places.
    turned->setTransform(QTransform().rotateRadians(kPi / 2));  // now (150..170, 110..150)
    root->addSublayer(back);
    root->addSublayer(front);
    front->addSublayer(child);
    root->addSublayer(hidden);
    hidden->setHidden(true);
    root->addSublayer(clipper);
    clipper->setMasksToBounds(true);
    clipper->addSublayer(outside);
    root->addSublayer(turned);

    struct Case {
        Point p;
        const char* expected;
    };
    // Points chosen to tell layers apart: (60, 60) is in both back and front, and the later
    // sibling wins; (10, 160) falls through the hidden layer to root; (145, 125) is in turned's
    // frame before the turn but not after it; (250, 10) misses root, so the result is null.
    const Case cases[] = {
        {{20, 20}, "back"},     {{60, 60}, "front"},    {{45, 45}, "child"},
        {{10, 160}, "root"},    {{130, 10}, "clipper"}, {{175, 10}, "root"},
        {{160, 145}, "turned"}, {{145, 125}, "root"},   {{250, 10}, ""},
    };
    for (const Case& c : cases) {
        LayerPtr hit = root->hitTest(c.p);
        EXPECT_EQ(hit ? hit->name() : "", c.expected) << toString(c.p);
    }
    // Without the clip the child outside the bounds answers.
    clipper->setMasksToBounds(false);
    // In root coordinates the child spans x 170..190, past clipper's right edge at 160.
    LayerPtr hit = root->hitTest({175, 10});
    EXPECT_EQ(hit ? hit->name() : "", "outside");
}

TEST(LayerGeometryTest, TreeEditsKeepOrderIndexesAndOwnership) {
    auto root = std::make_shared<Layer>();
    auto names = [&] {
        std::string s;
        for (const LayerPtr& l : root->sublayers()) s += l->name();
        return s;
    };
    // These references keep the layers alive after they leave the tree, so their superlayer can
    // still be asked for.
    std::vector<LayerPtr> ls;
    for (const char* n : {"a", "b", "c", "d"}) {
        ls.push_back(std::make_shared<Layer>());
        ls.back()->setName(n);
    }
    root->addSublayer(ls[0]);
    root->addSublayer(ls[1]);
    root->insertSublayer(ls[2], 0);
    // An index past the end appends.
    root->insertSublayer(ls[3], 99);
    EXPECT_EQ(names(), "cabd");
    EXPECT_EQ(root->indexOfSublayer(*ls[1]), 2u);
    EXPECT_EQ(ls[1]->superlayer(), root);

    root->insertSublayer(ls[3], 1);  // moves, not duplicates
    EXPECT_EQ(names(), "cdab");
    ls[2]->removeFromSuperlayer();
    EXPECT_EQ(names(), "dab");
    EXPECT_EQ(ls[2]->superlayer(), nullptr);
    EXPECT_EQ(root->indexOfSublayer(*ls[2]), std::nullopt);

    root->replaceSublayer(ls[0], ls[2]);
    EXPECT_EQ(names(), "dcb");
    // d first leaves slot 0, which shifts b from 2 to 1. Using b's index from before the removal
    // would put d in the wrong place.
    root->replaceSublayer(ls[1], ls[3]);  // replacement was a sibling before it
    EXPECT_EQ(names(), "cd");
    for (size_t i = 0; i < root->sublayers().size(); ++i) {
        EXPECT_EQ(root->indexOfSublayer(*root->sublayers()[i]), i);
    }

    // Cycles are refused.
    ls[2]->addSublayer(ls[0]);
    ls[0]->addSublayer(root);
    ls[0]->addSublayer(ls[2]);
    EXPECT_EQ(ls[0]->sublayers().size(), 0u);
    ls[2]->setMask(root);
    EXPECT_EQ(ls[2]->mask(), nullptr);

    // A sublayer given as a mask leaves the tree; adding a mask back detaches it.
    root->setMask(ls[3]);
    EXPECT_EQ(names(), "c");
    EXPECT_EQ(ls[3]->superlayer(), nullptr);
    root->addSublayer(ls[3]);
    EXPECT_EQ(root->mask(), nullptr);
    EXPECT_EQ(names(), "cd");

    root->removeAllSublayers();
    EXPECT_EQ(names(), "");
    EXPECT_EQ(ls[2]->superlayer(), nullptr);
    // Removal detaches the direct sublayers and leaves the subtree below them intact.
    EXPECT_EQ(ls[0]->superlayer(), ls[2]);

    // A superlayer that goes away leaves its sublayers without one.
    {
        auto parent = std::make_shared<Layer>();
        parent->addSublayer(ls[1]);
    }
    EXPECT_EQ(ls[1]->superlayer(), nullptr);
}

}  // namespace
}  // namespace sx
