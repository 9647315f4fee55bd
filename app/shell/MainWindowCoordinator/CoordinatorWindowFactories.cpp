/*
 * Gives a window kind the name used in warning texts and holds the default answer to the camera
 * question. The coordinator reaches both when a window cannot be opened: refused prints the name,
 * and openCameraWindow gets the camera's "no" through its completion.
 */
#include "app/shell/MainWindowCoordinator/CoordinatorWindowFactories.h"

#include <QtGlobal>

namespace sx {

// The names are string literals, so a caller may hand the pointer straight to a %s and has nothing
// to free. Leaving out a default case lets compilers that check enum switches point at a new kind
// without a name.
const char* coordinatedWindowKindName(CoordinatedWindowKind kind) {
    switch (kind) {
        case CoordinatedWindowKind::Camera:
            return "camera";
        case CoordinatedWindowKind::VideoRecordSettings:
            return "pre-recording bar";
        case CoordinatedWindowKind::VideoRecordPlay:
            return "recording bar";
        case CoordinatedWindowKind::CountDown:
            return "count-down";
        case CoordinatedWindowKind::Rectangle:
            return "recording region";
        case CoordinatedWindowKind::Crop:
            return "crop picker";
        case CoordinatedWindowKind::Select:
            return "window picker";
        case CoordinatedWindowKind::Snapshot:
            return "screenshot overlay";
        case CoordinatedWindowKind::Settings:
            return "Settings";
        case CoordinatedWindowKind::WebcamSettings:
            return "webcam settings";
        case CoordinatedWindowKind::AudioSettings:
            return "audio settings";
        case CoordinatedWindowKind::CloudBoardEntry:
            return "cloud-board start";
        case CoordinatedWindowKind::CloudBoardEnter:
            return "cloud-board owner's start";
        case CoordinatedWindowKind::EnterExistedCloudBoard:
            return "cloud-board enter-existing";
        case CoordinatedWindowKind::CloudBoardPassword:
            return "cloud-board password";
        case CoordinatedWindowKind::CloudBoardInvited:
            return "cloud-board invitation";
        case CoordinatedWindowKind::CloudBoardDialog:
            return "cloud-board invitation notice";
        case CoordinatedWindowKind::CloudBoardWorking:
            return "cloud-board room";
        case CoordinatedWindowKind::ImageInkEdit:
            return "note ink editor";
    }
    // Reached by a value outside the enumeration, such as one made by a cast.
    return "unknown";
}

void CoordinatorWindowFactories::checkCameraPermission(
    bool showAuthorizationAlert, std::function<void(bool granted)> completion) {
    (void)showAuthorizationAlert;
    // The completion runs before this call returns, so callers must have their own state ready
    // beforehand.
    qWarning("MainWindowCoordinator: no camera can be used in this build");
    completion(false);
}

}  // namespace sx
