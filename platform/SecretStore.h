#pragma once
// Secrets (room password, account token) kept out of every file and log.
// A store maps a key to one secret; reading a key that holds nothing gives
// nothing and no error. Implementations never log a secret nor put one into
// an Error.

#include <functional>
#include <optional>
#include <string>

#include "platform/Error.h"

namespace sx {

class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The secret under `key`; nothing when there is none or when the store
    // failed, which `error` then says.
    virtual std::optional<std::string> read(const std::string& key, Error* error = nullptr) = 0;
    // Stores `secret` under `key`, replacing what was there.
    virtual bool write(const std::string& key, const std::string& secret,
                       Error* error = nullptr) = 0;
    // Removes the secret under `key`; removing a missing one succeeds.
    virtual bool remove(const std::string& key, Error* error = nullptr) = 0;

    // What a write made without waiting reports: whether the store took the
    // secret, and why not when it did not.
    using WriteCompletion = std::function<void(bool stored, const Error& error)>;
    // Stores `secret` under `key` without waiting for the store; `done` runs
    // exactly once, later, on the main thread (the main loop must turn). This
    // default, for stores that never wait, writes at once and reports on a
    // later turn.
    virtual void writeLater(const std::string& key, const std::string& secret,
                            WriteCompletion done);
};

}  // namespace sx
