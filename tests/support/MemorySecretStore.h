#pragma once
// Secrets kept in memory, for tests of the code that keeps secrets.

#include <map>
#include <mutex>

#include "platform/SecretStore.h"

namespace sx {

// Keeps secrets in memory for the life of the object; thread-safe. Tests of
// callers use it, and can make it refuse writes the way a locked or missing
// keyring does.
class MemorySecretStore final : public SecretStore {
public:
    static constexpr const char* kErrorDomain = "MemorySecretStore";

    std::optional<std::string> read(const std::string& key, Error* error = nullptr) override;
    bool write(const std::string& key, const std::string& secret, Error* error = nullptr) override;
    bool remove(const std::string& key, Error* error = nullptr) override;

    // While set, write() and remove() fail with an error and change nothing.
    void setFailWrites(bool fail);

private:
    std::mutex mutex_;
    std::map<std::string, std::string> secrets_;
    bool failWrites_ = false;
};

}  // namespace sx
