/*
 * Hands a guest's room check or join to the requests object it is given, after one shared test
 * that ends the call through the completion when the room ID is empty.
 */
#include "app/cloudboard/SXEnterExistedCloudBoardWindowController/SXEnterExistedCloudBoardWindowViewModel.h"

#include <QtGlobal>

namespace sx {

namespace {
constexpr const char* kDomain = "SXEnterExistedCloudBoardWindowViewModel";

// True means the call is over and the caller must return: the completion, if there is one, has
// already run inside this call. Test it before the completion is moved on, since it needs that
// completion to report the failure.
template <class T>
bool refuseEmptyRoom(const std::string& roomID, const char* request,
                     const CloudBoardCompletion<T>& completion) {
    if (!roomID.empty()) return false;
    qWarning("cloud board: %s has no room ID and is not sent", request);
    if (completion)
        completion(CloudBoardResult<T>::failure(operationFailedError(kDomain, __LINE__)));
    return true;
}
}  // namespace

void SXEnterExistedCloudBoardWindowViewModel::verifyRoomWithRoomID(
    CloudBoardRequests& requests, const std::string& roomID,
    CloudBoardCompletion<CloudBoardVerifiedRoom> completion) {
    if (refuseEmptyRoom(roomID, "Vertify", completion)) return;
    requests.verifyRoom(roomID, std::move(completion));
}

void SXEnterExistedCloudBoardWindowViewModel::joimRoomWithID(
    CloudBoardRequests& requests, const std::string& roomID,
    const std::optional<std::string>& password, const std::string& accountName, bool videoOn,
    bool audioOn, CloudBoardCompletion<CloudBoardRoomPage> completion) {
    if (refuseEmptyRoom(roomID, "Join", completion)) return;
    // An absent password stays absent here; it is not turned into an empty text at this level.
    CloudBoardJoinRoom join;
    join.roomID = roomID;
    join.password = password;
    join.hasHardware = true;
    join.accountName = accountName;
    join.isVideoOn = videoOn;
    join.isAudioOn = audioOn;
    requests.joinRoom(join, std::move(completion));
}

}  // namespace sx
