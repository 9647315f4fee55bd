#pragma once
// Where a finished recording's MPEG-4 copy goes in this program: the note
// service lets the video note of that recording take the copy; a copy that
// failed is told to the user, whose note keeps the QuickTime movie.
//
// Rules:
// - Called on the main thread only (the recorder delivers there).
// - Installed once at start-up with setScreenRecordFinishDelegate.

#include "app/capture/SXScreenRecordController/SXScreenRecordController.h"

namespace sx {

class ProgramScreenRecordFinish final : public ScreenRecordFinishDelegate {
public:
    void dragItemWindowControllerUpadteRealFile(const std::filesystem::path& movPath,
                                                const std::filesystem::path& mp4Path) override;
    void recordingConversionFailed(const std::filesystem::path& movPath,
                                   const std::string& reason) override;
};

}  // namespace sx
