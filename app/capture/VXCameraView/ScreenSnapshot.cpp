#include "app/capture/VXCameraView/ScreenSnapshot.h"

#include "platform/Screens.h"

namespace sx::ScreenSnapshot {
namespace {

std::shared_ptr<ScreenGrabber>& grabberSlot() {
    static std::shared_ptr<ScreenGrabber> grabber;
    return grabber;
}

}  // namespace

void setScreenGrabber(std::shared_ptr<ScreenGrabber> grabber) {
    grabberSlot() = std::move(grabber);
}

ScreenGrabber& screenGrabber() {
    auto& grabber = grabberSlot();
    if (!grabber) grabber = std::make_shared<X11ScreenGrabber>();
    return *grabber;
}

QImage snapshotImageWithRect(const Rect& rect, uint32_t windowID) {
    return screenGrabber().grab(rect, windowID);
}

QImage snapshotImage() {
    return snapshotImageWithRect(Screens::shared().mainScreen().frame);
}

QImage snapshotImageBelowWindowWithID(std::optional<uint32_t> windowID) {
    if (!windowID) return snapshotImage();
    return snapshotImageWithRect(Screens::shared().mainScreen().frame, *windowID);
}

bool canScreenRecording() {
    return screenGrabber().canRecordScreen();
}

}  // namespace sx::ScreenSnapshot
