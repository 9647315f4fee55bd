/*
 * Does rectangle arithmetic on doubles and writes and reads the text forms. A stored width or
 * height may be negative; the edge accessors put the two sides in order, and the set operations
 * build on them. A null rectangle is marked by a flag that united() skips over, while
 * intersected() and insetBy() can produce it. The three text readers share a cursor that moves
 * through the text and gives up at the first mismatch.
 */
#include "platform/Geometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace sx {

double Rect::minX() const {
    // A rectangle at x 10 with width -4 spans 6 to 10, so minX() is 6 and maxX() is 10.
    return std::min(origin.x, origin.x + size.width);
}
double Rect::maxX() const {
    return std::max(origin.x, origin.x + size.width);
}
double Rect::minY() const {
    return std::min(origin.y, origin.y + size.height);
}
double Rect::maxY() const {
    return std::max(origin.y, origin.y + size.height);
}
double Rect::width() const {
    return std::abs(size.width);
}
double Rect::height() const {
    return std::abs(size.height);
}

Rect Rect::null() {
    Rect r(std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), 0, 0);
    // The flag alone decides isNull(); the infinite origin is not tested.
    r.null_ = true;
    return r;
}

Rect Rect::standardized() const {
    if (null_) return *this;
    return Rect(minX(), minY(), width(), height());
}

Rect Rect::united(const Rect& other) const {
    if (null_) return other.standardized();
    if (other.null_) return standardized();
    double x0 = std::min(minX(), other.minX());
    double y0 = std::min(minY(), other.minY());
    double x1 = std::max(maxX(), other.maxX());
    double y1 = std::max(maxY(), other.maxY());
    // (0, 0, 2, 2) and (5, 1, 1, 4) reach from 0 to 6 and from 0 to 5, which gives (0, 0, 6, 5).
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

Rect Rect::intersected(const Rect& other) const {
    if (null_ || other.null_) return null();
    double x0 = std::max(minX(), other.minX());
    double y0 = std::max(minY(), other.minY());
    double x1 = std::min(maxX(), other.maxX());
    double y1 = std::min(maxY(), other.maxY());
    // Strict comparison, so rectangles that only touch are not null: spans 0 to 2 and 2 to 5 meet
    // at x 2 with width 0.
    if (x1 < x0 || y1 < y0) return null();
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

bool Rect::intersects(const Rect& other) const {
    Rect r = intersected(other);
    // Dropping empty results means that a shared edge or corner does not count as intersecting.
    return !r.isNull() && !r.isEmpty();
}

Rect Rect::insetBy(double dx, double dy) const {
    if (null_) return *this;
    Rect s = standardized();
    Rect r(s.origin.x + dx, s.origin.y + dy, s.size.width - 2 * dx, s.size.height - 2 * dy);
    // A width of 6 inset by 3 leaves 0 and stays as an empty rectangle; inset by 4 it would be -2,
    // so the result is null.
    if (r.size.width < 0 || r.size.height < 0) return null();
    return r;
}

Rect Rect::offsetBy(double dx, double dy) const {
    if (null_) return *this;
    // Keeps negative sizes as they are, unlike insetBy(), which standardizes first.
    return Rect(origin.x + dx, origin.y + dy, size.width, size.height);
}

bool Rect::contains(Point p) const {
    return !null_ && p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool Rect::contains(const Rect& r) const {
    if (null_ || r.null_) return false;
    // All edges count as inside here, unlike in the point test, so a rectangle contains itself.
    return r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY() && r.maxY() <= maxY();
}

std::string formatNumber(double v) {
    if (v == 0) return "0";  // also folds -0
    char buf[64];
    // The shortest form of a double takes at most 24 characters, so the buffer suffices. No NUL is
    // written; res.ptr marks the end.
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

std::string toString(Point p) {
    return "{" + formatNumber(p.x) + ", " + formatNumber(p.y) + "}";
}

std::string toString(Size s) {
    return "{" + formatNumber(s.width) + ", " + formatNumber(s.height) + "}";
}

std::string toString(const Rect& r) {
    return "{" + toString(r.origin) + ", " + toString(r.size) + "}";
}

namespace {

// A small cursor over the text forms.
struct Reader {
    std::string_view s;
    size_t i = 0;

    void blanks() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) ++i;
    }
    bool take(char c) {
        blanks();
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    bool number(double& out) {
        blanks();
        const char* b = s.data() + i;
        const char* e = s.data() + s.size();
        // from_chars does not accept a leading plus sign, so it is stepped over.
        if (b != e && *b == '+') ++b;
        auto res = std::from_chars(b, e, out);
        if (res.ec != std::errc()) return false;
        i = static_cast<size_t>(res.ptr - s.data());
        return true;
    }
    bool pair(double& a, double& b) {
        // Blanks are skipped before each part, so "{ 1 , 2 }" reads as 1 and 2. A failure does not
        // move the cursor back; callers must give up then.
        return take('{') && number(a) && take(',') && number(b) && take('}');
    }
    bool atEnd() {
        blanks();
        return i == s.size();
    }
};

}  // namespace

std::optional<Point> pointFromString(std::string_view text) {
    Reader r{text};
    Point p;
    // The end test refuses trailing text: "{1, 2}x" gives no value.
    if (!r.pair(p.x, p.y) || !r.atEnd()) return std::nullopt;
    return p;
}

std::optional<Size> sizeFromString(std::string_view text) {
    Reader r{text};
    Size s;
    if (!r.pair(s.width, s.height) || !r.atEnd()) return std::nullopt;
    return s;
}

std::optional<Rect> rectFromString(std::string_view text) {
    Reader r{text};
    Rect rect;
    if (!r.take('{') || !r.pair(rect.origin.x, rect.origin.y) || !r.take(',') ||
        !r.pair(rect.size.width, rect.size.height) || !r.take('}') || !r.atEnd())
        return std::nullopt;
    return rect;
}

}  // namespace sx
