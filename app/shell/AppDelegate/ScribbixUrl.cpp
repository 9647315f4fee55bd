/*
 * Pulls a room identifier out of URL text by plain string search. The text is percent-decoded, the
 * piece between the prefix and the next double quote is cut out, and it is returned only if it
 * passes the strict character check. Each way out without a room logs sizes or the reason, not the
 * text.
 */
#include "app/shell/AppDelegate/ScribbixUrl.h"

#include <QByteArray>
#include <QtGlobal>

namespace sx {

bool ScribbixUrl::isScribbixUrl(std::string_view text) {
    constexpr std::string_view scheme = "scribbix:";
    if (text.size() < scheme.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != scheme[i]) return false;
    }
    return true;
}

bool ScribbixUrl::isValidRoomId(std::string_view roomId) {
    if (roomId.empty() || roomId.size() > kMaxRoomIdLength) return false;
    for (char c : roomId) {
        // The ranges are spelled out because isalnum depends on the locale and is undefined for
        // negative char values. Bytes of a multi-byte UTF-8 character all fail here.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::optional<std::string> ScribbixUrl::roomIdFromUrl(std::string_view text) {
    // A "%" that starts no escape stays as it is.
    const QByteArray decoded =
        QByteArray::fromPercentEncoding(QByteArray(text.data(), qsizetype(text.size())));
    // A view into decoded, valid only while that lives, so the result is copied into a string at
    // the end.
    const std::string_view plain(decoded.constData(), size_t(decoded.size()));
    const size_t at = plain.find(kRoomPrefix);
    if (at == std::string_view::npos) {
        qWarning("ScribbixUrl: ignored a URL of %zu bytes without a room", text.size());
        return std::nullopt;
    }
    const size_t start = at + kRoomPrefix.size();
    // For scribbix:{"roomId":"ab-1"} the prefix is 20 bytes, so start is 20, end is 24 and the
    // identifier is ab-1.
    const size_t end = plain.find('"', start);
    if (end == std::string_view::npos) {
        qWarning("ScribbixUrl: ignored a URL whose room identifier has no closing quote");
        return std::nullopt;
    }
    const std::string_view roomId = plain.substr(start, end - start);
    if (!isValidRoomId(roomId)) {
        qWarning(
            "ScribbixUrl: ignored a room identifier of %zu bytes that is not 1 to %zu of "
            "A-Z, a-z, 0-9, _ and -",
            roomId.size(), kMaxRoomIdLength);
        return std::nullopt;
    }
    return std::string(roomId);
}

}  // namespace sx
