/*
 * Passes each device-layer call on to the free cell functions, the settings store or the next
 * delegate, and keeps no state of its own.
 */
#include "tabletservice/hotcells/CellsAndSettingsDelegate.h"

#include "tabletservice/settings/TabletSettingsStore.h"

CellsAndSettingsDelegate::CellsAndSettingsDelegate(HotCellHost& host, TabletSettingsStore& settings,
                                                   TabletDeviceDelegate* notifications)
    : host_(host), settings_(settings), next_(notifications) {}

int32_t CellsAndSettingsDelegate::HitTest(CTabletDevice& tablet, PenSample& sample,
                                          int32_t changed) {
    // The leading :: reaches the free function; without it the name would find this method and
    // call itself without end.
    return ::HitTest(tablet, sample, changed);
}

void CellsAndSettingsDelegate::RunCellInList(HotCellList& list, int32_t index, int32_t state) {
    ::RunCellInList(list, index, state, host_);
}

void CellsAndSettingsDelegate::LoadAndSaveSettings(CTabletDevice& tablet) {
    // Loading comes first, so that the save writes back the loaded settings and not what the
    // tablet held before.
    settings_.LoadSettings(tablet);
    (void)settings_.SaveSettings(tablet);
}

void CellsAndSettingsDelegate::DevicesChanged() {
    if (next_) next_->DevicesChanged();
}

void CellsAndSettingsDelegate::EraserModeChanged() {
    if (next_) next_->EraserModeChanged();
}

void CellsAndSettingsDelegate::DisplaysChanged() {
    if (next_) next_->DisplaysChanged();
}
