/*
 * Keeps the current capture service in a function-local static and refuses a start by default. A
 * reference from captureServices() is sure only until the next setter call, so callers fetch it
 * anew.
 */
#include "app/shell/Neighbours/CaptureServices.h"

#include <QtGlobal>

#include "platform/MainLoop.h"

namespace sx {

bool CaptureServices::startOrStopRecording() {
    qWarning("capture: this build has no recorder; no recording was started");
    return false;
}

namespace {
std::shared_ptr<CaptureServices>& current() {
    static std::shared_ptr<CaptureServices> services = std::make_shared<CaptureServices>();
    return services;
}
}  // namespace

CaptureServices& captureServices() {
    Q_ASSERT(isMainThread());
    return *current();
}

void setCaptureServices(std::shared_ptr<CaptureServices> services) {
    Q_ASSERT(isMainThread());
    current() = services ? std::move(services) : std::make_shared<CaptureServices>();
}

}  // namespace sx
