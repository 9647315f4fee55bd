#pragma once
// The release feed and the addresses the updater may reach.
//
// The feed is a small JSON object read from outside, so its decoder trusts
// nothing: the whole text is bounded, its nesting is measured before parsing,
// and every field is checked for presence, type and strict form before a
// value is kept. A feed that fails any check yields no value and a reason;
// nothing of it is used.
//
//     {"productID": "SXOMAC", "version": "124",
//      "packageURL": "https://...", "packageSize": 1048576,
//      "signatureURL": "https://..."}
//
// Versions are the digit strings the program hands to setProductID (1.2.4 as
// "124") and compare as numbers, so the feed must publish the same form.
//
// Addresses: only https, except plain http to 127.0.0.1 when the caller
// allows it (tests serve their feed on the loopback interface). No user
// part, no control characters or spaces, bounded length.
//
// Pure functions; any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sx {

// Bounds of what the feed may describe.
inline constexpr size_t kMaxUpdateFeedBytes = 64 * 1024;
inline constexpr uint64_t kMaxUpdatePackageBytes = 512ull * 1024 * 1024;
inline constexpr size_t kMaxUpdateURLLength = 2048;
inline constexpr size_t kUpdateSignatureBytes = 64;

struct UpdateFeed {
    std::string productID;
    std::string version;  // digits only, at most 18 of them
    std::string packageURL;
    uint64_t packageSize = 0;  // 1 ... kMaxUpdatePackageBytes
    std::string signatureURL;
};

// The feed, or nothing with the reason in `why`. Addresses must pass
// isAllowedUpdateURL with `allowLoopbackHttp`.
std::optional<UpdateFeed> decodeUpdateFeed(std::span<const uint8_t> bytes, bool allowLoopbackHttp,
                                           std::string* why = nullptr);

// Whether `url` may be fetched by the updater.
bool isAllowedUpdateURL(std::string_view url, bool allowLoopbackHttp);

// The address as it may appear in a log line: without its query or fragment.
std::string updateURLForLog(std::string_view url);

// 1 to 18 decimal digits (leading zeros allowed).
bool isVersionDigits(std::string_view digits);

// A product identifier: 1 to 32 letters, digits, '_' or '-'.
bool isProductIdentifier(std::string_view id);

// True when `candidate` is a greater number than `current`; both must be
// version digits, else false.
bool isNewerVersion(std::string_view candidate, std::string_view current);

}  // namespace sx
