#pragma once
// The settings that are secrets (room password, account token): kept in the
// secret store under their key text, never in the settings file. Used by
// PreferenceController only.
//
// A copy that an older version left in the settings file moves to the secret
// store on first use, and leaves the file only once the store holds it.

#include <memory>
#include <optional>
#include <string>

namespace sx {

class SecretStore;

class PreferenceSecrets {
public:
    PreferenceSecrets() = delete;

    // The secret under `key`: the file's copy while it cannot be moved,
    // else the store's; nothing for an empty one.
    static std::optional<std::string> text(const std::string& key);
    // Stores `secret`, or removes it for an empty or absent text. False when
    // the store refused; then nothing changed and nothing went to the file.
    static bool setText(const std::string& key, const std::optional<std::string>& secret);
    // Moves a copy found in the settings file into the store.
    static void moveOutOfSettings(const std::string& key);

    // The program's keyring (service: the bundle identifier), made on first
    // use; null goes back to it.
    static void setStore(std::shared_ptr<SecretStore> store);
};

}  // namespace sx
