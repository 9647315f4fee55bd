/*
 * Builds small paths and checks them through two views of the same data: the stored elements, read
 * with elementAt, and the plain form, read with quartzPath or enumerateElements, in which an open
 * final subpath gets a closing element. The helpers walk and types turn either view into a vector
 * that can be compared as a whole. The later tests go on to what is derived from the elements:
 * bounds, hit tests, stroke outlines, conversion to and from QPainterPath, and the text
 * description. Each test builds its own paths, so the order of the tests does not matter.
 */
#include "platform/layers/BezierPath.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

namespace sx {
namespace {

using T = PathElementType;

// Collects what enumerateElements hands to its callback, which is the plain form. The result can
// therefore hold one element more than elementCount reports, namely the added close.
std::vector<PathElement> walk(const BezierPath& path) {
    std::vector<PathElement> out;
    path.enumerateElements([&](const PathElement& e) { out.push_back(e); });
    return out;
}

// Drops the points, so a case can state its expected shape as a bare sequence of element types.
std::vector<T> types(const std::vector<PathElement>& elements) {
    std::vector<T> out;
    for (const PathElement& e : elements) out.push_back(e.type);
    return out;
}

TEST(BezierPathTest, ElementsKeepTheirPointsInOrder) {
    BezierPath path;
    path.moveTo({1, 2});
    path.lineTo({3, 4});
    // The end point comes first in the call and the two control points follow, but the stored
    // element puts the controls first and the end last. That is why (9, 10) is the third point in
    // the check of element 2.
    path.curveTo({9, 10}, {5, 6}, {7, 8});
    path.closePath();
    // A line after a close starts a new subpath at the closed one's start.
    path.lineTo({20, 21});

    // Five calls give six elements, because the line after the close brings its own MoveTo to (1,
    // 2), where the closed subpath began.
    ASSERT_EQ(path.elementCount(), 6u);
    EXPECT_EQ(path.elementAt(0), (PathElement{T::MoveTo, {Point{1, 2}}}));
    EXPECT_EQ(path.elementAt(1), (PathElement{T::LineTo, {Point{3, 4}}}));
    EXPECT_EQ(path.elementAt(2),
              (PathElement{T::CurveTo, {Point{5, 6}, Point{7, 8}, Point{9, 10}}}));
    EXPECT_EQ(path.elementAt(3).type, T::ClosePath);
    EXPECT_EQ(path.elementAt(4), (PathElement{T::MoveTo, {Point{1, 2}}}));
    EXPECT_EQ(path.elementAt(5), (PathElement{T::LineTo, {Point{20, 21}}}));
    EXPECT_EQ(path.currentPoint(), (Point{20, 21}));

    // The walk goes through the plain form, which closes the open final subpath.
    EXPECT_EQ(types(walk(path)), (std::vector<T>{T::MoveTo, T::LineTo, T::CurveTo, T::ClosePath,
                                                 T::MoveTo, T::LineTo, T::ClosePath}));
}

TEST(BezierPathTest, PlainFormClosesOnlyAFinalSubpathWithSegmentsAfterTheLastClose) {
    struct Case {
        const char* name;
        std::function<void(BezierPath&)> build;
        std::vector<T> expected;
    };
    const std::vector<Case> cases = {
        {"empty", [](BezierPath&) {}, {}},
        {"lone move",
         [](BezierPath& p) {
             // A move alone draws no segment, so there is nothing to close and the plain form
             // stays a single MoveTo.
             p.moveTo({1, 1});
         },
         {T::MoveTo}},
        {"open line",
         [](BezierPath& p) {
             p.moveTo({0, 0});
             p.lineTo({5, 0});
         },
         {T::MoveTo, T::LineTo, T::ClosePath}},
        {"closed line",
         [](BezierPath& p) {
             p.moveTo({0, 0});
             p.lineTo({5, 0});
             p.closePath();
         },
         {T::MoveTo, T::LineTo, T::ClosePath}},
        {"move after close",
         [](BezierPath& p) {
             p.moveTo({0, 0});
             p.lineTo({5, 0});
             p.closePath();
             // The final subpath is again a bare move. The segments before the last close do not
             // count towards it, so no second close is added.
             p.moveTo({9, 9});
         },
         {T::MoveTo, T::LineTo, T::ClosePath, T::MoveTo}},
        {"segments after close",
         [](BezierPath& p) {
             p.moveTo({0, 0});
             p.lineTo({5, 0});
             p.closePath();
             p.moveTo({9, 9});
             p.curveTo({12, 9}, {10, 10}, {11, 10});
         },
         {T::MoveTo, T::LineTo, T::ClosePath, T::MoveTo, T::CurveTo, T::ClosePath}},
        {"two open subpaths, only the last closed",
         [](BezierPath& p) {
             p.moveTo({0, 0});
             p.lineTo({5, 0});
             // This move leaves the first subpath open for good: the plain form adds its close at
             // the very end and does not go back to earlier subpaths.
             p.moveTo({0, 5});
             p.lineTo({5, 5});
         },
         {T::MoveTo, T::LineTo, T::MoveTo, T::LineTo, T::ClosePath}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BezierPath path;
        c.build(path);
        // The returned path and the callback walk are two ways to the same form, so both are held
        // to one expectation.
        EXPECT_EQ(types(path.quartzPath()), c.expected);
        EXPECT_EQ(types(walk(path)), c.expected);
    }
}

TEST(BezierPathTest, QuadraticCurvesBecomeTheEquivalentCubic) {
    BezierPath path;
    path.moveTo({0, 0});
    // The end point is (6, 0) and the control (3, 6). Each cubic control lies two thirds of the
    // way from an end to the quadratic control: from (0, 0) that gives (2, 4), and from (6, 0) it
    // gives (4, 4).
    path.quadTo({6, 0}, {3, 6});
    ASSERT_EQ(path.elementCount(), 2u);
    EXPECT_EQ(path.elementAt(1),
              (PathElement{T::CurveTo, {Point{2, 4}, Point{4, 4}, Point{6, 0}}}));

    // The plain form's quadratic element is taken from the current point too,
    // here the start of a closed subpath.
    QuartzPath plain = {
        {T::MoveTo, {Point{3, 3}}},
        {T::LineTo, {Point{9, 3}}},
        {T::ClosePath, {}},
        {T::QuadCurveTo, {Point{6, 9}, Point{9, 3}}},
    };
    // Four plain elements become five, since the curve after the close needs a MoveTo back to (3,
    // 3). From there the two-thirds rule gives (5, 7), and from the end (9, 3) it gives (7, 7). A
    // curve measured from (9, 3), the last line's end, would have a different first control.
    const BezierPath back = BezierPath::fromQuartzPath(plain);
    ASSERT_EQ(back.elementCount(), 5u);
    EXPECT_EQ(back.elementAt(3), (PathElement{T::MoveTo, {Point{3, 3}}}));
    EXPECT_EQ(back.elementAt(4),
              (PathElement{T::CurveTo, {Point{5, 7}, Point{7, 7}, Point{9, 3}}}));
}

TEST(BezierPathTest, SegmentsWithoutACurrentPointStartThePath) {
    BezierPath path;
    // A close on an empty path adds nothing, and the line that follows becomes a MoveTo because it
    // has no point to start from. Three calls therefore leave two elements.
    path.closePath();
    path.lineTo({4, 5});
    path.curveTo({9, 9}, {1, 1}, {2, 2});
    ASSERT_EQ(path.elementCount(), 2u);
    EXPECT_EQ(path.elementAt(0), (PathElement{T::MoveTo, {Point{4, 5}}}));
    EXPECT_EQ(path.elementAt(1).type, T::CurveTo);
    // Nothing is drawn from the origin.
    EXPECT_GE(path.bounds().minX(), 1);
    // The curve's four points have 1 as their smallest coordinate, so its bounds cannot go below
    // that. A start at (0, 0) would pull the minimum down to 0.
    EXPECT_GE(path.bounds().minY(), 1);
}

TEST(BezierPathTest, BoundsFollowTheCurveWhileControlBoundsHoldEveryPoint) {
    BezierPath path;
    path.moveTo({0, 0});
    path.curveTo({10, 0}, {0, 10}, {10, 10});
    // The controls at y = 10 count in full here, although the curve itself does not reach them.
    EXPECT_EQ(path.controlPointBounds(), Rect(0, 0, 10, 10));
    const Rect b = path.bounds();
    EXPECT_DOUBLE_EQ(b.minX(), 0);
    EXPECT_DOUBLE_EQ(b.maxX(), 10);
    EXPECT_DOUBLE_EQ(b.minY(), 0);
    // With end points at y = 0 and both controls at y = 10, the height is 30t(1 - t), which is 7.5
    // at its middle.
    EXPECT_DOUBLE_EQ(b.maxY(), 7.5);  // the curve's top, at t = 0.5

    // An empty path answers both questions with a zero rectangle at the origin.
    EXPECT_EQ(BezierPath().bounds(), Rect(0, 0, 0, 0));
    EXPECT_EQ(BezierPath().controlPointBounds(), Rect(0, 0, 0, 0));
}

TEST(BezierPathTest, ContainsFollowsTheWindingRule) {
    // Two squares wound the same way: the inner one is inside twice.
    BezierPath path;
    // The insets give squares spanning 0 to 10 and 3 to 7 with their corners in the same order.
    // The winding number is thus 2 at (5, 5), which is non-zero but even, and 1 at (1, 1), which
    // is inside under either rule.
    for (double inset : {0.0, 3.0}) {
        path.moveTo({inset, inset});
        path.lineTo({10 - inset, inset});
        path.lineTo({10 - inset, 10 - inset});
        path.lineTo({inset, 10 - inset});
        path.closePath();
    }
    EXPECT_TRUE(path.contains({5, 5}, WindingRule::NonZero));
    EXPECT_FALSE(path.contains({5, 5}, WindingRule::EvenOdd));
    EXPECT_TRUE(path.contains({1, 1}, WindingRule::EvenOdd));
    EXPECT_FALSE(path.contains({11, 5}, WindingRule::NonZero));
    path.setWindingRule(WindingRule::EvenOdd);
    // Without a rule argument, contains uses the one set on the path.
    EXPECT_FALSE(path.contains(Point{5, 5}));
    EXPECT_FALSE(BezierPath().contains({0, 0}, WindingRule::NonZero));
}

TEST(BezierPathTest, StrokeOutlineUsesWidthCapsAndJoins) {
    struct Case {
        LineCapStyle cap;
        Rect bounds;
    };
    // A width of 4 puts 2 units on each side of the line, so y runs from -2 to 2. A butt cap stops
    // at x = 0 and 10, while the other two reach 2 further at both ends, for a width of 14. Round
    // and square caps share one box, so these bounds do not tell them apart.
    const Case cases[] = {
        {LineCapStyle::Butt, Rect(0, -2, 10, 4)},
        {LineCapStyle::Round, Rect(-2, -2, 14, 4)},
        {LineCapStyle::Square, Rect(-2, -2, 14, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.cap));
        BezierPath line;
        line.moveTo({0, 0});
        line.lineTo({10, 0});
        line.setLineWidth(4);
        line.setLineCapStyle(c.cap);
        const BezierPath outline = line.strokeOutline();
        const Rect b = outline.bounds();
        EXPECT_NEAR(b.minX(), c.bounds.minX(), 0.01);
        EXPECT_NEAR(b.maxX(), c.bounds.maxX(), 0.01);
        EXPECT_NEAR(b.minY(), c.bounds.minY(), 0.01);
        EXPECT_NEAR(b.maxY(), c.bounds.maxY(), 0.01);
        // The outline is a shape to be filled: 1.9 above the line is within the half width of 2,
        // and 2.5 is beyond it.
        EXPECT_TRUE(outline.contains({5, 1.9}, WindingRule::NonZero));
        EXPECT_FALSE(outline.contains({5, 2.5}, WindingRule::NonZero));
    }
    EXPECT_TRUE(BezierPath().strokeOutline().isEmpty());
    BezierPath zeroWidth;
    zeroWidth.moveTo({0, 0});
    zeroWidth.lineTo({1, 1});
    // Zero width means no outline at all, not a hairline.
    zeroWidth.setLineWidth(0);
    EXPECT_TRUE(zeroWidth.strokeOutline().isEmpty());
}

TEST(BezierPathTest, PlainStrokeOutlineClosesTheOpenPathWithRoundEnds) {
    BezierPath corner;
    corner.moveTo({0, 0});
    corner.lineTo({10, 0});
    corner.lineTo({10, 10});
    corner.setLineWidth(2);
    // The closing diagonal from (10, 10) back to (0, 0) is stroked too.
    EXPECT_TRUE(corner.quartzStrokeOutline().contains({5, 5}, WindingRule::NonZero));
    // The point (5, 5) is 5 units from either drawn leg, far more than the half width of 1, so it
    // can be covered only by the closing diagonal, which this form leaves out.
    EXPECT_FALSE(corner.strokeOutline().contains({5, 5}, WindingRule::NonZero));
    EXPECT_TRUE(BezierPath().quartzStrokeOutline().isEmpty());
}

TEST(BezierPathTest, AppendPathKeepsBothPathsSubpaths) {
    BezierPath a;
    a.moveTo({0, 0});
    a.lineTo({1, 0});
    BezierPath b;
    b.moveTo({5, 5});
    b.curveTo({8, 5}, {6, 6}, {7, 6});
    // The appended path keeps its own MoveTo, so no line joins (1, 0) to (5, 5), and the first
    // subpath stays open.
    a.appendPath(b);
    EXPECT_EQ(types({a.elements()}), (std::vector<T>{T::MoveTo, T::LineTo, T::MoveTo, T::CurveTo}));
    EXPECT_EQ(a.controlPointBounds(), Rect(0, 0, 8, 6));
    // QPainterPath counts a cubic as three elements, one for each of its points, so the four
    // elements here become six there.
    EXPECT_EQ(a.painterPath().elementCount(), 1 + 1 + 1 + 3);
}

TEST(BezierPathTest, PainterPathRoundTrip) {
    QPainterPath q;
    q.moveTo(1, 2);
    q.cubicTo(3, 4, 5, 6, 7, 8);
    q.lineTo(9, 0);
    q.setFillRule(Qt::OddEvenFill);
    const BezierPath p = BezierPath::fromPainterPath(q);
    EXPECT_EQ(types(p.elements()), (std::vector<T>{T::MoveTo, T::CurveTo, T::LineTo}));
    EXPECT_EQ(p.elementAt(1), (PathElement{T::CurveTo, {Point{3, 4}, Point{5, 6}, Point{7, 8}}}));
    EXPECT_EQ(p.windingRule(), WindingRule::EvenOdd);
    // Comparing with the original covers the fill rule as well as the points, because QPainterPath
    // equality takes in both.
    EXPECT_EQ(p.painterPath(), q);
}

TEST(BezierPathTest, DescriptionListsBoxesAndThePlainElements) {
    BezierPath path;
    path.moveTo({0, 0});
    path.lineTo({10, 5});
    const std::string text = path.objDescription();
    // The address differs from run to run, so the head is matched by pattern and the rest as fixed
    // text.
    const std::regex head("^BezierPath <0x[0-9a-f]+>\n");
    EXPECT_TRUE(std::regex_search(text, head)) << text;
    // The path was left open, yet the listing ends in closepath, because it shows the plain form.
    EXPECT_NE(text.find("\n  Bounds: {{0, 0}, {10, 5}}\n"
                        "  Control Point Bounds: {{0, 0}, {10, 5}}\n"
                        "    0.000000 0.000000 moveto\n"
                        "    10.000000 5.000000 lineto\n"
                        "    closepath\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.back(), '\n');

    // Points are printed in the element's own order, controls before the end point, followed by
    // the operator's name.
    EXPECT_EQ(
        BezierPath::objDescriptionForPathElement({T::QuadCurveTo, {Point{1, 2}, Point{3, 4}}}),
        "1.000000 2.000000 3.000000 4.000000 quadcurveto");
    EXPECT_EQ(BezierPath::objDescriptionForPathElement(
                  {T::CurveTo, {Point{1, 2}, Point{3, 4}, Point{5.5, -6}}}),
              "1.000000 2.000000 3.000000 4.000000 5.500000 -6.000000 curveto");
    EXPECT_EQ(BezierPath::objDescriptionForPathElement({T::ClosePath, {}}), "closepath");
}

}  // namespace
}  // namespace sx
