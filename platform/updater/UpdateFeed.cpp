/*
 * Turns the bytes of a release feed into a checked UpdateFeed, and holds the tests on versions,
 * identifiers and addresses that the decoding relies on. decodeUpdateFeed puts the feed through a
 * row of gates: byte length, nesting, JSON parse, text fields, their forms, the addresses, then
 * the package size. The first gate that fails leaves its reason in `why` and ends the decoding, so
 * later faults in the same feed go unreported. No state is kept between calls.
 */
#include "platform/updater/UpdateFeed.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace sx {
namespace {

// The feed is flat; anything deeper is not a feed, and measuring first keeps
// a hostile nesting away from the parser.
constexpr int kMaxFeedDepth = 4;

// Returns false in every case, so that a bool check can give its reason and leave in one
// statement.
bool fail(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return false;
}

// Counts open brackets in one pass, without recursion, and stops at the first one past the limit.
// Brackets inside strings don't count: {"a":"[[[[["} reaches depth 1. Whether brackets pair up is
// left to the parser.
bool nestingWithin(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// `out` is written only after every check has passed. `maxLength` counts bytes, not characters.
bool readString(const nlohmann::json& object, const char* key, size_t maxLength, std::string& out,
                std::string* why) {
    const auto it = object.find(key);
    if (it == object.end()) return fail(why, std::string("the feed has no ") + key);
    if (!it->is_string()) return fail(why, std::string("the feed's ") + key + " is not text");
    const auto& text = it->get_ref<const std::string&>();
    if (text.empty() || text.size() > maxLength)
        return fail(why, std::string("the feed's ") + key + " is empty or too long");
    out = text;
    return true;
}

// Gives a view into the caller's text: "007" becomes "7", and "000" becomes empty, which makes
// zero the shortest number of all.
std::string_view withoutLeadingZeros(std::string_view digits) {
    const size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view{} : digits.substr(first);
}

}  // namespace

bool isVersionDigits(std::string_view digits) {
    return !digits.empty() && digits.size() <= 18 &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isProductIdentifier(std::string_view id) {
    return !id.empty() && id.size() <= 32 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
}

bool isNewerVersion(std::string_view candidate, std::string_view current) {
    if (!isVersionDigits(candidate) || !isVersionDigits(current)) return false;
    const auto a = withoutLeadingZeros(candidate);
    const auto b = withoutLeadingZeros(current);
    // Without leading zeros the longer number is the greater, and at equal length text order is
    // number order. "0124" against "99" compares 3 digits with 2 and is newer; "0124" against
    // "124" is equal, so not newer.
    if (a.size() != b.size()) return a.size() > b.size();
    return a > b;
}

bool isAllowedUpdateURL(std::string_view url, bool allowLoopbackHttp) {
    if (url.empty() || url.size() > kMaxUpdateURLLength) return false;
    // Bytes from 0x7f up are refused too, so a host name outside ASCII must come already encoded.
    // Some URL parsers read a backslash as a slash and would end the host elsewhere than the code
    // below does.
    if (std::any_of(url.begin(), url.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u <= 0x20 || u >= 0x7f || c == '\\';
        }))
        return false;
    std::string_view rest;
    bool loopback = false;
    if (url.starts_with("https://")) {
        rest = url.substr(8);
    } else if (allowLoopbackHttp && url.starts_with("http://127.0.0.1:")) {
        rest = url.substr(7);
        loopback = true;
    } else {
        return false;
    }
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.empty() || authority.find('@') != std::string_view::npos) return false;
    if (loopback) {
        const std::string_view port = authority.substr(std::string_view("127.0.0.1:").size());
        if (port.empty() || port.size() > 5 ||
            !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        // At most five digits reach std::stoi, so it cannot overflow; 70000 gets this far and
        // fails the range.
        const int number = std::stoi(std::string(port));
        return number >= 1 && number <= 65535;
    }
    const std::string_view host = authority.substr(0, authority.find(':'));
    return !host.empty();
}

std::string updateURLForLog(std::string_view url) {
    return std::string(url.substr(0, url.find_first_of("?#")));
}

std::optional<UpdateFeed> decodeUpdateFeed(std::span<const uint8_t> bytes, bool allowLoopbackHttp,
                                           std::string* why) {
    if (bytes.empty() || bytes.size() > kMaxUpdateFeedBytes) {
        fail(why,
             "the feed is empty or longer than " + std::to_string(kMaxUpdateFeedBytes) + " bytes");
        return std::nullopt;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!nestingWithin(text, kMaxFeedDepth)) {
        fail(why, "the feed nests too deeply");
        return std::nullopt;
    }
    // With exceptions turned off, malformed text gives a discarded value instead of a throw. Valid
    // JSON of another kind, such as [1], is refused by the object test.
    const auto json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        fail(why, "the feed is not a JSON object");
        return std::nullopt;
    }

    UpdateFeed feed;
    // The || chain stops at the first bad field, which keeps its reason from being overwritten.
    if (!readString(json, "productID", 32, feed.productID, why) ||
        !readString(json, "version", 18, feed.version, why) ||
        !readString(json, "packageURL", kMaxUpdateURLLength, feed.packageURL, why) ||
        !readString(json, "signatureURL", kMaxUpdateURLLength, feed.signatureURL, why))
        return std::nullopt;
    if (!isProductIdentifier(feed.productID)) {
        fail(why, "the feed's productID is not an identifier");
        return std::nullopt;
    }
    if (!isVersionDigits(feed.version)) {
        fail(why, "the feed's version is not digits");
        return std::nullopt;
    }
    if (!isAllowedUpdateURL(feed.packageURL, allowLoopbackHttp) ||
        !isAllowedUpdateURL(feed.signatureURL, allowLoopbackHttp)) {
        fail(why, "the feed names an address that is not https");
        return std::nullopt;
    }
    const auto size = json.find("packageSize");
    // Holds only for integers without a sign or fraction: -1, 1.5 and "1048576" in quotes all
    // fail, so the read below neither wraps nor rounds.
    if (size == json.end() || !size->is_number_unsigned()) {
        fail(why, "the feed's packageSize is missing or not a whole number");
        return std::nullopt;
    }
    feed.packageSize = size->get<uint64_t>();
    if (feed.packageSize == 0 || feed.packageSize > kMaxUpdatePackageBytes) {
        fail(why, "the feed's packageSize is 0 or above " + std::to_string(kMaxUpdatePackageBytes));
        return std::nullopt;
    }
    return feed;
}

}  // namespace sx
