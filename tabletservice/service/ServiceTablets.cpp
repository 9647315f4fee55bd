/*
 * Stands between the message port and the device layer. Requests come in with a device index or a
 * handle, are resolved to a tablet and passed to the layer or the settings store; changes in the
 * layer go the other way, as notifications through the service. Both the layer and the service are
 * plain pointers that may be null, so each path tests its pointer before using it.
 */
#include "tabletservice/service/ServiceTablets.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>

#include <QtGlobal>

#include "platform/input/UinputTabletSink.h"
#include "tabletservice/device/TabletDevices.h"
#include "tabletservice/service/TabletService.h"
#include "tabletservice/settings/TabletSettings.h"
#include "tabletservice/settings/TabletSettingsStore.h"

namespace sx {
namespace {

// Stands in for the input device and swallows events. said_ keeps the warning to the first one,
// since a pen can send a great many events a second.
class DroppingTabletSink final : public TabletEventSink {
public:
    void post(const TabletEvent& event) override {
        if (said_) return;
        said_ = true;
        qWarning("StylorantService: tablet event %d dropped: no input device to post it to",
                 event.type);
    }

private:
    bool said_ = false;
};

}  // namespace

std::unique_ptr<TabletEventSink> makeServiceSink(const std::string& uinputPath,
                                                 const DisplayBounds& displayUnion) {
    // Filled by a failed create() for the warning below; the caller gets a sink in either case and
    // need not test for null.
    std::string error;
    if (auto sink = UinputTabletSink::create(uinputPath, displayUnion, &error)) return sink;
    qWarning(
        "StylorantService: %s cannot be used (%s); tablet input is dropped, the service "
        "serves its clients",
        uinputPath.c_str(), error.c_str());
    return std::make_unique<DroppingTabletSink>();
}

ServiceTablets::ServiceTablets(TabletSettingsStore& settings) : settings_(settings) {}

int32_t ServiceTablets::deviceCount() const {
    return layer_ ? layer_->DeviceCount() : 0;
}

std::optional<PropertyValue> ServiceTablets::deviceInfo(int32_t index) const {
    if (!layer_) return std::nullopt;
    // An index may have no tablet, for instance when the count was asked before one was unplugged,
    // so the result is tested.
    const CTabletDevice* tablet = layer_->FindDeviceByIndex(index);
    if (!tablet) return std::nullopt;
    return PropertyValue(DeviceInfoDictionary(*tablet));
}

CTabletDevice* ServiceTablets::tabletOf(int64_t ioService) const {
    // A handle that does not fit a device id must not wrap onto another
    // tablet's.
    if (!layer_ || ioService < 0 || ioService > std::numeric_limits<UsbDeviceId>::max())
        return nullptr;
    return layer_->FindDeviceByService(static_cast<UsbDeviceId>(ioService));
}

TabletServiceDevices::SettingsOutcome ServiceTablets::setDeviceSettings(
    int64_t ioService, const PropertyValue::Dictionary& settings, std::string* why) {
    CTabletDevice* tablet = tabletOf(ioService);
    if (!tablet) return SettingsOutcome::NoSuchTablet;
    // There is no default case, so a compiler can point out an outcome added to the store later.
    // The return after the switch covers a value outside the enumerators and counts it as a
    // refusal.
    switch (settings_.ApplySettings(*tablet, settings, why)) {
        case TabletSettingsStore::ApplyOutcome::Applied:
            return SettingsOutcome::Applied;
        case TabletSettingsStore::ApplyOutcome::Refused:
            return SettingsOutcome::Refused;
        case TabletSettingsStore::ApplyOutcome::SaveFailed:
            return SettingsOutcome::SaveFailed;
    }
    return SettingsOutcome::Refused;
}

// True means that the tablet was found, not that the read succeeded.
bool ServiceTablets::getFeatureReport(FeatureReportRequest& request) {
    CTabletDevice* tablet = tabletOf(request.ioService);
    if (!tablet) return false;
    // The port refuses lengths above 8 before asking; the layer reads into
    // a copy so that a failed read leaves the request's data untouched.
    std::array<uint8_t, 8> data = request.data;
    // Keeps the span inside the 8-byte array even if a caller skipped the port's check: 20 becomes
    // 8. With a length of 3 the layer gets the first three bytes to fill, and the other five keep
    // the client's values.
    const size_t length = std::min<size_t>(request.length, data.size());
    // A failed read is said by the layer; the client gets the bytes it sent.
    if (layer_->GetFeatureReport(*tablet, request.reportId, std::span(data.data(), length)))
        request.data = data;
    return true;
}

// As with reading, true means that the tablet exists. All 8 data bytes are handed on, whatever
// request.length says.
bool ServiceTablets::setFeatureReport(const FeatureReportRequest& request) {
    CTabletDevice* tablet = tabletOf(request.ioService);
    if (!tablet) return false;
    // A failed write is said by the layer; request 8 has no answer to carry it.
    (void)layer_->SetFeatureReport(*tablet, request.reportId,
                                   std::span<const uint8_t, 8>(request.data));
    return true;
}

int32_t ServiceTablets::eraserMode() const {
    return layer_ ? layer_->EraserMode() : 0;
}

void ServiceTablets::notify(int32_t id, const std::optional<Bytes>& payload) {
    // No connection given means that the service sends to its whole client list.
    if (service_) service_->NotifyClients(std::nullopt, id, payload);
}

void ServiceTablets::DevicesChanged() {
    notify(kNotifyDevicesChanged);
}
void ServiceTablets::EraserModeChanged() {
    notify(kNotifyEraserModeChanged);
}
void ServiceTablets::DisplaysChanged() {
    notify(kNotifyDisplaysChanged);
}

void ServiceTablets::ShowText(const std::string& utf8) {
    // An empty text still sends a payload, the two bytes of the byte-order mark, so it differs
    // from a notification without one.
    notify(kNotifyShowText, encodeUtf16String(utf8));
}

}  // namespace sx
