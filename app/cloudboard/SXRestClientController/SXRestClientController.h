#pragma once
// The blocking layer over the cloud-board API: one method per endpoint that
// starts the request and waits for its end, then gives the result and, on
// failure, an error that carries the server's text. It keeps the room tokens
// in memory and can switch the server address.
//
// Rules:
// - The blocking methods block the calling thread (the request queue's
//   worker; never the main thread) until the request ends. Every one ends:
//   an incomplete or empty reply is error 1 "Operation Failed".
// - Tokens live in memory only, for the run, and are never logged. The
//   owner's token comes from GetLoginToken (hasToken() tells of it alone);
//   a guest's token comes from Join and is kept apart. A request about a
//   room or account carries the token issued for that room or account (the
//   guest's first, then the owner's); both are cleared whenever the server
//   address changes, so a token only ever reaches the server that issued it.
// - changeURLAddress() refuses an empty address and any address other than
//   https or http to loopback (error 8, nothing changes); the same address
//   in another letter case changes nothing; otherwise the host is lower-cased,
//   the running requests of the old client are cancelled and waited for, and
//   a new client takes its place. It never stores the address.
// - Failures are re-wrapped: domain the server's reply text when that is a
//   JSON object, else the user text of the REST error; the REST error's code
//   is kept and the REST error is nested. Each failure writes its lines
//   (start time, cost, device address, method, error) to the logger, if one
//   is set, and one qWarning line; never a token, password or query.
// - A blocking call made inside a StopScope whose flag gets set stops its
//   request on the wire within a moment (the request queue's worker uses
//   one for each request, so that the user's Cancel really ends it) and
//   fails with kErrorStopped.
// - Thread-safe.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/cloudboard/SXRestClient/SXRestClient.h"
#include "app/foundation/Extension/Operation+Additions.h"
#include "platform/Error.h"

namespace sx {

class SXRestClientController {
public:
    static constexpr const char* kDomain = "SXRestClientController";
    static constexpr double kTimeoutSeconds = 30;
    static constexpr double kLoginLifetimeSeconds = 86400;
    // A request the user stopped; nobody is to be told of it but the log.
    static constexpr int64_t kErrorStopped = 10;

    // While it lives, the blocking calls of the thread that made it stop
    // when `stop` is set. Scopes do not nest; the flag outlives the scope.
    class StopScope {
    public:
        explicit StopScope(const OperationCancelFlag& stop);
        ~StopScope();
        StopScope(const StopScope&) = delete;
        StopScope& operator=(const StopScope&) = delete;
    };
    static Error stoppedError(uint64_t line);
    static bool isStoppedError(const Error& error);

    // The one instance, on the preference's server address, made on first use.
    static SXRestClientController& sharedClientController();

    // A controller on `baseURL` over `transport` (the process's when null);
    // tests make their own.
    explicit SXRestClientController(const std::string& baseURL,
                                    std::shared_ptr<HttpTransport> transport = {});
    ~SXRestClientController();
    SXRestClientController(const SXRestClientController&) = delete;
    SXRestClientController& operator=(const SXRestClientController&) = delete;

    // Switches the server address; see the rules above. Error code 8 on NO.
    [[nodiscard]] bool changeURLAddress(const std::string& urlAddress, Error* error = nullptr);
    // The current client's base address; empty when there is no client.
    std::string baseURL() const;

    // The owner's token (GetLoginToken).
    bool hasToken() const;
    std::string accessToken() const;
    void setAccessToken(const std::string& token);
    // The guest's token (Join), kept apart from the owner's.
    std::string guestAccessToken() const;

    // True when more than a day has passed since the last success, or there
    // was none.
    bool loginExpired() const;
    [[nodiscard]] bool checkTimeExpiredAndKeepConnectionWithError(Error* error);
    // The server's text for a failure: the reply text when it is a JSON
    // object, else the user text of the error.
    static std::string errorDomainMessageForError(const Error& error);

    // Receives the failure lines (already formatted, mask 1).
    void setLogger(std::function<void(uint32_t mask, const std::string& line)> logger);
    // Seconds since 1970; tests move it.
    void setClock(std::function<double()> now);

    // --- The blocking methods ---
    std::optional<std::string> versionWithError(Error* error);
    bool updateSignalRWithAccountID(const std::string& accountID, const std::string& connectionID,
                                    Error* error);
    std::unique_ptr<SXCreateRoomInfo> createRoomWithVo(const SXCreateRoomVo& vo, Error* error);
    // On success the reply's token becomes the owner's token.
    std::unique_ptr<SXLoginToken> loginTokenWithGetLoginTokenVo(const SXGetLoginTokenVo& vo,
                                                                Error* error);
    std::unique_ptr<SXVerifyRoomInfo> verifyRoomWithRoomID(const std::string& roomID, Error* error);
    bool setPasswordWithPasswordVo(const SXSetPasswordVo& vo, Error* error);
    std::optional<std::string> passwordWithRoomID(const std::string& roomID, Error* error);
    bool setRoomInfoWithRoomInfoVo(const SXSetRoomInfoVo& vo, Error* error);
    std::unique_ptr<SXRoomInfo> roomInfoWithRoomID(const std::string& roomID, Error* error);
    std::unique_ptr<SXEnterRoomInfo> enterRoomInfoWithRoomVo(const SXEnterRoomVo& vo, Error* error);
    // On success the reply's token becomes the guest's token.
    std::unique_ptr<SXJoinRoomInfo> joinRoomInfoWithRoomVo(const SXJoinRoomVo& vo, Error* error);
    bool leaveRoomInfoWithRoomVo(const SXLeaveRoomVo& vo, Error* error);
    bool clearRoomInfoWithRoomID(const std::string& roomID, Error* error);
    bool insertPhotoWithInsertPhoto(const SXInsertPhotoVo& vo, Error* error);

    // What one blocking call's handlers store (internal).
    struct Call;

private:
    struct Token {
        std::string token;
        std::string roomID;
        std::string accountID;
    };
    std::shared_ptr<SXRestClient> client() const;
    std::string tokenFor(const std::string& roomID, const std::string& accountID) const;
    void configure(SXRestClient& client);
    // The call's results on success; nothing, with the error set and logged,
    // on failure.
    std::shared_ptr<Call> run(
        const char* method, Error* error,
        const std::function<VXRestOperationPtr(SXRestClient&, std::shared_ptr<Call>)>& start);
    // Error 1 for a reply the caller cannot go on with.
    void failIncomplete(const char* method, Error* error);
    void logFailure(double start, const char* method, const Error& error);

    std::shared_ptr<HttpTransport> transport_;
    mutable std::mutex mutex_;
    std::shared_ptr<SXRestClient> client_;
    Token owner_;
    Token guest_;
    std::function<void(uint32_t, const std::string&)> logger_;
    std::function<double()> now_;
};

}  // namespace sx
