/*
 * Builds the audio settings dialog and links its controls to the view model, which does the
 * storing. Construction fills the device lists, sets the controls from stored values, connects the
 * signals and lastly starts the level meter, so a finished controller is already metering. A
 * user's change runs an onClick handler, which passes it to the model and then refreshes the
 * button's title and image from the slider. Levels travel from the meter's callback through a
 * queued call to the indicator. Done, Cancel, Escape, the close button and an ended modal run all
 * finish in closeWindow(), which ended_ lets act once.
 */
#include "app/shell/SXAudioSettingWindowController/SXAudioSettingWindowController.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/shell/Buttons/ButtonImage.h"
#include "app/shell/Buttons/SXButton1.h"
#include "platform/windows/OverlayWindow.h"

namespace sx {

namespace {

constexpr const char* kVolumeImage = "ic_setting_volume";
constexpr const char* kMuteImage = "ic_setting_mute";
// The dynamic property in which a volume button keeps the name of its image, because a QIcon
// cannot be asked for it later.
constexpr const char* kImageNameProperty = "sxImageName";

QString text(const char* key) {
    return QString::fromStdString(localized(key));
}

// Rounds to the nearest step instead of cutting off, so a stored 0.57 that reads back as
// 0.56999999 still lands on step 57. Values outside 0 to 1 go to the nearer end.
int sliderValue(double volume) {
    return int(
        std::lround(std::clamp(volume, 0.0, 1.0) * SXAudioSettingWindowController::kSliderSteps));
}

// The cast comes before the division; dividing the two ints would give 0 for each step below 100.
// Step 57 gives 0.57.
double volumeOf(const QSlider& slider) {
    return double(slider.value()) / SXAudioSettingWindowController::kSliderSteps;
}

// Volumes are stored as 32-bit floats and read back a hair below the
// percent they were set to; the allowance keeps 0.57 showing 57, not 56.
QString percentTitle(double volume) {
    // With the allowance 56.999999 becomes 57.000099 and shows 57, while a real 56.99 still shows
    // 56.
    return QString::number(int(std::floor(volume * 100 + 1e-4)));
}

// Without a title, or with one the popup does not list, the selection stays as it is: the first
// item in a freshly filled popup. The match is exact and case-sensitive.
void selectTitle(QComboBox& popup, const std::optional<std::string>& title) {
    if (!title) return;
    const int index = popup.findText(QString::fromStdString(*title));
    if (index >= 0) popup.setCurrentIndex(index);
}

}  // namespace

// The close button closes without giving anything back; Escape is Cancel.
class SXAudioSettingWindowController::Dialog : public QDialog {
public:
    explicit Dialog(SXAudioSettingWindowController& owner) : owner_(owner) {}

protected:
    // The event is ignored so that Qt does not close the dialog itself; closeWindow() hides it
    // after ending the modal run. QDialog's own handler would call reject(), which here means
    // Cancel and would undo the user's choices.
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        owner_.closeWindow();
    }
    // QDialog calls this for Escape. The base version is left out on purpose of order: hiding is
    // the last step of closeWindow(), after the settings are restored and the run has ended.
    void reject() override { owner_.onClickCancelButton(); }

private:
    SXAudioSettingWindowController& owner_;
};

// A row of discrete steps lit up to the value: green, then yellow, then red
// for the loudest steps.
class SXAudioSettingWindowController::LevelIndicator : public QWidget {
public:
    explicit LevelIndicator(QWidget* parent) : QWidget(parent) {
        setMinimumSize(160, 14);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    int value() const { return value_; }
    // Clamping keeps the value within the ten cells that are drawn, and an unchanged value asks
    // for no repaint, as the meter can send many levels that fall on the same step.
    void setValue(int value) {
        value = std::clamp(value, 0, kLevelIndicatorMaximum);
        if (value == value_) return;
        value_ = value;
        update();
    }

    // The colour a lit step shows.
    static QColor litColor(int step) {
        // Steps count from 1: 1 to 6 are green, 7 and 8 yellow, 9 and 10 red.
        if (step >= 9) return QColor("#E0393E");
        if (step >= 7) return QColor("#F2C230");
        return QColor("#3DBE5A");
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double gap = 2;
        // The nine gaps are taken off before the width is shared out. At the minimum width of 160
        // this is (160 - 18) / 10 = 14.2 for each cell, and the second cell starts at 16.2.
        const double step =
            (width() - gap * (kLevelIndicatorMaximum - 1)) / double(kLevelIndicatorMaximum);
        for (int i = 0; i < kLevelIndicatorMaximum; ++i) {
            QRectF cell(i * (step + gap), 1, step, height() - 2);
            painter.setPen(QColor("#9A9A9A"));
            // The loop counts from 0 but the colours from 1, hence i + 1. A value of 3 lights
            // cells 0 to 2 with the colours of steps 1 to 3.
            painter.setBrush(i < value_ ? litColor(i + 1) : QColor("#F4F4F4"));
            painter.drawRoundedRect(cell, 2, 2);
        }
    }

private:
    int value_ = 0;
};

// The runner is kept by reference, so it must outlive the controller just as the devices must.
SXAudioSettingWindowController::SXAudioSettingWindowController(AudioDevices& devices,
                                                               ModalRunner& runner)
    : model_(devices), runner_(runner) {
    windowDidLoad();
}

// The stop has to be made here. dialog_ is declared after model_ and so is destroyed before it;
// the model's own destructor would stop the meter only after the dialog that the callback posts to
// was gone.
SXAudioSettingWindowController::~SXAudioSettingWindowController() {
    // Once the meter has stopped no level is delivered; levels already
    // queued die with the dialog they were posted to.
    model_.unMonitorDb();
}

// The order matters: lists before look-ups by uid, starting values before the signals are
// connected, and the meter last.
void SXAudioSettingWindowController::windowDidLoad() {
    dialog_ = std::make_unique<Dialog>(*this);
    dialog_->setWindowTitle(text("MLS_AudioSetting"));
    auto* root = new QVBoxLayout(dialog_.get());
    auto* grid = new QGridLayout;
    root->addLayout(grid);

    systemAudioLabel_ = new QLabel(text("MLS_AudioSettingSystem"), dialog_.get());
    systemAudioLabel_->setWordWrap(true);
    grid->addWidget(systemAudioLabel_, 0, 0, Qt::AlignVCenter);

    // The microphone's controls.
    micPopup_ = new QComboBox(dialog_.get());
    micPopup_->setMinimumWidth(220);
    // micList() must run before the look-up below. It fills the table that the look-up searches,
    // and it may store the first microphone as the chosen one, which the next statement then reads
    // back.
    for (const auto& name : model_.micList()) micPopup_->addItem(QString::fromStdString(name));
    selectTitle(*micPopup_, model_.micDeviceNameByUniqueID(
                                PreferenceController::audioInputUniqueID().value_or("")));
    grid->addWidget(micPopup_, 0, 1, 1, 2);

    indicator_ = new LevelIndicator(dialog_.get());
    grid->addWidget(indicator_, 1, 1, 1, 2);

    micVolumeButton_ = new QPushButton(dialog_.get());
    micVolumeButton_->setFlat(true);
    micVolumeButton_->setIconSize(QSize(16, 16));
    micVolumeButton_->setMinimumWidth(64);
    micSlider_ = new QSlider(Qt::Horizontal, dialog_.get());
    micSlider_->setRange(0, kSliderSteps);
    // Set before valueChanged is connected, so showing the stored volume does not store it again.
    micSlider_->setValue(sliderValue(model_.audioInputVolume()));
    micVolumeButton_->setText(percentTitle(model_.audioInputVolume()));
    grid->addWidget(micVolumeButton_, 2, 1);
    grid->addWidget(micSlider_, 2, 2);

    // The output device's controls: built, stored through the same rules,
    // never shown.
    outputPopup_ = new QComboBox(dialog_.get());
    for (const auto& name : model_.audioList()) outputPopup_->addItem(QString::fromStdString(name));
    selectTitle(*outputPopup_, model_.audioDeviceNameByUniqueID(
                                   PreferenceController::audioOutputUniqueID().value_or("")));
    outputSlider_ = new QSlider(Qt::Horizontal, dialog_.get());
    outputSlider_->setRange(0, kSliderSteps);
    outputVolumeButton_ = new QPushButton(dialog_.get());
    outputVolumeButton_->setFlat(true);
    const uint32_t output =
        model_.audioDeviceIDForUniqueID(PreferenceController::audioOutputUniqueID().value_or(""));
    // An id of 0 means that neither table lists the stored output. The slider then stays at 0, and
    // updateUIForVolume() below gives the button its "0" and the mute image.
    if (output != 0) {
        const double volume = model_.volumeForAudioDeviceID(output, AudioScope::Output);
        outputSlider_->setValue(sliderValue(volume));
        outputVolumeButton_->setText(percentTitle(volume));
    }
    outputPopup_->hide();
    outputSlider_->hide();
    outputVolumeButton_->hide();

    const DialogButtonRow buttons =
        makeDialogButtonRow(dialog_.get(), text("MLS_Cancel"), text("MLS_Done"));
    cancelButton_ = buttons.cancel;
    doneButton_ = buttons.done;
    root->addSpacing(8);
    root->addLayout(buttons.layout);

    // Choices come from the user only: programmatic changes above are done.
    QObject::connect(micPopup_, &QComboBox::activated, dialog_.get(),
                     [this] { onClickSystemMicButton(); });
    // Unlike the popup's activated signal, valueChanged also fires for changes made by code. It is
    // therefore connected only after the starting value is set, and the mute handler has to block
    // it.
    QObject::connect(micSlider_, &QSlider::valueChanged, dialog_.get(),
                     [this] { onClickMicVolumeSlider2(); });
    QObject::connect(micVolumeButton_, &QPushButton::clicked, dialog_.get(),
                     [this] { onClickMicVolumeButton(); });
    QObject::connect(outputPopup_, &QComboBox::activated, dialog_.get(),
                     [this] { onClickSystemAudioButton(); });
    QObject::connect(outputSlider_, &QSlider::valueChanged, dialog_.get(),
                     [this] { onClickSystemVolumeSlider2(); });
    QObject::connect(outputVolumeButton_, &QPushButton::clicked, dialog_.get(),
                     [this] { onClickSystemVolumeButton(); });
    QObject::connect(doneButton_, &QPushButton::clicked, dialog_.get(),
                     [this] { onClickDoneButton(); });
    QObject::connect(cancelButton_, &QPushButton::clicked, dialog_.get(),
                     [this] { onClickCancelButton(); });

    updateUIForVolume();
    // The meter opens the stored microphone, which micList() above has settled by now.
    stopAndListenMicrophoneLevelMeter();
}

// The slider decides between the two images, not the stored volume. Only the silent title is
// written here; for other values the caller must have set the percent already.
void SXAudioSettingWindowController::updateVolumeButton(QPushButton& button,
                                                        const QSlider& slider) {
    const bool silent = slider.value() <= 0;
    if (silent) button.setText(QStringLiteral("0"));
    const std::string name = silent ? kMuteImage : kVolumeImage;
    button.setProperty(kImageNameProperty, QString::fromStdString(name));
    QIcon icon;
    const QImage normal = stateImage(name, kNormalSuffix);
    const QImage highlighted = stateImage(name, kHighlightedSuffix);
    // A null image is left out, so the icon simply has no pixmap for that state.
    if (!normal.isNull()) icon.addPixmap(QPixmap::fromImage(normal), QIcon::Normal);
    if (!highlighted.isNull()) icon.addPixmap(QPixmap::fromImage(highlighted), QIcon::Active);
    button.setIcon(icon);
}

void SXAudioSettingWindowController::updateUIForVolume() {
    updateVolumeButton(*micVolumeButton_, *micSlider_);
    updateVolumeButton(*outputVolumeButton_, *outputSlider_);
}

// Gives an empty string for a button that updateVolumeButton() has not yet handled.
std::string SXAudioSettingWindowController::volumeImageName(const QPushButton& button) {
    return button.property(kImageNameProperty).toString().toStdString();
}

// Touches a widget, so it must run on the main thread; the meter's callback gets here through a
// queued call.
void SXAudioSettingWindowController::updateDBUIForVolume(double level) {
    indicator_->setValue(SXAudioSettingWindowViewModel::levelIndicatorValue(level));
}

QWidget& SXAudioSettingWindowController::systemMiclevelIndicator() {
    return *indicator_;
}

int SXAudioSettingWindowController::levelIndicatorValue() const {
    return indicator_->value();
}

void SXAudioSettingWindowController::stopAndListenMicrophoneLevelMeter() {
    // The stop comes first because monitorDb() returns at once while a meter runs, and the old
    // microphone would stay on the indicator. After the window has closed, only the stop is done.
    model_.unMonitorDb();
    if (ended_) return;
    // The levels come on the meter's thread; the dialog is the context that
    // carries them to the main thread and drops them once it is gone.
    QDialog* target = dialog_.get();
    // This lambda runs on the meter's thread and may only post. It holds a plain pointer to the
    // dialog, so the meter must be stopped before dialog_ is destroyed.
    model_.monitorDb([this, target](double level) {
        QMetaObject::invokeMethod(
            target, [this, level] { updateDBUIForVolume(level); }, Qt::QueuedConnection);
    });
}

// The choice is stored before the restart because monitorDb() takes the microphone from the
// preferences, not from the popup.
void SXAudioSettingWindowController::onClickSystemMicButton() {
    model_.setMicDeviceNameAsDefault(micPopup_->currentText().toStdString());
    stopAndListenMicrophoneLevelMeter();
}

// Runs for each step of a drag, so a running meter follows the new gain at once. The title is set
// before updateUIForVolume(), which replaces it with "0" at the bottom.
void SXAudioSettingWindowController::onClickMicVolumeSlider2() {
    const double volume = volumeOf(*micSlider_);
    model_.setAudioInputVolume(volume);
    micVolumeButton_->setText(percentTitle(volume));
    updateUIForVolume();
}

void SXAudioSettingWindowController::onClickMicVolumeButton() {
    // There is no un-mute: the volume before is not kept.
    if (micSlider_->value() <= 0) return;
    // Without the blocker, setValue(0) would run onClickMicVolumeSlider2() and the volume would be
    // stored twice. The title still changes, since updateUIForVolume() writes the "0".
    const QSignalBlocker quiet(micSlider_);
    micSlider_->setValue(0);
    model_.setAudioInputVolume(0);
    updateUIForVolume();
}

// The level meter listens to the microphone only, so nothing is restarted for an output.
void SXAudioSettingWindowController::onClickSystemAudioButton() {
    model_.setAudioDeviceNameAsDefault(outputPopup_->currentText().toStdString());
}

void SXAudioSettingWindowController::onClickSystemVolumeSlider2() {
    outputVolumeButton_->setText(percentTitle(volumeOf(*outputSlider_)));
    updateUIForVolume();
}

void SXAudioSettingWindowController::onClickSystemVolumeButton() {
    if (outputSlider_->value() <= 0) return;
    const QSignalBlocker quiet(outputSlider_);
    outputSlider_->setValue(0);
    updateUIForVolume();
    const uint32_t output =
        model_.audioDeviceIDForUniqueID(PreferenceController::audioOutputUniqueID().value_or(""));
    // A volume of 0 is below the model's 0.1 limit, so this asks for the device's mute control and
    // leaves its volume level as it was.
    model_.setSystemVolume(0, output, AudioScope::Output);
}

void SXAudioSettingWindowController::onClickDoneButton() {
    closeWindow();
}

void SXAudioSettingWindowController::onClickCancelButton() {
    // Once the window has ended, a late Escape or click must not write the snapshot over settings
    // that Done has kept.
    if (ended_) return;
    model_.unSave();
    closeWindow();
}

void SXAudioSettingWindowController::closeWindow() {
    if (ended_) return;
    // Set before stopModal(), so that a call to endModalWindow() made while the run is ending
    // returns at once. It is not set back: one controller serves one opening.
    ended_ = true;
    model_.unMonitorDb();
    runner_.stopModal(*this);
    dialog_->hide();
}

void SXAudioSettingWindowController::endModalWindow() {
    // A run ended from outside (superseded, quitting) closes the window too.
    closeWindow();
}

void SXAudioSettingWindowController::showWindow() {
    dialog_->show();
    dialog_->raise();
    dialog_->activateWindow();
}

// The size is settled first, because the centre is worked out from it. The available geometry
// leaves out the taskbar; without a screen the dialog stays where it is.
void SXAudioSettingWindowController::center() {
    dialog_->adjustSize();
    if (QScreen* screen = dialog_->screen()) {
        QRect area = screen->availableGeometry();
        QRect frame(QPoint(), dialog_->size());
        frame.moveCenter(area.center());
        dialog_->move(frame.topLeft());
    }
}

// Only hides: unlike closeWindow(), it leaves the modal run and the meter going.
void SXAudioSettingWindowController::orderOut() {
    dialog_->hide();
}

bool SXAudioSettingWindowController::isVisible() const {
    return dialog_->isVisible();
}

// A hidden dialog reports an empty rectangle, not its last position.
Rect SXAudioSettingWindowController::frame() const {
    return dialog_->isVisible() ? windowFrameInScreenSpace(dialog_.get()) : Rect{};
}

void SXAudioSettingWindowController::setFrameOrigin(Point origin) {
    // Reads the window directly and not through frame(), whose empty rectangle for a hidden dialog
    // would lose the size.
    Rect frame = windowFrameInScreenSpace(dialog_.get());
    frame.origin = origin;
    setWindowFrameInScreenSpace(dialog_.get(), frame);
}

std::unique_ptr<CoordinatedWindow> makeAudioSettingWindow(AudioDevices& devices) {
    return std::make_unique<SXAudioSettingWindowController>(devices, ModalRunner::shared());
}

}  // namespace sx
