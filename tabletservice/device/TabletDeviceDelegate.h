#pragma once
// What the device layer asks of the rest of the service: the hot cells, the
// settings and the clients. Every method has a do-nothing default, so that
// the layer runs alone in tests: no cell is ever hit, nothing is loaded, no
// client hears anything.

#include "tabletservice/device/CTabletDevice.h"

#include <cstdint>

class TabletDeviceDelegate {
public:
    virtual ~TabletDeviceDelegate() = default;

    // The hit code of a pen sample (0 inside the drawing area, -1 outside
    // every cell, else a cell's code); may clear, in sample.buttons, bits of
    // buttons whose function is 8.
    virtual int32_t HitTest(CTabletDevice& tablet, PenSample& sample, int32_t changed) {
        (void)tablet;
        (void)sample;
        (void)changed;
        return 0;
    }
    // Runs the cell at `index` of `list` when it exists; state 0 release,
    // 1 press, 2 click.
    virtual void RunCellInList(HotCellList& list, int32_t index, int32_t state) {
        (void)list;
        (void)index;
        (void)state;
    }
    // The tablet's parameters were read: load its settings, then save them.
    virtual void LoadAndSaveSettings(CTabletDevice& tablet) { (void)tablet; }

    // Notifications for every client.
    virtual void DevicesChanged() {}
    virtual void EraserModeChanged() {}
    virtual void DisplaysChanged() {}
};
