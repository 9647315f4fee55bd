/*
 * Runs the writing guide as a modal window whose pages share one set of widgets.
 * openWindowWithImages fills the slot, the constructor creates the widgets, windowDidLoad styles
 * them and shows the starting page, and the buttons then move index_ through switchToPageIndex.
 * That hands over to the page method of the board's variant and afterwards refits the top text. A
 * page changes only what its neighbours leave different, so pages are meant to be turned one at a
 * time. finishGuide is the single end: it stores the check box's choice, runs the completion and
 * lets the modal loop return, after which the slot is emptied.
 */
#include "app/notes/SXPostItNotesGuideWindowController/SXPostItNotesGuideWindowController.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QWidget>
#include <QtGlobal>

#include <algorithm>

#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/Extension/VerticalTextField.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXSystemInfoController/VXSystemInfoController.h"
#include "app/notes/SXPostItNotesGuideWindowController/SXPad03View.h"
#include "app/notes/SXPostItNotesGuideWindowController/SXPostItNotesGuidePictures.h"
#include "app/shell/Buttons/SXButton1.h"
#include "app/shell/SXDialogBubbleWindowController/SXDialogBubbleView.h"
#include "platform/Screens.h"
#include "platform/windows/OverlayWindow.h"

namespace sx {

namespace {

constexpr int kWidth = 700;
constexpr int kHeight = 580;
// Covers are placed exactly over this area and the bubbles are positioned from its corner, so
// moving it moves them along.
constexpr QRect kImageArea(50, 120, 600, 340);
constexpr int kButtonTop = 522;
constexpr int kFontSize = 18;
// Below this the top label stops shrinking: smaller text is no longer read
// at a glance, and the label then clips instead.
constexpr int kSmallestTopFont = 11;
constexpr const char* kMint = "#6DD2BA";

// Owns the one open guide; null means that none is open.
std::unique_ptr<SXPostItNotesGuideWindowController>& slot() {
    static std::unique_ptr<SXPostItNotesGuideWindowController> open;
    return open;
}

QString text(const char* key) {
    return QString::fromStdString(localized(key));
}

// The size is in pixels, like the fixed layout it has to fit into.
QFont systemFont(int size) {
    QFont font;
    font.setPixelSize(size);
    return font;
}

// Child widgets do not paint a background of their own by default, so the fill has to be switched
// on as well as coloured.
void fillBackground(QWidget* view, const char* color) {
    view->setAutoFillBackground(true);
    QPalette p = view->palette();
    p.setColor(QPalette::Window, QColor(color));
    view->setPalette(p);
}

// The guide's window: its close control ends the guide as its last button
// does, so the choice in the check box is never dropped.
class GuideWindow final : public QWidget {
public:
    std::function<void()> onClose;

protected:
    // The event is refused because finishGuide hides the window itself. Once the destructor has
    // cleared the handler, closing is Qt's normal one again.
    void closeEvent(QCloseEvent* event) override {
        if (onClose) {
            event->ignore();
            onClose();
            return;
        }
        QWidget::closeEvent(event);
    }
};

// A cover over the image area with a picture of its own at natural size:
// the pad pages show the pad itself, not a picture handed in.
QLabel* coverPicture(const char* name, QWidget* parent) {
    // The cover gets no geometry here; placeOverImageArea sets it when a page needs it. A missing
    // picture is logged and leaves a plain white cover.
    auto* view = new QLabel(parent);
    fillBackground(view, "#FFFFFF");
    const QImage image = imageWithName(name);
    if (image.isNull()) qWarning("post-it guide: the picture %s is missing", name);
    view->setPixmap(QPixmap::fromImage(image));
    view->setAlignment(Qt::AlignCenter);
    return view;
}

}  // namespace

SXPostItNotesGuideWindowController::SXPostItNotesGuideWindowController(
    std::vector<QImage> images, int64_t board, std::function<void()> completion, int language)
    : images_(std::move(images)), board_(board), completion_(std::move(completion)) {
    if (images_.size() != kPostItGuidePictureCount) {
        qWarning("post-it guide: %zu pictures handed in instead of %zu", images_.size(),
                 kPostItGuidePictureCount);
    }
    // Exactly five entries are kept, so the picture numbers 0 to 4 used by the pages are in range.
    // Surplus pictures are dropped and absent ones become null images, which show as an empty
    // area.
    images_.resize(kPostItGuidePictureCount);
    for (size_t i = 0; i < images_.size(); ++i) {
        if (images_[i].isNull()) qWarning("post-it guide: picture %zu is missing", i);
    }

    auto window = std::make_unique<GuideWindow>();
    window->onClose = [this] { finishGuide(); };
    window_ = std::move(window);
    window_->setWindowTitle(text("MLS_LookGuide"));
    window_->setFixedSize(kWidth, kHeight);
    content_ = new QWidget(window_.get());
    content_->setGeometry(0, 0, kWidth, kHeight);

    // Siblings created later lie on top, so the order here is the stacking order: backgrounds,
    // then the picture, then the covers, then bubbles, tags and buttons.
    contentBackground_ = new QWidget(content_);
    contentBackground_->setGeometry(0, 100, kWidth, 400);
    auto* tintedFrame = new QWidget(content_);
    // Leaves a border of 10 around the picture: the frame is 620 by 360 at (40, 110).
    tintedFrame->setGeometry(kImageArea.adjusted(-10, -10, 10, 10));
    fillBackground(tintedFrame, "#f9f9f9");
    auto* tintedBar = new QWidget(content_);
    tintedBar->setGeometry(0, 500, kWidth, 80);
    fillBackground(tintedBar, "#f9f9f9");
    topView_ = new QWidget(content_);
    topView_->setGeometry(0, 0, kWidth, 100);
    topLabel_ = new QLabel(topView_);
    topLabel_->setGeometry(30, 12, 600, 80);
    pageLabel_ = new QLabel(topView_);
    pageLabel_->setGeometry(630, 72, 50, 20);
    pageLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    imageView_ = new QLabel(content_);
    imageView_->setGeometry(kImageArea);
    imageView_->setAlignment(Qt::AlignCenter);

    pad01_ = coverPicture("img_pad01", content_);
    pad02_ = coverPicture("img_pad02", content_);
    page3_ = new SXPad03View(language, content_);
    // The captions are children of the pad view, so their places count from its corner. They line
    // up with its two pictures, which end at 260, and start 10 below them.
    backLabel_ = new QLabel(page3_);
    backLabel_->setGeometry(0, 270, 295, 30);
    foreLabel_ = new QLabel(page3_);
    foreLabel_->setGeometry(305, 270, 295, 30);
    for (QLabel* l : {backLabel_, foreLabel_}) {
        l->setAlignment(Qt::AlignCenter);
        l->setFont(systemFont(16));
    }
    // Without an explicit hide, child widgets would appear together with the window.
    for (QWidget* cover : {pad01_, pad02_, static_cast<QWidget*>(page3_)}) cover->hide();

    bubble1_ = new SXDialogBubbleView(content_);
    bubble2_ = new SXDialogBubbleView(content_);
    text1_ = new QTextEdit(bubble1_);
    text2_ = new QTextEdit(bubble2_);
    dragLabel_ = new VerticalTextField(content_);
    shotLabel_ = new VerticalTextField(content_);
    checkBox_ = new QCheckBox(content_);
    checkBox_->setGeometry(20, kButtonTop + 8, 420, 24);
    prevButton_ = new SXButton1(content_);
    nextButton_ = new SXButton1(content_);
    prevButton_->setGeometry(10, kButtonTop, 110, 36);
    nextButton_->setGeometry(580, kButtonTop, 110, 36);
    marker_ = new QWidget(content_);
    connect(prevButton_, &QPushButton::clicked, this, [this] { onClickPrevButton(); });
    connect(nextButton_, &QPushButton::clicked, this, [this] { onClickNextButton(); });
    windowDidLoad();
}

// The handler captures this, so it is cleared before the window is destroyed and cannot call into
// a controller that is going away.
SXPostItNotesGuideWindowController::~SXPostItNotesGuideWindowController() {
    if (auto* w = dynamic_cast<GuideWindow*>(window_.get())) w->onClose = nullptr;
}

void SXPostItNotesGuideWindowController::windowDidLoad() {
    fillBackground(contentBackground_, "#FFFFFF");
    fillBackground(topView_, "#EFF9FB");

    topLabel_->setWordWrap(true);
    topLabel_->setFont(systemFont(kFontSize));
    topLabel_->setTextInteractionFlags(Qt::NoTextInteraction);
    topLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    showImage(0);

    checkBox_->setText(text("MLS_DoesntDisplayAnymore"));
    // The box says the opposite of the preference: it is ticked when the guide is set not to
    // display. finishGuide reads it even while hidden, so ending early stores the value loaded
    // here again.
    checkBox_->setChecked(!PreferenceController::displayPostItNoteGuide());
    checkBox_->hide();

    prevButton_->setText(text("MLS_PrevStep"));
    nextButton_->setText(text("MLS_NextStep"));
    for (SXButton1* b : {prevButton_, nextButton_}) {
        QPalette p = b->palette();
        p.setColor(QPalette::ButtonText, Qt::white);
        b->setPalette(p);
        b->setNormalColor(QColor(kMint));
        b->setDownColor(QColor("#48B99E"));
        b->setHighlightedColor(QColor("#7EDCC6"));
        b->addEnterAndExitAction();
        // The button repaints in its normal colour when the pointer leaves;
        // start from there so the mint shows before any hover.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(b, &leave);
    }

    for (SXDialogBubbleView* b : {bubble1_, bubble2_}) {
        b->setContentEdgeInsets({10, 10, 10, 10});
        b->setLeftBubble(true);
    }
    bubble1_->setGeometry(kImageArea.x() + 152, kImageArea.y() + 40, 400, 70);
    bubble2_->setGeometry(kImageArea.x() + 152, kImageArea.y() + 130, 400, 70);
    for (QTextEdit* t : {text1_, text2_}) {
        t->setReadOnly(true);
        t->setFrameStyle(0);
        // Fits the 400 by 70 bubble: 14 free above, below and on the right, and 34 on the left.
        t->setGeometry(34, 14, 352, 42);
        t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        t->viewport()->setAutoFillBackground(false);
        t->setStyleSheet(QStringLiteral("background: transparent;"));
    }

    // 40 square with a corner radius of 20 makes the marker a ring.
    marker_->setFixedSize(40, 40);
    // Clicks pass through the marker to whatever lies beneath it.
    marker_->setAttribute(Qt::WA_TransparentForMouseEvents);
    marker_->setStyleSheet(
        QStringLiteral("border: 5px solid %1; border-radius: 20px; background: transparent;")
            .arg(kMint));
    marker_->setAttribute(Qt::WA_StyledBackground);
    // The marker sits left of the first bubble, 25 below its middle (y up).
    const QRect b = bubble1_->geometry();
    // With the bubble at (202, 160) and 70 high, its middle is at 194, which is 386 from the
    // bottom. The marker's lower edge goes to 361 from the bottom, so its top is at 179, and its
    // right edge touches the bubble at 202.
    moveFromBottom(marker_, b.left() - 40, (kHeight - b.center().y()) - 25);

    dragLabel_->setText(text("MLS_DragAndDrop"));
    shotLabel_->setText(text("MLS_Screenshots"));
    dragLabel_->setGeometry(0, 0, 120, 26);
    shotLabel_->setGeometry(0, 0, 120, 26);
    // The screenshot tag gets its place once, here, and before fitTagLabel so that widening keeps
    // it centred there. The drag tag is moved by the pages that show it.
    moveFromBottom(shotLabel_, 470, 320);
    for (VerticalTextField* l : {dragLabel_, shotLabel_}) {
        l->setAlignment(Qt::AlignCenter);
        l->setFont(systemFont(14));
        l->setStyleSheet(
            QStringLiteral("color: white; background-color: #F67777; border-radius: 3px;"));
        l->setAttribute(Qt::WA_StyledBackground);
        // Needs the text and font set above, because it measures both.
        fitTagLabel(l);
        l->hide();
    }

    // Comes last because the page methods show, hide and move the widgets prepared above.
    switchToPageIndex(index_);
}

// Six pages for board 2, five for the rest; both the next button and the range check in
// switchToPageIndex rely on it.
size_t SXPostItNotesGuideWindowController::lastPageIndex() const {
    return board_ == kPostItGuideQ9Board ? 5 : 4;
}

// On the last page the same button ends the guide, which is why its title changes there.
void SXPostItNotesGuideWindowController::nextButtonAction() {
    if (index_ >= lastPageIndex()) {
        finishGuide();
        return;
    }
    index_ = std::min<size_t>(index_ + 1, 6);
    switchToPageIndex(index_);
}

void SXPostItNotesGuideWindowController::prevButtonAction() {
    // The button is hidden on the first page, so this catches calls made by other ways and keeps
    // the index from going below 0.
    if (index_ == 0) {
        qWarning("post-it guide: there is no page before the first");
        return;
    }
    --index_;
    switchToPageIndex(index_);
}

// An index out of range is logged and leaves the current page as it is.
void SXPostItNotesGuideWindowController::switchToPageIndex(size_t index) {
    if (index > lastPageIndex()) {
        qWarning("post-it guide: there is no page %zu", index + 1);
        return;
    }
    index_ = index;
    if (board_ == kPostItGuideQ9Board) {
        switchQ9Page();
    } else {
        switchOtherPage();
    }
    // Has to follow the page method, which has just set the new top text.
    updateLabelSize();
}

// Pages and handed-in pictures do not run in step here. Pages 1 and 2 show the pad covers instead
// of pictures 0 and 1, page 3 shows picture 2, page 4 shows the two-way view, and pages 5 and 6
// show pictures 3 and 4.
void SXPostItNotesGuideWindowController::switchQ9Page() {
    pageLabel_->setText(QStringLiteral("%1/6").arg(index_ + 1));
    switch (index_) {
        case 0:
            prevButton_->hide();
            checkBox_->hide();
            placeOverImageArea(pad01_);
            setTopText(localized("MLS_LCDWritingPadGuide1"));
            // The page puts the first bubble at its place again and refills both texts, so it
            // looks the same when reached by going back.
            bubble1_->move(kImageArea.x() + 152, kImageArea.y() + 40);
            showBubbleViewFromTitle(localized("MLS_PostItNoteContentMsg11"), text1_,
                                    localized("MLS_AKey"), QColor("#55B59E"));
            showBubbleViewFromTitle(localized("MLS_PostItNoteContentMsg13"), text2_,
                                    localized("MLS_DelKey"), QColor("#55B59E"));
            bubble1_->show();
            bubble2_->show();
            marker_->show();
            // Only matters when coming back from page 2, whose cover would otherwise stay on top.
            removeCover(pad02_);
            break;
        case 1:
            placeOverImageArea(pad02_);
            setTopText(localized("MLS_LCDWritingPadGuide2"));
            marker_->move(112, marker_->y());
            marker_->hide();
            removeCover(pad01_);
            prevButton_->show();
            // The picture is hidden but keeps its geometry, which placeOverImageArea still takes
            // the cover's place from.
            imageView_->hide();
            bubble1_->hide();
            bubble2_->hide();
            dragLabel_->hide();
            break;
        case 2:
            showImage(2);
            imageView_->show();
            setTopText(localized("MLS_LCDWritingPadGuide3"));
            moveFromBottom(dragLabel_, 480, 185);
            dragLabel_->show();
            // One cover is left over when coming from page 2, the other when coming back from page
            // 4, so both are removed.
            removeCover(pad02_);
            removeCover(page3_);
            bubble1_->hide();
            break;
        case 3:
            setTopText(localized("MLS_LCDWritingPadGuide4"));
            backLabel_->setText(text("MLS_WriteOnTheBackground"));
            foreLabel_->setText(text("MLS_WriteOnTheForeground"));
            placeOverImageArea(page3_);
            dragLabel_->hide();
            imageView_->hide();
            bubble1_->hide();
            break;
        case 4:
            setTopText(localized("MLS_LCDWritingPadGuide6"));
            showImage(3);
            imageView_->show();
            // These three steps undo the last page when the user goes back: its check box, the
            // shifted previous button and the changed title.
            checkBox_->hide();
            setPrevLeading(10);
            nextButton_->setText(text("MLS_NextStep"));
            removeCover(page3_);
            break;
        default:
            setTopText(localized("MLS_LCDWritingPadGuide7") + "\n\n" +
                       localized("MLS_LCDWritingPadGuide8"));
            // The picture label is already showing and the two-way view already removed, both by
            // page 5, so only the picture is changed.
            showImage(4);
            checkBox_->show();
            // The check box takes the left side from 20 to 440, where the previous button normally
            // stands. At 470 the button, 110 wide, ends at 580, where the next button begins.
            setPrevLeading(470);
            nextButton_->setText(text("MLS_YesIKnow"));
            break;
    }
}

// Here each page shows the picture with its own index, straight in the picture label; no covers
// are used, and the marker and bubbles stay hidden from page 1 on.
void SXPostItNotesGuideWindowController::switchOtherPage() {
    pageLabel_->setText(QStringLiteral("%1/5").arg(index_ + 1));
    switch (index_) {
        case 0:
            prevButton_->hide();
            marker_->hide();
            bubble1_->hide();
            bubble2_->hide();
            dragLabel_->hide();
            shotLabel_->hide();
            setTopText(localized("MLS_WritingPadGuide1"));
            showImage(0);
            break;
        case 1:
            prevButton_->show();
            dragLabel_->show();
            shotLabel_->show();
            // The drag tag sits at another place than in the board 2 variant, so the page sets it;
            // the screenshot tag keeps the place from windowDidLoad.
            moveFromBottom(dragLabel_, 290, 206);
            setTopText(localized("MLS_WritingPadGuide2"));
            showImage(1);
            break;
        case 2:
        case 3:
            dragLabel_->hide();
            shotLabel_->hide();
            setTopText(localized(index_ == 2 ? "MLS_WritingPadGuide3" : "MLS_WritingPadGuide4"));
            // Pages 3 and 4 share this case, so the index picks the picture, 2 or 3. The steps
            // after it matter when coming back from page 5.
            showImage(index_);
            checkBox_->hide();
            setPrevLeading(10);
            nextButton_->setText(text("MLS_NextStep"));
            break;
        default:
            setTopText(localized("MLS_WritingPadGuide5") + "\n\n" +
                       localized("MLS_WritingPadGuide6"));
            showImage(4);
            checkBox_->show();
            setPrevLeading(470);
            nextButton_->setText(text("MLS_YesIKnow"));
            break;
    }
}

void SXPostItNotesGuideWindowController::finishGuide() {
    // The next button, the close control and requestFinishGuide can all lead here; only the first
    // call counts.
    if (finished_) return;
    finished_ = true;
    // This only tells the loop to end. The choice is still stored and the completion still run
    // before exec returns and the guide is destroyed.
    if (endModal_) endModal_();
    window_->hide();
    // A ticked box stores false. Storing comes before the completion, so the completion already
    // finds the new choice.
    const bool display = !checkBox_->isChecked();
    if (!PreferenceController::setDisplayPostItNoteGuide(display)) {
        qWarning("post-it guide: the choice to %s the guide at start-up could not be stored",
                 display ? "show" : "no longer show");
    }
    // Moved out before the call, so the completion cannot run twice. The slot is still filled at
    // that point, so a guide opened from inside the completion is refused.
    if (auto completion = std::move(completion_)) {
        completion_ = nullptr;
        completion();
    }
}

void SXPostItNotesGuideWindowController::openWindowWithImages(std::vector<QImage> images,
                                                              int64_t board,
                                                              std::function<void()> completion) {
    if (slot()) {
        qWarning("post-it guide: a guide is already open; the new one is not shown");
        // A refused guide still runs its completion, at once, so a caller that continues from
        // there is not left waiting.
        if (completion) completion();
        return;
    }
    slot() = std::make_unique<SXPostItNotesGuideWindowController>(
        std::move(images), board, std::move(completion), VXSystemInfoController::language());
    SXPostItNotesGuideWindowController& guide = *slot();
    QEventLoop modal;
    guide.endModal_ = [&modal] { modal.quit(); };
    QWidget* w = guide.window();
    w->setWindowModality(Qt::ApplicationModal);
    // Centred on the deepest screen: on one of 1920 by 1080 at (0, 0) the 700 by 580 window goes
    // to (610, 250).
    const Rect screen = Screens::shared().deepestScreen().frame;
    const Size size{double(w->width()), double(w->height())};
    setWindowFrameInScreenSpace(w, Rect{{screen.minX() + (screen.size.width - size.width) / 2,
                                         screen.minY() + (screen.size.height - size.height) / 2},
                                        size});
    w->show();
    w->raise();
    w->activateWindow();
    // If the guide finished while it was being shown, the quit came before exec and would not stop
    // it, so the loop must not be entered.
    if (!guide.isFinished()) modal.exec();
    // The function refers to the local loop, so it is cleared before that goes out of scope. The
    // guide is destroyed only now, when none of its own handlers is running inside the loop any
    // more.
    guide.endModal_ = nullptr;
    slot().reset();
}

// Ends the open guide just as its last button does, with the choice stored and the completion run;
// does nothing when none is open.
void SXPostItNotesGuideWindowController::requestFinishGuide() {
    if (slot()) slot()->finishGuide();
}

// The slot keeps ownership, so the pointer is good only until the modal run ends; null when no
// guide is open.
SXPostItNotesGuideWindowController* SXPostItNotesGuideWindowController::openController() {
    return slot().get();
}

QWidget* SXPostItNotesGuideWindowController::window() const {
    return window_.get();
}

bool SXPostItNotesGuideWindowController::isPlaced(const QWidget* cover) const {
    // Asks about visibility relative to the content widget, so a cover counts as placed even while
    // the window itself is not on screen.
    return cover && cover->isVisibleTo(content_);
}

// The index must be below 5, or at() throws. The picture is kept unscaled in contentImage_, while
// the label gets a copy fitted to its size with the proportions kept.
void SXPostItNotesGuideWindowController::showImage(size_t picture) {
    contentImage_ = images_.at(picture);
    imageView_->setPixmap(
        QPixmap::fromImage(contentImage_)
            .scaled(imageView_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void SXPostItNotesGuideWindowController::placeOverImageArea(QWidget* cover) {
    cover->setGeometry(imageView_->geometry());
    cover->show();
    // Above the picture, below what points into it.
    cover->stackUnder(bubble1_);
}

void SXPostItNotesGuideWindowController::removeCover(QWidget* cover) {
    cover->hide();
}

void SXPostItNotesGuideWindowController::setTopText(const std::string& value) {
    topLabel_->setText(QString::fromStdString(value));
}

void SXPostItNotesGuideWindowController::setPrevLeading(int leading) {
    prevButton_->move(leading, prevButton_->y());
}

// y is the distance from the window's bottom to the view's lower edge, so the view needs its final
// height first. A tag 26 high at 185 gets its top at 580 - 185 - 26 = 369.
void SXPostItNotesGuideWindowController::moveFromBottom(QWidget* view, int x, int y) {
    view->move(x, kHeight - y - view->height());
}

// Replaces the whole text and then colours the key name inside it; a key that does not occur
// leaves the text plain.
void SXPostItNotesGuideWindowController::showBubbleViewFromTitle(const std::string& title,
                                                                 QTextEdit* textView,
                                                                 const std::string& customText,
                                                                 const QColor& color) {
    const QString whole = QString::fromStdString(title);
    const QString key = QString::fromStdString(customText);
    QTextDocument* doc = textView->document();
    doc->clear();
    QTextCursor cursor(doc);
    QTextCharFormat plain;
    plain.setFont(systemFont(kFontSize));
    plain.setForeground(QColor("#494949"));
    cursor.insertText(whole, plain);
    if (key.isEmpty()) return;
    QTextCharFormat marked = plain;
    marked.setForeground(color);
    // Colours the first and last occurrence: in "Press A, then A" those at 6 and 14. Any in
    // between stay plain, and a single occurrence is simply coloured twice.
    for (qsizetype at : {whole.indexOf(key), whole.lastIndexOf(key)}) {
        if (at < 0) continue;
        cursor.setPosition(int(at));
        // Moving with the anchor kept selects the key, so the format applies to those characters
        // alone.
        cursor.setPosition(int(at + key.size()), QTextCursor::KeepAnchor);
        cursor.setCharFormat(marked);
    }
}

// Starts again from 18 for each page, so a short text gets its full size back after a long one had
// shrunk.
void SXPostItNotesGuideWindowController::updateLabelSize() {
    const int width = topLabel_->width();
    for (int size = kFontSize; size >= kSmallestTopFont; --size) {
        topLabel_->setFont(systemFont(size));
        const QRect need =
            QFontMetrics(topLabel_->font())
                .boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, topLabel_->text());
        // The text must be strictly lower than the label: with a height of 80, a text needing 79
        // fits and one needing 80 goes a size down. If none fits, the smallest size stays set.
        if (need.height() < topLabel_->height()) return;
    }
    qWarning("post-it guide: the top text does not fit even at %d points; it is clipped",
             kSmallestTopFont);
}

// Widens a tag for a long translation and never narrows it, with 8 spare on each side. A text 144
// wide needs 160, so a tag 120 wide at x 470, centred on 529, moves to 449; its top and height
// stay.
void SXPostItNotesGuideWindowController::fitTagLabel(VerticalTextField* label) {
    const int need = QFontMetrics(label->font()).horizontalAdvance(label->text()) + 16;
    if (need <= label->width()) return;
    const int centre = label->geometry().center().x();
    label->setGeometry(centre - need / 2, label->y(), need, label->height());
}

}  // namespace sx
