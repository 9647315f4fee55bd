#pragma once
// The displays the tablets map onto, taken from the platform's screens.
//
// Rules:
// - Global display coordinates: origin at the top-left corner of the main
//   (primary) display, y growing downward; the main display comes first,
//   then the others in the system's order.
// - Values are truncated to whole pixels: left and top from the origin,
//   right and bottom from origin plus size.
// - No screen at all gives none, so that the layer keeps its last list.
// - Main thread only; needs the Qt GUI application.

#include "platform/Screens.h"
#include "tabletservice/device/TabletDevices.h"

#include <vector>

std::vector<sx::DisplayBounds> DisplayBoundsOf(const std::vector<sx::ScreenInfo>& screens);

// A display query over sx::Screens::shared().
TabletDevices::DisplayQuery ScreenDisplayQuery();

// Calls layer.OnDisplaysReconfigured() on every change of the screens until
// the connection is broken; the layer must outlive it.
QMetaObject::Connection WatchScreenChanges(TabletDevices& layer);
