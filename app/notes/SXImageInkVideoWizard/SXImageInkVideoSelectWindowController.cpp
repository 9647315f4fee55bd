/*
 * Builds a modal two-step page on which the user picks foreground or background writing, and hands
 * that choice, the query check value and the window's screen frame to a completion.
 * openWindowWithCompletion keeps the single open page in a static slot, runs it modally and
 * destroys it when the run returns. selection_ drives the choice buttons and decides the route:
 * foreground ends on the first step if a video note can be added, background goes through the
 * second step. Both steps share one set of widgets that are shown, hidden and resized in place.
 * Each ending goes through finish, which works once and calls the completion only when a choice
 * was confirmed.
 */
#include "app/notes/SXImageInkVideoWizard/SXImageInkVideoSelectWindowController.h"

#include <QCheckBox>
#include <QEventLoop>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QtGlobal>

#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/VXSystemInfoController/VXSystemInfoController.h"
#include "app/notes/SXImageInkVideoWizard/SXImageInkVideoWizardStyle.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/Buttons/SXButton1.h"
#include "platform/windows/OverlayWindow.h"

namespace sx {

namespace {

constexpr int kWidth = 560;
constexpr int kHeight = 420;
// The least height of the header band; it grows when its text wraps to more lines.
constexpr int kTopHeight = 50;
constexpr int kChoiceTop = 80;
constexpr QSize kChoiceSize{240, 150};
constexpr int kBottomRow = 370;

// Owns the page while it is open. A filled slot is what makes a second open request return at
// once.
std::unique_ptr<SXImageInkVideoSelectWindowController>& slot() {
    static std::unique_ptr<SXImageInkVideoSelectWindowController> page;
    return page;
}

// The picture of a choice, its alternate shown while it is chosen.
QIcon choiceIcon(const std::string& name) {
    // The buttons are checkable, so Qt draws the On picture while a button is checked and the Off
    // one otherwise. For "img_foregroundWriting" the names looked up are
    // "img_foregroundWriting-Normal" and "img_foregroundWriting-Selected". A missing picture is
    // logged and the page is still built.
    QIcon icon;
    for (const auto& [suffix, state] :
         {std::pair{"-Normal", QIcon::Off}, std::pair{"-Selected", QIcon::On}}) {
        const QImage image = imageWithName(name + suffix);
        if (image.isNull())
            qWarning("note wizard: the picture %s%s is missing", name.c_str(), suffix);
        icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal, state);
    }
    return icon;
}

QLabel* wrappedLabel(QWidget* parent, const QRect& geometry) {
    // The parent widget owns the label and deletes it, so the raw pointer needs no cleanup.
    auto* label = new QLabel(parent);
    label->setGeometry(geometry);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return label;
}

}  // namespace

SXImageInkVideoSelectWindowController::SXImageInkVideoSelectWindowController(
    Completion completion, int64_t queryCheck, uint64_t selection, CanAddVideoNote canAddVideoNote,
    int language)
    : completion_(std::move(completion)),
      canAddVideoNote_(std::move(canAddVideoNote)),
      selection_(selection != 0 ? kSelectionForeground : kSelectionBackground) {
    // The widgets must exist before the query check and the selection are applied to them below.
    windowDidLoad(language);
    // 0 means the question is not offered at all. 1 starts the box unticked and any other value
    // starts it ticked, so an incoming 5 is reported back as 2 if left alone.
    if (queryCheck == 0) {
        hideQueryCheckBox_ = true;
        queryCheckbox_->hide();
    } else {
        // Out of sight until the second step either way.
        queryCheckbox_->setChecked(queryCheck != 1);
    }
    refreshChoiceButtons();
}

SXImageInkVideoSelectWindowController::~SXImageInkVideoSelectWindowController() = default;

void SXImageInkVideoSelectWindowController::windowDidLoad(int language) {
    auto window = std::make_unique<WizardPageWindow>();
    // Closing the window counts as leaving without a choice. When finish has already run, this
    // call does nothing.
    window->onClose = [this] { finish(false); };
    window_ = std::move(window);
    window_->setWindowTitle(wizardText("MLS_Wizard"));
    window_->setFixedSize(kWidth, kHeight);

    bgView_ = new QWidget(window_.get());
    bgView_->setGeometry(0, 0, kWidth, kHeight);
    wizardFillBackground(bgView_, "#FFFFFF");
    topLabelBgView_ = new QWidget(bgView_);
    wizardFillBackground(topLabelBgView_, "#EFF9FB");
    topLabel_ = new QLabel(topLabelBgView_);
    topLabel_->setWordWrap(true);
    topLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    videoPostItNoteButton_ = new QPushButton(bgView_);
    normalPostItNoteButton_ = new QPushButton(bgView_);
    // What the two pictures leave free is split into three: (560 - 480) / 3 gives 26, so the
    // pictures start at x 26 and x 292, and the rounding leaves 28 at the right edge.
    const int gap = (kWidth - 2 * kChoiceSize.width()) / 3;
    videoPostItNoteButton_->setGeometry(QRect(QPoint(gap, kChoiceTop), kChoiceSize));
    normalPostItNoteButton_->setGeometry(
        QRect(QPoint(2 * gap + kChoiceSize.width(), kChoiceTop), kChoiceSize));
    videoPostItNoteButton_->setIcon(choiceIcon("img_foregroundWriting"));
    normalPostItNoteButton_->setIcon(choiceIcon("img_backgroundWriting"));
    for (QPushButton* b : {videoPostItNoteButton_, normalPostItNoteButton_}) {
        b->setCheckable(true);
        b->setFlat(true);
        // Without this the pictures would be drawn at the style's small default icon size.
        b->setIconSize(kChoiceSize);
        b->setFocusPolicy(Qt::NoFocus);
    }
    connect(videoPostItNoteButton_, &QPushButton::clicked, this,
            [this] { onClickVideoPostItNoteButton(); });
    connect(normalPostItNoteButton_, &QPushButton::clicked, this,
            [this] { onClickNormalPostItNoteButton(); });

    // Works out to 240: titles take 240 to 262 and details 266 to 326, which stays clear of the
    // bottom row at 370.
    const int labelTop = kChoiceTop + kChoiceSize.height() + 10;
    const int left = videoPostItNoteButton_->x(), right = normalPostItNoteButton_->x();
    foregroundWritingLabel_ = wrappedLabel(bgView_, {left, labelTop, kChoiceSize.width(), 22});
    backgroundWritingLabel_ = wrappedLabel(bgView_, {right, labelTop, kChoiceSize.width(), 22});
    foregroundDetailLabel_ = wrappedLabel(bgView_, {left, labelTop + 26, kChoiceSize.width(), 60});
    backgroundDetailLabel_ = wrappedLabel(bgView_, {right, labelTop + 26, kChoiceSize.width(), 60});
    foregroundWritingLabel_->setText(wizardText("MLS_WriteOnTheForeground"));
    backgroundWritingLabel_->setText(wizardText("MLS_WriteOnTheBackground"));
    QFont bold = foregroundWritingLabel_->font();
    bold.setBold(true);
    foregroundWritingLabel_->setFont(bold);
    backgroundWritingLabel_->setFont(bold);
    foregroundDetailLabel_->setText(wizardText("MLS_RecordBothInkAndVoice"));
    backgroundDetailLabel_->setText(wizardText("MLS_ReferenceMonitorInformation"));
    // The longer European texts need the smaller size to fit under a choice.
    const bool longTexts =
        language == VXSystemLanguageSpanish || language == VXSystemLanguageGerman ||
        language == VXSystemLanguageItalian || language == VXSystemLanguageFrench;
    QFont detail = foregroundDetailLabel_->font();
    detail.setPointSize(longTexts ? 12 : 13);
    foregroundDetailLabel_->setFont(detail);
    backgroundDetailLabel_->setFont(detail);

    // Gets no geometry here, because its place depends on the header height that showSecondStep
    // measures.
    contentImageView_ = new QLabel(bgView_);
    const QImage step = imageWithName("img_backgroundWritingStep");
    if (step.isNull()) qWarning("note wizard: the picture img_backgroundWritingStep is missing");
    contentImageView_->setPixmap(QPixmap::fromImage(step));
    contentImageView_->setAlignment(Qt::AlignCenter);

    queryCheckbox_ = new QCheckBox(wizardText("MLS_NoQueryAgain"), bgView_);
    queryCheckbox_->setGeometry(24, kBottomRow, 220, 28);
    pageLabel_ = new QLabel(bgView_);
    pageLabel_->setGeometry(250, kBottomRow, 50, 28);
    pageLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    prevButton_ = new SXButton1(bgView_);
    nextButton_ = new SXButton1(bgView_);
    // Starting 2 higher and being 4 taller than the check box keeps both centred on the same line,
    // y 384.
    prevButton_->setGeometry(316, kBottomRow - 2, 108, 32);
    nextButton_->setGeometry(432, kBottomRow - 2, 108, 32);
    wizardStyleButton(prevButton_, "MLS_PrevStep");
    wizardStyleButton(nextButton_, "MLS_NextStep");
    connect(prevButton_, &QPushButton::clicked, this, [this] { onClickPrevButton(); });
    connect(nextButton_, &QPushButton::clicked, this, [this] { onClickNextButton(); });
    // Comes last because it touches nearly every widget created above.
    showFirstStep();
}

QWidget* SXImageInkVideoSelectWindowController::window() const {
    return window_.get();
}

int64_t SXImageInkVideoSelectWindowController::queryCheckValue() const {
    // Asks the flag and not the box's visibility, since the box is also hidden on the first step
    // when the question does apply.
    if (hideQueryCheckBox_) return 0;
    return queryCheckbox_->isChecked() ? 2 : 1;
}

// A click on a checkable button flips it before the handler runs, so clicking the chosen picture
// again would leave neither checked. Setting both from selection_ keeps exactly one checked.
// setChecked does not emit clicked, so the handlers are not re-entered.
void SXImageInkVideoSelectWindowController::refreshChoiceButtons() {
    videoPostItNoteButton_->setChecked(selection_ != kSelectionBackground);
    normalPostItNoteButton_->setChecked(selection_ == kSelectionBackground);
}

void SXImageInkVideoSelectWindowController::onClickNormalPostItNoteButton() {
    selection_ = kSelectionBackground;
    refreshChoiceButtons();
}

void SXImageInkVideoSelectWindowController::onClickVideoPostItNoteButton() {
    selection_ = kSelectionForeground;
    refreshChoiceButtons();
}

void SXImageInkVideoSelectWindowController::showFirstStep() {
    secondStep_ = false;
    contentImageView_->hide();
    queryCheckbox_->hide();
    prevButton_->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{
             videoPostItNoteButton_, normalPostItNoteButton_, foregroundWritingLabel_,
             foregroundDetailLabel_, backgroundWritingLabel_, backgroundDetailLabel_}) {
        w->show();
    }
    topLabel_->setText(wizardText("MLS_SelectYourScenarios"));
    // The width is set before the height is measured, because the height of wrapped text depends
    // on it.
    topLabel_->setGeometry(24, 0, kWidth - 48, kTopHeight);
    const int height = std::max(kTopHeight, wizardFittingHeight(topLabel_));
    topLabel_->setGeometry(24, 0, kWidth - 48, height);
    topLabelBgView_->setGeometry(0, 0, kWidth, height);
    nextButton_->setText(wizardText("MLS_NextStep"));
    pageLabel_->setText("1/2");
}

void SXImageInkVideoSelectWindowController::showSecondStep() {
    secondStep_ = true;
    for (QWidget* w : std::initializer_list<QWidget*>{
             videoPostItNoteButton_, normalPostItNoteButton_, foregroundWritingLabel_,
             foregroundDetailLabel_, backgroundWritingLabel_, backgroundDetailLabel_}) {
        w->hide();
    }
    topLabel_->setText(wizardText("MLS_OpenYourDocumentAndStartRecord"));
    topLabel_->setGeometry(24, 0, kWidth - 48, kTopHeight);
    // With a fitted text height of 40 this gives 54, and the band becomes 54 - 16 + 50 = 88 high.
    // The floor of 16 yields exactly kTopHeight.
    const int height = std::max(16, wizardFittingHeight(topLabel_) + 14);
    const int top = std::max(kTopHeight, height - 16 + kTopHeight);
    topLabel_->setGeometry(24, 0, kWidth - 48, top);
    topLabelBgView_->setGeometry(0, 0, kWidth, top);
    // Fills the space between header and bottom row with 10 free on either side: for a band of 88
    // it runs from 98 to 360.
    contentImageView_->setGeometry(0, top + 10, kWidth, kBottomRow - top - 20);
    contentImageView_->show();
    if (!hideQueryCheckBox_) queryCheckbox_->show();
    prevButton_->show();
    nextButton_->setText(wizardText("MLS_Start"));
    pageLabel_->setText("2/2");
}

// Foreground never reaches the second step. The note limit is asked at the click, and a missing
// canAddVideoNote_ counts as full; the page then stays open so the user can switch to background.
void SXImageInkVideoSelectWindowController::onClickNextButton() {
    if (selection_ != kSelectionBackground) {
        if (!canAddVideoNote_ || !canAddVideoNote_()) {
            qWarning("note wizard: the notes are full; no video note can be written");
            (void)AlertController::showAlertWithMessage(localized("MLS_FullPostItNotesBuffer"));
            return;
        }
        finish(true);
        return;
    }
    if (secondStep_) {
        finish(true);
        return;
    }
    showSecondStep();
}

void SXImageInkVideoSelectWindowController::onClickPrevButton() {
    if (secondStep_) showFirstStep();
}

void SXImageInkVideoSelectWindowController::finish(bool report) {
    if (finished_) return;
    // Set before the window is hidden and the modal run ended, so a close arriving from either
    // finds the work done.
    finished_ = true;
    // The results are taken into locals while the window is still on screen, before it is hidden
    // and the completion runs.
    const Rect frame = windowFrameInScreenSpace(window_.get());
    const uint64_t selection = selection_;
    const int64_t queryCheck = queryCheckValue();
    window_->hide();
    if (endModal_) endModal_();
    auto completion = std::move(completion_);
    // A moved-from std::function has an unspecified state, so it is emptied explicitly.
    completion_ = nullptr;
    // The caller gets no call at all in this case; the completion is simply dropped.
    if (!report) {
        qInfo("note wizard: the choice page was closed without a choice");
        return;
    }
    if (completion) completion(selection, queryCheck, frame);
}

// Returns only after the modal run is over. If a page is already open, the new completion is
// discarded uncalled. The slot stays filled while a completion called from within the run
// executes, so opening this page again from there is refused too.
void SXImageInkVideoSelectWindowController::openWindowWithCompletion(
    Completion completion, int64_t queryCheck, uint64_t selection, Point windowOrigin,
    CanAddVideoNote canAddVideoNote) {
    if (slot()) {
        qWarning("note wizard: the choice page is already open; another is not shown");
        return;
    }
    slot() = std::make_unique<SXImageInkVideoSelectWindowController>(
        std::move(completion), queryCheck, selection, std::move(canAddVideoNote),
        VXSystemInfoController::language());
    SXImageInkVideoSelectWindowController& page = *slot();
    runWizardPageModally(page.window(), windowOrigin, page.endModal_, page.finished_);
    slot().reset();
}

// Turns false as soon as finish hides the window, while openController still returns the page
// until the modal run has returned.
bool SXImageInkVideoSelectWindowController::windowIsVisible() {
    return slot() && slot()->window() && slot()->window()->isVisible();
}

// Null when no page is open. The slot keeps ownership, so the pointer must not be held beyond the
// modal run.
SXImageInkVideoSelectWindowController* SXImageInkVideoSelectWindowController::openController() {
    return slot().get();
}

}  // namespace sx
