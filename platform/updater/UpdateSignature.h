#pragma once
// Detached Ed25519 signatures over a whole package. The signature file is the
// raw 64 signature bytes, nothing else; the public key is the raw 32 bytes.
// A package is believed only when its exact bytes verify against the key
// built into the program.
//
// Pure functions; any thread.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sx {

using UpdatePublicKey = std::array<uint8_t, 32>;
using UpdateSignature = std::array<uint8_t, 64>;

// The signature file's bytes as a signature: exactly 64 bytes, else nothing.
std::optional<UpdateSignature> decodeUpdateSignature(std::span<const uint8_t> bytes);

// The key written as 64 hexadecimal digits, else nothing.
std::optional<UpdatePublicKey> publicKeyFromHex(std::string_view hex);

// True when `signature` is the key's signature of exactly `message`.
bool verifyUpdateSignature(std::span<const uint8_t> message, const UpdateSignature& signature,
                           const UpdatePublicKey& key);

// The same for the contents of an open file, read whole; false with the
// reason in `why` when the file cannot be read or does not verify.
bool verifyUpdateFileSignature(int fd, const UpdateSignature& signature, const UpdatePublicKey& key,
                               std::string* why = nullptr);

}  // namespace sx
