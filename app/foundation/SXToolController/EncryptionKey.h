#pragma once
// The key phrase of the text encryption (SXToolController::encryptString),
// a value of the build. The Leafnib service and the cloud-board server read
// what we send with the same phrase, so a build for them must be given
// theirs through the CMake cache variable SX_ENCRYPTION_KEY_PHRASE
// (tools.cmake hands it over as a compile definition); the default below
// serves development builds.
//
// The phrase never goes to a log, a settings file or the screen.

#include <string_view>

#ifndef SX_ENCRYPTION_KEY_PHRASE
#define SX_ENCRYPTION_KEY_PHRASE "ScribbixKeyPhrase1"
#endif

namespace sx {

inline constexpr std::string_view kEncryptionKeyPhrase = SX_ENCRYPTION_KEY_PHRASE;

namespace encryption_key_checks {

// 18 printable ASCII characters: their base64 form is the 24-character
// key text that selects AES-192.
constexpr bool isKeyPhrase(std::string_view phrase) {
    if (phrase.size() != 18) return false;
    for (char c : phrase) {
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

}  // namespace encryption_key_checks

static_assert(encryption_key_checks::isKeyPhrase(kEncryptionKeyPhrase),
              "SX_ENCRYPTION_KEY_PHRASE must be 18 printable ASCII characters");

}  // namespace sx
