/*
 * Sends the four room requests and stores what later steps need: the account ID and the room
 * password. Each reply is stored before the caller's completion runs, so a completion that starts
 * the next request already finds the new values in PreferenceController. A failed store is logged
 * and leaves the result unchanged.
 */
#include "app/cloudboard/SXCloudBoardEntryWindowController/SXCloudBoardEntryWindowViewModel.h"

#include <QtGlobal>

#include "app/foundation/PreferenceController.h"
#include "app/foundation/SXToolController/SXToolController.h"
#include "app/foundation/VXSupportController/VXSupportController.h"

namespace sx {

namespace {
constexpr const char* kDomain = "SXCloudBoardEntryWindowViewModel";

// Returns true when the request must not go out. The completion then runs inside this very call,
// before the caller's method returns; T merely gives the failure its result type.
template <class T>
bool refuseEmptyRoom(const std::string& roomID, const char* request,
                     const CloudBoardCompletion<T>& completion) {
    if (!roomID.empty()) return false;
    qWarning("cloud board: %s has no room ID and is not sent", request);
    if (completion)
        completion(CloudBoardResult<T>::failure(operationFailedError(kDomain, __LINE__)));
    return true;
}

void keepPassword(const std::optional<std::string>& password) {
    if (!PreferenceController::setCloudBoardPassword(password)) {
        qWarning("cloud board: the keyring did not take the room password");
    }
}
}  // namespace

void SXCloudBoardEntryWindowViewModel::createRoomWithCompleteHandler(
    CloudBoardRequests& requests, CloudBoardCompletion<CloudBoardCreatedRoom> completion) {
    // A missing UUID or device code is sent as an empty string and does not stop the request.
    requests.createRoom(VXSupportController::systemUUID().value_or(""),
                        SXToolController::scribbixHardwareIDCode().value_or(""),
                        std::move(completion));
}

void SXCloudBoardEntryWindowViewModel::loginTokenWithCompleteHandler(
    CloudBoardRequests& requests, CloudBoardCompletion<CloudBoardLoginToken> completion) {
    requests.loginToken(PreferenceController::cloudBoardRoomID().value_or(""),
                        VXSupportController::systemUUID().value_or(""),
                        [completion = std::move(completion)](auto result) {
                            // ok() is tested first because a failed result has no account ID to
                            // store.
                            if (result.ok() && !PreferenceController::setCloudBoardAccountID(
                                                   result.value->accountID)) {
                                qWarning("cloud board: the account ID was not stored");
                            }
                            if (completion) completion(std::move(result));
                        });
}

void SXCloudBoardEntryWindowViewModel::verifyRoomWithRoomID(
    CloudBoardRequests& requests, const std::string& roomID,
    CloudBoardCompletion<CloudBoardVerifiedRoom> completion) {
    if (refuseEmptyRoom(roomID, "Vertify", completion)) return;
    requests.verifyRoom(roomID, [completion = std::move(completion)](auto result) {
        // A failed check leaves the earlier password in place.
        if (result.ok()) keepPassword(std::nullopt);
        if (completion) completion(std::move(result));
    });
}

void SXCloudBoardEntryWindowViewModel::passwordWithRoomID(
    CloudBoardRequests& requests, const std::string& roomID,
    CloudBoardCompletion<std::string> completion) {
    if (refuseEmptyRoom(roomID, "GetPassword", completion)) return;
    requests.password(roomID, [completion = std::move(completion)](auto result) {
        // The password must be stored before the next line moves the result away.
        if (result.ok()) keepPassword(*result.value);
        if (completion) completion(std::move(result));
    });
}

}  // namespace sx
