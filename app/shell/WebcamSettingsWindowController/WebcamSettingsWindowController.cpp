/*
 * Builds and runs the dialog that picks a camera, video quality, corner, mask and mirroring before
 * the camera opens. The camera goes to the view model, and corner, mask and mirroring to the
 * preferences, as soon as the user touches the control; quality alone waits for Done, so Cancel
 * leaves the others as picked. Done, Cancel, the close button and Escape all end in
 * closeWindowAction(), which works once. While the controller lives, a change in the connected
 * cameras refills the camera list.
 */
#include "app/shell/WebcamSettingsWindowController/WebcamSettingsWindowController.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/shell/Buttons/SXButton1.h"
#include "platform/windows/OverlayWindow.h"

namespace sx {

namespace {

using P = PreferenceController;

QString text(const char* key) {
    return QString::fromStdString(localized(key));
}

// Items in the order of their stored numbers.
constexpr const char* kCorners[] = {"MLS_TopLeft", "MLS_TopRight", "MLS_BottomLeft",
                                    "MLS_BottomRight"};
constexpr const char* kMasks[] = {"MLS_MaskCircle", "MLS_MaskSquare"};
// onClickDoneButton() turns these texts back into 0, 1 and 2 by itself, so a change of order here
// has to be made there as well.
constexpr const char* kQualities[] = {"MLS_MovieQualityHigh", "MLS_MovieQualityMedium",
                                      "MLS_MovieQualityLow"};

// N comes from the array, so the range test follows the list: with four corners, 3 selects the
// last and 4 selects nothing.
template <size_t N>
QComboBox* makePopup(const char* const (&keys)[N], uint64_t stored, QWidget* parent) {
    auto* popup = new QComboBox(parent);
    for (const char* key : keys) popup->addItem(text(key));
    // A stored number outside the list shows no item.
    popup->setCurrentIndex(stored < N ? int(stored) : -1);
    return popup;
}

// The returned function holds a reference, so the camera inputs have to outlive it; it reads them
// afresh at each call.
WebcamSettingsWindowViewModel::CameraSource sourceOf(VideoInputs& cameras) {
    return [&cameras] {
        std::vector<CameraInfo> list;
        for (const auto& input : cameras.inputs()) list.push_back({input.id, input.name});
        return list;
    };
}

}  // namespace

// The close button and Escape count as Cancel.
class WebcamSettingsWindowController::Dialog : public QDialog {
public:
    explicit Dialog(WebcamSettingsWindowController& owner) : owner_(owner) {}

protected:
    void closeEvent(QCloseEvent* event) override {
        // Ignoring the event keeps Qt from closing the dialog itself; closeWindowAction() hides it
        // after stopping the modal run.
        event->ignore();
        owner_.onClickCancelButton();
    }
    void reject() override { owner_.onClickCancelButton(); }

private:
    WebcamSettingsWindowController& owner_;
};

WebcamSettingsWindowController::WebcamSettingsWindowController(
    VideoInputs& cameras, QualityStore quality, WebcamSettingsWindowDelegate* delegate,
    ModalRunner& runner)
    : cameras_(cameras),
      quality_(std::move(quality)),
      delegate_(delegate),
      runner_(runner),
      model_(sourceOf(cameras)) {
    // customUI() fills the camera list from model_, and the change callback needs the pop-up it
    // makes, so the callback is set last.
    customUI();
    cameras_.setOnChange([this] { reloadCameras(); });
}

WebcamSettingsWindowController::~WebcamSettingsWindowController() {
    // The callback holds this controller, and the camera inputs live on without it; a later change
    // would otherwise call into a destroyed object.
    cameras_.setOnChange(nullptr);
}

void WebcamSettingsWindowController::customUI() {
    dialog_ = std::make_unique<Dialog>(*this);
    dialog_->setWindowTitle(text("MLS_CameraSetting"));
    // The arrow over the whole window, whatever a board under it asked for.
    dialog_->setCursor(Qt::ArrowCursor);
    auto* root = new QVBoxLayout(dialog_.get());
    auto* form = new QFormLayout;
    root->addLayout(form);

    cameraPopup_ = new QComboBox(dialog_.get());
    cameraPopup_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cameraPopup_->setMinimumWidth(200);
    form->addRow(text("MLS_SettingDeviceName"), cameraPopup_);
    reloadCameras();

    // A quality store handed in by the opener goes before the preference, for reading here and for
    // writing in onClickDoneButton(); each half is tested separately.
    const uint64_t quality = quality_.get ? quality_.get() : P::movieQuality();
    qualityPopup_ = makePopup(kQualities, quality, dialog_.get());
    form->addRow(text("MLS_SettingVideoFormat"), qualityPopup_);
    locationPopup_ = makePopup(kCorners, P::deviceLocation(), dialog_.get());
    form->addRow(text("MLS_SettingLocation"), locationPopup_);
    maskPopup_ = makePopup(kMasks, P::movieViewShape(), dialog_.get());
    form->addRow(text("MLS_SettingMask"), maskPopup_);
    mirror_ = new QCheckBox(text("MLS_Mirror"), dialog_.get());
    mirror_->setChecked(P::mirrorVideo());
    form->addRow(QString(), mirror_);

    const DialogButtonRow buttons =
        makeDialogButtonRow(dialog_.get(), text("MLS_Cancel"), text("MLS_Start"));
    cancelButton_ = buttons.cancel;
    doneButton_ = buttons.done;
    root->addSpacing(8);
    root->addLayout(buttons.layout);

    // Qt sends activated and clicked for the user's actions, not for an index or a tick set in
    // code, so filling the controls above stores nothing.
    QObject::connect(cameraPopup_, &QComboBox::activated, dialog_.get(),
                     [this] { onClickDeviceListButton(); });
    QObject::connect(locationPopup_, &QComboBox::activated, dialog_.get(),
                     [this] { onClickDeviceLocation(); });
    QObject::connect(maskPopup_, &QComboBox::activated, dialog_.get(),
                     [this] { onClickDeviceAppearanceButton(); });
    QObject::connect(mirror_, &QCheckBox::clicked, dialog_.get(),
                     [this] { onClickMirrorButton(); });
    QObject::connect(doneButton_, &QPushButton::clicked, dialog_.get(),
                     [this] { onClickDoneButton(); });
    QObject::connect(cancelButton_, &QPushButton::clicked, dialog_.get(),
                     [this] { onClickCancelButton(); });
}

void WebcamSettingsWindowController::reloadCameras() {
    const QSignalBlocker quiet(cameraPopup_);
    cameraPopup_->clear();
    const auto names = model_.cameraList();
    hasCamera_ = !names.empty();
    if (!hasCamera_) {
        cameraPopup_->addItem(text("MLS_NoCameraConnected"));
        cameraPopup_->setEnabled(false);
        return;
    }
    for (const auto& name : names) cameraPopup_->addItem(QString::fromStdString(name));
    const int index = cameraPopup_->findText(QString::fromStdString(model_.defaultCameraName()));
    // findText() gives -1 when the default camera isn't in the list, and max() turns that into the
    // first item.
    cameraPopup_->setCurrentIndex(std::max(0, index));
    cameraPopup_->setEnabled(true);
}

void WebcamSettingsWindowController::onClickDeviceListButton() {
    // Without a camera the list holds only the "none connected" text, which must not become a
    // camera name.
    if (!hasCamera_) return;
    model_.setCameraName(cameraPopup_->currentText().toStdString());
}

void WebcamSettingsWindowController::onClickDeviceLocation() {
    // With no item selected the index is -1, which would be stored as a huge unsigned number.
    if (locationPopup_->currentIndex() >= 0)
        (void)P::setDeviceLocation(uint64_t(locationPopup_->currentIndex()));
}

void WebcamSettingsWindowController::onClickDeviceAppearanceButton() {
    if (maskPopup_->currentIndex() >= 0)
        (void)P::setMovieViewShape(uint64_t(maskPopup_->currentIndex()));
}

void WebcamSettingsWindowController::onClickMirrorButton() {
    (void)P::setMirrorVideo(mirror_->isChecked());
}

void WebcamSettingsWindowController::onClickDoneButton() {
    if (ended_) return;
    const QString chosen = qualityPopup_->currentText();
    std::optional<uint64_t> quality;
    if (chosen == text("MLS_MovieQualityLow"))
        quality = 2;
    else if (chosen == text("MLS_MovieQualityMedium"))
        quality = 1;
    else if (chosen == text("MLS_MovieQualityHigh"))
        quality = 0;
    if (quality) {
        if (quality_.set)
            (void)quality_.set(*quality);
        else
            (void)P::setMovieQuality(*quality);
    }
    // Closing comes first, so the delegate is called with the modal run told to stop and the
    // dialog hidden.
    closeWindowAction();
    if (delegate_) delegate_->webcamSettingsWindowControllerDidOpenCamera();
}

void WebcamSettingsWindowController::onClickCancelButton() {
    closeWindowAction();
}

void WebcamSettingsWindowController::closeWindowAction() {
    if (ended_) return;
    // Set before stopModal(), so a call that comes back here during it returns at once.
    ended_ = true;
    runner_.stopModal(*this);
    dialog_->hide();
}

void WebcamSettingsWindowController::endModalWindow() {
    closeWindowAction();
}

void WebcamSettingsWindowController::showWindow() {
    dialog_->show();
    dialog_->raise();
    dialog_->activateWindow();
}

void WebcamSettingsWindowController::center() {
    // The size has to be settled before it is centred. On a free area of 1920 by 1040 at the
    // origin, a 400 by 300 dialog lands at (760, 370).
    dialog_->adjustSize();
    if (QScreen* screen = dialog_->screen()) {
        QRect frame(QPoint(), dialog_->size());
        frame.moveCenter(screen->availableGeometry().center());
        dialog_->move(frame.topLeft());
    }
}

// Only hides: unlike closeWindowAction() it neither stops the modal run nor sets ended_.
void WebcamSettingsWindowController::orderOut() {
    dialog_->hide();
}

bool WebcamSettingsWindowController::isVisible() const {
    return dialog_->isVisible();
}

Rect WebcamSettingsWindowController::frame() const {
    return dialog_->isVisible() ? windowFrameInScreenSpace(dialog_.get()) : Rect{};
}

void WebcamSettingsWindowController::setFrameOrigin(Point origin) {
    Rect frame = windowFrameInScreenSpace(dialog_.get());
    frame.origin = origin;
    setWindowFrameInScreenSpace(dialog_.get(), frame);
}

// The camera inputs have to outlive the window, whose destructor still calls them; the delegate
// may be null.
std::unique_ptr<CoordinatedWindow> makeWebcamSettingsWindow(
    VideoInputs& cameras, WebcamSettingsWindowController::QualityStore quality,
    WebcamSettingsWindowDelegate* delegate) {
    return std::make_unique<WebcamSettingsWindowController>(cameras, std::move(quality), delegate,
                                                            ModalRunner::shared());
}

}  // namespace sx
