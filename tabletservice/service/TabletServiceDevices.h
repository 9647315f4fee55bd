#pragma once
// What the service's message port asks of the tablets: the delegate through
// which the port reaches the device list, the settings and the eraser mode
// without knowing how they are kept. Every question has a "no tablet"
// default, so that a port without devices answers as a service with no
// tablet plugged in.
//
// Indices count the device list in arrival order; ioService is the handle a
// tablet's device information names it by.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/PropertyValue.h"
#include "tabletservice/service/ServiceProtocol.h"

namespace sx {

class TabletServiceDevices {
public:
    virtual ~TabletServiceDevices() = default;

    virtual int32_t deviceCount() const { return 0; }
    // The device-information dictionary of the tablet at `index`; none when
    // no tablet has that index.
    virtual std::optional<PropertyValue> deviceInfo(int32_t /*index*/) const {
        return std::nullopt;
    }

    enum class SettingsOutcome {
        Applied,       // validated, applied, saved, mapping recomputed
        NoSuchTablet,  // nothing changed
        Refused,       // failed the validation loaded settings pass; nothing changed
        SaveFailed,    // applied, but the file was not written
    };
    // Settings sent by a client go through the same validation as settings
    // loaded from the file; `why` says what was refused or failed.
    virtual SettingsOutcome setDeviceSettings(int64_t /*ioService*/,
                                              const PropertyValue::Dictionary& /*settings*/,
                                              std::string* /*why*/) {
        return SettingsOutcome::NoSuchTablet;
    }

    // Reads the feature report request.reportId of the tablet
    // request.ioService into request.data (left as it was when the read
    // fails). False when no tablet has that handle.
    virtual bool getFeatureReport(FeatureReportRequest& /*request*/) { return false; }
    // Writes request.data as the feature report; false when no tablet has
    // that handle.
    virtual bool setFeatureReport(const FeatureReportRequest& /*request*/) { return false; }

    virtual int32_t eraserMode() const { return 0; }
};

}  // namespace sx
