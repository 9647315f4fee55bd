#pragma once
// What a shown note window tells its owner, the note service. Every method
// has an empty default; each takes the calling window first.

#include <filesystem>
#include <memory>
#include <optional>

namespace sx {

class SXDragItemWindowController;
class SXDragItemWindowModel;

class SXDragItemWindowControllerDelegate {
public:
    virtual ~SXDragItemWindowControllerDelegate() = default;
    // The note's window closed while it was shown: the note ends.
    virtual void dragItemWindowControllerClosed(SXDragItemWindowController& controller) {
        (void)controller;
    }
    // A board note asks to be taken back onto its board.
    virtual void dragItemWindowControllerRequestMaxmize(SXDragItemWindowController& controller) {
        (void)controller;
    }
    // An edit makes a second note from `record`, with a movie when given.
    virtual void dragItemWindowControllerRequestNewPostItNote(
        SXDragItemWindowController& controller, std::shared_ptr<SXDragItemWindowModel> record,
        std::optional<std::filesystem::path> moveFilePath) {
        (void)controller, (void)record, (void)moveFilePath;
    }
    virtual void dragItemWindowControllerDidEnter(SXDragItemWindowController& controller) {
        (void)controller;
    }
    virtual void dragItemWindowControllerDidOut(SXDragItemWindowController& controller) {
        (void)controller;
    }
};

}  // namespace sx
