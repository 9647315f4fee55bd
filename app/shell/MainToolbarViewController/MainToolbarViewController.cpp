/*
 * Builds the toolbar's widgets for a toolbar type and turns pointer events into commands and popup
 * menus. viewWillAppear must run before a bar can be built: it records the window origin and calls
 * createUI, which makes the caps and centre and then the main bar. Changing the type goes through
 * updateToolBarByType, which throws the old buttons away, makes new ones from the view model's
 * tables, resizes the window and lays everything out. toolBarType_, toolBarButtons_ and
 * seperatorViews_ are the shared state: heights, layout, tooltips and button lookup all read them.
 * Clicks and menu choices end at the command handler, while hover decides which menu is open.
 */
#include "app/shell/MainToolbarViewController/MainToolbarViewController.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QPainterPath>
#include <QRegion>
#include <QTimer>
#include <QtDebug>

#include <algorithm>

#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/shell/MainToolbarViewController/MainToolbarButton.h"
#include "app/shell/MainToolbarViewModel/MainToolbarViewModel.h"
#include "app/shell/MenuWindowController/MenuWindowController.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"

namespace sx {

namespace {

using VM = MainToolbarViewModel;
// Compared with PreferenceController::toolState() when a bar is built, to light the cursor button.
constexpr uint64_t kCursorToolState = 2;
// Compared with the same tool state after a menu closes, to light the button whose menu it was.
constexpr uint64_t kInsertShapeToolState = 1;
constexpr uint64_t kCloudBoard = 5;
// Appended to a base image name at load time, so the view model's names and the name kept on a
// button are without it.
constexpr const char* kNormalSuffix = "-Normal";
// The selected-button pattern and the bar's three backgrounds.
constexpr const char* kSelectPatternImage = "Rectangle85.png";
constexpr const char* kTopImage = "bg_function-bar_top";
constexpr const char* kMiddleImage = "bg_function-bar_middle";
constexpr const char* kBottomImage = "bg_function-bar_bottom";

// makeButton and resetStateAfterClickingButton both ask this, so a button that loses its selection
// returns to the colour it was built with.
bool restsGrey(uint64_t tag) {
    return tag == ToolbarButtonTagHideToolbar || tag == ToolbarButtonTagShowToolbar ||
           tag == ToolbarButtonTagCursor;
}

// Entering a button that is not listed closes the open menu if the menu allows it. The pen-colour
// button is one of those, although menuWindowFrameOriginForType has a case for its menu.
bool opensMenuOnHover(uint64_t tag) {
    return tag == ToolbarButtonTagInsertShape || tag == ToolbarButtonTagPenSize ||
           tag == ToolbarButtonTagBoard || tag == ToolbarButtonTagWebcam ||
           tag == ToolbarButtonTagAddPostItNote;
}

// The height that toQtSpace and toScreenSpace need to flip y between Qt's downward axis and the
// upward one used for window frames here.
double primaryHeight() {
    return Screens::shared().mainScreen().frame.height();
}

// A null patternName asks for the plain colour and gives no warning. A named image that cannot be
// loaded falls back to the same colour, with a warning.
QWidget* makeBackdrop(QWidget* parent, const QColor& color, const char* patternName) {
    auto* view = new QWidget(parent);  // owned by its parent
    // A plain child widget does not paint its palette's Window brush unless this is set; without
    // it the backdrop would be see-through.
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    const QImage pattern = patternName ? imageWithName(patternName) : QImage();
    if (!pattern.isNull()) {
        palette.setBrush(QPalette::Window, QBrush(pattern));
    } else {
        if (patternName) qWarning("Toolbar: background image %s is missing", patternName);
        palette.setColor(QPalette::Window, color);
    }
    view->setPalette(palette);
    return view;
}

// Converts an upward-y frame to Qt's downward y. In a parent 400 high, a frame at y 0 with height
// 31 has maxY 31 and lands at Qt y 369. The parent's height is read now, so a parent must get its
// own frame before its children get theirs.
void setFrame(QWidget* view, const Rect& frame) {
    const QWidget* parent = view->parentWidget();
    // Without a parent the subtraction below gives 0, so the view sits at the top.
    const double parentHeight = parent ? parent->height() : frame.maxY();
    view->setGeometry(QRect(int(frame.minX()), int(parentHeight - frame.maxY()), int(frame.width()),
                            int(frame.height())));
}

// Rounds the two top (or bottom) corners of a cap; the other two stay
// square.
void roundCorners(QWidget* view, double radius, bool top) {
    // Starts from a shape with all four corners rounded, then adds a full-width rectangle that
    // fills two of them in again.
    const QRect r = view->rect();
    if (r.isEmpty()) return;
    QPainterPath path;
    path.addRoundedRect(QRectF(r), radius, radius);
    // The mask also limits where the cap takes the mouse, so the cut corners do not react to the
    // pointer.
    QRegion region(path.toFillPolygon().toPolygon());
    // The rounding reaches at most half the cap's height.
    const int rounded = int(std::min(radius, r.height() / 2.0));
    // For the 36-high top cap with radius 29, rounded is 18 and the rectangle covers y 18 to 36.
    // For the 31-high bottom cap, 15.5 is cut to 15 and the rectangle covers the upper 16 rows.
    region += top ? QRect(0, rounded, r.width(), r.height() - rounded)
                  : QRect(0, 0, r.width(), r.height() - rounded);
    view->setMask(region);
}

}  // namespace

// The view exists from here on, but it has no caps or buttons until viewWillAppear.
MainToolbarViewController::MainToolbarViewController()
    : view_(std::make_unique<MainToolbarView>()),
      selectPattern_(imageWithName(kSelectPatternImage)) {
    if (selectPattern_.isNull()) qWarning("Toolbar: %s is missing", kSelectPatternImage);
    // Captures this, so the destructor clears it before the view is taken apart.
    view_->onLayout = [this] { layoutSubviews(); };
    auto& center = NotificationCenter::defaultCenter();
    // These two notifications switch the undo button of the bar that is up. A bar built later asks
    // the delegate instead, in makeButton.
    observers_.push_back(
        center.addObserver("SX_NotificationKey_HasMementosCountCompletion",
                           [this](const Notification&) { setUndoButtonEable(true); }));
    observers_.push_back(center.addObserver(
        kNoMementosNotification, [this](const Notification&) { setUndoButtonEable(false); }));
    registerQ9Observers();
}

// The order matters. The flag goes false first, so queued calls do nothing; then each source of
// callbacks (observers, timer, view hooks, menus) is cut off; the widgets go last, while view_
// still exists as their parent.
MainToolbarViewController::~MainToolbarViewController() {
    *alive_ = false;
    observers_.clear();
    mouseMenuCloseTimer_.reset();
    view_->onLayout = nullptr;
    view_->setDelegate(nullptr);
    menuWindowController_.reset();
    settingMenu_.reset();
    removeUI();
}

// ---- Life of the view ----------------------------------------------------------

void MainToolbarViewController::viewWillAppear() {
    // Must come before createUI, because updateToolBarByType places the window at this origin. The
    // origin is the lower-left corner in upward y, so a bar of another height keeps its bottom
    // edge and grows or shrinks at the top.
    lastDefaultWindowOrigin_ = windowFrame().origin;
    view_->setDelegate(this);
    view_->addEnterAndExitAction();
    createUI();
}

void MainToolbarViewController::viewWillDisappear() {
    removeUI();
}

void MainToolbarViewController::createUI() {
    // Makes a second call replace the widgets rather than stack a new set over the old one.
    removeUI();
    bottomContentView_ = makeBackdrop(view_.get(), QColor("#F4F4F4"), kBottomImage);
    centerContentView_ = makeBackdrop(view_.get(), QColor("#F4F4F4"), kMiddleImage);
    topContentView_ = makeBackdrop(view_.get(), QColor("#F4F4F4"), kTopImage);
    centerBgView_ = makeBackdrop(centerContentView_, QColor(kCenterHighlightColor), nullptr);
    // Children added to a parent that is already visible stay hidden until shown. The highlight is
    // left out because layoutSubviews decides whether it shows.
    for (QWidget* v : {bottomContentView_, centerContentView_, topContentView_}) v->show();
    // Whatever type was set before, a newly created UI starts with the main bar.
    updateToolBarWithType(ToolbarTypeMain);
}

void MainToolbarViewController::removeUI() {
    // Buttons and separators are children of the centre and would be deleted with it, so the lists
    // holding them are emptied first.
    resetToolbar();
    // The null pointers left behind are what layoutSubviews and updateToolBarByType test to see
    // that there is no bar to work on.
    for (QWidget** v : {&topContentView_, &centerContentView_, &bottomContentView_}) {
        if (!*v) continue;
        (*v)->hide();
        (*v)->deleteLater();
        *v = nullptr;
    }
    centerBgView_ = nullptr;  // went with the centre
}

// ---- Building ----------------------------------------------------------------------

void MainToolbarViewController::updateToolBarWithType(uint64_t toolbarType) {
    // Stored even when the bar cannot be built yet, so toolBarType() reports the type last asked
    // for and not necessarily one on screen.
    toolBarType_ = toolbarType;
    updateToolBarByType();
}

void MainToolbarViewController::resetToolbar() {
    // Later, not now: the press being handled may be one of these buttons.
    for (QWidget* separator : seperatorViews_) {
        separator->hide();
        separator->deleteLater();
    }
    // Deletion waits for the event loop, so each button is hidden and cut off from the controller
    // at once; otherwise it could still report a hover or click in between.
    for (MainToolbarButton* button : toolBarButtons_) {
        button->hide();
        button->setDelegate(nullptr);
        button->disconnect(this);
        button->deleteLater();
    }
    // Cleared now, since the pointers will dangle once the deferred deletes run. buttonForTag
    // returns null from here until new buttons are added.
    seperatorViews_.clear();
    toolBarButtons_.clear();
}

// Gives a finished, visible button at no particular place. The caller adds it to toolBarButtons_,
// and layoutSubviews positions it from there.
MainToolbarButton* MainToolbarViewController::makeButton(
    uint64_t tag, const std::map<uint64_t, std::string>& titles) {
    auto* button = new MainToolbarButton(tag, centerContentView_);  // owned by the centre
    button->setDelegate(this);
    button->setBgColor(QColor(kButtonHoverColor));
    button->resize(int(kButtonWidth), int(kButtonHeight));
    const auto title = titles.find(tag);
    if (title != titles.end()) button->setToolTip(QString::fromStdString(title->second));
    setButtonImageName(button, VM::imageNameForButtonTag(tag));
    if (tag == ToolbarButtonTagUndo) {
        // With no delegate to ask, undo starts disabled.
        button->setEnabled(delegate_ && delegate_->mainToolbarViewControllerCanUndo(this));
    } else if (tag == ToolbarButtonTagHidePostItNotes || tag == ToolbarButtonTagShowPostItNotes) {
        // The note count is read once, while the button is being built.
        button->setEnabled(noteButtonsEnabled());
    }
    if (restsGrey(tag)) button->setLayerBackgroundColor(QColor(kRestingGreyColor));
    // The laser pointer and the magnifier stay on until clicked again; a
    // click flips their state before the command reads it.
    button->setCheckable(tag == ToolbarButtonTagLaserPointer || tag == ToolbarButtonTagMagnifier);
    // The button itself is captured and its tag is read at click time, so a tag swapped after
    // building is the one that counts.
    connect(button, &QAbstractButton::clicked, this, [this, button] { onClickButton(button); });
    button->show();
    return button;
}

void MainToolbarViewController::setButtonImageName(MainToolbarButton* button,
                                                   const std::string& name) {
    // The base name is stored without the suffix, and an empty name is stored too.
    button->setImageName(name);
    if (name.empty()) {
        // Buttons that show the pen colour instead of a drawing.
        const auto color = SXToolController::sharedInstance().systemPenColor();
        button->setImage(
            imageWithColor(color.value_or(QColor(Qt::black)), Size{kButtonWidth, kButtonHeight}));
        button->setBorder(true);
        return;
    }
    button->setBorder(false);
    // For example "ic_menu_cloud-board" loads "ic_menu_cloud-board-Normal".
    const QImage image = imageWithName(name + kNormalSuffix);
    if (image.isNull()) qWarning("Toolbar: image %s%s is missing", name.c_str(), kNormalSuffix);
    button->setImage(image);
}

void MainToolbarViewController::updateToolBarByType() {
    // Comes before the check for the centre, so a build that is refused still leaves no old
    // buttons behind.
    resetToolbar();
    if (!centerContentView_) {
        qWarning("Toolbar: the bar of type %llu cannot be built before its view appears",
                 static_cast<unsigned long long>(toolBarType_));
        return;
    }
    // The order runs from the top of the bar to the bottom. A type without an order gives an empty
    // bar: no centre height, just the caps, 31 + 36 = 67 high.
    const auto order = VM::buttonTagsOrderWithToolbarType(toolBarType_);
    const auto titles = VM::buttonTitlesByTagsWithToolbarType(toolBarType_);
    for (uint64_t entry : order.value_or(std::vector<uint64_t>{})) {
        if (entry == ToolbarButtonTagSeparator) {
            QWidget* separator = makeBackdrop(centerContentView_, QColor(kSeparatorColor), nullptr);
            separator->show();
            seperatorViews_.push_back(separator);
            continue;
        }
        MainToolbarButton* button = makeButton(entry, titles);
        toolBarButtons_.push_back(button);
        // Selecting the button also posts kClickedToolBarButtonNotification, so listeners hear of
        // the cursor tool on a rebuild just as on a click.
        if (entry == ToolbarButtonTagCursor &&
            PreferenceController::toolState() == kCursorToolState) {
            setButtonSelected(button);
        }
    }
    // The window takes the height of the bar it holds. The size table agrees
    // for every bar but the screenshot minibar, for which it gives the
    // height of a full bar and would leave an empty window above the caps.
    QWidget* window = view_->window();
    window->setGeometry(
        toQtSpace(Rect(lastDefaultWindowOrigin_.x, lastDefaultWindowOrigin_.y, kWidth, barHeight()),
                  primaryHeight()));
    // Called directly because a window that keeps its size need not trigger a layout, and the new
    // buttons have no position yet.
    layoutSubviews();
    updatePenColorButtonImage();
    // Hover tracking belongs to each button, so a new set has none until this runs.
    addButtonTrackingEvent();
}

// The inverse of setFrame: a child at Qt y 369 with height 31 in a parent 400 high gives y 0.
// QRect::bottom() is one less than y plus height, hence the + 1 that gives a parentless view y 0
// as well.
Rect MainToolbarViewController::frameOf(const QWidget* view) {
    const QWidget* parent = view->parentWidget();
    const QRect g = view->geometry();
    const double parentHeight = parent ? parent->height() : g.bottom() + 1;
    return Rect(g.x(), parentHeight - (g.y() + g.height()), g.width(), g.height());
}

// Must agree with the steps in layoutSubviews. A separator takes its line and a gap on each side:
// 10 + 1 + 10 = 21 on the main bar, 5 + 1 + 5 = 11 elsewhere. A bar of 4 buttons and 2 separators
// gives 22 + 116 = 138. The main bar's 299 does not follow the button count, so it has to be
// changed by hand if that bar gains or loses a button.
double MainToolbarViewController::centerHeight() const {
    const uint64_t type = toolBarType_;
    // A collapsed bar shows one button and no separators whatever the lists hold, so its centre is
    // 29 high.
    const double s = type == ToolbarTypeCollapsed ? 0 : double(seperatorViews_.size());
    const double b = type == ToolbarTypeCollapsed ? 1 : double(toolBarButtons_.size());
    return type == ToolbarTypeMain ? 21 * s + 299 : 11 * s + 29 * b;
}

// The collapsed bar, for example, comes to 31 + 29 + 36 = 96.
double MainToolbarViewController::barHeight() const {
    return kBottomHeight + centerHeight() + kTopHeight;
}

void MainToolbarViewController::layoutSubviews() {
    // The view can ask for a layout before createUI or after removeUI, when there is nothing to
    // place.
    if (!centerContentView_) return;
    const uint64_t type = toolBarType_;
    const double centerHeight = this->centerHeight();

    // The caps and centre come before their contents, since setFrame flips a child's y with its
    // parent's current height.
    setFrame(bottomContentView_, Rect(0, 0, kWidth, kBottomHeight));
    setFrame(centerContentView_, Rect(0, kBottomHeight, kWidth, centerHeight));
    setFrame(topContentView_, Rect(0, kBottomHeight + centerHeight, kWidth, kTopHeight));
    // Half of the 58-wide window is 29, more than half the height of either cap, so roundCorners
    // works with the smaller limit.
    const double radius = view_->window()->width() / 2.0;
    roundCorners(topContentView_, radius, true);
    roundCorners(bottomContentView_, radius, false);

    std::vector<uint64_t> order;
    if (type == ToolbarTypeCollapsed) {
        order = {ToolbarButtonTagShowToolbar};
    } else if (type == ToolbarTypeMain) {
        order = VM::buttonTagsOrderWithMainToolbar();
    } else {
        // Falls back to the main order for a type that has none, so the loop below has a list to
        // walk.
        order =
            VM::buttonTagsOrderWithToolbarType(type).value_or(VM::buttonTagsOrderWithMainToolbar());
    }

    // (58 - 32) / 2 = 13 on each side.
    const double x = (kWidth - kButtonWidth) / 2;
    const double gap = type == ToolbarTypeMain ? 10 : 5;
    double y = 0;
    // Walking up from the bottom takes the separators from the last built,
    // so that each stands where the order put it.
    size_t separatorsLeft = seperatorViews_.size();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (*it == ToolbarButtonTagSeparator) {
            // More separators in the order than were built are skipped; without this the unsigned
            // index would wrap below zero.
            if (separatorsLeft == 0) continue;
            // On a bar other than the main one, a separator reached at y 0 is placed at y 5 and
            // the next element starts from y 11.
            y += gap;
            setFrame(seperatorViews_[--separatorsLeft], Rect(x, y, kButtonWidth, 1));
            y += 1 + gap;
            continue;
        }
        MainToolbarButton* button = buttonForTag(*it);
        // A listed tag without a button takes up no room.
        if (!button) continue;
        const EdgeInsets insets = VM::elementEdgeInsetWithButtonTag(*it, type);
        // y grows upward, so insets.top is spent below the button and insets.bottom above it.
        y += insets.top;
        setFrame(button, Rect(x, y, kButtonWidth, kButtonHeight));
        y += kButtonHeight + insets.bottom;
    }

    // In the collapsed bar this hides everything but the show-toolbar button; in the other types
    // every button is shown.
    for (MainToolbarButton* button : toolBarButtons_) {
        const bool listed = std::find(order.begin(), order.end(), button->tag()) != order.end();
        button->setVisible(type != ToolbarTypeCollapsed || listed);
    }

    MainToolbarButton* leafnib = buttonForTag(ToolbarButtonTagLeafnib);
    MainToolbarButton* screenshot = buttonForTag(ToolbarButtonTagScreenshot);
    // The highlight spans the run of buttons from screenshot up to leafnib, so it needs both of
    // them to measure from.
    const bool highlight = type == ToolbarTypeMain && leafnib && screenshot;
    centerBgView_->setVisible(highlight);
    if (highlight) {
        const Rect p = frameOf(leafnib);
        const Rect q = frameOf(screenshot);
        // Reaches 4 beyond the run at both ends. With the screenshot button's bottom at 40 and
        // leafnib's top at 125, it starts at 36 and is 93 high.
        setFrame(centerBgView_,
                 Rect(p.minX(), q.minY() - 4, p.width(), p.maxY() + 4 - (q.minY() - 4)));
        // Sent behind its siblings, or it would cover the buttons it is meant to back.
        centerBgView_->lower();
    }
}

// Gives the first match, or null when the bar has no such button. It compares current tags, so a
// board button that became the minimize button is found under its new tag.
MainToolbarButton* MainToolbarViewController::buttonForTag(uint64_t tag) const {
    for (MainToolbarButton* button : toolBarButtons_) {
        if (button->tag() == tag) return button;
    }
    return nullptr;
}

// ---- Button states -----------------------------------------------------------------

void MainToolbarViewController::resetStateAfterClickingButton(MainToolbarButton* button) {
    // Puts the other buttons back to rest and leaves the given one alone, with its checked state.
    // A null button matches none, so then all of them are reset.
    reuestCloseMenuWindow();
    for (MainToolbarButton* other : toolBarButtons_) {
        if (other == button) continue;
        other->setChecked(false);
        other->setLayerBackgroundColor(restsGrey(other->tag()) ? QColor(kRestingGreyColor)
                                                               : QColor(Qt::transparent));
    }
}

// Lights one button without dimming the rest; call resetStateAfterClickingButton first to move the
// selection. A null button posts no notification either.
void MainToolbarViewController::setButtonSelected(MainToolbarButton* button) {
    if (!button) return;
    if (selectPattern_.isNull()) {
        button->setLayerBackgroundColor(QColor(kButtonHoverColor));
    } else {
        button->setLayerBackgroundImage(selectPattern_);
    }
    // How the window and every board learn of a tool click.
    NotificationCenter::defaultCenter().post(kClickedToolBarButtonNotification, button->tag());
}

void MainToolbarViewController::setUndoButtonEable(bool enabled) {
    // Nothing is remembered when the bar has no undo button.
    if (MainToolbarButton* undo = buttonForTag(ToolbarButtonTagUndo)) undo->setEnabled(enabled);
}

void MainToolbarViewController::updatePenColorButtonImage() {
    MainToolbarButton* button = buttonForTag(ToolbarButtonTagPenColor);
    if (!button) return;
    const auto color = SXToolController::sharedInstance().systemPenColor();
    if (!color) qWarning("Toolbar: the pen colour setting names no colour; black is shown");
    button->setImage(imageWithColor(color.value_or(QColor(Qt::black)),
                                    Size{double(button->width()), double(button->height())}));
}

// Titles are looked up by current tag, and a button without one has its old tooltip cleared.
void MainToolbarViewController::updateToolTips() {
    const auto titles = VM::buttonTitlesByTagsWithToolbarType(toolBarType_);
    for (MainToolbarButton* button : toolBarButtons_) {
        const auto title = titles.find(button->tag());
        button->setToolTip(title == titles.end() ? QString()
                                                 : QString::fromStdString(title->second));
    }
}

void MainToolbarViewController::updateButtonImageAfterClosingMenuForButtonTag(uint64_t tag) {
    MainToolbarButton* button = buttonForTag(tag);
    if (!button) return;
    // Its picture is a swatch of the colour and not a named image, so it is redrawn here and skips
    // the naming, tooltip and selection steps below.
    if (button->tag() == ToolbarButtonTagPenColor) {
        updatePenColorButtonImage();
        NotificationCenter::defaultCenter().post(kChangePenColorAndPenSizeNotification);
        return;
    }
    std::string name;
    if (tag == ToolbarButtonTagBoard) {
        // Reads the stored board type, so the choice has to be stored before this runs.
        if (PreferenceController::nowUseBoardType() == kCloudBoard) {
            name = "ic_menu_cloud-board";
        } else {
            // From now on the button answers to the minimize tag, and a click on it sends that
            // command. The cloud board changes only the picture and keeps the board tag.
            button->setTag(ToolbarButtonTagMinimizeBoard);
            name = VM::imageNameForButtonTag(ToolbarButtonTagMinimizeBoard);
        }
    } else if (tag == ToolbarButtonTagCloseBoard || tag == ToolbarButtonTagMinimizeBoard) {
        // Undoes the swap: a call with either closing tag turns the button back into the board
        // button.
        button->setTag(ToolbarButtonTagBoard);
        name = VM::imageNameForButtonTag(ToolbarButtonTagBoard);
    } else {
        name = VM::imageNameForButtonTag(tag);
        if (tag == ToolbarButtonTagPenSize) {
            NotificationCenter::defaultCenter().post(kChangePenColorAndPenSizeNotification);
        }
    }
    setButtonImageName(button, name);
    // The tooltip says what the button does now, after a swap too.
    button->setToolTip(QString::fromStdString(VM::titleForTag(button->tag(), toolBarType_)));
    if (PreferenceController::toolState() == kInsertShapeToolState) {
        // Reset before select, so that exactly one button ends up lit.
        resetStateAfterClickingButton(button);
        setButtonSelected(button);
    }
}

void MainToolbarViewController::unHoverQ9ToolbarButton() {
    // Buttons absent from the current bar are skipped, so this can be called whichever bar is up.
    for (uint64_t tag : {ToolbarButtonTagBackToMouseMode, ToolbarButtonTagSendPostItNote,
                         ToolbarButtonTagClearPostItNote}) {
        if (MainToolbarButton* button = buttonForTag(tag)) button->unhoverColor();
    }
}

void MainToolbarViewController::setToolbarButtonHidden(bool hidden) {
    reuestCloseMenuWindow();
    for (QWidget* v : {topContentView_, centerContentView_, bottomContentView_}) {
        if (v) v->setVisible(!hidden);
    }
    // The window itself is not hidden, so it must stop taking the mouse while its contents are.
    view_->window()->setAttribute(Qt::WA_TransparentForMouseEvents, hidden);
    if (hidden) {
        removeButtonTrackingEvent();
    } else {
        // Goes through the full rule again, so the add-note button is tracked according to the
        // board connection at this moment.
        addButtonTrackingEvent();
    }
}

bool MainToolbarViewController::noteButtonsEnabled() const {
    // An empty function counts as no notes and is tested first, because calling it would throw.
    return noteWindowCount_ && noteWindowCount_() != 0;
}

bool MainToolbarViewController::q9Connected() {
    return SXToolController::sharedInstance().connectQ9Board() == 1;
}

// ---- Commands ------------------------------------------------------------------------

void MainToolbarViewController::onClickButtonTag(uint64_t tag) {
    // Carries just the tag, for presses that have no button behind them; onClickButton below hands
    // the handler the button as well.
    if (!commandHandler_) {
        qWarning("Toolbar: no command handler; the press of tag %llu is dropped",
                 static_cast<unsigned long long>(tag));
        return;
    }
    commandHandler_->onClickButtonTag(this, tag);
}

void MainToolbarViewController::onClickButton(MainToolbarButton* button) {
    if (!commandHandler_) {
        qWarning("Toolbar: no command handler; the press of tag %llu is dropped",
                 static_cast<unsigned long long>(button->tag()));
        return;
    }
    commandHandler_->onClickToolbarButton(this, button);
}

void MainToolbarCommandHandler::onClickToolbarButton(MainToolbarViewController* bar,
                                                     MainToolbarButton* button) {
    // Uses the tag the button has now, so a swapped board button runs the command for its new
    // state.
    onClickButtonTag(bar, button->tag());
}

// ---- Popup menus ---------------------------------------------------------------------

void MainToolbarViewController::openMenuWindowWithType(uint64_t tag) {
    // The earlier menu is closed before its controller is replaced, which also happens when the
    // same button is entered again.
    if (menuWindowController_) menuWindowController_->close();
    std::weak_ptr<bool> alive = alive_;
    menuWindowController_ =
        std::make_unique<MenuWindowController>(tag, 3, [this, alive, tag](uint64_t choice) {
            // The flag is checked before this is touched, as the menu's callback may come after
            // the controller has gone.
            if (alive.lock() && *alive.lock()) menuDidChoose(tag, choice);
        });
    // A board choice is stored by the command, once it knows the board can
    // open: a choice refused for want of note room must leave the settings
    // as they were.
    if (tag == ToolbarButtonTagBoard) menuWindowController_->setWriteToUserDefault(false);
    menuWindowController_->showWindowAtOrigin(menuWindowFrameOriginForType(tag));
}

// A menu of 4 columns is 128 wide. With the bar at x 100 to 158 on a screen ending at 1440 it fits
// on the right and opens at 149, overlapping the bar by 9. With the bar at 1380 to 1438 it would
// reach 1566, so it opens at 1380 - 128 + 8 = 1260; the pen-colour menu opens at 1244, leaving a
// gap of 8.
Point MainToolbarViewController::menuWindowFrameOriginForType(uint64_t tag) const {
    const Rect t = windowFrame();
    const Rect s = Screens::shared().deepestScreen().frame;
    const double width = 32.0 * double(VM::onRowButtonCountForMWCType(tag));
    double buttonBottom = 0;
    if (MainToolbarButton* button = buttonForTag(tag)) {
        // The button's frame is relative to the centre, so the centre's own bottom is added.
        // Without a button the menu is level with the bar's bottom.
        buttonBottom = frameOf(button).minY() + frameOf(centerContentView_).minY();
    }
    const double x = t.maxX() + width > s.maxX()
                         ? t.minX() - width + (tag == ToolbarButtonTagPenColor ? -8 : 8)
                         : t.maxX() - 9;
    return Point{x, t.minY() + buttonBottom};
}

void MainToolbarViewController::menuDidChoose(uint64_t menuTag, uint64_t choice) {
    // The board menu's button changes only once the board is sure to open,
    // which the board command decides (a full note store refuses it).
    if (menuTag != ToolbarButtonTagBoard) updateButtonImageAfterClosingMenuForButtonTag(menuTag);
    // The button has been refreshed by now, so its picture follows the choice even when no handler
    // takes the command.
    if (!commandHandler_) {
        qWarning("Toolbar: no command handler; choice %llu of menu %llu is dropped",
                 static_cast<unsigned long long>(choice), static_cast<unsigned long long>(menuTag));
        return;
    }
    commandHandler_->onChooseMenuItem(this, menuTag, choice);
}

void MainToolbarViewController::reuestCloseMenuWindow() {
    // The controller is kept after closing, so closing does not destroy the object whose callback
    // may be running. The visibility test is what tells an open menu from a closed one.
    if (menuWindowController_ && menuWindowController_->window()->isVisible()) {
        menuWindowController_->close();
    }
}

void MainToolbarViewController::checkCloseMenuWindow() {
    // Leaves the decision to the menu, unlike reuestCloseMenuWindow, which closes a visible menu
    // outright.
    if (menuWindowController_ && menuWindowController_->canCloseWindow()) reuestCloseMenuWindow();
}

bool MainToolbarViewController::menuCloseIsPending() const {
    // False after the timer has fired, because it is single-shot, and after the pointer's return
    // has deleted it.
    return mouseMenuCloseTimer_ && mouseMenuCloseTimer_->isActive();
}

void MainToolbarViewController::showSettingMenu() {
    MainToolbarButton* button = buttonForTag(ToolbarButtonTagSettings);
    if (!button) {
        qWarning("Toolbar: no settings button on this bar; the settings menu is not shown");
        return;
    }
    // popup() returns while the menu is still open, so a member has to own it. Assigning a new
    // menu deletes the last one with its actions and their connections.
    settingMenu_ = std::make_unique<QMenu>();
    const std::pair<const char*, SettingMenuItemTag> items[] = {
        {"MLS_Settings", SettingMenuItemTagSettings},
        {"MLS_FAQ", SettingMenuItemTagFAQ},
        {"MLS_ProblemReport", SettingMenuItemTagProblemReport},
    };
    for (const auto& [key, item] : items) {
        QAction* action = settingMenu_->addAction(QString::fromStdString(localized(key)));
        action->setData(QVariant::fromValue<qulonglong>(item));
        // item is copied by an explicit capture because C++17 does not let a lambda capture a
        // structured binding directly.
        connect(action, &QAction::triggered, this, [this, item = item] {
            if (!commandHandler_) {
                qWarning("Toolbar: no command handler; settings item %llu is dropped",
                         static_cast<unsigned long long>(item));
                return;
            }
            commandHandler_->onClickSettingMenuItem(this, item);
        });
    }
    // Below the button's top-left corner, as the menu hangs from it.
    settingMenu_->popup(button->mapToGlobal(QPoint(0, 0)));
}

// ---- Hover -----------------------------------------------------------------------------

void MainToolbarViewController::addButtonTrackingEvent() {
    // Read when tracking is set up, so a later change of connection takes effect at the next call.
    // An add-note button that is skipped reports no hover at all.
    const bool skipAddNote = !q9Connected() || toolBarType_ == ToolbarTypeScreenAnnotation;
    for (MainToolbarButton* button : toolBarButtons_) {
        if (button->tag() == ToolbarButtonTagAddPostItNote && skipAddNote) continue;
        button->addEnterAndExitAction();
    }
}

void MainToolbarViewController::removeButtonTrackingEvent() {
    for (MainToolbarButton* button : toolBarButtons_) button->removeEnterAndExitAction();
}

void MainToolbarViewController::toolbarButtonEnter(SXToolBarButton* sender) {
    auto* button = qobject_cast<MainToolbarButton*>(sender);
    // The cast gives null for a sender that is not a MainToolbarButton, and such a hover is
    // ignored.
    if (!button) return;
    const uint64_t tag = button->tag();
    if (!opensMenuOnHover(tag)) {
        checkCloseMenuWindow();
        return;
    }
    // Returns without closing, so a menu opened from another button stays as it is.
    if (tag == ToolbarButtonTagAddPostItNote && !q9Connected()) return;
    openMenuWindowWithType(tag);
}

// Leaving a button closes nothing, which lets the pointer travel from the button to its menu.
// Closing comes from entering another button or leaving the bar.
void MainToolbarViewController::toolbarButtonExit(SXToolBarButton*) {}

void MainToolbarViewController::toolbarViewDidMouseEnter() {
    // Deleting the timer cancels a close that leaving the bar had started.
    mouseMenuCloseTimer_.reset();
    if (centerContentView_ && centerContentView_->isVisible()) {
        std::weak_ptr<bool> alive = alive_;
        runLater([this, alive] {
            if (alive.lock() && *alive.lock()) view_->setCursor(Qt::PointingHandCursor);
        });
    }
}

void MainToolbarViewController::toolbarViewDidMouseExit() {
    // Replaces any timer still running, so the delay counts from the latest exit.
    mouseMenuCloseTimer_ = std::make_unique<QTimer>();
    mouseMenuCloseTimer_->setSingleShot(true);
    std::weak_ptr<bool> alive = alive_;
    // The check is queued rather than made inside the timer's own signal, and the menu may still
    // refuse to close at that point.
    connect(mouseMenuCloseTimer_.get(), &QTimer::timeout, this, [this, alive] {
        runLater([this, alive] {
            if (alive.lock() && *alive.lock()) checkCloseMenuWindow();
        });
    });
    mouseMenuCloseTimer_->start(kMenuCloseDelayMs);
}

Rect MainToolbarViewController::windowFrame() const {
    // Reads the live window, so it follows a moved bar, while lastDefaultWindowOrigin_ holds the
    // origin that rebuilds return to.
    return toScreenSpace(view_->window()->geometry(), primaryHeight());
}

}  // namespace sx
