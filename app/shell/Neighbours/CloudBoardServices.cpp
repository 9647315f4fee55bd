/*
 * Answers for a program without a cloud board and keeps the current service in a function-local
 * static. A caller passes the gate before it opens a room window; a real service handed to
 * setCloudBoardServices() answers from the next cloudBoardServices() call on.
 */
#include "app/shell/Neighbours/CloudBoardServices.h"

#include <QtGlobal>

#include "platform/MainLoop.h"

namespace sx {

bool CloudBoardServices::prepareToOpenCloudBoard() {
    qWarning("cloud board: this build has no cloud board; no room can be opened");
    return false;
}

void CloudBoardServices::requestOpenCloudEntryWindowWithRoomID(const std::string& roomID) {
    qWarning("cloud board: this build has no cloud board; room \"%s\" is not opened",
             roomID.c_str());
}

void CloudBoardServices::requestPrepareRoom(
    std::function<void(bool success, const std::string& errorMessage)> completion) {
    qWarning("cloud board: this build has no cloud board; no room is prepared");
    if (completion) {
        // Answers on a later turn, so the completion does not run inside the call that asked; the
        // closure holds a copy because the parameter is gone by then.
        runLater([completion] { completion(false, "This build has no cloud board."); });
    }
}

void CloudBoardServices::insertPhoto(const std::string& accountID, const std::string& roomID,
                                     const std::string& imageBase64,
                                     std::function<void(bool, std::string)> completion) {
    (void)accountID, (void)imageBase64;
    qWarning("cloud board: this build has no cloud board; the picture for room \"%s\" is not sent",
             roomID.c_str());
    // Unlike requestPrepareRoom, this answers before returning, so the caller must be ready for
    // the completion already here.
    if (completion) completion(false, "This build has no cloud board: the picture was not sent.");
}

namespace {
std::shared_ptr<CloudBoardServices>& current() {
    static std::shared_ptr<CloudBoardServices> services = std::make_shared<CloudBoardServices>();
    return services;
}
}  // namespace

CloudBoardServices& cloudBoardServices() {
    Q_ASSERT(isMainThread());
    return *current();
}

void setCloudBoardServices(std::shared_ptr<CloudBoardServices> services) {
    Q_ASSERT(isMainThread());
    current() = services ? std::move(services) : std::make_shared<CloudBoardServices>();
}

}  // namespace sx
