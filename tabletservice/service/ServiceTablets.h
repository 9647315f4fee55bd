#pragma once
// The tablets as the service's message port and its clients see them: the
// answers to the port's questions taken from the device layer and the
// settings store, and the device layer's notifications passed on to every
// client.
//
// Rules:
// - Settings a client sends go through TabletSettingsStore::ApplySettings,
//   the same validation settings loaded from a file pass; refused settings
//   change nothing and save nothing, and the refusal is said in a warning.
// - A tablet is named by its ioService, the handle its device information
//   carries; a handle outside the device handles' range names no tablet.
// - Feature reports take at most 8 bytes; a longer read is refused by the
//   device layer. A read that fails leaves the request's data as it was and
//   still answers, as the port's protocol says.
// - Notifications go nowhere until a service is connected, and nowhere
//   again once it is disconnected (teardown deletes the tablets after the
//   port may be gone).
// - Without a device layer every answer is "no tablet".
// - The layer, the store and the service outlive this object, or are
//   disconnected first. Main thread only.
// - makeServiceSink gives the uinput sink, or when /dev/uinput cannot be
//   used one that drops every event: the service then still serves its
//   clients. The fallback is said at once and again at the first event it
//   drops, never per event.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/input/TabletEventSink.h"

#include "tabletservice/device/TabletDeviceDelegate.h"
#include "tabletservice/service/TabletServiceDevices.h"

class TabletDevices;
class TabletSettingsStore;

namespace sx {

class TabletService;

std::unique_ptr<TabletEventSink> makeServiceSink(const std::string& uinputPath,
                                                 const DisplayBounds& displayUnion);

class ServiceTablets final : public TabletServiceDevices, public TabletDeviceDelegate {
public:
    explicit ServiceTablets(TabletSettingsStore& settings);

    // The device layer the answers come from; null for none.
    void setDevices(TabletDevices* layer) { layer_ = layer; }
    // The service the notifications go to; null for none.
    void setService(TabletService* service) { service_ = service; }

    int32_t deviceCount() const override;
    std::optional<PropertyValue> deviceInfo(int32_t index) const override;
    SettingsOutcome setDeviceSettings(int64_t ioService, const PropertyValue::Dictionary& settings,
                                      std::string* why) override;
    bool getFeatureReport(FeatureReportRequest& request) override;
    bool setFeatureReport(const FeatureReportRequest& request) override;
    int32_t eraserMode() const override;

    // The device layer's notifications, to every client.
    void DevicesChanged() override;
    void EraserModeChanged() override;
    void DisplaysChanged() override;

    // A hot cell's display text, to every client.
    void ShowText(const std::string& utf8);

private:
    CTabletDevice* tabletOf(int64_t ioService) const;
    void notify(int32_t id, const std::optional<Bytes>& payload = std::nullopt);

    TabletSettingsStore& settings_;
    TabletDevices* layer_ = nullptr;
    TabletService* service_ = nullptr;
};

}  // namespace sx
