#pragma once
// The note ink editor as the window coordinator knows it. The coordinator
// lives below the notes and sees a note's payload only as the opaque
// NoteDragPayload; here the payload is the canvas's VXCustomDragModel, and
// the editor window forwards the coordinator's calls (the writing board's
// keys, its pen's surface, the modal run) to the editor.
//
// Rules:
// - Main thread only.
// - A modal run that ends in any way (a save, the window's close button,
//   another run superseding it) closes the editor, so its completion is
//   called exactly once.
// - A payload that is not a VXCustomDragPayload opens an empty note.

#include <memory>
#include <string>

#include "app/canvas/VXCustomDragModel.h"
#include "app/notes/SXImageInkEditWindowController/SXImageInkEditWindowController.h"
#include "app/shell/MainWindowCoordinator/CoordinatorWindowFactories.h"

namespace sx {

class ModalRunner;

class VXCustomDragPayload final : public NoteDragPayload {
public:
    explicit VXCustomDragPayload(std::shared_ptr<VXCustomDragModel> model)
        : customDragModel(std::move(model)) {}
    std::shared_ptr<VXCustomDragModel> customDragModel;
    bool isVideoNote() const override { return customDragModel && customDragModel->videoNote; }
};

class NoteInkEditWindow final : public ImageInkEditWindow {
public:
    // The editor over the payload; `runner` runs its window (the services'
    // stopModal is set to end that run).
    NoteInkEditWindow(std::shared_ptr<NoteDragPayload> payload, const std::string& windowTitle,
                      ImageInkEditCompletion completion,
                      SXImageInkEditWindowController::Services services, ModalRunner& runner);
    ~NoteInkEditWindow() override;

    SXImageInkEditWindowController& controller() { return *controller_; }

    void requestSave() override;
    void requestToggle() override;
    void requestClear() override;
    Rect mouseMountFrameInScreen() const override;

    void showWindow() override;
    void makeKeyAndOrderFront() override;
    void orderOut() override;
    void close() override;
    bool isVisible() const override;
    Rect frame() const override;
    void setFrameOrigin(Point origin) override;
    void endModalWindow() override;

private:
    std::unique_ptr<SXImageInkEditWindowController> controller_;
};

}  // namespace sx
