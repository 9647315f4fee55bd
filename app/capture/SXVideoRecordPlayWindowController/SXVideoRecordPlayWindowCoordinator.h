#pragma once
// What the record bar asks of the program, and what it tells the one who
// opened it. Capture sits below the program's coordinator, the note service
// and the toolbar, so the shell implements the first interface and hands it
// to the bar, and the toolbar window controller implements the second.
//
// Rules:
// - Main thread only.
// - Every method has a do-nothing default; a question without an answer is
//   "no": no room for a recording (so a bar without a program stops at the
//   next free-space check), no region window, no note added, no room entered.
// - The bar builds every text it shows; the program only puts it up.

#include <cstdint>
#include <filesystem>
#include <string>

#include "app/shell/MainWindowCoordinator/CoordinatorWindowFactories.h"
#include "platform/Geometry.h"

namespace sx {

class SXVideoRecordPlayWindowCoordinator {
public:
    virtual ~SXVideoRecordPlayWindowCoordinator() = default;

    // Whether the volume the recordings are written to has room for one
    // (2,000,000,000 bytes).
    virtual bool hasEnoughDiskSpaceForRecording() const { return false; }
    // The recording-region window's frame (screen space, y up); the zero
    // rectangle when there is none.
    virtual Rect videoRecordRectangleWindowFrame() const { return {}; }
    // The recording area (SXToolController::videoRecordSize values).
    virtual uint64_t videoRecordSize() const { return 2; }

    // A centre message: its text, the backdrop's opacity and how long it
    // shows.
    struct CenterMessage {
        std::string text;
        double backgroundAlpha = 0;
        double seconds = 0;
    };
    // Adds a video note for the QuickTime file of a stopped recording; false
    // when no note was added. `saved` shows once the note is on disk, never
    // before: a note that cannot be stored says so itself.
    virtual bool addVideoNote(const std::filesystem::path& movPath, const CenterMessage& saved) {
        (void)movPath, (void)saved;
        return false;
    }
    virtual void hideNoteWindows() {}
    virtual void hideBusyForAllWindows() {}

    // The cloud board's room and the toolbar: a room entered, the toolbar's
    // current type (1 screenshot minibar, 2 post-it minibar), and the end of
    // a screenshot flow started from the room.
    virtual bool enterCloudWorkingBoard() const { return false; }
    virtual uint64_t currentToolbarType() const { return 0; }
    virtual void finishScreenshotFlowFromCloudBoard() {}
    // "SX_NotificationKey_PlayVideoRecord", no object.
    virtual void postPlayVideoRecordNotification() {}

    // The key text of a hot key ("Ctrl+Shift+R"), empty when it has none.
    virtual std::string valueStringForHotkeyDefine(uint64_t hotkeyDefine) const {
        (void)hotkeyDefine;
        return {};
    }
    virtual void sendFeatureAnalytics(int64_t feature) { (void)feature; }
};

// Told when a recording has stopped, however it stopped (kept, thrown away
// or failed to start). Passed through the coordinator as a
// VideoRecordWindowDelegate.
class SXVideoRecordPlayWindowControllerDelegate : public VideoRecordWindowDelegate {
public:
    virtual void videoRecordPlayWindowControllerFinishVideoRecord() {}
};

}  // namespace sx
