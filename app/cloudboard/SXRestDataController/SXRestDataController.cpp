/*
 * Turns the blocking cloud-board calls into asynchronous ones. Each public request method packs
 * its arguments and completion into two steps, one that makes the call and one that reports an
 * early end, and hands both to addOperaton. That queues them, and the worker runs one of the two,
 * so completions arrive on the queue's worker, not on the caller's thread. The list held_, guarded
 * by mutex_, keeps the requests that have not ended, so that a newer request of the same kind,
 * cancelAllOperations or stopRequests can reach them.
 */
#include "app/cloudboard/SXRestDataController/SXRestDataController.h"

#include <QtGlobal>

#include "app/foundation/Extension/Error+Scribbix.h"
#include "app/foundation/Extension/Operation+Additions.h"
#include "app/foundation/Extension/String+Additions.h"
#include "app/foundation/PreferenceController.h"
#include "app/foundation/VXNetworkReachabilityController/VXNetworkReachabilityController.h"

namespace sx {

// One request from the moment it is added until its completion has returned. The list and the
// queued task share it, so its flags stay valid for the worker whichever lets go first.
struct SXRestDataController::Operation {
    explicit Operation(SXRestRequestKind k) : kind(k) {}
    const SXRestRequestKind kind;
    // Set by a newer request of the same kind or by cancelAllOperations. The worker reads it once,
    // just before starting, so setting it on a running request changes nothing.
    OperationCancelFlag mark;
    // The user's Cancel; unlike the mark it also stops a running request.
    OperationCancelFlag stop;
};

// These kinds are left alone by superseding, by cancelAllOperations and by stopRequests. Two
// waiting InsertPhoto requests are both sent, whereas of two waiting GetRoomInfo requests the
// older ends with kErrorCancelled.
bool isNeverSuperseded(SXRestRequestKind kind) {
    return kind == SXRestRequestKind::UpdateConnectID || kind == SXRestRequestKind::LeaveRoom ||
           kind == SXRestRequestKind::InsertPhoto;
}

SXRestDataController& SXRestDataController::shareDataController() {
    // Made once, on first use, from whichever thread asks first; it lives
    // until the process ends, as its requests may still be running then.
    static SXRestDataController& shared =
        *std::make_unique<SXRestDataController>(SXRestClientController::sharedClientController())
             .release();
    return shared;
}

// The controller is kept by reference and must outlive this object. An empty `internet` selects
// the real reachability check; passing a function replaces it.
SXRestDataController::SXRestDataController(SXRestClientController& controller,
                                           std::function<bool()> internet)
    : controller_(controller),
      internet_(internet
                    ? std::move(internet)
                    : [] { return VXNetworkReachabilityController::checkForInternetConnection(); }),
      queue_("cloudboard.requests") {}

SXRestDataController::~SXRestDataController() {
    // Queued tasks use this object's mutex and list, so they must end before the members are
    // destroyed. Nothing is cancelled here: requests still waiting are carried out first.
    queue_.waitUntilEmpty();
}

bool SXRestDataController::hasOwnerToken() const {
    return controller_.hasToken();
}

// Only sets flags and returns at once. Each marked request that has not started gets its
// completion with kErrorCancelled later, when its turn on the queue comes.
void SXRestDataController::cancelAllOperations() {
    std::lock_guard lock(mutex_);
    for (auto& op : held_)
        if (!isNeverSuperseded(op->kind)) op->mark.setInternalCancel(true);
}

// Reaches waiting and running requests alike: a waiting one is never sent, a running one is broken
// off through its StopScope. Both report the stopped error to their completions.
void SXRestDataController::stopRequests() {
    std::lock_guard lock(mutex_);
    size_t stopped = 0;
    for (auto& op : held_) {
        if (isNeverSuperseded(op->kind)) continue;
        op->stop.setInternalCancel(true);
        // Counts every request flagged, including one whose call is already over but whose
        // completion has not yet returned.
        ++stopped;
    }
    qInfo("Cloud board: the user stopped %zu request(s)", stopped);
}

void SXRestDataController::waitUntilAllOperationsAreFinished() {
    queue_.waitUntilEmpty();
}

// Exactly one of `run` and `ended` is called for each request, on the worker and without mutex_
// held, so a completion may itself add or cancel requests.
void SXRestDataController::addOperaton(SXRestRequestKind kind, std::function<void()> run,
                                       std::function<void(const Error&)> ended) {
    auto op = std::make_shared<Operation>(kind);
    {
        std::lock_guard lock(mutex_);
        // Only the kind is compared, not the room or account. If GetRoomInfo for room A is waiting
        // when one for room B is added, A is superseded.
        if (!isNeverSuperseded(kind))
            for (auto& held : held_)
                if (held->kind == kind) held->mark.setInternalCancel(true);
        // Listed before it is queued; otherwise the worker could finish and remove it first, and
        // the later insertion would leave a dead entry in the list.
        held_.push_back(op);
    }
    queue_.async([this, op, run = std::move(run), ended = std::move(ended)] {
        // Tested before the mark, so a request that was both superseded and stopped by the user
        // ends as stopped.
        if (op->stop.internalCancel()) {
            ended(SXRestClientController::stoppedError(__LINE__));
        } else if (op->mark.internalCancel()) {
            ended(errorWithDomain(kDomain, kErrorCancelled, __LINE__, "Operation Cancel"));
        } else if (!internet_()) {
            // Reachability is tested when the request's turn comes, not when it is added, so one
            // added offline is still sent if the connection is back by then.
            qWarning("Cloud board: a request was not sent, the internet is not reachable");
            ended(errorWithDomain(kDomain, kErrorNoInternet, __LINE__,
                                  localized("MLS_FailedToConnectInternet")));
        } else {
            // A StopScope covers the thread that makes it, so it has to be created here on the
            // worker. It also spans the completion, which is called inside run().
            const SXRestClientController::StopScope stoppable(op->stop);
            run();
        }
        // Removal compares pointers, so other requests of the same kind stay listed. Until here a
        // request added by the completion may still mark this one, without effect.
        std::lock_guard lock(mutex_);
        held_.remove(op);
    });
}

namespace {

using Steps = std::pair<std::function<void()>, std::function<void(const Error&)>>;

// A request with a reply object: the blocking call on the worker, then the
// completion with the reply or the error.
template <class Reply>
Steps replySteps(std::function<std::unique_ptr<Reply>(Error*)> call,
                 RestReplyCompletion<Reply> completion) {
    // The completion is copied into both steps because either may be the one that runs. The error
    // pointer it receives refers to a local and is valid only during the call.
    return {[call, completion] {
                Error error;
                std::unique_ptr<Reply> reply = call(&error);
                // Noted before the move, since `reply` is null afterwards and a success would then
                // be reported with an error.
                const bool ok = reply != nullptr;
                completion(std::move(reply), ok ? nullptr : &error);
            },
            [completion](const Error& e) { completion(nullptr, &e); }};
}

Steps boolSteps(std::function<bool(Error*)> call, RestBoolCompletion completion) {
    return {[call, completion] {
                Error error;
                const bool ok = call(&error);
                completion(ok, ok ? nullptr : &error);
            },
            [completion](const Error& e) { completion(false, &e); }};
}

// Success depends on a text being present, not on its content: an empty string is passed on with a
// null error, and only nullopt counts as failure.
Steps textSteps(std::function<std::optional<std::string>(Error*)> call,
                RestTextCompletion completion) {
    return {[call, completion] {
                Error error;
                const auto text = call(&error);
                completion(text, text ? nullptr : &error);
            },
            [completion](const Error& e) { completion(std::nullopt, &e); }};
}

}  // namespace

// Evaluates `steps` once into a local and moves both halves out of it. Naming the argument twice
// would build the steps twice, the second time from a completion already moved away.
#define SX_ADD(kind, steps)                                         \
    do {                                                            \
        auto s = steps;                                             \
        addOperaton(kind, std::move(s.first), std::move(s.second)); \
    } while (false)

void SXRestDataController::versionWithCompleteHandler(RestTextCompletion completion) {
    // The lambdas here and below capture the controller's address and copies of the arguments,
    // because the call happens after this method has returned and the caller's references may be
    // gone.
    auto* c = &controller_;
    SX_ADD(SXRestRequestKind::Version,
           textSteps([c](Error* e) { return c->versionWithError(e); }, std::move(completion)));
}

void SXRestDataController::updateSignalRWithAccountID(const std::string& accountID,
                                                      const std::string& connectionID,
                                                      RestBoolCompletion completion) {
    auto* c = &controller_;
    SX_ADD(SXRestRequestKind::UpdateConnectID, boolSteps(
                                                   [c, accountID, connectionID](Error* e) {
                                                       return c->updateSignalRWithAccountID(
                                                           accountID, connectionID, e);
                                                   },
                                                   std::move(completion)));
}

void SXRestDataController::createRoomWithVo(const SXCreateRoomVo& vo,
                                            RestReplyCompletion<SXCreateRoomInfo> completion) {
    auto* c = &controller_;
    SX_ADD(SXRestRequestKind::CreateRoom,
           replySteps<SXCreateRoomInfo>([c, vo](Error* e) { return c->createRoomWithVo(vo, e); },
                                        std::move(completion)));
}

void SXRestDataController::loginTokenWithGetLoginTokenVo(
    const SXGetLoginTokenVo& vo, RestReplyCompletion<SXLoginToken> completion) {
    // The controller takes over the token within the blocking call, so a request added from the
    // completion already finds it.
    auto* c = &controller_;
    SX_ADD(SXRestRequestKind::LoginToken,
           replySteps<SXLoginToken>(
               [c, vo](Error* e) { return c->loginTokenWithGetLoginTokenVo(vo, e); },
               std::move(completion)));
}

void SXRestDataController::verifyRoomWithRoomID(const std::string& roomID,
                                                RestReplyCompletion<SXVerifyRoomInfo> completion) {
    auto* c = &controller_;
    SX_ADD(SXRestRequestKind::VerifyRoom,
           replySteps<SXVerifyRoomInfo>(
               [c, roomID](Error* e) { return c->verifyRoomWithRoomID(roomID, e); },
               std::move(completion)));
}

void SXRestDataController::setPasswordWithPasswordVo(const SXSetPasswordVo& vo,
                                                     RestBoolCompletion completion) {
    auto* c = &controller_;
    SX_ADD(SXRestRequestKind::SetPassword,
           boolSteps([c, vo](Error* e) { return c->setPasswordWithPasswordVo(vo, e); },
                     std::move(completion)));
}

void SXRestDataController::passwordWithRoomID(const std::string& roomID,
                                              RestTextCompletion completion) {
    auto* c = &controller_;
    SX_ADD(SXRestRequestKind::GetPassword,
           textSteps([c, roomID](Error* e) { return c->passwordWithRoomID(roomID, e); },
                     std::move(completion)));
}

void SXRestDataController::setRoomInfoWithRoomInfoVo(const SXSetRoomInfoVo& vo,
                                                     RestBoolCompletion completion) {
    auto* c = &controller_;
    SX_ADD(SXRestRequestKind::SetRoomInfo,
           boolSteps([c, vo](Error* e) { return c->setRoomInfoWithRoomInfoVo(vo, e); },
                     std::move(completion)));
}

void SXRestDataController::roomInfoWithRoomID(const std::string& roomID,
                                              RestReplyCompletion<SXRoomInfo> completion) {
    auto* c = &controller_;
    SX_ADD(
        SXRestRequestKind::GetRoomInfo,
        replySteps<SXRoomInfo>([c, roomID](Error* e) { return c->roomInfoWithRoomID(roomID, e); },
                               std::move(completion)));
}

void SXRestDataController::enterRoomInfoWithRoomVo(
    const SXEnterRoomVo& vo, RestReplyCompletion<SXEnterRoomInfo> completion) {
    auto* c = &controller_;
    SX_ADD(
        SXRestRequestKind::EnterRoom,
        replySteps<SXEnterRoomInfo>([c, vo](Error* e) { return c->enterRoomInfoWithRoomVo(vo, e); },
                                    std::move(completion)));
}

void SXRestDataController::joinRoomInfoWithRoomVo(const SXJoinRoomVo& vo,
                                                  RestReplyCompletion<SXJoinRoomInfo> completion) {
    auto* c = &controller_;
    SX_ADD(SXRestRequestKind::JoinRoom,
           replySteps<SXJoinRoomInfo>(
               [c, vo](Error* e) {
                   // The account is stored on the worker before the completion runs, so the
                   // completion can rely on it. Failing to store it is only logged, and the join
                   // still counts as a success.
                   auto reply = c->joinRoomInfoWithRoomVo(vo, e);
                   // The room window reports its connection and leaves under
                   // this account, also after a restart.
                   if (reply && !PreferenceController::setCloudBoardAccountID(reply->accountID))
                       qWarning("Cloud board: the joined account could not be stored");
                   return reply;
               },
               std::move(completion)));
}

void SXRestDataController::leaveRoomInfoWithRoomVo(const SXLeaveRoomVo& vo,
                                                   RestBoolCompletion completion) {
    // Once added, a leave request can't be called off: neither a newer one nor the user's Cancel
    // affects it. Without internet it still fails with kErrorNoInternet.
    auto* c = &controller_;
    SX_ADD(SXRestRequestKind::LeaveRoom,
           boolSteps([c, vo](Error* e) { return c->leaveRoomInfoWithRoomVo(vo, e); },
                     std::move(completion)));
}

void SXRestDataController::clearRoomWithID(const std::string& roomID,
                                           RestBoolCompletion completion) {
    // Unlike leaving, clearing can be superseded: of several waiting clear requests only the
    // newest is sent.
    auto* c = &controller_;
    SX_ADD(SXRestRequestKind::ClearRoom,
           boolSteps([c, roomID](Error* e) { return c->clearRoomInfoWithRoomID(roomID, e); },
                     std::move(completion)));
}

void SXRestDataController::insertPhotoWithInsertPhotoVo(const SXInsertPhotoVo& vo,
                                                        RestBoolCompletion completion) {
    // `vo` is copied into the queued task, so the caller may change or release its own right away.
    // Each photo added gets its own request and its own completion.
    auto* c = &controller_;
    SX_ADD(SXRestRequestKind::InsertPhoto,
           boolSteps([c, vo](Error* e) { return c->insertPhotoWithInsertPhoto(vo, e); },
                     std::move(completion)));
}

}  // namespace sx
