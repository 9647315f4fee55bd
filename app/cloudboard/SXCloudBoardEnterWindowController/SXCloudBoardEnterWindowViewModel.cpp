/*
 * Fills an Enter request from the stored preferences and the caller's choices, then passes it on
 * together with the completion.
 */
#include "app/cloudboard/SXCloudBoardEnterWindowController/SXCloudBoardEnterWindowViewModel.h"

#include <QtGlobal>

#include "app/foundation/PreferenceController.h"

namespace sx {

void SXCloudBoardEnterWindowViewModel::enterRoomWithDisplayName(
    CloudBoardRequests& requests, const std::string& displayName, bool audioEnable,
    bool videoEnable, CloudBoardCompletion<CloudBoardRoomPage> completion) {
    CloudBoardEnterRoom enter;
    enter.roomID = PreferenceController::cloudBoardRoomID().value_or("");
    // This failure runs the completion before the method returns, on the caller's own thread, so
    // callers must be ready for an immediate answer.
    if (enter.roomID.empty()) {
        qWarning("cloud board: Enter has no own room and is not sent");
        if (completion) {
            completion(CloudBoardResult<CloudBoardRoomPage>::failure(
                operationFailedError("SXCloudBoardEnterWindowViewModel", __LINE__)));
        }
        return;
    }
    enter.accountID = PreferenceController::cloudBoardAccountID().value_or("");
    enter.accountName = displayName;
    // Only whether a password exists is sent: a stored "abc" gives true, an empty or absent one
    // false.
    enter.isNeedPW = !PreferenceController::cloudBoardPassword().value_or("").empty();
    enter.isVideoOn = videoEnable;
    enter.isAudioOn = audioEnable;
    requests.enterRoom(enter, std::move(completion));
}

}  // namespace sx
