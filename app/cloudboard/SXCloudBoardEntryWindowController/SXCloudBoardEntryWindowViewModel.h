#pragma once
// The owner's requests of the start window: each builds one request, hands
// it to the requests given and, where said, keeps part of the reply in the
// preference store before passing the reply on.
//
// Rules:
// - Completions run on the requests' thread (the request queue's worker).
// - A method that takes a room ID fails at once with error 1 "Operation
//   Failed" (logged) for an empty ID: no request is sent, and the caller is
//   never left waiting.
// - A reply that cannot be kept (the keyring refused the password) is
//   logged; the step still succeeds, since the room itself is fine.

#include <string>

#include "app/cloudboard/SXCloudBoardService/CloudBoardRequests.h"

namespace sx {

class SXCloudBoardEntryWindowViewModel {
public:
    SXCloudBoardEntryWindowViewModel() = delete;

    // Create with the machine's hardware UUID and the device code. The code
    // names this machine to the server; it is not a secret and guards nothing.
    static void createRoomWithCompleteHandler(
        CloudBoardRequests& requests, CloudBoardCompletion<CloudBoardCreatedRoom> completion);
    // GetLoginToken for the stored own room; keeps the account ID.
    static void loginTokenWithCompleteHandler(
        CloudBoardRequests& requests, CloudBoardCompletion<CloudBoardLoginToken> completion);
    // Vertify; clears the stored room password on success.
    static void verifyRoomWithRoomID(CloudBoardRequests& requests, const std::string& roomID,
                                     CloudBoardCompletion<CloudBoardVerifiedRoom> completion);
    // GetPassword; keeps the password in the keyring (an empty one removes it).
    static void passwordWithRoomID(CloudBoardRequests& requests, const std::string& roomID,
                                   CloudBoardCompletion<std::string> completion);
};

}  // namespace sx
