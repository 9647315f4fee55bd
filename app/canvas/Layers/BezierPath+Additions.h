#pragma once
// Path builders the object layers draw their outlines and handles with. The
// platform's BezierPath already converts to and from the plain path form,
// strokes outlines and describes itself; these add the stock shapes.

#include "platform/Geometry.h"
#include "platform/layers/BezierPath.h"

namespace sx {

// The rectangle as one closed subpath, counter-clockwise from its origin.
BezierPath bezierPathWithRect(const Rect& rect);

// The ellipse inscribed in the rectangle: four cubic quarters, closed.
BezierPath bezierPathWithOvalInRect(const Rect& rect);

// A rectangle with elliptical corners. Radii are clamped to half the width
// and half the height, so radii at least that large give the inscribed
// ellipse; radii of zero give the plain rectangle.
BezierPath bezierPathWithRoundedRect(const Rect& rect, double xRadius, double yRadius);

}  // namespace sx
