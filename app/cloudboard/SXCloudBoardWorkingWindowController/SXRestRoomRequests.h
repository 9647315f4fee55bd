#pragma once
// The room window's server requests on the cloud board's request queue
// (SXRestDataController): UpdateConnectID and Leave. Completions come on the
// queue's worker thread, as SXCloudBoardRoomRequests allows.

#include "app/cloudboard/SXCloudBoardWorkingWindowController/SXCloudBoardRoomRequests.h"

namespace sx {

class SXRestDataController;

class SXRestRoomRequests final : public SXCloudBoardRoomRequests {
public:
    // The queue the requests go to; the program's shared one by default.
    explicit SXRestRoomRequests(SXRestDataController* queue = nullptr);

    void updateSignalRWithAccountID(const std::string& accountID, const std::string& connectionID,
                                    Completion completion) override;
    void leaveRoomWithID(const std::string& roomID, const std::string& accountID,
                         Completion completion) override;

private:
    SXRestDataController& queue_;  // not owned; lives for the process
};

}  // namespace sx
