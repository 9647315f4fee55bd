/*
 * Sets up a tablet in memory for tests. The constructor stores the displays and their union,
 * creates the CTabletDevice with a pointer to them, copies the parameters in and then has
 * BuildDefaultLayout derive the cells. Tests reach the device through * and ->.
 */
#pragma once
// A tablet record with parameters and the default layout, made without USB:
// what hot-cell and settings tests start from.

#include <memory>
#include <string>
#include <vector>

#include "tabletservice/device/CTabletDevice.h"
#include "tabletservice/device/TabletMapping.h"
#include "tabletservice/hotcells/CHotCell.h"
#include "tabletservice/settings/TabletSettings.h"

namespace sx::test {

// Tests override single fields by name and keep the rest, so changing a default here shifts the
// cell counts and coordinates they expect.
struct TabletParameters {
    int32_t maxWidth = 22000;
    int32_t maxHeight = 16000;
    int32_t maxPressure = 1023;
    int32_t linesPerInch = 2000;
    int32_t numberOfButtons = 3;
    int32_t devHotCellType = 0;
    int32_t switches = 4;
};

// One 1920x1080 display unless told otherwise.
struct LaidOutTablet {
    explicit LaidOutTablet(const TabletParameters& p = {},
                           std::vector<TabletRect> displayBounds = {{0, 0, 1920, 1080}}) {
        displays.bounds = std::move(displayBounds);
        for (const TabletRect& r : displays.bounds)
            displays.displayUnion = {std::min(displays.displayUnion.left, r.left),
                                     std::min(displays.displayUnion.top, r.top),
                                     std::max(displays.displayUnion.right, r.right),
                                     std::max(displays.displayUnion.bottom, r.bottom)};
        tablet = std::make_unique<CTabletDevice>(0x51, 0x1100, &displays);
        tablet->VID = 0x2179;
        tablet->PID = 0x54;
        // These must be set before BuildDefaultLayout runs, because cell sizes, cell counts and
        // the pressure curve are computed from them.
        tablet->MaxWidth = p.maxWidth;
        tablet->MaxHeight = p.maxHeight;
        tablet->MaxPressure = p.maxPressure;
        tablet->LinesPerInch = p.linesPerInch;
        tablet->NumberOfButtons = p.numberOfButtons;
        tablet->DevHotCellType = p.devHotCellType;
        tablet->dwSwitches = p.switches;
        BuildDefaultLayout(*tablet);
    }
    CTabletDevice& operator*() { return *tablet; }
    CTabletDevice* operator->() { return tablet.get(); }

    // Declared before the tablet, which was given its address, so it is destroyed after it.
    TabletDisplays displays;
    std::unique_ptr<CTabletDevice> tablet;
};

}  // namespace sx::test
