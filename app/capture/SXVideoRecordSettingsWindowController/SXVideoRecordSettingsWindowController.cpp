/*
 * Runs the small bar on which the user sets webcam, recording area, sound and cursor before
 * starting a recording. The constructor builds the window and its buttons once; a click on a menu
 * button builds its menu afresh, and the chosen action stores a setting or asks the coordinator to
 * open or close another window. The two pickers answer through delegate methods, which turn a
 * rectangle local to the picker into a screen frame, store it and open the region window. Start
 * and closing go to the delegate through a zero timer, and closed_ keeps one closing from being
 * reported twice.
 */
#include "app/capture/SXVideoRecordSettingsWindowController/SXVideoRecordSettingsWindowController.h"

#include <QAction>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWidget>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "app/canvas/SXToolController+Geometry.h"
#include "app/capture/RoundedPlateWindow.h"
#include "app/capture/SXVideoRecordSettingsWindowController/SXVideoRecordSettingsWindowViewModel.h"
#include "app/capture/VXCameraView/VXCameraView.h"
#include "app/foundation/Extension/Button+Extension.h"
#include "app/foundation/Extension/Font+Pixel.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/Buttons/ButtonImage.h"
#include "app/shell/Buttons/SXToolBarButton.h"
#include "platform/Screens.h"
#include "platform/windows/OverlayWindow.h"
#include "platform/windows/WindowLevels.h"

namespace sx {

namespace {

constexpr int kWindowLevel = 8;
constexpr int kBarHeight = 64;
// The least width of a menu button; menuButtonWidth() raises it when a localized title needs more.
constexpr int kMenuButtonWidth = 64;
constexpr int kImageSide = 24;
constexpr int kTitleMargin = 6;
const QColor kBarColor("#272727");
constexpr double kCornerRadius = 10;

// A menu button of the bar: its image above its title.
class BarMenuButton final : public SXToolBarButton {
public:
    explicit BarMenuButton(QWidget* parent) : SXToolBarButton(parent) {
        // The 8 taken off are the layout's top and bottom margins of 4 each, so 64 - 8 = 56 fills
        // the bar's height exactly. The two must change together.
        setFixedSize(kMenuButtonWidth, kBarHeight - 8);
        setCursor(Qt::ArrowCursor);
    }
    QSize sizeHint() const override { return {width(), kBarHeight - 8}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor back = backgroundColor();
        // An unset or fully transparent colour paints no plate, and the bar's own colour shows
        // through.
        if (back.isValid() && back.alpha() > 0) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 6, 6);
            painter.fillPath(path, back);
        }
        const QRect imageBounds(0, 6, width(), kImageSide);
        paintButtonImage(painter, imageBounds, image(), isEnabled());
        painter.setPen(Qt::white);
        painter.setFont(font());
        // QRect::bottom() is the last row inside the rectangle, here 6 + 24 - 1 = 29. The title
        // therefore starts at row 33 and has 56 - 29 - 4 = 23 rows, which ends at the button's
        // lower edge.
        painter.drawText(
            QRect(0, imageBounds.bottom() + 4, width(), height() - imageBounds.bottom() - 4),
            Qt::AlignHCenter | Qt::AlignTop, text());
    }
};

// Makes a square button that has an image and no title. The parent owns it, so the caller keeps a
// plain pointer that lives as long as the bar's window.
SXToolBarButton* makeImageButton(QWidget* parent, const std::string& imageName, int side) {
    auto* button = new SXToolBarButton(parent);
    button->setImageName(imageName);
    button->setImage(stateImage(imageName, kNormalSuffix));
    button->setFixedSize(side, side);
    button->setCursor(Qt::ArrowCursor);
    // A press shows the pressed image; nothing else brings the plain one
    // back, and the bar stays up after Start.
    QObject::connect(button, &QAbstractButton::released, button, [button, imageName] {
        button->setImage(stateImage(imageName, kNormalSuffix));
    });
    return button;
}

// One width for the four menu buttons, wide enough for the widest title at
// the standard size: a narrower button would have its title set smaller than
// the others' (customButtonTitle) or cut off.
int menuButtonWidth(const std::vector<QString>& titles) {
    const QFontMetricsF measure(systemFontOfSize(kSystemFontSize));
    double widest = 0;
    for (const QString& title : titles) widest = std::max(widest, measure.horizontalAdvance(title));
    // The measured width is rounded up so that a fraction of a pixel can't clip the title, then
    // gets a margin on both sides. A widest title of 70.2 gives 71 + 12 = 83; one of 40 gives 52,
    // and the minimum of 64 wins.
    return std::max(kMenuButtonWidth, int(std::ceil(widest)) + 2 * kTitleMargin);
}

// For settings the bar can carry on without: a failed store is logged and the caller continues.
// `what` is the subject of the logged sentence.
void warnIfNotStored(bool stored, const char* what) {
    if (!stored) qWarning("recording settings bar: %s was not stored", what);
}

}  // namespace

// A null coordinator is replaced by a plain SXVideoRecordSettingsWindowCoordinator, so the other
// methods use coordinator_ without a check. The delegate isn't owned and may be null;
// tellDelegateLater() tests it before the call.
SXVideoRecordSettingsWindowController::SXVideoRecordSettingsWindowController(
    std::shared_ptr<SXVideoRecordSettingsWindowCoordinator> coordinator,
    SXVideoRecordSettingsWindowControllerDelegate* delegate)
    : coordinator_(coordinator ? std::move(coordinator)
                               : std::make_shared<SXVideoRecordSettingsWindowCoordinator>()),
      delegate_(delegate) {
    window_ = std::make_unique<RoundedPlateWindow>(kBarColor, kCornerRadius,
                                                   QString::fromStdString(localized("MLS_Region")));
    // Entering and moving over the bar must be seen without a button held.
    window_->setMouseTracking(true);
    window_->installEventFilter(this);
    windowDidLoad();
}

SXVideoRecordSettingsWindowController::~SXVideoRecordSettingsWindowController() {
    // The pickers were opened with this object as their delegate, so they go first, while it can
    // still take their calls.
    closePicker(cropWindowController_);
    closePicker(selectWindowController_);
    // window_ is destroyed after this body has run; with the filter gone, events sent during that
    // teardown no longer come to eventFilter().
    if (window_) window_->removeEventFilter(this);
}

// Builds the bar's content, once, from the constructor. The buttons must exist before the image
// updates, and the layout must be filled before the window's size is fixed from its hint. All
// widgets are children of the window, which deletes them.
void SXVideoRecordSettingsWindowController::windowDidLoad() {
    QWidget* w = window_.get();
    setWindowLevel(w, kWindowLevel);

    cameraButton_ = new BarMenuButton(w);
    videoSettingButton_ = new BarMenuButton(w);
    audioSettingButton_ = new BarMenuButton(w);
    cursorButton_ = new BarMenuButton(w);
    const std::pair<SXToolBarButton*, QString> titles[] = {
        {cameraButton_, QString::fromStdString(localized("MLS_WebCam"))},
        {videoSettingButton_, QString::fromStdString(localized("MLS_Region"))},
        {audioSettingButton_, QString::fromStdString(localized("MLS_AudioSetting"))},
        {cursorButton_, QString::fromStdString(localized("MLS_Cursor"))},
    };
    std::vector<QString> texts;
    for (const auto& [button, title] : titles) texts.push_back(title);
    // The titles are collected first because the shared width depends on all four of them. The
    // width is set before customButtonTitle(), which fits the title to the button it finds.
    const int buttonWidth = menuButtonWidth(texts);
    for (const auto& [button, title] : titles) {
        button->setFixedWidth(buttonWidth);
        customButtonTitle(button, title, Qt::white);
    }

    cameraButton_->setImageName("ic_rec_camera");
    cameraButton_->setImage(stateImage("ic_rec_camera", kNormalSuffix));
    videoSettingButton_->setImageName("ic_rec_screen");
    videoSettingButton_->setImage(stateImage("ic_rec_screen", kNormalSuffix));
    updateAudioButtonImage();
    updateCursorButtonImage();
    for (SXToolBarButton* b :
         {cameraButton_, videoSettingButton_, audioSettingButton_, cursorButton_}) {
        // White at an alpha of 38 out of 255, about 15 percent, which lightens the bar's dark
        // colour behind the button.
        b->setBgColor(QColor(255, 255, 255, 38));
        b->addEnterAndExitAction();
    }

    seperatorView_ = new QWidget(w);
    seperatorView_->setFixedSize(1, 32);
    // A plain child widget paints no background of its own; without this the white set in the
    // palette below would not show.
    seperatorView_->setAutoFillBackground(true);
    QPalette palette = seperatorView_->palette();
    palette.setColor(QPalette::Window, Qt::white);
    seperatorView_->setPalette(palette);

    playButton_ = makeImageButton(w, "ic_rec_start", 40);
    std::string tip = localized("MLS_StartRecord");
    const std::string keys = coordinator_->valueStringForHotkeyDefine(kStartRecordHotkeyDefine);
    // The hot key goes on a second line of the tooltip; with no key set the tooltip keeps its
    // single line.
    if (!keys.empty()) tip += "\n" + keys;
    playButton_->setToolTip(QString::fromStdString(tip));
    closeButton_ = makeImageButton(w, "ic_rec_close", 24);
    closeButton_->setToolTip(QString::fromStdString(localized("MLS_Close")));

    auto* layout = new QHBoxLayout(w);
    layout->setContentsMargins(10, 4, 8, 4);
    layout->setSpacing(4);
    layout->addWidget(cameraButton_);
    layout->addWidget(videoSettingButton_);
    layout->addWidget(audioSettingButton_);
    layout->addWidget(cursorButton_);
    layout->addSpacing(6);
    layout->addWidget(seperatorView_);
    layout->addSpacing(6);
    layout->addWidget(playButton_);
    layout->addSpacing(4);
    // The small close button sits at the top of the row; without the alignment the layout would
    // centre it beside the taller buttons.
    layout->addWidget(closeButton_, 0, Qt::AlignTop);
    // The width follows the localized titles, so it is taken from the layout after the last widget
    // is in. The height is the constant that the menu buttons were measured against.
    w->setFixedSize(w->sizeHint().width(), kBarHeight);

    connect(cameraButton_, &QAbstractButton::clicked, this, [this] { onClickCamera(); });
    connect(videoSettingButton_, &QAbstractButton::clicked, this,
            [this] { onClickVideoSetting(); });
    connect(audioSettingButton_, &QAbstractButton::clicked, this, [this] { onClickAudio(); });
    connect(cursorButton_, &QAbstractButton::clicked, this, [this] { onClickCursor(); });
    connect(playButton_, &QAbstractButton::clicked, this, [this] { onClickPlay(); });
    connect(closeButton_, &QAbstractButton::clicked, this, [this] { onClickClose(); });

    // A webcam window that is already running is left as it is. Otherwise it is opened after a
    // delay, and the timer has this object as its context, so nothing happens if the bar is
    // destroyed first.
    if (!coordinator_->cameraIsRunning()) {
        // Without any camera there is nothing to show, and the refusal
        // alert would greet every recording; the webcam menu still asks.
        if (VXCameraView::numberOfCameras() == 0) {
            qWarning("recording settings: no camera is connected; the webcam stays closed");
        } else {
            QTimer::singleShot(kCameraOpenDelayMs, this, [this] { startOrStopCamera(); });
        }
    }
}

QWidget* SXVideoRecordSettingsWindowController::window() const {
    return window_.get();
}

// ---- CoordinatedWindow -------------------------------------------------------------------------

void SXVideoRecordSettingsWindowController::showWindow() {
    // Makes the next closing count again: windowDidClose() sets the flag and ignores further calls
    // until the bar has been shown once more.
    closed_ = false;
    window_->show();
}

void SXVideoRecordSettingsWindowController::makeKeyAndOrderFront() {
    showWindow();
    window_->raise();
}

void SXVideoRecordSettingsWindowController::center() {
    // The screen's own origin is added because it need not be zero. On a screen that starts at x
    // 1920 and is 1920 wide, a bar 400 wide goes to 1920 + (1920 - 400) / 2 = 2680.
    const Rect screen = Screens::shared().deepestScreen().frame;
    const QSize size = window_->size();
    setWindowFrameInScreenSpace(window_.get(),
                                Rect{screen.minX() + (screen.width() - size.width()) / 2,
                                     screen.minY() + (screen.height() - size.height()) / 2,
                                     double(size.width()), double(size.height())});
}

void SXVideoRecordSettingsWindowController::orderOut() {
    // Hiding sends no close event, so the delegate hears nothing and the bar can be shown again. A
    // later close() then finds the window hidden and reports the closing itself.
    window_->hide();
}

void SXVideoRecordSettingsWindowController::close() {
    // Both branches end in windowDidClose(): a visible window gets there through its close event
    // and eventFilter(), a hidden one directly. Code that must run on closing belongs there, not
    // here.
    if (window_->isVisible()) {
        window_->close();  // the close event tells the delegate
    } else {
        windowDidClose();
    }
}

bool SXVideoRecordSettingsWindowController::isVisible() const {
    return window_->isVisible();
}

Rect SXVideoRecordSettingsWindowController::frame() const {
    // A hidden bar answers with the zero rectangle, not with its last position. onClickVideoMenu()
    // passes this frame on when it places a region of fixed size.
    return window_->isVisible() ? windowFrameInScreenSpace(window_.get()) : Rect{};
}

void SXVideoRecordSettingsWindowController::setFrameOrigin(Point origin) {
    // Moves the bar without resizing it: the current size is written back with the new origin, in
    // screen space.
    const QSize size = window_->size();
    setWindowFrameInScreenSpace(
        window_.get(), Rect{origin.x, origin.y, double(size.width()), double(size.height())});
}

// ---- Buttons -----------------------------------------------------------------------------------

void SXVideoRecordSettingsWindowController::onClickVideoSetting() {
    popUp(showVideoMenu(), videoSettingButton_);
}
void SXVideoRecordSettingsWindowController::onClickAudio() {
    popUp(showAudioMenu(), audioSettingButton_);
}
void SXVideoRecordSettingsWindowController::onClickCursor() {
    popUp(showCursorMenu(), cursorButton_);
}
void SXVideoRecordSettingsWindowController::onClickCamera() {
    popUp(showCameraMenu(), cameraButton_);
}

void SXVideoRecordSettingsWindowController::onClickPlay() {
    // The recording road may close and release the bar; it runs after this
    // click has left the bar's button.
    tellDelegateLater(&SXVideoRecordSettingsWindowControllerDelegate::
                          videoRecordSettingWindowControllerDidVideoRecord);
}

void SXVideoRecordSettingsWindowController::onClickClose() {
    // The webcam and region windows are closed here because close() alone asks for neither. The
    // bar closes last, after the modal state has been ended.
    coordinator_->closeCameraWindow();
    coordinator_->closeVideoRecordRangeRectangleWindow();
    coordinator_->stopModal();
    close();
}

void SXVideoRecordSettingsWindowController::popUp(std::unique_ptr<QMenu> menu, QWidget* under) {
    // Opens the menu at the button's lower left corner. exec() blocks until the menu closes and
    // the chosen action's handler runs inside it; the menu is deleted when this method returns, so
    // nothing may keep a pointer to it.
    menu->exec(under->mapToGlobal(QPoint(0, under->height())));
}

// ---- Menus -------------------------------------------------------------------------------------

std::unique_ptr<QMenu> SXVideoRecordSettingsWindowController::showVideoMenu() {
    auto menu = std::make_unique<QMenu>();
    const uint64_t current = SXToolController::videoRecordSize();
    for (const VideoRecordAreaEntry& entry :
         SXVideoRecordSettingsWindowViewModel::videoRecordAreaEntries()) {
        // This value marks a dividing line in the list of areas, not a choice. It must be caught
        // before an action is made of it.
        if (entry.area == kVideoRecordSizeSeparator) {
            menu->addSeparator();
            continue;
        }
        // A title is either a key to be translated or text that is shown as it stands; the entry
        // says which.
        const std::string title = entry.localized ? localized(entry.title) : entry.title;
        QAction* action = menu->addAction(QString::fromStdString(title));
        action->setCheckable(true);
        action->setChecked(entry.area == current);
        // The area is copied into the handler, since the handler runs long after the loop's
        // `entry` reference has ended.
        connect(action, &QAction::triggered, this,
                [this, area = entry.area] { onClickVideoMenu(area); });
    }
    return menu;
}

std::unique_ptr<QMenu> SXVideoRecordSettingsWindowController::showAudioMenu() {
    auto menu = std::make_unique<QMenu>();
    const uint64_t choice = PreferenceController::recordAudioChoice();
    QAction* mic = menu->addAction(QString::fromStdString(localized("MLS_AudioMic")));
    mic->setCheckable(true);
    mic->setChecked(choice == kAudioChoiceMicrophone);
    QAction* none = menu->addAction(QString::fromStdString(localized("MLS_AudioNone")));
    none->setCheckable(true);
    none->setChecked(choice == kAudioChoiceNone);
    menu->addSeparator();
    QAction* settings = menu->addAction(QString::fromStdString(localized("MLS_AudioSetting")));
    // The numbers are positions in the menu, with the separator counted as 2, and not the stored
    // choice values. onClickAudioMenu() translates them, so a new item has to be matched there.
    connect(mic, &QAction::triggered, this, [this] { onClickAudioMenu(0); });
    connect(none, &QAction::triggered, this, [this] { onClickAudioMenu(1); });
    connect(settings, &QAction::triggered, this, [this] { onClickAudioMenu(3); });
    return menu;
}

std::unique_ptr<QMenu> SXVideoRecordSettingsWindowController::showCursorMenu() {
    auto menu = std::make_unique<QMenu>();
    const uint64_t mode = SXToolController::movieMouse();
    // The position in this list is also the stored mode: it is compared with movieMouse() here and
    // handed to setMovieMouse() on a click. Reordering the keys would change what existing
    // settings mean.
    const char* keys[] = {"MLS_MouseDefault", "MLS_MouseCustom", "MLS_MouseNone"};
    for (uint64_t position = 0; position < std::size(keys); ++position) {
        QAction* action = menu->addAction(QString::fromStdString(localized(keys[position])));
        action->setCheckable(true);
        action->setChecked(position == mode);
        connect(action, &QAction::triggered, this,
                [this, position] { onClickCursorMenu(position); });
    }
    return menu;
}

std::unique_ptr<QMenu> SXVideoRecordSettingsWindowController::showCameraMenu() {
    auto menu = std::make_unique<QMenu>();
    // Neither item carries a check mark; the first one toggles, and startOrStopCamera() finds out
    // which way when it is chosen.
    QAction* toggle = menu->addAction(QString::fromStdString(localized("MLS_ShowHideCamera")));
    QAction* settings = menu->addAction(QString::fromStdString(localized("MLS_CameraSetting")));
    connect(toggle, &QAction::triggered, this, [this] { onClickCameraMenu(0); });
    connect(settings, &QAction::triggered, this, [this] { onClickCameraMenu(1); });
    return menu;
}

// `position` is an area value from the menu entries. Free and window areas only open a picker
// here; they are stored in useRecordFrame() once a rectangle is reported, so leaving the picker
// keeps the former area. Full screen is stored at once and needs no region window. The remaining
// values must lie in the range of fixed sizes.
void SXVideoRecordSettingsWindowController::onClickVideoMenu(uint64_t position) {
    switch (position) {
        case kVideoRecordSizeFree:
            // An earlier crop picker is closed first, so the bar never holds two and the old one
            // isn't replaced while still open.
            closePicker(cropWindowController_);
            cropWindowController_ = coordinator_->openCropWindowWithDelegate(
                static_cast<SnapshotWindowDelegate*>(this));
            if (!cropWindowController_) qWarning("recording settings bar: no region picker opened");
            return;
        case kVideoRecordSizeWindow:
            closePicker(selectWindowController_);
            selectWindowController_ = coordinator_->openSelectWindowWithDelegate(
                static_cast<SXSelectWindowControllerDelegate*>(this));
            if (!selectWindowController_)
                qWarning("recording settings bar: no window picker opened");
            return;
        case kVideoRecordSizeFullScreen:
            coordinator_->closeVideoRecordRangeRectangleWindow();
            warnIfNotStored(SXToolController::setVideoRecordSize(kVideoRecordSizeFullScreen),
                            "the full-screen area");
            return;
        default:
            break;
    }
    // A value outside the fixed range is logged and dropped before it can be looked up as a size
    // or stored.
    if (position < kVideoRecordSizeFirstFixed || position > kVideoRecordSizeLastFixed) {
        qWarning("recording settings bar: no recording area at menu position %llu",
                 static_cast<unsigned long long>(position));
        return;
    }
    const Size size = SXVideoRecordSettingsWindowViewModel::sizeForVideoRecordSize(position);
    // The size is tested before anything is stored, so a refused choice leaves the previous area
    // and its region window in place.
    if (!SXVideoRecordSettingsWindowViewModel::checkVideoResolutionCanPresentForSize(size)) {
        AlertController::showAlertWithMessage(localized("MLS_ScreenTooSmall"));
        return;
    }
    if (!SXToolController::setVideoRecordSize(position)) {
        // Without the stored area the region would be placed for the old one.
        qWarning("recording settings bar: the recording area was not stored");
        AlertController::showAlertWithMessage(localized("MLS_ScreenTooSmall"));
        return;
    }
    coordinator_->openVideoRecordRectangleWindowWithFrame(
        SXVideoRecordSettingsWindowViewModel::frameForVideoRecordByWindowFrame(frame()));
}

void SXVideoRecordSettingsWindowController::onClickAudioMenu(uint64_t position) {
    // Recording without sound opens no microphone, so choosing it needs
    // none: a desktop without a sound server records a picture all the same.
    if (position == 1) {
        warnIfNotStored(PreferenceController::setRecordAudioChoice(kAudioChoiceNone),
                        "the audio choice");
        updateAudioButtonImage();
        return;
    }
    // The answer may come after the bar is gone, so the callback holds a guarded pointer and tests
    // it before use. A refused permission changes neither the stored choice nor the button's
    // image.
    QPointer<SXVideoRecordSettingsWindowController> self(this);
    coordinator_->checkMicrophonePermission(true, [self, position](bool granted) {
        if (!self || !granted) return;
        if (position == 3) {
            self->coordinator_->openAudioSettingWindow();
            return;
        }
        const uint64_t choice = position == 0 ? kAudioChoiceMicrophone : kAudioChoiceNone;
        warnIfNotStored(PreferenceController::setRecordAudioChoice(choice), "the audio choice");
        self->updateAudioButtonImage();
    });
}

void SXVideoRecordSettingsWindowController::onClickCursorMenu(uint64_t position) {
    warnIfNotStored(SXToolController::setMovieMouse(position), "the cursor mode");
    // The image is chosen from the mode read back, not from the clicked position, so it shows the
    // mode actually in force even when storing failed.
    updateCursorButtonImage();
}

void SXVideoRecordSettingsWindowController::onClickCameraMenu(uint64_t position) {
    if (position == 0) {
        startOrStopCamera();
    } else {
        coordinator_->openWebcamSettingWindowWithDelegate(this);
    }
}

void SXVideoRecordSettingsWindowController::startOrStopCamera() {
    // One call toggles: a running webcam is closed, otherwise one is opened. The analytics event
    // is sent for opening alone.
    if (coordinator_->cameraIsRunning()) {
        coordinator_->closeCameraWindow();
        return;
    }
    coordinator_->sendFeatureAnalytics(19);
    coordinator_->openCameraWindow();
}

void SXVideoRecordSettingsWindowController::leaveCrop() {
    closePicker(cropWindowController_);
}

void SXVideoRecordSettingsWindowController::updateAudioButtonImage() {
    // The muted image stands for the one choice without sound; any other stored value shows the
    // plain one.
    const std::string name = PreferenceController::recordAudioChoice() == kAudioChoiceNone
                                 ? "ic_rec_voice-MuteItem"
                                 : "ic_rec_voice-item";
    audioSettingButton_->setImageName(name);
    audioSettingButton_->setImage(stateImage(name, kNormalSuffix));
}

void SXVideoRecordSettingsWindowController::updateCursorButtonImage() {
    const std::string name = SXToolController::movieMouse() == kMovieMouseNone
                                 ? "ic_rec_NoCusor-item"
                                 : "ic_rec_cusor-item";
    cursorButton_->setImageName(name);
    cursorButton_->setImage(stateImage(name, kNormalSuffix));
}

// ---- Pickers -----------------------------------------------------------------------------------

void SXVideoRecordSettingsWindowController::closePicker(
    std::unique_ptr<CoordinatedWindow>& picker) {
    // Doing nothing without a picker lets callers close first and open afterwards without asking.
    // The picker is closed before it is destroyed, and the pointer is null afterwards.
    if (!picker) return;
    picker->close();
    picker.reset();
}

// The common end of both pickers. `frame` must already be in screen space. A failed store is only
// logged and the region still opens, because it is placed from the frame passed in and not worked
// out from the stored area.
void SXVideoRecordSettingsWindowController::useRecordFrame(uint64_t area, const Rect& frame) {
    warnIfNotStored(SXToolController::setVideoRecordSize(area), "the recording area");
    warnIfNotStored(SXToolController::setVideoRecordFrame(frame), "the recording frame");
    coordinator_->openVideoRecordRectangleWindowWithFrame(frame);
}

void SXVideoRecordSettingsWindowController::snapshotWindowControllerTakeShotImage(
    CoordinatedWindow& window, const QImage& image) {
    (void)image;
    // Only the selected rectangle matters here, not the image. A window that isn't a
    // SnapshotWindow yields an empty rectangle and so ends at the check below, with nothing
    // stored.
    const auto* overlay = dynamic_cast<const SnapshotWindow*>(&window);
    const Rect selected = overlay ? overlay->getSnapshotRect() : Rect{};
    if (selected.width() <= 0 || selected.height() <= 0) {
        qWarning("recording settings bar: the region picker reported no region");
        return;
    }
    // The selection is measured from the picker's origin. With the picker at (1920, 0), a
    // selection of 640 x 360 at (100, 50) becomes a recording frame of the same size at (2020,
    // 50).
    const Rect picker = window.frame();
    useRecordFrame(kVideoRecordSizeFree,
                   Rect{picker.minX() + selected.minX(), picker.minY() + selected.minY(),
                        selected.width(), selected.height()});
}

void SXVideoRecordSettingsWindowController::snapshotWindowControllerDidClickRightButton(
    CoordinatedWindow& window, Point point) {
    QMenu menu;
    QAction* leave = menu.addAction(QString::fromStdString(localized("MLS_Leave")));
    connect(leave, &QAction::triggered, this, [this] { leaveCrop(); });
    // `point` is local to the overlay, so the overlay's origin is added first. Qt counts y
    // downward from the top of the main screen, and the conversion needs that screen's height to
    // turn the axis round.
    const Rect overlay = window.frame();
    const double primary = Screens::shared().mainScreen().frame.height();
    menu.exec(
        toQtSpace(Point{overlay.minX() + point.x, overlay.minY() + point.y}, primary).toPoint());
}

void SXVideoRecordSettingsWindowController::selectWindowControllerDidSelectFrame(
    SXSelectWindowController& picker, const Rect& frame) {
    // The cast picks the overload that takes a CoordinatedWindow. Without it this method would
    // call itself without end.
    selectWindowControllerDidSelectFrame(static_cast<CoordinatedWindow&>(picker), frame);
}

void SXVideoRecordSettingsWindowController::selectWindowControllerDidSelectFrame(
    CoordinatedWindow& window, const Rect& frame) {
    // As with the crop picker, the reported frame is relative to the picker and is shifted by its
    // origin before it is stored.
    const Rect picker = window.frame();
    useRecordFrame(kVideoRecordSizeWindow,
                   Rect{picker.minX() + frame.minX(), picker.minY() + frame.minY(), frame.width(),
                        frame.height()});
}

void SXVideoRecordSettingsWindowController::selectWindowControllerDidCancel(
    SXSelectWindowController& picker) {
    selectWindowControllerDidCancel(static_cast<CoordinatedWindow&>(picker));
}

void SXVideoRecordSettingsWindowController::selectWindowControllerDidCancel(
    CoordinatedWindow& window) {
    // Only the picker the bar holds; an older one is gone already.
    if (&window != selectWindowController_.get()) return;
    // The picker is still inside its own call, and closing it now would destroy it there, so that
    // waits for the event loop. By then the bar may hold another picker; the captured address is
    // only compared, never followed, and a newer picker stays open.
    QTimer::singleShot(0, this, [this, picker = &window] {
        if (selectWindowController_.get() == picker) closePicker(selectWindowController_);
    });
}

void SXVideoRecordSettingsWindowController::webcamSettingsWindowControllerDidOpenCamera() {
    // startOrStopCamera() toggles, so a running webcam is closed first to make the call below open
    // it anew. This relies on cameraIsRunning() answering no as soon as the window has been
    // closed.
    if (coordinator_->cameraIsRunning()) coordinator_->closeCameraWindow();
    startOrStopCamera();
}

// ---- Window events -----------------------------------------------------------------------------

void SXVideoRecordSettingsWindowController::windowDidClose() {
    // Reached from the close event and from close() on a hidden window. The first call wins, so
    // the delegate hears of a closing once for each time the bar is shown.
    if (closed_) return;
    closed_ = true;
    // The delegate may release the bar; that must not happen inside the
    // window's own close event.
    tellDelegateLater(&SXVideoRecordSettingsWindowControllerDelegate::
                          videoRecordSettingWindowControllerDidCloseWindow);
}

void SXVideoRecordSettingsWindowController::tellDelegateLater(
    void (SXVideoRecordSettingsWindowControllerDelegate::*tell)()) {
    // No context object: the call must not belong to the bar, which the
    // delegate may destroy from inside it.
    QPointer<SXVideoRecordSettingsWindowController> self(this);
    // Both pointers are tested when the timer fires, not when the call is queued: a bar destroyed
    // in between tells nobody. Nothing may follow the delegate's call in this lambda, as `self`
    // may no longer exist after it.
    QTimer::singleShot(0, [self, tell] {
        if (self && self->delegate_) (self->delegate_->*tell)();
    });
}

// Watches the bar's window for dragging and closing. It consumes nothing: the base filter's answer
// is returned in each case, so the window still handles the events itself.
bool SXVideoRecordSettingsWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_.get()) return QObject::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::Enter:
            window_->setCursor(Qt::ArrowCursor);
            break;
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                lastMousePoint_ = mouse->position().toPoint();
                hasMouseDown_ = true;
            }
            break;
        }
        case QEvent::MouseMove: {
            // Mouse tracking also delivers moves with no button held; without this test the bar
            // would follow the pointer whenever it passed over.
            if (!hasMouseDown_) break;
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Positions are relative to the window, so the press point stays valid while the bar
            // moves and isn't updated. Pressed at (20, 30) with the pointer now at (25, 26), the
            // delta is (5, -4): the bar goes 5 right and 4 up, which puts the press point under
            // the pointer again.
            const QPoint delta = mouse->position().toPoint() - lastMousePoint_;
            Rect moved = windowFrameInScreenSpace(window_.get());
            // Qt's y grows downward, screen space's upward.
            moved.origin.x += delta.x();
            moved.origin.y -= delta.y();
            setWindowFrameInScreenSpace(window_.get(),
                                        SXToolControllerGeometry::validRectForSuperRect(moved));
            break;
        }
        case QEvent::MouseButtonRelease:
            hasMouseDown_ = false;
            break;
        case QEvent::Close:
            // Covers closings that don't start in close() too, such as one requested by the window
            // system.
            windowDidClose();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace sx
