#include "app/foundation/PreferenceSecrets.h"

#include <QtGlobal>

#include <map>
#include <mutex>
#include <utility>

#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "platform/KeychainSecretStore.h"
#include "platform/SecretStore.h"
#include "platform/SettingsDomain.h"

namespace sx {
namespace {

using Settings = VXSettingsController::Shared;

// A write started without waiting; `serial` tells it from a later one of the
// same key.
struct Pending {
    std::string secret;
    uint64_t serial = 0;
};

struct State {
    std::mutex mutex;
    std::shared_ptr<SecretStore> store;
    std::map<std::string, Pending> pending;
    uint64_t nextSerial = 1;
};

State& state() {
    static State s;
    return s;
}

std::shared_ptr<SecretStore> store() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.store) {
        s.store = std::make_shared<KeychainSecretStore>(VXSettingsController::kBundleIdentifier);
    }
    return s.store;
}

std::optional<std::string> pendingText(const std::string& key) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.pending.find(key);
    if (it == s.pending.end()) return std::nullopt;
    return it->second.secret;
}

void forgetPending(const std::string& key) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.pending.erase(key);
}

bool hasPlainCopy(const std::string& key) {
    return VXSettingsController::sharedInstance().settings()->hasPersistentValue(key);
}

void removePlainCopy(const std::string& key) {
    Settings::removeValueWithKey(key);
}

}  // namespace

std::optional<std::string> PreferenceSecrets::text(const std::string& key) {
    if (auto onItsWay = pendingText(key)) {
        if (onItsWay->empty()) return std::nullopt;
        return onItsWay;
    }
    // While the keyring is missing or locked the file's copy is the only one
    // there is: it answers, and stays until the store has taken it.
    if (hasPlainCopy(key)) {
        auto plain = Settings::stringValueWithKey(key);
        moveOutOfSettingsLater(key);
        if (!plain || plain->empty()) return std::nullopt;
        return plain;
    }
    auto secret = store()->read(key);
    if (secret && secret->empty()) return std::nullopt;
    return secret;
}

bool PreferenceSecrets::setText(const std::string& key, const std::optional<std::string>& secret) {
    auto secrets = store();
    Error error;
    const bool stored = (secret && !secret->empty()) ? secrets->write(key, *secret, &error)
                                                     : secrets->remove(key, &error);
    if (!stored) {
        qWarning("keyring: the setting %s was not changed: %s", key.c_str(),
                 error.failureReason().c_str());
        return false;
    }
    // This write has the final say over one still on its way, and over an
    // old copy in the file.
    forgetPending(key);
    if (hasPlainCopy(key)) removePlainCopy(key);
    return true;
}

void PreferenceSecrets::setTextLater(const std::string& key, const std::string& secret) {
    if (secret.empty()) return;
    uint64_t serial;
    {
        auto& s = state();
        std::lock_guard lock(s.mutex);
        serial = s.nextSerial++;
        s.pending[key] = Pending{secret, serial};
    }
    store()->writeLater(key, secret, [key, serial](bool stored, const Error& error) {
        {
            auto& s = state();
            std::lock_guard lock(s.mutex);
            auto it = s.pending.find(key);
            // A later write of the key owns what happens next.
            if (it == s.pending.end() || it->second.serial != serial) return;
            s.pending.erase(it);
        }
        if (!stored) {
            qWarning("keyring: the setting %s could not be saved: %s", key.c_str(),
                     error.failureReason().c_str());
            return;
        }
        if (hasPlainCopy(key)) removePlainCopy(key);
    });
}

void PreferenceSecrets::moveOutOfSettingsLater(const std::string& key) {
    if (!hasPlainCopy(key) || pendingText(key)) return;
    auto plain = Settings::stringValueWithKey(key);
    if (!plain) return;  // not text: nothing a caller could use
    if (plain->empty()) {
        removePlainCopy(key);
        return;
    }
    setTextLater(key, *plain);
}

size_t PreferenceSecrets::pendingWrites() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.pending.size();
}

void PreferenceSecrets::setStore(std::shared_ptr<SecretStore> secrets) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.store = std::move(secrets);
    s.pending.clear();
}

}  // namespace sx
