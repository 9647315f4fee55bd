/*
 * Forwards the room window's two requests to the request queue, which answers through the caller's
 * own completion.
 */
#include "app/cloudboard/SXCloudBoardWorkingWindowController/SXRestRoomRequests.h"

#include "app/cloudboard/SXRestClient/SXRestValueObjects.h"
#include "app/cloudboard/SXRestDataController/SXRestDataController.h"

namespace sx {

// A null queue falls back to the shared one; a queue passed in is held by reference and must
// outlive this object.
SXRestRoomRequests::SXRestRoomRequests(SXRestDataController* queue)
    : queue_(queue ? *queue : SXRestDataController::shareDataController()) {}

void SXRestRoomRequests::updateSignalRWithAccountID(const std::string& accountID,
                                                    const std::string& connectionID,
                                                    Completion completion) {
    queue_.updateSignalRWithAccountID(accountID, connectionID, std::move(completion));
}

void SXRestRoomRequests::leaveRoomWithID(const std::string& roomID, const std::string& accountID,
                                         Completion completion) {
    // Leave takes its two IDs in a value object, unlike the connection report.
    SXLeaveRoomVo vo;
    vo.roomID = roomID;
    vo.accountID = accountID;
    queue_.leaveRoomInfoWithRoomVo(vo, std::move(completion));
}

}  // namespace sx
