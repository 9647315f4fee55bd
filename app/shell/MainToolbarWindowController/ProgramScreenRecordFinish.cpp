/*
 * Passes the outcome of a recording's conversion on: a finished copy goes to the note service with
 * both paths, the movie's and the copy's, while a failure becomes an alert with the reason placed
 * in its localized text.
 */
#include "app/shell/MainToolbarWindowController/ProgramScreenRecordFinish.h"

#include "app/foundation/Extension/String+Additions.h"
#include "app/shell/AlertController/AlertController.h"
#include "app/shell/Neighbours/NoteServices.h"

namespace sx {

void ProgramScreenRecordFinish::dragItemWindowControllerUpadteRealFile(
    const std::filesystem::path& movPath, const std::filesystem::path& mp4Path) {
    (void)noteServices().dragItemWindowControllerUpadteRealFile(movPath.string(), mp4Path.string());
}

void ProgramScreenRecordFinish::recordingConversionFailed(const std::filesystem::path& movPath,
                                                          const std::string& reason) {
    (void)movPath;
    (void)AlertController::showAlertWithMessage(
        stringWithArguments(localized("MLS_VideoConversionFailed"), {reason}),
        localized("MLS_YesIKnow"));
}

}  // namespace sx
