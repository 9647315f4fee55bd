#pragma once
// The scribbix URL: how a web page or another program asks us to join a
// cloud-board room. The room identifier follows, anywhere in the
// percent-decoded text, the first occurrence of the prefix
//     scribbix:{"roomId":"
// and runs up to the next double quote.
//
// What the text says is outside input: an identifier is taken only in its
// strict form, 1 to 64 characters of A-Z, a-z, 0-9, "_" and "-". Anything
// else (no prefix, no closing quote, an empty, long or odd identifier) gives
// no room and one log line saying why; the text itself is not logged, since
// a URL may carry what the user would not want in a log.

#include <optional>
#include <string>
#include <string_view>

namespace sx {

class ScribbixUrl {
public:
    ScribbixUrl() = delete;

    static constexpr std::string_view kRoomPrefix = "scribbix:{\"roomId\":\"";
    static constexpr size_t kMaxRoomIdLength = 64;

    // Whether the text is meant for us at all: it starts with the scheme
    // "scribbix:" (in any case).
    static bool isScribbixUrl(std::string_view text);

    static bool isValidRoomId(std::string_view roomId);

    // The room the text asks for, or none (logged).
    static std::optional<std::string> roomIdFromUrl(std::string_view text);
};

}  // namespace sx
