#pragma once
// The entry flow's requests over the cloud board's request queue
// (SXRestDataController): each request becomes its value object, and each
// reply the flow's plain answer. The user's text and the server's status of
// a failure are those of the queue's error texts.
//
// Rules:
// - Completions run on the queue's worker thread, exactly once, as the
//   queue runs them.
// - A reply without the field the flow needs is passed on as it is (an
//   empty room ID or page address): the flow ends such a reply with error 1
//   itself, so that the user is told.

#include "app/cloudboard/SXCloudBoardService/CloudBoardRequests.h"

namespace sx {

class SXRestDataController;

class RestCloudBoardRequests final : public CloudBoardRequests {
public:
    // `queue` is not owned and outlives this object.
    explicit RestCloudBoardRequests(SXRestDataController& queue) : queue_(queue) {}

    void version(CloudBoardCompletion<std::string> completion) override;
    void createRoom(const std::string& hardWareID, const std::string& code,
                    CloudBoardCompletion<CloudBoardCreatedRoom> completion) override;
    void loginToken(const std::string& roomID, const std::string& hardWareID,
                    CloudBoardCompletion<CloudBoardLoginToken> completion) override;
    void password(const std::string& roomID, CloudBoardCompletion<std::string> completion) override;
    void verifyRoom(const std::string& roomID,
                    CloudBoardCompletion<CloudBoardVerifiedRoom> completion) override;
    void joinRoom(const CloudBoardJoinRoom& join,
                  CloudBoardCompletion<CloudBoardRoomPage> completion) override;
    void enterRoom(const CloudBoardEnterRoom& enter,
                   CloudBoardCompletion<CloudBoardRoomPage> completion) override;
    void setPassword(const std::string& roomID, const std::optional<std::string>& password,
                     bool isNeedPW, CloudBoardCompletion<bool> completion) override;
    void insertPhoto(const std::string& accountID, const std::string& roomID,
                     const std::string& imageBase64,
                     CloudBoardCompletion<bool> completion) override;

    void stopRequests() override;
    bool wasStopped(const Error& error) const override;
    bool hasOwnerToken() const override;
    int64_t statusCode(const Error& error) const override;
    std::string errorMessage(const Error& error) const override;

private:
    SXRestDataController& queue_;
};

}  // namespace sx
