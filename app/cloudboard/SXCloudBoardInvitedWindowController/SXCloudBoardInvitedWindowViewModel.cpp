/*
 * Changes or removes the own room's password on the server first and in local storage second. The
 * room ID comes from the preferences, the request goes through the CloudBoardRequests handed in,
 * and the answer handler holds its own copies, so no state stays here between calls.
 */
#include "app/cloudboard/SXCloudBoardInvitedWindowController/SXCloudBoardInvitedWindowViewModel.h"

#include <QtGlobal>

#include "app/foundation/PreferenceController.h"

namespace sx {

void SXCloudBoardInvitedWindowViewModel::changePassword(CloudBoardRequests& requests,
                                                        const std::optional<std::string>& password,
                                                        Completion completion) {
    const std::string roomID = PreferenceController::cloudBoardRoomID().value_or("");
    if (roomID.empty()) {
        qWarning("cloud board: SetPassword has no own room and is not sent");
        if (completion)
            completion(false, operationFailedError("SXCloudBoardInvitedWindowViewModel", __LINE__));
        return;
    }
    // An empty text counts as no password: "" gives false, "ab12" gives true. The handler reuses
    // this flag to choose between storing and removing.
    const bool needed = password && !password->empty();
    requests.setPassword(
        roomID, password, needed,
        [password, needed, completion = std::move(completion)](CloudBoardResult<bool> result) {
            // A missing value is read as false, a refusal; having no error of its own, it gets one
            // below.
            if (result.error || !result.value.value_or(false)) {
                if (!result.error) qWarning("cloud board: the server refused the password change");
                if (completion)
                    completion(false, result.error
                                          ? std::move(result.error)
                                          : operationFailedError(
                                                "SXCloudBoardInvitedWindowViewModel", __LINE__));
                return;
            }
            // Reached only after the server agreed, so a failed request leaves the stored password
            // alone. A failed keyring write is just logged, since the server's change already
            // stands.
            if (!PreferenceController::setCloudBoardPassword(needed ? password : std::nullopt)) {
                qWarning("cloud board: the keyring did not take the changed room password");
            }
            if (completion) completion(true, std::nullopt);
        });
}

}  // namespace sx
