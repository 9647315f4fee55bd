#pragma once
// The guest's requests: Vertify a room and Join it. Completions run on the
// requests' thread; an empty room ID fails at once with error 1 (logged)
// instead of leaving the caller waiting.

#include <optional>
#include <string>

#include "app/cloudboard/SXCloudBoardService/CloudBoardRequests.h"

namespace sx {

class SXEnterExistedCloudBoardWindowViewModel {
public:
    SXEnterExistedCloudBoardWindowViewModel() = delete;

    static void verifyRoomWithRoomID(CloudBoardRequests& requests, const std::string& roomID,
                                     CloudBoardCompletion<CloudBoardVerifiedRoom> completion);
    // Join as a program with hardware; the password may be absent.
    static void joimRoomWithID(CloudBoardRequests& requests, const std::string& roomID,
                               const std::optional<std::string>& password,
                               const std::string& accountName, bool videoOn, bool audioOn,
                               CloudBoardCompletion<CloudBoardRoomPage> completion);
};

}  // namespace sx
