#include "app/shell/MainToolbarWindowController/ProgramScreenRecordFinish.h"

#include "app/shell/MainWindowCoordinator/MainWindowCoordinator.h"
#include "app/shell/Neighbours/NoteServices.h"

namespace sx {

void ProgramScreenRecordFinish::deleteCurVideoRecordingFile() {
    MainWindowCoordinator::shareCoordinator().deleteCurVideoRecordingFile();
}

void ProgramScreenRecordFinish::dragItemWindowControllerUpadteRealFile() {
    noteServices().dragItemWindowControllerUpadteRealFile();
}

}  // namespace sx
