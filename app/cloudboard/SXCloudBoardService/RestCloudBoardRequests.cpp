/*
 * Turns each request of the entry flow into a call on the request queue and wraps the flow's
 * completion so that the queue's two arguments, an answer and an error pointer, arrive as one
 * CloudBoardResult. In each wrapper an error wins over an answer, and an empty completion is
 * skipped. Optional text in an answer is flattened to an empty string, so a success does not prove
 * that the server sent the field. The class keeps no state of its own besides the reference to the
 * queue.
 */
#include "app/cloudboard/SXCloudBoardService/RestCloudBoardRequests.h"

#include "app/cloudboard/SXRestClient/Error+CloudBoard.h"
#include "app/cloudboard/SXRestClient/SXRestValueObjects.h"
#include "app/cloudboard/SXRestDataController/SXRestDataController.h"

namespace sx {

namespace {

constexpr const char* kDomain = "RestCloudBoardRequests";

// A reply or its error as the flow takes it; a reply missing with no error
// is the queue's fault and becomes error 1.
template <class Reply, class T, class Convert>
RestReplyCompletion<Reply> answer(CloudBoardCompletion<T> completion, Convert convert) {
    // The closure owns the moved completion and holds nothing of RestCloudBoardRequests, so a late
    // reply does not depend on that object still being there.
    return [completion = std::move(completion), convert](std::unique_ptr<Reply> reply,
                                                         const Error* error) {
        if (!completion) return;
        // The error is looked at before the reply: a failure usually brings no reply, and the next
        // check would replace its own text and status with error 1.
        if (error) return completion(CloudBoardResult<T>::failure(*error));
        if (!reply)
            return completion(
                CloudBoardResult<T>::failure(operationFailedError(kDomain, __LINE__)));
        // The reply is destroyed when this closure ends, so `convert` must return values and no
        // references into it.
        completion(CloudBoardResult<T>::success(convert(*reply)));
    };
}

RestBoolCompletion boolAnswer(CloudBoardCompletion<bool> completion) {
    // `false` without an error is a success that holds `false`; a caller has to look at the value
    // as well as at the error.
    return [completion = std::move(completion)](bool success, const Error* error) {
        if (!completion) return;
        if (error) return completion(CloudBoardResult<bool>::failure(*error));
        completion(CloudBoardResult<bool>::success(success));
    };
}

RestTextCompletion textAnswer(CloudBoardCompletion<std::string> completion) {
    return [completion = std::move(completion)](const std::optional<std::string>& text,
                                                const Error* error) {
        if (!completion) return;
        if (error) return completion(CloudBoardResult<std::string>::failure(*error));
        // Missing text without an error becomes a success holding "". For the version request the
        // gate then finds no leading number in it and refuses the server.
        completion(CloudBoardResult<std::string>::success(text.value_or("")));
    };
}

}  // namespace

void RestCloudBoardRequests::version(CloudBoardCompletion<std::string> completion) {
    queue_.versionWithCompleteHandler(textAnswer(std::move(completion)));
}

void RestCloudBoardRequests::createRoom(const std::string& hardWareID, const std::string& code,
                                        CloudBoardCompletion<CloudBoardCreatedRoom> completion) {
    SXCreateRoomVo vo;
    vo.hardWareID = hardWareID;
    vo.code = code;
    queue_.createRoomWithVo(
        vo, answer<SXCreateRoomInfo>(std::move(completion), [](const SXCreateRoomInfo& r) {
            // Each field falls back on its own: a reply with only a share URL yields an empty room
            // ID beside a filled address, still as a success.
            return CloudBoardCreatedRoom{r.roomID.value_or(""), r.shareURL.value_or("")};
        }));
}

void RestCloudBoardRequests::loginToken(const std::string& roomID, const std::string& hardWareID,
                                        CloudBoardCompletion<CloudBoardLoginToken> completion) {
    SXGetLoginTokenVo vo;
    vo.roomID = roomID;
    vo.hardWareID = hardWareID;
    queue_.loginTokenWithGetLoginTokenVo(
        vo, answer<SXLoginToken>(std::move(completion), [](const SXLoginToken& r) {
            return CloudBoardLoginToken{r.accountID.value_or("")};
        }));
}

void RestCloudBoardRequests::password(const std::string& roomID,
                                      CloudBoardCompletion<std::string> completion) {
    queue_.passwordWithRoomID(roomID, textAnswer(std::move(completion)));
}

void RestCloudBoardRequests::verifyRoom(const std::string& roomID,
                                        CloudBoardCompletion<CloudBoardVerifiedRoom> completion) {
    queue_.verifyRoomWithRoomID(
        roomID, answer<SXVerifyRoomInfo>(std::move(completion), [](const SXVerifyRoomInfo& r) {
            return CloudBoardVerifiedRoom{r.isNeedPW};
        }));
}

void RestCloudBoardRequests::joinRoom(const CloudBoardJoinRoom& join,
                                      CloudBoardCompletion<CloudBoardRoomPage> completion) {
    SXJoinRoomVo vo;
    vo.roomID = join.roomID;
    vo.password = join.password;
    vo.hasHardware = join.hasHardware;
    vo.accountName = join.accountName;
    vo.isVideoOn = join.isVideoOn;
    vo.isAudioOn = join.isAudioOn;
    queue_.joinRoomInfoWithRoomVo(
        vo, answer<SXJoinRoomInfo>(std::move(completion), [](const SXJoinRoomInfo& r) {
            return CloudBoardRoomPage{r.roomURL.value_or("")};
        }));
}

void RestCloudBoardRequests::enterRoom(const CloudBoardEnterRoom& enter,
                                       CloudBoardCompletion<CloudBoardRoomPage> completion) {
    SXEnterRoomVo vo;
    vo.roomID = enter.roomID;
    vo.accountID = enter.accountID;
    vo.accountName = enter.accountName;
    vo.isNeedPW = enter.isNeedPW;
    vo.isVideoOn = enter.isVideoOn;
    vo.isAudioOn = enter.isAudioOn;
    queue_.enterRoomInfoWithRoomVo(
        vo, answer<SXEnterRoomInfo>(std::move(completion), [](const SXEnterRoomInfo& r) {
            return CloudBoardRoomPage{r.roomURL.value_or("")};
        }));
}

void RestCloudBoardRequests::setPassword(const std::string& roomID,
                                         const std::optional<std::string>& password, bool isNeedPW,
                                         CloudBoardCompletion<bool> completion) {
    SXSetPasswordVo vo;
    vo.roomID = roomID;
    // The password is handed on as an optional and not flattened to "", so none and an empty one
    // stay distinct. It is not checked against isNeedPW here.
    vo.password = password;
    vo.isNeedPW = isNeedPW;
    queue_.setPasswordWithPasswordVo(vo, boolAnswer(std::move(completion)));
}

void RestCloudBoardRequests::insertPhoto(const std::string& accountID, const std::string& roomID,
                                         const std::string& imageBase64,
                                         CloudBoardCompletion<bool> completion) {
    SXInsertPhotoVo vo;
    vo.accountID = accountID;
    vo.roomID = roomID;
    vo.imageBase64 = imageBase64;
    queue_.insertPhotoWithInsertPhotoVo(vo, boolAnswer(std::move(completion)));
}

void RestCloudBoardRequests::stopRequests() {
    queue_.stopRequests();
}

bool RestCloudBoardRequests::wasStopped(const Error& error) const {
    // Judged from the error alone, without the queue's state, so it can be asked at any time after
    // the request has ended.
    return SXRestClientController::isStoppedError(error);
}

bool RestCloudBoardRequests::hasOwnerToken() const {
    return queue_.hasOwnerToken();
}

int64_t RestCloudBoardRequests::statusCode(const Error& error) const {
    // The sx:: is needed: inside this member the plain name would find the member itself, which
    // would then call itself without end.
    return sx::statusCode(error);
}

std::string RestCloudBoardRequests::errorMessage(const Error& error) const {
    // Qualified for the same reason as in statusCode.
    return sx::errorMessage(error);
}

}  // namespace sx
