/*
 * Matches the cameras the source reports with the one stored in the preferences. cameraList has to
 * run first: it fills the table that setCameraName and defaultCameraName search, so before it they
 * find nothing, and after a camera is plugged in or out they answer from the old table until it
 * runs again.
 */
#include "app/shell/WebcamSettingsWindowController/WebcamSettingsWindowViewModel.h"

#include <QtGlobal>
#include <algorithm>

#include "app/foundation/PreferenceController.h"

namespace sx {

using P = PreferenceController;

WebcamSettingsWindowViewModel::WebcamSettingsWindowViewModel(CameraSource source)
    : source_(std::move(source)) {}

std::vector<std::string> WebcamSettingsWindowViewModel::cameraList() {
    // An empty std::function throws when called, so a missing source counts as no cameras.
    cameraInfos_ = source_ ? source_() : std::vector<CameraInfo>{};
    std::vector<std::string> names;
    for (const auto& camera : cameraInfos_) names.push_back(camera.name);
    auto stored = P::cameraDeviceID().value_or("");
    bool listed = std::any_of(cameraInfos_.begin(), cameraInfos_.end(),
                              [&](const CameraInfo& c) { return c.id == stored; });
    // The empty id is tested on its own, since a listed camera with an empty id would otherwise
    // pass for the stored one.
    if (stored.empty() || !listed) {
        // Empty texts remove the keys: no camera leaves nothing stored.
        P::setCameraDeviceID(cameraInfos_.empty() ? "" : cameraInfos_.front().id);
        P::setCameraDeviceName(cameraInfos_.empty() ? "" : cameraInfos_.front().name);
    }
    return names;
}

void WebcamSettingsWindowViewModel::setCameraName(const std::string& name) {
    auto it = std::find_if(cameraInfos_.begin(), cameraInfos_.end(),
                           [&](const CameraInfo& c) { return c.name == name; });
    if (it == cameraInfos_.end()) {
        qWarning("The chosen camera is not listed; no camera is stored");
        P::setCameraDeviceID(std::string());
        P::setCameraDeviceName(std::string());
        return;
    }
    P::setCameraDeviceName(it->name);
    P::setCameraDeviceID(it->id);
}

std::string WebcamSettingsWindowViewModel::defaultCameraName() const {
    auto stored = P::cameraDeviceID().value_or("");
    if (stored.empty()) return "";
    // The name comes from the table, not from the stored name, which may be older.
    auto it = std::find_if(cameraInfos_.begin(), cameraInfos_.end(),
                           [&](const CameraInfo& c) { return c.id == stored; });
    return it == cameraInfos_.end() ? "" : it->name;
}

}  // namespace sx
