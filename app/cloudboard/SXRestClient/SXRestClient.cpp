/*
 * Sends the cloud-board calls to the server, one method for each endpoint. A method typically
 * refuses unusable input, makes sure an object manager exists, and starts the request through
 * postObject, getObject or rawRequest. Endpoints with a typed reply register its descriptor on the
 * manager first; the raw ones pass on the reply text or merely report completion. In both kinds
 * the caller's success is wrapped so that the client's last operation date is set before it runs,
 * while errors are handed on unchanged.
 */
#include "app/cloudboard/SXRestClient/SXRestClient.h"

#include <chrono>

#include "app/foundation/Extension/Error+Scribbix.h"

namespace sx {

namespace p = cloudboard_paths;

namespace {

// Seconds with their fraction, from the wall clock; a change of the system time therefore shows in
// the stored date, and two dates need not be in order.
double nowSince1970() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// A text that is set but empty counts as missing, just like one that is not set, so a room ID of
// "" is refused before anything is sent.
bool present(const RestText& text) {
    return text && !text->empty();
}

std::string textOrEmpty(const RestText& text) {
    return text ? *text : std::string();
}

// An empty token gives no header at all rather than an Auth-Token with an empty value. Methods
// that accept a call without a token depend on this.
HttpHeaders tokenHeader(const std::string& token) {
    if (token.empty()) return {};
    return {{"Auth-Token", token}};
}

// Takes ownership in either case: an object of another type is destroyed on return and the caller
// gets null. A null object also gives null.
template <class T>
std::unique_ptr<T> downcast(std::unique_ptr<VXRestObject> object) {
    if (auto* typed = dynamic_cast<T*>(object.get())) {
        // Released only after the cast has succeeded; until then the original pointer must keep
        // ownership, or a mismatch would leak the object.
        object.release();
        return std::unique_ptr<T>(typed);
    }
    return nullptr;
}

}  // namespace

// Refuses a call: the failure block runs at once, nothing is started.
#define SX_REFUSE(code, reason)                                    \
    do {                                                           \
        failure(errorWithDomain(kDomain, code, __LINE__, reason)); \
        return nullptr;                                            \
    } while (false)

std::unique_ptr<SXRestClient> SXRestClient::make(const std::string& baseURL,
                                                 std::shared_ptr<HttpTransport> transport) {
    // The address is tested here and not in the constructor, so a client built directly skips the
    // test. Callers of make have to handle null.
    if (!isAllowedHttpAddress(baseURL)) return nullptr;
    return std::make_unique<SXRestClient>(baseURL, std::move(transport));
}

// Adds a second manager, for text/plain replies, on the same address. It is the one
// passwordWithAccessToken asks for; the other methods that need a manager look up the JSON one.
SXRestClient::SXRestClient(const std::string& baseURL, std::shared_ptr<HttpTransport> transport)
    : VXRestClient(baseURL, std::move(transport)),
      textPlainObjectManager_(
          std::make_unique<VXObjectManager>(baseURL, "text/plain", "application/json")) {}

// ---- Object requests ---------------------------------------------------------

namespace {

// The success and failure of an object endpoint: the date first, then the
// first mapped object.
template <class T>
RestObjectSuccess objectSuccess(SXRestClient* client, RestSuccess<T> success) {
    // The block keeps a bare pointer to the client, which must therefore still exist when the
    // reply arrives. The caller's success is moved in and lives as long as the block.
    return [client, success = std::move(success)](const VXRestOperation&,
                                                  std::unique_ptr<VXRestObject> mapped) {
        client->setLastOperationDate(nowSince1970());
        // Success runs even when the reply did not map to T; it then receives null and has to
        // check for it.
        success(downcast<T>(std::move(mapped)));
    };
}

// Drops the operation and passes only the error. The date is left alone, so it keeps the time of
// the last successful call.
RestFailure objectFailure(RestErrorBlock failure) {
    return [failure = std::move(failure)](const VXRestOperation&, const Error& error) {
        failure(error);
    };
}

}  // namespace

VXRestOperationPtr SXRestClient::createRoomWithVo(const SXCreateRoomVo* vo,
                                                  RestSuccess<SXCreateRoomInfo> success,
                                                  RestErrorBlock failure) {
    // SX_REFUSE is a macro so that the line number and the return belong to this method. It calls
    // the parameter named failure, so each refusal has to come before that block is moved into the
    // request.
    if (!vo) SX_REFUSE(kRestErrorParameterInvalidity, "Parameter Invalidity");
    auto* manager = objectManagerForType(kObjectManagerJSON);
    if (!manager) SX_REFUSE(kRestErrorRestClient, "self.objectManager = nil");
    // Both descriptors are registered before the post, and a registration that fails ends the call
    // with its own reason instead of starting a request whose reply could not be mapped.
    if (!addRequestDescriptor(*vo, manager, {}, kRestMethodPOST))
        SX_REFUSE(kRestErrorRestClient, "add RequestDescript fail");
    if (!addResponseDescriptor<SXCreateRoomInfo>(manager, kRestMethodPOST, p::kCreate))
        SX_REFUSE(kRestErrorRestClient, "add ResponseDescript fail");
    // The value object itself is handed over and the body stays null, unlike Enter and Join, which
    // build their body by hand.
    return postObject(vo, manager, p::kCreate, nullptr, {},
                      objectSuccess<SXCreateRoomInfo>(this, std::move(success)),
                      objectFailure(std::move(failure)));
}

VXRestOperationPtr SXRestClient::loginTokenWithGetLoginTokenVo(const SXGetLoginTokenVo* vo,
                                                               RestSuccess<SXLoginToken> success,
                                                               RestErrorBlock failure) {
    // Only a missing object is refused; its fields are not looked at here, so an incomplete one is
    // still sent.
    if (!vo) SX_REFUSE(kRestErrorParameterInvalidity, "Parameter Invalidity");
    auto* manager = objectManagerForType(kObjectManagerJSON);
    if (!manager) SX_REFUSE(kRestErrorRestClient, "self.objectManager = nil");
    if (!addRequestDescriptor(*vo, manager, {}, kRestMethodPOST))
        SX_REFUSE(kRestErrorRestClient, "add RequestDescript fail");
    if (!addResponseDescriptor<SXLoginToken>(manager, kRestMethodPOST, p::kGetLoginToken))
        SX_REFUSE(kRestErrorRestClient, "add ResponseDescript fail");
    return postObject(vo, manager, p::kGetLoginToken, nullptr, {},
                      objectSuccess<SXLoginToken>(this, std::move(success)),
                      objectFailure(std::move(failure)));
}

// The token parameter has no name because it is not used: the request goes out without an
// Auth-Token header, and an empty token is no reason to refuse.
VXRestOperationPtr SXRestClient::verifyRoomWithAccessToken(const std::string&,
                                                           const std::string& roomID,
                                                           RestSuccess<SXVerifyRoomInfo> success,
                                                           RestErrorBlock failure) {
    if (roomID.empty()) SX_REFUSE(kRestErrorParameterInvalidity, "Parameter Invalidity");
    auto* manager = objectManagerForType(kObjectManagerJSON);
    if (!manager) SX_REFUSE(kRestErrorRestClient, "self.objectManager = nil");
    if (!addResponseDescriptor<SXVerifyRoomInfo>(manager, kRestMethodGET, p::kVertify))
        SX_REFUSE(kRestErrorRestClient, "add ResponseDescript fail");
    // There is no object to send, so no request descriptor is registered; the room ID travels as
    // the only parameter of the GET.
    return getObject(nullptr, manager, p::kVertify, RestJson{{"roomID", roomID}}, {},
                     objectSuccess<SXVerifyRoomInfo>(this, std::move(success)),
                     objectFailure(std::move(failure)));
}

VXRestOperationPtr SXRestClient::setRoomInfoWithAccessToken(const std::string& token,
                                                            const SXSetRoomInfoVo* vo,
                                                            RestSuccess<VXRestObject> success,
                                                            RestErrorBlock failure) {
    // The token is required here, so the header made from it below is never empty. The fields of
    // the object are not checked.
    if (!vo || token.empty()) SX_REFUSE(kRestErrorParameterInvalidity, "Parameter Invalidity");
    auto* manager = objectManagerForType(kObjectManagerJSON);
    if (!manager) SX_REFUSE(kRestErrorRestClient, "self.objectManager = nil");
    if (!addRequestDescriptor(*vo, manager, {}, kRestMethodPOST))
        SX_REFUSE(kRestErrorRestClient, "add RequestDescript fail");
    // The reply is mapped to the base type, so success gets a plain VXRestObject and no fields of
    // a particular reply.
    if (!addResponseDescriptor<VXRestObject>(manager, kRestMethodPOST, p::kSetRoominfo))
        SX_REFUSE(kRestErrorRestClient, "add ResponseDescript fail");
    return postObject(vo, manager, p::kSetRoominfo, nullptr, tokenHeader(token),
                      objectSuccess<VXRestObject>(this, std::move(success)),
                      objectFailure(std::move(failure)));
}

VXRestOperationPtr SXRestClient::roomInfoWithAccessToken(const std::string& token,
                                                         const std::string& roomID,
                                                         RestSuccess<SXRoomInfo> success,
                                                         RestErrorBlock failure) {
    // The room ID is tested as well as the token, because it is the only thing that tells the
    // server which room is meant.
    if (token.empty() || roomID.empty())
        SX_REFUSE(kRestErrorParameterInvalidity, "Parameter Invalidity");
    auto* manager = objectManagerForType(kObjectManagerJSON);
    if (!manager) SX_REFUSE(kRestErrorRestClient, "self.objectManager = nil");
    if (!addResponseDescriptor<SXRoomInfo>(manager, kRestMethodGET, p::kGetRoominfo))
        SX_REFUSE(kRestErrorRestClient, "add ResponseDescript fail");
    return getObject(nullptr, manager, p::kGetRoominfo, RestJson{{"roomID", roomID}},
                     tokenHeader(token), objectSuccess<SXRoomInfo>(this, std::move(success)),
                     objectFailure(std::move(failure)));
}

VXRestOperationPtr SXRestClient::enterRoomWithRoomVo(const SXEnterRoomVo* vo,
                                                     RestSuccess<SXEnterRoomInfo> success,
                                                     RestErrorBlock failure) {
    // A room entry without its room could only fail on the server.
    if (!vo || !present(vo->roomID))
        SX_REFUSE(kRestErrorParameterInvalidity, "Parameter Invalidity");
    auto* manager = objectManagerForType(kObjectManagerJSON);
    if (!manager) SX_REFUSE(kRestErrorRestClient, "self.objectManager = nil");
    if (!addRequestDescriptor(*vo, manager, {}, kRestMethodPOST))
        SX_REFUSE(kRestErrorRestClient, "add RequestDescript fail");
    if (!addResponseDescriptor<SXEnterRoomInfo>(manager, kRestMethodPOST, p::kEnter))
        SX_REFUSE(kRestErrorRestClient, "add ResponseDescript fail");
    // Built by hand so that every key is present: an account name that is not set goes out as ""
    // instead of being left out. The room ID can be dereferenced because it was checked at the
    // top.
    RestJson body = {{"roomID", *vo->roomID},
                     {"accountName", textOrEmpty(vo->accountName)},
                     {"accountID", textOrEmpty(vo->accountID)},
                     {"isVideoOn", vo->isVideoOn},
                     {"isAudioOn", vo->isAudioOn},
                     {"isNeedPW", vo->isNeedPW}};
    // The object argument is null because the body above already carries the values of vo.
    return postObject(nullptr, manager, p::kEnter, body, {},
                      objectSuccess<SXEnterRoomInfo>(this, std::move(success)),
                      objectFailure(std::move(failure)));
}

VXRestOperationPtr SXRestClient::joinRoomWithRoomVo(const SXJoinRoomVo* vo,
                                                    RestSuccess<SXJoinRoomInfo> success,
                                                    RestErrorBlock failure) {
    // Only the room ID is required. A missing password is no reason to refuse, since a guest may
    // first join without one.
    if (!vo || !present(vo->roomID))
        SX_REFUSE(kRestErrorParameterInvalidity, "Parameter Invalidity");
    auto* manager = objectManagerForType(kObjectManagerJSON);
    if (!manager) SX_REFUSE(kRestErrorRestClient, "self.objectManager = nil");
    if (!addRequestDescriptor(*vo, manager, {}, kRestMethodPOST))
        SX_REFUSE(kRestErrorRestClient, "add RequestDescript fail");
    if (!addResponseDescriptor<SXJoinRoomInfo>(manager, kRestMethodPOST, p::kJoin))
        SX_REFUSE(kRestErrorRestClient, "add ResponseDescript fail");
    // An absent password and an empty one look the same to the server: both arrive as "password":
    // "". A caller that needs to tell them apart has to do so before this point.
    RestJson body = {{"roomID", *vo->roomID},
                     {"accountName", textOrEmpty(vo->accountName)},
                     {"password", textOrEmpty(vo->password)},
                     {"isVideoOn", vo->isVideoOn},
                     {"isAudioOn", vo->isAudioOn},
                     {"hasHardware", vo->hasHardware}};
    return postObject(nullptr, manager, p::kJoin, body, {},
                      objectSuccess<SXJoinRoomInfo>(this, std::move(success)),
                      objectFailure(std::move(failure)));
}

VXRestOperationPtr SXRestClient::clearRoomWithAccessToken(const std::string& token,
                                                          const std::string& roomID,
                                                          RestDoneSuccess success,
                                                          RestErrorBlock failure) {
    // Only the room ID is required; with an empty token the request is still sent, without the
    // Auth-Token header.
    if (roomID.empty()) SX_REFUSE(kRestErrorParameterInvalidity, "Parameter Invalidity");
    auto* manager = objectManagerForType(kObjectManagerJSON);
    if (!manager) SX_REFUSE(kRestErrorRestClient, "self.objectManager = nil");
    // No response descriptor is registered, as the mapped object is ignored. That is why the
    // success is wrapped here and not by objectSuccess, though it still sets the date first. The
    // block holds this client, which must outlive the request.
    return postObject(
        nullptr, manager, p::kClear, RestJson{{"roomID", roomID}}, tokenHeader(token),
        [this, success = std::move(success)](const VXRestOperation&,
                                             std::unique_ptr<VXRestObject>) {
            setLastOperationDate(nowSince1970());
            success();
        },
        objectFailure(std::move(failure)));
}

// ---- Raw requests ------------------------------------------------------------

namespace {

// For calls where only the outcome matters: the reply text is dropped. As with the object
// requests, the client must still exist when the reply comes.
RestDataSuccess rawDone(SXRestClient* client, RestDoneSuccess success) {
    return [client, success = std::move(success)](const VXRestOperation&, const std::string&) {
        client->setLastOperationDate(nowSince1970());
        success();
    };
}

// Hands on the reply text as received, without parsing or trimming, so its format is the caller's
// concern.
RestDataSuccess rawText(SXRestClient* client, RestTextSuccess success) {
    return [client, success = std::move(success)](const VXRestOperation&, const std::string& data) {
        client->setLastOperationDate(nowSince1970());
        success(data);
    };
}

}  // namespace

// Has no input to check and needs neither a token nor an object manager, so nothing is refused
// before the request is started.
VXRestOperationPtr SXRestClient::versionWithSuccess(RestTextSuccess success,
                                                    RestErrorBlock failure) {
    return rawRequest(kRestMethodGET, baseURL(), p::kGetVersion, nullptr, false,
                      {{"accept", "application/json"}}, kRawTimeoutSeconds,
                      rawText(this, std::move(success)), objectFailure(std::move(failure)));
}

VXRestOperationPtr SXRestClient::setPasswordWithAccessToken(const std::string& token,
                                                            const SXSetPasswordVo* vo,
                                                            RestDoneSuccess success,
                                                            RestErrorBlock failure) {
    if (!vo || token.empty() || !present(vo->roomID))
        SX_REFUSE(kRestErrorParameterInvalidity, "Parameter Invalidity");
    // The manager is only tested for, as the raw request does not use it; without one the call is
    // refused like an object request.
    if (!objectManagerForType(kObjectManagerJSON))
        SX_REFUSE(kRestErrorRestClient, "self.objectManager = nil");
    const std::string password = textOrEmpty(vo->password);
    // isNeedPW follows from the password and is not read from vo: "1234" sends true, while an
    // absent or empty password sends "" and false, so the two can't contradict each other.
    RestJson body = {
        {"roomID", *vo->roomID}, {"password", password}, {"isNeedPW", !password.empty()}};
    return rawRequest(kRestMethodPOST, baseURL(), p::kSetPassword, body, false,
                      {{"accept", "*/*"}, {"Auth-Token", token}}, kRawTimeoutSeconds,
                      rawDone(this, std::move(success)), objectFailure(std::move(failure)));
}

VXRestOperationPtr SXRestClient::passwordWithAccessToken(const std::string& token,
                                                         const std::string& roomID,
                                                         RestTextSuccess success,
                                                         RestErrorBlock failure) {
    if (token.empty() || roomID.empty())
        SX_REFUSE(kRestErrorParameterInvalidity, "Parameter Invalidity");
    // Asks for the text/plain manager, as the password comes back as bare text and not as a JSON
    // object.
    if (!textPlainObjectManager()) SX_REFUSE(kRestErrorRestClient, "self.objectManager = nil");
    return rawRequest(kRestMethodGET, baseURL(), p::kGetPassword, RestJson{{"roomID", roomID}},
                      true, {{"accept", "text/plain"}, {"Auth-Token", token}}, kRawTimeoutSeconds,
                      rawText(this, std::move(success)), objectFailure(std::move(failure)));
}

VXRestOperationPtr SXRestClient::leaveRoomWithAccessToken(const std::string& token,
                                                          const SXLeaveRoomVo* vo,
                                                          RestDoneSuccess success,
                                                          RestErrorBlock failure) {
    // Both IDs are required, because the body below dereferences them without a further check. The
    // token may be empty.
    if (!vo || !present(vo->roomID) || !present(vo->accountID))
        SX_REFUSE(kRestErrorParameterInvalidity, "Parameter Invalidity");
    if (!objectManagerForType(kObjectManagerJSON))
        SX_REFUSE(kRestErrorRestClient, "self.objectManager = nil");
    HttpHeaders headers = {{"accept", "text/plain"}, {"Content-Type", "application/json"}};
    // Merging adds the Auth-Token entry when there is a token and nothing when there is none; the
    // two headers set above stay as they are.
    headers.merge(tokenHeader(token));
    RestJson body = {{"roomID", *vo->roomID}, {"accountID", *vo->accountID}};
    return rawRequest(kRestMethodPOST, baseURL(), p::kLeave, body, false, headers,
                      kRawTimeoutSeconds, rawDone(this, std::move(success)),
                      objectFailure(std::move(failure)));
}

VXRestOperationPtr SXRestClient::insertPhotoWithAccessToken(const std::string& token,
                                                            const SXInsertPhotoVo* vo,
                                                            RestDoneSuccess success,
                                                            RestErrorBlock failure) {
    // Only a missing object is refused. A room ID, account ID or image that is not set is sent as
    // an empty text, which leaves it to the server to reject the call.
    if (!vo) SX_REFUSE(kRestErrorParameterInvalidity, "Parameter Invalidity");
    HttpHeaders headers = {{"accept", "application/json"}};
    headers.merge(tokenHeader(token));
    RestJson body = {{"roomID", textOrEmpty(vo->roomID)},
                     {"accountID", textOrEmpty(vo->accountID)},
                     {"imageBase64", textOrEmpty(vo->imageBase64)}};
    return rawRequest(kRestMethodPOST, baseURL(), p::kInsertPhoto, body, false, headers,
                      kRawTimeoutSeconds, rawDone(this, std::move(success)),
                      objectFailure(std::move(failure)));
}

VXRestOperationPtr SXRestClient::updateSignalRWithAccessToken(const std::string& token,
                                                              const std::string& accountID,
                                                              const std::string& connectID,
                                                              RestDoneSuccess success,
                                                              RestErrorBlock failure) {
    // All three texts are required: the token for the header, the two IDs for the address.
    if (token.empty() || connectID.empty() || accountID.empty())
        SX_REFUSE(kRestErrorParameterInvalidity, "Parameter Invalidity");
    if (!objectManagerForType(kObjectManagerJSON))
        SX_REFUSE(kRestErrorRestClient, "self.objectManager = nil");
    // The identifiers come from the hub and the server: encoded, so that
    // neither can add a parameter of its own.
    const std::string path = std::string(p::kUpdateConnectID) +
                             "?AccountID=" + percentEncoded(accountID) +
                             "&connectID=" + percentEncoded(connectID);
    // Both IDs travel in the address, so the body is null. The reply text is dropped and success
    // only signals that the call went through.
    return rawRequest(kRestMethodPOST, baseURL(), path, nullptr, false,
                      {{"accept", "application/json"}, {"Auth-Token", token}}, kRawTimeoutSeconds,
                      rawDone(this, std::move(success)), objectFailure(std::move(failure)));
}

}  // namespace sx
