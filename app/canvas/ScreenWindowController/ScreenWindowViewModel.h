#pragma once
// The canvas controller behind one board. It owns the object layers of the
// page on show (commonShapeLayers, whose order is the z-order, 0 lowest), the
// drawing models of every page, the board's undo stack and its controls, and
// turns the pointer into objects according to the tool in force.
//
// Points are in the content view's root layer (y up). The tool, eraser kind,
// shape, width and colour are read from the preferences when an event needs
// them, so a change made on the toolbar takes effect at the next event.
//
// Pages: only the page on show has layers; every page is also a list of
// drawing models, the list of the page on show being the copy taken when it
// was last left. Pages carry a stable identity besides their index, which is
// what undo steps refer to, so inserting or deleting a page never sends an
// undo to the wrong page.
//
// Undo: every finished gesture that changed its object leaves one step on
// the undo stack at pen or mouse up. Changes made of several records (a
// clear, a page deletion, a whole-stroke eraser gesture) are one step, and
// one undo takes all of it back, one record per turn of the main loop.
//
// The class is split over a few files by concern: this header and
// ScreenWindowViewModel.cpp (set-up, notifications, completions), +Input
// (mouse dispatch, ink, shapes, recording), +Selection (hit tests, moving,
// resizing, rotating, deleting, hover), +Pages (pages, clearing, undo, board
// image), +BoardNote (every page as the objects of a note, and back),
// +Menus (context and object menus, note-ink controls, tooltips), +Text
// (text rectangles and their editor), +Pictures (dropped notes as pictures
// and note ink, note ink rendered and turned into handwriting).
// Main thread only.

#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSlider>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/canvas/BoardPagesSource.h"
#include "app/canvas/Layers/SXCommonShapeLayer.h"
#include "app/canvas/Layers/SXHandwritingShaperLayer.h"
#include "app/canvas/Layers/SXImageInkShapeLayer.h"
#include "app/canvas/SXToolController+BoardUnits.h"
#include "app/canvas/ScreenWindowController/BoardMenuCommand.h"
#include "app/canvas/ScreenWindowController/BoardMenus.h"
#include "app/canvas/ScreenWindowDrawingModel.h"
#include "app/canvas/StrokeDrawingService.h"
#include "app/canvas/TextEditRectangleTextView/TextEditRectangleTextView.h"
#include "app/canvas/Undo/MementoController.h"
#include "app/canvas/VXCustomDragModel.h"
#include "app/shell/MenuWindowController/MenuWindowController.h"
#include "platform/Geometry.h"
#include "platform/ModifierWatcher.h"
#include "platform/NotificationCenter.h"
#include "platform/layers/Layer.h"

namespace sx {

// What a cursor-tool press acts on.
enum class FocusObjectState : uint64_t {
    None = 0,
    Move = 1,
    Edge = 2,
    Resize = 3,
    Rotate = 4,
    MoreMenu = 5,
    ToHandwriting = 6,
    PenColor = 7,
    PenSize = 8,
};

// Tool states as the preferences store them.
namespace tool {
inline constexpr uint64_t kInsertShape = 1;
inline constexpr uint64_t kCursor = 2;
inline constexpr uint64_t kPen = 3;
inline constexpr uint64_t kText = 4;
inline constexpr uint64_t kEraser = 5;
inline constexpr uint64_t kMagnifier = 6;
inline constexpr uint64_t kLaserPointer = 7;
}  // namespace tool

// Eraser kinds as the preferences store them.
namespace eraser {
inline constexpr uint64_t kSmall = 0;   // clears along the pen, 2 wider than the pen
inline constexpr uint64_t kMedium = 1;  // clears along the pen, kMediumWidth wide
inline constexpr uint64_t kStroke = 2;  // takes whole strokes away
inline constexpr double kMediumWidth = 24;
}  // namespace eraser

// What the board asks of the program above the canvas. Every answer has a
// default, so a board works on its own (tests, the note ink editor).
class CanvasShellDelegate {
public:
    virtual ~CanvasShellDelegate() = default;
    virtual bool isVideoRecording() const { return false; }
    virtual bool isPauseVideoRecording() const { return false; }
    virtual bool videoRecordSettingWindowIsOpen() const { return false; }
};
// The delegate every board asks; a do-nothing one until the program sets its
// own (not owned; null restores the default).
CanvasShellDelegate& canvasShellDelegate();
void setCanvasShellDelegate(CanvasShellDelegate* delegate);

class ScreenWindowViewModel : public BoardPagesSource {
public:
    using LayerPtr = std::shared_ptr<SXCommonShapeLayer>;
    using Completion = std::function<void()>;

    // A board canvas over `superView`, whose root layer is the content layer
    // (a LayerHostWidget). Draws its own background.
    static std::unique_ptr<ScreenWindowViewModel> screenWindowViewModelWithSuperView(
        QWidget* superView, StrokeDrawingService& service = StrokeDrawingService::sharedService());
    ScreenWindowViewModel(QWidget* superView, StrokeDrawingService& service);
    ~ScreenWindowViewModel() override;
    ScreenWindowViewModel(const ScreenWindowViewModel&) = delete;
    ScreenWindowViewModel& operator=(const ScreenWindowViewModel&) = delete;

    // ---- Fields ------------------------------------------------------------

    bool backgroundImageIsMine = true;  // NO over the live desktop
    bool addNewObjectOnceMouseClick = false;
    bool pressShiftKey = false;  // kept by the modifier watcher
    int64_t selectedShapeLayerIndex = -1;
    int64_t hitPointShapeLayerIndex = -1;
    std::vector<DrawingModelList> pageScreenWindowDrawingModels;
    std::vector<LayerPtr> commonShapeLayers;
    std::vector<QImage> screenshotImages;
    FocusObjectState focusObjectState = FocusObjectState::None;
    QImage snapshotBgImage;  // never filled: erasing clears to transparent
    uint64_t mapPageIndex = 0;
    Point mouseDownPoint;
    Point lastValidMouseMovingPoint;

    QWidget* superContentView() const { return superContentView_.data(); }
    std::shared_ptr<Layer> contentLayer() const;
    MementoController& mementoController() { return *mementoController_; }
    StrokeDrawingService& strokeService() { return service_; }

    // ---- Completions -------------------------------------------------------

    void registerInsertObjectSuccessCompletion(Completion c) {
        insertObjectSuccess_ = std::move(c);
    }
    void unRegisterInsertObjectSuccessCompletion() { insertObjectSuccess_ = nullptr; }
    void registerRemoveObjectSuccessCompletion(Completion c) {
        removeObjectSuccess_ = std::move(c);
    }
    void unRegisterRemoveObjectSuccessCompletion() { removeObjectSuccess_ = nullptr; }
    void registerRightMouseMenuItemCompletion(std::function<void(const BoardMenuChoice&)> c) {
        rightMouseMenuItem_ = std::move(c);
    }
    void unRightMouseMenuItemCompletion() { rightMouseMenuItem_ = nullptr; }
    void registerCursorStateCompletion(std::function<void(bool)> c) { cursorState_ = std::move(c); }
    void removeCursorStateCompletion() { cursorState_ = nullptr; }
    void registerUndoCompletion(Completion c) { undoFinal_ = std::move(c); }
    void removeUndoCompletion() { undoFinal_ = nullptr; }
    void registerPageInfoCompletion(Completion c) { pageInfo_ = std::move(c); }
    void removePageInfoCompletion() { pageInfo_ = nullptr; }

    // ---- Input (+Input) ----------------------------------------------------

    void onMouseDownForPoint(Point point);
    void onMouseDragForPoint(Point point);
    void onMouseUpForPoint(Point point, int clickCount);
    void onMouseMoveForPoint(Point point);
    void rightMouseClickForPoint(Point point);

    LayerPtr focusedShapeLayer() const;
    std::shared_ptr<SXHandwritingShaperLayer> curHandwritingShaperLayer() const;
    // The tool cursor on the content view.
    void setCustomCursorImage();
    // Selection look and controls hidden; the selection index stays.
    void restoreMapState();

    void requestRecordMementoState(MementoState state,
                                   const std::shared_ptr<ScreenWindowDrawingModel>& model);
    void requestContinueRecordMementoState(MementoState state,
                                           const std::shared_ptr<ScreenWindowDrawingModel>& model);
    void requestRecordMementoIfNeed();
    size_t nextAddObjectPositionForLayer(const LayerPtr& layer) const;
    // Board pictures (the discussion board's screenshots): each at its own
    // size in the top-left corner, at the bottom of the page, not undoable.
    void addShapeLayersForImages(const std::vector<QImage>& images);
    std::string alertMsgWhenInsertingGraph() const;

    // A picture of the board as it shows now, kept as the page's thumbnail.
    void fetchWindowBgImage();
    void fetchSnapshotBgImage() {}

    // ---- Selection (+Selection) --------------------------------------------

    LayerPtr hitSelectedShapeLayerForTouchPoint(Point point);
    SXCommonShapeLayer::PointShapeLayerPtr focusPointShapeLayerForTouchPoint(Point point) const;
    void onCursorForMouseDownPoint(Point point);
    void onCursorForMouseDragPoint(Point point);
    void updateFocusShapeLayerFrameForDx(double dx, double dy);
    void updateFocusShapeLayerPositionForDx(double dx, double dy);
    void updateFocusShapeLayerSizeForDx(double dx, double dy);
    void movingFocusShapeLayerEdgeForDx(double dx, double dy);
    void rotateFocusShaperWithTouchPoint(Point point);
    void rotateFocusShaperWithAngle(double angle);
    void deleteSelectedObject();
    void unSelectFocusedLayers();
    bool hasFocusedObject() const { return selectedShapeLayerIndex >= 0; }
    // The cursor the pointer shows over the board now (for tests and hover).
    enum class HoverCursor { Tool, Arrow, OpenHand, PointingHand, Resize };
    HoverCursor hoverCursor() const { return hoverCursor_; }

    // ---- Pages and undo (+Pages) -------------------------------------------

    uint64_t curPage() const { return mapPageIndex; }
    uint64_t totalPage() const override;
    void setCurPage(uint64_t index);
    void saveCurrentDrawingModelsOnPage(uint64_t index);
    void redrawOnCurPage();
    void insertPageAtIndex(uint64_t index);
    void deletePageAtIndex(uint64_t index);
    QImage bgImageAtIndex(uint64_t index) override;

    void clearScreen();
    void clearAllObjectButImageInScreen();
    void resetAllData();
    void undo();
    bool canUndo() const;
    // A step of several records is being taken back, or undos wait for one.
    bool isUndoing() const { return undoChainRunning_ || pendingUserUndos_ > 0; }
    uint64_t objectCountInDrawMap() const;
    bool objectInMap() const;
    DrawingModelList curWindowDrawingModels() const;
    void redrawFromScreenWindowDrawingModels(const DrawingModelList& models);
    // A screen change: every page and the undo history scaled; nothing when
    // a factor is not a positive finite number.
    void scaleAllDataWithScaleX(double scaleX, double scaleY);
    void scaleUndoDataWithScaleX(double scaleX, double scaleY);
    void removeUnuseLayers();
    QImage handwritingImage();
    // What the board holds, framed; `boardImageProvider` gives the screen
    // picture on the screen-annotation board.
    QImage boardImageWithRatio(double ratio, const std::function<QImage()>& screenSnapshot = {});
    void fetchSnapshotBgImageAndUpdate() {}

    // The stable identity of a page, and the index of an identity (-1 when gone).
    uint64_t pageIdAtIndex(uint64_t index) const;
    int64_t indexOfPageId(uint64_t pageId) const;

    // ---- The board as a note (+BoardNote) ----------------------------------

    // A note keeps every page: its objects in one list, page after page, each
    // object a copy carrying the page it is on in the note. The page on show
    // comes first, as page 0, and the others follow in their order; pages
    // without objects are left out. The board's own objects are not changed.
    DrawingModelList boardNoteDrawingModels() const;
    // The pages of such a list. A list whose page numbers do not run from 0
    // up page after page is one page: notes of earlier versions kept only the
    // page on show, its objects carrying whatever page they had on their board.
    static std::vector<DrawingModelList> pagesOfBoardNote(const DrawingModelList& models);
    // A board note taken back: its pages become the board's, the first on
    // show. A board that still holds objects keeps them, its pages before
    // the note's. Nothing for an empty list.
    void redrawPagesFromScreenWindowDrawingModels(const DrawingModelList& models);
    // Whether any page holds an object (objectInMap asks of the page on show).
    bool objectInBoard() const;
    // The first page that holds an object goes on show when the page on show
    // holds none; false when no page holds any.
    bool showPageWithObjects();

    // ---- Text rectangles (+Text) -------------------------------------------

    // The open in-place editor; null while none is open (at most one).
    TextEditRectangleTextView* textEditRectangleView() const {
        return textEditRectangleView_.data();
    }
    // A 200 by 100 text rectangle whose top-left corner is the point, made,
    // selected and opened in the editor.
    void onDrawTextRectangleForMouseDownPoint(Point point);
    // The editor over the focused object; nothing without one.
    void showTextEditRectangleView();
    // The editor again over a focused text rectangle (a double click), the
    // object's own text hidden while the editor shows it.
    void reopenTextEditRectangleView();
    // Closes the editor and shows the text in the object.
    void hideTextEditRectangleView();
    // Ends the typing in a text rectangle as a press elsewhere does: the
    // editor closes, the text is recorded in its object (an empty one goes).
    // True when an editor was open.
    bool endTextEditing();
    // A focused text rectangle left without text goes; when it had been
    // recorded, its removal is recorded too, with the text it had then.
    void removeEmptyTextRectangleLayer();
    // The focused text rectangle's new text and colour onto the undo stack.
    void requestTextMemento();
    // The editor's text into the model, the object grown to fit it.
    void textViewDidChangeSelection();
    // ---- Pictures and note ink (+Pictures) ---------------------------------

    // Where a board lays note ink out: its strokes mapped onto half the
    // content layer, 10 points in from the object's edges.
    static constexpr double kNoteInkInset = 10;
    // The post-it pen colour that leaves every stroke of a note its own colour.
    static constexpr uint64_t kNoteInkOwnColors = 23;
    Rect noteInkSuperviewBounds() const;

    // Where a dropped note of the frame's size lands: its grab point under
    // the pointer, then moved wholly onto the board (a note larger than the
    // board flush with its left and top edges).
    Rect rectForPostItNoteWithMouseUpPoint(Point mouseUpPoint,
                                           const VXCustomDragModel& customDragModel,
                                           const Rect& imageFrame) const;
    // A note without strokes placed as a picture at its own size, selected,
    // one undo step.
    void insertImageShapeLayer(const QImage& image, const VXCustomDragModel& customDragModel,
                               Point mouseUpPoint);
    // A note's strokes (board units, checked by the caller) placed as note
    // ink, every stroke recoloured to `strokeColor` unless it is 23; rendered,
    // recorded as one undo step, selected; then `completion`.
    void addPostItNoteWithImage(const QImage& image, Point mouseUpPoint,
                                const Rect& superViewBounds, const StrokeEdgeInsets& edgeInsets,
                                const VXCustomDragModel& customDragModel,
                                const StrokeModelList& strokes, uint64_t strokeColor,
                                Completion completion = {});
    // The focused note ink rendered again at its present size; nothing for
    // anything else.
    void redrawPageInkImageInSuperviewBounds(const Rect& superViewBounds,
                                             const StrokeEdgeInsets& edgeInsets,
                                             Completion completion = {});
    // The focused note ink turned into strokes of the page's handwriting,
    // where it showed them; one undo takes the whole change back.
    // `completion` receives the translation the strokes were moved by.
    void checkIfToHandwritingForSuperviewBounds(
        const Rect& superViewBounds, const StrokeEdgeInsets& edgeInsets,
        const std::function<void(double, double)>& completion = {});
    void editImageInkToHandwritingWithCompletion(
        const std::function<void(double, double)>& completion);
    void doHandwritingFromImageInk();
    // The page's handwriting in board units, the shift added first; nothing
    // when the page has no ink layer.
    std::optional<StrokeModelList> convertToHardwaretPointsWithShiftPoint(Point shift) const;

    // ---- Hooks of objects that are not on boards yet -----------------------

    // The toolbar's colour and width applied to the selected object.
    void changeFocusObjectColorAndPenSize();

    // ---- Menus, note-ink controls and tooltips (+Menus) --------------------

    // The board's context menu at the point, popped up; its choice reaches
    // the right-menu completion as a BoardMenuChoice.
    void showMouseRightMenuAtPoint(Point point);
    BoardMenuContext boardMenuContext() const;
    void onClickRightMouseMenu(const BoardMenuChoice& choice);
    // The selected object's menu at the point: delete and re-order.
    void showMoreMenuForDrawObjectType(DrawingObjectType type, Point point);
    // Whether the row would change the selected object's level.
    bool reorderSubItemEnable(ObjectMenuAction action) const;
    // The selected object's level after the row: its own level when the row
    // would not move it, kNotFoundIndex when nothing is selected.
    uint64_t candidateIndexForAction(ObjectMenuAction action) const;
    void onClickMoreMenu(ObjectMenuAction action);
    // The page's list follows the layer to its place among the content
    // layer's sublayers.
    void updateDataAfterlayerReOrder(const LayerPtr& layer);
    // The menu popped up now (the context or the object menu), if any.
    QMenu* openMenu() const { return openMenu_.data(); }

    // Note ink's own buttons: the press on one, by focusObjectState.
    void onNoteInkButtonForFocusState();
    void showPenColorMenu();
    void onChoosePenColorForNoteInk(uint64_t penColor);
    void showPensizeSliderView();
    void hidePensizeSliderAndPenColorMenu();
    // The slider released at the value.
    void onChangePenSizeSliderValue(double value);
    // Asks before the note ink becomes handwriting (when the user wants to
    // be asked), then converts it.
    void onClickToHandwritingButton();
    void onClickCheckBoxAnymoreButton(bool checked);
    // Turns the note ink into handwriting on the page.
    void convertImageInkToHandwriting(const std::shared_ptr<SXImageInkShapeLayer>& layer);
    // Renders the note ink's strokes again into its image, then completes.
    void redrawImageInk(const std::shared_ptr<SXImageInkShapeLayer>& layer, Completion completion);
    MenuWindowController* colorMenuWindowController() const { return colorMenu_.get(); }
    QSlider* penSizeSlider() const { return penSizeSlider_.data(); }

    void showTooltipWithText(const std::string& text, Point point);
    void hideTooltip();
    QLabel* tooltipLabel() const { return tooltipLabel_.data(); }

    // Closes the board's own pop-ups that are open (its context or object
    // menu, note ink's colour menu and width slider, the tooltip) and ends
    // the typing in a text rectangle; true when there was one of them.
    bool closePopups();

private:
    // +Input
    void doHandwritingOnMouseDownWithPoint(Point point);
    void doHandwritingOnMouseDragWithPoint(Point point);
    void doHandwritingOnMouseUpWithPoint(Point point);
    void checkIfAddHandwriting();
    void addStrokeShapeLayerForLeftPoint(Point left, Point right);
    void addShapeLayerForLeftPoint(Point left, Point right);
    void onDrawInsertObjectForMouseDownPoint(Point point);
    void drawLiveStroke(bool transparent);
    void removeStrokesAlong(Point from, Point to);
    bool removeStrokeUnderPoint(Point point);
    int64_t indexForRemovingStrokePoint(Point point) const;
    std::shared_ptr<SXHandwritingShaperLayer> focusedInkLayer() const;
    void endEraserGesture();
    // The model now counts as recorded: its outline and strokes as they are.
    static void markRecorded(ScreenWindowDrawingModel& model);
    void insertLayer(const LayerPtr& layer, size_t index);

    // +Selection
    void showHitScaleCursor();
    void setHoverCursor(HoverCursor cursor);
    void renumberLayers();
    // The selection follows `layer` to wherever it now is in the list.
    void reselect(const LayerPtr& layer);

    // +Pictures
    // Mouse-up on note ink that was resized: its strokes follow the size.
    void redrawNoteInkIfChanged();

    // +Pages
    void performUndo();
    void afterUndo(const std::shared_ptr<Memento>& m, const LayerPtr& restored);
    void clearLayers(bool keepPictures);
    DrawingModelList* modelsOfPage(uint64_t pageId);
    QImage renderContent();
    // Pictures of a page as it is now: the page on show, and a page kept as
    // its models.
    QImage renderShownPage();
    QImage renderStoredPage(const DrawingModelList& models);

    QPointer<QWidget> superContentView_;
    QPointer<TextEditRectangleTextView> textEditRectangleView_;  // a child of the board view
    StrokeDrawingService& service_;
    std::unique_ptr<MementoController> mementoController_;
    std::vector<uint64_t> pageIds_;
    uint64_t nextPageId_ = 1;
    // The page whose layers are on show, and the layers of the page shown
    // before it, kept while they match its list.
    struct ShownPage {
        uint64_t pageId = 0;
        DrawingModelList models;
        std::vector<LayerPtr> layers;
    };
    uint64_t shownPageId_ = 0;
    std::optional<ShownPage> keptPage_;
    bool eraserGroupOpen_ = false;
    bool undoChainRunning_ = false;
    int pendingUserUndos_ = 0;
    double freeRotationAngle_ = 0;  // where the pointer has turned the object, unsnapped
    HoverCursor hoverCursor_ = HoverCursor::Tool;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    Completion insertObjectSuccess_;
    Completion removeObjectSuccess_;
    std::function<void(const BoardMenuChoice&)> rightMouseMenuItem_;
    std::function<void(bool)> cursorState_;
    Completion undoFinal_;
    Completion pageInfo_;

    // +Menus
    std::vector<LayerBand> layerBands() const;
    QPointer<QMenu> openMenu_;
    std::unique_ptr<MenuWindowController> colorMenu_;
    QPointer<QSlider> penSizeSlider_;
    QPointer<QLabel> tooltipLabel_;

    std::vector<ObserverToken> observers_;
    ModifierSubscription modifierSubscription_;
};

}  // namespace sx
