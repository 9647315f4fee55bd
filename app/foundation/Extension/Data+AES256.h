#pragma once
// AES encryption and decryption, base64 with a chosen alphabet, and UTF-8
// text from bytes that may not be valid UTF-8.
//
// AES follows the rules the Leafnib service and the cloud-board server
// share with us: the key is a text whose UTF-8 bytes fill a zero-filled
// buffer of the key size (cut when longer), the vector is 16 zero bytes
// overlaid with the first bytes of a given vector, and the options are bit
// flags (kCryptPKCS7Padding, kCryptECBMode; without ECB the mode is CBC).
// Every operation gives no data when the cipher refuses the input (a bad
// key size, a length that is not whole blocks without padding, bad padding
// when decrypting).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/PropertyValue.h"

namespace sx {

enum CryptOperation : uint32_t {
    kCryptEncrypt = 0,
    kCryptDecrypt = 1,
};

enum CryptOptions : uint32_t {
    kCryptPKCS7Padding = 1,
    kCryptECBMode = 2,
};

// ---- AES --------------------------------------------------------------------

// The key size for a key text, by its length in characters (UTF-16 code
// units): 16 bytes for 8, 24 for 24, 32 for any other length.
size_t keysizeForKey(std::string_view key);

// Runs AES over `data`. The key size must be 16, 24 or 32; the vector is
// ignored in ECB mode. No data for an unknown operation, a bad key size or
// input the cipher refuses.
std::optional<Bytes> cryptDataWithOperation(std::span<const uint8_t> data, uint32_t operation,
                                            std::string_view key, size_t keySize, uint32_t options,
                                            const std::optional<Bytes>& initializationVector);
// The same with a 32-byte key and PKCS#7 padding in CBC mode.
std::optional<Bytes> cryptDataWithOperation(std::span<const uint8_t> data, uint32_t operation,
                                            std::string_view key,
                                            const std::optional<Bytes>& initializationVector);

// AES-256-CBC with PKCS#7 padding, with a zero vector or the given one.
std::optional<Bytes> AES256EncryptDataWithKey(std::span<const uint8_t> data, std::string_view key);
std::optional<Bytes> AES256DecryptDataWithKey(std::span<const uint8_t> data, std::string_view key);
std::optional<Bytes> AES256EncryptDataWithKey(std::span<const uint8_t> data, std::string_view key,
                                              const Bytes& initializationVector);
std::optional<Bytes> AES256DecryptDataWithKey(std::span<const uint8_t> data, std::string_view key,
                                              const Bytes& initializationVector);

// Key size from keysizeForKey(), the given options, a zero vector.
std::optional<Bytes> AESEncryptDataWithKey(std::span<const uint8_t> data, std::string_view key,
                                           uint32_t options);
std::optional<Bytes> AESDecryptDataWithKey(std::span<const uint8_t> data, std::string_view key,
                                           uint32_t options);

// 16 bytes from the system's secure random source; none when it fails.
std::optional<Bytes> generateInitializationVector();

// One process-wide vector slot holding the data given last.
void setShareInitializationVector(std::optional<Bytes> vector);
std::optional<Bytes> shareInitializationVector();

// ---- Base64 -------------------------------------------------------------------

inline constexpr std::string_view kBase64StandardTable =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
inline constexpr std::string_view kBase64WebSafeTable =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Value of each ASCII character in an alphabet; kBase64Invalid for the
// characters outside it.
using Base64DecodingTable = std::array<uint8_t, 128>;
inline constexpr uint8_t kBase64Invalid = 0xFF;

// Base64 with the given alphabet, "=" padding to a multiple of 4, no line
// breaks. No text unless the alphabet is 64 distinct ASCII characters
// other than "=".
std::optional<std::string> base64EncodedStringWithTable(std::span<const uint8_t> data,
                                                        std::string_view table);
std::string base64EncodedStandardString(std::span<const uint8_t> data);
std::string base64EncodedWebSafeString(std::span<const uint8_t> data);

// Decodes with the standard or the web-safe alphabet (see
// dataWithBase64EncodedString).
std::optional<Bytes> dataWithBase64EncodedStandardString(std::string_view text);
std::optional<Bytes> dataWithBase64EncodedWebSafeString(std::string_view text);

// Fills the decoding table of an alphabet; false (table untouched) for an
// alphabet base64EncodedStringWithTable would refuse.
bool convertBase64EncodingTable(std::string_view encodingTable, Base64DecodingTable& decodingTable);

// Decoding: the empty text gives empty data; no data for a length that is
// not a multiple of 4 or for any character outside the alphabet once the
// trailing "=" are dropped (a stray "=" included). The output is three
// quarters of the remaining length in whole bytes; a short last group
// counts its missing characters as zero.
std::optional<Bytes> dataWithBase64EncodedString(std::string_view text,
                                                 const Base64DecodingTable& table);

// ---- UTF-8 ----------------------------------------------------------------------

// The bytes as text: themselves when valid UTF-8, else dataByHealingUTF8Stream.
std::string UTF8String(std::span<const uint8_t> data);

// The bytes with every byte that does not start a valid UTF-8 sequence
// (overlong forms, surrogates, code points past U+10FFFF and the old five-
// and six-byte forms included) replaced by U+FFFD (EF BF BD). A valid
// sequence's beginning cut off by the end of the data is dropped: a stream
// read in pieces brings the rest with the next piece.
Bytes dataByHealingUTF8Stream(std::span<const uint8_t> data);

}  // namespace sx
