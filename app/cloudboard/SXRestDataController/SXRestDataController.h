#pragma once
// The cloud board's request queue: every request of the program runs here,
// one at a time, in the order added, and ends in its completion.
//
// Rules:
// - Every completion runs exactly once, on the queue's worker thread. Callers
//   that touch the interface hand the outcome to the main thread.
// - A new request supersedes the waiting requests of its own kind only: they
//   end with error 0 "Operation Cancel" when their turn comes, in order,
//   without contacting the server. The running one finishes normally.
//   UpdateConnectID, Leave and InsertPhoto are never superseded: a room's
//   connection report, its leaving and a picture on its way always run.
// - stopRequests() is the user's Cancel: every request of the kinds that
//   may be superseded, waiting or running, ends at once (the running one is
//   stopped on the wire) with SXRestClientController's kErrorStopped.
// - When the internet is not reachable as a request starts, it ends with
//   error 9 and the localized "MLS_FailedToConnectInternet", unsent.
// - A successful Join stores the reply's account ID in the preferences
//   before its completion runs.
// - Errors of the queue have the domain "SXRestDataController"; the
//   others come from the controller below with their codes kept.

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/cloudboard/SXRestClientController/SXRestClientController.h"
#include "platform/SerialQueue.h"

namespace sx {

// The kinds of queued request; a new one supersedes only its own kind.
enum class SXRestRequestKind {
    Version,
    UpdateConnectID,
    CreateRoom,
    LoginToken,
    VerifyRoom,
    SetPassword,
    GetPassword,
    SetRoomInfo,
    GetRoomInfo,
    EnterRoom,
    JoinRoom,
    LeaveRoom,
    ClearRoom,
    InsertPhoto,
};
// UpdateConnectID, Leave and InsertPhoto.
bool isNeverSuperseded(SXRestRequestKind kind);

template <class T>
using RestReplyCompletion = std::function<void(std::unique_ptr<T> reply, const Error* error)>;
using RestBoolCompletion = std::function<void(bool success, const Error* error)>;
using RestTextCompletion =
    std::function<void(const std::optional<std::string>& text, const Error* error)>;

class SXRestDataController {
public:
    static constexpr const char* kDomain = "SXRestDataController";
    static constexpr int64_t kErrorCancelled = 0;
    static constexpr int64_t kErrorNoInternet = 9;

    // The one instance over the shared client controller, made on first use.
    static SXRestDataController& shareDataController();

    // A queue over `controller` (not owned, outlives this queue); `internet`
    // answers whether the internet is reachable (the system's check when
    // empty). Tests make their own.
    explicit SXRestDataController(SXRestClientController& controller,
                                  std::function<bool()> internet = {});
    ~SXRestDataController();
    SXRestDataController(const SXRestDataController&) = delete;
    SXRestDataController& operator=(const SXRestDataController&) = delete;

    SXRestClientController& restClientController() { return controller_; }

    // True only when the owner's token (GetLoginToken) is held.
    bool hasOwnerToken() const;

    // Marks every waiting request (of any kind but the never-superseded).
    void cancelAllOperations();
    // The user's Cancel: stops the waiting and the running requests (of any
    // kind but the never-superseded); their completions get the stopped error.
    void stopRequests();
    // Blocks until the queue is idle (tests and shutdown).
    void waitUntilAllOperationsAreFinished();

    void versionWithCompleteHandler(RestTextCompletion completion);
    void updateSignalRWithAccountID(const std::string& accountID, const std::string& connectionID,
                                    RestBoolCompletion completion);
    void createRoomWithVo(const SXCreateRoomVo& vo,
                          RestReplyCompletion<SXCreateRoomInfo> completion);
    void loginTokenWithGetLoginTokenVo(const SXGetLoginTokenVo& vo,
                                       RestReplyCompletion<SXLoginToken> completion);
    void verifyRoomWithRoomID(const std::string& roomID,
                              RestReplyCompletion<SXVerifyRoomInfo> completion);
    void setPasswordWithPasswordVo(const SXSetPasswordVo& vo, RestBoolCompletion completion);
    void passwordWithRoomID(const std::string& roomID, RestTextCompletion completion);
    void setRoomInfoWithRoomInfoVo(const SXSetRoomInfoVo& vo, RestBoolCompletion completion);
    void roomInfoWithRoomID(const std::string& roomID, RestReplyCompletion<SXRoomInfo> completion);
    void enterRoomInfoWithRoomVo(const SXEnterRoomVo& vo,
                                 RestReplyCompletion<SXEnterRoomInfo> completion);
    void joinRoomInfoWithRoomVo(const SXJoinRoomVo& vo,
                                RestReplyCompletion<SXJoinRoomInfo> completion);
    void leaveRoomInfoWithRoomVo(const SXLeaveRoomVo& vo, RestBoolCompletion completion);
    void clearRoomWithID(const std::string& roomID, RestBoolCompletion completion);
    void insertPhotoWithInsertPhotoVo(const SXInsertPhotoVo& vo, RestBoolCompletion completion);

private:
    struct Operation;
    // Marks the waiting requests of the kind, then queues `run`. `ended`
    // gives the completion its error when the request does not run.
    void addOperaton(SXRestRequestKind kind, std::function<void()> run,
                     std::function<void(const Error&)> ended);

    SXRestClientController& controller_;
    std::function<bool()> internet_;
    mutable std::mutex mutex_;
    std::list<std::shared_ptr<Operation>> held_;
    SerialQueue queue_;
};

}  // namespace sx
