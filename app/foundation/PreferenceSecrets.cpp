#include "app/foundation/PreferenceSecrets.h"

#include <mutex>
#include <utility>

#include "app/foundation/VXSettingsController/VXSettingsController.h"
#include "platform/KeychainSecretStore.h"
#include "platform/SecretStore.h"
#include "platform/SettingsDomain.h"

namespace sx {
namespace {

using Settings = VXSettingsController::Shared;

struct StoreSlot {
    std::mutex mutex;
    std::shared_ptr<SecretStore> store;
};

StoreSlot& storeSlot() {
    static StoreSlot slot;
    return slot;
}

std::shared_ptr<SecretStore> store() {
    auto& slot = storeSlot();
    std::lock_guard lock(slot.mutex);
    if (!slot.store) {
        slot.store = std::make_shared<KeychainSecretStore>(VXSettingsController::kBundleIdentifier);
    }
    return slot.store;
}

bool hasPlainCopy(const std::string& key) {
    return VXSettingsController::sharedInstance().settings()->hasPersistentValue(key);
}

// While the keyring is missing or locked the file's copy is the only one
// there is, so it stays until the store has taken it. Gives the text that is
// still only in the file, if any.
std::optional<std::string> moveOut(SecretStore& secrets, const std::string& key) {
    if (!hasPlainCopy(key)) return std::nullopt;
    auto text = Settings::stringValueWithKey(key);
    if (!text) return std::nullopt;  // not text: nothing a caller could use
    if (text->empty() || secrets.write(key, *text)) {
        Settings::removeValueWithKey(key);
        return std::nullopt;
    }
    return text;
}

}  // namespace

std::optional<std::string> PreferenceSecrets::text(const std::string& key) {
    auto secrets = store();
    if (auto stillPlain = moveOut(*secrets, key)) return stillPlain;
    auto secret = secrets->read(key);
    if (secret && secret->empty()) return std::nullopt;
    return secret;
}

bool PreferenceSecrets::setText(const std::string& key, const std::optional<std::string>& secret) {
    auto secrets = store();
    const bool stored =
        (secret && !secret->empty()) ? secrets->write(key, *secret) : secrets->remove(key);
    // Once the store has the final say, an old copy in the file is stale.
    if (stored && hasPlainCopy(key)) Settings::removeValueWithKey(key);
    return stored;
}

void PreferenceSecrets::moveOutOfSettings(const std::string& key) {
    moveOut(*store(), key);
}

void PreferenceSecrets::setStore(std::shared_ptr<SecretStore> secrets) {
    auto& slot = storeSlot();
    std::lock_guard lock(slot.mutex);
    slot.store = std::move(secrets);
}

}  // namespace sx
