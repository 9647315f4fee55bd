#pragma once
// The settings that are secrets (room password, account token): kept in the
// secret store under their key text, never in the settings file. Used by
// PreferenceController only.
//
// A copy that an older version left in the settings file moves to the secret
// store, and leaves the file only once the store holds it.
//
// Waiting: text() may wait on the keyring, at most the store's read time-out
// (a few seconds); setText() waits for the keyring's answer, as long as a
// person needs to answer an unlock prompt. The launch's work uses
// setTextLater() and moveOutOfSettingsLater(), which never wait: their writes
// run on the main loop, and until a write has its answer text() gives the
// value on its way.

#include <memory>
#include <optional>
#include <string>

namespace sx {

class SecretStore;

class PreferenceSecrets {
public:
    PreferenceSecrets() = delete;

    // The secret under `key`: a value still on its way to the store, else
    // the file's copy while it has not moved (a move is started), else the
    // store's; nothing for an empty one. May wait on the keyring briefly.
    static std::optional<std::string> text(const std::string& key);
    // Stores `secret`, or removes it for an empty or absent text, waiting for
    // the store. False when the store refused; then nothing changed and
    // nothing went to the file.
    [[nodiscard]] static bool setText(const std::string& key,
                                      const std::optional<std::string>& secret);
    // Stores a non-empty `secret` without waiting. A refusal is logged, and
    // leaves any copy in the file where it is.
    static void setTextLater(const std::string& key, const std::string& secret);
    // Moves a copy found in the settings file into the store without waiting.
    static void moveOutOfSettingsLater(const std::string& key);
    // Writes started without waiting that have no answer yet.
    static size_t pendingWrites();

    // The program's keyring (service: the bundle identifier), made on first
    // use; null goes back to it.
    static void setStore(std::shared_ptr<SecretStore> store);
};

}  // namespace sx
