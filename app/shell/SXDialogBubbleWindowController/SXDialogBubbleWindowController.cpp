/*
 * Runs the explanation bubble: a press of the button compares the text now shown with the first
 * text of the selected flow, then either swaps in the second text and moves the window, or stores
 * the check box choice and closes. The window reports its show and hide events through a callback,
 * which the controller turns into toolbar notifications, one for each real change of
 * holdsToolbarMouse_. The selection and the delegate are read at the press, so both must be set by
 * then.
 */
#include "app/shell/SXDialogBubbleWindowController/SXDialogBubbleWindowController.h"

#include <QPainter>

#include "app/foundation/Extension/Button+Extension.h"
#include "app/foundation/Extension/Color+HexString.h"
#include "app/foundation/Extension/Font+Pixel.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/shell/Buttons/SXButton1.h"
#include "app/shell/SXDialogBubbleWindowController/SXDialogBubbleView.h"
#include "app/shell/WindowController+Additions.h"
#include "platform/NotificationCenter.h"

namespace sx {
namespace {

constexpr int kWindowWidth = 340;
constexpr int kWindowHeight = 170;
constexpr double kBubbleInset = 20;
constexpr int kPadding = 16;
constexpr int kButtonWidth = 96;
constexpr int kButtonHeight = 28;
constexpr double kLowerWithoutDelegate = 27;
constexpr const char* kTextColor = "#494949";

// Text that does not parse as a colour gives an invalid QColor instead of an empty optional.
QColor hexColor(const char* text) {
    return colorWithHexString(text).value_or(QColor());
}

}  // namespace

// --- Window ---------------------------------------------------------------------

SXDialogBubbleWindow::SXDialogBubbleWindow()
    : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::NoDropShadowWindowHint) {
    setObjectName("SXDialogBubbleWindow");
    // Without this attribute the alpha written in paintEvent would not show through to the
    // desktop.
    setAttribute(Qt::WA_TranslucentBackground);
    // Closing it never ends the program, even when it is the last window up.
    setAttribute(Qt::WA_QuitOnClose, false);
}

// Nearly clear but not quite, so that clicks between the bubble's parts
// still land on the window.
void SXDialogBubbleWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Source mode writes the colour's alpha as it is, instead of blending it over what the window
    // already holds.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.01f));
}

void SXDialogBubbleWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The base class handles the event first. Qt also sends show and hide events when a window is
    // restored or minimised, so the callback can hear the same state twice; setToolbarMouseHeld
    // drops the repeats.
    if (onVisibilityChange) onVisibilityChange(true);
}

void SXDialogBubbleWindow::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (onVisibilityChange) onVisibilityChange(false);
}

// --- Controller -----------------------------------------------------------------

SXDialogBubbleWindowController::SXDialogBubbleWindowController(const std::string& contentTitle)
    : window_(std::make_unique<SXDialogBubbleWindow>()),
      bubbleView_(new SXDialogBubbleView(window_.get())),
      contentTextView_(new QLabel(window_.get())),
      doesntShowMsgCheckbox_(new QCheckBox(window_.get())),
      iKnowButton_(new SXButton1(window_.get())),
      contentTitle_(contentTitle) {
    // The bubble fills the whole window and was created first, so the text, check box and button
    // stack above it. All four are children of window_, which deletes them; the members are plain
    // pointers.
    window_->setFixedSize(kWindowWidth, kWindowHeight);
    bubbleView_->setGeometry(0, 0, kWindowWidth, kWindowHeight);
    bubbleView_->setContentEdgeInsets({kBubbleInset, kBubbleInset, kBubbleInset, kBubbleInset});

    // Inside the bubble's body, clear of its rounded corners.
    const int left = int(kBubbleInset) + 4 + kPadding;
    // With these constants the content area runs from x = 40 to 304 and from y = 36 to 138, within
    // a body that spans x = 24 to 320 and y = 20 to 150.
    const int right = kWindowWidth - int(kBubbleInset) - kPadding;
    const int top = int(kBubbleInset) + kPadding;
    const int bottom = kWindowHeight - int(kBubbleInset) - kPadding + 4;

    QPalette textPalette = contentTextView_->palette();
    textPalette.setColor(QPalette::WindowText, hexColor(kTextColor));
    contentTextView_->setPalette(textPalette);
    contentTextView_->setFont(systemFontOfSize(kSystemFontSize));
    contentTextView_->setWordWrap(true);
    // Plain text keeps markup-like characters in a translation from being read as rich text.
    contentTextView_->setTextFormat(Qt::PlainText);
    contentTextView_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    contentTextView_->setText(QString::fromStdString(contentTitle_));
    // 264 wide and 138 - 36 - 28 - 8 = 66 high, which leaves a gap of 8 above the bottom row.
    contentTextView_->setGeometry(left, top, right - left, bottom - top - kButtonHeight - 8);

    iKnowButton_->setGeometry(right - kButtonWidth, bottom - kButtonHeight, kButtonWidth,
                              kButtonHeight);
    customButtonTitle(iKnowButton_, QString::fromStdString(localized("MLS_YesIKnow")), Qt::black);
    QObject::connect(iKnowButton_, &QPushButton::clicked, window_.get(),
                     [this] { onClickYesIKnowButton(); });

    doesntShowMsgCheckbox_->setText(QString::fromStdString(localized("MLS_DoesntDisplayAnymore")));
    setTitleColor(doesntShowMsgCheckbox_, hexColor(kTextColor), QColor());
    doesntShowMsgCheckbox_->setChecked(false);
    // Shares the button's row: it starts at x = 40 and is 264 - 96 - 8 = 160 wide, ending 8 before
    // the button at x = 208.
    doesntShowMsgCheckbox_->setGeometry(left, bottom - kButtonHeight,
                                        right - left - kButtonWidth - 8, kButtonHeight);

    window_->onVisibilityChange = [this](bool shown) { setToolbarMouseHeld(shown); };
}

SXDialogBubbleWindowController::~SXDialogBubbleWindowController() {
    // The callback captures this, so it is cut before the members are destroyed. The call below
    // then releases the toolbar if the bubble is still up, and posts nothing if it was already
    // released.
    window_->onVisibilityChange = nullptr;
    setToolbarMouseHeld(false);
}

void SXDialogBubbleWindowController::setSelection(uint64_t selection) {
    selection_ = selection;
    doesntShowMsgCheckbox_->setHidden(selection_ == kDialogBubbleNoteInkFlow);
}

std::string SXDialogBubbleWindowController::displayContentTitle() const {
    return contentTitle_;
}

void SXDialogBubbleWindowController::setToolbarMouseHeld(bool held) {
    if (held == holdsToolbarMouse_) return;
    // Set before posting, so an observer that asks holdsToolbarMouse() gets the new state and a
    // nested call with the same value returns at once.
    holdsToolbarMouse_ = held;
    NotificationCenter::defaultCenter().post(kDialogBubbleToolbarMouseNotification, {},
                                             {{kDialogBubbleIgnoresMouseEventsKey, held}}, this);
}

void SXDialogBubbleWindowController::showWindow() {
    window_->show();
    window_->raise();
    window_->activateWindow();
}

int SXDialogBubbleWindowController::runModal() {
    // exec() blocks in its own event loop until the dialog is hidden or done() is called; the
    // button's last press in the note ink flow makes it return QDialog::Accepted.
    window_->setModal(true);
    return window_->exec();
}

void SXDialogBubbleWindowController::close() {
    window_->hide();
    window_->close();
}

void SXDialogBubbleWindowController::onClickYesIKnowButton() {
    const std::string shown = displayContentTitle();
    std::optional<std::string> next;
    // The text itself is the record of progress. In the screenshot flow the first press finds
    // Explanation1 and picks Explanation2; the second finds no match, leaves next empty and falls
    // through to closing. A starting text that is not the flow's first one closes on the first
    // press.
    if (selection_ == kDialogBubbleScreenshotFlow &&
        shown == localized("MLS_ScreenshotExplanation1")) {
        next = localized("MLS_ScreenshotExplanation2");
    } else if (selection_ == kDialogBubbleNoteInkFlow &&
               shown == localized("MLS_PostItNoteContentMsg17")) {
        next = localized("MLS_PostItNoteContentMsg07");
    }
    if (next) {
        // Updated before the delegate is asked, so displayContentTitle() already gives the new
        // text during that call.
        contentTitle_ = *next;
        contentTextView_->setText(QString::fromStdString(contentTitle_));
        std::optional<Point> origin;
        if (delegate_) origin = delegate_->dialogBubbleWindowControllerRequestPointByMsg(*next);
        if (!origin) {
            const Rect frame = screenFrameOfWindow(window_.get());
            // In y-up coordinates subtracting moves the window down: a frame with minY 400 gets
            // its origin at 373, with x unchanged.
            origin = Point{frame.minX(), frame.minY() - kLowerWithoutDelegate};
        }
        setScreenOriginOfWindow(window_.get(), *origin);
        return;
    }

    // The check box is hidden in the note ink flow, so it says nothing about
    // the user's wish there; storing it would overwrite the screenshot flow's
    // choice.
    if (selection_ != kDialogBubbleNoteInkFlow) {
        // The preference means "show the guide", the opposite of the box: checked stores false.
        PreferenceController::setDisplayScreenshotGuideFromCloudBoard(
            !doesntShowMsgCheckbox_->isChecked());
    }
    // Released before the window goes; the hide event that follows asks for false again and is
    // ignored.
    setToolbarMouseHeld(false);
    if (selection_ == kDialogBubbleNoteInkFlow) {
        // done() gives the waiting exec() its Accepted result. The other branch sets no result and
        // just takes the window down.
        window_->done(QDialog::Accepted);
        window_->close();
    } else {
        window_->hide();
        window_->close();
    }
}

}  // namespace sx
