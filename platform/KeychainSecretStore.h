#pragma once
// Secrets in the user's keyring, reached through the Secret Service on the
// session bus. There is no plain-file fallback: when no keyring answers, or
// it is locked and stays so, the call fails and the error says so.
//
// read(), write() and remove() block until the keyring answers or their
// time-out passes: reads wait briefly (kReadTimeout by default), since a
// getter must never hold the program up for long; writes and removals wait
// longer, long enough for a person to answer an unlock prompt. On the main
// thread they wait in a nested event loop (user input is held back
// meanwhile; other events, timers and queued calls still run). From another
// thread the work is handed to the main thread, which must be running its
// event loop and must not be waiting on the calling thread. A
// QCoreApplication must exist. writeLater() never blocks: its job runs on the
// main loop and reports when the keyring answers or the write time-out
// passes. Every wait ends early when the program is quitting.

#include <chrono>
#include <string>

#include "platform/SecretStore.h"

namespace sx {

class KeychainSecretStore final : public SecretStore {
public:
    static constexpr const char* kErrorDomain = "KeychainSecretStore";
    enum ErrorCode : int64_t {
        kNoKeyring = 1,     // no session bus, or nothing on it serves secrets
        kAccessDenied = 2,  // the keyring is locked or refused the request
        kTimedOut = 3,      // the keyring did not answer in time
        kNotText = 4,       // the secret holds bytes that are not UTF-8 text, or a NUL
        kNoMainLoop = 5,    // there is no QCoreApplication to run the request on
        kFailed = 6,        // the keyring answered with another failure
        kQuitting = 7,      // the program is quitting; the wait was given up
    };

    static constexpr std::chrono::milliseconds kReadTimeout{5000};
    static constexpr std::chrono::milliseconds kWriteTimeout{120000};

    // `service` names the program's entries in the keyring; the time-outs
    // bound each wait of a read, and of a write or removal.
    explicit KeychainSecretStore(std::string service,
                                 std::chrono::milliseconds writeTimeout = kWriteTimeout,
                                 std::chrono::milliseconds readTimeout = kReadTimeout);

    std::optional<std::string> read(const std::string& key, Error* error = nullptr) override;
    bool write(const std::string& key, const std::string& secret, Error* error = nullptr) override;
    bool remove(const std::string& key, Error* error = nullptr) override;
    void writeLater(const std::string& key, const std::string& secret,
                    WriteCompletion done) override;

    enum class Availability {
        NoSessionBus,  // no session bus to ask
        NoService,     // nothing on the bus serves secrets
        Locked,        // the service has no default collection, or it is locked
        Ready,         // secrets can be stored without asking anyone
    };
    // Asks the session bus how things stand, waking a service that is started
    // on demand. Each question waits at most `timeout`.
    static Availability availability(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    const std::string& service() const { return service_; }

private:
    std::string service_;
    std::chrono::milliseconds writeTimeout_;
    std::chrono::milliseconds readTimeout_;
};

}  // namespace sx
