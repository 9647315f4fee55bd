/*
 * Encrypts and decrypts with AES through OpenSSL, converts base64 both ways and repairs broken
 * UTF-8. The AES wrappers all end in the cryptDataWithOperation that takes a key size and options,
 * and the base64 functions share one check of the alphabet. AES and base64 decoding report failure
 * as an empty optional, without partial output. The state shared between calls is the vector slot,
 * guarded by a mutex, and two decoding tables built on first use. The cipher functions do not read
 * that slot; a caller has to pass the vector itself.
 */
#include "app/foundation/Extension/Data+AES256.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>
#include <vector>

namespace sx {
namespace {

// The AES block size, which is also the length of the vector, whatever the key size.
constexpr size_t kBlockSize = 16;

const EVP_CIPHER* cipherFor(size_t keySize, bool ecb) {
    switch (keySize) {
        case 16:
            return ecb ? EVP_aes_128_ecb() : EVP_aes_128_cbc();
        case 24:
            return ecb ? EVP_aes_192_ecb() : EVP_aes_192_cbc();
        case 32:
            return ecb ? EVP_aes_256_ecb() : EVP_aes_256_cbc();
        default:
            return nullptr;
    }
}

// A key buffer that does not outlive its use in memory.
class KeyBuffer {
public:
    // The zero fill comes first, so a short key is followed by zeros: 5 key bytes at size 16 leave
    // 11 zero bytes.
    KeyBuffer(std::string_view key, size_t size) : bytes_(size, 0) {
        std::copy_n(key.begin(), std::min(size, key.size()), bytes_.begin());
    }
    // A plain memset just before the memory is freed could be optimised away; OPENSSL_cleanse is
    // not.
    ~KeyBuffer() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }
    KeyBuffer(const KeyBuffer&) = delete;
    KeyBuffer& operator=(const KeyBuffer&) = delete;
    const unsigned char* data() const { return bytes_.data(); }

private:
    Bytes bytes_;
};

// Lets the unique_ptr free the context on every early return.
struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

}  // namespace

// ---- AES --------------------------------------------------------------------

size_t keysizeForKey(std::string_view key) {
    // Length in UTF-16 code units: every byte that is not a continuation byte
    // starts one, a four-byte sequence makes two.
    size_t units = 0;
    // Eight "é" are 16 bytes but 8 units. A four-byte emoji counts 2, because its lead byte passes
    // both tests.
    for (unsigned char c : key) {
        if ((c & 0xC0) != 0x80) ++units;
        if (c >= 0xF0) ++units;
    }
    // The numbers compared are characters, not bytes of key, so a text of 16 characters takes the
    // 32-byte branch. Changing this mapping would change the cipher, and data encrypted before
    // would no longer decrypt.
    if (units == 8) return 16;
    if (units == 24) return 24;
    return 32;
}

std::optional<Bytes> cryptDataWithOperation(std::span<const uint8_t> data, uint32_t operation,
                                            std::string_view key, size_t keySize, uint32_t options,
                                            const std::optional<Bytes>& initializationVector) {
    if (operation != kCryptEncrypt && operation != kCryptDecrypt) return std::nullopt;
    const EVP_CIPHER* cipher = cipherFor(keySize, options & kCryptECBMode);
    if (!cipher) return std::nullopt;

    const KeyBuffer keyBytes(key, keySize);
    std::array<unsigned char, kBlockSize> iv{};
    if (initializationVector) {
        std::copy_n(initializationVector->begin(),
                    std::min(kBlockSize, initializationVector->size()), iv.begin());
    }

    std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return std::nullopt;
    if (EVP_CipherInit_ex2(ctx.get(), cipher, keyBytes.data(), iv.data(),
                           operation == kCryptEncrypt ? 1 : 0, nullptr) != 1) {
        return std::nullopt;
    }
    // Padding belongs after the init and before the final step. When it is off, a total length
    // that is not a multiple of 16 makes EVP_CipherFinal_ex fail.
    EVP_CIPHER_CTX_set_padding(ctx.get(), (options & kCryptPKCS7Padding) ? 1 : 0);

    // Input length plus one block holds whatever padding adds.
    Bytes out(data.size() + kBlockSize);
    size_t written = 0;
    // EVP_CipherUpdate takes its length as an int, so larger data goes in pieces of 2^30 bytes.
    // The context carries the chaining from one piece to the next, so the result is the same as
    // for a single call.
    constexpr size_t kChunk = size_t(1) << 30;
    for (size_t offset = 0; offset < data.size(); offset += kChunk) {
        const size_t n = std::min(kChunk, data.size() - offset);
        int produced = 0;
        if (EVP_CipherUpdate(ctx.get(), out.data() + written, &produced, data.data() + offset,
                             int(n)) != 1) {
            return std::nullopt;
        }
        written += size_t(produced);
    }
    int produced = 0;
    // Writes the last padded block when encrypting, and checks and strips the padding when
    // decrypting. A failure here discards what the updates already wrote. Empty input skips the
    // loop but still comes here: with padding on, encrypting it gives one 16-byte block, and
    // decrypting it fails.
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &produced) != 1) return std::nullopt;
    written += size_t(produced);
    // The buffer was only an upper bound. Five bytes encrypted with padding start with room for 21
    // and end as 16.
    out.resize(written);
    return out;
}

std::optional<Bytes> cryptDataWithOperation(std::span<const uint8_t> data, uint32_t operation,
                                            std::string_view key,
                                            const std::optional<Bytes>& initializationVector) {
    return cryptDataWithOperation(data, operation, key, 32, kCryptPKCS7Padding,
                                  initializationVector);
}

std::optional<Bytes> AES256EncryptDataWithKey(std::span<const uint8_t> data, std::string_view key) {
    return cryptDataWithOperation(data, kCryptEncrypt, key, std::nullopt);
}

std::optional<Bytes> AES256DecryptDataWithKey(std::span<const uint8_t> data, std::string_view key) {
    return cryptDataWithOperation(data, kCryptDecrypt, key, std::nullopt);
}

std::optional<Bytes> AES256EncryptDataWithKey(std::span<const uint8_t> data, std::string_view key,
                                              const Bytes& initializationVector) {
    return cryptDataWithOperation(data, kCryptEncrypt, key, initializationVector);
}

std::optional<Bytes> AES256DecryptDataWithKey(std::span<const uint8_t> data, std::string_view key,
                                              const Bytes& initializationVector) {
    return cryptDataWithOperation(data, kCryptDecrypt, key, initializationVector);
}

std::optional<Bytes> AESEncryptDataWithKey(std::span<const uint8_t> data, std::string_view key,
                                           uint32_t options) {
    // The key size follows from the key text, so decrypting needs the same text and the same
    // options as encrypting.
    return cryptDataWithOperation(data, kCryptEncrypt, key, keysizeForKey(key), options,
                                  std::nullopt);
}

std::optional<Bytes> AESDecryptDataWithKey(std::span<const uint8_t> data, std::string_view key,
                                           uint32_t options) {
    return cryptDataWithOperation(data, kCryptDecrypt, key, keysizeForKey(key), options,
                                  std::nullopt);
}

std::optional<Bytes> generateInitializationVector() {
    Bytes iv(kBlockSize);
    // The buffer is still all zeros if this fails, so it must not be returned as a vector then.
    if (RAND_bytes(iv.data(), int(iv.size())) != 1) return std::nullopt;
    return iv;
}

namespace {
std::mutex gSharedVectorMutex;
std::optional<Bytes> gSharedVector;
}  // namespace

void setShareInitializationVector(std::optional<Bytes> vector) {
    std::lock_guard lock(gSharedVectorMutex);
    gSharedVector = std::move(vector);
}

std::optional<Bytes> shareInitializationVector() {
    std::lock_guard lock(gSharedVectorMutex);
    // The copy is made before the lock is released, so a concurrent setter cannot change it
    // halfway.
    return gSharedVector;
}

// ---- Base64 -------------------------------------------------------------------

bool convertBase64EncodingTable(std::string_view encodingTable,
                                Base64DecodingTable& decodingTable) {
    if (encodingTable.size() != 64) return false;
    Base64DecodingTable table;
    // The test for repeated characters below relies on this fill. Real values stop at 63, so they
    // cannot be mistaken for the marker.
    table.fill(kBase64Invalid);
    for (size_t i = 0; i < encodingTable.size(); ++i) {
        const auto c = static_cast<unsigned char>(encodingTable[i]);
        // "=" is the padding; a repeated character would decode two ways.
        if (c >= 128 || c == '=' || table[c] != kBase64Invalid) return false;
        table[c] = uint8_t(i);
    }
    // Assigned only after the whole alphabet has passed, which leaves the caller's table as it was
    // on failure.
    decodingTable = table;
    return true;
}

std::optional<std::string> base64EncodedStringWithTable(std::span<const uint8_t> data,
                                                        std::string_view table) {
    // Filled only to check the alphabet; encoding itself indexes the alphabet directly.
    Base64DecodingTable check;
    if (!convertBase64EncodingTable(table, check)) return std::nullopt;

    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        // Three bytes form 24 bits, read as four 6-bit indexes. "Man" is 0x4D616E, giving 19, 22,
        // 5 and 46, or "TWFu" in the standard alphabet.
        const uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += table[v & 63];
    }
    const size_t rest = data.size() - i;
    if (rest > 0) {
        // One byte left over gives two characters and "==", two give three and "=". The byte 0xFF
        // becomes 0xFF0000, so indexes 63 and 48, which is "/w==" in the standard alphabet.
        uint32_t v = uint32_t(data[i]) << 16;
        if (rest == 2) v |= uint32_t(data[i + 1]) << 8;
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += rest == 2 ? table[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string base64EncodedStandardString(std::span<const uint8_t> data) {
    // Dereferencing without a test relies on the constant alphabet passing the check; an edit that
    // repeats a character there would break this.
    return *base64EncodedStringWithTable(data, kBase64StandardTable);
}

std::string base64EncodedWebSafeString(std::span<const uint8_t> data) {
    return *base64EncodedStringWithTable(data, kBase64WebSafeTable);
}

namespace {

// Built once per alphabet, on first use.
const Base64DecodingTable& decodingTableOf(std::string_view alphabet) {
    auto build = [](std::string_view a) {
        Base64DecodingTable t{};
        convertBase64EncodingTable(a, t);
        return t;
    };
    // Static locals are initialised once even when several threads arrive together. Any alphabet
    // other than the standard one gets the web-safe table, so a third alphabet would need its own
    // branch.
    static const Base64DecodingTable standard = build(kBase64StandardTable);
    static const Base64DecodingTable webSafe = build(kBase64WebSafeTable);
    return alphabet == kBase64StandardTable ? standard : webSafe;
}

}  // namespace

std::optional<Bytes> dataWithBase64EncodedString(std::string_view text,
                                                 const Base64DecodingTable& table) {
    // Checked while the "=" are still there: "TWE=" is accepted but "TWE" is not.
    if (text.size() % 4 != 0) return std::nullopt;
    if (text.empty()) return Bytes{};
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);

    // Characters outside the alphabet make the whole text unreadable rather
    // than silently decoding as zero bits.
    std::vector<uint8_t> values;
    values.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 128 || table[c] == kBase64Invalid) return std::nullopt;
        values.push_back(table[c]);
    }

    // The division rounds down: a last group of 3 values gives 2 bytes, 2 values give 1, and a
    // single value gives none. Bits left over are ignored without a check.
    const size_t outLength = values.size() * 3 / 4;
    Bytes out;
    out.reserve(outLength);
    for (size_t i = 0; i < values.size(); i += 4) {
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k) {
            v = v << 6 | (i + k < values.size() ? values[i + k] : 0);
        }
        // Takes the bytes from the top of the 24 bits down. The length test stops the last group
        // before the bytes that exist only through zero filling.
        for (int shift = 16; shift >= 0 && out.size() < outLength; shift -= 8) {
            out.push_back(uint8_t(v >> shift));
        }
    }
    return out;
}

std::optional<Bytes> dataWithBase64EncodedStandardString(std::string_view text) {
    return dataWithBase64EncodedString(text, decodingTableOf(kBase64StandardTable));
}

std::optional<Bytes> dataWithBase64EncodedWebSafeString(std::string_view text) {
    return dataWithBase64EncodedString(text, decodingTableOf(kBase64WebSafeTable));
}

// ---- UTF-8 ----------------------------------------------------------------------

namespace {

bool isContinuation(uint8_t b) {
    return (b & 0xC0) == 0x80;
}

// The length a lead byte announces, 0 for a byte that cannot lead.
size_t sequenceLength(uint8_t lead) {
    // Goes by the bit pattern alone, so leads such as C0 or F8 get a length too; secondByteRange
    // refuses them later.
    if (lead >= 0xC0 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF7) return 4;
    if (lead >= 0xF8 && lead <= 0xFB) return 5;
    if (lead >= 0xFC && lead <= 0xFD) return 6;
    return 0;
}

// The allowed range of the byte after a lead byte (RFC 3629), which rules out
// overlong forms, surrogates and code points past U+10FFFF; false for leads
// that never begin a valid sequence.
bool secondByteRange(uint8_t lead, uint8_t& low, uint8_t& high) {
    // The usual continuation range, narrowed below for four leads. After E0, for example, a second
    // byte under A0 would be an overlong form.
    low = 0x80;
    high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) return true;
    if (lead == 0xE0)
        low = 0xA0;
    else if (lead == 0xED)
        high = 0x9F;
    else if (lead == 0xF0)
        low = 0x90;
    else if (lead == 0xF4)
        high = 0x8F;
    return (lead >= 0xE0 && lead <= 0xF4);
}

// Whether bytes[0..n) (n >= 2, all present) begin, or with n equal to the
// announced length form, an accepted sequence.
bool acceptedPrefix(std::span<const uint8_t> bytes) {
    uint8_t low = 0;
    uint8_t high = 0;
    if (!secondByteRange(bytes[0], low, high)) return false;
    if (bytes[1] < low || bytes[1] > high) return false;
    return std::all_of(bytes.begin() + 1, bytes.end(), isContinuation);
}

constexpr uint8_t kReplacement[] = {0xEF, 0xBF, 0xBD};

}  // namespace

// Copies ASCII and accepted sequences, and steps over anything else one byte at a time, so each
// bad byte gets its own replacement. E2 82 41 gives two replacements and then "A": E2 lacks its
// third byte, 82 cannot lead, and 41 is read afresh.
Bytes dataByHealingUTF8Stream(std::span<const uint8_t> data) {
    Bytes out;
    // Only a first estimate, since a replacement turns one byte into three and the output can
    // outgrow the input.
    out.reserve(data.size());
    size_t i = 0;
    while (i < data.size()) {
        const uint8_t b = data[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        const size_t n = sequenceLength(b);
        if (n > 0 && i + n > data.size()) {
            // Cut off by the end: dropped when what is there could still
            // become a valid sequence.
            const auto rest = data.subspan(i);
            // A lone lead byte is tested here because acceptedPrefix reads a second byte. Data
            // ending in E2 82 loses both bytes, while E2 41 at the end becomes a replacement and
            // "A".
            if (rest.size() == 1 ? (b >= 0xC2 && b <= 0xF4) : acceptedPrefix(rest)) {
                break;
            }
        } else if (n > 0 && acceptedPrefix(data.subspan(i, n))) {
            out.insert(out.end(), data.begin() + long(i), data.begin() + long(i + n));
            i += n;
            continue;
        }
        out.insert(out.end(), std::begin(kReplacement), std::end(kReplacement));
        ++i;
    }
    return out;
}

std::string UTF8String(std::span<const uint8_t> data) {
    // Healing leaves valid UTF-8 as it is.
    const Bytes healed = dataByHealingUTF8Stream(data);
    // A sequence cut off at the end of the data is missing from the text, with no replacement to
    // mark it.
    return std::string(healed.begin(), healed.end());
}

}  // namespace sx
