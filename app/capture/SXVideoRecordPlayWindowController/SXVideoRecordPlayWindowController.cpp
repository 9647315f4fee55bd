/*
 * Runs a small floating bar that controls one screen recording at a time. Construction builds and
 * places the window, then queues playVideoRecord, which makes a recorder, gets a movie path and
 * starts the clock through countDownVideoRecord. From there timer_ drives updateTimeDisplay, while
 * the button clicks and the two toggle calls lead to the same pause, continue and stop methods.
 * State is read from two members: an active timer_ means recording, and a screenRecordController_
 * with the timer stopped means paused. An ending therefore drops the recorder and calls
 * endRecording before it tells the delegate, so that the bar no longer counts as busy by then.
 */
#include "app/capture/SXVideoRecordPlayWindowController/SXVideoRecordPlayWindowController.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <QtGlobal>

#include <cmath>
#include <cstdio>

#include "app/capture/RoundedPlateWindow.h"
#include "app/capture/SXScreenRecordController/RecordingFiles.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/Buttons/ButtonImage.h"
#include "app/shell/Buttons/SXToolBarButton.h"
#include "platform/Screens.h"
#include "platform/windows/OverlayWindow.h"
#include "platform/windows/WindowLevels.h"

namespace sx {

namespace {

constexpr int kWindowLevel = 24;
constexpr int kBarWidth = 216;
constexpr int kBarHeight = 44;
constexpr int kButtonSide = 32;
constexpr double kCornerRadius = 10;
// These three count ticks of countTime_, not wall time: they stretch with the tickInterval given
// to the constructor and stand still while the recording is paused.
constexpr int kStopButtonDelayTicks = 2;
constexpr int kDockAfterTicks = 3;
constexpr int kFreeSpaceEveryTicks = 5;
constexpr double kCenterMessageAlpha = 0.2;
constexpr double kCenterMessageSeconds = 3;

// A button of the bar. Until its images are there it draws the plain sign of
// what it does, so the bar can always be used.
class RecordBarButton final : public SXToolBarButton {
public:
    explicit RecordBarButton(QWidget* parent) : SXToolBarButton(parent) {
        setFixedSize(kButtonSide, kButtonSide);
        setCursor(Qt::ArrowCursor);
        addEnterAndExitAction();
    }
    QSize sizeHint() const override { return {kButtonSide, kButtonSide}; }

protected:
    // The drawn sign is chosen by image name alone: two bars for "ic_rec_pause", a triangle for
    // "ic_rec_play", and a red square for any other name. Only the first two turn reddish under
    // the pointer, because the last branch replaces the brush.
    void paintEvent(QPaintEvent* event) override {
        if (!image().isNull()) {
            SXToolBarButton::paintEvent(event);
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(isEnabled() ? 1.0 : 0.4);
        painter.setPen(Qt::NoPen);
        const QColor sign = underMouse() ? QColor("#FF7B7B") : QColor(Qt::white);
        painter.setBrush(sign);
        // A margin of 9 on each side leaves a 14 by 14 box inside the 32 pixel button; each pause
        // bar then takes a third of that width.
        const QRectF box = QRectF(rect()).adjusted(9, 9, -9, -9);
        const std::string& name = imageName();
        if (name == "ic_rec_pause") {
            const double bar = box.width() / 3;
            painter.drawRect(QRectF(box.left(), box.top(), bar, box.height()));
            painter.drawRect(QRectF(box.right() - bar, box.top(), bar, box.height()));
        } else if (name == "ic_rec_play") {
            QPainterPath triangle;
            triangle.moveTo(box.left() + 1, box.top());
            triangle.lineTo(box.right(), box.center().y());
            triangle.lineTo(box.left() + 1, box.bottom());
            triangle.closeSubpath();
            painter.drawPath(triangle);
        } else {
            painter.setBrush(QColor("#FF5454"));
            painter.drawRoundedRect(box, 2, 2);
        }
    }
};

// The pointer usually rests on the button when its image changes, as after a click on pause, and
// no new enter event comes then. The highlighted variant is therefore picked here from
// underMouse(). The update is needed even with no image loaded, since the drawn sign depends on
// the name.
void setButtonImages(SXToolBarButton* button, const std::string& imageName) {
    button->setImageName(imageName);
    button->setImage(
        stateImage(imageName, button->underMouse() ? kHighlightedSuffix : kNormalSuffix));
    button->update();
}

}  // namespace

SXVideoRecordPlayWindowController::SXVideoRecordPlayWindowController(
    std::shared_ptr<SXVideoRecordPlayWindowCoordinator> coordinator,
    SXVideoRecordPlayWindowControllerDelegate* delegate, RecorderFactory makeRecorder,
    std::chrono::milliseconds tickInterval, MovieURLFactory nextMovie)
    : coordinator_(coordinator ? std::move(coordinator)
                               : std::make_shared<SXVideoRecordPlayWindowCoordinator>()),
      delegate_(delegate),
      makeRecorder_(std::move(makeRecorder)),
      nextMovie_(nextMovie ? std::move(nextMovie)
                           : MovieURLFactory([] { return nextMovieURL(); })) {
    timer_.setInterval(tickInterval);
    // Each timeout is counted as one full second without asking a clock, so timer drift would show
    // up directly in the displayed time. Qt's default coarse timer may be off by about 5 percent.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { updateTimeDisplay(); });
    window_ = std::make_unique<RoundedPlateWindow>(QColor(Qt::black), kCornerRadius,
                                                   QString::fromStdString(localized("MLS_Stop")));
    // Entering and leaving the bar must be seen without a button held.
    window_->setMouseTracking(true);
    window_->installEventFilter(this);
    windowDidLoad();
}

SXVideoRecordPlayWindowController::~SXVideoRecordPlayWindowController() {
    timer_.stop();
    // Dropping the recorder stops a recording that still runs.
    screenRecordController_.reset();
    recordingFileURL_.reset();
    // window_ is destroyed only after this body, along with the other members. Without the
    // removal, events sent during that teardown could still reach eventFilter on a half-destroyed
    // object.
    if (window_) window_->removeEventFilter(this);
}

void SXVideoRecordPlayWindowController::windowDidLoad() {
    QWidget* w = window_.get();
    setWindowLevel(w, kWindowLevel);

    playOrPauseButton_ = new RecordBarButton(w);
    stopButton_ = new RecordBarButton(w);
    setButtonImages(playOrPauseButton_, "ic_rec_pause");
    setButtonImages(stopButton_, "ic_rec_stop");
    timeLabel_ = new QLabel(QString::fromStdString(timeText(0)), w);
    timeLabel_->setAlignment(Qt::AlignCenter);
    QPalette palette = timeLabel_->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    timeLabel_->setPalette(palette);
    QFont font = timeLabel_->font();
    font.setPointSize(14);
    font.setStyleHint(QFont::Monospace);
    timeLabel_->setFont(font);

    auto* layout = new QHBoxLayout(w);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(6);
    layout->addWidget(playOrPauseButton_);
    layout->addWidget(timeLabel_, 1);
    layout->addWidget(stopButton_);
    w->setFixedSize(kBarWidth, kBarHeight);

    // A stop tells the delegate, which may release the bar and its buttons:
    // the clicks are handled once the button's own event is over.
    connect(
        playOrPauseButton_, &QAbstractButton::clicked, this, [this] { onClickPlayOrPauseButton(); },
        Qt::QueuedConnection);
    connect(
        stopButton_, &QAbstractButton::clicked, this, [this] { onClickStopButton(); },
        Qt::QueuedConnection);

    // Must follow setFixedSize: placeWindow works from the window's current size.
    placeWindow();

    stopButton_->setToolTip(QString::fromStdString(tooltip("MLS_Stop", kStartOrStopHotkeyDefine)));
    playOrPauseButton_->setToolTip(
        QString::fromStdString(tooltip("MLS_Pause", kPauseOrResumeHotkeyDefine)));
    // Both buttons wait for the recording: playVideoRecord enables pause, and the clock enables
    // stop some ticks later.
    playOrPauseButton_->setEnabled(false);
    stopButton_->setEnabled(false);

    // The recording starts once whoever made the bar has shown it.
    QTimer::singleShot(0, this, [this] { playVideoRecord(); });
}

std::string SXVideoRecordPlayWindowController::tooltip(const char* key,
                                                       uint64_t hotkeyDefine) const {
    std::string text = localized(key);
    const std::string keys = coordinator_->valueStringForHotkeyDefine(hotkeyDefine);
    // The keys go on a second line; with no hot key text the tooltip is the label alone.
    if (!keys.empty()) text += "\n" + keys;
    return text;
}

// ---- Placement ---------------------------------------------------------------------------------

SXVideoRecordPlayPlacement SXVideoRecordPlayWindowController::placementForBar(
    Size bar, const Rect& visibleFrame, uint64_t recordArea, const Rect& regionWindowFrame) {
    // Tries the places in order: under the region, above it, to its left, to its right, and last
    // the bottom right corner of the visible frame. Only the corner lets the bar dock, as it lies
    // over the recorded area there. The examples below use a 216 by 44 bar and a visible frame of
    // 1440 by 900 at 0,0.
    const double w = bar.width;
    const double h = bar.height;
    const Point bottomRight{visibleFrame.maxX() - w, visibleFrame.minY()};
    if (recordArea == kRecordAreaFullScreen) return {bottomRight, true, true};

    const Rect& r = regionWindowFrame;
    // Centred under the region. A region at 400,300 of 600 by 400 gives x = 700 - 108 = 592 and y
    // = 300 - 44 = 256.
    Point origin{r.midX() - w / 2, r.minY() - h};
    if (origin.y < visibleFrame.minY()) {
        // No room below. With the region's bottom at 20 the bar would start at -24, so it goes on
        // top: a height of 400 gives y = 420, and 464 is still within 900.
        origin.y = r.maxY();
        if (origin.y + h > visibleFrame.maxY()) {
            // No room above either. A region from 20 to 880 would need 924, so the bar is centred
            // on its height at y = 428 and a side is sought. With the region's left edge at 400 it
            // fits there at x = 184. With the region from 100 to 700 the left would need -116, so
            // it goes right to x = 700. From 100 to 1300 neither side fits, and the corner at
            // 1224,0 is used.
            origin.y = r.midY() - h / 2;
            if (r.minX() - w > visibleFrame.minX()) {
                origin.x = r.minX() - w;
            } else if (visibleFrame.maxX() > r.maxX() + w) {
                origin.x = r.maxX();
            } else {
                return {bottomRight, true, true};
            }
        }
    }
    return {origin, false, false};
}

void SXVideoRecordPlayWindowController::placeWindow() {
    const Rect visible = Screens::shared().deepestScreen().visibleFrame;
    const QSize size = window_->size();
    const SXVideoRecordPlayPlacement place = placementForBar(
        Size{double(size.width()), double(size.height())}, visible, coordinator_->videoRecordSize(),
        coordinator_->videoRecordRectangleWindowFrame());
    canMoveToRightSide_ = place.canMoveToRightSide;
    enableMouseEnterExit_ = place.enableMouseEnterExit;
    setFrameOrigin(place.origin);
}

void SXVideoRecordPlayWindowController::alignmentWindowToRightSide() {
    const Rect visible = Screens::shared().deepestScreen().visibleFrame;
    setFrameOrigin({visible.maxX() - window_->width(), visible.minY()});
}

// Leaves a quarter of the width inside the visible frame as a strip the pointer can find: 54 of
// 216 pixels, so x = 1386 on a frame ending at 1440. Entering the strip calls
// alignmentWindowToRightSide, which brings the bar back to x = 1224, still under the pointer.
void SXVideoRecordPlayWindowController::moveWindowToRightSide() {
    const Rect visible = Screens::shared().deepestScreen().visibleFrame;
    setFrameOrigin({visible.maxX() - window_->width() / 4.0, visible.minY()});
}

bool SXVideoRecordPlayWindowController::eventFilter(QObject* watched, QEvent* event) {
    // Active only for a bar placed in the corner. A leave docks the bar at once, even before the
    // clock has reached kDockAfterTicks. The event is only observed here and goes on to the
    // window.
    if (watched == window_.get() && enableMouseEnterExit_) {
        if (event->type() == QEvent::Enter) alignmentWindowToRightSide();
        if (event->type() == QEvent::Leave) moveWindowToRightSide();
    }
    return QObject::eventFilter(watched, event);
}

// ---- CoordinatedWindow -------------------------------------------------------------------------

QWidget* SXVideoRecordPlayWindowController::window() const {
    return window_.get();
}

void SXVideoRecordPlayWindowController::showWindow() {
    window_->show();
}

void SXVideoRecordPlayWindowController::makeKeyAndOrderFront() {
    showWindow();
    window_->raise();
}

void SXVideoRecordPlayWindowController::orderOut() {
    window_->hide();
}

void SXVideoRecordPlayWindowController::close() {
    window_->close();
}

bool SXVideoRecordPlayWindowController::isVisible() const {
    return window_->isVisible();
}

// A hidden bar reports the zero rectangle, not its last place.
Rect SXVideoRecordPlayWindowController::frame() const {
    return window_->isVisible() ? windowFrameInScreenSpace(window_.get()) : Rect{};
}

void SXVideoRecordPlayWindowController::setFrameOrigin(Point origin) {
    const QSize size = window_->size();
    setWindowFrameInScreenSpace(
        window_.get(), Rect{origin.x, origin.y, double(size.width()), double(size.height())});
}

// ---- State -------------------------------------------------------------------------------------

bool SXVideoRecordPlayWindowController::isRecording() const {
    return timer_.isActive();
}

// A recording paused before its first second has no time counted yet and is
// still paused: its file must not be taken for a finished one.
bool SXVideoRecordPlayWindowController::isPauseRecording() const {
    return !isRecording() && (countTime_ > 0 || screenRecordController_ != nullptr);
}

// A paused recording counts as under way, so this stops it instead of starting another.
void SXVideoRecordPlayWindowController::startOrStopRecording() {
    if (isRecording() || isPauseRecording()) {
        stopVideoRecord();
    } else {
        playVideoRecord();
    }
}

void SXVideoRecordPlayWindowController::continueOrPauseRecording() {
    if (isRecording()) {
        pauseVideoRecord();
    } else if (isPauseRecording()) {
        continueVideoRecord();
    }
}

// Clicks arrive queued, so the tag is read when the click is handled, not when it was made. A
// click that lands after a stop is harmless: pauseVideoRecord returns because the clock is off,
// and continueVideoRecord because the recorder is gone.
void SXVideoRecordPlayWindowController::onClickPlayOrPauseButton() {
    if (playOrPauseTag_ == kTagNotStarted) {
        playVideoRecord();
    } else if (playOrPauseTag_ == kTagPaused) {
        continueVideoRecord();
    } else {
        pauseVideoRecord();
    }
}

void SXVideoRecordPlayWindowController::onClickStopButton() {
    stopVideoRecord();
}

// ---- The recording -----------------------------------------------------------------------------

void SXVideoRecordPlayWindowController::playVideoRecord() {
    // Tests the recorder and not the clock, so that a paused recording also blocks a new start.
    if (screenRecordController_) {
        qWarning("record bar: a recording is already under way; no second one starts");
        return;
    }
    screenRecordController_ = makeRecorder_ ? makeRecorder_() : nullptr;
    if (!screenRecordController_) {
        qWarning("record bar: no recorder could be made; nothing is recorded");
        startFailed("no recorder");
        return;
    }
    recordingFileURL_ = nextMovie_();
    if (!recordingFileURL_) {
        startFailed("no recording folder");
        return;
    }
    // The answer may come after this recording was stopped and another begun. Recording 1 carries
    // number 1; once recording 2 has raised recordingNumber_ to 2, a late error from 1 is dropped.
    // The QPointer covers a bar that is gone by then.
    const uint64_t number = ++recordingNumber_;
    QPointer<SXVideoRecordPlayWindowController> self(this);
    screenRecordController_->startScreenRecord(
        *recordingFileURL_, [self, number](const std::optional<Error>& error) {
            if (!error || !self || self->recordingNumber_ != number) return;
            self->startFailed(error->localizedDescription());
        });
    playOrPauseButton_->setEnabled(true);
    // The clock starts without waiting for the recorder's answer; if that turns out to be an
    // error, startFailed undoes this.
    countDownVideoRecord();
    if (coordinator_->currentToolbarType() != 2) coordinator_->postPlayVideoRecordNotification();
}

void SXVideoRecordPlayWindowController::startFailed(const std::string& description) {
    qWarning("record bar: the recording could not start: %s", description.c_str());
    // Tells apart two cases without a recorder. If the tag is still kTagNotStarted, the factory
    // gave none and the bar must be ended here; otherwise a stop has ended it already and only the
    // alert is left to show.
    const bool under = screenRecordController_ != nullptr;
    AlertController::showAlertWithMessage(
        stringWithArguments(localized("MLS_VideoRecordCouldNotStart"), {description}));
    // A stop may have ended the recording before the engine answered; it has
    // told the delegate already.
    if (!under && playOrPauseTag_ != kTagNotStarted) return;
    // The order matters: deleteVideoRecordingFolder refuses while the bar counts as recording or
    // paused, so the recorder and the clock must be gone first. The path is cleared only after the
    // folder has been removed, since the removal reads it.
    screenRecordController_.reset();
    endRecording();
    // The failed start leaves its empty folder behind.
    if (recordingFileURL_) deleteVideoRecordingFolder();
    recordingFileURL_.reset();
    if (delegate_) delegate_->videoRecordPlayWindowControllerFinishVideoRecord();
}

void SXVideoRecordPlayWindowController::countDownVideoRecord() {
    disableStopButton();
    // Counted from the present time, so each resume holds stop back again: resumed at 7, the
    // moment is 9, reached on the second tick.
    stopButtonMoment_ = static_cast<int64_t>(std::floor(countTime_)) + kStopButtonDelayTicks;
    // Starts a whole new interval; the part of a second that had passed before a pause is not
    // counted.
    timer_.start();
    playOrPauseTag_ = kTagRecording;
    setPlayOrPauseImages("ic_rec_pause");
    playOrPauseButton_->setToolTip(
        QString::fromStdString(tooltip("MLS_Pause", kPauseOrResumeHotkeyDefine)));
}

void SXVideoRecordPlayWindowController::updateTimeDisplay() {
    countTime_ += 1;
    if (static_cast<int64_t>(countTime_) == stopButtonMoment_) enableStopButton();
    timeLabel_->setText(QString::fromStdString(timeText(countTime_)));
    // countTime_ grows by whole ones from zero, so the exact comparison holds. Clearing the flag
    // makes this docking happen once per placement; later moves come from the pointer.
    if (canMoveToRightSide_ && countTime_ == kDockAfterTicks) {
        canMoveToRightSide_ = false;
        moveWindowToRightSide();
    }
    // The free space is asked for only at 5, 10, 15 and so on, not on every tick.
    if (static_cast<int64_t>(countTime_) % kFreeSpaceEveryTicks == 0 &&
        !coordinator_->hasEnoughDiskSpaceForRecording()) {
        // The stop is queued because it ends in the delegate's finish call, which may release the
        // bar while this timer slot is still running. Should the recording end before the queued
        // call runs, stopVideoRecord only logs.
        QPointer<SXVideoRecordPlayWindowController> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self) self->stopVideoRecord();
        });
        showHarddiskspaceNotEnoughMsg();
    }
}

std::string SXVideoRecordPlayWindowController::timeText(double seconds) {
    // Negative input shows as zero. Each field is cut to whole units and wrapped: 3725 gives "01 :
    // 02 : 05", and 360000, a hundred hours, gives "00 : 00 : 00" again.
    const double t = seconds < 0 ? 0 : seconds;
    char text[32];
    std::snprintf(text, sizeof text, "%02li : %02li : %02li",
                  static_cast<long>(std::fmod(std::floor(t / 3600), 100)),
                  static_cast<long>(std::fmod(std::floor(t / 60), 60)),
                  static_cast<long>(std::fmod(std::floor(t), 60)));
    return text;
}

void SXVideoRecordPlayWindowController::showHarddiskspaceNotEnoughMsg() {
    qWarning("record bar: too little free space; the recording stops");
    AlertController::showAlertWithMessage(localized("MLS_HarddiskSpaceNotEnoughtAndPleaseClearIt"));
}

void SXVideoRecordPlayWindowController::pauseVideoRecord() {
    if (!isRecording()) return;
    // With the clock off and the recorder kept, isPauseRecording answers yes from here on. The
    // stop button keeps its state: paused before its moment, it stays disabled until ticks run
    // again after a resume.
    timer_.stop();
    if (screenRecordController_) screenRecordController_->pauseScreenRecord();
    resetUItoUnPlay();
    playOrPauseButton_->setToolTip(
        QString::fromStdString(tooltip("MLS_Resume", kPauseOrResumeHotkeyDefine)));
}

void SXVideoRecordPlayWindowController::continueVideoRecord() {
    // Without a recorder there is nothing to resume; starting the clock anyway would make
    // isRecording answer yes for no recording.
    if (isRecording() || !screenRecordController_) return;
    if (screenRecordController_) screenRecordController_->continueScreenRecord();
    countDownVideoRecord();
}

void SXVideoRecordPlayWindowController::resetUItoUnPlay() {
    playOrPauseTag_ = kTagPaused;
    setPlayOrPauseImages("ic_rec_play");
}

void SXVideoRecordPlayWindowController::setPlayOrPauseImages(const std::string& imageName) {
    setButtonImages(playOrPauseButton_, imageName);
}

void SXVideoRecordPlayWindowController::enableStopButton() {
    stopButton_->setEnabled(true);
}

void SXVideoRecordPlayWindowController::disableStopButton() {
    stopButton_->setEnabled(false);
}

void SXVideoRecordPlayWindowController::stopVideoRecord() {
    // The recorder is the mark of a recording under way, so a second stop, such as a repeated
    // click, ends here and the delegate is not told twice.
    if (!screenRecordController_) {
        qWarning("record bar: stop asked with no recording under way");
        return;
    }
    coordinator_->sendFeatureAnalytics(kStoppedRecordingFeature);
    const SXVideoRecordPlayWindowCoordinator::CenterMessage saved{
        stringWithArguments(localized("MLS_ObjectSuccessToSavePostItNote"),
                            {localized("MLS_VideoDisplayMsg")}),
        kCenterMessageAlpha, kCenterMessageSeconds};
    // The note is added while the recorder is still running, so addVideoNote cannot count on a
    // finished movie at this path. A refusal is only logged; the recording is still stopped in the
    // usual way.
    if (recordingFileURL_ && !coordinator_->addVideoNote(*recordingFileURL_, saved)) {
        qWarning("record bar: no video note was added for %s", recordingFileURL_->c_str());
    }
    coordinator_->hideNoteWindows();
    if (coordinator_->enterCloudWorkingBoard() && coordinator_->currentToolbarType() == 1) {
        coordinator_->finishScreenshotFlowFromCloudBoard();
    }
    screenRecordController_->stopScreenRecord(true);
    // Dropped before endRecording, so that isPauseRecording answers no when the delegate is told.
    screenRecordController_.reset();
    endRecording();
    coordinator_->hideBusyForAllWindows();
    if (delegate_) delegate_->videoRecordPlayWindowControllerFinishVideoRecord();
}

void SXVideoRecordPlayWindowController::stopRecordingWithoutNote() {
    if (!screenRecordController_) {
        qWarning("record bar: no recording under way to throw away");
        return;
    }
    // Passes false where the stop with a note passes true. recordingFileURL_ is kept, so that
    // deleteVideoRecordingFile or deleteVideoRecordingFolder can be called afterwards.
    screenRecordController_->stopScreenRecord(false);
    screenRecordController_.reset();
    endRecording();
    if (delegate_) delegate_->videoRecordPlayWindowControllerFinishVideoRecord();
}

// Expects the recorder to be dropped already: clearing the time and the clock alone would leave
// isPauseRecording true. Telling the delegate is left to the callers, as their last step.
void SXVideoRecordPlayWindowController::endRecording() {
    countTime_ = 0;
    timer_.stop();
    window_->close();
}

// ---- Files -------------------------------------------------------------------------------------

void SXVideoRecordPlayWindowController::deleteVideoRecordingFile() {
    // No path means no recording has got as far as a file, or a failed start has cleared it.
    if (!recordingFileURL_) return;
    if (isRecording() || isPauseRecording()) {
        qWarning("record bar: the file of a recording under way is not removed");
        return;
    }
    (void)removeRecordingMovie(*recordingFileURL_);
}

void SXVideoRecordPlayWindowController::deleteVideoRecordingFolder() {
    // Removes the movie's parent folder as a whole, under the same conditions as the file.
    if (!recordingFileURL_) return;
    if (isRecording() || isPauseRecording()) {
        qWarning("record bar: the folder of a recording under way is not removed");
        return;
    }
    (void)removeRecordingFolder(recordingFileURL_->parent_path());
}

}  // namespace sx
