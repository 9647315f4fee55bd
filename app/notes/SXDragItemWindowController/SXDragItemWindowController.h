#pragma once
// One post-it note floating on the desktop: its thumbnail (dragged out to
// boards and other programs), a title bar with the kind title and serial,
// and four buttons: edit (play for a video note), copy, save as and close.
//
// Rules:
// - Main thread only.
// - The controller owns its window and its storage (SXDragItemStorage),
//   whose queue runs the note's file work.
// - A note is shown while it has a delegate (the note service) and hidden
//   while it has none; closing the window of a hidden note does not end it,
//   closing it while shown tells the delegate dragItemWindowControllerClosed.
//   The delegate must not destroy the controller inside that call (the
//   window is still in its close event): it lets it go on a later turn.
// - frame() and setFrame() are in screen space (y up, DESIGN.md).
// - A video note is known by its kind, never by its title's text: a title
//   in a language whose video title is empty or a substring of another
//   kind's title must not turn every note into a video note.
// - The movie check always completes: no movie, a refused path, too little
//   disk or a failed conversion completes with false (the last two with an
//   alert). The converted QuickTime file is removed only once no drag of
//   this note runs, since a drag may carry it.
// - Paths read from the record, the archive place or a payload are used
//   only inside the working folder (NoteFiles.h, RecordingFiles.h), and
//   deletions go through their checked removals.
// - Every write the user asked for (save as, the folder choice) that fails
//   is logged and shown in an alert.

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPoint>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/notes/SXDragItemWindowController/SXDragItemWindowControllerDelegate.h"
#include "app/notes/SXDragItemWindowModel/SXDragItemStorage.h"
#include "app/notes/SXDragItemWindowModel/SXDragItemWindowModel.h"
#include "app/notes/VXDragAndDrop/SXDraggingImageView.h"
#include "platform/Geometry.h"

class QFileDialog;
class QLabel;
class QWidget;

namespace sx {

class VXCustomDragModel;
class SXButton1;

class SXDragItemWindowController : public QObject, public SXDraggingImageViewDelage {
    Q_OBJECT
public:
    // The note of `record` under `displayTitle` (kind title and serial), at
    // `windowLevel`, reopened from the archive at `dataFilePath` (URL text)
    // or new when that is empty. The window is made at once, hidden.
    SXDragItemWindowController(std::shared_ptr<SXDragItemWindowModel> record,
                               std::string displayTitle, int windowLevel, std::string dataFilePath,
                               std::filesystem::path workingFolder);
    ~SXDragItemWindowController() override;

    QWidget* window() const;
    SXDraggingImageView* draggingImageView() const;
    const std::shared_ptr<SXDragItemWindowModel>& dragItemWindowModel() const;
    SXDragItemStorage& storage() const;
    // The archive's URL text; empty before the first save.
    std::string dataFilePath() const;
    const std::string& displayWindowTitle() const { return displayWindowTitle_; }
    void setDisplayWindowTitle(const std::string& title);

    SXDragItemWindowControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(SXDragItemWindowControllerDelegate* delegate) { delegate_ = delegate; }

    // ---- The window ---------------------------------------------------------------------
    void showWindow();
    void makeKeyAndOrderFront();
    void close();
    bool isVisible() const;
    Rect frame() const;
    void setFrame(const Rect& frame);

    // ---- Sorting ----------------------------------------------------------------------------
    bool isBoard() const;
    // The record is a video note: its kind, never its title's text.
    bool isVideo() const;
    // The note's movie file exists.
    bool isVideoBoard() const;

    // ---- Storage ----------------------------------------------------------------------------
    // Every save goes through the note's NoteSaveKeeper: a failed one is
    // logged, told to the user in an alert (unless the note service holds
    // such alerts back) and tried again when the user next acts on the note
    // (presses it, drags it, edits, copies or saves it as a file) or the
    // program quits; the note stays on the screen meanwhile.
    void saveDataAndMoveFileToLocal(std::optional<std::filesystem::path> moviePath);
    // False from a failed save until a later one succeeds.
    bool isOnDisk() const;
    // Saves again when the last save failed; `settled` hears, once the
    // saves under way have ended, whether the note is on disk and why not.
    void storeIfNotOnDisk(std::function<void(bool onDisk, const std::string& failure)> settled);
    // The stored note (archive URL text) this one replaces: its folder is
    // deleted once this note is on disk.
    void setReplacedDataFilePath(std::string dataFilePath);
    void removeDataFromLocal();
    void imageToCache();
    void restoreImage();

    // ---- Buttons and looks ---------------------------------------------------------------
    // Title-bar height and the smallest title size; a title that does not
    // fit at the smallest size is cut with an ellipsis.
    static constexpr int kTitleBarHeight = 32;
    static constexpr double kLargestTitlePointSize = 18;
    static constexpr double kTitlePointSizeStep = 3;
    static constexpr double kSmallestTitlePointSize = 9;

    // The title bar's and the thumbnail's colour for a kind in a look, the
    // look named by its image-state suffix ("-Normal", "-Highlighted" for
    // hover, "-Selected" for pressed; any other reads as "-Normal").
    static QColor windowColorForImageState(PostItNoteType type, const std::string& state);
    static QColor bgColorForImageState(PostItNoteType type, const std::string& state);
    void setImageState(const std::string& state);
    const std::string& imageState() const { return imageState_; }

    void updateToolbarButtons();
    void updateLabelFont();
    QLabel* titleLabel() const;
    QWidget* titleBgView() const;
    SXButton1* editButton() const;
    SXButton1* pasteButton() const;
    SXButton1* fileSaveButton() const;
    SXButton1* exitButton() const;
    // The image the edit button shows ("ic_edit-memo_n", or the play image).
    const std::string& editButtonImageName() const { return editButtonImageName_; }

    // ---- Pointer -----------------------------------------------------------------------------
    void mouseEntered();
    // `stillInside`: the pointer is still over the content (a child took it).
    void mouseExited(bool stillInside);
    // A press anywhere on the window but the thumbnail and the buttons.
    void mouseDown();
    void mouseUp(QPoint pointInContent);

    // ---- The four buttons ------------------------------------------------------------------
    void onClickEdit();
    void onClickPaste();
    void onClickSaveImg();
    void onClickClose();
    void editBoard();
    // Hands the movie to the user's player; says so when none takes it.
    void playMovie(const std::filesystem::path& movie);
    void maximizeBoard();
    // Takes back what the ink editor returned (null: nothing came back).
    void handleDataWithDragModelAfterEdit(const std::shared_ptr<VXCustomDragModel>& payload);
    // Asks the delegate for a second note made from a copy of this record.
    void requestSendNewPostItNoteWithMoveFilePath(
        std::optional<std::filesystem::path> moveFilePath);
    // The save dialog for `image`, window-modal on `attachedWindow`; open
    // while savePanel() is not null. Nothing without a screenshot folder.
    void saveOrOpenFilePanelForImage(const QImage& image, QWidget* attachedWindow);
    // The folder choice of a video note: its image and its movie are copied
    // into the folder chosen.
    void openFolderToSave();
    // The save dialog's format pop-up chose the item titled `title`.
    void onClickPopupButton(const QString& title);
    QFileDialog* savePanel() const;
    // The file type the save dialog writes ("png", "jpg" or "gif").
    const std::string& allowedFileType() const { return allowedFileType_; }
    void showBusy();
    void hideBusy();
    bool isBusy() const;

    // ---- Movie ----------------------------------------------------------------------------
    void checkTransformFileWithCompletion(std::function<void(bool ok)> completion);
    void addAttachedFile();
    // The movie's first frame becomes the cover, shown and stored, once the
    // saves under way have ended (a new recording's note asks before its
    // first save is done). The frame is decoded off the main thread; the
    // window and the record change on it when it comes. One movie is tried
    // once: a movie that gives no frame leaves the cover as it was and is
    // logged once.
    void updateCoverImageFromMovie();
    // The same for a video note that has no picture of its own (a
    // recording's note, or one stored without a cover); a cover that ink or
    // an edit gave is kept.
    void updateCoverImageFromMovieWhenMissing();

    // ---- Dragging ---------------------------------------------------------------------------
    // The note's payload for a drag or the ink editor: the grab point as
    // fractions of the thumbnail from its bottom-left corner.
    std::shared_ptr<VXCustomDragModel> curDragModel() const;
    QPoint moustDownPointInDragView() const { return moustDownPointInDragView_; }
    void setMoustDownPointInDragView(QPoint point) { moustDownPointInDragView_ = point; }

    // SXDraggingImageViewDelage
    void draggingImageViewDidMouseDownWithPoint(QPoint point) override;
    void draggingImageViewDidMouseUpWithPoint(QPoint point) override;

protected:
    std::string displayWindowTitle_;
    SXDragItemWindowControllerDelegate* delegate_ = nullptr;  // not owned

private:
    void setUpWindow();
    void setUpButton(SXButton1* button, const std::string& imageName, const std::string& toolTip);
    void setEditButtonImage(const std::string& imageName);
    void showImageFromData(const Bytes& data);
    std::optional<std::filesystem::path> validMoviePath() const;
    void removeConvertedMovie(const std::filesystem::path& movPath);
    void makeCoverFromMovie();
    void takeCoverFromMovie(const std::filesystem::path& movie, const Bytes& png);
    void closeAfterDeleting();
    void writeUserFile(const std::filesystem::path& path, const Bytes& bytes);

    std::string imageState_;
    std::string editButtonImageName_;
    std::string allowedFileType_ = "png";
    QPoint moustDownPointInDragView_;
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace sx
