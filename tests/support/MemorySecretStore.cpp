/*
 * Keeps secrets in a map under one mutex. While writes are set to fail, write and remove return
 * the same made-up keyring error before they touch the map.
 */
#include "tests/support/MemorySecretStore.h"

namespace sx {
namespace {

Error refused() {
    Error e(MemorySecretStore::kErrorDomain, 1, "no keyring accepted the change");
    e.userInfo[Error::kLocalizedDescriptionKey] = std::string("The secret could not be saved.");
    return e;
}

}  // namespace

std::optional<std::string> MemorySecretStore::read(const std::string& key, Error*) {
    std::lock_guard lock(mutex_);
    auto it = secrets_.find(key);
    // A missing key is not an error: the result is empty and the error argument is left alone.
    if (it == secrets_.end()) return std::nullopt;
    return it->second;
}

bool MemorySecretStore::write(const std::string& key, const std::string& secret, Error* error) {
    std::lock_guard lock(mutex_);
    if (failWrites_) {
        setError(error, refused());
        return false;
    }
    secrets_[key] = secret;
    return true;
}

bool MemorySecretStore::remove(const std::string& key, Error* error) {
    std::lock_guard lock(mutex_);
    if (failWrites_) {
        setError(error, refused());
        return false;
    }
    // Removing a key that is not there succeeds too.
    secrets_.erase(key);
    return true;
}

void MemorySecretStore::setFailWrites(bool fail) {
    std::lock_guard lock(mutex_);
    failWrites_ = fail;
}

}  // namespace sx
