#pragma once
// Screen-space geometry. The origin is the bottom-left corner of the primary
// screen and y grows upward; board content uses the same orientation.

#include <optional>
#include <string>
#include <string_view>

namespace sx {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(Point o, Size s) : origin(o), size(s) {}
    Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}

    double minX() const;
    double maxX() const;
    double minY() const;
    double maxY() const;
    double midX() const { return (minX() + maxX()) / 2; }
    double midY() const { return (minY() + maxY()) / 2; }
    double width() const;   // always non-negative
    double height() const;  // always non-negative
    Point center() const { return {midX(), midY()}; }

    // Null is the result of intersecting disjoint rectangles; empty means
    // zero area.
    bool isNull() const { return null_; }
    bool isEmpty() const { return null_ || width() == 0 || height() == 0; }

    // The same rectangle with non-negative width and height.
    Rect standardized() const;
    Rect united(const Rect& other) const;       // union; a null side is ignored
    Rect intersected(const Rect& other) const;  // null when they do not meet
    bool intersects(const Rect& other) const;
    Rect insetBy(double dx, double dy) const;  // negative insets grow it
    Rect offsetBy(double dx, double dy) const;
    bool contains(Point p) const;  // min edges inside, max edges outside
    bool contains(const Rect& r) const;

    static Rect null();

    friend bool operator==(const Rect& a, const Rect& b) {
        return a.null_ == b.null_ && (a.null_ || (a.origin == b.origin && a.size == b.size));
    }

private:
    bool null_ = false;
};

// Text forms "{x, y}", "{w, h}" and "{{x, y}, {w, h}}". Numbers are written
// in their shortest form that reads back to the same double.
std::string toString(Point p);
std::string toString(Size s);
std::string toString(const Rect& r);

// Readers of the text forms. Blanks around numbers are allowed; anything
// malformed gives no value.
std::optional<Point> pointFromString(std::string_view text);
std::optional<Size> sizeFromString(std::string_view text);
std::optional<Rect> rectFromString(std::string_view text);

// Shortest round-trip text of a double ("1", "0.1", "-2.5", "1e+300").
std::string formatNumber(double v);

}  // namespace sx
