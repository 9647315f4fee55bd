/*
 * Lays out the recording options page, runs it modally and turns its controls into stored
 * preferences. openWindowWithCompletion fills the slot, the constructor builds the widgets, loads
 * the saved choices and adds the camera preview, and runWizardPageModally then blocks until finish
 * ends the loop. Done, previous and the window's close control all meet in finish, which acts
 * once; only done writes preferences, and it does so before calling finish. The completion runs
 * while the page still sits in the slot, because the slot is emptied after the modal loop has
 * returned.
 */
#include "app/notes/SXImageInkVideoWizard/SXImageInkVideoSettingsWindowController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QtGlobal>

#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/foundation/VXSystemInfoController/VXSystemInfoController.h"
#include "app/notes/SXImageInkVideoWizard/SXImageInkVideoWizardStyle.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/Buttons/SXButton1.h"
#include "platform/MainLoop.h"
#include "platform/capture/CameraDevices.h"
#include "platform/windows/OverlayWindow.h"

namespace sx {

namespace {

constexpr int kWidth = 700;
constexpr int kHeight = 360;
constexpr int kLabelWidth = 245;
constexpr int kBottomRow = 310;
// The two voice choices this page stores: 1 with the switch on, 3 with it off. On loading, any
// value other than 3 turns the switch on.
constexpr uint64_t kAudioMicrophone = 1;
constexpr uint64_t kAudioNone = 3;
// The order matters: an entry's index is the stored cursor value that selects it on loading, so 2
// selects MLS_MouseNone.
constexpr const char* kCursorTitles[] = {"MLS_MouseDefault", "MLS_MouseCustom", "MLS_MouseNone"};

// Sole owner of the open page and null in between; a filled slot is what makes a second opening be
// refused.
std::unique_ptr<SXImageInkVideoSettingsWindowController>& slot() {
    static std::unique_ptr<SXImageInkVideoSettingsWindowController> page;
    return page;
}

// A failed write is only logged, so it neither stops the remaining choices from being stored nor
// keeps the page open.
void warnUnless(bool stored, const char* what) {
    if (!stored) qWarning("note wizard: %s could not be stored", what);
}

}  // namespace

// windowDidLoad has to come first: the camera view is built on cameraImageView_ and the query box
// must exist before it is hidden or ticked.
SXImageInkVideoSettingsWindowController::SXImageInkVideoSettingsWindowController(
    Completion completion, int64_t queryCheck, CanAddVideoNote canAddVideoNote, int language,
    VXCameraView::CameraFactory cameraFactory)
    : completion_(std::move(completion)), canAddVideoNote_(std::move(canAddVideoNote)) {
    windowDidLoad(language);
    cameraView_ = new VXCameraView(cameraImageView_, std::move(cameraFactory));
    cameraView_->setGeometry(cameraImageView_->rect());
    cameraView_->setCornerRadius(8);
    cameraView_->setBackgroundColor(QColor("#303030"));
    if (queryCheck == 0) {
        hideQueryCheckBox_ = true;
        queryCheckbox_->hide();
    } else {
        // 0 was handled above, so 1 leaves the box unticked and 2 ticks it.
        queryCheckbox_->setChecked(queryCheck != 1);
    }
    if (PreferenceController::cameraOnInImageInk()) {
        // The start is put off to a later turn of the main loop, when the page may already have
        // finished or been deleted; the QPointer and finished_ keep the camera from starting then.
        QPointer<SXImageInkVideoSettingsWindowController> self(this);
        runLater([self] {
            if (self && !self->finished_) self->startCamera();
        });
    }
}

// Members are destroyed after this body, so the window and its widgets still exist while the
// preview is being stopped.
SXImageInkVideoSettingsWindowController::~SXImageInkVideoSettingsWindowController() {
    if (cameraView_) cameraView_->stopCameraPreview();
}

void SXImageInkVideoSettingsWindowController::windowDidLoad(int language) {
    auto window = std::make_unique<WizardPageWindow>();
    window->onClose = [this] { finish(false, false); };
    window_ = std::move(window);
    window_->setWindowTitle(wizardText("MLS_Wizard"));
    window_->setFixedSize(kWidth, kHeight);

    bgContentView_ = new QWidget(window_.get());
    bgContentView_->setGeometry(0, 0, kWidth, kHeight);
    wizardFillBackground(bgContentView_, "#FFFFFF");

    // Each option: its label on the left, its control on the right.
    struct Row {
        const char* key;
        QWidget* control;
    };
    immediateRecordSwitch_ = new QCheckBox(bgContentView_);
    mouseCursorButton_ = new QComboBox(bgContentView_);
    cameraOnSwitch_ = new QCheckBox(bgContentView_);
    countdownSwitch_ = new QCheckBox(bgContentView_);
    soundSwitch_ = new QCheckBox(bgContentView_);
    const Row rows[] = {{"MLS_RecordImmediatelyAfterEnterTheEditor", immediateRecordSwitch_},
                        {"MLS_MouseCustomInLabel", mouseCursorButton_},
                        {"MLS_CameraOnWhenRecording", cameraOnSwitch_},
                        {"MLS_PrepareCountDown", countdownSwitch_},
                        {"MLS_RecordMyVoice", soundSwitch_}};
    int y = 24;
    // Rows flow downwards by the height of their wrapped label, with the control centred on it. A
    // label 32 high at y 24 puts its control at 28 and the next row at 78; one 16 high puts the
    // control at 20 and the next row at 70, since a row counts as at least 24.
    for (const Row& row : rows) {
        auto* label = new QLabel(wizardText(row.key), bgContentView_);
        label->setWordWrap(true);
        // The font has to be settled before the label is measured below.
        if (language == VXSystemLanguageEnglish) {
            QFont f = label->font();
            f.setPointSize(11);
            label->setFont(f);
        }
        // This first geometry only gives the label its width, to which wizardFittingHeight wraps
        // the text; the second one sets the real height.
        label->setGeometry(24, y, kLabelWidth, 16);
        const int h = wizardFittingHeight(label);
        label->setGeometry(24, y, kLabelWidth, h);
        const bool popUp = row.control == mouseCursorButton_;
        row.control->setGeometry(24 + kLabelWidth + 8, y + (h - 24) / 2, popUp ? 150 : 40, 24);
        y += std::max(h, 24) + 22;
    }

    for (const char* key : kCursorTitles) mouseCursorButton_->addItem(wizardText(key));
    const uint64_t cursor = PreferenceController::movieMouse();
    // A stored value beyond the three entries leaves the first entry selected.
    if (cursor <= 2) mouseCursorButton_->setCurrentIndex(int(cursor));
    immediateRecordSwitch_->setChecked(PreferenceController::immediateRecordInImageInk());
    soundSwitch_->setChecked(PreferenceController::recordAudioChoice() != kAudioNone);
    cameraOnSwitch_->setChecked(PreferenceController::cameraOnInImageInk());
    countdownSwitch_->setChecked(PreferenceController::prepareCountdownInVideo());
    // clicked follows the user's clicks and not setChecked, so loading the saved choice above or
    // clearing the switch in startCamera does not lead back into onClickCameraSwitch.
    connect(cameraOnSwitch_, &QCheckBox::clicked, this, [this] { onClickCameraSwitch(); });

    cameraImageView_ = new QWidget(bgContentView_);
    cameraImageView_->setGeometry(kWidth - 24 - 240, 24, 240, 180);
    wizardFillBackground(cameraImageView_, "#EFF9FB");

    queryCheckbox_ = new QCheckBox(wizardText("MLS_NoQueryAgain"), bgContentView_);
    queryCheckbox_->setGeometry(24, kBottomRow, 220, 28);
    queryCheckbox_->setChecked(false);
    prevButton_ = new SXButton1(bgContentView_);
    doneButton_ = new SXButton1(bgContentView_);
    prevButton_->setGeometry(kWidth - 24 - 224, kBottomRow - 2, 108, 32);
    doneButton_->setGeometry(kWidth - 24 - 108, kBottomRow - 2, 108, 32);
    wizardStyleButton(prevButton_, "MLS_PrevStep");
    wizardStyleButton(doneButton_, "MLS_Start");
    connect(prevButton_, &QPushButton::clicked, this, [this] { onClickPrevButton(); });
    connect(doneButton_, &QPushButton::clicked, this, [this] { onClickDoneButton(); });
}

QWidget* SXImageInkVideoSettingsWindowController::window() const {
    return window_.get();
}

void SXImageInkVideoSettingsWindowController::onClickCameraSwitch() {
    if (cameraOnSwitch_->isChecked()) {
        startCamera();
    } else {
        stopCamera();
    }
}

void SXImageInkVideoSettingsWindowController::startCamera() {
    if (cameraView_->isPreviewing()) return;
    // With no device chosen yet, the first one listed is taken. When none is listed the name stays
    // empty and the start below is still tried, so its failure turns the switch off.
    if (cameraView_->cameraDeviceName().empty()) {
        const auto devices = VXCameraView::cameraDevices()->devices();
        if (!devices.empty()) cameraView_->setCameraDeviceName(devices.front().name);
    }
    if (!cameraView_->startCameraPreview()) {
        qWarning("note wizard: the camera preview did not start");
        cameraOnSwitch_->setChecked(false);
    }
}

void SXImageInkVideoSettingsWindowController::stopCamera() {
    cameraView_->setBackgroundColor(Qt::transparent);
    cameraView_->stopCameraPreview();
}

void SXImageInkVideoSettingsWindowController::onClickDoneButton() {
    // Tested before anything is stored, so a refusal leaves the preferences as they were. A
    // missing hook counts as no room, and with immediate recording off the limit is not tested.
    if (immediateRecordSwitch_->isChecked() && (!canAddVideoNote_ || !canAddVideoNote_())) {
        qWarning("note wizard: the notes are full; no video note can be recorded");
        (void)AlertController::showAlertWithMessage(localized("MLS_FullPostItNotesBuffer"));
        return;
    }
    using P = PreferenceController;
    warnUnless(P::setCameraOnInImageInk(cameraOnSwitch_->isChecked()), "the camera choice");
    warnUnless(P::setRecordAudioChoice(soundSwitch_->isChecked() ? kAudioMicrophone : kAudioNone),
               "the sound choice");
    warnUnless(P::setImmediateRecordInImageInk(immediateRecordSwitch_->isChecked()),
               "the immediate-recording choice");
    // The cursor is stored by its shown title and not by its index, so a change to the list's
    // titles must also suit movieMouseByTitle.
    warnUnless(P::setMovieMouse(SXToolController::sharedInstance().movieMouseByTitle(
                   mouseCursorButton_->currentText().toStdString())),
               "the cursor choice");
    // A hidden box was not offered to the user, so the stored setting stays untouched. Otherwise
    // the opposite of the tick is stored.
    if (!hideQueryCheckBox_) {
        warnUnless(P::setShowRecordSettingImageInkWindow(!queryCheckbox_->isChecked()),
                   "whether the wizard shows");
    }
    warnUnless(P::setPrepareCountdownInVideo(countdownSwitch_->isChecked()),
               "the count-down choice");
    finish(true, true);
}

void SXImageInkVideoSettingsWindowController::onClickPrevButton() {
    finish(true, false);
}

// The common end of the page. finished_ is set first, so a close event or second click arriving
// during the steps below does nothing.
void SXImageInkVideoSettingsWindowController::finish(bool report, bool done) {
    if (finished_) return;
    finished_ = true;
    const Rect frame = windowFrameInScreenSpace(window_.get());
    // Done and previous use different codes: done gives 1 for a ticked box and 0 otherwise, while
    // previous gives 0 for a hidden box and 1 for a shown one, ticked or not.
    const int64_t queryCheck =
        done ? (queryCheckbox_->isChecked() ? 1 : 0) : (hideQueryCheckBox_ ? 0 : 1);
    stopCamera();
    window_->hide();
    // Quitting only tells the loop to end; the rest of this method still runs before exec returns
    // and the page is destroyed.
    if (endModal_) endModal_();
    auto completion = std::move(completion_);
    completion_ = nullptr;
    if (!report) {
        qInfo("note wizard: the recording options page was closed without a choice");
        return;
    }
    if (completion) completion(done, queryCheck, 1, frame);
}

void SXImageInkVideoSettingsWindowController::openWindowWithCompletion(
    Completion completion, int64_t queryCheck, Point windowOrigin,
    CanAddVideoNote canAddVideoNote) {
    if (slot()) {
        qWarning("note wizard: the recording options page is already open; another is not shown");
        return;
    }
    slot() = std::make_unique<SXImageInkVideoSettingsWindowController>(
        std::move(completion), queryCheck, std::move(canAddVideoNote),
        VXSystemInfoController::language());
    SXImageInkVideoSettingsWindowController& page = *slot();
    // endModal_ and finished_ go in by reference: the runner sets the first for finish to call,
    // and reads the second in case the page finished before the loop began.
    runWizardPageModally(page.window(), windowOrigin, page.endModal_, page.finished_);
    slot().reset();
}

bool SXImageInkVideoSettingsWindowController::windowIsVisible() {
    return slot() && slot()->window() && slot()->window()->isVisible();
}

SXImageInkVideoSettingsWindowController* SXImageInkVideoSettingsWindowController::openController() {
    return slot().get();
}

}  // namespace sx
