#pragma once
// The room password's change: SetPassword for the own room, and on success
// the new password kept in the keyring (nothing or an empty text removes
// it). The completion runs once, on the requests' thread; without an own
// room it fails at once with error 1 (logged).

#include <functional>
#include <optional>
#include <string>

#include "app/cloudboard/SXCloudBoardService/CloudBoardRequests.h"

namespace sx {

class SXCloudBoardInvitedWindowViewModel {
public:
    SXCloudBoardInvitedWindowViewModel() = delete;

    using Completion = std::function<void(bool success, std::optional<Error> error)>;
    static void changePassword(CloudBoardRequests& requests,
                               const std::optional<std::string>& password, Completion completion);
};

}  // namespace sx
