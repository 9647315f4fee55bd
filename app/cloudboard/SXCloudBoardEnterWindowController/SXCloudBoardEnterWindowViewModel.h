#pragma once
// Enter for the user's own room: the stored room, account ID and password
// state with the name and switches the window gives. Completions run on the
// requests' thread; an empty stored room fails at once with error 1
// (logged), so the window is never left waiting.

#include <string>

#include "app/cloudboard/SXCloudBoardService/CloudBoardRequests.h"

namespace sx {

class SXCloudBoardEnterWindowViewModel {
public:
    SXCloudBoardEnterWindowViewModel() = delete;

    static void enterRoomWithDisplayName(CloudBoardRequests& requests,
                                         const std::string& displayName, bool audioEnable,
                                         bool videoEnable,
                                         CloudBoardCompletion<CloudBoardRoomPage> completion);
};

}  // namespace sx
