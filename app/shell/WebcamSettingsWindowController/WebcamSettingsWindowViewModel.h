#pragma once
// The cameras the webcam window offers and the stored choice among them.
//
// The cameras come from a source given at construction (the system's video
// inputs in the program, a table in tests), in the system's order. When the
// stored camera is missing or no longer connected, listing stores the first
// camera; with no camera at all the stored id and name are cleared. Choices
// go to PreferenceController at once.
//
// Main thread only.

#include <functional>
#include <string>
#include <vector>

namespace sx {

struct CameraInfo {
    std::string id;
    std::string name;
};

class WebcamSettingsWindowViewModel {
public:
    using CameraSource = std::function<std::vector<CameraInfo>()>;

    explicit WebcamSettingsWindowViewModel(CameraSource source);

    // The cameras' names; rebuilds the table the other calls answer from.
    std::vector<std::string> cameraList();
    // Stores the first listed camera of that name; an unlisted name clears
    // the stored camera, with a warning.
    void setCameraName(const std::string& name);
    // "" when no camera is stored or the stored one is not listed.
    std::string defaultCameraName() const;

private:
    CameraSource source_;
    std::vector<CameraInfo> cameraInfos_;
};

}  // namespace sx
