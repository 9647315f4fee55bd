#pragma once
// The mapping of a tablet onto the displays and the shaping of its pressure.
//
// Rules:
// - Integer rectangles follow CTabletDevice.h: tablet units for the tablet,
//   global display coordinates (y down) for the displays and the mapping.
// - Nothing here divides by a value it has not checked: an empty rectangle or
//   a zero size leaves the input as it was (AspectFit) or the point unmapped.
// - The pressure table always has MaxPressure + 1 entries, each clamped to
//   0..MaxPressure; a tablet whose MaxPressure is below 1 has no table.
// - Pure functions apart from UpdateMappingRect and RebuildPressureTable,
//   which change the tablet they are given.

#include "tabletservice/device/CTabletDevice.h"

#include <span>
#include <vector>

// The active displays, main display first, and their union with the empty
// rectangle at the origin. No display known: both empty.
struct TabletDisplays {
    std::vector<TabletRect> bounds;
    TabletRect displayUnion;
};

// The largest rectangle of the aspect w:h centred in `r`; `r` itself when w
// or h is not positive.
TabletRect AspectFit(const TabletRect& r, int32_t w, int32_t h);

// Pulls (x, y) into Left..Right-1 and Top..Bottom-1; an empty side leaves
// that coordinate at the rectangle's Left or Top.
void ClampToRect(const TabletRect& r, int32_t& x, int32_t& y);

// ScreenMappingType 1 the ScreenMappingRect, n >= 2 display n - 2 when it
// exists, otherwise the display union.
void UpdateMappingRect(CTabletDevice& tablet);

// Fits the active area to the aspect of the mapping rectangle. With no
// display known (an empty mapping rectangle) the fit waits: fitPending is set
// and the layer fits again when displays appear.
void FitActiveArea(CTabletDevice& tablet);

// The curve through the control points at input x; -1 for fewer than two
// points. Points must have non-decreasing inputs (settings validation).
float PressureCurve(std::span<const ControlPoint> points, int32_t x);

// Clears the dirty flag and fills the table from the control points; gives
// the tablet no table when MaxPressure is below 1.
void RebuildPressureTable(CTabletDevice& tablet);

// The pressure a report gives, after the table: the raw value clamped to
// 0..MaxPressure first, then looked up (rebuilding a dirty table).
int32_t ShapePressure(CTabletDevice& tablet, int32_t raw);
