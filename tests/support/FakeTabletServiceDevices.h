#pragma once
// The tablets as the service's message port sees them, played by a test:
// a count, an eraser mode, device information by index, and settings and
// feature reports recorded as they come. Tablet i has the handle 100 + i.

#include <string>
#include <utility>
#include <vector>

#include "tabletservice/service/TabletServiceDevices.h"

namespace sx::test {

class FakeTabletServiceDevices : public TabletServiceDevices {
public:
    int32_t count = 2;
    int32_t eraser = 1;
    // Settings holding this key fail validation.
    std::string refusedKey = "ControlPoints";
    std::vector<std::pair<int64_t, PropertyValue::Dictionary>> settingsSeen;
    std::vector<FeatureReportRequest> writes;

    int32_t deviceCount() const override { return count; }
    std::optional<PropertyValue> deviceInfo(int32_t index) const override {
        if (index < 0 || index >= count) return std::nullopt;
        return PropertyValue(PropertyValue::Dictionary{
            {"ioService", 100 + index}, {"ProductName", "Tablet " + std::to_string(index)}});
    }
    SettingsOutcome setDeviceSettings(int64_t ioService, const PropertyValue::Dictionary& s,
                                      std::string* why) override {
        settingsSeen.emplace_back(ioService, s);
        if (ioService < 100 || ioService >= 100 + count) return SettingsOutcome::NoSuchTablet;
        if (s.count(refusedKey)) {
            *why = "13 control points (at most 12)";
            return SettingsOutcome::Refused;
        }
        return SettingsOutcome::Applied;
    }
    bool getFeatureReport(FeatureReportRequest& r) override {
        if (r.ioService != 100) return false;
        for (size_t i = 0; i < r.length && i < r.data.size(); ++i) r.data[i] = uint8_t(0xa0 + i);
        return true;
    }
    bool setFeatureReport(const FeatureReportRequest& r) override {
        writes.push_back(r);
        return r.ioService == 100;
    }
    int32_t eraserMode() const override { return eraser; }
};

}  // namespace sx::test
