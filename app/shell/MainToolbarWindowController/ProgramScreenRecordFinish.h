#pragma once
// Where a finished recording's MPEG-4 copy goes in this program: the record
// bar, through the coordinator, drops its QuickTime file, and the note
// service lets the newest video note take the copy.
//
// Rules:
// - Called on the main thread only (the recorder delivers there).
// - Installed once at start-up with setScreenRecordFinishDelegate.

#include "app/capture/SXScreenRecordController/SXScreenRecordController.h"

namespace sx {

class ProgramScreenRecordFinish final : public ScreenRecordFinishDelegate {
public:
    void deleteCurVideoRecordingFile() override;
    void dragItemWindowControllerUpadteRealFile() override;
};

}  // namespace sx
