// The note window: a frameless tool window, 200 by 180, with a title bar of
// kTitleBarHeight over the thumbnail. The title bar holds the title label at
// its left and, from the left, the edit (or play), save-as, copy and close
// buttons at its right, so that with edit and save-as hidden (a board in
// use) the title may run up to the copy button.
#include "app/notes/SXDragItemWindowController/SXDragItemWindowController.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QEnterEvent>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>
#include <QWidget>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "app/canvas/VXCustomDragModel.h"
#include "app/capture/SXScreenRecordController/RecordingFiles.h"
#include "app/capture/SXScreenRecordController/SXScreenRecordController.h"
#include "app/capture/VXCameraView/VXCameraView.h"
#include "app/capture/VXSnapshotWindowController/SXSavePanelAccessoryView.h"
#include "app/foundation/Extension/Date+Format.h"
#include "app/foundation/Extension/FileManager+Additions.h"
#include "app/foundation/Extension/Image+Exif.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXMatomoController.h"
#include "app/notes/SXDragItemService/SXDragItemService.h"
#include "app/notes/SXDragItemWindowController/MovieCover.h"
#include "app/notes/SXDragItemWindowModel/NoteSaveKeeper.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/BusyWindowController/View+Busy.h"
#include "app/shell/Buttons/ButtonImage.h"
#include "app/shell/Buttons/SXButton1.h"
#include "app/shell/SXAlertMsgWindowController/SXAlertMsgWindowController.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/MainLoop.h"
#include "platform/recording/MovieConversion.h"
#include "platform/windows/OverlayWindow.h"
#include "platform/windows/WindowLevels.h"

namespace sx {

namespace fs = std::filesystem;

namespace {

// Every note window shows the same few title-bar pictures; reading and
// decoding them once per window made reopening many notes slow. A picture
// that is missing stays missing (and null) for the process, as the
// resources cannot change. Main thread only, as the windows are.
QImage sharedImageWithName(const std::string& name) {
    Q_ASSERT(isMainThread());
    static std::unordered_map<std::string, QImage> images;
    auto it = images.find(name);
    if (it == images.end()) it = images.emplace(name, imageWithName(name)).first;
    return it->second;
}

// Four buttons of 28 take 112 of the 200, so the title is left 88 while edit and save-as show.
// updateLabelFont takes its room from the buttons' positions, so changing these sizes changes the
// font it finds.
constexpr int kWindowWidth = 200;
constexpr int kWindowHeight = 180;
constexpr int kButtonWidth = 28;
constexpr const char* kEditImage = "ic_edit-memo_n";
constexpr const char* kPlayImage = "ic_play-mulit-media-memo";
// MM is the month and mm the minute, so the case of the letters matters. The stamp has dots and no
// colons, because some file systems do not allow a colon in a file name.
constexpr const char* kTimePattern = "yyyy-MM-dd HH.mm.ss";
// A picture dragged out to another program is named by the time.
constexpr const char* kDraggedFilePattern = "yyyy-MM-dd-HH-mm-ss";
// Usage events of the buttons.
constexpr unsigned kCopyVideoEvent = 55;
constexpr unsigned kPlayMovieEvent = 56;
constexpr unsigned kSaveAsEvent = 57;

// Hands the window's close and pointer events to the controller. It holds the controller by
// reference, which is sound because the controller owns the window through Parts and so outlives
// it.
class NoteWindow final : public QWidget {
public:
    explicit NoteWindow(SXDragItemWindowController& owner)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), owner_(owner) {}

protected:
    // The call to the delegate comes last because the delegate may end the controller, and this
    // window with it; nothing here may touch either afterwards.
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        if (auto* d = owner_.delegate()) d->dragItemWindowControllerClosed(owner_);
    }
    void enterEvent(QEnterEvent* event) override {
        QWidget::enterEvent(event);
        owner_.mouseEntered();
    }
    // A leave event alone does not settle that the pointer has left. The position is read at this
    // moment, and mouseExited keeps the hover look when it still lies in the window.
    void leaveEvent(QEvent* event) override {
        QWidget::leaveEvent(event);
        owner_.mouseExited(rect().contains(mapFromGlobal(QCursor::pos())));
    }
    // A press arrives here when the child under the pointer does not take it, as with the title
    // label and the plain background behind it.
    void mousePressEvent(QMouseEvent* event) override {
        QWidget::mousePressEvent(event);
        owner_.mouseDown();
    }
    // The window keeps the mouse from press to release, so this position may lie outside it;
    // mouseUp tests for that.
    void mouseReleaseEvent(QMouseEvent* event) override {
        QWidget::mouseReleaseEvent(event);
        owner_.mouseUp(event->position().toPoint());
    }

private:
    SXDragItemWindowController& owner_;
};

// The title wraps at any character, which QLabel's word wrap cannot do.
class TitleLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // The base class paints nothing here. updateLabelFont measures with the same wrap-anywhere
    // flag, so a title it found to fit is broken into the same lines when painted; change the flag
    // in both places or neither.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        const int flags = Qt::AlignLeft | Qt::AlignVCenter |
                          (wordWrap() ? int(Qt::TextWrapAnywhere) : int(Qt::TextSingleLine));
        painter.drawText(rect(), flags, text());
    }
};

// The title bar's buttons are flat: a square of the state's colour under
// the button's image.
class TitleButton final : public SXButton1 {
public:
    using SXButton1::SXButton1;
    void setImage(QImage image) {
        image_ = std::move(image);
        update();
    }

protected:
    // The base class is not called, so the style draws no frame or text. The colour comes from the
    // three that setUpButton gives the button, and a transparent one lets the title bar show
    // through.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), backgroundColor());
        paintButtonImage(painter, rect(), image_, isEnabled());
    }

private:
    QImage image_;
};

// The palette is copied, changed and put back, so the title label keeps its white text. Without
// the auto fill a child widget would not paint its Window colour.
void setBackground(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QString timeStamp() {
    return QDateTime::currentDateTime().toString(QString::fromLatin1(kTimePattern));
}

std::string screenshotFileStem() {
    return localized("MLS_ScreenShotFigure") + " " + timeStamp().toStdString();
}

std::string draggedFileName() {
    return stringWithFormat(defaultClock().wallNow(), kDraggedFilePattern) + ".png";
}

// On a later turn, so that the save's report reaches everyone who waits
// for it before the alert holds the main loop.
void tellNoteNotOnDisk(const std::string& title, const std::string& why) {
    qWarning("note window: \"%s\" is not on disk: %s", title.c_str(), why.c_str());
    // The log line above is written in either case; this switch decides just about the alert.
    if (!SXDragItemService::sharedService().tellsFailedSaves()) return;
    const std::string message = stringWithArguments(localized("MLS_PostItNoteNotSaved"), {why});
    qWarning("note window: the user is told: %s", message.c_str());
    // The message is captured by value, since the locals of this call are gone when the later turn
    // runs.
    runLater([message] { AlertController::showAlertWithMessage(message); });
}

// The kind's name in the close query.
std::string boardTitleForType(PostItNoteType type) {
    switch (type) {
        case kPostItNoteTypeWhiteBoard:
            return localized("MLS_WhiteBoard");
        case kPostItNoteTypeBlackBoard:
            return localized("MLS_BlackBoard");
        case kPostItNoteTypeDiscuss:
            return localized("MLS_WhiteBoardForDiscuss");
        default:
            return localized("MLS_PostItNotes");
    }
}

// The search goes on after the inserted text, so a replacement that contains the searched text
// does not loop: "a" to "aa" turns "aba" into "aabaa". An empty search text would match at every
// position, so it is turned away first.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace

// The raw pointers are children of the window, which deletes them. Members are destroyed in
// reverse order, so the keeper goes before the storage it works on, and the window goes last; keep
// that order when adding members.
struct SXDragItemWindowController::Parts {
    std::unique_ptr<NoteWindow> window;
    QWidget* titleBg = nullptr;  // child of window
    TitleLabel* titleLabel = nullptr;
    TitleButton* editButton = nullptr;
    TitleButton* fileSaveButton = nullptr;
    TitleButton* pasteButton = nullptr;
    TitleButton* exitButton = nullptr;
    SXDraggingImageView* thumbnail = nullptr;
    // The panel deletes itself on closing, and this pointer then reads null by itself, so it is
    // tested before each use.
    QPointer<QFileDialog> savePanel;
    std::shared_ptr<SXDragItemStorage> storage;
    std::unique_ptr<NoteSaveKeeper> keeper;
    fs::path workingFolder;
    // A drag of the thumbnail may carry the QuickTime file: its removal
    // waits for the drag's end.
    bool dragRunning = false;
    std::optional<fs::path> movieToRemove;
    // Taking the board note back waits for its save under way.
    bool takingBack = false;
    // The movie the cover was last made from, or is being made from.
    std::optional<fs::path> coverMovie;
};

SXDragItemWindowController::SXDragItemWindowController(
    std::shared_ptr<SXDragItemWindowModel> record, std::string displayTitle, int windowLevel,
    std::string dataFilePath, std::filesystem::path workingFolder)
    : displayWindowTitle_(std::move(displayTitle)), parts_(std::make_unique<Parts>()) {
    // The folder is copied before the next statement moves the argument into the storage. The
    // keeper, the movie check and the removal of converted movies read this copy.
    parts_->workingFolder = workingFolder;
    parts_->storage = SXDragItemStorage::storageWithRecord(
        std::move(record), std::move(workingFolder), std::move(dataFilePath));
    // The keeper is the controller's own: it calls back only while both live.
    parts_->keeper = std::make_unique<NoteSaveKeeper>(
        parts_->storage, parts_->workingFolder,
        [this](const std::string& why) { tellNoteNotOnDisk(displayWindowTitle_, why); });
    // The window is built after the storage and the keeper, because setUpWindow reads the note's
    // kind, cover and movie through the storage. The level needs the finished window.
    setUpWindow();
    setWindowLevel(parts_->window.get(), windowLevel);
}

SXDragItemWindowController::~SXDragItemWindowController() {
    // The members, the window among them, are destroyed after this body. With the delegate cleared
    // first, nothing that happens during that teardown calls out for a note that is half gone.
    delegate_ = nullptr;
}

// The order counts: setImageState colours the title background, the label and the thumbnail, so
// all three must exist, and updateToolbarButtons ends in updateLabelFont, which reads the buttons'
// positions and raises them.
void SXDragItemWindowController::setUpWindow() {
    auto& p = *parts_;
    p.window = std::make_unique<NoteWindow>(*this);
    p.window->resize(kWindowWidth, kWindowHeight);
    p.window->setMouseTracking(true);

    p.thumbnail = new SXDraggingImageView(p.window.get());
    p.thumbnail->setGeometry(0, kTitleBarHeight, kWindowWidth, kWindowHeight - kTitleBarHeight);
    p.thumbnail->sourceType = 1;
    p.thumbnail->delegate = this;
    const auto& record = dragItemWindowModel();
    if (isVideo())
        p.thumbnail->setImage(imageWithData(record->coverImageData));
    else
        p.thumbnail->setImageData(record->coverImageData);

    p.titleBg = new QWidget(p.window.get());
    p.titleBg->setGeometry(0, 0, kWindowWidth, kTitleBarHeight);
    p.titleLabel = new TitleLabel(p.window.get());
    p.titleLabel->setWordWrap(true);
    // TitleLabel paints with the WindowText colour of its palette, so white is set there.
    // setBackground later changes another role and leaves it alone.
    QPalette white = p.titleLabel->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    p.titleLabel->setPalette(white);

    // The row starts at 200 - 4 * 28 = 88, so the buttons stand at 88, 116, 144 and 172 and the
    // last one ends at the window's edge. The order in the list below is the order on screen.
    int x = kWindowWidth - 4 * kButtonWidth;
    for (TitleButton** button : {&p.editButton, &p.fileSaveButton, &p.pasteButton, &p.exitButton}) {
        *button = new TitleButton(p.window.get());
        (*button)->setGeometry(x, 0, kButtonWidth, kTitleBarHeight);
        x += kButtonWidth;
    }

    addAttachedFile();
    setImageState(kNormalSuffix);
    p.thumbnail->imageNameHandler = [] { return draggedFileName(); };
    // The payload is put together when this handler is called, so it holds the note and the
    // pressed point of that moment. Archiving it waits until the provider is asked for the bytes,
    // and the provider holds the payload, not the controller.
    p.thumbnail->customTypeHandler = [this](std::string& type, std::function<Bytes()>& provider) {
        type = VXCustomDragModel::kPasteboardType;
        provider = [payload = curDragModel()] { return payload->archivedData(); };
        return true;
    };
    p.thumbnail->draggingFinishedHandler = [this](bool accepted) {
        // The flag must fall first, or removeConvertedMovie would park the path again instead of
        // removing the file. The exchange empties the parked path, so the removal runs once.
        parts_->dragRunning = false;
        if (parts_->movieToRemove) removeConvertedMovie(*std::exchange(parts_->movieToRemove, {}));
        // A refused drag puts the hover look back; after an accepted one the look is left as it
        // is.
        if (!accepted) setImageState(kHighlightedSuffix);
    };

    // One button serves as play on a video note and as edit on the others; onClickEdit makes the
    // same choice when it is pressed.
    setUpButton(p.editButton, isVideo() ? kPlayImage : kEditImage,
                isVideo() ? localized("MLS_PlayMovie") : localized("MLS_Edit"));
    setUpButton(p.exitButton, "ic_close-memo_n", localized("MLS_Close"));
    setUpButton(p.fileSaveButton, "ic_save-memo_n", localized("MLS_SaveAsFile"));
    setUpButton(p.pasteButton, "ic_copy-memo_n", localized("MLS_CopyToClipboard"));
    connect(p.editButton, &QPushButton::clicked, this, [this] { onClickEdit(); });
    connect(p.pasteButton, &QPushButton::clicked, this, [this] { onClickPaste(); });
    connect(p.fileSaveButton, &QPushButton::clicked, this, [this] { onClickSaveImg(); });
    connect(p.exitButton, &QPushButton::clicked, this, [this] { onClickClose(); });

    updateToolbarButtons();
}

void SXDragItemWindowController::setUpButton(SXButton1* button, const std::string& imageName,
                                             const std::string& toolTip) {
    // Transparent lets the title bar's colour through, so the button follows setImageState without
    // being told.
    button->setNormalColor(Qt::transparent);
    button->setHighlightedColor(QColor("#48B99E"));
    button->setDownColor(QColor("#3C675D"));
    button->addEnterAndExitAction();
    button->setToolTip(QString::fromStdString(toolTip));
    // A child without a cursor of its own shows its window's, and mouseEntered gives the window an
    // open hand.
    button->setCursor(Qt::ArrowCursor);
    // The normal colour is painted at once, before any pointer event.
    QEvent leave(QEvent::Leave);
    // The event is delivered before this call returns, so it may live on the stack.
    QApplication::sendEvent(button, &leave);
    // The edit button takes its own path because its picture's name is remembered and has a
    // fallback. The cast in the other branch holds as long as callers pass buttons made by
    // setUpWindow, which are TitleButtons.
    if (button == parts_->editButton)
        setEditButtonImage(imageName);
    else
        static_cast<TitleButton*>(button)->setImage(sharedImageWithName(imageName));
}

void SXDragItemWindowController::setEditButtonImage(const std::string& imageName) {
    editButtonImageName_ = imageName;
    QImage image = sharedImageWithName(imageName);
    // Some pictures may be found by their plain name and others just through the state lookup, so
    // the normal state is tried second. If both fail, the button is given a null image and the
    // failure is logged.
    if (image.isNull()) image = stateImage(imageName, kNormalSuffix);
    if (image.isNull()) qWarning("note window: no image %s for the edit button", imageName.c_str());
    parts_->editButton->setImage(image);
}

// ---- Accessors ---------------------------------------------------------------------------

QWidget* SXDragItemWindowController::window() const {
    return parts_->window.get();
}
SXDraggingImageView* SXDragItemWindowController::draggingImageView() const {
    return parts_->thumbnail;
}
const std::shared_ptr<SXDragItemWindowModel>& SXDragItemWindowController::dragItemWindowModel()
    const {
    return parts_->storage->record();
}
SXDragItemStorage& SXDragItemWindowController::storage() const {
    return *parts_->storage;
}
std::string SXDragItemWindowController::dataFilePath() const {
    // An empty path is read by the cover methods as a note that has no folder, and curDragModel
    // then leaves the payload's folder unset.
    return parts_->storage->localDataFilePath();
}
void SXDragItemWindowController::setDisplayWindowTitle(const std::string& title) {
    displayWindowTitle_ = title;
    // The font size depends on the text's length, so a new title has to be fitted again and not
    // merely set.
    updateLabelFont();
}
QLabel* SXDragItemWindowController::titleLabel() const {
    return parts_->titleLabel;
}
QWidget* SXDragItemWindowController::titleBgView() const {
    return parts_->titleBg;
}
SXButton1* SXDragItemWindowController::editButton() const {
    return parts_->editButton;
}
SXButton1* SXDragItemWindowController::pasteButton() const {
    return parts_->pasteButton;
}
SXButton1* SXDragItemWindowController::fileSaveButton() const {
    return parts_->fileSaveButton;
}
SXButton1* SXDragItemWindowController::exitButton() const {
    return parts_->exitButton;
}
QFileDialog* SXDragItemWindowController::savePanel() const {
    // Null when no panel was opened or the last one has closed.
    return parts_->savePanel.data();
}

// ---- The window --------------------------------------------------------------------------

void SXDragItemWindowController::showWindow() {
    parts_->window->show();
}
void SXDragItemWindowController::makeKeyAndOrderFront() {
    parts_->window->show();
    parts_->window->raise();
    parts_->window->activateWindow();
}
void SXDragItemWindowController::close() {
    // This runs closeEvent and through it the delegate, which may end the controller. A caller
    // should close as its last step, or check a QPointer before going on as maximizeBoard does.
    parts_->window->close();
}
bool SXDragItemWindowController::isVisible() const {
    return parts_->window->isVisible();
}
Rect SXDragItemWindowController::frame() const {
    return windowFrameInScreenSpace(parts_->window.get());
}
void SXDragItemWindowController::setFrame(const Rect& frame) {
    setWindowFrameInScreenSpace(parts_->window.get(), frame);
}

// ---- Sorting ------------------------------------------------------------------------------

bool SXDragItemWindowController::isBoard() const {
    return dragItemWindowModel()->isBoardNote();
}
bool SXDragItemWindowController::isVideo() const {
    return dragItemWindowModel()->isVideoNote();
}
bool SXDragItemWindowController::isVideoBoard() const {
    // This asks whether a usable movie is on disk, while isVideo asks for the kind in the record.
    // The two can differ, and the code after an edit treats the combinations apart. The disk is
    // read at each call.
    return validMoviePath().has_value();
}

// Gives the movie's path after three tests: the storage names one, the file exists, and
// isRecordingMovie accepts it for the working folder. Callers ask again after a conversion instead
// of keeping an old path, because the movie may have changed or gone by then.
std::optional<fs::path> SXDragItemWindowController::validMoviePath() const {
    const auto url = parts_->storage->movieFileURL();
    if (!url) return std::nullopt;
    const auto path = pathForFileURLText(*url);
    std::error_code error;
    // With the error code a failing file system does not throw; it counts as no movie.
    if (!path || !fs::exists(*path, error)) return std::nullopt;
    std::string why;
    if (!isRecordingMovie(*path, parts_->workingFolder, &why)) {
        qWarning("note window: movie %s refused: %s", path->c_str(), why.c_str());
        return std::nullopt;
    }
    return path;
}

// ---- Storage ------------------------------------------------------------------------------

void SXDragItemWindowController::saveDataAndMoveFileToLocal(
    std::optional<std::filesystem::path> moviePath) {
    // Saves go through the keeper and not straight to the storage, so that isOnDisk,
    // storeIfNotOnDisk and the alert about a failed save know of them. The edits and the new cover
    // pass no movie path, as they bring no new movie.
    parts_->keeper->save(std::move(moviePath));
}
bool SXDragItemWindowController::isOnDisk() const {
    return parts_->keeper->isOnDisk();
}
void SXDragItemWindowController::storeIfNotOnDisk(
    std::function<void(bool onDisk, const std::string& failure)> settled) {
    // The retry is started before the wait is registered, so that the answer given to the caller
    // is about the new attempt and not about the one that failed.
    parts_->keeper->saveAgainIfNotOnDisk();
    parts_->keeper->whenSettled(std::move(settled));
}
void SXDragItemWindowController::setReplacedDataFilePath(std::string dataFilePath) {
    parts_->keeper->setReplacedDataFilePath(std::move(dataFilePath));
}
void SXDragItemWindowController::removeDataFromLocal() {
    parts_->storage->removeDataFromLocal();
}
void SXDragItemWindowController::imageToCache() {
    dragItemWindowModel()->imageToCache();
}
void SXDragItemWindowController::restoreImage() {
    dragItemWindowModel()->restoreImage();
}

// ---- Looks --------------------------------------------------------------------------------

namespace {
// The three colours stand in the order lookIndex counts: normal, highlighted, selected. A
// highlighted post-it note takes index 1, so its title is #82A8A1 and its thumbnail background
// #E2F2EF.
struct Looks {
    const char* title[3];
    const char* thumbnail[3];
};
const Looks& looksForType(PostItNoteType type) {
    static const Looks postIt{{"#6C8B85", "#82A8A1", "#4C6E67"}, {"#DCEFEB", "#E2F2EF", "#C1D9D4"}};
    static const Looks video{{"#5479B9", "#7199DE", "#2D5294"}, {"#E6F1FF", "#F3F8FF", "#CFE4FE"}};
    static const Looks other{{"#6DD2BA", "#7EDCC6", "#48B99E"}, {"#FFFFFF", "#FFFFFF", "#FFFFFF"}};
    if (type == kPostItNoteTypePostIt) return postIt;
    if (type == kPostItNoteTypeVideo) return video;
    // The remaining kinds, boards among them, share one look with a white thumbnail background in
    // each state.
    return other;
}
int lookIndex(const std::string& state) {
    if (state == kHighlightedSuffix) return 1;
    if (state == kSelectedSuffix) return 2;
    // The normal suffix and an unknown state both give index 0, so the index stays within the
    // arrays.
    return 0;
}
}  // namespace

QColor SXDragItemWindowController::windowColorForImageState(PostItNoteType type,
                                                            const std::string& state) {
    return QColor(looksForType(type).title[lookIndex(state)]);
}
QColor SXDragItemWindowController::bgColorForImageState(PostItNoteType type,
                                                        const std::string& state) {
    return QColor(looksForType(type).thumbnail[lookIndex(state)]);
}

void SXDragItemWindowController::setImageState(const std::string& state) {
    imageState_ = state;
    // The kind is read from the record at each call. Changing the kind does not recolour the note
    // by itself; setImageState has to follow, as it does after an edit that turns a video note
    // into a plain one.
    const PostItNoteType type = dragItemWindowModel()->postItNoteType;
    const QColor title = windowColorForImageState(type, state);
    setBackground(parts_->titleBg, title);
    setBackground(parts_->titleLabel, title);
    parts_->thumbnail->setBackgroundColor(bgColorForImageState(type, state));
}

void SXDragItemWindowController::updateToolbarButtons() {
    const bool boardInUse = PreferenceController::nowUseBoardType() != 0;
    parts_->editButton->setVisible(!boardInUse);
    parts_->fileSaveButton->setVisible(!boardInUse);
    // Hiding two buttons widens the room for the title, so the title is fitted again.
    updateLabelFont();
}

// Fits the title between the window's left edge and the first button in use. It tries font sizes
// from the largest down until the wrapped text is lower than the title bar, and when none fits it
// shows one cut line at the smallest size.
void SXDragItemWindowController::updateLabelFont() {
    auto& p = *parts_;
    const bool boardInUse = PreferenceController::nowUseBoardType() != 0;
    const int right =
        boardInUse ? p.pasteButton->x() : std::min(p.editButton->x(), p.fileSaveButton->x());
    // In normal use the first button is at 88, so the text is measured against 78 while the label
    // gets 86, which leaves 8 spare. With a board in use the copy button at 144 is the limit, and
    // both are 142.
    const double width = boardInUse ? right - 2 : right - 10;
    QString text = QString::fromStdString(displayWindowTitle_);
    QFont font = QApplication::font();
    double height = 0;
    bool fits = false;
    for (double size = kLargestTitlePointSize; size >= kSmallestTitlePointSize;
         size -= kTitlePointSizeStep) {
        font.setPointSizeF(size);
        // The box is 1e6 high so that height never limits the text; the width alone breaks the
        // lines, and the result tells how tall they stand.
        height = QFontMetricsF(font)
                     .boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWrapAnywhere, text)
                     .height();
        if (height < kTitleBarHeight) {
            fits = true;
            break;
        }
    }
    // This flag picks how TitleLabel paints: wrapped at any character, or on a single line.
    p.titleLabel->setWordWrap(fits);
    if (!fits) {
        // Still too tall at the smallest size: one line, cut.
        font.setPointSizeF(kSmallestTitlePointSize);
        const QFontMetricsF metrics(font);
        // Just the label gets the cut text; displayWindowTitle_ stays whole, so a later fit with
        // more room can show more of it.
        text = metrics.elidedText(text, Qt::ElideRight, width);
        height = metrics.height();
    }
    p.titleLabel->setFont(font);
    // Rounded up, so that a height such as 20.3 gets 21 pixels and the last row is not clipped.
    const int h = static_cast<int>(std::ceil(height));
    p.titleLabel->setGeometry(2, (kTitleBarHeight - h) / 2, right - 2, h);
    p.titleLabel->setText(text);
    // The label is raised first and the buttons after it, so the buttons end on top and a press on
    // them does not land on the label.
    p.titleLabel->raise();
    for (auto* button : {p.editButton, p.fileSaveButton, p.pasteButton, p.exitButton})
        button->raise();
}

void SXDragItemWindowController::showBusy() {
    setBusy(parts_->window.get(), true);
}
void SXDragItemWindowController::hideBusy() {
    setBusy(parts_->window.get(), false);
}
bool SXDragItemWindowController::isBusy() const {
    // The qualified name is needed: inside the class a plain isBusy would find this method instead
    // of the free function.
    return sx::isBusy(parts_->window.get());
}

// ---- Pointer ------------------------------------------------------------------------------

void SXDragItemWindowController::mouseEntered() {
    parts_->window->setCursor(Qt::OpenHandCursor);
    setImageState(kHighlightedSuffix);
    if (delegate_) delegate_->dragItemWindowControllerDidEnter(*this);
}

void SXDragItemWindowController::mouseExited(bool stillInside) {
    if (stillInside) return;
    setImageState(kNormalSuffix);
    if (delegate_) delegate_->dragItemWindowControllerDidOut(*this);
}

void SXDragItemWindowController::mouseDown() {
    // Using the note is taken as the occasion to try a failed save again; the thumbnail's press
    // and the copy and save-as buttons do the same.
    parts_->keeper->saveAgainIfNotOnDisk();
}

void SXDragItemWindowController::mouseUp(QPoint pointInContent) {
    // A press that was dragged out and released elsewhere must not bring the hover look back.
    if (parts_->window->rect().contains(pointInContent)) setImageState(kHighlightedSuffix);
}

void SXDragItemWindowController::draggingImageViewDidMouseDownWithPoint(QPoint point) {
    parts_->keeper->saveAgainIfNotOnDisk();
    // The point is kept for curDragModel, which turns it into the place where the note is held. It
    // has to be stored before a drag asks for its payload.
    moustDownPointInDragView_ = point;
    // The flag is up from the press and not from the drag's start, so a conversion that ends in
    // between cannot remove a QuickTime file the drag is about to carry. Either the mouse up or
    // the end of the drag takes it down.
    parts_->dragRunning = true;
    setImageState(kSelectedSuffix);
    // A drag should carry the MPEG-4 movie; a QuickTime one is converted
    // now, while the drag may already run.
    if (isVideoBoard()) {
        QPointer<SXDragItemWindowController> self(this);
        checkTransformFileWithCompletion([self](bool ok) {
            // The movie is looked up again, so that the thumbnail's file path follows the result
            // of the conversion. The note may have ended while the worker ran, hence the guarded
            // pointer.
            if (ok && self) self->addAttachedFile();
        });
    }
}

void SXDragItemWindowController::draggingImageViewDidMouseUpWithPoint(QPoint point) {
    (void)point;
    // As at the end of a drag, the flag must fall before the parked movie is removed, or it would
    // be parked again.
    parts_->dragRunning = false;
    if (parts_->movieToRemove) removeConvertedMovie(*std::exchange(parts_->movieToRemove, {}));
    setImageState(kHighlightedSuffix);
}

// ---- Edit ---------------------------------------------------------------------------------

void SXDragItemWindowController::onClickEdit() {
    // A board note goes back to its board and comes back as a new note: a
    // copy stored now would stay beside that one.
    if (!isBoard()) parts_->keeper->saveAgainIfNotOnDisk();
    if (!isVideo()) return editBoard();
    const auto movie = validMoviePath();
    if (!movie) {
        qWarning("note window: the video note has no movie to play");
        return;
    }
    playMovie(*movie);
    SXMatomoController::sendLogWithFeature(kPlayMovieEvent);
}

// Opens the movie in another program and then hides the notes. The answer may come later, so the
// callback holds its own copy of the path and nothing of the controller, which may be closed by
// then.
void SXDragItemWindowController::playMovie(const std::filesystem::path& movie) {
    ProgramLauncher* launcher = SXDragItemService::sharedService().hooks().programLauncher;
    const std::string url =
        QUrl::fromLocalFile(QString::fromStdString(movie.string())).toString().toStdString();
    auto played = [movie](const LaunchOutcome& outcome) {
        if (!outcome.opened) {
            // The user pressed play and must hear why nothing plays.
            qWarning("note window: no program played %s: %s", movie.c_str(), outcome.why.c_str());
            AlertController::showAlertWithMessage(localized("MLS_NoMoviePlayer"));
            return;
        }
        const auto& hooks = SXDragItemService::sharedService().hooks();
        if (hooks.clickUnDisplayNoteButton)
            hooks.clickUnDisplayNoteButton();
        else
            qWarning("note window: nothing hides the notes while the movie plays");
    };
    if (!launcher) {
        // A missing launcher takes the same way as a failed launch, so the user gets the same
        // alert.
        played({false, "no program launcher is set"});
        return;
    }
    launcher->openUrlWithCompletion(url, std::move(played));
}

void SXDragItemWindowController::editBoard() {
    if (isBoard()) return maximizeBoard();
    QPointer<SXDragItemWindowController> self(this);
    // Screen permission is asked first, then the microphone, and the editor opens when both are
    // granted. Each answer may come later, so each step checks that the note is still there.
    VXCameraView::checkScreenRecordPermissionWithShowAuthorizationAlert(true, [self](bool screen) {
        if (!screen || !self) return;
        VXCameraView::checkMicrophonePermissionWithShowAuthorizationAlert(true, [self](bool mic) {
            if (!mic || !self) return;
            const auto& open = SXDragItemService::sharedService().hooks().openImageInkEditWindow;
            if (!open) {
                qWarning("note window: no ink editor is set; the note is not edited");
                return;
            }
            // The editor gets a payload without a held point: with (0, 0) curDragModel gives an x
            // ratio of 0 and a y ratio of 1, the top left corner.
            self->moustDownPointInDragView_ = QPoint();
            open(self->curDragModel(), self->parts_->titleLabel->text().toStdString(),
                 [self](std::shared_ptr<VXCustomDragModel> edited, bool saved) {
                     // The editor may stay open for long, and the note can be closed under it; its
                     // result is then dropped with a warning.
                     if (!self) {
                         qWarning("note window: the edited note was closed meanwhile");
                         return;
                     }
                     if (saved) {
                         if (self->isVideo() && self->isVideoBoard()) self->addAttachedFile();
                         self->handleDataWithDragModelAfterEdit(edited);
                     } else if (self->isVideo()) {
                         // An edit that ends without saving removes a video note with its data. A
                         // plain note is left as it was.
                         self->closeAfterDeleting();
                     }
                 });
        });
    });
}

void SXDragItemWindowController::handleDataWithDragModelAfterEdit(
    const std::shared_ptr<VXCustomDragModel>& payload) {
    // Read once, before the record's kind is switched below. With ink the outcome depends on this
    // and on isVideo; without ink a movie keeps the note, then a picture does, and with none of
    // these the note is removed.
    const bool hasMovie = isVideoBoard();
    const auto& record = dragItemWindowModel();
    StrokeModelList strokes;
    if (payload) {
        Error error;
        // Ink that cannot be decoded leaves the list empty, so the edit goes on as one without
        // ink.
        auto decoded = payload->strokeDataToStrokeModels(&error);
        if (decoded)
            strokes = std::move(*decoded);
        else
            qWarning("note window: the edited ink is refused: %s",
                     error.localizedDescription().c_str());
    }
    const std::string videoTitle = localized("MLS_MultipleVideo");
    const std::string postItTitle = localized("MLS_PostItNotes");

    if (!strokes.empty()) {
        // The payload cannot be null here, as the strokes come from nowhere else.
        record->coverImageData = payload->imageData;
        record->strokeModels = strokes;
        showImageFromData(payload->imageData);
        if (hasMovie && isVideo()) {
            // The video note keeps its movie under the new ink; a plain
            // note with the same ink goes beside it.
            record->postItNoteType = kPostItNoteTypePostIt;
            // The record wears the new note's kind and title just for the request, which copies
            // it, and gets its own back right after. Moving the lines that restore it above the
            // request would send out a second video note.
            record->displayTitle = postItTitle;
            requestSendNewPostItNoteWithMoveFilePath(std::nullopt);
            record->postItNoteType = kPostItNoteTypeVideo;
            record->displayTitle = videoTitle;
        } else if (hasMovie) {
            // The other way round: a plain note that has a movie stays plain, and a new video note
            // is sent out with the movie's path.
            record->postItNoteType = kPostItNoteTypeVideo;
            record->displayTitle = videoTitle;
            requestSendNewPostItNoteWithMoveFilePath(validMoviePath());
            record->postItNoteType = kPostItNoteTypePostIt;
            record->displayTitle = postItTitle;
        } else {
            // With no movie left the note becomes a plain one. The record's title and the shown
            // title both lose the video wording, and the label, the edit button and the colours
            // are brought up to date one by one, as none of them follows the record by itself.
            record->postItNoteType = kPostItNoteTypePostIt;
            replaceAll(record->displayTitle, videoTitle, postItTitle);
            replaceAll(displayWindowTitle_, videoTitle, postItTitle);
            updateLabelFont();
            setEditButtonImage(kEditImage);
            setImageState(kNormalSuffix);
        }
        // Saved after the kind and title are settled, so the borrowed values from the branches
        // above do not reach the archive.
        saveDataAndMoveFileToLocal(std::nullopt);
    } else if (hasMovie) {
        parts_->thumbnail->setImage(
            sharedImageWithName(SXDragItemWindowModel::kMissingCoverImageName));
        saveDataAndMoveFileToLocal(std::nullopt);
    } else if (payload && !payload->imageData.empty()) {
        // Neither ink nor a movie, but a picture: the picture alone is enough to keep the note.
        record->coverImageData = payload->imageData;
        showImageFromData(payload->imageData);
        saveDataAndMoveFileToLocal(std::nullopt);
    } else {
        qInfo("note window: the edit left nothing; the note is removed");
        SXAlertMsgWindowController::sharedWindowController().showCenterMsg(
            localized("MLS_NoContentInPostItNotes"), 0.2, 2, {});
        // Closing comes last, since it may end this controller.
        closeAfterDeleting();
    }
}

void SXDragItemWindowController::showImageFromData(const Bytes& data) {
    // The bytes too, not only the picture: a drag hands out the bytes.
    parts_->thumbnail->setImageData(data);
    if (imageWithData(data).isNull()) qWarning("note window: the edited picture does not decode");
}

void SXDragItemWindowController::requestSendNewPostItNoteWithMoveFilePath(
    std::optional<std::filesystem::path> moveFilePath) {
    if (!delegate_) {
        qWarning("note window: no note service takes the new note");
        return;
    }
    // The new note gets a copy of the record, so that putting this note's kind and title back
    // afterwards does not change the new one.
    delegate_->dragItemWindowControllerRequestNewPostItNote(*this, dragItemWindowModel()->copy(),
                                                            std::move(moveFilePath));
}

void SXDragItemWindowController::maximizeBoard() {
    // A note taken back while its save is under way has no archive yet: the
    // board would come back without it, and the save, landing after, would
    // leave this version on disk beside the note the board becomes again.
    // The board comes back once the save has ended, with the archive it
    // replaces when it is minimised again.
    if (parts_->takingBack) return;
    // Set before the wait, because whenSettled may answer at once or much later; a second request
    // in between is dropped.
    parts_->takingBack = true;
    QPointer<SXDragItemWindowController> self(this);
    parts_->keeper->whenSettled([self](bool, const std::string&) {
        if (!self) return;
        self->parts_->takingBack = false;
        self->restoreImage();
        // The delegate is read before closing because close may end the controller, after which
        // delegate_ could not be read. The raw note pointer is used just after the check below
        // shows that the note still lives.
        auto* delegate = self->delegate_;
        SXDragItemWindowController* note = self.data();
        self->close();
        if (!self) {
            qWarning("note window: the board note ended on closing; it is not taken back");
            return;
        }
        if (delegate) delegate->dragItemWindowControllerRequestMaxmize(*note);
    });
}

void SXDragItemWindowController::closeAfterDeleting() {
    // The data goes first, while the controller is certain to exist; close may end it.
    removeDataFromLocal();
    close();
}

// ---- Copy, save as, close ----------------------------------------------------------------

void SXDragItemWindowController::onClickPaste() {
    parts_->keeper->saveAgainIfNotOnDisk();
    const QImage image = parts_->thumbnail->image();
    // A plain note is copied as a picture and needs no file. A video note is copied as a file URL,
    // so it has to wait for the conversion.
    if (!isVideo()) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setImage(image);
        return;
    }
    SXMatomoController::sendLogWithFeature(kCopyVideoEvent);
    QPointer<SXDragItemWindowController> self(this);
    checkTransformFileWithCompletion([self](bool ok) {
        if (!ok || !self) return;
        self->addAttachedFile();
        // Asked again after the conversion, so that the clipboard names the file that exists now;
        // a success from checkTransformFileWithCompletion does not by itself prove that there is
        // one.
        const auto movie = self->validMoviePath();
        if (!movie) {
            qWarning("note window: the video note has no movie to copy");
            return;
        }
        auto mime = std::make_unique<QMimeData>();
        mime->setUrls({QUrl::fromLocalFile(QString::fromStdString(movie->string()))});
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setMimeData(mime.release());  // the clipboard owns it
    });
}

void SXDragItemWindowController::onClickSaveImg() {
    parts_->keeper->saveAgainIfNotOnDisk();
    SXMatomoController::sendLogWithFeature(kSaveAsEvent);
    // A plain note is one picture and gets a file panel. A video note is saved as a picture and a
    // movie, so the user picks a folder, after the conversion has ended.
    if (!isVideo()) return saveOrOpenFilePanelForImage(parts_->thumbnail->image(), window());
    QPointer<SXDragItemWindowController> self(this);
    checkTransformFileWithCompletion([self](bool ok) {
        if (!ok || !self) return;
        self->addAttachedFile();
        self->openFolderToSave();
    });
}

void SXDragItemWindowController::saveOrOpenFilePanelForImage(const QImage& image,
                                                             QWidget* attachedWindow) {
    const auto folder = PreferenceController::savingScreenshotFolderPath();
    if (!folder || folder->empty()) {
        qWarning("note window: no screenshot folder is set; save as does nothing");
        return;
    }
    // Closing an open dialog rejects it, so its finished handler writes nothing. The pointer is
    // then free for the new panel.
    if (parts_->savePanel) parts_->savePanel->close();  // deletes itself
    // Set back to PNG for each new panel, to match its filter and its suffix; a type chosen in an
    // earlier panel would otherwise decide the encoding.
    allowedFileType_ = "png";
    auto* panel = new QFileDialog(attachedWindow);
    parts_->savePanel = panel;
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // Qt's own dialog is needed because the accessory view is put into its layout below; a native
    // one has no such layout.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    panel->setDirectory(QString::fromStdString(*folder));
    panel->setNameFilter("*.png");
    panel->setDefaultSuffix("png");
    // The suffix is written out because the stem already has dots in its time: the end of
    // "10.20.30" would look like a suffix.
    panel->selectFile(QString::fromStdString(screenshotFileStem() + ".png"));

    auto* accessory = new SXSavePanelAccessoryView(panel);
    const Rect desired = accessory->desiredRect();
    accessory->setFixedSize(static_cast<int>(desired.size.width),
                            static_cast<int>(desired.size.height));
    // The accessory takes a new row under the existing ones, across the full width. If the layout
    // were not a grid, this step would be skipped.
    if (auto* grid = qobject_cast<QGridLayout*>(panel->layout()))
        grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
    connect(accessory->fileExtensionButton(), &QComboBox::currentTextChanged, this,
            [this](const QString& title) { onClickPopupButton(title); });

    // The picture is captured when the panel opens, so a cover that changes while the user chooses
    // a name does not change what is saved.
    connect(panel, &QFileDialog::finished, this, [this, panel, image](int result) {
        if (result != QDialog::Accepted || panel->selectedFiles().isEmpty()) return;
        fs::path path = panel->selectedFiles().first().toStdString();
        const std::string type = allowedFileType_;
        // The suffix is added, not exchanged: a name ending in "10.20.30" has ".30" as its
        // extension, and replacing that would eat the seconds. So "note.jpg" saved as gif becomes
        // "note.jpg.gif".
        if (path.extension() != "." + type) path += "." + type;
        Bytes bytes;
        if (type == "jpg")
            bytes = jpegRepresentationWithCompressQuality(image, 1.0);
        else if (type == "gif")
            bytes = gifRepresentation(image);
        else
            bytes = pngRepresentation(image);
        writeUserFile(path, bytes);
    });
    panel->setWindowModality(Qt::WindowModal);
    // open returns at once and the result arrives in the finished handler above; the modality
    // blocks just the note's window meanwhile.
    panel->open();
}

void SXDragItemWindowController::onClickPopupButton(const QString& title) {
    const std::string type = SXSavePanelAccessoryView::fileExtensionForTitle(title);
    // A title that stands for no type leaves the earlier choice in force.
    if (type.empty()) return;
    allowedFileType_ = type;
    if (auto* panel = parts_->savePanel.data()) {
        panel->setNameFilter(QString::fromStdString("*." + type));
        panel->setDefaultSuffix(QString::fromStdString(type));
    }
}

void SXDragItemWindowController::openFolderToSave() {
    if (parts_->savePanel) parts_->savePanel->close();  // deletes itself
    auto* panel = new QFileDialog(window());
    parts_->savePanel = panel;
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setOption(QFileDialog::ShowDirsOnly);
    panel->setFileMode(QFileDialog::Directory);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    // Taken when the panel opens, while the movie is looked up after the user accepts.
    const QImage image = parts_->thumbnail->image();
    connect(panel, &QFileDialog::finished, this, [this, panel, image](int result) {
        if (result != QDialog::Accepted || panel->selectedFiles().isEmpty()) return;
        const fs::path folder = panel->selectedFiles().first().toStdString();
        const std::string stamp = timeStamp().toStdString();
        // One stamp is used for both files, so the picture and the movie saved together carry the
        // same time in their names. The picture is written first and is kept even if the movie
        // cannot be copied.
        writeUserFile(folder / (localized("MLS_ScreenShotFigure") + " " + stamp + ".png"),
                      pngRepresentation(image));
        const auto movie = validMoviePath();
        if (!movie) return;
        const fs::path target =
            folder / (localized("MLS_VideoRecord") + " " + stamp + movie->extension().string());
        std::error_code error;
        // With no copy option an existing target is an error and is not overwritten; it is
        // reported like other failures.
        if (!fs::copy_file(*movie, target, fs::copy_options::none, error)) {
            qWarning("note window: the movie was not copied to %s: %s", target.c_str(),
                     error.message().c_str());
            AlertController::showAlertWithMessage(stringWithArguments(
                localized("MLS_NoteFileNotSaved"), {target.string() + ": " + error.message()}));
        }
    });
    panel->setWindowModality(Qt::ApplicationModal);
    panel->open();
}

// Writes the bytes or tells the user why not. An empty reason stands for success, and empty bytes
// are caught before writing, since they would otherwise leave an empty file.
void SXDragItemWindowController::writeUserFile(const fs::path& path, const Bytes& bytes) {
    Error error;
    std::string reason;
    if (bytes.empty())
        reason = "the picture could not be encoded";
    else if (!writeFileAtomically(path, bytes, &error, 0644))
        reason = error.localizedDescription();
    if (reason.empty()) return;
    qWarning("note window: %s was not saved: %s", path.c_str(), reason.c_str());
    AlertController::showAlertWithMessage(
        stringWithArguments(localized("MLS_NoteFileNotSaved"), {path.string() + ": " + reason}));
}

void SXDragItemWindowController::onClickClose() {
    // Closing a note by its button deletes its stored data, so the user is asked first unless that
    // query is switched off.
    if (!PreferenceController::queryBeforeClosePostItNote()) return closeAfterDeleting();
    const std::string done = localized("MLS_Done");
    const std::string cancel = localized("MLS_Cancel");
    // Boards get a plain query that names their kind, without the box that switches the query off.
    if (isBoard()) {
        const std::string message =
            stringWithArguments(localized("MLS_YouWillDeleteWhiteBoardBufferAndIsntRecover"),
                                {boardTitleForType(dragItemWindowModel()->postItNoteType)});
        if (AlertController::showConfirmAlert(done, cancel, message)) closeAfterDeleting();
        return;
    }
    const bool ok = AlertController::showConfirmCheckBoxAlert(
        done, cancel, localized("MLS_DuWantToDeletePostItNote"), [](bool checked) {
            // The box means "do not ask again", so the setting stores its opposite: checked gives
            // false.
            if (!PreferenceController::setQueryBeforeClosePostItNote(!checked))
                qWarning("note window: the close query setting was not stored");
        });
    if (ok) return closeAfterDeleting();
    // On cancel the query is switched on again, so a box ticked in a cancelled alert does not
    // silence later ones.
    if (!PreferenceController::setQueryBeforeClosePostItNote(true))
        qWarning("note window: the close query setting was not stored");
}

// ---- Movie --------------------------------------------------------------------------------

void SXDragItemWindowController::checkTransformFileWithCompletion(
    std::function<void(bool ok)> completion) {
    // This refers to the parameter, so it serves the early exits alone; once the completion is
    // moved into the worker's task it must not be used. The completion may therefore run before
    // this method returns, or on a later turn of the main thread.
    auto complete = [&completion](bool ok) {
        if (completion) completion(ok);
    };
    const auto url = parts_->storage->movieFileURL();
    const auto path = url ? pathForFileURLText(*url) : std::nullopt;
    // A path whose extension lacks "mov" needs no conversion and succeeds at once, without a look
    // at whether the file exists. That is why callers look the movie up again.
    if (path && path->extension().string().find("mov") == std::string::npos) return complete(true);
    const auto movPath = validMoviePath();
    if (!movPath) {
        qWarning("note window: the note has no movie to convert");
        return complete(false);
    }
    // Remuxing moves the streams into another container without encoding them anew, so the copy
    // needs about as much room as the movie itself.
    const uint64_t size = fileSizeWithPath(*movPath);
    if (!hasEnoughDiskSpaceWithSize(size)) {
        qWarning("note window: too little disk for a copy of %s", movPath->c_str());
        AlertController::showAlertWithMessage(
            localized("MLS_HarddiskSpaceNotEnoughtAndPleaseClearIt"));
        return complete(false);
    }
    auto mark = std::make_shared<MovieConversionMark>(*movPath);
    // The worker merely carries this pointer; it is tested and used on the main thread, where the
    // note can be closed.
    QPointer<SXDragItemWindowController> self(this);
    QThreadPool::globalInstance()->start(
        [self, mov = *movPath, mark, completion = std::move(completion)]() mutable {
            // The copy is made beside the source under the same stem: "a.mov" gives "a.mp4".
            fs::path mp4 = mov;
            mp4.replace_extension("mp4");
            auto error = remuxToMp4(mov.string(), mp4.string());
            // The copy is checked just when the remux succeeded, and the QuickTime file is removed
            // just when both passed, so a failure leaves the source in place.
            if (!error) error = checkMp4Copy(mov.string(), mp4.string());
            const std::string reason = error ? error->localizedDescription() : std::string();
            runOnMain([self, mov, mark = std::move(mark), completion = std::move(completion),
                       reason]() mutable {
                // The mark is held through the work and dropped here, before the source is removed
                // and the completion runs.
                mark.reset();
                // For a note that has gone the completion is not called and the source is not
                // removed, so a caller must not count on being called back.
                if (!self) {
                    qWarning("note window: %s converted for a note that is gone", mov.c_str());
                    return;
                }
                if (!reason.empty()) {
                    qWarning("note window: %s not converted: %s", mov.c_str(), reason.c_str());
                    AlertController::showAlertWithMessage(
                        stringWithArguments(localized("MLS_VideoConversionFailed"), {reason}));
                    if (completion) completion(false);
                    return;
                }
                // Done before the completion, so that the callers' next lookup finds the source
                // gone, unless a drag still holds it.
                self->removeConvertedMovie(mov);
                if (completion) completion(true);
            });
        });
}

void SXDragItemWindowController::removeConvertedMovie(const fs::path& movPath) {
    // While the thumbnail may be dragged the path is just parked. The thumbnail's mouse up and the
    // drag's end take it from there.
    if (parts_->dragRunning) {
        parts_->movieToRemove = movPath;
        return;
    }
    (void)removeRecordingMovie(movPath, parts_->workingFolder);  // logs a refusal
}

void SXDragItemWindowController::addAttachedFile() {
    // Without a valid movie the thumbnail keeps the path it had.
    if (const auto movie = validMoviePath()) parts_->thumbnail->realFilePath = movie->string();
}

void SXDragItemWindowController::updateCoverImageFromMovie() {
    QPointer<SXDragItemWindowController> self(this);
    // Waiting for a save under way lets the checks in makeCoverFromMovie see the note's folder and
    // movie as that save left them.
    parts_->keeper->whenSettled([self](bool, const std::string&) {
        if (self) self->makeCoverFromMovie();
    });
}

void SXDragItemWindowController::updateCoverImageFromMovieWhenMissing() {
    if (!isVideo() || dragItemWindowModel()->hasCoverOfItsOwn()) return;
    updateCoverImageFromMovie();
}

void SXDragItemWindowController::makeCoverFromMovie() {
    if (dataFilePath().empty()) return;
    const auto movie = validMoviePath();
    if (!movie) return;
    // A QuickTime file may be a recording still being written, which gives
    // no frame yet; its MPEG-4 copy, attached once made, gives the picture.
    if (movie->extension() == ".mov" && recordingsBeingFinished() > 0) return;
    // Asked again for the same movie (the end of the busy look, then the
    // movie's copy attached), it is decoded once, and a failure logged once.
    if (parts_->coverMovie == *movie) return;
    // Remembered before the decoding ends, so a request during it is dropped too. The path is
    // compared, so the MPEG-4 copy counts as a new movie and gets its own try after the QuickTime
    // file.
    parts_->coverMovie = *movie;
    // The size of the thumbnail's area: the window without its title bar.
    const QSize size(parts_->window->width(), parts_->window->height() - kTitleBarHeight);
    QPointer<SXDragItemWindowController> self(this);
    makeMovieCover(*movie, size, [self, movie = *movie](const MovieCover& cover) {
        if (!self) return;
        if (cover.image.isNull()) {
            qWarning("note window: no cover from %s: %s", movie.c_str(), cover.failure.c_str());
            return;
        }
        self->takeCoverFromMovie(movie, cover.png);
    });
}

void SXDragItemWindowController::takeCoverFromMovie(const fs::path& movie, const Bytes& png) {
    // The note's folder went meanwhile (closed, or an abandoned edit).
    if (dataFilePath().empty() || !validMoviePath()) {
        qInfo("note window: the cover from %s came after the note left it", movie.c_str());
        return;
    }
    // The record and the thumbnail get the same bytes, so the archive saved below and a drag from
    // the thumbnail show the same cover.
    dragItemWindowModel()->coverImageData = png;
    parts_->thumbnail->setImageData(png);
    // The storage puts parked pictures back before archiving, so the
    // rewritten archive keeps them.
    saveDataAndMoveFileToLocal(std::nullopt);
}

// ---- Dragging ------------------------------------------------------------------------------

std::shared_ptr<VXCustomDragModel> SXDragItemWindowController::curDragModel() const {
    // Builds what a drag or the ink editor gets: the cover, the ink if there is any, the place
    // where the note is held, and the folder of its archive.
    auto payload = std::make_shared<VXCustomDragModel>();
    const auto& record = dragItemWindowModel();
    payload->imageData = record->coverImageData;
    payload->videoNote = record->isVideoNote();
    // A note without cover bytes still hands over a picture, encoded from what the thumbnail
    // shows.
    if (payload->imageData.empty())
        payload->imageData = pngRepresentation(parts_->thumbnail->image());
    if (!record->strokeModels.empty())
        payload->strokePointData =
            VXCustomDragModel::strokePointDataForStrokeModels(record->strokeModels);
    const double width = parts_->thumbnail->width();
    const double height = parts_->thumbnail->height();
    if (width > 0 && height > 0) {
        // The pressed point becomes a share of the thumbnail's size, with y counted from the
        // bottom: at x 50 of 200 the ratio is 0.25, and at y 25 of 100 it is 0.75. The test above
        // keeps a thumbnail without size from dividing by zero.
        payload->xPositionRatio = moustDownPointInDragView_.x() / width;
        payload->yPositionRatio = (height - moustDownPointInDragView_.y()) / height;
    }
    // The archive's folder is passed, not the archive itself. A path that does not parse as a file
    // URL leaves the field as it was.
    if (const auto archive = pathForFileURLText(dataFilePath()))
        payload->movieFolderPath = archive->parent_path().string();
    return payload;
}

}  // namespace sx
