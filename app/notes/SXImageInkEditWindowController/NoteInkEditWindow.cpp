/*
 * Fits the note ink editor to the window interface the coordinator uses. The constructor unwraps
 * the payload into a drag model for the controller, and the completion wraps the edited model
 * again on its way back. The other calls pass straight to the controller, which owns the editing
 * and the window.
 */
#include "app/notes/SXImageInkEditWindowController/NoteInkEditWindow.h"

#include "app/shell/MainWindowCoordinator/ModalRunner.h"

namespace sx {

NoteInkEditWindow::NoteInkEditWindow(std::shared_ptr<NoteDragPayload> payload,
                                     const std::string& windowTitle,
                                     ImageInkEditCompletion completion,
                                     SXImageInkEditWindowController::Services services,
                                     ModalRunner& runner) {
    std::shared_ptr<VXCustomDragModel> model;
    if (auto* note = dynamic_cast<VXCustomDragPayload*>(payload.get()))
        model = note->customDragModel;
    // A null payload also opens an empty note, but without the warning.
    if (!model && payload)
        qWarning("Note ink editor: a payload of another kind opens an empty note");
    // This replaces any stopModal the caller set, and must come before services is moved below. It
    // keeps a reference to the runner, which therefore has to outlive the editor's use of it.
    services.stopModal = [this, &runner] { runner.stopModal(*this); };
    auto done = [completion = std::move(completion)](std::shared_ptr<VXCustomDragModel> edited,
                                                     bool saved) {
        if (!completion) return;
        // Without an edited model the receiver gets a null payload, not a wrapper around nothing.
        completion(edited ? std::make_shared<VXCustomDragPayload>(std::move(edited)) : nullptr,
                   saved);
    };
    controller_ = SXImageInkEditWindowController::windowControllerWithCustomDragModel(
        std::move(model), windowTitle, std::move(done), std::move(services));
}

NoteInkEditWindow::~NoteInkEditWindow() {
    // The editor's own close may not stop a run that is gone with us.
    controller_->close();
}

void NoteInkEditWindow::requestSave() {
    controller_->requestSave();
}
void NoteInkEditWindow::requestToggle() {
    controller_->requestToggle();
}
void NoteInkEditWindow::requestClear() {
    controller_->requestClear();
}
Rect NoteInkEditWindow::mouseMountFrameInScreen() const {
    return controller_->mouseMountFrameInScreen();
}

void NoteInkEditWindow::showWindow() {
    controller_->showWindow();
}
void NoteInkEditWindow::makeKeyAndOrderFront() {
    controller_->makeKeyAndOrderFront();
}
void NoteInkEditWindow::orderOut() {
    controller_->orderOut();
}
void NoteInkEditWindow::close() {
    controller_->close();
}
bool NoteInkEditWindow::isVisible() const {
    return controller_->isVisible();
}
Rect NoteInkEditWindow::frame() const {
    return controller_->frame();
}
void NoteInkEditWindow::setFrameOrigin(Point origin) {
    controller_->setFrameOrigin(origin);
}

// The destructor closes the controller again later, so its close has to accept repeated calls.
void NoteInkEditWindow::endModalWindow() {
    controller_->orderOut();
    controller_->close();
}

}  // namespace sx
