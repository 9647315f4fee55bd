/*
 * Builds errors, describes them as text, searches the errors nested inside them, and translates
 * curl and Qt socket failures into URL-domain codes. Nesting runs through the user info:
 * nestedError recognises an inner error there, and both the searches and the descriptions recurse
 * through it. The two network mappings feed findNetworkError, which accepts a fixed subset of the
 * codes they produce, so a change to a mapping can change what counts as a connection failure. The
 * functions keep no state apart from constant tables built on first use.
 */
#include "app/foundation/Extension/Error+Network.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "platform/PropertyValue.h"

namespace sx {
namespace {

// Gives a pointer into the value itself, not a copy, so it lives only as long as the user info
// that holds it. An empty ErrorPtr gives null, the same as a value that is no error.
const Error* nestedError(const std::any& value) {
    if (const auto* e = std::any_cast<Error>(&value)) return e;
    if (const auto* p = std::any_cast<ErrorPtr>(&value)) return p->get();
    return nullptr;
}

std::string vformat(const char* format, va_list args) {
    va_list copy;
    // Reading a va_list uses it up, and the format is run twice: once on the copy to measure, once
    // on the original to write.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0) return {};
    // The measured length leaves out the terminating zero that vsnprintf also writes, hence one
    // byte more. The result is then cut back to n.
    std::vector<char> buffer(size_t(n) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    return std::string(buffer.data(), size_t(n));
}

std::string bytesDescription(const Bytes& data) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : data) {
        // High half first, so each byte gives two digits: the bytes 10 and 255 come out as
        // "{length = 2, bytes = 0x0aff}".
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return "{length = " + std::to_string(data.size()) + ", bytes = 0x" + hex + "}";
}

// any_cast matches the exact stored type and converts nothing, so a float or a short is not caught
// by the number cases and ends as its type name in angle brackets. A new value type needs its own
// case here.
std::string anyDescription(const std::any& value) {
    if (!value.has_value()) return "(null)";
    if (const auto* s = std::any_cast<std::string>(&value)) return *s;
    // A null C string is caught because a std::string must not be built from it.
    if (const auto* s = std::any_cast<const char*>(&value)) return *s ? *s : "(null)";
    // Recursion starts here: errorDescription lists the inner error's user info, which comes back
    // to this function for each value.
    if (const auto* e = nestedError(value)) return errorDescription(*e);
    if (const auto* d = std::any_cast<Bytes>(&value)) return bytesDescription(*d);
    if (const auto* b = std::any_cast<bool>(&value)) return *b ? "1" : "0";
    if (const auto* i = std::any_cast<int>(&value)) return std::to_string(*i);
    if (const auto* i = std::any_cast<int64_t>(&value)) return std::to_string(*i);
    if (const auto* u = std::any_cast<uint64_t>(&value)) return std::to_string(*u);
    if (const auto* d = std::any_cast<double>(&value)) return std::to_string(*d);
    return std::string("<") + value.type().name() + ">";
}

std::string userInfoPairs(const Error& error) {
    std::string out;
    for (const auto& [key, value] : error.userInfo) {
        if (!out.empty()) out += ", ";
        out += key + "=" + anyDescription(value);
    }
    return out;
}

}  // namespace

std::map<std::string, std::any> dictionaryWithLocalizedFailureReason(std::string_view reason,
                                                                     uint64_t line,
                                                                     std::any object) {
    std::map<std::string, std::any> info;
    // Kept as text, so a reader must cast to std::string and not to a number.
    info[kErrorCustomKeyLineNumber] = std::to_string(line);
    info[Error::kLocalizedFailureReasonKey] = std::string(reason);
    if (object.has_value()) info[kErrorCustomKeyObject] = std::move(object);
    return info;
}

Error errorWithDomain(std::string domain, int64_t code, uint64_t line, std::string_view reason,
                      std::any object) {
    Error e;
    e.domain = std::move(domain);
    e.code = code;
    e.userInfo = dictionaryWithLocalizedFailureReason(reason, line, std::move(object));
    return e;
}

bool makeError(std::optional<Error>* slot, std::string domain, int64_t code, uint64_t line,
               std::any object, bool checkHasError, bool /*throwWhenDebug*/, const char* format,
               ...) {
    if (!slot) return false;
    // Keeps the first error when several steps report into one slot. Without checkHasError a later
    // failure replaces the earlier one.
    if (checkHasError && slot->has_value()) return false;
    std::string reason;
    // A null format is allowed and leaves the reason empty; the variable arguments are then not
    // touched.
    if (format) {
        va_list args;
        va_start(args, format);
        reason = vformat(format, args);
        va_end(args);
    }
    *slot = errorWithDomain(std::move(domain), code, line, reason, std::move(object));
    return true;
}

std::string errorDescription(const Error& error) {
    std::string text = "Error Domain=" + error.domain + " Code=" + std::to_string(error.code) +
                       " \"" + error.localizedDescription() + "\"";
    if (!error.userInfo.empty()) text += " UserInfo={" + userInfoPairs(error) + "}";
    return text;
}

std::string alertMessage(const Error& error) {
    const std::string reason = error.failureReason();
    // The order runs from the most specific text to the most technical. The last resort begins
    // with "Error Domain=", so it cannot be empty.
    if (!reason.empty()) return reason;
    const std::string description = error.localizedDescription();
    if (!description.empty()) return description;
    return errorDescription(error);
}

const Error* findErrorWithConditionDict(const Error& error, const ErrorConditions& conditions) {
    // A listed domain with an unlisted code does not end the search; the nested errors are still
    // tried. With the network table, an "SXRoomAPI" error, code 3, that wraps a URL-domain error,
    // code -1001, gives the inner one.
    if (auto it = conditions.find(error.domain); it != conditions.end()) {
        for (int64_t code : it->second)
            if (code == error.code) return &error;
    }
    for (const auto& [key, value] : error.userInfo) {
        if (const Error* nested = nestedError(value)) {
            if (const Error* found = findErrorWithConditionDict(*nested, conditions)) return found;
        }
    }
    return nullptr;
}

const Error* findNetworkError(const Error& error) {
    // A cancelled transfer (-999) is left out, so it does not count as a network failure. The
    // HTTP-status domain lists URL codes too, not statuses: an error with code 500 does not match
    // by itself, though an error nested in it may.
    static const ErrorConditions conditions = {
        {kURLErrorDomain,
         {kURLErrorTimedOut, kURLErrorCannotConnectToHost, kURLErrorNetworkConnectionLost,
          kURLErrorNotConnectedToInternet, kURLErrorSecureConnectionFailed,
          kURLErrorServerCertificateUntrusted}},
        {kCFNetworkErrorDomain,
         {kURLErrorTimedOut, kURLErrorCannotConnectToHost, kURLErrorNetworkConnectionLost,
          kURLErrorNotConnectedToInternet}},
        {kHTTPStatusErrorDomain,
         {kURLErrorTimedOut, kURLErrorCannotConnectToHost, kURLErrorNetworkConnectionLost,
          kURLErrorNotConnectedToInternet}},
    };
    return findErrorWithConditionDict(error, conditions);
}

const Error* findStorageError(const Error& error) {
    static const ErrorConditions conditions = {
        {kDatabaseErrorDomain, {kDatabaseErrorFull}},
        {kStoreErrorDomain, {kStoreErrorOutOfSpace}},
    };
    return findErrorWithConditionDict(error, conditions);
}

std::string httpStatusDescription(const Error& error) {
    auto it = error.userInfo.find(kHTTPStatusErrorDataKey);
    // Both the key and the domain must fit, since "data" is a plain name that errors of other
    // domains may use for something else.
    if (it != error.userInfo.end() && error.domain == kHTTPStatusErrorDomain) {
        std::string body;
        // The body may be stored as bytes or as text; a value of another type leaves it empty
        // between the quotes.
        if (const auto* data = std::any_cast<Bytes>(&it->second))
            body.assign(data->begin(), data->end());
        else if (const auto* text = std::any_cast<std::string>(&it->second))
            body = *text;
        return "Error Domain=" + error.domain + " Code=" + std::to_string(error.code) +
               " UserInfo=\"" + body + "\"";
    }
    return errorDescription(error);
}

std::string detailDescription(const Error& error) {
    std::string text = "{Error Domain=" + error.domain + " Code=" + std::to_string(error.code) +
                       " \"" + error.failureReason() + "\"";
    // Without user info only the outer brace was opened, so one closing brace is enough; the full
    // form at the end needs two.
    if (error.userInfo.empty()) return text + "}";
    text += " UserInfo={";
    bool first = true;
    for (const auto& [key, value] : error.userInfo) {
        if (!first) text += ", ";
        first = false;
        std::string name = key;
        std::string shown;
        if (key == kHTTPStatusErrorDataKey) {
            // A body is shown as readable text. Empty bytes go to anyDescription, which makes the
            // missing body visible as "{length = 0, bytes = 0x}".
            if (const auto* data = std::any_cast<Bytes>(&value); data && !data->empty())
                shown.assign(data->begin(), data->end());
            else
                shown = anyDescription(value);
        } else if (key == kErrorCustomKeyLineNumber) {
            name = "Line";
            shown = anyDescription(value);
        } else if (key == Error::kLocalizedFailureReasonKey) {
            name = "Reason";
            shown = anyDescription(value);
        } else if (key == kErrorCustomKeyObject) {
            name = "SubError";
            shown = anyDescription(value);
        } else if (const Error* nested = nestedError(value)) {
            // An error stored under some other key is written with httpStatusDescription, so the
            // server's answer shows as text and not as hex digits.
            shown = httpStatusDescription(*nested);
        } else {
            shown = anyDescription(value);
        }
        text += name + "=" + shown;
    }
    return text + "}}";
}

// Many curl codes fold into few URL codes. Those from timeout to untrusted certificate are the
// ones findNetworkError accepts; the later groups, from malformed address to unknown, are not
// connection failures to it.
int64_t urlErrorCodeFromCurl(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return kURLErrorTimedOut;
        case CURLE_COULDNT_CONNECT:
            return kURLErrorCannotConnectToHost;
        // Here a connection was already in use and broke off or gave an incomplete answer, unlike
        // the refused connection above.
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_HTTP3:
            return kURLErrorNetworkConnectionLost;
        // A name that cannot be resolved is taken as being offline, so a mistyped host name is
        // reported the same way.
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return kURLErrorNotConnectedToInternet;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_USE_SSL_FAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CLIENTCERT:
            return kURLErrorSecureConnectionFailed;
        // The user is told this one apart: a server whose certificate
        // nobody vouches for is not one that failed the handshake.
        case CURLE_PEER_FAILED_VERIFICATION:
            return kURLErrorServerCertificateUntrusted;
        case CURLE_URL_MALFORMAT:
            return kURLErrorBadURL;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return kURLErrorUnsupportedURL;
        // curl gives this code when one of the program's own callbacks asks it to stop, so it
        // counts as a cancel and not as a failure of the line.
        case CURLE_ABORTED_BY_CALLBACK:
            return kURLErrorCancelled;
        case CURLE_TOO_MANY_REDIRECTS:
            return kURLErrorHTTPTooManyRedirects;
        case CURLE_WEIRD_SERVER_REPLY:
            return kURLErrorBadServerResponse;
        case CURLE_FILESIZE_EXCEEDED:
            return kURLErrorDataLengthExceedsMaximum;
        // CURLE_OK ends here as well, so ask only after a transfer has failed.
        default:
            return kURLErrorUnknown;
    }
}

Error networkErrorFromCurl(CURLcode code, std::string_view detail) {
    const std::string reason =
        detail.empty() ? std::string(curl_easy_strerror(code)) : std::string(detail);
    return Error(kURLErrorDomain, urlErrorCodeFromCurl(code), reason);
}

int64_t urlErrorCodeFromSocketError(QAbstractSocket::SocketError error) {
    switch (error) {
        case QAbstractSocket::SocketTimeoutError:
        case QAbstractSocket::ProxyConnectionTimeoutError:
            return kURLErrorTimedOut;
        case QAbstractSocket::ConnectionRefusedError:
        case QAbstractSocket::ProxyConnectionRefusedError:
            return kURLErrorCannotConnectToHost;
        // Qt reports the peer closing the connection as an error even when it closed in good
        // order, so that too becomes a lost connection.
        case QAbstractSocket::RemoteHostClosedError:
        case QAbstractSocket::NetworkError:
        case QAbstractSocket::ProxyConnectionClosedError:
            return kURLErrorNetworkConnectionLost;
        case QAbstractSocket::HostNotFoundError:
        case QAbstractSocket::ProxyNotFoundError:
            return kURLErrorNotConnectedToInternet;
        // No socket error maps to the untrusted-certificate code; TLS trouble comes out as this
        // one code, which findNetworkError accepts as well.
        case QAbstractSocket::SslHandshakeFailedError:
        case QAbstractSocket::SslInternalError:
        case QAbstractSocket::SslInvalidUserDataError:
            return kURLErrorSecureConnectionFailed;
        default:
            return kURLErrorUnknown;
    }
}

Error networkErrorFromSocketError(QAbstractSocket::SocketError error, std::string_view detail) {
    std::string reason(detail);
    // The bare number keeps the reason from being empty: a SocketTimeoutError without detail reads
    // "socket error 5".
    if (reason.empty()) reason = "socket error " + std::to_string(int(error));
    return Error(kURLErrorDomain, urlErrorCodeFromSocketError(error), reason);
}

}  // namespace sx
