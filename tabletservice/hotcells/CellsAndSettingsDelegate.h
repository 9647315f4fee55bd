#pragma once
// The device layer's questions about hot cells and settings, answered by the
// cell model and the settings store: the hit test of a pen sample, running a
// cell of a list, and loading then saving a tablet's settings once its
// parameters are known. The client notifications are not ours: they pass on
// to the service's own delegate when one is given, else nowhere.
//
// The host, the store and the next delegate outlive this one. Main thread
// only.

#include "tabletservice/device/TabletDeviceDelegate.h"
#include "tabletservice/hotcells/CHotCell.h"

class TabletSettingsStore;

class CellsAndSettingsDelegate final : public TabletDeviceDelegate {
public:
    CellsAndSettingsDelegate(HotCellHost& host, TabletSettingsStore& settings,
                             TabletDeviceDelegate* notifications = nullptr);

    int32_t HitTest(CTabletDevice& tablet, PenSample& sample, int32_t changed) override;
    void RunCellInList(HotCellList& list, int32_t index, int32_t state) override;
    // A save that fails is reported by the store; the tablet stays listed
    // with the settings it loaded.
    void LoadAndSaveSettings(CTabletDevice& tablet) override;

    void DevicesChanged() override;
    void EraserModeChanged() override;
    void DisplaysChanged() override;

private:
    HotCellHost& host_;
    TabletSettingsStore& settings_;
    TabletDeviceDelegate* next_;  // not owned
};
