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
// - frame() and setFrame() are in screen space (y up, DESIGN.md).

#include <QObject>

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

class QWidget;

namespace sx {

class VXCustomDragModel;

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
    void saveDataAndMoveFileToLocal(std::optional<std::filesystem::path> moviePath);
    void removeDataFromLocal();
    void imageToCache();
    void restoreImage();

    // ---- Buttons and looks ---------------------------------------------------------------
    void updateToolbarButtons();
    void updateLabelFont();
    void showBusy();
    void hideBusy();
    bool isBusy() const;

    // ---- Movie ----------------------------------------------------------------------------
    void checkTransformFileWithCompletion(std::function<void(bool ok)> completion);
    void addAttachedFile();
    void updateCoverImageFromMovie();

    // ---- Dragging ---------------------------------------------------------------------------
    // The note's payload for a drag or the ink editor.
    std::shared_ptr<VXCustomDragModel> curDragModel() const;

protected:
    std::string displayWindowTitle_;
    SXDragItemWindowControllerDelegate* delegate_ = nullptr;  // not owned

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace sx
