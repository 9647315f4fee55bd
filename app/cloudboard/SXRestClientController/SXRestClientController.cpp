#include "app/cloudboard/SXRestClientController/SXRestClientController.h"

#include <QtGlobal>

#include "app/foundation/Extension/Error+Scribbix.h"
#include "app/foundation/PreferenceController.h"

// The server road is not wired yet: every request fails with error 1 and
// says so in the log, so that callers see their failure paths.

namespace sx {

struct SXRestClientController::Call {};

namespace {

bool notYet(const char* method, Error* error) {
    qWarning("Cloud board: %s is not available in this build", method);
    setError(error, errorWithDomain(SXRestClientController::kDomain, kRestErrorOperationFailed,
                                    __LINE__, "Operation Failed"));
    return false;
}

}  // namespace

SXRestClientController& SXRestClientController::sharedClientController() {
    static SXRestClientController& shared =
        *std::make_unique<SXRestClientController>(
             PreferenceController::connectURLLink().value_or(std::string()))
             .release();
    return shared;
}

SXRestClientController::SXRestClientController(const std::string&,
                                               std::shared_ptr<HttpTransport> transport)
    : transport_(std::move(transport)) {}

SXRestClientController::~SXRestClientController() = default;

bool SXRestClientController::changeURLAddress(const std::string&, Error* error) {
    setError(error, errorWithDomain(kDomain, kRestErrorRestClient, __LINE__,
                                    "The server address cannot change in this build"));
    return false;
}

std::string SXRestClientController::baseURL() const {
    return {};
}

bool SXRestClientController::hasToken() const {
    std::lock_guard lock(mutex_);
    return !owner_.token.empty();
}

std::string SXRestClientController::accessToken() const {
    std::lock_guard lock(mutex_);
    return owner_.token;
}

void SXRestClientController::setAccessToken(const std::string& token) {
    std::lock_guard lock(mutex_);
    owner_ = {token, {}, {}};
}

std::string SXRestClientController::guestAccessToken() const {
    std::lock_guard lock(mutex_);
    return guest_.token;
}

bool SXRestClientController::loginExpired() const {
    return true;
}

bool SXRestClientController::checkTimeExpiredAndKeepConnectionWithError(Error* error) {
    if (error) *error = Error();
    return true;
}

std::string SXRestClientController::errorDomainMessageForError(const Error& error) {
    return alertMessage(error);
}

void SXRestClientController::setLogger(std::function<void(uint32_t, const std::string&)> logger) {
    std::lock_guard lock(mutex_);
    logger_ = std::move(logger);
}

void SXRestClientController::setClock(std::function<double()> now) {
    std::lock_guard lock(mutex_);
    now_ = std::move(now);
}

std::optional<std::string> SXRestClientController::versionWithError(Error* error) {
    notYet("versionWithError", error);
    return std::nullopt;
}
bool SXRestClientController::updateSignalRWithAccountID(const std::string&, const std::string&,
                                                        Error* error) {
    return notYet("updateSignalRWithAccountID", error);
}
std::unique_ptr<SXCreateRoomInfo> SXRestClientController::createRoomWithVo(const SXCreateRoomVo&,
                                                                           Error* error) {
    notYet("createRoomWithVo", error);
    return nullptr;
}
std::unique_ptr<SXLoginToken> SXRestClientController::loginTokenWithGetLoginTokenVo(
    const SXGetLoginTokenVo&, Error* error) {
    notYet("loginTokenWithGetLoginTokenVo", error);
    return nullptr;
}
std::unique_ptr<SXVerifyRoomInfo> SXRestClientController::verifyRoomWithRoomID(const std::string&,
                                                                               Error* error) {
    notYet("verifyRoomWithRoomID", error);
    return nullptr;
}
bool SXRestClientController::setPasswordWithPasswordVo(const SXSetPasswordVo&, Error* error) {
    return notYet("setPasswordWithPasswordVo", error);
}
std::optional<std::string> SXRestClientController::passwordWithRoomID(const std::string&,
                                                                      Error* error) {
    notYet("passwordWithRoomID", error);
    return std::nullopt;
}
bool SXRestClientController::setRoomInfoWithRoomInfoVo(const SXSetRoomInfoVo&, Error* error) {
    return notYet("setRoomInfoWithRoomInfoVo", error);
}
std::unique_ptr<SXRoomInfo> SXRestClientController::roomInfoWithRoomID(const std::string&,
                                                                       Error* error) {
    notYet("roomInfoWithRoomID", error);
    return nullptr;
}
std::unique_ptr<SXEnterRoomInfo> SXRestClientController::enterRoomInfoWithRoomVo(
    const SXEnterRoomVo&, Error* error) {
    notYet("enterRoomInfoWithRoomVo", error);
    return nullptr;
}
std::unique_ptr<SXJoinRoomInfo> SXRestClientController::joinRoomInfoWithRoomVo(const SXJoinRoomVo&,
                                                                               Error* error) {
    notYet("joinRoomInfoWithRoomVo", error);
    return nullptr;
}
bool SXRestClientController::leaveRoomInfoWithRoomVo(const SXLeaveRoomVo&, Error* error) {
    return notYet("leaveRoomInfoWithRoomVo", error);
}
bool SXRestClientController::clearRoomInfoWithRoomID(const std::string&, Error* error) {
    return notYet("clearRoomInfoWithRoomID", error);
}
bool SXRestClientController::insertPhotoWithInsertPhoto(const SXInsertPhotoVo&, Error* error) {
    return notYet("insertPhotoWithInsertPhoto", error);
}

}  // namespace sx
