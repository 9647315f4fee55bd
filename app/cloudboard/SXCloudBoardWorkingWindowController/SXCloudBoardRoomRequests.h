#pragma once
// The two server requests the room window makes: the hub connection id
// report (UpdateConnectID) and leaving the room (Leave). The program's
// implementation queues them on the cloud board's request controller; tests
// hand in their own.
//
// Rules:
// - Each completion runs exactly once, on any thread (the request queue's
//   worker in the program); callers hand it to the main thread themselves.
// - error is null exactly when success is true.

#include <functional>
#include <memory>
#include <string>

#include "platform/Error.h"

namespace sx {

class SXCloudBoardRoomRequests {
public:
    using Completion = std::function<void(bool success, const Error* error)>;
    virtual ~SXCloudBoardRoomRequests() = default;
    virtual void updateSignalRWithAccountID(const std::string& accountID,
                                            const std::string& connectionID,
                                            Completion completion) = 0;
    virtual void leaveRoomWithID(const std::string& roomID, const std::string& accountID,
                                 Completion completion) = 0;
};

}  // namespace sx
