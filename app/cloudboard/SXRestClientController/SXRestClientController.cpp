#include "app/cloudboard/SXRestClientController/SXRestClientController.h"

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <chrono>
#include <condition_variable>
#include <nlohmann/json.hpp>

#include "app/foundation/BuildSettings.h"
#include "app/foundation/Extension/Error+Scribbix.h"
#include "app/foundation/PreferenceController.h"

namespace sx {

// One blocking call: what the handlers store, and the wait for them.
struct SXRestClientController::Call {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::optional<Error> error;
    std::unique_ptr<VXRestObject> object;
    std::optional<std::string> text;

    void succeed() { finish({}); }
    void fail(const Error& e) { finish(e); }

private:
    void finish(std::optional<Error> e) {
        std::lock_guard lock(mutex);
        if (done) return;
        error = std::move(e);
        done = true;
        ended.notify_all();
    }
};

namespace {

double systemNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// The host as written in the address (QUrl would give it lower-cased).
std::string writtenHost(const std::string& text) {
    const auto scheme = text.find("://");
    if (scheme == std::string::npos) return {};
    const auto start = scheme + 3;
    std::string authority = text.substr(start, text.find_first_of("/?#", start) - start);
    if (auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    if (!authority.empty() && authority.front() == '[')
        return authority.substr(0, authority.find(']') + 1);
    return authority.substr(0, authority.find(':'));
}

std::string lowerHost(std::string text) {
    const std::string host = writtenHost(text);
    if (host.empty()) return text;
    const std::string lower = QString::fromStdString(host).toLower().toStdString();
    for (size_t at = text.find(host); at != std::string::npos;
         at = text.find(host, at + lower.size()))
        text.replace(at, host.size(), lower);
    return text;
}

// Bounds the wait beyond the transport's own time-out, so that a transport
// that never answers still ends the call.
constexpr double kWaitMarginSeconds = 30;
// How often a waiting call looks at its stop flag; the transport itself
// notices a cancelled request within about 100 ms.
constexpr auto kStopPollInterval = std::chrono::milliseconds(50);

// The flag of the StopScope of this thread, if any.
thread_local const OperationCancelFlag* tStopFlag = nullptr;

bool stopRequested() {
    return tStopFlag && tStopFlag->internalCancel();
}

}  // namespace

SXRestClientController::StopScope::StopScope(const OperationCancelFlag& stop) {
    Q_ASSERT(!tStopFlag);
    tStopFlag = &stop;
}

SXRestClientController::StopScope::~StopScope() {
    tStopFlag = nullptr;
}

Error SXRestClientController::stoppedError(uint64_t line) {
    return errorWithDomain(kDomain, kErrorStopped, line, "Stopped by the user");
}

bool SXRestClientController::isStoppedError(const Error& error) {
    return error.domain == kDomain && error.code == kErrorStopped;
}

SXRestClientController& SXRestClientController::sharedClientController() {
    // Made once, from whichever thread asks first; it lives until the process
    // ends, as requests may still be running then.
    static SXRestClientController& shared =
        *std::make_unique<SXRestClientController>(
             PreferenceController::connectURLLink().value_or(kCloudBoardServerURL))
             .release();
    return shared;
}

SXRestClientController::SXRestClientController(const std::string& baseURL,
                                               std::shared_ptr<HttpTransport> transport)
    : transport_(transport ? std::move(transport) : httpTransport()), now_(systemNow) {
    client_ = SXRestClient::make(baseURL, transport_);
    if (client_)
        configure(*client_);
    else
        qWarning(
            "Cloud board: the server address %s is refused (https only, or http to this "
            "machine); no request can be sent",
            qPrintable(QString::fromStdString(redactedURL(baseURL))));
}

SXRestClientController::~SXRestClientController() = default;

void SXRestClientController::configure(SXRestClient& client) {
    client.setTimeOutInterval(kTimeoutSeconds);
}

std::shared_ptr<SXRestClient> SXRestClientController::client() const {
    std::lock_guard lock(mutex_);
    return client_;
}

std::string SXRestClientController::baseURL() const {
    auto c = client();
    return c ? c->baseURL() : std::string();
}

bool SXRestClientController::changeURLAddress(const std::string& urlAddress, Error* error) {
    if (urlAddress.empty()) {
        setError(error,
                 errorWithDomain(kDomain, kRestErrorRestClient, __LINE__, "urlAddress 為空"));
        return false;
    }
    auto old = client();
    if (old && QString::fromStdString(urlAddress)
                       .compare(QString::fromStdString(old->baseURL()), Qt::CaseInsensitive) == 0)
        return true;
    const std::string address = lowerHost(urlAddress);
    if (!isAllowedHttpAddress(address)) {
        qWarning("Cloud board: refused the server address %s (https only, or http to this machine)",
                 qPrintable(QString::fromStdString(redactedURL(address))));
        setError(error, errorWithDomain(kDomain, kRestErrorRestClient, __LINE__,
                                        "The cloud-board server must be reached over https"));
        return false;
    }
    auto replacement = std::shared_ptr<SXRestClient>(SXRestClient::make(address, transport_));
    if (!replacement) {
        setError(error, errorWithDomain(kDomain, kRestErrorRestClient, __LINE__,
                                        "網路傳輸架構 RestClient 不存在"));
        return false;
    }
    configure(*replacement);
    if (old) {
        old->cancellAllRestOperation();
        old->waitAllRestOperaitonAreFinished();
    }
    std::lock_guard lock(mutex_);
    client_ = std::move(replacement);
    // A token belongs to the server that issued it.
    owner_ = {};
    guest_ = {};
    return true;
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

std::string SXRestClientController::tokenFor(const std::string& roomID,
                                             const std::string& accountID) const {
    std::lock_guard lock(mutex_);
    auto matches = [&](const Token& t) {
        if (t.token.empty()) return false;
        if (t.roomID.empty() && t.accountID.empty()) return true;  // set by hand
        return (!roomID.empty() && roomID == t.roomID) ||
               (!accountID.empty() && accountID == t.accountID);
    };
    if (matches(guest_)) return guest_.token;
    if (matches(owner_)) return owner_.token;
    return {};
}

bool SXRestClientController::loginExpired() const {
    auto c = client();
    auto last = c ? c->lastOperationDate() : std::nullopt;
    if (!last) return true;
    std::function<double()> now;
    {
        std::lock_guard lock(mutex_);
        now = now_;
    }
    return now() - *last > kLoginLifetimeSeconds;
}

bool SXRestClientController::checkTimeExpiredAndKeepConnectionWithError(Error* error) {
    if (error) *error = Error();
    return true;
}

std::string SXRestClientController::errorDomainMessageForError(const Error& error) {
    const std::string text = error.stringValue(VXRestClient::kRecoverySuggestionKey);
    if (!text.empty() && text.size() <= VXRestObject::kMaxReplyBytes) {
        auto parsed = nlohmann::json::parse(text, nullptr, false);
        if (!parsed.is_discarded() && parsed.is_object()) return text;
    }
    return alertMessage(error);
}

void SXRestClientController::setLogger(std::function<void(uint32_t, const std::string&)> logger) {
    std::lock_guard lock(mutex_);
    logger_ = std::move(logger);
}

void SXRestClientController::setClock(std::function<double()> now) {
    std::lock_guard lock(mutex_);
    now_ = now ? std::move(now) : systemNow;
}

void SXRestClientController::logFailure(double start, const char* method, const Error& error) {
    std::function<void(uint32_t, const std::string&)> logger;
    double now = 0;
    {
        std::lock_guard lock(mutex_);
        logger = logger_;
        now = now_();
    }
    const Error* nested = nullptr;
    if (auto it = error.userInfo.find(kErrorCustomKeyObject); it != error.userInfo.end())
        nested = std::any_cast<Error>(&it->second);
    const std::string url = nested ? nested->stringValue(VXRestClient::kFailingURLKey) : "";
    // Code, reason and address (already without query): never a token, a
    // password or the server's reply.
    const std::string summary =
        "code " + std::to_string(error.code) + ", " +
        (error.failureReason().empty() ? error.localizedDescription() : error.failureReason()) +
        (url.empty() ? "" : " (" + url + ")");
    qWarning("Cloud board: %s failed: %s", method, summary.c_str());
    if (!logger) return;
    const QString when = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(start * 1000))
                             .toString(QStringLiteral("yyyy/MM/dd HH:mm:ss.zzz"));
    const std::string prefix =
        "[Start time: " + when.toStdString() + " (cost time:" + std::to_string(now - start) + ")] ";
    logger(1, prefix + "\tDevice IP:" + VXRestClient::ipAddress());
    logger(1, prefix + "-[SXRestClientController " + method + "] error: " + summary);
}

std::shared_ptr<SXRestClientController::Call> SXRestClientController::run(
    const char* method, Error* error,
    const std::function<VXRestOperationPtr(SXRestClient&, std::shared_ptr<Call>)>& start) {
    double started = 0;
    {
        std::lock_guard lock(mutex_);
        started = now_();
    }
    std::optional<Error> failure;
    auto c = client();
    auto call = std::make_shared<Call>();
    Error hookError;
    if (!c) {
        failure = errorWithDomain(kDomain, kRestErrorRestClient, __LINE__,
                                  "網路傳輸架構 RestClient 不存在");
    } else if (!checkTimeExpiredAndKeepConnectionWithError(&hookError)) {
        failure = hookError;
    } else if (stopRequested()) {
        failure = stoppedError(__LINE__);
    } else {
        VXRestOperationPtr operation = start(*c, call);
        std::unique_lock lock(call->mutex);
        if (!operation && !call->done) {
            failure =
                errorWithDomain(kDomain, kRestErrorOperationFailed, __LINE__, "Operation Failed");
        } else {
            const auto bound =
                std::chrono::steady_clock::now() +
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(
                        std::max(c->timeOutInterval(), SXRestClient::kRawTimeoutSeconds) +
                        kWaitMarginSeconds));
            bool stopped = false;
            while (!call->done && std::chrono::steady_clock::now() < bound) {
                call->ended.wait_for(lock, kStopPollInterval, [&] { return call->done; });
                if (!stopped && !call->done && stopRequested() && operation) {
                    // Stopped on the wire: the transport gives up within a
                    // moment and the failure handler ends the wait.
                    operation->cancel();
                    stopped = true;
                }
            }
            if (stopped) {
                failure = stoppedError(__LINE__);
            } else if (!call->done) {
                if (operation) operation->cancel();
                failure = errorWithDomain(kDomain, kRestErrorOperationFailed, __LINE__,
                                          "Operation Failed");
            } else if (call->error) {
                const Error& rest = *call->error;
                const std::string reason = rest.failureReason().empty()
                                               ? rest.localizedDescription()
                                               : rest.failureReason();
                failure = errorWithDomain(errorDomainMessageForError(rest), rest.code, __LINE__,
                                          reason, rest);
            }
        }
    }
    if (failure) {
        setError(error, *failure);
        logFailure(started, method, *failure);
        return nullptr;
    }
    return call;
}

void SXRestClientController::failIncomplete(const char* method, Error* error) {
    double now = 0;
    {
        std::lock_guard lock(mutex_);
        now = now_();
    }
    const Error failure =
        errorWithDomain(kDomain, kRestErrorOperationFailed, __LINE__, "Operation Failed");
    setError(error, failure);
    logFailure(now, method, failure);
}

namespace {

using Call = SXRestClientController::Call;

template <class T>
RestSuccess<T> objectInto(std::shared_ptr<Call> c) {
    return [c](std::unique_ptr<T> reply) {
        c->object = std::move(reply);
        c->succeed();
    };
}

RestTextSuccess textInto(std::shared_ptr<Call> c) {
    return [c](const std::string& text) {
        c->text = text;
        c->succeed();
    };
}

RestDoneSuccess doneInto(std::shared_ptr<Call> c) {
    return [c] { c->succeed(); };
}

RestErrorBlock failInto(std::shared_ptr<Call> c) {
    return [c](const Error& e) { c->fail(e); };
}

// The reply when it is there and complete.
template <class T>
std::unique_ptr<T> completeReply(std::unique_ptr<VXRestObject> object) {
    auto* typed = dynamic_cast<T*>(object.get());
    if (!typed || !typed->isComplete()) return nullptr;
    object.release();
    return std::unique_ptr<T>(typed);
}

}  // namespace

// The shape of every object endpoint: run, then hand on a complete reply or
// end with error 1.
#define SX_REPLY(T, name, startCall)                                                           \
    auto call = run(name, error,                                                               \
                    [&](SXRestClient& client, std::shared_ptr<Call> c) { return startCall; }); \
    if (!call) return nullptr;                                                                 \
    auto reply = completeReply<T>(std::move(call->object));                                    \
    if (!reply) failIncomplete(name, error)

std::optional<std::string> SXRestClientController::versionWithError(Error* error) {
    auto call = run("versionWithError:", error, [](SXRestClient& client, std::shared_ptr<Call> c) {
        return client.versionWithSuccess(textInto(c), failInto(c));
    });
    if (!call) return std::nullopt;
    return call->text;
}

bool SXRestClientController::updateSignalRWithAccountID(const std::string& accountID,
                                                        const std::string& connectionID,
                                                        Error* error) {
    const std::string token = tokenFor({}, accountID);
    return run("updateSignalRWithAccountID:connectionID:error:", error,
               [&](SXRestClient& client, std::shared_ptr<Call> c) {
                   return client.updateSignalRWithAccessToken(token, accountID, connectionID,
                                                              doneInto(c), failInto(c));
               }) != nullptr;
}

std::unique_ptr<SXCreateRoomInfo> SXRestClientController::createRoomWithVo(const SXCreateRoomVo& vo,
                                                                           Error* error) {
    SX_REPLY(SXCreateRoomInfo, "createRoomWithVo:error:",
             client.createRoomWithVo(&vo, objectInto<SXCreateRoomInfo>(c), failInto(c)));
    return reply;
}

std::unique_ptr<SXLoginToken> SXRestClientController::loginTokenWithGetLoginTokenVo(
    const SXGetLoginTokenVo& vo, Error* error) {
    SX_REPLY(SXLoginToken, "loginTokenWithGetLoginTokenVo:error:",
             client.loginTokenWithGetLoginTokenVo(&vo, objectInto<SXLoginToken>(c), failInto(c)));
    if (reply) {
        std::lock_guard lock(mutex_);
        owner_ = {*reply->token, vo.roomID.value_or(std::string()),
                  reply->accountID.value_or(std::string())};
    }
    return reply;
}

std::unique_ptr<SXVerifyRoomInfo> SXRestClientController::verifyRoomWithRoomID(
    const std::string& roomID, Error* error) {
    SX_REPLY(SXVerifyRoomInfo, "verifyRoomWithRoomID:error:",
             client.verifyRoomWithAccessToken(tokenFor(roomID, {}), roomID,
                                              objectInto<SXVerifyRoomInfo>(c), failInto(c)));
    return reply;
}

bool SXRestClientController::setPasswordWithPasswordVo(const SXSetPasswordVo& vo, Error* error) {
    const std::string token = tokenFor(vo.roomID.value_or(std::string()), {});
    return run("setPasswordWithPasswordVo:error:", error,
               [&](SXRestClient& client, std::shared_ptr<Call> c) {
                   return client.setPasswordWithAccessToken(token, &vo, doneInto(c), failInto(c));
               }) != nullptr;
}

std::optional<std::string> SXRestClientController::passwordWithRoomID(const std::string& roomID,
                                                                      Error* error) {
    const std::string token = tokenFor(roomID, {});
    auto call =
        run("passwordWithRoomID:error:", error, [&](SXRestClient& client, std::shared_ptr<Call> c) {
            return client.passwordWithAccessToken(token, roomID, textInto(c), failInto(c));
        });
    if (!call) return std::nullopt;
    return call->text;
}

bool SXRestClientController::setRoomInfoWithRoomInfoVo(const SXSetRoomInfoVo& vo, Error* error) {
    const std::string token = accessToken();
    return run("setRoomInfoWithRoomInfoVo:error:", error,
               [&](SXRestClient& client, std::shared_ptr<Call> c) {
                   return client.setRoomInfoWithAccessToken(token, &vo, objectInto<VXRestObject>(c),
                                                            failInto(c));
               }) != nullptr;
}

std::unique_ptr<SXRoomInfo> SXRestClientController::roomInfoWithRoomID(const std::string& roomID,
                                                                       Error* error) {
    const std::string token = tokenFor(roomID, {});
    SX_REPLY(SXRoomInfo, "roomInfoWithRoomID:error:",
             client.roomInfoWithAccessToken(token, roomID, objectInto<SXRoomInfo>(c), failInto(c)));
    return reply;
}

std::unique_ptr<SXEnterRoomInfo> SXRestClientController::enterRoomInfoWithRoomVo(
    const SXEnterRoomVo& vo, Error* error) {
    SX_REPLY(SXEnterRoomInfo, "enterRoomInfoWithRoomVo:error:",
             client.enterRoomWithRoomVo(&vo, objectInto<SXEnterRoomInfo>(c), failInto(c)));
    return reply;
}

std::unique_ptr<SXJoinRoomInfo> SXRestClientController::joinRoomInfoWithRoomVo(
    const SXJoinRoomVo& vo, Error* error) {
    SX_REPLY(SXJoinRoomInfo, "joinRoomInfoWithRoomVo:error:",
             client.joinRoomWithRoomVo(&vo, objectInto<SXJoinRoomInfo>(c), failInto(c)));
    if (reply) {
        std::lock_guard lock(mutex_);
        guest_ = {*reply->token, *reply->roomID, reply->accountID.value_or(std::string())};
    }
    return reply;
}

bool SXRestClientController::leaveRoomInfoWithRoomVo(const SXLeaveRoomVo& vo, Error* error) {
    const std::string token =
        tokenFor(vo.roomID.value_or(std::string()), vo.accountID.value_or(std::string()));
    return run("leaveRoomInfoWithRoomVo:error:", error,
               [&](SXRestClient& client, std::shared_ptr<Call> c) {
                   return client.leaveRoomWithAccessToken(token, &vo, doneInto(c), failInto(c));
               }) != nullptr;
}

bool SXRestClientController::clearRoomInfoWithRoomID(const std::string& roomID, Error* error) {
    const std::string token = tokenFor(roomID, {});
    return run("clearRoomInfoWithRoomID:error:", error,
               [&](SXRestClient& client, std::shared_ptr<Call> c) {
                   return client.clearRoomWithAccessToken(token, roomID, doneInto(c), failInto(c));
               }) != nullptr;
}

bool SXRestClientController::insertPhotoWithInsertPhoto(const SXInsertPhotoVo& vo, Error* error) {
    const std::string token =
        tokenFor(vo.roomID.value_or(std::string()), vo.accountID.value_or(std::string()));
    return run("insertPhotoWithInsertPhoto:error:", error,
               [&](SXRestClient& client, std::shared_ptr<Call> c) {
                   return client.insertPhotoWithAccessToken(token, &vo, doneInto(c), failInto(c));
               }) != nullptr;
}

}  // namespace sx
