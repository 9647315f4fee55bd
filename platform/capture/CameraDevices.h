#pragma once
// The video capture devices a camera can open.
//
// A device is a libavdevice input: its input format and the address that
// format opens. On Linux the devices are the Video4Linux capture nodes
// (/dev/video*) named by their driver's card name; a node that is no video
// capture device (a metadata node, a codec) is left out. Tests hand a camera
// a list holding a generated source ("lavfi" with a test pattern) so that the
// whole path from decoding to the main thread runs without a camera.
//
// Listing asks the system each time: plugging a camera in shows up in the
// next list. The list keeps the system's order of device numbers.

#include <filesystem>
#include <string>
#include <vector>

namespace sx {

struct CameraDevice {
    std::string name;         // what people read; camera names match against it
    std::string inputFormat;  // "v4l2", or "lavfi" for a generated source
    std::string url;          // "/dev/video0", or a filter graph for lavfi

    bool operator==(const CameraDevice&) const = default;
};

class CameraDevices {
public:
    virtual ~CameraDevices();
    virtual std::vector<CameraDevice> devices() = 0;
};

// Whether the user may use the camera: a Video4Linux node opens for reading
// and writing; a generated source (lavfi) always may.
bool cameraDeviceOpens(const CameraDevice& device);

// The Video4Linux capture nodes in a folder (the system's /dev unless told).
class V4l2CameraDevices final : public CameraDevices {
public:
    explicit V4l2CameraDevices(std::filesystem::path folder = "/dev");
    std::vector<CameraDevice> devices() override;

private:
    std::filesystem::path folder_;
};

// A fixed list: generated sources for tests and benchmarks.
class ListedCameraDevices final : public CameraDevices {
public:
    explicit ListedCameraDevices(std::vector<CameraDevice> devices)
        : devices_(std::move(devices)) {}
    std::vector<CameraDevice> devices() override { return devices_; }

private:
    std::vector<CameraDevice> devices_;
};

}  // namespace sx
