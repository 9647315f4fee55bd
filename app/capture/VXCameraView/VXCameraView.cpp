#include "app/capture/VXCameraView/VXCameraView.h"

#include "app/foundation/PreferenceController.h"

#include <QPainter>
#include <QPainterPath>
#include <QtGlobal>

#include <cmath>
#include <mutex>

#include "app/capture/VXCameraView/ScreenSnapshot.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/shell/AlertController/AlertController.h"
#include "platform/MainLoop.h"
#include "platform/audio/AudioDevices.h"
#include "platform/capture/CameraSession.h"

namespace sx {
namespace {

constexpr const char* kAlertTable = "VXCameraView";

struct ClassState {
    std::mutex mutex;
    std::shared_ptr<CameraDevices> devices;
    VXCameraView::PermissionProbe cameraProbe;
    VXCameraView::PermissionProbe microphoneProbe;
};

ClassState& classState() {
    static ClassState state;
    return state;
}

bool systemCameraOpens() {
    for (const auto& device : VXCameraView::cameraDevices()->devices())
        if (cameraDeviceOpens(device)) return true;
    return false;
}

bool probe(VXMediaType mediaType) {
    VXCameraView::PermissionProbe probe;
    {
        auto& state = classState();
        std::lock_guard lock(state.mutex);
        probe = mediaType == VXMediaType::Video ? state.cameraProbe : state.microphoneProbe;
    }
    if (probe) return probe();
    return mediaType == VXMediaType::Video ? systemCameraOpens() : microphoneReachable();
}

// Aspect-fill: the frame scaled to cover the target, centred, overhang cut.
QRectF aspectFillSource(const QSize& frame, const QSizeF& target) {
    if (frame.isEmpty() || target.isEmpty()) return {};
    const double scale = std::max(target.width() / frame.width(), target.height() / frame.height());
    const double w = target.width() / scale;
    const double h = target.height() / scale;
    return {(frame.width() - w) / 2, (frame.height() - h) / 2, w, h};
}

}  // namespace

VXCameraView::VXCameraView(QWidget* parent, CameraFactory cameraFactory)
    : QWidget(parent), cameraFactory_(std::move(cameraFactory)) {
    setAttribute(Qt::WA_TranslucentBackground);
}

VXCameraView::~VXCameraView() {
    if (camera_) camera_->stop();
}

// ---- Class operations -------------------------------------------------------

std::shared_ptr<CameraDevices> VXCameraView::cameraDevices() {
    auto& state = classState();
    std::lock_guard lock(state.mutex);
    if (!state.devices) state.devices = std::make_shared<V4l2CameraDevices>();
    return state.devices;
}

void VXCameraView::setCameraDevices(std::shared_ptr<CameraDevices> devices) {
    auto& state = classState();
    std::lock_guard lock(state.mutex);
    state.devices = std::move(devices);
}

std::vector<CameraDevice> VXCameraView::captureDeviceWithPosition(int64_t position) {
    (void)position;
    return cameraDevices()->devices();
}

size_t VXCameraView::numberOfCameras() {
    return cameraDevices()->devices().size();
}

std::optional<CameraDevice> VXCameraView::frontCamera() {
    return std::nullopt;
}
std::optional<CameraDevice> VXCameraView::backCamera() {
    return std::nullopt;
}
bool VXCameraView::frontCameraAvailable() {
    return frontCamera().has_value();
}
bool VXCameraView::backCameraAvailable() {
    return backCamera().has_value();
}
// Flash and torch belong to a camera of a known position, and no camera
// here has one.
bool VXCameraView::canUseFlashForCameraType(uint64_t type) {
    (void)type;
    return false;
}
bool VXCameraView::canUseTorchForCameraType(uint64_t type) {
    (void)type;
    return false;
}

void VXCameraView::showAuthorizationAlertMsg(const std::string& message) {
    AlertController::showAlertWithMessage(message, localized("MLS_Done"));
    qWarning("No system settings pane for privacy on this system; the user was told: %s",
             message.c_str());
}

void VXCameraView::checkPermissionWithMediaType(VXMediaType mediaType, bool showAuthorizationAlert,
                                                const std::string& alertMsg,
                                                std::function<void(bool granted)> completion) {
    const bool granted = probe(mediaType);
    if (!granted)
        qWarning("%s", mediaType == VXMediaType::Video
                           ? "The camera cannot be opened; its use is refused"
                           : "The microphone cannot be reached: no sound server is running");
    // The caller must be able to finish its own work before the answer
    // comes, as it would while the system asks the user.
    runLater([granted, showAuthorizationAlert, alertMsg, completion = std::move(completion)] {
        if (!granted && showAuthorizationAlert) showAuthorizationAlertMsg(alertMsg);
        if (completion) completion(granted);
    });
}

void VXCameraView::checkCameraPermissionWithShowAuthorizationAlert(
    bool showAuthorizationAlert, std::function<void(bool granted)> completion) {
    checkPermissionWithMediaType(VXMediaType::Video, showAuthorizationAlert,
                                 localizedFromTable("MLS_CameraAuthorizationAlertOSX", kAlertTable),
                                 std::move(completion));
}

void VXCameraView::checkMicrophonePermissionWithShowAuthorizationAlert(
    bool showAuthorizationAlert, std::function<void(bool granted)> completion) {
    // No system here grants or refuses a microphone: one that cannot be
    // reached has no sound server behind it, and the user is told that.
    checkPermissionWithMediaType(VXMediaType::Audio, showAuthorizationAlert,
                                 localized("MLS_NoSoundServer"), std::move(completion));
}

void VXCameraView::checkScreenRecordPermissionWithShowAuthorizationAlert(
    bool showAuthorizationAlert, std::function<void(bool granted)> completion) {
    const bool granted = ScreenSnapshot::canScreenRecording();
    if (!granted) {
        qWarning("The screen cannot be read; recording it is refused");
        if (showAuthorizationAlert)
            showAuthorizationAlertMsg(
                localizedFromTable("MLS_ScreenCaptureAuthorizationAlert", kAlertTable));
    }
    if (completion) completion(granted);
}

void VXCameraView::checkScreenVideoRecordFullPermissionWithShowAuthorizationAlert(
    bool showAuthorizationAlert, std::function<void(bool granted)> completion) {
    checkScreenRecordPermissionWithShowAuthorizationAlert(
        showAuthorizationAlert,
        [showAuthorizationAlert, completion = std::move(completion)](bool granted) mutable {
            if (!granted) {
                if (completion) completion(false);
                return;
            }
            // Recording without sound opens no microphone, so it needs none.
            if (PreferenceController::recordAudioChoice() == kRecordAudioNone) {
                if (completion) completion(true);
                return;
            }
            checkMicrophonePermissionWithShowAuthorizationAlert(showAuthorizationAlert,
                                                                std::move(completion));
        });
}

void VXCameraView::setPermissionProbe(VXMediaType mediaType, PermissionProbe probe) {
    auto& state = classState();
    std::lock_guard lock(state.mutex);
    (mediaType == VXMediaType::Video ? state.cameraProbe : state.microphoneProbe) =
        std::move(probe);
}

// ---- Instance operations ----------------------------------------------------

void VXCameraView::setSupportVideoMirrored(bool mirrored) {
    supportVideoMirrored_ = mirrored;
    if (previewing_ && camera_) camera_->setMirrored(mirrored);
}

void VXCameraView::setBackgroundColor(const QColor& color) {
    backgroundColor_ = color;
    update();
}

void VXCameraView::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    update();
}

std::optional<CameraDevice> VXCameraView::chooseCamera() const {
    const auto devices = cameraDevices()->devices();
    if (devices.empty()) {
        qWarning("No camera is connected");
        return std::nullopt;
    }
    if (cameraDeviceName_.empty()) {
        auto camera = vxCameraType_ == 0 ? frontCamera() : backCamera();
        if (!camera)
            qWarning("No camera says it is the %s camera, and no camera was named",
                     vxCameraType_ == 0 ? "front" : "back");
        return camera;
    }
    for (const auto& device : devices)
        if (device.name.find(cameraDeviceName_) != std::string::npos) return device;
    qWarning("No camera's name contains \"%s\"", cameraDeviceName_.c_str());
    return std::nullopt;
}

bool VXCameraView::startCameraPreview() {
    if (previewing_ && camera_ && camera_->isRunning()) return true;
    const auto device = chooseCamera();
    if (!device) {
        stopCameraPreview();
        return false;
    }
    if (!camera_) {
        camera_ =
            cameraFactory_ ? cameraFactory_() : std::make_unique<CameraSession>(cameraDevices());
    }
    camera_->setFrameHandler([this](const QImage& frame) { frameArrived(frame); });
    camera_->setErrorHandler([this](const std::string& reason) { cameraFailed(reason); });
    camera_->setMirrored(supportVideoMirrored_);
    camera_->resume();
    if (!camera_->start(device->name)) {
        stopCameraPreview();
        return false;
    }
    previewing_ = true;
    return true;
}

void VXCameraView::stopCameraPreview() {
    if (camera_) {
        camera_->setFrameHandler({});
        camera_->setErrorHandler({});
        camera_->stop();
    }
    previewing_ = false;
    frame_ = QImage();
    update();
}

void VXCameraView::pauseCameraPreview() {
    if (previewing_ && camera_) camera_->pause();
}

void VXCameraView::resumeCameraPreview() {
    if (previewing_ && camera_) camera_->resume();
}

bool VXCameraView::isPreviewing() const {
    return previewing_ && camera_ && camera_->isRunning();
}

bool VXCameraView::canCaptureStillImage() const {
    return isPreviewing() && camera_->canCaptureStillImage();
}

void VXCameraView::captureStillImage() {
    if (!canCaptureStillImage()) return;
    const int maxLength =
        maxStillImageLength_ > 0 ? static_cast<int>(std::trunc(maxStillImageLength_)) : 0;
    camera_->captureStillImage(maxLength, [this](const StillImage& still) {
        if (still.image.isNull()) return;  // the camera said why
        if (delegate_) delegate_->vxCameraViewDidGetStillImage(*this, still.image);
    });
}

void VXCameraView::frameArrived(const QImage& frame) {
    frame_ = frame;
    update();
    if (delegate_) delegate_->vxCameraViewDidReceivePreviewImage(*this, frame);
}

void VXCameraView::cameraFailed(const std::string& reason) {
    previewing_ = false;
    NotificationCenter::defaultCenter().post(kVXCameraViewRuntimeError, {}, {{"reason", reason}},
                                             this);
}

void VXCameraView::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    painter.setClipPath(clip);
    painter.fillRect(rect(), backgroundColor_);
    if (!frame_.isNull())
        painter.drawImage(QRectF(rect()), frame_, aspectFillSource(frame_.size(), size()));
}

}  // namespace sx
