#pragma once
// What the shell needs of the cloud board, in one place. Until that
// subsystem hands in its services, the stand-in answers that no room is open
// and none can be: the gate says no, an opening is refused with a log line,
// and no owner token is held.
//
// Rules:
// - Main thread only.
// - cloudBoardServices() is made on first use and lives for the process; the
//   setter replaces it. Null brings the stand-in back.

#include <functional>
#include <memory>
#include <string>

namespace sx {

class CloudBoardServices {
public:
    virtual ~CloudBoardServices() = default;

    // The gate before any room window: true when one may open.
    [[nodiscard]] virtual bool prepareToOpenCloudBoard();
    // Opens the room's start window (the room identifier may be empty).
    virtual void requestOpenCloudEntryWindowWithRoomID(const std::string& roomID);
    // The client holds an access token obtained during this run.
    virtual bool hasOwnerToken() const { return false; }
    // The room window is up.
    virtual bool isRoomOpen() const { return false; }
    // Makes sure the user's own room exists and its tokens are held; the
    // completion runs once, on the main thread, with the outcome and, on
    // failure, the text to show the user.
    virtual void requestPrepareRoom(
        std::function<void(bool success, const std::string& errorMessage)> completion);
    // Queues "/api/Room/InsertPhoto": the picture (imageBase64 is the data
    // URL "data:image/jpeg;base64,...") into the room. The completion runs
    // exactly once, on the request queue's thread or the caller's, with the
    // user's text for a failure. The stand-in fails at once and logs it.
    virtual void insertPhoto(
        const std::string& accountID, const std::string& roomID, const std::string& imageBase64,
        std::function<void(bool success, std::string errorMessage)> completion);
};

CloudBoardServices& cloudBoardServices();
void setCloudBoardServices(std::shared_ptr<CloudBoardServices> services);

}  // namespace sx
