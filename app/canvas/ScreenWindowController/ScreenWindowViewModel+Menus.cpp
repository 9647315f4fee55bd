// The board's own menus and controls: the context menu, the object menu and
// its re-ordering, note ink's colour menu, width slider and conversion to
// handwriting, and the tooltip over an object's buttons.
//
// The menus pop up without a loop of their own: the board keeps turning
// while one is open, and a choice arrives later as an action. A menu that
// is replaced or dismissed goes on a later turn, after its action ran.

#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <cmath>

#include "app/canvas/ScreenWindowController/ScreenWindowViewModel.h"
#include "app/canvas/Undo/DrawCommand.h"
#include "app/canvas/Undo/DrawCommandController.h"
#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/MainToolbarViewModel/HotkeyDisplayText.h"
#include "app/shell/MenuWindowController/MenuWindowView.h"
#include "platform/MainLoop.h"
#include "platform/Screens.h"
#include "platform/layers/LayerHostWidget.h"

namespace sx {

namespace {

constexpr uint64_t kPenColorMenuType = 19;
constexpr uint64_t kPenColorMenuButtonsPerRow = 8;
// The slider works in tenths of a point: QSlider counts in integers.
constexpr int kSliderSteps = 10;

// The width slider tells the board its value only when the pointer lets go
// of it, so that a width is applied once and not at every step of a drag.
class PenSizeSlider : public QSlider {
public:
    using QSlider::QSlider;
    // Receives the width in points, not in slider steps, and may be left empty: the release
    // handler tests it before calling.
    std::function<void(double)> onRelease;

protected:
    // The base class handles the release first, so the value read afterwards is the settled one.
    // Other buttons, and changes by key or wheel, do not reach onRelease.
    void mouseReleaseEvent(QMouseEvent* event) override {
        QSlider::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && onRelease) {
            // The cast comes before the division, since both operands are integers otherwise: step
            // 25 gives 2.5, where integer division would give 2.
            onRelease(double(value()) / kSliderSteps);
        }
    }
};

QIcon solidIcon(const QColor& color, int width, int height) {
    QPixmap pixmap(width, height);
    // A new QPixmap has undefined pixels until it is filled, so the fill is needed even when the
    // colour is transparent.
    pixmap.fill(color);
    return QIcon(pixmap);
}

// Menu texts take "&" as a mnemonic mark; a title shows it as it is.
QString menuText(const std::string& title, const std::string& keyText) {
    // Doubling the mark makes "Cut & Paste" reach Qt as "Cut && Paste", which is drawn with a
    // single "&".
    QString text = QString::fromStdString(title).replace('&', "&&");
    // QMenu draws what follows a tab in its shortcut column. This is display only: no key is bound
    // to the action here.
    if (!keyText.empty()) text += '\t' + QString::fromStdString(keyText);
    return text;
}

// A row without a named image gets a clear one of the same size, so that
// every title starts in the same column.
QIcon rowIcon(const BoardMenuRow& row) {
    // A swatch wins over an image name when a row has both. An image that cannot be loaded is
    // logged and falls through to the clear icon, so the row itself is still shown.
    if (row.swatch) return solidIcon(*row.swatch, 30, 30);
    if (!row.imageName.empty()) {
        const QImage image = imageWithName(row.imageName);
        if (!image.isNull()) return QIcon(QPixmap::fromImage(image));
        qWarning("Board menu: no image named %s; the row shows none", row.imageName.c_str());
    }
    return solidIcon(Qt::transparent, 28, 24);
}

// Declared ahead of its body because the two recurse into each other: addRow calls addRows for a
// submenu, and addRows calls addRow for each row.
template <class Row, class Choose>
void addRows(QMenu& menu, const std::vector<Row>& rows, const Choose& choose);

void addRow(QMenu& menu, const BoardMenuRow& row,
            const std::function<void(const BoardMenuChoice&)>& choose) {
    // A separator ends here; its other fields are not read.
    if (row.separator) {
        menu.addSeparator();
        return;
    }
    QAction* action = menu.addAction(rowIcon(row), menuText(row.title, row.keyText));
    // The submenu is looked at first, so a row with both a submenu and a choice only opens the
    // submenu, and its choice is never connected.
    if (!row.submenu.empty()) {
        auto* submenu = new QMenu(&menu);  // owned by its menu
        addRows(*submenu, row.submenu, choose);
        action->setMenu(submenu);
    } else if (row.choice) {
        // Copied into the lambda because the rows are a local of the function that opens the menu,
        // and that function has returned by the time the user chooses. The menu is the
        // connection's context, so the connection ends with it.
        const BoardMenuChoice choice = *row.choice;
        QObject::connect(action, &QAction::triggered, &menu, [choose, choice] { choose(choice); });
    }
    // A row that leads nowhere, with neither a choice nor a submenu, is greyed out even if it is
    // marked enabled.
    action->setEnabled(row.enabled && (row.choice || !row.submenu.empty()));
}

void addRow(QMenu& menu, const ObjectMenuRow& row,
            const std::function<void(ObjectMenuAction)>& choose) {
    // Object rows have no shortcut and no icon. Unlike a board row, one without an action or
    // submenu is not greyed out for that: only its enabled flag counts.
    QAction* action = menu.addAction(menuText(row.title, {}));
    if (!row.submenu.empty()) {
        auto* submenu = new QMenu(&menu);  // owned by its menu
        addRows(*submenu, row.submenu, choose);
        action->setMenu(submenu);
    } else if (row.action) {
        const ObjectMenuAction chosen = *row.action;
        QObject::connect(action, &QAction::triggered, &menu, [choose, chosen] { choose(chosen); });
    }
    action->setEnabled(row.enabled);
}

// Both addRow overloads stand above this body so that ordinary lookup finds them; the row type
// picks between them.
template <class Row, class Choose>
void addRows(QMenu& menu, const std::vector<Row>& rows, const Choose& choose) {
    for (const Row& row : rows) addRow(menu, row, choose);
}

// A point of the content view (y up) on the screen, in screen space.
std::optional<Point> screenPointOfViewPoint(QWidget* view, Point point) {
    if (!view) return std::nullopt;
    // Widgets count y downwards, so the point is flipped within the view first: in a view 600
    // high, y 100 becomes 500 from the top.
    const QPointF global = view->mapToGlobal(QPointF(point.x, view->height() - point.y));
    // Qt's global y counts down from the top of the primary screen, so the primary height is the
    // one to convert with, whichever screen the board is on.
    const double primaryHeight = Screens::shared().mainScreen().frame.height();
    return toScreenSpace(global, primaryHeight);
}

}  // namespace

// ---------------------------------------------------------------- menus

BoardMenuContext ScreenWindowViewModel::boardMenuContext() const {
    // A snapshot taken when the menu opens. The rows built from it do not follow later changes,
    // such as a recording that is paused while the menu is up. With no stored recent colours the
    // list is empty.
    BoardMenuContext context;
    context.nowUseBoardType = PreferenceController::nowUseBoardType();
    context.canUndo = canUndo();
    const CanvasShellDelegate& shell = canvasShellDelegate();
    context.recordSettingsWindowOpen = shell.videoRecordSettingWindowIsOpen();
    context.videoRecording = shell.isVideoRecording();
    context.videoRecordingPaused = shell.isPauseVideoRecording();
    context.recentColors = PreferenceController::recentColors().value_or(std::vector<uint64_t>{});
    return context;
}

void ScreenWindowViewModel::showMouseRightMenuAtPoint(Point point) {
    QWidget* view = superContentView_.data();
    if (!view) {
        qWarning("Board: the context menu was not shown: the board has no view");
        return;
    }
    const auto rows = boardContextMenuRows(boardMenuContext(), valueStringForHotkeyDefine);
    auto menu = std::make_unique<QMenu>(view);
    // The menu is a child of the view, not of this object, so it can still be open when this
    // object is gone. The callback tests the weak pointer before it touches `this`.
    std::weak_ptr<bool> alive = alive_;
    addRows(
        *menu, rows,
        std::function<void(const BoardMenuChoice&)>([this, alive](const BoardMenuChoice& choice) {
            if (!alive.expired()) onClickRightMouseMenu(choice);
        }));
    // The old menu is closed before the pointer to it is overwritten. Closing emits aboutToHide,
    // which schedules its deletion.
    if (openMenu_) openMenu_->close();
    openMenu_ = menu.get();
    // Qt hides a menu before it emits triggered for the chosen action. Deleting it directly on
    // hide would lose the choice; deleteLater waits until control is back in the event loop.
    QObject::connect(menu.get(), &QMenu::aboutToHide, menu.get(), &QObject::deleteLater);
    // From here the parent view and deleteLater own the menu, so the unique_ptr lets go. popup
    // takes Qt's global coordinates, hence only the flip within the view and no conversion to
    // screen space.
    menu.release()->popup(
        view->mapToGlobal(QPoint(qRound(point.x), qRound(view->height() - point.y))));
}

void ScreenWindowViewModel::onClickRightMouseMenu(const BoardMenuChoice& choice) {
    if (!rightMouseMenuItem_) {
        qWarning("Board: a context-menu choice reached no one; the board has no completion");
        return;
    }
    rightMouseMenuItem_(choice);
}

void ScreenWindowViewModel::showMoreMenuForDrawObjectType(DrawingObjectType type, Point point) {
    QWidget* view = superContentView_.data();
    if (!view) {
        qWarning("Board: the object menu was not shown: the board has no view");
        return;
    }
    // Whether a re-order row is enabled is settled while the menu is being built. onClickMoreMenu
    // works the target out again, because the selection can change while the menu is open.
    const auto rows =
        objectMenuRows(type, [this](ObjectMenuAction a) { return reorderSubItemEnable(a); });
    auto menu = std::make_unique<QMenu>(view);
    std::weak_ptr<bool> alive = alive_;
    addRows(*menu, rows, std::function<void(ObjectMenuAction)>([this, alive](ObjectMenuAction a) {
        if (!alive.expired()) onClickMoreMenu(a);
    }));
    if (openMenu_) openMenu_->close();
    openMenu_ = menu.get();
    QObject::connect(menu.get(), &QMenu::aboutToHide, menu.get(), &QObject::deleteLater);
    menu.release()->popup(
        view->mapToGlobal(QPoint(qRound(point.x), qRound(view->height() - point.y))));
}

// Gives one band per layer in the order of commonShapeLayers, so that an index into the result is
// also an index into that list. A layer that is neither kind of ink counts as Other.
std::vector<LayerBand> ScreenWindowViewModel::layerBands() const {
    std::vector<LayerBand> bands;
    bands.reserve(commonShapeLayers.size());
    for (const LayerPtr& layer : commonShapeLayers) {
        if (std::dynamic_pointer_cast<SXHandwritingShaperLayer>(layer)) {
            bands.push_back(LayerBand::Ink);
        } else if (std::dynamic_pointer_cast<SXImageInkShapeLayer>(layer)) {
            bands.push_back(LayerBand::NoteInk);
        } else {
            bands.push_back(LayerBand::Other);
        }
    }
    return bands;
}

uint64_t ScreenWindowViewModel::candidateIndexForAction(ObjectMenuAction action) const {
    // Without a focused object there is no index to start from. The test also keeps the unsigned
    // cast below from being applied when nothing is selected.
    if (!focusedShapeLayer()) return kNotFoundIndex;
    return sx::candidateIndexForAction(action, layerBands(), uint64_t(selectedShapeLayerIndex));
}

bool ScreenWindowViewModel::reorderSubItemEnable(ObjectMenuAction action) const {
    const LayerPtr focused = focusedShapeLayer();
    if (!focused || !focused->drawingModel()) return false;
    // A move that ends where the object already is counts as unavailable: with the object at 3 and
    // a target of 3, the row is disabled.
    return candidateIndexForAction(action) != focused->drawingModel()->curLayerIndex;
}

void ScreenWindowViewModel::onClickMoreMenu(ObjectMenuAction action) {
    if (action == ObjectMenuAction::Delete) {
        // The slider and colour menu act on the focused object, so they go before that object is
        // deleted.
        hidePensizeSliderAndPenColorMenu();
        deleteSelectedObject();
        return;
    }
    const LayerPtr focused = focusedShapeLayer();
    if (!focused || !focused->drawingModel()) {
        qInfo("Board: a re-order was chosen with no object selected; nothing moves");
        return;
    }
    const auto model = focused->drawingModel();
    const uint64_t target = candidateIndexForAction(action);
    if (target == model->curLayerIndex) {
        qInfo("Board: a re-order that would not move the object was ignored");
        return;
    }
    // The old index is saved before it is overwritten: a move from 1 to 3 leaves last 1 and
    // current 3. Both are set before the command is made from the layer and run.
    model->lastLayerIndex = model->curLayerIndex;
    model->curLayerIndex = target;
    std::weak_ptr<bool> alive = alive_;
    DrawCommandController::sharedCommadController().saveAndRunCommand(
        ReOrderCommand::commadForCommonShapeLayer(focused, [this, alive, focused, model] {
            if (alive.expired()) return;
            requestRecordMementoState(MementoState::ReOrdered, model);
            updateDataAfterlayerReOrder(focused);
        }));
}

// Brings the page list into line with the content layer after a re-order. The place is read from
// the content layer, not from the requested index, so the list follows what is really on the
// board.
void ScreenWindowViewModel::updateDataAfterlayerReOrder(const LayerPtr& layer) {
    if (!layer) return;
    const auto content = contentLayer();
    const auto at = content ? content->indexOfSublayer(*layer) : std::nullopt;
    const auto it = std::find(commonShapeLayers.begin(), commonShapeLayers.end(), layer);
    if (at && it != commonShapeLayers.end()) {
        commonShapeLayers.erase(it);
        // The index is limited to the length after the erase. Moving A to the top of [A, B, C]
        // gives 2; the list is then [B, C], so 2 is its end and the insert yields [B, C, A].
        const size_t a = std::min(*at, commonShapeLayers.size());
        commonShapeLayers.insert(commonShapeLayers.begin() + std::ptrdiff_t(a), layer);
        // The model and the selection take the place actually used, which replaces the index asked
        // for in onClickMoreMenu.
        if (layer->drawingModel()) layer->drawingModel()->curLayerIndex = a;
        selectedShapeLayerIndex = int64_t(a);
    } else {
        qWarning("Board: a re-ordered object is not on the board; the page list stays");
    }
    renumberLayers();
}

// ---------------------------------------------------------------- note ink

void ScreenWindowViewModel::onNoteInkButtonForFocusState() {
    switch (focusObjectState) {
        case FocusObjectState::PenColor:
            showPenColorMenu();
            break;
        case FocusObjectState::PenSize:
            // The size button is a toggle: a second press puts the slider away.
            if (penSizeSlider_) {
                hidePensizeSliderAndPenColorMenu();
            } else {
                showPensizeSliderView();
            }
            break;
        case FocusObjectState::ToHandwriting: {
            // The question is modal: asked after the press is done, so that
            // the board sees the release that ends it.
            std::weak_ptr<bool> alive = alive_;
            runLater([this, alive] {
                if (!alive.expired()) onClickToHandwritingButton();
            });
            break;
        }
        default:
            break;
    }
}

void ScreenWindowViewModel::showPenColorMenu() {
    // A menu that is already on screen is left as it is. One that was closed is replaced below by
    // a new controller.
    if (colorMenu_ && colorMenu_->window() && colorMenu_->window()->isVisible()) return;
    auto noteInk = std::dynamic_pointer_cast<SXImageInkShapeLayer>(focusedShapeLayer());
    if (!noteInk || !noteInk->penColorButtonLayer()) return;
    std::weak_ptr<bool> alive = alive_;
    colorMenu_ = std::make_unique<MenuWindowController>(
        kPenColorMenuType, kPenColorMenuButtonsPerRow, [this, alive](uint64_t penColor) {
            if (!alive.expired()) onChoosePenColorForNoteInk(penColor);
        });
    // The note's own colour: the toolbar's pen keeps its colour.
    colorMenu_->setWriteToUserDefault(false);

    const Point button = noteInk->pointToContentLayer(noteInk->penColorButtonLayer()->position());
    const auto p = screenPointOfViewPoint(superContentView_.data(), button);
    if (!p) return;
    const double h = colorMenu_->contentView() ? colorMenu_->contentView()->height() : 0;
    // Screen space has y up. With the button at y 300, a menu 200 high and a screen bottom of 0,
    // the origin is 100 and the menu spans 100 to 300. With a bottom of 150 it would not fit, so
    // the origin stays at 300 and the menu extends upward.
    const double screenBottom = Screens::shared().deepestScreen().visibleFrame.minY();
    // Below the button's centre, or upward from it where below is off screen.
    const Point origin = p->y - h < screenBottom ? *p : Point{p->x, p->y - h};
    colorMenu_->showWindowAtOrigin(origin);
}

void ScreenWindowViewModel::onChoosePenColorForNoteInk(uint64_t penColor) {
    // The note ink is looked up again at the moment of choice, so the colour goes to the one
    // focused now, not to the one the menu was opened for.
    auto noteInk = std::dynamic_pointer_cast<SXImageInkShapeLayer>(focusedShapeLayer());
    if (noteInk && noteInk->drawingModel()) {
        const auto model = noteInk->drawingModel();
        // Both old values are saved although only the colour changes, so that together they
        // describe the pen just before this change and not a mix with an earlier one.
        model->lastPenSize = model->penSize;
        model->lastPenColor = model->penColor;
        model->penColor = penColor;
        // The strokes carry the pen too, so they are rebuilt with the new pair before the redraw
        // is asked for. The state is requested from the redraw's completion, not before it.
        model->strokeModels = strokesWithPen(model->strokeModels, model->penColor, model->penSize);
        noteInk->updatePenColorImage();
        noteInk->updatePenSizeImage();
        std::weak_ptr<bool> alive = alive_;
        redrawImageInk(noteInk, [this, alive, model] {
            if (!alive.expired())
                requestRecordMementoState(MementoState::NoteInkColorOrWidth, model);
        });
    } else {
        qInfo("Board: a note-ink colour was chosen with no note ink selected; nothing changes");
    }
    if (colorMenu_) colorMenu_->close();
}

void ScreenWindowViewModel::showPensizeSliderView() {
    auto noteInk = std::dynamic_pointer_cast<SXImageInkShapeLayer>(focusedShapeLayer());
    QWidget* view = superContentView_.data();
    const auto content = contentLayer();
    if (!noteInk || !noteInk->penSizeButtonLayer() || !noteInk->drawingModel() || !view ||
        !content) {
        return;
    }
    if (penSizeSlider_) penSizeSlider_->deleteLater();
    const Rect r = noteInk->convertRectTo(noteInk->penSizeButtonLayer()->frame(), content.get());
    // Left of the button, centred on it (content coordinates, y up).
    const Rect frame(r.minX() - 160, r.midY() - 20, 150, 40);

    auto* slider = new PenSizeSlider(Qt::Horizontal, view);  // owned by the board view
    // The range comes before the value because QSlider clamps a value to its current range, which
    // by default ends at 99.
    slider->setRange(int(kPenSizeSliderMinimum * kSliderSteps),
                     int(kPenSizeSliderMaximum * kSliderSteps));
    // Rounded, not truncated: a product a hair under 23 would otherwise become 22 and show a width
    // the note does not have.
    slider->setValue(int(std::lround(noteInk->drawingModel()->penSize * kSliderSteps)));
    // A style sheet replaces the whole look or none of it: the fill alone
    // would be ignored.
    slider->setStyleSheet(
        "QSlider::groove:horizontal { height: 6px; background: #C8C8C8; border-radius: 3px; }"
        "QSlider::sub-page:horizontal { background: #DCEFEB; border: 1px solid #6DD2BA;"
        " border-radius: 3px; }"
        "QSlider::handle:horizontal { width: 14px; margin: -5px 0; border-radius: 7px;"
        " background: white; border: 1px solid #6DD2BA; }");
    // The top edge of the flipped frame is its maxY: in a view 800 high, a maxY of 320 places the
    // slider 480 from the top.
    slider->setGeometry(qRound(frame.minX()), qRound(view->height() - frame.maxY()),
                        qRound(frame.width()), qRound(frame.height()));
    std::weak_ptr<bool> alive = alive_;
    slider->onRelease = [this, alive](double value) {
        if (!alive.expired()) onChangePenSizeSliderValue(value);
    };
    slider->show();
    penSizeSlider_ = slider;
}

void ScreenWindowViewModel::hidePensizeSliderAndPenColorMenu() {
    if (penSizeSlider_) {
        // Hidden at once because deleteLater leaves the widget visible until a later turn. The
        // cleared pointer makes the next press of the size button open a new slider.
        penSizeSlider_->hide();
        penSizeSlider_->deleteLater();
        penSizeSlider_ = nullptr;
    }
    if (colorMenu_) colorMenu_->close();
}

void ScreenWindowViewModel::onChangePenSizeSliderValue(double value) {
    auto noteInk = std::dynamic_pointer_cast<SXImageInkShapeLayer>(focusedShapeLayer());
    if (!noteInk || !noteInk->drawingModel()) return;
    const auto model = noteInk->drawingModel();
    const double width = noteInkPenSizeForSliderValue(value);
    // Letting go at the present width does nothing: no redraw, no recorded state, and the saved
    // last values stay as they were.
    if (width == model->penSize) return;
    model->lastPenColor = model->penColor;
    model->lastPenSize = model->penSize;
    model->penSize = width;
    model->strokeModels = strokesWithPen(model->strokeModels, model->penColor, model->penSize);
    noteInk->updatePenSizeImage();
    std::weak_ptr<bool> alive = alive_;
    redrawImageInk(noteInk, [this, alive, model] {
        if (!alive.expired()) requestRecordMementoState(MementoState::NoteInkColorOrWidth, model);
    });
}

void ScreenWindowViewModel::onClickToHandwritingButton() {
    auto noteInk = std::dynamic_pointer_cast<SXImageInkShapeLayer>(focusedShapeLayer());
    if (!noteInk) return;
    // With the question switched off in the preferences, the conversion starts straight away.
    if (PreferenceController::queryImageinkToHandwriting()) {
        std::weak_ptr<bool> alive = alive_;
        const bool ok = AlertController::showConfirmCheckBoxAlert(
            localized("MLS_Done"), localized("MLS_Cancel"),
            localized("MLS_DoUWantToTransformItToHandwriting"), [this, alive](bool checked) {
                if (!alive.expired()) onClickCheckBoxAnymoreButton(checked);
            });
        // The alert is modal and events run while it is up, so this object may be gone when it
        // returns. No member may be used before this test.
        if (alive.expired()) return;
        if (!ok) {
            // Not converting is no answer for later: ask again next time.
            if (!PreferenceController::setQueryImageinkToHandwriting(true)) {
                qWarning("Board: the to-handwriting question setting could not be stored");
            }
            return;
        }
    }
    convertImageInkToHandwriting(noteInk);
}

void ScreenWindowViewModel::onClickCheckBoxAnymoreButton(bool checked) {
    // The setting says whether to ask, the box whether to stop asking, hence the negation: ticked
    // stores false.
    if (!PreferenceController::setQueryImageinkToHandwriting(!checked)) {
        qWarning("Board: the to-handwriting question setting could not be stored");
    }
}

// Both act on the focused note ink, which the layer given is.
void ScreenWindowViewModel::convertImageInkToHandwriting(
    const std::shared_ptr<SXImageInkShapeLayer>& layer) {
    // The focus can have moved while the question was open; converting then would act on a
    // different object, so nothing is done.
    if (!layer || layer != focusedShapeLayer()) return;
    checkIfToHandwritingForSuperviewBounds(noteInkSuperviewBounds(),
                                           StrokeEdgeInsets::all(kNoteInkInset));
}

void ScreenWindowViewModel::redrawImageInk(const std::shared_ptr<SXImageInkShapeLayer>& layer,
                                           Completion completion) {
    // The completion runs even when nothing is redrawn, so callers that record a state in it still
    // get their call. In that case it runs before this function returns.
    if (!layer || layer != focusedShapeLayer()) {
        if (completion) completion();
        return;
    }
    redrawPageInkImageInSuperviewBounds(
        noteInkSuperviewBounds(), StrokeEdgeInsets::all(kNoteInkInset), std::move(completion));
}

// ---------------------------------------------------------------- tooltip

void ScreenWindowViewModel::showTooltipWithText(const std::string& text, Point point) {
    // At most one tooltip is kept: the previous one is hidden and scheduled for deletion, and its
    // pointer is cleared even if no new label can be made.
    hideTooltip();
    tooltipLabel_ = nullptr;
    QWidget* view = superContentView_.data();
    if (!view) return;
    auto* label = new QLabel(QString::fromStdString(text), view);  // owned by the board view
    label->setAutoFillBackground(true);
    label->setFrameShape(QFrame::Box);
    // The height is used for the position below, so the label must take the size of its text
    // first.
    label->adjustSize();
    // Origin at (x, y − 2 × height) with y up: just below the pointer.
    const double h = label->height();
    const double minY = point.y - 2 * h;
    // Example: pointer y 100 and label height 20 give minY 60 and a top edge at 80. In a view 500
    // high that is 420 from the top, 20 below the pointer.
    label->move(qRound(point.x), qRound(view->height() - (minY + h)));
    label->show();
    // Raised above its sibling widgets in the view, which could otherwise cover it.
    label->raise();
    tooltipLabel_ = label;
}

void ScreenWindowViewModel::hideTooltip() {
    if (!tooltipLabel_) return;
    tooltipLabel_->hide();
    tooltipLabel_->deleteLater();
}

// ---------------------------------------------------------------- all of them

bool ScreenWindowViewModel::closePopups() {
    const auto shown = [](const QWidget* widget) { return widget && widget->isVisible(); };
    // Visibility is sampled before anything is closed, since closing hides the very widgets being
    // asked about.
    const bool open = shown(openMenu_) || shown(penSizeSlider_) || shown(tooltipLabel_) ||
                      (colorMenu_ && shown(colorMenu_->window()));
    if (openMenu_) openMenu_->close();
    hidePensizeSliderAndPenColorMenu();
    hideTooltip();
    // Escape while typing ends the typing, as it does in any text field.
    const bool typing = endTextEditing();
    return open || typing;
}

}  // namespace sx
