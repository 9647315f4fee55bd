#pragma once
// The cloud-board server's API as the program speaks it: one method per
// endpoint over the REST base.
//
// Rules:
// - Every method either returns the started operation, or runs `failure`
//   at once on the calling thread and returns nullptr: a precondition failed
//   (2 "Parameter Invalidity": a required argument missing or empty; 8: a
//   manager or descriptor missing). Exactly one of the blocks runs, once.
// - On success every endpoint first renews lastOperationDate.
// - Tokens go only into the "Auth-Token" header, never into a path, query,
//   body or log. Identifiers that go into a path or query are
//   percent-encoded.
// - Object requests (Create, GetLoginToken, Vertify, SetRoominfo,
//   GetRoominfo, Enter, Join, Clear) use the client's time-out and are
//   cancelled by cancellAllRestOperation. Raw requests (getVersion,
//   SetPassword, GetPassword, Leave, InsertPhoto, UpdateConnectID) keep 60 s
//   and are not: a Leave or a picture on its way still completes.
// - All requests go to this client's base address: an address change makes
//   a new client (SXRestClientController), so a token never reaches another
//   server than the one its client spoke to.
// - Blocks run on this client's worker threads.

#include <functional>
#include <memory>
#include <string>

#include "app/cloudboard/SXRestClient/SXRestValueObjects.h"
#include "app/cloudboard/VXRestClient/VXRestClient.h"

namespace sx {

// The API codes of the endpoints, found from a failed request's address.
enum CloudBoardApiErrorCode : int64_t {
    kCloudBoardApiNone = 0,
    kCloudBoardApiGetVersion = -1,
    kCloudBoardApiCreate = -3,
    kCloudBoardApiGetLoginToken = -4,
    kCloudBoardApiGetPassword = -5,
    kCloudBoardApiSetPassword = -6,
    kCloudBoardApiEnter = -7,
    kCloudBoardApiVertify = -8,
    kCloudBoardApiJoin = -9,
    kCloudBoardApiLeave = -10,
    kCloudBoardApiLeaveInviter = -11,
    kCloudBoardApiInsertPhoto = -12,
    kCloudBoardApiUpdateConnectID = -13,
};

namespace cloudboard_paths {
inline constexpr const char* kGetVersion = "/api/System/getVersion";
inline constexpr const char* kCreate = "/api/Room/Create";
inline constexpr const char* kGetLoginToken = "/api/Room/GetLoginToken";
inline constexpr const char* kVertify = "/api/Room/Vertify";
inline constexpr const char* kSetPassword = "/api/Room/SetPassword";
inline constexpr const char* kGetPassword = "/api/Room/GetPassword";
inline constexpr const char* kSetRoominfo = "/api/Room/SetRoominfo";
inline constexpr const char* kGetRoominfo = "/api/Room/GetRoominfo";
inline constexpr const char* kEnter = "/api/Room/Enter";
inline constexpr const char* kJoin = "/api/Room/Join";
inline constexpr const char* kLeave = "/api/Room/Leave";
inline constexpr const char* kClear = "/api/Room/Clear";
inline constexpr const char* kInsertPhoto = "/api/Room/InsertPhoto";
inline constexpr const char* kUpdateConnectID = "/api/Accounts/UpdateConnectID";
}  // namespace cloudboard_paths

template <class T>
using RestSuccess = std::function<void(std::unique_ptr<T> reply)>;
using RestTextSuccess = std::function<void(const std::string& text)>;
using RestDoneSuccess = std::function<void()>;
using RestErrorBlock = std::function<void(const Error& error)>;

class SXRestClient : public VXRestClient {
public:
    static constexpr const char* kDomain = "SXRestClient";
    static constexpr double kRawTimeoutSeconds = 60;

    // Nothing for an address isAllowedHttpAddress refuses.
    static std::unique_ptr<SXRestClient> make(const std::string& baseURL,
                                              std::shared_ptr<HttpTransport> transport = {});
    SXRestClient(const std::string& baseURL, std::shared_ptr<HttpTransport> transport);

    // The plain-text manager ("Accept" "text/plain") that GetPassword needs.
    VXObjectManager* textPlainObjectManager() { return textPlainObjectManager_.get(); }

    VXRestOperationPtr versionWithSuccess(RestTextSuccess success, RestErrorBlock failure);
    VXRestOperationPtr createRoomWithVo(const SXCreateRoomVo* vo,
                                        RestSuccess<SXCreateRoomInfo> success,
                                        RestErrorBlock failure);
    VXRestOperationPtr loginTokenWithGetLoginTokenVo(const SXGetLoginTokenVo* vo,
                                                     RestSuccess<SXLoginToken> success,
                                                     RestErrorBlock failure);
    // The token is not sent (the endpoint takes none).
    VXRestOperationPtr verifyRoomWithAccessToken(const std::string& token,
                                                 const std::string& roomID,
                                                 RestSuccess<SXVerifyRoomInfo> success,
                                                 RestErrorBlock failure);
    VXRestOperationPtr setPasswordWithAccessToken(const std::string& token,
                                                  const SXSetPasswordVo* vo,
                                                  RestDoneSuccess success, RestErrorBlock failure);
    VXRestOperationPtr passwordWithAccessToken(const std::string& token, const std::string& roomID,
                                               RestTextSuccess success, RestErrorBlock failure);
    VXRestOperationPtr setRoomInfoWithAccessToken(const std::string& token,
                                                  const SXSetRoomInfoVo* vo,
                                                  RestSuccess<VXRestObject> success,
                                                  RestErrorBlock failure);
    VXRestOperationPtr roomInfoWithAccessToken(const std::string& token, const std::string& roomID,
                                               RestSuccess<SXRoomInfo> success,
                                               RestErrorBlock failure);
    VXRestOperationPtr enterRoomWithRoomVo(const SXEnterRoomVo* vo,
                                           RestSuccess<SXEnterRoomInfo> success,
                                           RestErrorBlock failure);
    VXRestOperationPtr joinRoomWithRoomVo(const SXJoinRoomVo* vo,
                                          RestSuccess<SXJoinRoomInfo> success,
                                          RestErrorBlock failure);
    VXRestOperationPtr leaveRoomWithAccessToken(const std::string& token, const SXLeaveRoomVo* vo,
                                                RestDoneSuccess success, RestErrorBlock failure);
    VXRestOperationPtr clearRoomWithAccessToken(const std::string& token, const std::string& roomID,
                                                RestDoneSuccess success, RestErrorBlock failure);
    VXRestOperationPtr insertPhotoWithAccessToken(const std::string& token,
                                                  const SXInsertPhotoVo* vo,
                                                  RestDoneSuccess success, RestErrorBlock failure);
    VXRestOperationPtr updateSignalRWithAccessToken(const std::string& token,
                                                    const std::string& accountID,
                                                    const std::string& connectID,
                                                    RestDoneSuccess success,
                                                    RestErrorBlock failure);

private:
    std::unique_ptr<VXObjectManager> textPlainObjectManager_;
};

}  // namespace sx
