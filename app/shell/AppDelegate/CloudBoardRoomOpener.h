#pragma once
// What the URL handler asks of the cloud board once the user agreed to join
// a room. The cloud board implements it and hands itself in; until it does,
// nothing opens, and the handler says so in the log.

#include <string>

namespace sx {

class CloudBoardRoomOpener {
public:
    virtual ~CloudBoardRoomOpener() = default;

    // Leaves what the user is doing and opens the room's entry window. The
    // identifier is already in its strict form (ScribbixUrl::isValidRoomId).
    virtual void requestOpenCloudBoardFlowWithRoomID(const std::string& roomId) { (void)roomId; }
};

}  // namespace sx
