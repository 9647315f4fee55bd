/*
 * Checks the arithmetic of rectangles, from negative sizes to unions and insets, and the text
 * forms of points, sizes and rectangles. Values are compared for equality, not within a tolerance,
 * so a text form that loses digits fails.
 */
#include "platform/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace sx;

TEST(Geometry, EdgesOfRectanglesWithNegativeSizes) {
    // The width of -4 puts the edges at 10 and 6, and the height of -6 puts them at 20 and 14.
    Rect r(10, 20, -4, -6);
    EXPECT_EQ(r.minX(), 6);
    EXPECT_EQ(r.maxX(), 10);
    EXPECT_EQ(r.minY(), 14);
    EXPECT_EQ(r.maxY(), 20);
    EXPECT_EQ(r.standardized(), Rect(6, 14, 4, 6));
}

TEST(Geometry, UnionIntersectionAndInset) {
    // The null rectangle leaves the other unchanged in a union and gives null in an intersection.
    // Touching edges give an intersection of zero width, not null, yet intersects() says false for
    // them.
    struct Case {
        Rect a, b, uni, inter;
    } cases[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {0, 0, 15, 15}, {5, 5, 5, 5}},
        {{0, 0, 10, 10}, {2, 2, 3, 3}, {0, 0, 10, 10}, {2, 2, 3, 3}},
        {{0, 0, 10, 10}, {20, 20, 1, 1}, {0, 0, 21, 21}, Rect::null()},
        {{0, 0, 10, 10}, {10, 0, 5, 5}, {0, 0, 15, 10}, {10, 0, 0, 5}},  // touching edges
        {Rect::null(), {1, 2, 3, 4}, {1, 2, 3, 4}, Rect::null()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.united(c.b), c.uni) << toString(c.a) << " u " << toString(c.b);
        EXPECT_EQ(c.b.united(c.a), c.uni);
        EXPECT_EQ(c.a.intersected(c.b), c.inter) << toString(c.a) << " n " << toString(c.b);
    }
    EXPECT_FALSE(Rect(0, 0, 10, 10).intersects(Rect(10, 0, 5, 5)));
    EXPECT_EQ(Rect(0, 0, 10, 10).insetBy(2, 3), Rect(2, 3, 6, 4));
    EXPECT_EQ(Rect(0, 0, 10, 10).insetBy(-1, -1), Rect(-1, -1, 12, 12));
    // Taking 6 from both sides of a width of 10 would leave -2, so the result is null.
    EXPECT_TRUE(Rect(0, 0, 10, 10).insetBy(6, 0).isNull());
    EXPECT_TRUE(Rect(0, 0, 10, 10).contains(Point{0, 0}));
    EXPECT_FALSE(Rect(0, 0, 10, 10).contains(Point{10, 5}));
}

TEST(Geometry, TextFormsReadBackExactly) {
    // 0.1 and 1/3 have no exact binary form, so their text needs enough digits to give back the
    // same double.
    const double values[] = {0, 1, -1, 0.1, 1.0 / 3, -2.5e-300, 1e300, 123456789.123, 1919.5};
    for (double x : values) {
        for (double y : values) {
            Rect r(x, y, y, x);
            auto back = rectFromString(toString(r));
            ASSERT_TRUE(back) << toString(r);
            EXPECT_EQ(*back, r) << toString(r);
            EXPECT_EQ(pointFromString(toString(Point{x, y})), (Point{x, y}));
            EXPECT_EQ(sizeFromString(toString(Size{x, y})), (Size{x, y}));
        }
    }
    EXPECT_EQ(toString(Rect(0, 0, 1920, 1080)), "{{0, 0}, {1920, 1080}}");
    // The sign of a negative zero is dropped. Only the text can show this, because -0.0 equals 0.
    EXPECT_EQ(toString(Point{-0.0, 0.5}), "{0, 0.5}");
}

TEST(Geometry, MalformedTextGivesNothing) {
    const char* bad[] = {"",
                         "{",
                         "{1}",
                         "{1, }",
                         "{1, 2",
                         "{1, 2}}",
                         "{a, 2}",
                         "{{1, 2}, {3}}",
                         "{{1, 2}, {3, 4}} x",
                         "1, 2"};
    // Each text must fail for both readers, also when it would suit one of them but for a missing
    // or extra piece.
    for (const char* t : bad) {
        EXPECT_FALSE(pointFromString(t)) << t;
        EXPECT_FALSE(rectFromString(t)) << t;
    }
    EXPECT_EQ(pointFromString(" { 3 ,4 } "), (Point{3, 4}));
    EXPECT_EQ(rectFromString("{{1,2},{3,4}}"), Rect(1, 2, 3, 4));
}
