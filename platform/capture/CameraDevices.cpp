/*
 * Finds capture nodes by scanning a folder for names made of "video" and digits, sorting them by
 * number and asking each driver what it can do. Nothing is cached and each descriptor is closed
 * again before the next node is tried, so a list holds no device open.
 */
#include "platform/capture/CameraDevices.h"

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/Descriptor.h"

namespace sx {
namespace {

// "video12" sorts after "video2": by number, as the kernel counts them.
int deviceNumber(const std::string& file) {
    return std::atoi(file.c_str() + std::strlen("video"));
}

}  // namespace

CameraDevices::~CameraDevices() = default;

V4l2CameraDevices::V4l2CameraDevices(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::vector<CameraDevice> V4l2CameraDevices::devices() {
    std::vector<std::string> files;
    std::error_code error;
    // The error_code overloads report a failed open or step through error instead of throwing. A
    // failure part way discards the names already gathered.
    for (std::filesystem::directory_iterator it(folder_, error), end; !error && it != end;
         it.increment(error)) {
        const std::string file = it->path().filename().string();
        // The size test matters because all_of is true for an empty range: a plain "video" would
        // pass without it, and deviceNumber() needs digits to read.
        if (file.rfind("video", 0) == 0 && file.size() > 5 &&
            std::all_of(file.begin() + 5, file.end(), [](char c) { return c >= '0' && c <= '9'; }))
            files.push_back(file);
    }
    if (error) {
        qWarning("camera devices: cannot list %s: %s", folder_.c_str(), error.message().c_str());
        return {};
    }
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        return deviceNumber(a) < deviceNumber(b);
    });

    std::vector<CameraDevice> found;
    for (const std::string& file : files) {
        const std::string path = (folder_ / file).string();
        // Non-blocking: a busy device still answers what it is.
        Descriptor fd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
        if (!fd) {
            qInfo("camera devices: %s cannot be opened (%s); left out", path.c_str(),
                  std::strerror(errno));
            continue;
        }
        v4l2_capability caps{};
        if (::ioctl(fd.get(), VIDIOC_QUERYCAP, &caps) != 0) continue;  // not a video node
        // capabilities covers the whole physical device, device_caps just this node. A camera's
        // metadata node can report capture in the first but not in the second, so the second wins
        // when the driver fills it in.
        const uint32_t which =
            (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
        if (!(which & V4L2_CAP_VIDEO_CAPTURE)) continue;
        const auto* card = reinterpret_cast<const char*>(caps.card);
        found.push_back({std::string(card, strnlen(card, sizeof caps.card)), "v4l2", path});
    }
    return found;
}

bool cameraDeviceOpens(const CameraDevice& device) {
    if (device.inputFormat != "v4l2") return true;
    const int fd = ::open(device.url.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace sx
