/*
 * Checks Ed25519 signatures through OpenSSL, over bytes in memory or over an open file. The file
 * variant maps the file and hands the mapping to the in-memory variant, so one routine decides
 * both. The two decoders turn raw or hexadecimal input into the fixed-size arrays that the checks
 * take, and refuse a wrong length.
 */
#include "platform/updater/UpdateSignature.h"

#include <openssl/evp.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/updater/UpdateFeed.h"

namespace sx {
namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// Gives 0 to 15, or -1 for a character that is no hexadecimal digit.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<UpdateSignature> decodeUpdateSignature(std::span<const uint8_t> bytes) {
    if (bytes.size() != kUpdateSignatureBytes) return std::nullopt;
    UpdateSignature signature;
    std::memcpy(signature.data(), bytes.data(), signature.size());
    return signature;
}

std::optional<UpdatePublicKey> publicKeyFromHex(std::string_view hex) {
    UpdatePublicKey key;
    if (hex.size() != key.size() * 2) return std::nullopt;
    for (size_t i = 0; i < key.size(); ++i) {
        const int high = hexDigit(hex[2 * i]);
        const int low = hexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // The first digit of a pair is the high half: "3f" gives 3 * 16 + 15 = 63.
        key[i] = uint8_t(high * 16 + low);
    }
    return key;
}

bool verifyUpdateSignature(std::span<const uint8_t> message, const UpdateSignature& signature,
                           const UpdatePublicKey& key) {
    const std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    const std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!pkey || !ctx) return false;
    // No digest is named because Ed25519 does its own hashing; OpenSSL refuses one here.
    if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    // OpenSSL wants a non-null pointer even for an empty message.
    static const uint8_t kNothing = 0;
    // OpenSSL answers 1 for a match, and 0 or a negative value otherwise; comparing with 1 keeps
    // an error from counting as true.
    return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(),
                            message.empty() ? &kNothing : message.data(), message.size()) == 1;
}

bool verifyUpdateFileSignature(int fd, const UpdateSignature& signature, const UpdatePublicKey& key,
                               std::string* why) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        if (why) *why = std::string("cannot measure the package: ") + std::strerror(errno);
        return false;
    }
    // An empty file is refused here since mmap cannot map zero bytes, and the sign is tested
    // before the size is cast to unsigned.
    if (!S_ISREG(st.st_mode) || st.st_size <= 0 || uint64_t(st.st_size) > kMaxUpdatePackageBytes) {
        if (why) *why = "the package is not a regular file of an allowed size";
        return false;
    }
    // Ed25519 signs the message whole, so the package is mapped rather than
    // copied; the size bound above keeps the mapping reasonable.
    const size_t size = size_t(st.st_size);
    // The mapping starts at offset 0 whatever the descriptor's position, so a caller that has just
    // written the file need not seek back. The descriptor must be readable and remains the
    // caller's to close.
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) {
        if (why) *why = std::string("cannot read the package: ") + std::strerror(errno);
        return false;
    }
    const bool good = verifyUpdateSignature(
        std::span<const uint8_t>(static_cast<const uint8_t*>(mapped), size), signature, key);
    munmap(mapped, size);
    if (!good && why) *why = "the package's signature does not verify";
    return good;
}

}  // namespace sx
