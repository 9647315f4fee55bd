/*
 * Runs the window in which a note's ink is edited and a recording can be made over it. The
 * constructor saves the user's tool settings, builds the controls and loads the note's strokes;
 * guide, automatic recording and camera start follow from the main loop. Mouse events reach the
 * window's event filter, are flipped to y up and go to the board view model in canvas coordinates.
 * Closing stops the recording first, restores the settings, then either discards the work or
 * converts the ink into the drag model and calls the completion once. Deferred callbacks must
 * check alive_, and most also closed_, because the editor can close while they wait.
 */
#include "app/notes/SXImageInkEditWindowController/SXImageInkEditWindowController.h"
#include "platform/windows/WindowLevels.h"

#include <QBuffer>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/capture/SXScreenRecordController/RecordingFiles.h"
#include "app/capture/VXCameraView/VXCameraView.h"
#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/Extension/Image+ExifMetadata.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/notes/SXDragItemService/SXDragItemService.h"
#include "app/notes/SXDragItemWindowModel/PostItNoteType.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/Buttons/SXToolBarButton.h"
#include "app/shell/SXAlertMsgWindowController/SXAlertMsgWindowController.h"
#include "app/shell/SXAudioSettingWindowController/SXAudioSettingWindowViewModel.h"
#include "app/shell/SXDialogBubbleWindowController/SXDialogBubbleWindowController.h"
#include "platform/FileOperations.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/layers/LayerHostWidget.h"
#include "platform/windows/OverlayWindow.h"

namespace sx {
namespace {

using Units = SXToolControllerBoardUnits;
// The board's size fixes the canvas's proportions and its largest size. It is also the scale by
// which stored strokes are mapped onto the canvas.
constexpr double kBoardW = Units::kBoardUnitsWide;
constexpr double kBoardH = Units::kBoardUnitsHigh;

// Replaces only the first "%@", so "Scribbix - %@" with "Plan" gives "Scribbix - Plan". A format
// without the placeholder comes back unchanged and the argument is dropped.
std::string formatWith(std::string format, const std::string& argument) {
    if (const size_t at = format.find("%@"); at != std::string::npos)
        format.replace(at, 2, argument);
    return format;
}

// A widget's rectangle in screen space (y up from the primary screen's
// bottom).
Rect screenRectOfWidget(const QWidget* widget) {
    // The primary screen's height is needed to turn Qt's y-down coordinates round. With no primary
    // screen the result is an empty rectangle.
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect qt(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    return primary ? toScreenSpace(qt, primary->geometry()) : Rect{};
}

// A failed write is only logged and the caller goes on, so a setting that could not be stored
// never stops editing, recording or closing.
void storeOrWarn(bool stored, const char* what) {
    if (!stored) qWarning("Note ink editor: the %s could not be stored", what);
}

}  // namespace

// ---- Pure rules ----------------------------------------------------------------------------

Rect SXImageInkEditWindowController::canvasRectForContentSize(Size content) {
    // The canvas sits at the left edge, centred vertically, and is never larger than the board. An
    // empty content size gives an empty rectangle, which also keeps the divisions below away from
    // zero.
    const double W = content.width, H = content.height;
    double w = kBoardW, h = kBoardH;
    if (W <= 0 || H <= 0) return {};
    // The larger quotient marks the tighter side. With content half the board's width and its full
    // height the quotients are 2 and 1, so width decides: w becomes W and h half the board's
    // height.
    if (kBoardW / W > kBoardH / H) {
        if (W < kBoardW) w = W, h = W * kBoardH / kBoardW;
    } else if (H < kBoardH) {
        h = H, w = H * kBoardW / kBoardH;
    }
    // The controls need a column of their own: a content area too narrow to
    // leave one beside the canvas takes it from the canvas.
    if (W - w < kControlColumnWidth) {
        // Height follows the reduced width to keep the board's proportions. In a window narrower
        // than the column the canvas shrinks to nothing instead of going negative.
        w = std::max(0.0, W - kControlColumnWidth);
        h = w * kBoardH / kBoardW;
    }
    return {0, H / 2 - h / 2, w, h};
}

// Pure geometry in content coordinates with y up, so "below" means a smaller y. The save button
// and what follows it hang from the canvas's top, while the head view and the sound controls stand
// on fixed heights from the window's bottom.
ImageInkEditLayout SXImageInkEditWindowController::layoutForContentSize(Size content) {
    ImageInkEditLayout l;
    l.canvas = canvasRectForContentSize(content);
    const double W = content.width, H = content.height;
    const double x = l.canvas.maxX() + 10;
    // The column keeps a margin of 10 on both sides. Widths are cut to it and may reach zero, but
    // never go negative.
    const double column = std::max(0.0, W - x - 10);
    // The top stack hangs from the canvas's top edge, but never so low that
    // it leaves the window, nor above the window's top.
    const double top = std::clamp(l.canvas.maxY(), std::min(kTopStackHeight, H), H);
    // Each frame is placed from the one above it, so changing one offset moves all that follow.
    // With top at 700 the lower edges are: save 650, pen 610, separator 590, garbage 540, record
    // 480, time view 410.
    l.save = {x, top - 50, std::min(104.0, column), 32};
    l.penOrEraser = {x, l.save.minY() - 40, l.save.width(), 32};
    l.separator = {x, l.penOrEraser.minY() - 20, std::min(96.0, column), 5};
    l.garbage = {x, l.separator.minY() - 50, 40, 40};
    l.rec = {x, l.garbage.minY() - 60, 40, 40};
    l.cursor = {l.rec.maxX(), l.rec.midY() - 12, 24, 24};
    l.timeView = {x, l.rec.minY() - 70, std::min(180.0, column), 55};
    // Relative to the time view, not to the window. The margin of 10 is the same on all sides, so
    // the frame holds whether y runs up or down.
    l.timeLabel = {10, 10, std::max(0.0, l.timeView.width() - 20), l.timeView.height() - 20};
    // With the canvas ending at 900 and W at 1300, x is 910, w is 380 and headX is 910. With W at
    // 1600 the width stops at 500 and headX becomes 1000, which centres the view in the free
    // space.
    const double w = std::clamp(W - x - 10, 0.0, 500.0);
    const double headX = l.canvas.maxX() + (W - l.canvas.maxX()) / 2 - w / 2;
    l.head = {headX, 160, w, w * 159 / 282};
    // The lower stack counts down from the head view's bottom at 160: camera at 112, sound at 64,
    // sound setting at 32. The level bar is centred on the sound button's height.
    l.camera = {headX + 20, l.head.minY() - 48, 32, 32};
    l.sound = {headX + 20, l.camera.minY() - 48, 32, 32};
    l.level = {l.sound.maxX() + 10, l.sound.midY() - 10,
               std::max(0.0, l.head.maxX() - l.sound.maxX() - 10), 20};
    l.soundSetting = {l.sound.minX(), l.sound.minY() - 32, std::max(0.0, W - l.sound.minX()), 26};
    return l;
}

std::string SXImageInkEditWindowController::timeDisplayText(const std::string& stateText,
                                                            double countTime) {
    // Fractions are cut off and negative times count as zero. A count of 75.9 gives 75 and shows
    // as "00 : 01 : 15 / 01 : 00 : 00".
    const long total = long(std::max(0.0, countTime));
    char clock[64];
    std::snprintf(clock, sizeof clock, "%02li : %02li : %02li / 01 : 00 : 00", (total / 3600) % 100,
                  (total / 60) % 60, total % 60);
    // The line break is a contract with updateTimeDisplay, which splits the text there to colour
    // the state and the clock separately.
    return stateText + "\n" + clock;
}

// Finds the file a video note's recording must go to. Each refusal returns nullopt and, when why
// is given, a reason for the log; no file is created here.
std::optional<std::filesystem::path> SXImageInkEditWindowController::videoNoteMovieURL(
    const VXCustomDragModel& model, const std::filesystem::path& workingFolder, std::string* why) {
    auto refuse = [&](std::string reason) -> std::optional<std::filesystem::path> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    if (model.movieFolderPath.empty()) return refuse("the note has no movie folder");
    Error error;
    // The folder comes from the note's own data, so the model checks it against the working folder
    // before anything is listed or a path is built in it.
    const std::string folder = model.validMovieFolderPath(workingFolder.string(), &error);
    if (folder.empty()) {
        return refuse("the movie folder is not a note folder of the working folder: " +
                      error.failureReason());
    }
    std::error_code ec;
    std::optional<std::filesystem::path> archive;
    // The error code overload reports an unreadable folder through ec and leaves the loop empty,
    // so ec must be tested before a missing archive is reported. The first regular file with the
    // extension is taken.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.path().extension() == ".scribbix" && entry.is_regular_file(ec)) {
            archive = entry.path();
            break;
        }
    }
    if (ec) return refuse("the movie folder cannot be listed: " + ec.message());
    if (!archive) return refuse("the movie folder holds no note archive");
    // Named after the note's archive, not today's date: the note finds its
    // movie by its own stem, and the copy takes ".mp4" beside it, never the
    // recording's own name.
    return std::filesystem::path(folder) / (archive->stem().string() + ".mov");
}

// ---- Making --------------------------------------------------------------------------------

std::unique_ptr<SXImageInkEditWindowController>
SXImageInkEditWindowController::windowControllerWithCustomDragModel(
    std::shared_ptr<VXCustomDragModel> customDragModel, const std::string& windowTitle,
    Completion completion, Services services) {
    return std::make_unique<SXImageInkEditWindowController>(
        std::move(customDragModel), windowTitle, std::move(completion), std::move(services));
}

// A null model is replaced by an empty one, so the other methods can use dragModel_ without a
// test. windowDidLoad comes last because it needs the services, the saved settings and the sound
// view model.
SXImageInkEditWindowController::SXImageInkEditWindowController(
    std::shared_ptr<VXCustomDragModel> customDragModel, const std::string& windowTitle,
    Completion completion, Services services)
    : dragModel_(customDragModel ? std::move(customDragModel)
                                 : std::make_shared<VXCustomDragModel>()),
      windowTitle_(windowTitle),
      completion_(std::move(completion)),
      services_(std::move(services)) {
    // These three services get defaults, so their callers need no test. Others, such as countDown,
    // stopModal and the record region pair, may stay empty and are tested where they are called.
    if (!services_.canAddVideoNote) {
        services_.canAddVideoNote = [] {
            return SXDragItemService::sharedService().canAddPostItNoteForType(kPostItNoteTypeVideo);
        };
    }
    if (!services_.addVideoNote) {
        services_.addVideoNote = [](Bytes imageData, const std::filesystem::path& mp4Path) {
            if (!SXDragItemService::sharedService().addWindowWithImageData(
                    std::move(imageData), localized("MLS_MultipleVideo"), mp4Path,
                    kPostItNoteTypeVideo)) {
                qWarning("Note ink editor: the video note of the recording could not be made");
            }
        };
    }
    if (!services_.showAllWindowsButVideo)
        services_.showAllWindowsButVideo = [] {
            SXDragItemService::sharedService().showAllWindowsButVideo();
        };
    // The user's settings must be read before the pen and its size are overwritten below.
    // windowWillClose writes these copies back, so choices made in the editor last only as long as
    // it does.
    toolState_ = PreferenceController::toolState();
    penSize_ = PreferenceController::penSize();
    audioChoice_ = PreferenceController::recordAudioChoice();
    movieMouse_ = SXToolController::movieMouse();
    setCameraBgColor(Qt::transparent);
    // Without audio devices there is no view model. The editor still works, but the level bar
    // stays still and the microphone's name is left empty.
    if (services_.audioDevices)
        viewModel_ = std::make_unique<SXAudioSettingWindowViewModel>(*services_.audioDevices);
    storeOrWarn(PreferenceController::setToolState(tool::kPen), "pen tool");
    storeOrWarn(PreferenceController::setPenSize(1), "pen size");
    windowDidLoad();
}

SXImageInkEditWindowController::~SXImageInkEditWindowController() {
    *alive_ = false;
    // A recorder still present here means windowWillClose has not run, since that stops the
    // recording and startVideoRecord refuses to begin another once the editor is closed.
    if (screenRecordController_) stopVideoRecord();
    if (viewModel_) viewModel_->unMonitorDb();
    screenWindowViewModel_.reset();
}

bool SXImageInkEditWindowController::isVideoNote() const {
    return dragModel_ && dragModel_->videoNote;
}

std::filesystem::path SXImageInkEditWindowController::workingFolder() const {
    // The same folder serves the disk space check, the new movie's name and the check of a video
    // note's folder, so an injected folder moves all three together.
    return services_.workingFolder ? services_.workingFolder()
                                   : std::filesystem::path(SXToolController::workingFolder());
}

uint64_t SXImageInkEditWindowController::freeDiskBytes() const {
    if (services_.freeDiskBytes) return services_.freeDiskBytes();
    // Free space that cannot be determined counts as zero, so a recording is refused rather than
    // started on a disk of unknown room.
    return availableBytesForPath(workingFolder()).value_or(0);
}

// Order matters: the layer host exists before the board view model built on it, the controls exist
// before they are laid out, and the layout is known before the strokes are scaled to it.
void SXImageInkEditWindowController::windowDidLoad() {
    QWidget* w = window();
    // A titled window of its own, not the frameless camera window.
    w->setWindowFlags(Qt::Window);
    // The notes' level: opened after the note it edits, the editor stands in
    // front of every note, and the count-down, shown later, in front of it.
    setWindowLevel(w, SXDragItemService::kWindowLevel);
    w->setAttribute(Qt::WA_TranslucentBackground, false);
    w->setAttribute(Qt::WA_NoSystemBackground, false);
    w->setWindowTitle(QString::fromStdString(formatWith("Scribbix - %@", windowTitle_)));
    w->setAutoFillBackground(true);
    QPalette palette = w->palette();
    palette.setColor(QPalette::Window, QColor("#6C8B85"));
    w->setPalette(palette);
    w->setMinimumSize(640, 480);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        w->setGeometry(screen->availableGeometry());
    // Without tracking Qt sends moves only while a button is held, and the canvas cursor could not
    // follow a pointer that merely hovers.
    w->setMouseTracking(true);
    w->installEventFilter(this);

    if (viewModel_) viewModel_->micList();

    auto* host = new LayerHostWidget(w);  // the window owns it
    drawingView_ = host;
    auto root = std::make_shared<Layer>();
    root->setBackgroundColor(Qt::white);
    host->setRootLayer(root);
    host->setMouseTracking(true);
    host->setAttribute(Qt::WA_TransparentForMouseEvents);  // the window takes its events
    screenWindowViewModel_ = ScreenWindowViewModel::screenWindowViewModelWithSuperView(host);

    // The image name is more than a look: the sound and camera buttons' click handlers read it
    // back to learn whether they are on. Renaming an image means changing those comparisons too.
    auto button = [&](const std::string& image, const QString& tip,
                      void (SXImageInkEditWindowController::*action)()) {
        auto* b = new SXToolBarButton(w);
        b->setImageName(image);
        b->setImage(imageWithName(image + "-Normal"));
        b->setToolTip(tip);
        connect(b, &QAbstractButton::clicked, this, [this, action] { (this->*action)(); });
        return b;
    };
    saveButton_ = button("ic_edit-memo_confirm", {}, &SXImageInkEditWindowController::onClickSave);
    saveButton_->addEnterAndExitAction();
    penOrEraserButton_ =
        button("ic_edit-memo_draw-status", {}, &SXImageInkEditWindowController::onClickPenOrEraser);
    penOrEraserButton_->setCheckable(true);
    penOrEraserButton_->setChecked(true);
    penOrEraserButton_->setAlternateImage(imageWithName("ic_edit-memo_draw-status-Selected"));
    penOrEraserButton_->addEnterAndExitAction();
    garbageButton_ =
        button("ic_edit-memo_clear-all", {}, &SXImageInkEditWindowController::onClickGarbageButton);
    garbageButton_->addEnterAndExitAction();
    recOrPauseButton_ =
        button("ic_rec-memo_start", QString::fromStdString(localized("MLS_StartRecord")),
               &SXImageInkEditWindowController::onClickRecButton);
    cursorButton_ =
        button("ic_rec-memo_cursor", {}, &SXImageInkEditWindowController::onClickCursorButton);
    soundButton_ =
        button("ic_video_sound-on", {}, &SXImageInkEditWindowController::onClickSoundButton);
    // The preference sets only the starting state. Later clicks toggle by the button's image name
    // and do not write the preference, so the next editor starts from the same setting.
    const bool cameraOn = PreferenceController::cameraOnInImageInk();
    cameraButton_ =
        button(cameraOn ? "ic_owner_open-video" : "ic_owner_close-video",
               QString::fromStdString(localized(cameraOn ? "MLS_CameraOn" : "MLS_CameraOff")),
               &SXImageInkEditWindowController::onClickCameraButton);

    separatorView_ = new QWidget(w);
    separatorView_->setStyleSheet("background-color: #ECECEC;");
    timeBgView_ = new QWidget(w);
    timeBgView_->setObjectName("timeBgView");
    timeBgView_->setStyleSheet("#timeBgView { background-color: white; border-radius: 10px; }");
    timeBgView_->hide();
    timeLabel_ = new QLabel(timeBgView_);
    // Rich text lets the label colour its two lines differently, so whatever is put into it must
    // be HTML escaped.
    timeLabel_->setTextFormat(Qt::RichText);
    timeLabel_->setAlignment(Qt::AlignCenter);
    headView_ = new QWidget(w);
    soundProgressIndicator_ = new QProgressBar(w);
    soundProgressIndicator_->setRange(0, 500);  // 0 to 0.5 in thousandths
    soundProgressIndicator_->setValue(0);
    soundProgressIndicator_->setTextVisible(false);
    soundSettingButton_ = new QPushButton(QString::fromStdString(localized("MLS_AudioSetting")), w);
    soundSettingButton_->setFlat(true);
    soundSettingButton_->setStyleSheet("color: black; text-align: left;");
    connect(soundSettingButton_, &QPushButton::clicked, this,
            [this] { onClickSoundSettingButton(); });

    // The layout comes first because addNoteStrokes places the ink by the canvas's size.
    layoutControls();
    updateSoundSettings();
    addNoteStrokes();

    std::weak_ptr<bool> alive = alive_;
    // Posted rather than called directly, so the guide's modal loop does not run inside the
    // constructor. The weak pointer keeps the posted call from touching an editor destroyed in the
    // meantime.
    runLater([this, alive] {
        if (!alive.lock() || closed_) return;
        checkGuideAndVideoRecord();
        if (PreferenceController::cameraOnInImageInk()) startCamera();
    });
}

// Runs at construction, when the window is shown and on each resize, so it must stand repetition.
// An unchanged canvas size leaves the ink as it is.
void SXImageInkEditWindowController::layoutControls() {
    QWidget* w = window();
    const Rect before = layout_.canvas;
    layout_ = layoutForContentSize(Size{double(w->width()), double(w->height())});
    // The ink keeps its place on the board when the window changes size (a
    // window manager fitting it, another screen): the canvas scales with it.
    const Rect after = layout_.canvas;
    // On the first call the old canvas is empty, so nothing is scaled and nothing is divided by
    // zero. The same test covers a window so small that its canvas vanishes.
    if (screenWindowViewModel_ && before.width() > 0 && before.height() > 0 && after.width() > 0 &&
        after.height() > 0 && before.size != after.size) {
        const double sx = after.width() / before.width(), sy = after.height() / before.height();
        if (screenWindowViewModel_->objectInMap())
            screenWindowViewModel_->scaleAllDataWithScaleX(sx, sy);
        // The shift is measured in canvas units and is used again when the ink is converted for
        // saving, so it must scale with the ink. When the canvas goes from 800 to 600 wide, sx is
        // 0.75 and a shift of 40 becomes 30.
        curShiftPoint_ = {curShiftPoint_.x * sx, curShiftPoint_.y * sy};
    }
    auto place = [&](QWidget* view, const Rect& frame) {
        if (view) view->setGeometry(toQtContentRect(frame));
    };
    place(drawingView_, layout_.canvas);
    // The root layer lies inside the host widget, so its frame starts at zero and takes only the
    // canvas's size.
    if (auto* host = qobject_cast<LayerHostWidget*>(drawingView_.data()))
        if (host->rootLayer())
            host->rootLayer()->setFrame({0, 0, layout_.canvas.width(), layout_.canvas.height()});
    place(saveButton_, layout_.save);
    place(penOrEraserButton_, layout_.penOrEraser);
    place(separatorView_, layout_.separator);
    place(garbageButton_, layout_.garbage);
    place(recOrPauseButton_, layout_.rec);
    place(cursorButton_, layout_.cursor);
    place(timeBgView_, layout_.timeView);
    if (timeLabel_)
        timeLabel_->setGeometry(int(layout_.timeLabel.minX()), int(layout_.timeLabel.minY()),
                                int(layout_.timeLabel.width()), int(layout_.timeLabel.height()));
    place(headView_, layout_.head);
    place(cameraButton_, layout_.camera);
    place(soundButton_, layout_.sound);
    place(soundProgressIndicator_, layout_.level);
    place(soundSettingButton_, layout_.soundSetting);
    if (cameraView()) cameraView()->setGeometry(toQtContentRect(layout_.head));
}

// Strokes that cannot be read are logged and the editor opens with an empty canvas. A note without
// strokes ends just as early, but without a warning.
void SXImageInkEditWindowController::addNoteStrokes() {
    Error error;
    const auto strokes = dragModel_->strokeDataToStrokeModels(&error);
    if (!strokes) {
        qWarning("Note ink editor: the note's strokes were refused: %s",
                 error.failureReason().c_str());
        return;
    }
    if (strokes->empty()) return;
    const Rect b = Units::estimateStrokeFrameFromStrokeModels(*strokes);
    const Rect c = layout_.canvas;
    // Board units become canvas units, with y measured from the top. Ink whose left edge is at a
    // quarter of the board's width and whose top is at three quarters of its height lands at a
    // quarter of the canvas in both directions.
    const Point at{b.minX() / kBoardW * c.width(), (1 - b.maxY() / kBoardH) * c.height()};
    auto* vm = screenWindowViewModel_.get();
    // The image is empty because only the strokes are placed. Once they are on the board they are
    // turned into editable handwriting, and the shift this reports is kept for the conversion back
    // in convertInkAndComplete.
    vm->addPostItNoteWithImage(
        QImage(), at, Rect(0, 0, c.width(), c.height()), StrokeEdgeInsets{}, *dragModel_, *strokes,
        PreferenceController::postItNotePenColor(), [this, vm] {
            vm->editImageInkToHandwritingWithCompletion([this](double dx, double dy) {
                curShiftPoint_ = {dx, dy};
            });
        });
}

// ---- Window --------------------------------------------------------------------------------

void SXImageInkEditWindowController::showWindow() {
    if (closed_) return;
    BaseCameraWindowController::showWindow();
    // The size the window has once shown can differ from the one used during construction, so the
    // controls are placed again.
    layoutControls();
}

void SXImageInkEditWindowController::close() {
    // Must come before the base class closes the window. The close event that may follow calls
    // windowWillClose again, where closed_ ends it at once.
    windowWillClose();
    BaseCameraWindowController::close();
}

// Mouse presses, moves and releases are consumed by returning true. Resize and close return false,
// so the window still handles them itself.
bool SXImageInkEditWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window()) return false;
    auto contentPoint = [&](const QMouseEvent* e) {
        // Qt counts y from the top and the layout from the bottom: in a window 600 high, a click
        // at y 100 becomes 500.
        return Point{e->position().x(), double(window()->height()) - e->position().y()};
    };
    switch (event->type()) {
        case QEvent::Resize:
            layoutControls();
            break;
        case QEvent::Close:
            windowWillClose();
            break;
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton) mouseDown(contentPoint(e));
            return true;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            // A move with the left button held extends the stroke; any other move only updates the
            // cursor.
            if (e->buttons() & Qt::LeftButton)
                mouseDragged(contentPoint(e));
            else
                mouseMoved(contentPoint(e));
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton) mouseUp(contentPoint(e), 1);
            return true;
        }
        default:
            break;
    }
    return false;
}

// ---- Canvas input --------------------------------------------------------------------------

void SXImageInkEditWindowController::mouseDown(Point p) {
    SXAlertMsgWindowController::sharedWindowController().hideCenterMsg();
    const Rect c = layout_.canvas;
    // A press outside the canvas starts no stroke. Inside it, the canvas's origin is subtracted
    // because the board view model knows only its own coordinates.
    if (!c.contains(p)) return;
    screenWindowViewModel_->onMouseDownForPoint({p.x - c.minX(), p.y - c.minY()});
}

void SXImageInkEditWindowController::mouseDragged(Point p) {
    const Rect c = layout_.canvas;
    // Points outside the canvas are dropped without ending the stroke, which goes on when the
    // pointer comes back.
    if (!c.contains(p)) return;
    screenWindowViewModel_->onMouseDragForPoint({p.x - c.minX(), p.y - c.minY()});
}

void SXImageInkEditWindowController::mouseUp(Point p, int clickCount) {
    // A pen-up outside the canvas still ends the stroke, at its nearest edge.
    const Rect c = layout_.canvas;
    // On a canvas 800 wide, a release 150 beyond the right edge is reported at x 800.
    const Point q{std::clamp(p.x - c.minX(), 0.0, c.width()),
                  std::clamp(p.y - c.minY(), 0.0, c.height())};
    screenWindowViewModel_->onMouseUpForPoint(q, clickCount);
}

// Entering and leaving are worked out from the position on each move, because the canvas widget
// lets mouse events through to the window and does not see them itself.
void SXImageInkEditWindowController::mouseMoved(Point p) {
    const Rect c = layout_.canvas;
    const bool inside = c.contains(p);
    if (inside) {
        mouseEntered();
        screenWindowViewModel_->onMouseMoveForPoint({p.x - c.minX(), p.y - c.minY()});
    } else {
        mouseExited();
    }
}

void SXImageInkEditWindowController::mouseEntered() {
    screenWindowViewModel_->setCustomCursorImage();
}

void SXImageInkEditWindowController::mouseExited() {
    if (drawingView_) drawingView_->setCursor(Qt::ArrowCursor);
}

// ---- Tools ---------------------------------------------------------------------------------

void SXImageInkEditWindowController::setPenOrEraserImage(const std::string& name) {
    penOrEraserButton_->setImageName(name);
    penOrEraserButton_->setImage(imageWithName(name + "-Normal"));
    penOrEraserButton_->setAlternateImage(imageWithName(name + "-Selected"));
}

void SXImageInkEditWindowController::onClickPenOrEraser() {
    // The stored preference decides which tool is active, not the button's checked state, so a
    // toggle from requestToggle and one from a click stay in step.
    if (PreferenceController::toolState() == tool::kPen) {
        setPenOrEraserImage("ic_edit-memo_eraser");
        storeOrWarn(PreferenceController::setToolState(tool::kEraser), "eraser tool");
    } else {
        setPenOrEraserImage("ic_edit-memo_draw-status");
        storeOrWarn(PreferenceController::setToolState(tool::kPen), "pen tool");
    }
}

bool SXImageInkEditWindowController::pointerOverPenButton() const {
    // The global pointer position is converted to the button's own coordinates before the test. A
    // missing or hidden button never counts as under the pointer.
    return penOrEraserButton_ && penOrEraserButton_->isVisible() &&
           penOrEraserButton_->rect().contains(penOrEraserButton_->mapFromGlobal(QCursor::pos()));
}

void SXImageInkEditWindowController::requestToggle() {
    onClickPenOrEraser();
    // Under the pointer the button keeps its hover look.
    if (pointerOverPenButton()) return;
    // No mouse move need follow a toggle made away from the button, so the canvas cursor and the
    // button's normal look are renewed here.
    screenWindowViewModel_->setCustomCursorImage();
    penOrEraserButton_->showNormalAppearance();
}

void SXImageInkEditWindowController::onClickGarbageButton() {
    requestClear();
}

void SXImageInkEditWindowController::requestClear() {
    screenWindowViewModel_->clearAllObjectButImageInScreen();
}

Rect SXImageInkEditWindowController::mouseMountFrameInScreen() const {
    // A note without a folder of its own takes the whole screen for the
    // board's surface, as the boards do; a note's editor maps it onto its
    // canvas.
    if (dragModel_->movieFolderPath.empty() || !drawingView_)
        return Screens::shared().deepestScreen().visibleFrame;
    return screenRectOfWidget(drawingView_);
}

// ---- Saving and closing --------------------------------------------------------------------

void SXImageInkEditWindowController::requestSave() {
    // The board's save key first ends the guide; the guide's caller then
    // saves.
    if (dialogBubbleWindowController_) {
        // Cleared before the bubble closes: checkGuideAndVideoRecord continues when the guide's
        // modal run returns, reads this flag and calls onClickSave itself.
        doActionAfterGuide_ = false;
        dialogBubbleWindowController_->close();
        return;
    }
    onClickSave();
}

void SXImageInkEditWindowController::onClickSave() {
    if (closed_) return;
    // Must be set before close(), because windowWillClose reads it to skip the question and save
    // at once.
    clickSave_ = true;
    if (services_.stopModal) services_.stopModal();
    orderOut();
    close();
}

void SXImageInkEditWindowController::finish(std::shared_ptr<VXCustomDragModel> payload,
                                            bool saved) {
    // The flag is set before the callback runs, so a completion that leads back here cannot be
    // called a second time.
    if (completed_) return;
    completed_ = true;
    if (completion_) completion_(std::move(payload), saved);
}

void SXImageInkEditWindowController::convertInkAndComplete() {
    if (!completion_) return;
    // The shift found when the note's strokes were loaded, rescaled by any resize since, lets the
    // view model convert the ink back to stored points.
    auto strokes = screenWindowViewModel_->convertToHardwaretPointsWithShiftPoint(curShiftPoint_);
    // recordingFileURL_ is set only for a recording over a note that is not a video note. A video
    // note records into its own folder and must not produce a second note.
    const bool recorded = !isVideoNote() && recordingFileURL_;
    if (!strokes || strokes->empty()) {
        // A recording over an empty canvas is kept all the same: its note
        // gets a blank cover.
        if (recorded) {
            QImage cover = imageWithName("img_video-mark");
            if (cover.isNull()) {
                cover = QImage(420, 296, QImage::Format_ARGB32);
                cover.fill(Qt::white);
            }
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            cover.save(&buffer, "PNG");
            // The new note is given the ".mp4" name beside the recording, so "a.mov" is passed on
            // as "a.mp4".
            std::filesystem::path mp4 = *recordingFileURL_;
            mp4.replace_extension("mp4");
            services_.addVideoNote(Bytes(png.begin(), png.end()), mp4);
        }
        // A null model together with saved set to true means the user saved an empty canvas. A
        // discarded edit also has a null model but reports false, so the receiver must look at
        // both.
        finish(nullptr, true);
        return;
    }
    dragModel_->strokePointData = VXCustomDragModel::strokePointDataForStrokeModels(*strokes);
    const QImage picture = screenWindowViewModel_->boardImageWithRatio(1.0);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // If no picture can be made, the model keeps the image it had, while its new strokes are still
    // saved.
    if (picture.isNull() || !picture.save(&buffer, "PNG")) {
        qWarning("Note ink editor: the note's picture could not be made");
    } else {
        const Bytes bytes(png.begin(), png.end());
        const auto json = stickyNoteJsonForStrokeModels(*strokes);
        // The strokes are also written as text into the PNG's data. When that fails the plain
        // picture is used, so the image is never lost for want of its description.
        std::optional<Bytes> described;
        if (json) described = getAppendedDataForImageData(bytes, *json);
        if (!described)
            qWarning("Note ink editor: the picture was saved without its strokes' text");
        dragModel_->imageData = described ? *described : bytes;
    }
    if (recorded) {
        std::filesystem::path mp4 = *recordingFileURL_;
        mp4.replace_extension("mp4");
        // Uses the model's image, so it must come after the picture has been renewed above.
        services_.addVideoNote(dragModel_->imageData, mp4);
    }
    finish(dragModel_, true);
}

void SXImageInkEditWindowController::windowWillClose() {
    if (closed_) return;
    // Set before any other work, because the steps below can lead back here and because
    // startVideoRecord and the waiting callbacks test it.
    closed_ = true;
    if (services_.stopModal) services_.stopModal();
    if (viewModel_) viewModel_->unMonitorDb();
    stopCameraView();
    // The recorder has to finish before the movie file is looked for and before the ink is
    // converted into a note that refers to it.
    if (screenRecordController_) stopVideoRecord();

    storeOrWarn(PreferenceController::setToolState(toolState_), "tool state");
    storeOrWarn(PreferenceController::setPenSize(penSize_), "pen size");
    // Sound and cursor choices made in the editor are written to the shared settings so the
    // recorder can use them. Here they return to what they were when the editor opened.
    storeOrWarn(PreferenceController::setRecordAudioChoice(audioChoice_), "audio choice");
    storeOrWarn(SXToolController::setMovieMouse(movieMouse_), "cursor choice");

    if (!clickSave_) {
        std::error_code ec;
        // A note that is not a video note is checked by the file just recorded, a video note by
        // the movie in its folder. The error code keeps a failed check from throwing.
        const bool recorded = recordingFileURL_ && std::filesystem::exists(*recordingFileURL_, ec);
        const bool hasMovie = hasMovieInFolder(dragModel_->movieFolderPath);
        // Exit throws the recording and the ink away, so only the user's own
        // word does it; a question the program's end cut short saves them.
        if (!(recorded || hasMovie) ||
            !AlertController::askConfirmAlert(localized("MLS_SaveFile"), localized("MLS_Exit"),
                                              localized("MLS_DoUSaveVideoAndInking"))
                 .value_or(true)) {
            finish(nullptr, false);
            return;
        }
    }
    convertInkAndComplete();
    services_.showAllWindowsButVideo();
}

// ---- Recording -----------------------------------------------------------------------------

bool SXImageInkEditWindowController::recButtonEnabled() const {
    return recOrPauseButton_ && recOrPauseButton_->isEnabled();
}

QString SXImageInkEditWindowController::timeLabelText() const {
    return timeLabel_ ? timeLabel_->text() : QString();
}

bool SXImageInkEditWindowController::timeViewVisible() const {
    return timeBgView_ && !timeBgView_->isHidden();
}

void SXImageInkEditWindowController::updateTimeDisplay(const std::string& stateKey) {
    const std::string text = timeDisplayText(localized(stateKey), countTime_);
    const size_t br = text.find('\n');
    // Both parts are escaped because the localized state could hold characters that rich text
    // would read as markup.
    const QString html = QString(
                             "<span style=\"color:#FF5454\">%1</span><br/>"
                             "<span style=\"color:#6DD2BA\">%2</span>")
                             .arg(QString::fromStdString(text.substr(0, br)).toHtmlEscaped(),
                                  QString::fromStdString(text.substr(br + 1)).toHtmlEscaped());
    if (!timeLabel_) return;
    // The clock line is the widest; a narrow column shrinks the type, never
    // the text.
    QFont font = timeLabel_->font();
    const QString widest = QString::fromStdString(text.substr(br + 1));
    // Tries 13 pixels first and goes down one at a time until the clock fits. If not even 7 fits,
    // the type stays at 7.
    for (int size = 13; size >= 7; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).horizontalAdvance(widest) <= timeLabel_->width()) break;
    }
    timeLabel_->setFont(font);
    timeLabel_->setText(html);
}

// Gives the bubble's lower left corner so that it stands left of the button at the same middle
// height. For a 40 by 40 button at (900, 480) and a 200 by 100 bubble that is (700, 450), and both
// centres are at y 500.
Point SXImageInkEditWindowController::guidePointBeside(const QWidget* button) const {
    const Rect b = screenRectOfWidget(button);
    const Size bubble = dialogBubbleWindowController_
                            ? windowFrameInScreenSpace(dialogBubbleWindowController_->window()).size
                            : Size{};
    return {b.minX() - bubble.width, b.minY() - (bubble.height / 2 - b.height() / 2)};
}

std::optional<Point> SXImageInkEditWindowController::dialogBubbleWindowControllerRequestPointByMsg(
    const std::string& msg) {
    (void)msg;
    // Whatever the message, the bubble moves beside the sound button. Its first place, beside the
    // record button, is set by showGuide.
    return guidePointBeside(soundButton_);
}

void SXImageInkEditWindowController::showGuide() {
    dialogBubbleWindowController_ =
        std::make_unique<SXDialogBubbleWindowController>(localized("MLS_PostItNoteContentMsg17"));
    dialogBubbleWindowController_->setDelegate(this);
    dialogBubbleWindowController_->setSelection(kDialogBubbleNoteInkFlow);
    QWidget* bubble = dialogBubbleWindowController_->window();
    // The bubble must have its final size before its position is computed, because
    // guidePointBeside subtracts its width and half its height.
    bubble->adjustSize();
    const Point at = guidePointBeside(recOrPauseButton_);
    setWindowFrameInScreenSpace(bubble, Rect(at, windowFrameInScreenSpace(bubble).size));
    dialogBubbleWindowController_->runModal();
    // requestSave takes a non-null pointer as the sign that the guide is open, so it is cleared as
    // soon as the modal run ends.
    dialogBubbleWindowController_.reset();
}

void SXImageInkEditWindowController::checkGuideAndVideoRecord() {
    // The guide appears only while its first-show flag is set and only if recording does not start
    // by itself. The flag is cleared once the guide has ended.
    if (!PreferenceController::immediateRecordInImageInk() &&
        PreferenceController::firstShowGuideInImageInk()) {
        showGuide();
        storeOrWarn(PreferenceController::setFirstShowGuideInImageInk(false), "guide's end");
        // The guide's modal loop lets other events through, so the editor may have been closed by
        // the time it returns.
        if (closed_) return;
    }
    if (!doActionAfterGuide_) {
        onClickSave();
        return;
    }
    // Over any other note a recording begins only when the user presses the button.
    if (!isVideoNote()) return;
    if (!PreferenceController::immediateRecordInImageInk()) {
        SXAlertMsgWindowController::sharedWindowController().showCenterMsg(
            localized("MLS_EnterPostItNotesMode"), 0.2, 2, nullptr);
        return;
    }
    if (freeDiskBytes() < kMinFreeDiskBytes) {
        AlertController::showAlertWithMessage(
            localized("MLS_HarddiskSpaceNotEnoughtAndPleaseClearIt"));
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    // The answer may come much later, so the editor is checked again when it arrives, and once
    // more after the count-down.
    VXCameraView::checkScreenVideoRecordFullPermissionWithShowAuthorizationAlert(
        true, [this, alive](bool granted) {
            if (!granted || !alive.lock() || closed_) return;
            auto start = [this, alive] {
                if (!alive.lock() || closed_) return;
                SXAlertMsgWindowController::sharedWindowController().showCenterMsg(
                    localized("MLS_EnterPostItNotesMode"), 0.2, 2, nullptr);
                startVideoRecord();
            };
            if (services_.countDown && PreferenceController::prepareCountdownInVideo())
                services_.countDown(start);
            else
                start();
        });
}

// The button's tag decides: 1 pauses a running recording, 2 continues a paused one, anything else
// starts one. The disk space and the room for a new note are checked only before a start.
void SXImageInkEditWindowController::onClickRecButton() {
    std::weak_ptr<bool> alive = alive_;
    switch (recButtonTag_) {
        case 2:  // paused: the note is already on its way, the limit is not asked
            runLater([this, alive] {
                if (alive.lock()) continueVideoRecord();
            });
            return;
        case 1:
            runLater([this, alive] {
                if (alive.lock()) pauseVideoRecord();
            });
            return;
        default:
            break;
    }
    // Only a recording over a note that is not a video note makes a new note.
    if (!isVideoNote()) {
        if (!services_.canAddVideoNote()) {
            AlertController::showAlertWithMessage(localized("MLS_FullPostItNotesBuffer"));
            return;
        }
    }
    if (freeDiskBytes() < kMinFreeDiskBytes) {
        AlertController::showAlertWithMessage(
            localized("MLS_HarddiskSpaceNotEnoughtAndPleaseClearIt"));
        return;
    }
    if (services_.countDown && PreferenceController::prepareCountdownInVideo()) {
        services_.countDown([this, alive] {
            if (alive.lock() && !closed_) startVideoRecord();
        });
    } else {
        startVideoRecord();
    }
}

void SXImageInkEditWindowController::startVideoRecord() {
    // recordingStarted_ is never cleared, which limits an editor to one recording. The test of
    // closed_ catches a count-down that ends after the window has closed.
    if (recordingStarted_ || closed_) return;
    std::optional<std::filesystem::path> url;
    if (isVideoNote()) {
        std::string why;
        url = videoNoteMovieURL(*dragModel_, workingFolder(), &why);
        if (!url) {
            qWarning("Note ink editor: no recording: %s", why.c_str());
            return;
        }
    } else {
        url = nextMovieURL(workingFolder());
        if (!url) {
            qWarning("Note ink editor: no recording: no movie file could be made");
            return;
        }
        // Remembering the file here is what later makes windowWillClose ask about it and
        // convertInkAndComplete create a video note for it.
        recordingFileURL_ = url;
    }
    auto recorder = services_.makeRecorder
                        ? services_.makeRecorder()
                        : std::make_unique<SXScreenRecordController>(services_.audioDevices);
    if (!recorder) {
        qWarning("Note ink editor: no recording: the recorder could not be made");
        // Forgets the file so that closing does not treat it as a recording. recordingStarted_ is
        // still false at this point, so the user can try again.
        recordingFileURL_.reset();
        return;
    }
    recordingStarted_ = true;
    movieURL_ = url;
    // Cursor and sound are fixed for the recording. They are not enabled again after it, since no
    // second recording can follow.
    cursorButton_->setEnabled(false);
    soundButton_->setEnabled(false);
    soundSettingButton_->setEnabled(false);
    timeBgView_->show();

    const Rect r = screenRectOfWidget(drawingView_);
    // The recorder takes its area from the shared settings, so the user's values are kept aside
    // and the canvas's rectangle is written before startScreenRecord is called.
    keptVideoRecordFrame_ = SXToolController::videoRecordFrame();
    keptVideoRecordSize_ = SXToolController::videoRecordSize();
    keptRecordSettings_ = true;
    storeOrWarn(SXToolController::setVideoRecordSize(0), "recording area");
    storeOrWarn(SXToolController::setVideoRecordFrame(r), "recording rectangle");
    if (services_.openRecordRegion)
        services_.openRecordRegion({r.minX() - 10, r.minY() + 4, r.width() - 12, r.height() - 8});
    screenRecordController_ = std::move(recorder);
    // The callback captures only the path and not the editor, so it may arrive after the window is
    // gone. A failed start is logged.
    screenRecordController_->startScreenRecord(*url, [url](const std::optional<Error>& error) {
        if (error)
            qWarning("Note ink editor: the recording of %s did not start: %s",
                     url->string().c_str(), error->failureReason().c_str());
    });
    // The recorder has read the settings; the user's own come back at once.
    storeOrWarn(PreferenceController::setVideoRecordFrame(keptVideoRecordFrame_),
                "recording rectangle");
    storeOrWarn(PreferenceController::setVideoRecordSize(keptVideoRecordSize_), "recording area");
    startTimer();
}

// The tag, images and tooltip change together here. onClickRecButton, pauseVideoRecord and
// continueVideoRecord all act on the tag, so it should not be set elsewhere.
void SXImageInkEditWindowController::setRecButton(int tag) {
    recButtonTag_ = tag;
    const char* image = tag == 1   ? "ic_rec-memo_pause"
                        : tag == 2 ? "ic_rec-memo_play"
                                   : "ic_rec-memo_start";
    recOrPauseButton_->setImageName(image);
    recOrPauseButton_->setImage(imageWithName(std::string(image) + "-Normal"));
    recOrPauseButton_->setAlternateImage(imageWithName(std::string(image) + "-Highlighted"));
    recOrPauseButton_->setToolTip(
        QString::fromStdString(localized(tag == 1   ? "MLS_Pause"
                                         : tag == 2 ? "MLS_ContinueRecord"
                                                    : "MLS_StartRecord")));
}

void SXImageInkEditWindowController::startTimer() {
    // The button cannot be pressed in the first two seconds of a run.
    recOrPauseButton_->setEnabled(false);
    // Counted from the time already recorded, since this also runs after a pause: a recording
    // continued at 125 seconds unlocks the button at 127.
    unlockAt_ = int(countTime_) + 2;
    timer_ = std::make_unique<QTimer>();
    timer_->setInterval(1000);
    connect(timer_.get(), &QTimer::timeout, this, [this] { timerTick(); });
    timer_->start();
    setRecButton(1);
    updateTimeDisplay("MLS_Recording");
}

void SXImageInkEditWindowController::timerTick() {
    countTime_ += 1;
    // Equality is enough because the count rises by exactly one with each tick and so cannot jump
    // over the value.
    if (int(countTime_) == unlockAt_) recOrPauseButton_->setEnabled(true);
    updateTimeDisplay("MLS_Recording");
    // Free space is read only on every fifth second, which spares the disk a query on each tick.
    if (int(countTime_) % 5 == 0 && freeDiskBytes() < kMinFreeDiskBytes) {
        recOrPauseButton_->setEnabled(true);
        qWarning("Note ink editor: little disk space left while recording");
        AlertController::showAlertWithMessage(
            localized("MLS_HarddiskSpaceNotEnoughtAndPleaseClearIt"));
    } else if (countTime_ >= kRecordLimitSeconds) {
        std::weak_ptr<bool> alive = alive_;
        if (timer_) timer_->stop();
        // Stopping is posted because stopVideoRecord destroys the timer, and this code is still
        // running inside that timer's own signal.
        runLater([this, alive] {
            if (alive.lock()) stopVideoRecord();
        });
    }
}

void SXImageInkEditWindowController::pauseVideoRecord() {
    // The request was posted by the click handler, so the recording may have stopped or already
    // paused before it runs; the tag is therefore tested again.
    if (!screenRecordController_ || recButtonTag_ != 1) return;
    // Dropping the timer leaves countTime_ untouched, so time spent paused is not counted and the
    // clock goes on from the same value.
    timer_.reset();
    screenRecordController_->pauseScreenRecord();
    setRecButton(2);
    updateTimeDisplay("MLS_NowPause");
}

void SXImageInkEditWindowController::continueVideoRecord() {
    if (!screenRecordController_ || recButtonTag_ != 2) return;
    screenRecordController_->continueScreenRecord();
    startTimer();
}

void SXImageInkEditWindowController::stopVideoRecord() {
    // The time limit, closing and the destructor can all lead here. The null test makes every call
    // after the first do nothing.
    if (!screenRecordController_) return;
    if (services_.closeRecordRegion) services_.closeRecordRegion();
    screenRecordController_->stopScreenRecord();
    screenRecordController_.reset();
    timer_.reset();
    // Shows the final time, so it must run before countTime_ is set back to zero.
    updateTimeDisplay("MLS_Stop");
    // An editor records at most once.
    recOrPauseButton_->setEnabled(false);
    countTime_ = 0;
    // The user's recording rectangle and area, as they were before.
    if (keptRecordSettings_) {
        storeOrWarn(PreferenceController::setVideoRecordFrame(keptVideoRecordFrame_),
                    "recording rectangle");
        storeOrWarn(PreferenceController::setVideoRecordSize(keptVideoRecordSize_),
                    "recording area");
    }
}

// ---- Sound, cursor, camera -----------------------------------------------------------------

void SXImageInkEditWindowController::updateSoundSettings() {
    // The value 3 stands for recording without sound, and the sound button and the menu both write
    // it. Any other value is shown as microphone on.
    const bool off = PreferenceController::recordAudioChoice() == 3;
    const std::string name = off ? "ic_video_sound-off" : "ic_video_sound-on";
    soundButton_->setImageName(name);
    soundButton_->setImage(imageWithName(name + "-Normal"));
    // The running meter is stopped first, so repeated calls do not start one on top of another,
    // and switching the sound off leaves none running.
    if (viewModel_) viewModel_->unMonitorDb();
    if (off) {
        soundButton_->setToolTip(QString::fromStdString(localized("MLS_MicrophoneOff")));
        soundProgressIndicator_->setValue(0);
        return;
    }
    std::string mic;
    if (viewModel_)
        if (const auto uid = PreferenceController::audioInputUniqueID())
            mic = viewModel_->micDeviceNameByUniqueID(*uid).value_or("");
    soundButton_->setToolTip(QString::fromStdString(localized("MLS_MicrophoneOn") + "- " + mic));
    listenMicrophoneVolume();
}

void SXImageInkEditWindowController::listenMicrophoneVolume() {
    if (!viewModel_) return;
    // The guarded pointer turns null when the bar is destroyed, so a level still queued for the
    // main thread is ignored.
    QPointer<QProgressBar> bar = soundProgressIndicator_;
    // The levels come on the meter's thread; the bar is set on the main
    // thread, and the meter never waits for it.
    viewModel_->monitorDb([bar](double level) {
        runOnMain([bar, level] {
            // A level of 0.2 sets the bar to 200; 0.8 is cut to 0.5 and fills it at 500.
            if (bar) bar->setValue(int(std::clamp(level, 0.0, 0.5) * 1000));
        });
    });
}

void SXImageInkEditWindowController::onClickSoundButton() {
    // The image name set by updateSoundSettings serves as the on or off state. The new choice is
    // stored first, because updateSoundSettings reads the preference to redraw the button.
    const bool on = soundButton_->imageName() == "ic_video_sound-on";
    storeOrWarn(PreferenceController::setRecordAudioChoice(on ? 3 : 1), "audio choice");
    updateSoundSettings();
}

void SXImageInkEditWindowController::onClickSoundSettingButton() {
    QMenu menu;
    const uint64_t choice = PreferenceController::recordAudioChoice();
    QAction* mic = menu.addAction(QString::fromStdString(localized("MLS_AudioMic")));
    QAction* none = menu.addAction(QString::fromStdString(localized("MLS_AudioNone")));
    menu.addSeparator();
    QAction* settings = menu.addAction(QString::fromStdString(localized("MLS_AudioSetting")));
    mic->setCheckable(true), none->setCheckable(true);
    mic->setChecked(choice == 1), none->setChecked(choice == 3);
    QAction* chosen = menu.exec(soundButton_->mapToGlobal(QPoint(0, soundButton_->height())));
    if (!chosen || chosen == settings) return;
    std::weak_ptr<bool> alive = alive_;
    const uint64_t value = chosen == mic ? 1 : 3;
    // Recording without sound opens no microphone, so choosing it needs none.
    if (value == 3) {
        storeOrWarn(PreferenceController::setRecordAudioChoice(value), "audio choice");
        updateSoundSettings();
        return;
    }
    // The microphone is chosen only once permission is granted. After a refusal the stored choice
    // and the button stay as they were.
    VXCameraView::checkMicrophonePermissionWithShowAuthorizationAlert(
        true, [this, alive, value](bool granted) {
            if (!granted || !alive.lock()) return;
            storeOrWarn(PreferenceController::setRecordAudioChoice(value), "audio choice");
            updateSoundSettings();
        });
}

void SXImageInkEditWindowController::onClickCursorButton() {
    QMenu menu;
    // The position in this list is the value that is stored, so reordering the entries would
    // change the meaning of settings already saved.
    const char* keys[] = {"MLS_MouseDefault", "MLS_MouseCustom", "MLS_MouseNone"};
    const uint64_t current = SXToolController::movieMouse();
    for (uint64_t i = 0; i < 3; ++i) {
        QAction* a = menu.addAction(QString::fromStdString(localized(keys[i])));
        a->setCheckable(true);
        a->setChecked(i == current);
        a->setData(qulonglong(i));
    }
    // A menu closed without a choice returns null and leaves the setting alone.
    if (QAction* chosen = menu.exec(cursorButton_->mapToGlobal(QPoint(0, cursorButton_->height()))))
        storeOrWarn(SXToolController::setMovieMouse(chosen->data().toULongLong()), "cursor choice");
}

void SXImageInkEditWindowController::startCamera() {
    // Uses the same rectangle that layoutControls later gives the camera view, so the picture
    // stays over the head view when the window changes size.
    startCameraViewWithFrame(layout_.head);
}

void SXImageInkEditWindowController::onClickCameraButton() {
    // The image name is the on or off state here, so both branches must set it before the next
    // click. The name is stored without the "-Highlighted" ending that the shown image carries.
    if (cameraButton_->imageName() == "ic_owner_open-video") {
        cameraButton_->setImageName("ic_owner_close-video");
        cameraButton_->setImage(imageWithName("ic_owner_close-video-Highlighted"));
        cameraButton_->setToolTip(QString::fromStdString(localized("MLS_CameraOff")));
        stopCameraView();
    } else {
        cameraButton_->setImageName("ic_owner_open-video");
        cameraButton_->setImage(imageWithName("ic_owner_open-video-Highlighted"));
        cameraButton_->setToolTip(QString::fromStdString(localized("MLS_CameraOn")));
        startCamera();
    }
}

}  // namespace sx
