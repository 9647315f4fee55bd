/*
 * Builds the choice buttons for one menu kind, lays them out in a row or a colour grid, and turns
 * a click into stored settings and a completion call. The constructor fixes the kind and runs
 * `customUI`, which asks `choicesOfType` for the list, creates the buttons and ends in
 * `layoutButtons`. Each button carries its tag as a Qt property; a click goes through `onClick` to
 * the handler of the kind, which reads the tag back. The handlers share a guard for a missing
 * completion and call `complete`, whose result tells them whether the controller may still be
 * touched.
 */
#include "app/shell/MenuWindowController/MenuWindowController.h"

#include <QAbstractButton>
#include <QVariant>
#include <QtGlobal>

#include "app/foundation/Extension/Color+HexString.h"
#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXMatomoController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/shell/Buttons/SXToolBarButton.h"
#include "app/shell/MainToolbarViewModel/HotkeyDisplayText.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "app/shell/MenuWindowController/MenuWindowView.h"
#include "app/shell/WindowController+Additions.h"
#include "platform/NotificationCenter.h"
#include "platform/windows/OverlayWindow.h"

namespace sx {
namespace {

using P = PreferenceController;

// `customUI` writes the tag under this key and `tagOfButton` reads it, so both must use the same
// name.
constexpr const char* kTagProperty = "sxMenuTag";
constexpr uint64_t kPenColorCount = 24;
constexpr Size kColorImageSize{30, 25};
constexpr uint64_t kInsertShapeToolState = 1;
// Must equal the tag of the wizard entry in `choicesOfType`; `onClickPostItNote` compares against
// it to leave that choice out of the settings.
constexpr uint64_t kWizardNoteChoice = 2;

// Text that yields no colour gives an invalid QColor rather than a failure.
QColor hexColor(const char* text) {
    return colorWithHexString(text).value_or(QColor());
}

// A hotkey of 0 means the choice has none. Otherwise the key text goes on a second line, and is
// dropped when no text exists for it, so the tooltip never ends in an empty line.
std::string tooltip(const char* key, uint64_t hotkey = 0) {
    std::string title = localized(key);
    if (hotkey == 0) return title;
    const std::string keys = valueStringForHotkeyDefine(hotkey);
    return keys.empty() ? title : title + "\n" + keys;
}

// The cases are the tags that `choicesOfType` gives the shape menu, so a new shape needs an entry
// in both places. A tag without a case gives 0.
unsigned shapeFeature(uint64_t shape) {
    switch (shape) {
        case 3:
            return SXMatomoFeatureLine;
        case 4:
            return SXMatomoFeatureRectangle;
        case 5:
            return SXMatomoFeatureEllipse;
        case 6:
            return SXMatomoFeatureArrow;
        case 7:
            return SXMatomoFeatureDoubleArrow;
        default:
            return 0;
    }
}

// Decides the layout, the row length check and the button shading together, so that a kind is
// treated as a grid in all three or in none.
bool isMatrix(uint64_t type) {
    return type == ToolbarButtonTagPenColor;
}

}  // namespace

// ---- Window ---------------------------------------------------------------------

MenuWindow::MenuWindow() : QWidget(nullptr, Qt::Tool) {
    setObjectName("MenuWindow");
    // Without this, Qt would count an open menu among the windows that keep the application from
    // quitting when its last window closes.
    setAttribute(Qt::WA_QuitOnClose, false);
    makeOverlayWindow(this);
}

void MenuWindow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (onMouseEntered) onMouseEntered();
}

void MenuWindow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (onMouseExited) onMouseExited();
}

// ---- Geometry ---------------------------------------------------------------------

Rect MenuWindowController::buttonFrameInRow(size_t index) {
    return Rect(double(kButtonWidth) * double(index), 0, kButtonWidth, kButtonHeight);
}

// Fills a row from left to right before moving up to the next. With 6 per row, index 7 is column
// 1, row 1: x = 4 + 36 = 40 and y = 4 + 31 = 35. A row length of 0 is taken as 1, which avoids
// dividing by zero.
Rect MenuWindowController::buttonFrameInMatrix(size_t index, uint64_t rowCount) {
    const uint64_t r = std::max<uint64_t>(rowCount, 1);
    const double column = double(index % r);
    const double row = double(index / r);
    return Rect(kMatrixSpacing + column * (kButtonWidth + kMatrixSpacing),
                kMatrixSpacing + row * (kButtonHeight + kMatrixSpacing), kButtonWidth,
                kButtonHeight);
}

Size MenuWindowController::rowWindowSize(size_t buttonCount) {
    return Size{double(kButtonWidth) * double(buttonCount), double(kButtonHeight)};
}

// There is one more gap than there are buttons in each direction. 24 buttons at 6 per row give 32
// * 6 + 4 * 7 = 220 wide and 27 * 4 + 4 * 5 = 128 high.
Size MenuWindowController::matrixWindowSize(size_t buttonCount, uint64_t rowCount) {
    const uint64_t r = std::max<uint64_t>(rowCount, 1);
    const uint64_t rows = buttonCount / r;
    return Size{double(kButtonWidth * r + kMatrixSpacing * (r + 1)),
                double(kButtonHeight * rows + kMatrixSpacing * (rows + 1))};
}

// ---- Controller -------------------------------------------------------------------

MenuWindowController::MenuWindowController(uint64_t type, uint64_t matrixRowCount,
                                           Completion completion)
    : window_(std::make_unique<MenuWindow>()),
      contentView_(new MenuWindowView(window_.get())),
      matrixRowCount_(matrixRowCount),
      type_(type),
      menuCompletion_(std::move(completion)),
      featureSender_(&SXMatomoController::sendLogWithFeature) {
    window_->onMouseEntered = [this] { mouseEntered(); };
    window_->onMouseExited = [this] { mouseExited(); };
    if (isMatrix(type_) && matrixRowCount_ == 0) {
        qWarning(
            "MenuWindowController: a colour matrix with rows of 0 buttons; "
            "laid out one button per row");
        // Stored rather than only clamped in the geometry helpers, so `matrixRowCount` reports the
        // length really used.
        matrixRowCount_ = 1;
    }
    // Comes last because the buttons and their layout depend on the kind and on the corrected row
    // length.
    customUI();
}

MenuWindowController::~MenuWindowController() {
    *alive_ = false;
    // The window goes on a later turn: the controller may be destroyed from
    // a click handler of one of its own buttons.
    window_->hide();
    // `release` keeps the unique_ptr from deleting the window at once; from here the event loop
    // owns its deletion.
    window_.release()->deleteLater();
}

void MenuWindowController::setFeatureSender(FeatureSender sender) {
    // An empty sender is allowed and silences the usage events, since `sendFeature` checks it
    // before calling.
    featureSender_ = std::move(sender);
}

// The list order is the layout order: the first entry sits leftmost in a row, or at the bottom
// left of the grid. An unknown kind gives an empty list, which `customUI` logs.
std::vector<MenuWindowController::Choice> MenuWindowController::choicesOfType() const {
    switch (type_) {
        case ToolbarButtonTagInsertShape:
            return {{3, "ic_menu_line", tooltip("MLS_Line", 100012)},
                    {5, "ic_menu_circle", tooltip("MLS_Circle", 100013)},
                    {4, "ic_menu_rectangle", tooltip("MLS_Rectangle", 100014)},
                    {6, "ic_menu_arrow", tooltip("MLS_Arrow", 100015)},
                    {7, "ic_menu_doubleArrow", tooltip("MLS_DoubleArrow", 100016)}};
        case ToolbarButtonTagPenSize:
            return {{9, "ic_menu_strokes05", tooltip("MLS_PenVeryThick", 100033)},
                    {7, "ic_menu_strokes04", tooltip("MLS_PenThick", 100032)},
                    {5, "ic_menu_strokes03", tooltip("MLS_PenNormal", 100031)},
                    {3, "ic_menu_strokes02", tooltip("MLS_PenThin", 100030)},
                    {1, "ic_menu_strokes01", tooltip("MLS_PenVeryThin", 100029)}};
        case ToolbarButtonTagPenColor: {
            std::vector<Choice> colors;
            // Colour tags start at 1, so button index 0 carries tag 1 and index 23 carries tag 24.
            // The empty image name makes `customUI` paint a swatch instead of loading an icon.
            for (uint64_t color = 1; color <= kPenColorCount; ++color) {
                colors.push_back({color, "", ""});
            }
            return colors;
        }
        case ToolbarButtonTagBoard:
            return {
                {5, "ic_menu_cloud-board", tooltip("MLS_CloudBoard", 100035)},
                {4, "ic_menu_board-problem-solving", tooltip("MLS_WhiteBoardForDiscuss", 100022)},
                {3, "ic_menu_board-black", tooltip("MLS_BlackBoard", 100021)},
                {2, "ic_menu_board-white", tooltip("MLS_WhiteBoard", 100020)}};
        case ToolbarButtonTagWebcam:
            return {{1, "ic_menu_webcam-setting", tooltip("MLS_WebCamForSettings")}};
        case ToolbarButtonTagAddPostItNote:
            return {{2, "ic_menu_memo-guide-tip", tooltip("MLS_ShowWizard")},
                    {1, "ic_menu_penNote", tooltip("MLS_AddStickyPostItNote")},
                    {0, "ic_menu_multi-media-memo", tooltip("MLS_AddMediaPostItNote")}};
        default:
            return {};
    }
}

void MenuWindowController::customUI() {
    for (SXToolBarButton* old : menuButtons_) old->deleteLater();
    menuButtons_.clear();

    const std::vector<Choice> choices = choicesOfType();
    if (choices.empty()) {
        qWarning("MenuWindowController: no menu for the toolbar button %llu; the menu is empty",
                 static_cast<unsigned long long>(type_));
    }
    const QColor hover = hexColor(kButtonColor);
    for (size_t i = 0; i < choices.size(); ++i) {
        const Choice& choice = choices[i];
        auto* button = new SXToolBarButton(contentView_);
        button->setProperty(kTagProperty, QVariant::fromValue<qulonglong>(choice.tag));
        if (choice.imageName.empty()) {
            // A tag with no known colour gets a transparent swatch, so the button still exists and
            // keeps its place in the grid.
            const auto color = SXToolController::sharedInstance().colorForPenColor(choice.tag);
            button->setImage(
                imageWithColor(color.value_or(QColor(Qt::transparent)), kColorImageSize));
        } else {
            button->setImageName(choice.imageName);
            button->setImage(imageWithName(choice.imageName + "-Normal"));
        }
        button->setBgColor(hover);
        button->setCheckable(false);
        button->setToolTip(QString::fromStdString(choice.tooltip));
        if (!isMatrix(type_)) {
            // Neighbours alternate their shade so that the squares read apart.
            QPalette palette = button->palette();
            // Even positions, the first included, take the alternate shade.
            palette.setColor(QPalette::Button,
                             hexColor(i % 2 == 0 ? kAlternateButtonColor : kButtonColor));
            button->setPalette(palette);
            button->setBackgroundRole(QPalette::Button);
            // Qt paints the palette's background role on a child widget only when auto-fill is on;
            // the shade set above would not show without it.
            button->setAutoFillBackground(true);
        }
        // The content view is the connection's context, so the connection ends when that view is
        // destroyed.
        QObject::connect(button, &QAbstractButton::clicked, contentView_,
                         [this, button] { onClick(button); });
        menuButtons_.push_back(button);
    }
    // Needs the complete button list, because the window size is computed from the count.
    layoutButtons();
}

void MenuWindowController::layoutButtons() {
    const bool matrix = isMatrix(type_);
    const Size size = matrix ? matrixWindowSize(menuButtons_.size(), matrixRowCount_)
                             : rowWindowSize(menuButtons_.size());
    const int width = int(size.width);
    const int height = int(size.height);
    window_->setFixedSize(width, height);
    contentView_->setGeometry(0, 0, width, height);
    // Worked example of the flip: in a grid 128 high, the first button has y = 4 and height 27, so
    // its top edge lands at 128 - 31 = 97, the lowest row on screen.
    for (size_t i = 0; i < menuButtons_.size(); ++i) {
        const Rect frame = matrix ? buttonFrameInMatrix(i, matrixRowCount_) : buttonFrameInRow(i);
        // The frames count y upward from the bottom edge; widgets count down.
        menuButtons_[i]->setGeometry(int(frame.origin.x),
                                     height - int(frame.origin.y + frame.size.height),
                                     int(frame.size.width), int(frame.size.height));
        menuButtons_[i]->addEnterAndExitAction();
    }
}

void MenuWindowController::showWindowAtOrigin(Point origin) {
    // Placed before it is shown, so the menu does not appear elsewhere first and then jump.
    setScreenOriginOfWindow(window_.get(), origin);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void MenuWindowController::close() {
    window_->close();
}

void MenuWindowController::mouseEntered() {
    hasFocused_ = true;
}

void MenuWindowController::mouseExited() {
    // Cleared before closing, so `canCloseWindow` already answers true for code that runs during
    // the close.
    hasFocused_ = false;
    close();
}

// A null button, or one without the property, reads as 0. That is also the tag of a real choice in
// the add-note menu, so 0 cannot serve as a "no choice" mark.
uint64_t MenuWindowController::tagOfButton(const QAbstractButton* button) {
    return button ? button->property(kTagProperty).toULongLong() : 0;
}

void MenuWindowController::onClick(const QAbstractButton* sender) {
    switch (type_) {
        case ToolbarButtonTagInsertShape:
            onClickInsertObject(sender);
            return;
        case ToolbarButtonTagPenSize:
            onClickPenSize(sender);
            return;
        case ToolbarButtonTagPenColor:
            onClickPenColor(sender);
            return;
        case ToolbarButtonTagBoard:
            onClickBoardType(sender);
            return;
        case ToolbarButtonTagWebcam:
            onClickWebcam(sender);
            return;
        case ToolbarButtonTagAddPostItNote:
            onClickPostItNote(sender);
            return;
        default:
            return;
    }
}

// Callers must have checked that a completion is set, since calling an empty std::function throws.
// The weak pointer lives on this stack frame, so it can be examined even after the controller is
// gone.
bool MenuWindowController::complete(uint64_t tag) {
    const std::weak_ptr<bool> alive = alive_;
    // A copy: the completion may replace or destroy what holds it.
    const Completion completion = menuCompletion_;
    completion(tag);
    // The destructor sets the flag to false and then drops the shared pointer; either sign means
    // no member may be used any more.
    return !alive.expired() && *alive.lock();
}

void MenuWindowController::sendFeature(unsigned feature) {
    if (featureSender_) featureSender_(feature);
}

namespace {

// Handlers call this before anything else, so a click that nobody takes leaves the settings
// unchanged.
bool noCompletion(const MenuWindowController::Completion& completion, uint64_t type) {
    if (completion) return false;
    qWarning("MenuWindowController: a choice in the menu of button %llu has nobody to take it",
             static_cast<unsigned long long>(type));
    return true;
}

}  // namespace

void MenuWindowController::onClickInsertObject(const QAbstractButton* sender) {
    if (noCompletion(menuCompletion_, type_)) return;
    const uint64_t tag = tagOfButton(sender);
    if (writeToUserDefault_) {
        P::setToolState(kInsertShapeToolState);
        P::setInsertObjectType(tag);
        sendFeature(shapeFeature(tag));
        // Posted after both settings are stored, so an observer that reads them back finds the new
        // shape.
        NotificationCenter::defaultCenter().post(kDrawingObjectTypeChangedNotification);
    }
    // The result can be ignored because nothing of the controller is used afterwards; the same
    // holds in the other handlers that leave the menu open.
    complete(tag);
}

void MenuWindowController::onClickPenSize(const QAbstractButton* sender) {
    if (noCompletion(menuCompletion_, type_)) return;
    const uint64_t tag = tagOfButton(sender);
    if (writeToUserDefault_) P::setPenSize(tag);
    complete(tag);
}

void MenuWindowController::onClickPenColor(const QAbstractButton* sender) {
    if (noCompletion(menuCompletion_, type_)) return;
    const uint64_t tag = tagOfButton(sender);
    if (writeToUserDefault_) {
        P::setPenColor(tag);
        P::addColorToRecentColors(tag);
    }
    complete(tag);
}

void MenuWindowController::onClickBoardType(const QAbstractButton* sender) {
    // This kind closes on a choice even when there is no completion to call.
    if (noCompletion(menuCompletion_, type_)) {
        close();
        return;
    }
    const uint64_t tag = tagOfButton(sender);
    if (writeToUserDefault_) {
        P::setBoardType(tag);
        P::setNowUseBoardType(tag);
    }
    // Closing goes through `window_`, so it is skipped when the completion destroyed the
    // controller.
    if (complete(tag)) close();
}

void MenuWindowController::onClickWebcam(const QAbstractButton* sender) {
    if (noCompletion(menuCompletion_, type_)) return;
    // This kind stores no setting; here the flag only governs the usage event.
    if (writeToUserDefault_) sendFeature(SXMatomoFeatureCameraMenu);
    complete(tagOfButton(sender));
}

void MenuWindowController::onClickPostItNote(const QAbstractButton* sender) {
    if (noCompletion(menuCompletion_, type_)) {
        close();
        return;
    }
    const uint64_t tag = tagOfButton(sender);
    // Tag 2 opens no note type of its own to remember, so the previously stored type stays. Tags 1
    // and 0 are stored.
    if (writeToUserDefault_ && tag != kWizardNoteChoice) P::setToolBarPostItNoteType(tag);
    if (complete(tag)) close();
}

}  // namespace sx
