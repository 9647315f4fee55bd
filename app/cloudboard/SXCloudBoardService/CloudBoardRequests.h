#pragma once
// The requests of the room entry flow, as the flow's windows and service
// send them. The program's implementation queues them on the cloud board's
// request controller; tests hand in a fake that answers as a server would.
//
// Rules:
// - Every request calls its completion exactly once, on any thread (the
//   request queue's worker as a rule). Callers hand what touches a window
//   to the main thread themselves.
// - A failure carries an Error; its user text comes from errorMessage and
//   the server's own status from statusCode.
// - The default of every request fails at once with error 1 "Operation
//   Failed" and a log line, so a build without a request controller never
//   leaves a caller waiting.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/Error.h"

namespace sx {

// An answer or the error that took its place.
template <class T>
struct CloudBoardResult {
    std::optional<T> value;
    std::optional<Error> error;

    static CloudBoardResult success(T v) { return {std::move(v), std::nullopt}; }
    static CloudBoardResult failure(Error e) { return {std::nullopt, std::move(e)}; }
    bool ok() const { return !error && value.has_value(); }
};

template <class T>
using CloudBoardCompletion = std::function<void(CloudBoardResult<T>)>;

struct CloudBoardCreatedRoom {
    std::string roomID;
    std::string shareURL;
};

struct CloudBoardLoginToken {
    std::string accountID;
};

struct CloudBoardVerifiedRoom {
    bool isNeedPW = false;
};

// The reply of Enter or Join: the room page (may be empty).
struct CloudBoardRoomPage {
    std::string roomURL;
};

struct CloudBoardEnterRoom {
    std::string roomID;
    std::string accountID;
    std::string accountName;
    bool isNeedPW = false;
    bool isVideoOn = false;
    bool isAudioOn = false;
};

struct CloudBoardJoinRoom {
    std::string roomID;
    std::optional<std::string> password;
    bool hasHardware = true;
    std::string accountName;
    bool isVideoOn = false;
    bool isAudioOn = false;
};

class CloudBoardRequests {
public:
    virtual ~CloudBoardRequests() = default;

    // The server's API version text.
    virtual void version(CloudBoardCompletion<std::string> completion);
    virtual void createRoom(const std::string& hardWareID, const std::string& code,
                            CloudBoardCompletion<CloudBoardCreatedRoom> completion);
    virtual void loginToken(const std::string& roomID, const std::string& hardWareID,
                            CloudBoardCompletion<CloudBoardLoginToken> completion);
    // The room's password (empty when it has none).
    virtual void password(const std::string& roomID, CloudBoardCompletion<std::string> completion);
    virtual void verifyRoom(const std::string& roomID,
                            CloudBoardCompletion<CloudBoardVerifiedRoom> completion);
    virtual void joinRoom(const CloudBoardJoinRoom& join,
                          CloudBoardCompletion<CloudBoardRoomPage> completion);
    virtual void enterRoom(const CloudBoardEnterRoom& enter,
                           CloudBoardCompletion<CloudBoardRoomPage> completion);
    // The server's answer to SetPassword.
    virtual void setPassword(const std::string& roomID, const std::optional<std::string>& password,
                             bool isNeedPW, CloudBoardCompletion<bool> completion);
    virtual void insertPhoto(const std::string& accountID, const std::string& roomID,
                             const std::string& imageBase64, CloudBoardCompletion<bool> completion);

    // The user's Cancel: every request of the flow, waiting or running, ends
    // at once, its completion with an error that wasStopped() knows.
    virtual void stopRequests() {}
    virtual bool wasStopped(const Error&) const { return false; }

    // The client holds an access token obtained during this run.
    virtual bool hasOwnerToken() const { return false; }
    // The server's "ErrorStatus" of a failure; 0 when it gave none.
    virtual int64_t statusCode(const Error& error) const;
    // The text the user is shown for a failure.
    virtual std::string errorMessage(const Error& error) const;
};

// Error 1 "Operation Failed" of the class named by `domain`, for a step
// that cannot go on (an empty room ID, a reply without what it needs).
Error operationFailedError(const std::string& domain, uint64_t line);
inline constexpr int64_t kCloudBoardOperationFailed = 1;
inline constexpr int64_t kCloudBoardVersionNotSupported = 3;

}  // namespace sx
