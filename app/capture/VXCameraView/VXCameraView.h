#pragma once
// The capture view: a live camera picture in a widget, its frames and still
// images handed to a delegate, and the permission checks the program runs
// before it opens a camera or records.
//
// Rules:
// - Main thread only. Frames and still images reach the delegate on the main
//   thread; a frame or still not yet delivered when the preview stops is
//   dropped (the camera's own promise, platform/capture/Camera.h).
// - States: idle, previewing (delivering or paused). startCameraPreview()
//   moves idle to previewing, stopCameraPreview() returns to idle at once.
// - The picture fills the view with the aspect ratio kept (aspect-fill: the
//   longer overhang is cut off), over the background colour, clipped to the
//   corner radius; a corner radius of half the width makes a circle.
// - Cameras are chosen by name: the first device whose name contains
//   cameraDeviceName. Without a name the front or back camera is asked for,
//   and Video4Linux devices say neither, so the start then fails: callers
//   name the camera they want.
// - A camera that fails while previewing posts kVXCameraViewRuntimeError on
//   the default notification centre, with the view as sender and the reason
//   under "reason", so that every window showing a camera can react.
// - Permissions: Linux keeps no permission store. The camera and microphone
//   checks answer whether the device can be opened, the screen check whether
//   the display can be read. The camera and microphone completions run on
//   the main thread after the check has returned; the screen check answers
//   at once on the caller's thread. A refusal with the alert flag shows the
//   check's text in a modal alert; there is no system settings pane to open
//   afterwards, which is logged.

#include <QColor>
#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/NotificationCenter.h"
#include "platform/capture/Camera.h"
#include "platform/capture/CameraDevices.h"

namespace sx {

class VXCameraView;

inline constexpr const char* kVXCameraViewRuntimeError = "VXCameraViewRuntimeErrorNotification";

// Every operation is optional; the defaults do nothing.
class VXCameraViewDelegate {
public:
    virtual ~VXCameraViewDelegate() = default;
    // Declared for receivers; the view never sends it.
    virtual void vxCameraViewShakingLevel(VXCameraView& view, double level) {
        (void)view, (void)level;
    }
    virtual void vxCameraViewDidReceivePreviewImage(VXCameraView& view, const QImage& image) {
        (void)view, (void)image;
    }
    virtual void vxCameraViewDidGetStillImage(VXCameraView& view, const QImage& image) {
        (void)view, (void)image;
    }
};

enum class VXMediaType { Video, Audio };

inline constexpr const char* kAVCaptureSessionPresetPhoto = "AVCaptureSessionPresetPhoto";
inline constexpr const char* kAVCaptureSessionPresetHigh = "AVCaptureSessionPresetHigh";
inline constexpr const char* kAVCaptureSessionPresetMedium = "AVCaptureSessionPresetMedium";
inline constexpr const char* kAVCaptureSessionPresetLow = "AVCaptureSessionPresetLow";

class VXCameraView : public QWidget {
    Q_OBJECT
public:
    using CameraFactory = std::function<std::unique_ptr<Camera>()>;

    // The camera is made when a preview first starts; without a factory it
    // is a CameraSession over cameraDevices().
    explicit VXCameraView(QWidget* parent = nullptr, CameraFactory cameraFactory = {});
    ~VXCameraView() override;

    // ---- Class operations --------------------------------------------------

    // The devices every view and the class operations list; the system's
    // Video4Linux nodes unless replaced (null restores them).
    static std::shared_ptr<CameraDevices> cameraDevices();
    static void setCameraDevices(std::shared_ptr<CameraDevices> devices);

    // Every video device; the position is ignored.
    static std::vector<CameraDevice> captureDeviceWithPosition(int64_t position);
    static size_t numberOfCameras();
    // Video4Linux devices report no position, so neither is ever found.
    static std::optional<CameraDevice> frontCamera();
    static std::optional<CameraDevice> backCamera();
    static bool frontCameraAvailable();
    static bool backCameraAvailable();
    static bool canUseFlashForCameraType(uint64_t type);
    static bool canUseTorchForCameraType(uint64_t type);

    static void showAuthorizationAlertMsg(const std::string& message);
    static void checkPermissionWithMediaType(VXMediaType mediaType, bool showAuthorizationAlert,
                                             const std::string& alertMsg,
                                             std::function<void(bool granted)> completion);
    static void checkCameraPermissionWithShowAuthorizationAlert(
        bool showAuthorizationAlert, std::function<void(bool granted)> completion);
    static void checkMicrophonePermissionWithShowAuthorizationAlert(
        bool showAuthorizationAlert, std::function<void(bool granted)> completion);
    static void checkScreenRecordPermissionWithShowAuthorizationAlert(
        bool showAuthorizationAlert, std::function<void(bool granted)> completion);
    static void checkScreenVideoRecordFullPermissionWithShowAuthorizationAlert(
        bool showAuthorizationAlert, std::function<void(bool granted)> completion);

    // Whether a device of the kind can be opened now. Tests replace them;
    // an empty probe restores the system's.
    using PermissionProbe = std::function<bool()>;
    static void setPermissionProbe(VXMediaType mediaType, PermissionProbe probe);

    // ---- Properties --------------------------------------------------------

    VXCameraViewDelegate* delegate() const { return delegate_; }
    void setDelegate(VXCameraViewDelegate* delegate) { delegate_ = delegate; }  // not owned
    const std::string& sessionPreset() const { return sessionPreset_; }
    // Stored: the camera engine takes a device's own size.
    void setSessionPreset(std::string preset) { sessionPreset_ = std::move(preset); }
    double maxStillImageLength() const { return maxStillImageLength_; }
    void setMaxStillImageLength(double length) { maxStillImageLength_ = length; }
    bool needCropImageByPreviewSize() const { return needCropImageByPreviewSize_; }
    void setNeedCropImageByPreviewSize(bool need) { needCropImageByPreviewSize_ = need; }
    uint64_t vxCameraType() const { return vxCameraType_; }
    void setVxCameraType(uint64_t type) { vxCameraType_ = type; }
    const std::string& cameraDeviceName() const { return cameraDeviceName_; }
    void setCameraDeviceName(std::string name) { cameraDeviceName_ = std::move(name); }
    bool supportVideoMirrored() const { return supportVideoMirrored_; }
    void setSupportVideoMirrored(bool mirrored);

    QColor backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const QColor& color);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);

    // ---- Instance operations -----------------------------------------------

    [[nodiscard]] bool startCameraPreview();
    void stopCameraPreview();
    void pauseCameraPreview();
    void resumeCameraPreview();
    void captureStillImage();

    bool isPreviewing() const;
    bool canCaptureStillImage() const;
    // The latest frame painted; null while idle.
    const QImage& currentFrame() const { return frame_; }
    // The camera while one was made; for tests and diagnostics.
    Camera* camera() const { return camera_.get(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<CameraDevice> chooseCamera() const;
    void frameArrived(const QImage& frame);
    void cameraFailed(const std::string& reason);

    CameraFactory cameraFactory_;
    std::unique_ptr<Camera> camera_;
    VXCameraViewDelegate* delegate_ = nullptr;  // not owned
    std::string sessionPreset_ = kAVCaptureSessionPresetPhoto;
    double maxStillImageLength_ = 0;
    bool needCropImageByPreviewSize_ = true;
    uint64_t vxCameraType_ = 0;
    std::string cameraDeviceName_;
    bool supportVideoMirrored_ = false;
    bool previewing_ = false;
    QColor backgroundColor_ = Qt::transparent;
    double cornerRadius_ = 0;
    QImage frame_;
};

}  // namespace sx
