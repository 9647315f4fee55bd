#pragma once
// A device layer over a fake USB tablet, a recording sink, displays the test
// sets, and a delegate that records what the layer asked of the hot cells
// and the clients.

#include <gtest/gtest.h>

#include "tabletservice/device/TabletDevices.h"
#include "tests/support/FakeUsbTablet.h"
#include "tests/support/RecordingTabletSink.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sx::test {

class RecordingTabletDelegate : public TabletDeviceDelegate {
public:
    std::function<int32_t(CTabletDevice&, PenSample&, int32_t)> hitTest;
    CTabletDevice* tablet = nullptr;  // names the lists in `cells`
    std::vector<std::string> cells;   // "Left 3 2": list, index, state
    int loaded = 0;
    int devicesChanged = 0;
    int eraserModeChanged = 0;
    int displaysChanged = 0;

    int32_t HitTest(CTabletDevice& t, PenSample& sample, int32_t changed) override {
        return hitTest ? hitTest(t, sample, changed) : 0;
    }
    void RunCellInList(HotCellList& list, int32_t index, int32_t state) override {
        cells.push_back(listName(list) + " " + std::to_string(index) + " " + std::to_string(state));
    }
    void LoadAndSaveSettings(CTabletDevice&) override { ++loaded; }
    void DevicesChanged() override { ++devicesChanged; }
    void EraserModeChanged() override { ++eraserModeChanged; }
    void DisplaysChanged() override { ++displaysChanged; }

private:
    std::string listName(const HotCellList& list) const {
        if (!tablet) return "?";
        const std::pair<const HotCellList*, const char*> names[] = {
            {&tablet->Top, "Top"},           {&tablet->Left, "Left"},
            {&tablet->Right, "Right"},       {&tablet->Bottom, "Bottom"},
            {&tablet->Switches, "Switches"}, {&tablet->Scroller, "Scroller"},
            {&tablet->Buttons, "Buttons"}};
        for (const auto& [l, name] : names) {
            if (l == &list) return name;
        }
        return "?";
    }
};

class TabletFixture : public ::testing::Test {
protected:
    void SetUp() override {
        layer = std::make_unique<TabletDevices>(
            usb, sink, [this] { return displays; }, &delegate);
        ASSERT_TRUE(layer->InitDevices());
    }

    // A listed tablet made from `t`, attached before matching starts.
    CTabletDevice* connect(FakeTablet t = FakeTablet::make(), UsbDeviceId id = 1) {
        usb.attach(id, std::move(t));
        EXPECT_TRUE(layer->StartDeviceMatching());
        CTabletDevice* tablet = layer->FindDeviceByService(id);
        delegate.tablet = tablet;
        return tablet;
    }

    FakeUsbTablet usb;
    RecordingTabletSink sink;
    RecordingTabletDelegate delegate;
    std::optional<std::vector<DisplayBounds>> displays =
        std::vector{DisplayBounds{0, 0, 1920, 1080}};
    std::unique_ptr<TabletDevices> layer;
};

// Report 7: status (bit 6 out of range, bits 0-3 buttons), x, y, pressure.
inline std::vector<uint8_t> penReport(uint8_t status, int x, int y, int pressure) {
    return {7,
            status,
            uint8_t(x & 0xFF),
            uint8_t(x >> 8),
            uint8_t(y & 0xFF),
            uint8_t(y >> 8),
            uint8_t(pressure & 0xFF),
            uint8_t(pressure >> 8)};
}

}  // namespace sx::test
